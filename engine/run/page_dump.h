#pragma once
// "page.html": the cleaned text of the page searched last, in UTF-8 without a byte-order mark,
// in the process's working directory. The run writes it when it commits a site.

#include <QByteArrayView>
#include <QString>

namespace page_dump {

// The file's name, relative to the working directory.
QString FileName();

// Writes bytes as the whole content of the file at path, creating it when it is missing. A
// symbolic link, a pipe or a device of that name is replaced by a file (see safe_open::Replace),
// never written through or waited on; a folder of that name is an error. Throws HarvestError "Не удалось записать файл PATH: reason" when it cannot.
void Write(const QString& path, QByteArrayView bytes);

}  // namespace page_dump
