#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/messages/messages.h"

namespace {

using namespace std::chrono_literals;

// Long enough for any loaded machine; only a held lock makes a wait last it.
constexpr auto kPatience = 5s;

// Stands in for the desktop program: a worker's question is passed to the
// interface thread, which answers it only after it has shown a message of its
// own. A question that waited in vain is answered No.
class InterfaceBackend : public MessageBackend {
 public:
  void Show(const Message& message) override {
    std::lock_guard lock(mutex_);
    shown_.push_back(message.text);
    changed_.notify_all();
  }
  bool Ask(const Message&) override {
    std::unique_lock lock(mutex_);
    asking_ = true;
    changed_.notify_all();
    return changed_.wait_for(lock, kPatience, [&] { return !shown_.empty() || released_; }) && !released_;
  }

  // True once a question has reached the backend.
  bool WaitUntilAsked() {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, kPatience, [&] { return asking_; });
  }
  // Ends an open question with No without a message.
  void Release() {
    std::lock_guard lock(mutex_);
    released_ = true;
    changed_.notify_all();
  }
  std::vector<std::string> Shown() {
    std::lock_guard lock(mutex_);
    return shown_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool asking_ = false;
  bool released_ = false;
  std::vector<std::string> shown_;
};

TEST(MessageThreads, InterfaceThreadShowsAMessageWhileAWorkerWaitsForItsAnswer) {
  InterfaceBackend backend;
  SetMessageBackend(&backend);
  bool answer = false;
  std::thread worker([&] { answer = AskYesNo("out.mpg already exists\nOverwrite ?", "Select Output"); });
  EXPECT_TRUE(backend.WaitUntilAsked());
  // Were the question's lock still held, this would wait until it gave up.
  ShowWarning("The conversion list changed.");
  worker.join();
  SetMessageBackend(nullptr);
  EXPECT_TRUE(answer) << "the question waited in vain: a lock was held while it was asked";
  EXPECT_EQ(backend.Shown(), std::vector<std::string>{"The conversion list changed."});
}

TEST(MessageThreads, UninstallingWaitsUntilAnOpenQuestionIsAnswered) {
  InterfaceBackend backend;
  SetMessageBackend(&backend);
  std::thread worker([] { AskOkCancel("Go on?", "QUERY"); });
  EXPECT_TRUE(backend.WaitUntilAsked());
  std::atomic<bool> uninstalled = false;
  std::thread interface([&] {
    SetMessageBackend(nullptr);
    uninstalled = true;
  });
  std::this_thread::sleep_for(100ms);
  // The backend may be destroyed once uninstalling returns: not while in use.
  EXPECT_FALSE(uninstalled) << "uninstalled while its question was open";
  backend.Release();
  interface.join();
  worker.join();
  EXPECT_TRUE(uninstalled);
}

}  // namespace
