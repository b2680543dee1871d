// Program entry: the window by default, batch mode with --batch.

#include <QCoreApplication>
#include <QStringList>

#include "batch.h"
#include "window_app.h"

int main(int argc, char** argv) {
  QStringList arguments;
  for (int i = 1; i < argc; ++i) arguments.append(QString::fromLocal8Bit(argv[i]));
  if (batch::Requested(arguments)) {
    QCoreApplication application(argc, argv);
    return batch::Run(arguments);
  }
  return RunWindowApp(argc, argv);
}
