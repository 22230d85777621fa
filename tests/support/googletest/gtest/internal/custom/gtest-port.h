// GoogleTest's own hook for a port, found before the empty one it ships when
// the compiler's C++ library has no std::mutex (mingw-w64's with win32
// threads). GoogleTest locks with its own Windows mutex there; only its
// Notification, which its own threading tests wait on, takes std::mutex and
// std::condition_variable. No test of ours starts a thread, so a flag that
// the waiter spins on is all it needs.
#pragma once

#include <atomic>

#define GTEST_HAS_NOTIFICATION_ 1

namespace testing {
namespace internal {

class Notification {
 public:
  Notification() = default;
  Notification(const Notification&) = delete;
  Notification& operator=(const Notification&) = delete;

  void Notify() { notified_.store(true, std::memory_order_release); }
  void WaitForNotification() {
    while (!notified_.load(std::memory_order_acquire)) {
    }
  }

 private:
  std::atomic<bool> notified_{false};
};

}  // namespace internal
}  // namespace testing
