#pragma once
// A question asked once for a whole batch of conversions: besides Yes and No
// it offers "Yes to All" and "No to All". Backends that can offer those
// answers implement BatchQuestionBackend; any other asks the plain question.
#include <string_view>

#include "platform/messages/messages.h"

enum class BatchAnswer { No, Yes, NoToAll, YesToAll };

class BatchQuestionBackend {
 public:
  virtual ~BatchQuestionBackend() = default;
  virtual BatchAnswer AskForAll(const Message& message) = 0;
};

BatchAnswer AskYesNoForAll(std::string_view text, std::string_view caption);
