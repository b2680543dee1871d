// The command line as the parser reads it: what each call asks for, every usage error's text,
// and the results format that the options choose. batch_test.cpp runs the program itself.

#include "command_line.h"

#include <gtest/gtest.h>
#include <QRegularExpression>

#include <string>

#include "support/qt_print.h"

namespace {

using command_line::Action;
using command_line::BatchOptions;
using command_line::Parse;

// Every field, so that a failure shows the whole difference at once.
std::string Describe(const BatchOptions& o) {
  // A missing format prints as "by name", because ExportFormat then decides from the export file's
  // extension (see the ExportFormat test below).
  const QString format = o.format ? FormatName(*o.format) : QStringLiteral("by name");
  // Each .arg call fills the lowest-numbered markers still left, so %1 to %9 take the values in
  // the order they are passed here.
  return QStringLiteral(
             "list \"%1\", pages %2, parallel %3, export \"%4\", format %5, header %6, "
             "quiet %7, numbers %8, contacts %9")
      .arg(o.listPath)
      .arg(o.pageLimit)
      .arg(o.parallelSites)
      .arg(o.exportPath, format)
      .arg(o.header ? "yes" : "no", o.quiet ? "yes" : "no",
           o.numberSearch == NumberSearch::kAllForms ? "all" : "patterns",
           o.findContacts ? "yes" : "no")
      .toStdString();
}

// Both forms of every option, the last of a repeated one in force, counts beyond their bounds
// set to the bound (however many digits they have).
TEST(CommandLineParse, BatchCallsGiveTheirOptions) {
  // Each expected BatchOptions names only the fields that differ from its defaults, and the parse
  // must leave every other field at its default. Counts outside their range are clamped, not
  // rejected: --pages 0 becomes 1, --parallel 100 becomes 64, and twenty-digit values of either
  // sign land on the nearer bound. A repeated option keeps its last value.
  const struct {
    QStringList arguments;
    BatchOptions options;
  } cases[] = {
      {{"--batch", "list.txt"}, {.listPath = "list.txt"}},
      {{"--batch", "list.txt", "--pages", "1", "--export", "out.csv"},
       {.listPath = "list.txt", .pageLimit = 1, .exportPath = "out.csv"}},
      {{"--batch=list.txt", "--pages=0", "--parallel=100", "--export=none.csv", "--export=out.csv"},
       {.listPath = "list.txt", .pageLimit = 1, .parallelSites = 64, .exportPath = "out.csv"}},
      {{"--batch", "first.txt", "--batch=list.txt"}, {.listPath = "list.txt"}},
      {{"--batch", "list.txt", "--pages", "2"}, {.listPath = "list.txt", .pageLimit = 2}},
      {{"--batch", "list.txt", "--pages", "500"}, {.listPath = "list.txt", .pageLimit = 99}},
      {{"--batch", "list.txt", "--pages", "100000000000000000000"},
       {.listPath = "list.txt", .pageLimit = 99}},
      {{"--batch", "list.txt", "--pages", "-100000000000000000000"},
       {.listPath = "list.txt", .pageLimit = 1}},
      {{"--batch", "list.txt", "--parallel", "0"}, {.listPath = "list.txt", .parallelSites = 1}},
      {{"--batch", "list.txt", "--parallel", "1000"},
       {.listPath = "list.txt", .parallelSites = 64}},
      {{"--batch", "list.txt", "--quiet", "--export", "out.csv"},
       {.listPath = "list.txt", .exportPath = "out.csv", .quiet = true}},
      {{"--batch", "list.txt", "--numbers=all", "--export", "out.csv"},
       {.listPath = "list.txt", .exportPath = "out.csv", .numberSearch = NumberSearch::kAllForms}},
      {{"--batch=list.txt", "--numbers", "all", "--numbers=patterns", "--export=out.csv"},
       {.listPath = "list.txt", .exportPath = "out.csv", .numberSearch = NumberSearch::kPatterns}},
      {{"--batch", "list.txt", "-q", "--export", "-"},
       {.listPath = "list.txt", .exportPath = "-", .quiet = true}},
      {{"--batch", "list.txt", "--export", "-", "--no-header", "--quiet"},
       {.listPath = "list.txt", .exportPath = "-", .header = false, .quiet = true}},
      {{"--batch", "-", "--export=-", "-q"}, {.listPath = "-", .exportPath = "-", .quiet = true}},
      {{"--batch", "list.txt", "--format", "jsonl"},
       {.listPath = "list.txt", .format = ResultsFormat::kJsonLines}},
      {{"--contacts", "--batch=list.txt", "--numbers=all", "--contacts"},
       {.listPath = "list.txt", .numberSearch = NumberSearch::kAllForms, .findContacts = true}},
  };
  // Compares Describe strings rather than structs, so that one mismatch shows every field side by
  // side.
  for (const auto& c : cases) {
    const command_line::CommandLine line = Parse(c.arguments);
    SCOPED_TRACE(c.arguments.join(' ').toStdString());
    // An empty error is how Parse signals success; every case here must parse cleanly.
    EXPECT_EQ(line.error, "");
    EXPECT_EQ(line.action, Action::kBatch);
    EXPECT_EQ(Describe(line.batch), Describe(c.options));
  }
}

// No argument opens the window; help and version answer at once, whatever else stands on the
// line after them.
TEST(CommandLineParse, WindowHelpAndVersion) {
  // --help wins even after --batch and an unknown option, so an error on the same line never hides
  // the help.
  const struct {
    QStringList arguments;
    Action action;
  } cases[] = {
      {{}, Action::kWindow},
      {{"--help"}, Action::kHelp},
      {{"-h"}, Action::kHelp},
      {{"--batch", "list.txt", "--help", "--colour"}, Action::kHelp},
      {{"--version"}, Action::kVersion},
  };
  for (const auto& c : cases) {
    const command_line::CommandLine line = Parse(c.arguments);
    SCOPED_TRACE(c.arguments.join(' ').toStdString());
    EXPECT_EQ(line.error, "");
    EXPECT_EQ(line.action, c.action);
  }
}

// Every kind of mistake, named in words that point at the option and the value given.
TEST(CommandLineParse, UsageErrorsNameTheMistake) {
  // Error texts are compared whole, so any change of wording in Parse has to be matched here. An
  // empty value after '=' counts as a missing value. Batch-only options given without --batch
  // report "needs --batch LIST".
  const struct {
    QStringList arguments;
    const char* error;
  } cases[] = {
      {{"--batch"}, "--batch needs a value"},
      {{"--batch="}, "--batch needs a value"},
      {{"--batch", "list.txt", "--colour"}, "unknown option --colour"},
      {{"--batch", "list.txt", "--colour=red"}, "unknown option --colour"},
      {{"-x"}, "unknown option -x"},
      {{"--batch", "list.txt", "--pages"}, "--pages needs a value"},
      {{"--batch", "list.txt", "--pages="}, "--pages needs a value"},
      {{"--batch", "list.txt", "--pages", "five"},
       "--pages takes a whole number from 1 to 99, not \"five\""},
      {{"--batch", "list.txt", "--parallel=many"},
       "--parallel takes a whole number from 1 to 64, not \"many\""},
      {{"--batch", "list.txt", "--numbers", "every"},
       "--numbers takes patterns or all, not \"every\""},
      {{"--batch", "list.txt", "--numbers=All"}, "--numbers takes patterns or all, not \"All\""},
      {{"--batch", "list.txt", "--numbers"}, "--numbers needs a value"},
      {{"--numbers=all"}, "--numbers needs --batch LIST"},
      {{"--batch", "list.txt", "--quiet=yes"}, "--quiet takes no value"},
      {{"--batch", "list.txt", "--contacts=yes"}, "--contacts takes no value"},
      {{"--contacts"}, "--contacts needs --batch LIST"},
      {{"--batch", "list.txt", "other.txt"}, "unexpected argument \"other.txt\""},
      {{"list.txt"}, "unexpected argument \"list.txt\""},
      {{"-"}, "unexpected argument \"-\""},  // standard input only as a value
      {{"--pages", "3"}, "--pages needs --batch LIST"},
      {{"--export=out.csv", "--quiet"}, "--export needs --batch LIST"},
      {{"--batch", "list.txt", "--format", "xml"},
       "--format takes csv, xlsx or jsonl, not \"xml\""},
      {{"--batch", "list.txt", "--format=XLSX"}, "--format takes csv, xlsx or jsonl, not \"XLSX\""},
      {{"--batch", "list.txt", "--format="}, "--format needs a value"},
      {{"--format=jsonl"}, "--format needs --batch LIST"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.arguments.join(' ').toStdString());
    // Converts from UTF-8 so that the expected text compares as a QString.
    EXPECT_EQ(Parse(c.arguments).error, QString::fromUtf8(c.error));
  }
}

// The message is wrapped in a single line, with the program name before it and a pointer to --help
// after it.
TEST(UsageErrorLine, IsOneLineThatPointsToTheHelp) {
  EXPECT_EQ(command_line::UsageErrorLine("unknown option -x"),
            "phone-harvester: unknown option -x (phone-harvester --help lists the options)");
}

// --format over any name and for standard output; otherwise the extension of --export's file,
// CSV for any other name, for standard output and for the default file.
TEST(ExportFormat, ByFormatElseByTheExportsExtension) {
  // The options are appended to "--batch list.txt" below. --format beats any extension, and the
  // extension check ignores case, as "ИТОГ.XLSX" shows. Only .xlsx and .jsonl change the format,
  // so .txt and .json stay CSV.
  const struct {
    QStringList options;
    ResultsFormat format;
  } cases[] = {
      {{"--export", "out.xlsx"}, ResultsFormat::kXlsx},
      {{"--export", "ИТОГ.XLSX", "--no-header"}, ResultsFormat::kXlsx},
      {{"--export", "out.jsonl"}, ResultsFormat::kJsonLines},
      {{"--export", "out.txt"}, ResultsFormat::kCsv},
      {{"--export", "out.json"}, ResultsFormat::kCsv},
      {{"--export", "out.csv", "--format", "jsonl"}, ResultsFormat::kJsonLines},
      {{"--format=csv", "--export", "out.xlsx", "--no-header"}, ResultsFormat::kCsv},
      {{"--export", "-"}, ResultsFormat::kCsv},
      {{"--export", "-", "--format", "jsonl"}, ResultsFormat::kJsonLines},
      {{"--export", "-", "--format", "xlsx"}, ResultsFormat::kXlsx},
      {{}, ResultsFormat::kCsv},
      {{"--format", "xlsx"}, ResultsFormat::kXlsx},
  };
  for (const auto& c : cases) {
    // Builds a complete batch call, so each case lists only the options that decide the format.
    const QStringList arguments = QStringList{"--batch", "list.txt"} + c.options;
    SCOPED_TRACE(arguments.join(' ').toStdString());
    const command_line::CommandLine line = Parse(arguments);
    // ASSERT, because after a parse error line.batch would not hold the options given.
    ASSERT_EQ(line.error, "");
    EXPECT_EQ(command_line::ExportFormat(line.batch), c.format);
  }
}

TEST(HelpText, ListsEveryOptionAndBothFolders) {
  // Both folders must appear verbatim, and a Cyrillic path tests that non-ASCII folder names pass
  // through unchanged.
  const QString help = command_line::HelpText("/opt/ph", "/home/a/Документы/ph");
  EXPECT_TRUE(help.startsWith("Usage: phone-harvester"));
  // The list includes the passphrase environment variable and result field names such as e164 and
  // contact_page, so the help must describe the output as well as the options.
  for (const char* item : {"--batch LIST",   "--pages N",    "--parallel N",
                           "--numbers KIND", "--contacts",   "--export FILE",
                           "--format F",     "--no-header",  "(CSV only)",
                           "--quiet",        "--help",       "--version",
                           "Exit status:",   "Environment:", "PHONE_HARVESTER_KEY_PASSPHRASE",
                           "loaded_url",     "e164",         "emails",
                           "profiles",       "contact_page"}) {
    EXPECT_TRUE(help.contains(item)) << "lacks " << item;
  }
  EXPECT_TRUE(help.contains("Files, in the program folder /opt/ph:")) << help.toStdString();
  EXPECT_TRUE(help.contains("and in the results folder /home/a/Документы/ph:"))
      << help.toStdString();
}

TEST(VersionText, NamesTheProgramAndItsVersion) {
  // Anchored at both ends: the text must be the program name, a space and a three-part numeric
  // version, with nothing else before or after.
  EXPECT_TRUE(QRegularExpression("^phone-harvester \\d+\\.\\d+\\.\\d+$")
                  .match(command_line::VersionText())
                  .hasMatch())
      << command_line::VersionText().toStdString();
}

}  // namespace
