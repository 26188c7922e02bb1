#pragma once
// Helpers of the desktop program's tests.
#include <QTest>
#include <chrono>
#include <functional>

namespace uitest {

// Lets Qt process events until done() is true or the time is up.
inline bool WaitFor(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(60)) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    QTest::qWait(5);
  }
  return true;
}

}  // namespace uitest
