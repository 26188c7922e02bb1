#pragma once
// The one way the system talks to its user: errors, warnings, questions and
// information lines. A backend decides where they go (terminal, test script,
// windows); every function here may be called from the worker thread.
#include <string>
#include <string_view>

enum class MessageKind { Error, Warning, Information, QuestionYesNo, QuestionOkCancel };

struct Message {
  MessageKind kind = MessageKind::Information;
  std::string caption;
  std::string text;
};

class MessageBackend {
 public:
  virtual ~MessageBackend() = default;
  // Errors, warnings and information lines.
  virtual void Show(const Message& message) = 0;
  // Questions: true means Yes (or OK).
  virtual bool Ask(const Message& message) = 0;
};

// Installs the process-wide backend (not owned); null restores the terminal
// backend. Returns once no call uses the previous backend any more, so that it
// may be destroyed then; a backend's own Show or Ask must therefore not
// replace it. Backends are called without any lock of this layer held and
// guard their own state.
void SetMessageBackend(MessageBackend* backend);
// The backend calls go to now: the installed one, else the terminal backend.
MessageBackend* MessageBackendInEffect();

void ShowError(std::string_view text, std::string_view caption = "ERROR");
void ShowWarning(std::string_view text, std::string_view caption = "Warning");
// Information lines: the terminal shows them only when verbose. A window shows
// only those with a caption (notices meant for the user, not the engine's lines).
void ShowInformation(std::string_view text, std::string_view caption = "");
bool AskYesNo(std::string_view text, std::string_view caption);
bool AskOkCancel(std::string_view text, std::string_view caption);

// printf-style formatting for message texts built from numbers and names.
std::string FormatMessage(const char* format, ...) __attribute__((format(printf, 1, 2)));
