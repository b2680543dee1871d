#pragma once
// Reading plain-text files the way the tool's list and marker files are read.

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace text_file {

// Decodes a whole file: a UTF-8, UTF-16 LE or UTF-16 BE byte-order mark selects that encoding
// (the mark is not part of the text). A file without one is UTF-8 when its bytes are
// well-formed UTF-8 holding a non-ASCII byte (what Linux editors save), else Windows-1251.
QString DecodeWithBom(const QByteArray& bytes);

// Splits text into lines: CR LF, LF CR, a lone CR and a lone LF each end a line. Text after
// the last line break makes a line only when it is not empty, so "a\nb\n" gives two lines
// and "" gives none.
QStringList SplitLines(QStringView text);

// The number of lines SplitLines would give, without building them.
qsizetype CountLines(QStringView text);

// Line k (0-based) as SplitLines would give it, or "" when k is beyond the last line.
QString LineAt(QStringView text, qsizetype k);

}  // namespace text_file
