#include "window_app.h"

#include <QApplication>

#include "main_window.h"
#include "fetch/page_fetch.h"

int RunWindowApp(int argc, char** argv) {
  QApplication app(argc, argv);
  // The application's name only: a display name would be appended by the desktop to the
  // caption of every window, the message boxes' included.
  QApplication::setApplicationName(QStringLiteral("Парсер телефонов"));

  TMainForm form(QCoreApplication::applicationDirPath());
  form.show();
  if (!form.FormShow(TlsLibraryWorks())) return 0;
  QApplication::exec();
  return 0;
}
