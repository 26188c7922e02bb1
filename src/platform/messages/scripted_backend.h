#pragma once
#include <deque>
#include <mutex>
#include <vector>

#include "platform/messages/batch_question.h"
#include "platform/messages/messages.h"

// Test backend: records every message and answers questions from a queue
// (No once the queue is empty). Installs itself for its lifetime. Any thread
// may show and ask; read Shown() once those threads are done.
class ScriptedMessageBackend : public MessageBackend, public BatchQuestionBackend {
 public:
  ScriptedMessageBackend() { SetMessageBackend(this); }
  ~ScriptedMessageBackend() override { SetMessageBackend(nullptr); }
  ScriptedMessageBackend(const ScriptedMessageBackend&) = delete;
  ScriptedMessageBackend& operator=(const ScriptedMessageBackend&) = delete;

  void QueueAnswer(bool yes) { QueueAnswer(yes ? BatchAnswer::Yes : BatchAnswer::No); }
  // A plain question takes "Yes to All" as Yes and "No to All" as No.
  void QueueAnswer(BatchAnswer answer) {
    std::lock_guard lock(mutex_);
    answers_.push_back(answer);
  }

  void Show(const Message& message) override {
    std::lock_guard lock(mutex_);
    shown_.push_back(message);
  }
  bool Ask(const Message& message) override {
    const BatchAnswer answer = AskForAll(message);
    return answer == BatchAnswer::Yes || answer == BatchAnswer::YesToAll;
  }
  BatchAnswer AskForAll(const Message& message) override {
    std::lock_guard lock(mutex_);
    shown_.push_back(message);
    if (answers_.empty()) return BatchAnswer::No;
    const BatchAnswer answer = answers_.front();
    answers_.pop_front();
    return answer;
  }

  const std::vector<Message>& Shown() const { return shown_; }
  // Texts of the messages of one kind, in order.
  std::vector<std::string> Texts(MessageKind kind) const {
    std::lock_guard lock(mutex_);
    std::vector<std::string> texts;
    for (const auto& m : shown_)
      if (m.kind == kind) texts.push_back(m.text);
    return texts;
  }
  void Clear() {
    std::lock_guard lock(mutex_);
    shown_.clear();
  }

 private:
  mutable std::mutex mutex_;
  std::deque<BatchAnswer> answers_;
  std::vector<Message> shown_;
};
