#pragma once
// The signals that ask the program to end (a Ctrl-C, a kill, a logout or a system shutdown):
// the first reaches the front end on its event loop, which stops its run — keeping everything
// found and writing the log file — and then ends; a second one ends the process at once. The
// handler itself only writes a byte to a pipe, the one thing a signal handler may safely do.

#include <QObject>
#include <QSocketNotifier>
#include <functional>
#include <initializer_list>
#include <memory>

class StopSignals : public QObject {
 public:
  // Handles each of signalNumbers from now on; onFirst runs on this thread's event loop.
  StopSignals(std::initializer_list<int> signalNumbers, std::function<void()> onFirst,
              QObject* parent = nullptr);

 private:
  std::function<void()> onFirst_;
  std::unique_ptr<QSocketNotifier> notifier_;
};
