#include "platform/messages/terminal_backend.h"

#include <unistd.h>

#include <cctype>
#include <string>

void TerminalMessageBackend::Show(const Message& message) {
  switch (message.kind) {
    case MessageKind::Error:
      std::fprintf(stderr, "ERROR: %s\n", message.text.c_str());
      break;
    case MessageKind::Warning:
      std::fprintf(stderr, "WARNING: %s\n", message.text.c_str());
      break;
    default:
      if (verbose_) std::fprintf(stderr, "%s\n", message.text.c_str());
      return;
  }
  std::fflush(stderr);
}

bool TerminalMessageBackend::Ask(const Message& message) {
  if (preset_ != Preset::None) return preset_ == Preset::Yes;
  const bool okCancel = message.kind == MessageKind::QuestionOkCancel;
  if (!isatty(STDIN_FILENO) || !isatty(STDERR_FILENO)) {
    // Say what was decided, or a refused overwrite would look like a silent failure.
    std::fprintf(stderr, "%s: %s %s (no terminal to ask; --yes answers Yes)\n", message.caption.c_str(),
                 message.text.c_str(), okCancel ? "Cancel" : "No");
    std::fflush(stderr);
    return false;
  }
  std::lock_guard lock(questionMutex_);
  std::fprintf(stderr, "%s: %s %s ", message.caption.c_str(), message.text.c_str(), okCancel ? "[ok/cancel]" : "[y/N]");
  std::fflush(stderr);
  std::string line;
  for (int c = std::getchar(); c != EOF && c != '\n'; c = std::getchar()) line += static_cast<char>(std::tolower(c));
  return okCancel ? (line == "ok" || line == "o") : (line == "y" || line == "yes");
}
