#pragma once
// Batch mode: the crawl without a window, for scripts and large lists.
//
//   phone-harvester --batch LIST [--pages N] [--parallel N] [--numbers patterns|all]
//                   [--contacts] [--export FILE|-] [--format csv|xlsx|jsonl] [--no-header]
//                   [--quiet] [--resume]
//
// Every line the window would add to its log goes to standard output as it is added (to
// standard error when the results go to standard output); when that stream is closed or full,
// the echo stops and the run goes on. On a terminal, standard error keeps a progress line.
// SIGINT or SIGTERM acts as the stop button; a second one ends the process at once.

#include "command_line.h"

namespace batch {

enum ExitStatus {
  kCompleted = 0,        // the run ended with "Сбор данных завершен"
  kStoppedOrFailed = 1,  // also when the log file, the journal or the results could not be written
  kUsageError = 2,       // also a workbook asked for on a terminal
  kRefusedAtStart = 3,
};

// Runs batch mode; needs a QCoreApplication. Returns the process exit status.
int Run(command_line::BatchOptions options);

}  // namespace batch
