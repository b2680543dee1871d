#include "window_app.h"

#include <QApplication>
#include <QIcon>
#include <QMessageBox>
#include <csignal>

#include "errors.h"
#include "fetch/page_fetch.h"
#include "main_window.h"
#include "numeric_locale.h"
#include "program_folder.h"
#include "qt_translations.h"

int RunWindowApp(int argc, char** argv) {
  QApplication app(argc, argv);
  KeepNumbersInCForm();
  // The application's name only: a display name would be appended by the desktop to the
  // caption of every window, the message boxes' included.
  QApplication::setApplicationName(QStringLiteral("Парсер телефонов"));
  // The installed program's menu entry and icon (packaging/); a portable build finds no icon
  // in the theme and keeps the default one.
  QGuiApplication::setDesktopFileName(QStringLiteral("io.github.phone_harvester.PhoneHarvester"));
  QApplication::setWindowIcon(QIcon::fromTheme(QStringLiteral("phone-harvester")));
  InstallQtRussianTranslations();

  ProgramFolder folder;
  try {
    folder = SetUpProgramFolder();
  } catch (const HarvestError& e) {
    // Without its folder a run could save neither its log nor its results.
    QMessageBox box(QMessageBox::Warning, QStringLiteral("Внимание!"), e.message(),
                    QMessageBox::Ok);
    box.exec();
    return 0;
  }
  TMainForm form(folder.path, ThisProgramsResultsFolder(folder));
  form.CloseOnSignals({SIGINT, SIGTERM, SIGHUP});
  form.show();
  if (!form.FormShow(TlsLibraryWorks())) return 0;
  QApplication::exec();
  return 0;
}
