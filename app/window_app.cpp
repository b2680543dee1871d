#include "window_app.h"

#include <QApplication>

#include "main_window.h"
#include "page_fetch.h"

int RunWindowApp(int argc, char** argv) {
  QApplication app(argc, argv);
  const QString title = QStringLiteral("Парсер телефонов");
  QApplication::setApplicationName(title);
  QApplication::setApplicationDisplayName(title);

  TMainForm form(QCoreApplication::applicationDirPath());
  form.show();
  if (!form.FormShow(TlsLibraryWorks())) return 0;
  QApplication::exec();
  return 0;
}
