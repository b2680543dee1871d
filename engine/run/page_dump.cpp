#include "run/page_dump.h"

#include <QFile>

#include "errors.h"

namespace page_dump {

QString FileName() { return QStringLiteral("page.html"); }

// An existing file is overwritten in place and then cut to length: truncating it first would
// make the file system free its blocks and allocate them again, which costs far more than the
// write.
void Write(const QString& path, QByteArrayView bytes) {
  QFile file(path);
  const auto fail = [&path, &file] {
    return HarvestError(
        QStringLiteral("Не удалось записать файл %1: %2").arg(path, file.errorString()));
  };
  const bool opened = file.open(QIODevice::ReadWrite | QIODevice::Unbuffered) ||
                      file.open(QIODevice::WriteOnly | QIODevice::Unbuffered);
  if (!opened) throw fail();
  if (file.write(bytes.data(), bytes.size()) != bytes.size()) throw fail();
  if (!file.resize(bytes.size())) throw fail();
  file.close();
  if (file.error() != QFileDevice::NoError) throw fail();
}

}  // namespace page_dump
