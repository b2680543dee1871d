#include "stop_signals.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <csignal>

namespace {

int signalPipe[2] = {-1, -1};
std::atomic<int> signalsSeen{0};  // lock-free, so safe in a signal handler

void OnSignal(int signal) {
  if (signalsSeen++ > 0) _exit(128 + signal);
  const char byte = 1;
  [[maybe_unused]] const ssize_t written = write(signalPipe[1], &byte, 1);
}

}  // namespace

StopSignals::StopSignals(std::initializer_list<int> signalNumbers, std::function<void()> onFirst,
                         QObject* parent)
    : QObject(parent), onFirst_(std::move(onFirst)) {
  if (signalPipe[0] < 0 && pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
  signalsSeen = 0;
  // SA_RESTART: a system call that the signal interrupts (a write of the log, a read of the
  // list) carries on instead of failing with EINTR.
  struct sigaction action {};
  action.sa_handler = OnSignal;
  action.sa_flags = SA_RESTART;
  sigemptyset(&action.sa_mask);
  for (const int signalNumber : signalNumbers) sigaction(signalNumber, &action, nullptr);
  notifier_ = std::make_unique<QSocketNotifier>(signalPipe[0], QSocketNotifier::Read);
  connect(notifier_.get(), &QSocketNotifier::activated, this, [this] {
    char drained[16];
    while (read(signalPipe[0], drained, sizeof drained) > 0) {
    }
    onFirst_();
  });
}
