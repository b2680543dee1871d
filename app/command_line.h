#pragma once
// The command line, read the way Unix tools read theirs: "--option VALUE" and "--option=VALUE"
// alike, the last of a repeated option in force, every mistake reported in one line.
//
//   Parse          the arguments into what the program is asked to do, or a usage error
//   ExportFormat   the format batch mode writes its results in
//   HelpText       what --help prints
//   VersionText    what --version prints
//   UsageErrorLine the one line a usage error prints on standard error

#include <QString>
#include <QStringList>
#include <optional>

#include "results_export.h"

#include "harvest/phone_search.h"

namespace command_line {

enum class Action { kWindow, kBatch, kHelp, kVersion };

struct BatchOptions {
  QString listPath;       // "-": standard input
  int pageLimit = 5;      // 1 to 99
  int parallelSites = 8;  // 1 to 64
  QString exportPath;     // "": the default file in the results folder; "-": standard output
  // --format; none: by the extension of exportPath
  std::optional<ResultsFormat> format;
  bool header = true;     // the CSV's header line
  bool quiet = false;     // no log lines and no progress line
  bool resume = false;    // go on from the unfinished journal of this list, when there is one
  NumberSearch numberSearch = NumberSearch::kPatterns;  // --numbers patterns|all
  bool findContacts = false;  // --contacts: also e-mail addresses, profiles, the contacts page
};

struct CommandLine {
  Action action = Action::kWindow;
  BatchOptions batch;
  QString error;  // what is wrong, for a usage error; "" otherwise
};

// The arguments without the program name. No argument at all opens the window; --help and
// --version answer at once; any other argument belongs to batch mode and needs --batch.
CommandLine Parse(const QStringList& arguments);

// The format the results are written in: --format, else by the extension of --export's file
// (CSV for standard output and for the default file).
ResultsFormat ExportFormat(const BatchOptions& options);

// Usage, every option, the exit statuses, the environment and the files; programFolder is the
// folder this program keeps its files in, resultsFolder the one its results go to.
QString HelpText(const QString& programFolder, const QString& resultsFolder);

// "phone-harvester VERSION".
QString VersionText();

// "phone-harvester: ERROR (phone-harvester --help lists the options)".
QString UsageErrorLine(const QString& error);

}  // namespace command_line
