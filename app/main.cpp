// Program entry: the window without arguments, batch mode with --batch, --help and --version.

#include <QCoreApplication>
#include <QStringList>
#include <cstdio>

#include "batch.h"
#include "command_line.h"
#include "numeric_locale.h"
#include "program_folder.h"
#include "window_app.h"

namespace {

// Writes the text as UTF-8 and flushes at once. It adds no newline, so every caller appends its
// own.
void Print(std::FILE* stream, const QString& text) {
  std::fputs(text.toUtf8().constData(), stream);
  std::fflush(stream);
}

}  // namespace

int main(int argc, char** argv) {
  QStringList arguments;
  // argv[0], the program name, is left out, as Parse expects. Each argument is decoded in the
  // local 8-bit encoding.
  for (int i = 1; i < argc; ++i) arguments.append(QString::fromLocal8Bit(argv[i]));
  const command_line::CommandLine line = command_line::Parse(arguments);
  // A usage error is printed before any QCoreApplication exists, with the same exit status as the
  // usage errors batch mode finds itself.
  if (!line.error.isEmpty()) {
    Print(stderr, command_line::UsageErrorLine(line.error) + u'\n');
    return batch::kUsageError;
  }
  switch (line.action) {
    case command_line::Action::kHelp: {
      QCoreApplication application(argc, argv);  // for the executable's folder
      const ProgramFolder folder = ThisProgramsFolder();
      Print(stdout, command_line::HelpText(folder.path, ThisProgramsResultsFolder(folder)));
      return 0;
    }
    // --version needs no application object: its text is built from the compiled-in version alone.
    case command_line::Action::kVersion:
      Print(stdout, command_line::VersionText() + u'\n');
      return 0;
    case command_line::Action::kBatch: {
      QCoreApplication application(argc, argv);
      KeepNumbersInCForm();
      return batch::Run(line.batch);
    }
    // The window's path leaves the switch without making a QCoreApplication here; RunWindowApp
    // receives argc and argv itself.
    case command_line::Action::kWindow:
      break;
  }
  return RunWindowApp(argc, argv);
}
