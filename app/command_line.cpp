/*
 * Turns the argument list into a CommandLine. Each argument that begins with "--" is split at its
 * first '='; its name is looked up in a fixed table, and it takes its value from the same argument
 * or from the next one. The value is then stored in the BatchOptions. The first mistake stops the
 * parse with its message in error, and --help or --version ends the parse at once. Every option
 * except --batch is noted, so that a command line without --batch names the first of them in its
 * error. The file also builds the help, version and usage-error texts.
 */
#include "command_line.h"

#include <optional>

#include "run/scraper.h"
#include "run_control.h"

namespace command_line {
namespace {

// One entry for each thing an option can ask for. Several spellings may map to one entry, as "-q"
// and "--quiet" both map to kQuiet.
enum class Option {
  kBatch,
  kPages,
  kParallel,
  kNumbers,
  kContacts,
  kExport,
  kFormat,
  kNoHeader,
  kQuiet,
  kHelp,
  kVersion,
  kResume
};

// One spelling of an option. takesValue decides whether Parse reads a value, either after '=' or
// from the next argument, or refuses one.
struct OptionName {
  const char* name;
  Option option;
  bool takesValue;
};

// Searched in order by Find. Names are compared exactly, so letter case matters and no
// abbreviation is accepted.
const OptionName kOptions[] = {
    {"--batch", Option::kBatch, true},
    {"--pages", Option::kPages, true},
    {"--parallel", Option::kParallel, true},
    {"--numbers", Option::kNumbers, true},
    {"--contacts", Option::kContacts, false},
    {"--export", Option::kExport, true},
    {"--format", Option::kFormat, true},
    {"--no-header", Option::kNoHeader, false},
    {"--resume", Option::kResume, false},
    {"--quiet", Option::kQuiet, false},
    {"-q", Option::kQuiet, false},
    {"--help", Option::kHelp, false},
    {"-h", Option::kHelp, false},
    {"--version", Option::kVersion, false},
};

// A linear, exact match against kOptions. nullptr makes Parse report either an unknown option or
// an unexpected argument.
const OptionName* Find(const QString& name) {
  for (const OptionName& o : kOptions) {
    if (name == QLatin1String(o.name)) return &o;
  }
  return nullptr;
}

// A count option's value; sets *error when it is not a whole number.
int Count(const QString& name, const QString& value, int minimum, int maximum, QString* error) {
  const std::optional<int> n = run_control::ParseWholeNumberWithin(value, minimum, maximum);
  if (!n) {
    *error = QStringLiteral("%1 takes a whole number from %2 to %3, not \"%4\"")
                 .arg(name)
                 .arg(minimum)
                 .arg(maximum)
                 .arg(value);
    // The minimum is still stored in the option, but error is now set, so Parse returns at once
    // and main stops on the error before the value is used.
    return minimum;
  }
  return *n;
}

// The number search that --numbers names; sets *error for any other value.
NumberSearch NumberSearchNamed(const QString& name, const QString& value, QString* error) {
  // Only these two exact words are accepted: "Patterns" or "ALL" falls through to the error.
  if (value == QLatin1String("patterns")) return NumberSearch::kPatterns;
  if (value == QLatin1String("all")) return NumberSearch::kAllForms;
  *error = QStringLiteral("%1 takes patterns or all, not \"%2\"").arg(name, value);
  // Returned alongside the error only so that something is stored; Parse returns before anything
  // reads it.
  return NumberSearch::kPatterns;
}

}  // namespace

CommandLine Parse(const QStringList& arguments) {
  CommandLine line;
  BatchOptions& batch = line.batch;
  // Set by --batch wherever it stands, so options given before --batch count as batch options too.
  bool batchRequested = false;
  QString firstBatchOnly;  // an option that makes sense with --batch only
  for (qsizetype i = 0; i < arguments.size(); ++i) {
    const QString& argument = arguments.at(i);
    // Only long options are split: "--pages=7" gives name "--pages" and value "7", and
    // "--pages=a=b" gives the value "a=b". A short "-q=1" is looked up whole and so is an unknown
    // option.
    const qsizetype equals = argument.startsWith(QLatin1String("--")) ? argument.indexOf(u'=') : -1;
    const QString name = equals < 0 ? argument : argument.left(equals);
    const OptionName* option = Find(name);
    // "-" on its own, or a word such as "list.txt" in place of an option, is an unexpected
    // argument. "--foo=bar" is reported as the unknown option "--foo".
    if (!option) {
      line.error = argument.startsWith(u'-') && argument != QLatin1String("-")
                       ? QStringLiteral("unknown option %1").arg(name)
                       : QStringLiteral("unexpected argument \"%1\"").arg(argument);
      return line;
    }
    QString value;
    // Whatever follows is taken as the value, even another option: "--pages --quiet" gives --pages
    // the value "--quiet", which Count then refuses. "--export -" takes "-" as standard output in
    // the same way.
    if (option->takesValue) {
      if (equals >= 0) {
        value = argument.mid(equals + 1);
      } else if (i + 1 < arguments.size()) {
        value = arguments.at(++i);
      }
      // Covers "--export=", a value-taking option as the last argument, and an empty next
      // argument.
      if (value.isEmpty()) {
        line.error = QStringLiteral("%1 needs a value").arg(name);
        return line;
      }
    } else if (equals >= 0) {
      line.error = QStringLiteral("%1 takes no value").arg(name);
      return line;
    }

    switch (option->option) {
      case Option::kHelp:
        line.action = Action::kHelp;
        return line;
      case Option::kVersion:
        line.action = Action::kVersion;
        return line;
      // A repeated --batch keeps the last list path.
      case Option::kBatch:
        batchRequested = true;
        batch.listPath = value;
        // continue skips both the error check, since --batch sets no error, and the note below, so
        // --batch itself never counts as batch-only.
        continue;
      case Option::kPages:
        batch.pageLimit =
            Count(name, value, run_control::kMinPageLimit, run_control::kMaxPageLimit, &line.error);
        break;
      case Option::kParallel:
        batch.parallelSites = Count(name, value, kMinParallelSites, kMaxParallelSites, &line.error);
        break;
      case Option::kNumbers:
        batch.numberSearch = NumberSearchNamed(name, value, &line.error);
        break;
      case Option::kContacts:
        batch.findContacts = true;
        break;
      case Option::kExport:
        batch.exportPath = value;
        break;
      case Option::kFormat:
        batch.format = FormatNamed(value);
        // FormatNamed gives no format for a name it does not know; an empty optional here is how
        // that failure shows.
        if (!batch.format) {
          line.error = QStringLiteral("--format takes csv, xlsx or jsonl, not \"%1\"").arg(value);
        }
        break;
      case Option::kNoHeader:
        batch.header = false;
        break;
      case Option::kQuiet:
        batch.quiet = true;
        break;
      case Option::kResume:
        batch.resume = true;
        break;
    }
    // Checked after each option, so only the first mistake is ever reported.
    if (!line.error.isEmpty()) return line;
    // Keeps the first batch-only option seen. For example, "--pages 3 --quiet" with no --batch
    // reports "--pages needs --batch LIST".
    if (firstBatchOnly.isEmpty()) firstBatchOnly = name;
  }
  // With no arguments at all, neither branch runs, and the default action kWindow stands.
  if (batchRequested) {
    line.action = Action::kBatch;
  } else if (!firstBatchOnly.isEmpty()) {
    line.error = QStringLiteral("%1 needs --batch LIST").arg(firstBatchOnly);
  }
  return line;
}

// An explicit --format wins. Otherwise the export path's file name decides. value_or takes its
// argument already evaluated, so FormatOfFileName runs even when --format was given.
ResultsFormat ExportFormat(const BatchOptions& options) {
  return options.format.value_or(FormatOfFileName(options.exportPath));
}

// The two-argument arg fills %1 and %2 in one pass, so a '%' followed by a digit inside either
// folder path is not substituted a second time.
QString HelpText(const QString& programFolder, const QString& resultsFolder) {
  return QStringLiteral(
             "Usage: phone-harvester                       open the window\n"
             "       phone-harvester --batch LIST [OPTION]...\n"
             "       phone-harvester --help | --version\n"
             "\n"
             "Collects the Russian telephone numbers and the page titles of the websites in a\n"
             "list: the home page of each site and a few pages of the same site.\n"
             "\n"
             "Options (\"--option VALUE\" and \"--option=VALUE\" are the same):\n"
             "  --batch LIST    crawl without a window. LIST is a file with one address a line\n"
             "                  (UTF-8 or UTF-16 with a byte-order mark; without one, UTF-8\n"
             "                  when its bytes are UTF-8, otherwise Windows-1251); - reads\n"
             "                  standard input. A line without a scheme is loaded over\n"
             "                  https, and over http when no server answers there\n"
             "  --pages N       pages to load on each site, 1 to 99 (a number beyond a bound\n"
             "                  is that bound); 5 by default\n"
             "  --parallel N    sites loaded at once, 1 to 64 (a number beyond a bound is that\n"
             "                  bound); 8 by default\n"
             "  --numbers KIND  which numbers are found: patterns, the four patterns of\n"
             "                  Russian numbers (the default), or all, which then also finds\n"
             "                  every other written form (8-843-215-48-88, 8 800 555 35-35)\n"
             "                  and leaves requisites, prices and dates out; a number\n"
             "                  already listed in another form is not listed again\n"
             "  --contacts      also collect each site's e-mail addresses, its messenger and\n"
             "                  social profiles (WhatsApp, Telegram, VK, ...) and its\n"
             "                  contacts page; the workbook and JSON Lines hold them\n"
             "  --export FILE   where the results go, in the format its name ends with:\n"
             "                  .csv semicolon-separated in Windows-1251, .xlsx a workbook,\n"
             "                  .jsonl JSON Lines (any other name: CSV); - writes them to\n"
             "                  standard output (the log lines then go to standard error). By\n"
             "                  default results-YYYYMMDDhhmmss.csv in the results folder, its\n"
             "                  path printed on standard error\n"
             "  --format F      csv, xlsx or jsonl: the results' format whatever the name of\n"
             "                  --export (for - too; a workbook is never written to a terminal)\n"
             "  --no-header     leave the CSV's header line out (CSV only)\n"
             "  -q, --quiet     print neither the log lines nor the progress line\n"
             "  --resume        go on from where an earlier run of the same list, page limit,\n"
             "                  --numbers and --contacts stopped or was cut short (a crash, a\n"
             "                  kill, a power cut): its rows are taken from its journal and\n"
             "                  only the other lines are loaded, so the results equal those of\n"
             "                  a run that was never interrupted; without such a journal the\n"
             "                  run starts from the first line\n"
             "  -h, --help      print this help and exit\n"
             "  --version       print the version and exit\n"
             "\n"
             "JSON Lines hold one object a list line: line (its number, from 1), list_line,\n"
             "loaded_url, title, numbers (each {text, e164, page}: as written, the E.164 form\n"
             "or null, the address of the page it was first found on), emails (each\n"
             "{address, page}), profiles (each {kind, url, page}), contact_page (an address\n"
             "or null; these three are empty without --contacts), error (the site's failure,\n"
             "or null) and status.\n"
             "\n"
             "The log lines go to standard output as the run adds them. When standard error is\n"
             "a terminal, a progress line there shows the sites done, the pages loaded, the\n"
             "numbers found, the time spent and the time left. SIGINT or SIGTERM stops the run\n"
             "at once, a page that is loading included (the log and the results are still\n"
             "written); a second one ends the program at once.\n"
             "\n"
             "Exit status:\n"
             "  0  the run completed, and its log file and results were written\n"
             "  1  the run was stopped or failed, or its log file, journal or results could not\n"
             "     be written, or the list holds no address (\"В списке нет адресов\")\n"
             "  2  a usage error: an unknown option, a missing or wrong value, an unreadable\n"
             "     list, a workbook for a terminal\n"
             "  3  the program refused to start: its folder cannot be made, or it runs from an\n"
             "     archive or a temporary folder, or without its TLS library\n"
             "\n"
             "Environment:\n"
             "  XDG_DATA_HOME                   the installed program keeps its files in\n"
             "                                  $XDG_DATA_HOME/phone-harvester\n"
             "                                  (~/.local/share/phone-harvester when unset)\n"
             "  PHONE_HARVESTER_KEY_PASSPHRASE  the pass phrase of an encrypted client key\n"
             "  SSL_CERT_FILE                   a PEM bundle of trusted authorities, used\n"
             "                                  instead of the system's\n"
             "\n"
             "Files, in the program folder %1:\n"
             "  log-*.txt            the log of each run, written as the run goes\n"
             "  journal-*.phj        what each run committed, row by row, for --resume; the\n"
             "                       latest ten of the finished ones are kept, and a journal\n"
             "                       may be deleted whenever no run is going on\n"
             "  prioritymarkers.txt  one marker a line: the sub-pages whose path holds one (in\n"
             "                       any letter case) are loaded first; written with the\n"
             "                       words of contacts pages when missing, empty: page order\n"
             "  01cert.pem 01key.pem the client certificate and key, presented to https sites\n"
             "                       that ask for one (taken from the working folder first)\n"
             "  page.html            the text of the page searched last (in the working folder)\n"
             "and in the results folder %2:\n"
             "  results-*.csv        the exported results (also .xlsx and .jsonl)\n")
      .arg(programFolder, resultsFolder);
}

// QLatin1String takes the PHONE_HARVESTER_VERSION macro, so the macro must expand to a string
// literal or char pointer.
QString VersionText() {
  return QStringLiteral("phone-harvester ") + QLatin1String(PHONE_HARVESTER_VERSION);
}

// The line carries no newline; main appends one before printing it.
QString UsageErrorLine(const QString& error) {
  return QStringLiteral("phone-harvester: %1 (phone-harvester --help lists the options)")
      .arg(error);
}

}  // namespace command_line
