#include "startup_checks.h"

#include "text/text_search.h"

namespace {

const QString kExtractionHint = QStringLiteral(
    "Для корректной работы программы извлеките файлы программы из архива в отдельную папку. Это "
    "можно сделать, кликнув правой кнопкой мыши на архиве и выбрав пункт меню \"Извлечь все\"");

}  // namespace

QString StartupRefusal(const QString& programFolder, bool tlsLibraryWorks) {
  // An archive tool runs a program it opens from a folder named after it...
  if (programFolder.contains(QStringLiteral("Rar$"))) {
    return QStringLiteral("Вы запустили программу изнутри архива!\n") + kExtractionHint;
  }
  // ...or from the user's temporary folder, without the files that lie beside it.
  if (text::ContainsIgnoreCase(programFolder, u"/Temp/")) {
    return QStringLiteral(
               "Программа запущена из временной папки!\n"
               "Скорее всего, Вы запустили программу изнутри архива.\n") +
           kExtractionHint;
  }
  if (!tlsLibraryWorks) {
    return QStringLiteral(
               "Программа не обнаружила необходимые для работы файлы!\n"
               "Вероятно, Вы запустили программу изнутри архива!\n") +
           kExtractionHint;
  }
  return QString();
}
