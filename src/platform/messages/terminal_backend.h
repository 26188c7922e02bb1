#pragma once
#include <cstdio>
#include <mutex>

#include "platform/messages/messages.h"

// Prints messages on the terminal: "ERROR: text" and "WARNING: text" on
// stderr, information lines only when verbose. Questions take the preset
// answer (--yes / --no), else ask on the terminal, one at a time, else are
// answered No.
class TerminalMessageBackend : public MessageBackend {
 public:
  enum class Preset { None, Yes, No };

  void SetVerbose(bool verbose) { verbose_ = verbose; }
  void SetPresetAnswer(Preset preset) { preset_ = preset; }

  void Show(const Message& message) override;
  bool Ask(const Message& message) override;

 private:
  std::mutex questionMutex_;  // one prompt and its answer line at a time
  bool verbose_ = false;
  Preset preset_ = Preset::None;
};
