#pragma once
// Readers of the results files that share no code with the program that writes them: Debian's
// python3 with its json module and python3-openpyxl.
//
//   ReadWorkbook    an XLSX file as openpyxl sees it
//   ReadJsonLines   a JSON Lines file as python's json parses it

#include <QJsonArray>
#include <QJsonObject>
#include <QString>

// {"sheets": [names], "freeze": the first cell below the frozen panes, "filter": the autofilter's
// range, "widths": {"A": width, ...}, "rows": [[{"v": value, "t": openpyxl's data type, "b": bold},
// ...five cells...], ...]} of the first sheet. A file openpyxl cannot read is a test failure,
// and gives {}.
QJsonObject ReadWorkbook(const QString& path);

// The objects of the file, one a line, each parsed by json.loads (strict: no control character
// unescaped); the file must be UTF-8 and end with a line break. A file that breaks a rule is a
// test failure, and gives [].
QJsonArray ReadJsonLines(const QString& path);
