#pragma once
// Batch mode: the crawl without a window, for scripts and large lists.
//
//   phone-harvester --batch LIST [--pages N] [--export CSV]
//
// Every line the window would add to its log goes to standard output as it is added; when
// standard output is closed or full, the echo stops and the run goes on. SIGINT or SIGTERM
// acts as the stop button; a second one ends the process at once.

#include <QStringList>

namespace batch {

enum ExitStatus {
  kCompleted = 0,     // the run ended with "Сбор данных завершен"
  kStoppedOrFailed = 1,  // also when the log file or the results file could not be written
  kUsageError = 2,
  kRefusedAtStart = 3,
};

// True when the arguments (without the program name) ask for batch mode.
bool Requested(const QStringList& arguments);

// Runs batch mode; needs a QCoreApplication. Returns the process exit status.
int Run(const QStringList& arguments);

}  // namespace batch
