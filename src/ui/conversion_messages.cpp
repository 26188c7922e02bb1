/*
 * Wraps another message backend. Errors and warnings are recorded under a mutex, so the record can
 * be read from another thread, and are passed on unless held back; all other messages and every
 * question go to the wrapped backend.
 */
#include "ui/conversion_messages.h"

TConversionMessages::TConversionMessages(MessageBackend& inner, bool holdBack) : inner_(inner), holdBack_(holdBack) {}

void TConversionMessages::Show(const Message& message) {
  const bool kept = message.kind == MessageKind::Error || message.kind == MessageKind::Warning;
  if (kept) {
    std::lock_guard lock(mutex_);
    (message.kind == MessageKind::Error ? errors_ : warnings_).push_back(message.text);
  }
  if (!kept || !holdBack_) inner_.Show(message);
}

bool TConversionMessages::Ask(const Message& message) { return inner_.Ask(message); }

BatchAnswer TConversionMessages::AskForAll(const Message& message) {
  // When the wrapped backend cannot ask a batch question, a plain question takes its place and
  // only Yes or No comes back.
  if (auto* batch = dynamic_cast<BatchQuestionBackend*>(&inner_)) return batch->AskForAll(message);
  return inner_.Ask(message) ? BatchAnswer::Yes : BatchAnswer::No;
}

std::string TConversionMessages::FirstError() const {
  std::lock_guard lock(mutex_);
  // Only the first error is reported; later ones are recorded but not returned.
  return errors_.empty() ? std::string() : errors_.front();
}

std::vector<std::string> TConversionMessages::Warnings() const {
  std::lock_guard lock(mutex_);
  return warnings_;
}
