#pragma once
// Ends the test program, failed, when the code under test hangs (an open() held by a pipe that
// nobody opens at its other end), instead of leaving the suite waiting forever.

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>

class Watchdog {
 public:
  Watchdog()
      : test_(::testing::UnitTest::GetInstance()->current_test_info()->name()), thread_([this] {
          std::unique_lock lock(mutex_);
          if (!doneChanged_.wait_for(lock, std::chrono::seconds(10), [this] { return done_; })) {
            std::fprintf(stderr, "%s: still running after 10 s: an open() hangs\n", test_.c_str());
            std::_Exit(1);
          }
        }) {}
  ~Watchdog() {
    {
      std::lock_guard lock(mutex_);
      done_ = true;
    }
    doneChanged_.notify_one();
    thread_.join();
  }
  Watchdog(const Watchdog&) = delete;
  Watchdog& operator=(const Watchdog&) = delete;

 private:
  const std::string test_;
  std::mutex mutex_;
  std::condition_variable doneChanged_;
  bool done_ = false;
  std::thread thread_;
};
