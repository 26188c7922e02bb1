#include "platform/messages/messages.h"

#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <vector>

#include "platform/messages/terminal_backend.h"

namespace {

std::mutex& BackendMutex() {
  static std::mutex mutex;
  return mutex;
}

MessageBackend*& InstalledBackend() {
  static MessageBackend* backend = nullptr;
  return backend;
}

MessageBackend& CurrentBackend() {
  static TerminalMessageBackend fallback;
  MessageBackend* installed = InstalledBackend();
  return installed ? *installed : fallback;
}

void Deliver(MessageKind kind, std::string_view caption, std::string_view text) {
  std::lock_guard lock(BackendMutex());
  CurrentBackend().Show(Message{kind, std::string(caption), std::string(text)});
}

bool Question(MessageKind kind, std::string_view caption, std::string_view text) {
  std::lock_guard lock(BackendMutex());
  return CurrentBackend().Ask(Message{kind, std::string(caption), std::string(text)});
}

}  // namespace

void SetMessageBackend(MessageBackend* backend) {
  std::lock_guard lock(BackendMutex());
  InstalledBackend() = backend;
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
