#include "platform/messages/messages.h"

#include <condition_variable>
#include <cstdarg>
#include <cstdio>
#include <map>
#include <mutex>
#include <vector>

#include "platform/messages/batch_question.h"
#include "platform/messages/terminal_backend.h"

namespace {

// The installed backend and how many calls are using each backend. No lock is
// held while a backend shows or asks: a desktop backend may hand a worker's
// question to the interface thread, which shows messages of its own meanwhile.
struct BackendSlot {
  std::mutex mutex;
  std::condition_variable released;
  MessageBackend* installed = nullptr;
  std::map<MessageBackend*, int> callsInFlight;
};

BackendSlot& Slot() {
  static BackendSlot slot;
  return slot;
}

MessageBackend& Fallback() {
  static TerminalMessageBackend fallback;
  return fallback;
}

// The backend of one call, kept from being uninstalled until the call is over.
class BackendInUse {
 public:
  BackendInUse() {
    BackendSlot& slot = Slot();
    std::lock_guard lock(slot.mutex);
    backend_ = slot.installed ? slot.installed : &Fallback();
    ++slot.callsInFlight[backend_];
  }
  ~BackendInUse() {
    BackendSlot& slot = Slot();
    std::lock_guard lock(slot.mutex);
    if (--slot.callsInFlight[backend_] == 0) {
      slot.callsInFlight.erase(backend_);
      slot.released.notify_all();
    }
  }
  BackendInUse(const BackendInUse&) = delete;
  BackendInUse& operator=(const BackendInUse&) = delete;

  MessageBackend* operator->() const { return backend_; }

 private:
  MessageBackend* backend_;
};

void Deliver(MessageKind kind, std::string_view caption, std::string_view text) {
  BackendInUse()->Show(Message{kind, std::string(caption), std::string(text)});
}

bool Question(MessageKind kind, std::string_view caption, std::string_view text) {
  return BackendInUse()->Ask(Message{kind, std::string(caption), std::string(text)});
}

}  // namespace

void SetMessageBackend(MessageBackend* backend) {
  BackendSlot& slot = Slot();
  std::unique_lock lock(slot.mutex);
  MessageBackend* previous = slot.installed;
  slot.installed = backend;
  // Its owner may destroy the previous backend as soon as this returns.
  if (previous && previous != backend)
    slot.released.wait(lock, [&] { return !slot.callsInFlight.contains(previous); });
}

MessageBackend* MessageBackendInEffect() {
  BackendSlot& slot = Slot();
  std::lock_guard lock(slot.mutex);
  return slot.installed ? slot.installed : &Fallback();
}

void ShowError(std::string_view text, std::string_view caption) { Deliver(MessageKind::Error, caption, text); }

void ShowWarning(std::string_view text, std::string_view caption) { Deliver(MessageKind::Warning, caption, text); }

void ShowInformation(std::string_view text, std::string_view caption) {
  Deliver(MessageKind::Information, caption, text);
}

bool AskYesNo(std::string_view text, std::string_view caption) {
  return Question(MessageKind::QuestionYesNo, caption, text);
}

bool AskOkCancel(std::string_view text, std::string_view caption) {
  return Question(MessageKind::QuestionOkCancel, caption, text);
}

BatchAnswer AskYesNoForAll(std::string_view text, std::string_view caption) {
  const BackendInUse backend;
  const Message message{MessageKind::QuestionYesNo, std::string(caption), std::string(text)};
  if (auto* batch = dynamic_cast<BatchQuestionBackend*>(backend.operator->())) return batch->AskForAll(message);
  return backend->Ask(message) ? BatchAnswer::Yes : BatchAnswer::No;
}

std::string FormatMessage(const char* format, ...) {
  va_list args;
  va_start(args, format);
  va_list measure;
  va_copy(measure, args);
  const int length = std::vsnprintf(nullptr, 0, format, measure);
  va_end(measure);
  std::string text;
  if (length > 0) {
    std::vector<char> buffer(static_cast<size_t>(length) + 1);
    std::vsnprintf(buffer.data(), buffer.size(), format, args);
    text.assign(buffer.data(), static_cast<size_t>(length));
  }
  va_end(args);
  return text;
}
