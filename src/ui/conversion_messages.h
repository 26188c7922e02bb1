#pragma once
// The messages of one conversion, kept so that the window can say why it
// failed. While a batch runs unattended its errors and warnings are only
// kept (a box would hold the batch until somebody came back); questions are
// always asked.
#include <mutex>
#include <string>
#include <vector>

#include "platform/messages/batch_question.h"
#include "platform/messages/messages.h"

class TConversionMessages : public MessageBackend, public BatchQuestionBackend {
 public:
  // Passes everything on to `inner` unless holdBack.
  TConversionMessages(MessageBackend& inner, bool holdBack);

  void Show(const Message& message) override;
  bool Ask(const Message& message) override;
  BatchAnswer AskForAll(const Message& message) override;

  // The first error shown, or "" when there was none.
  std::string FirstError() const;
  std::vector<std::string> Warnings() const;

 private:
  MessageBackend& inner_;
  const bool holdBack_;
  mutable std::mutex mutex_;
  std::vector<std::string> errors_;
  std::vector<std::string> warnings_;
};
