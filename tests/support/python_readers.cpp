/*
 * Runs each results file through a python3 child process with a short inline script and hands back
 * the JSON that the script prints. RunScript starts the interpreter that Python3 picks, passes the
 * file path after the script, and turns a timeout, crash, nonzero exit or unparsable output into a
 * gtest failure. ReadWorkbook and ReadJsonLines differ only in the script they pass and in whether
 * they take the document's object or its array.
 */
#include "support/python_readers.h"

#include <gtest/gtest.h>

#include <QFileInfo>
#include <QJsonDocument>
#include <QProcess>
#include <QStandardPaths>

namespace {

// Debian's python3, which has Debian's python3-openpyxl; a python3 found earlier on PATH (say a
// pyenv one) may lack it.
QString Python3() {
  const QString debians = QStringLiteral("/usr/bin/python3");
  return QFileInfo(debians).isExecutable() ? debians : QStandardPaths::findExecutable("python3");
}

// What the script printed, as JSON; a failure of the script is a test failure.
QJsonDocument RunScript(const char* script, const QString& path) {
  QProcess python;
  // The path follows "-c script" as a separate argument, so the script reads it as sys.argv[1] and
  // the path is never quoted into the script text.
  python.start(Python3(), {QStringLiteral("-c"), QString::fromUtf8(script), path});
  // waitForFinished also returns false when the process could not start, so a missing interpreter
  // lands here too.
  if (!python.waitForFinished(60000) || python.exitStatus() != QProcess::NormalExit ||
      python.exitCode() != 0) {
    ADD_FAILURE() << "python3 could not read " << path.toStdString() << ": "
                  << python.errorString().toStdString() << "\n"
                  << python.readAllStandardError().toStdString();
    // An empty document, whose object() is {} and whose array() is [], as the header promises.
    return {};
  }
  QJsonParseError error;
  const QJsonDocument document = QJsonDocument::fromJson(python.readAllStandardOutput(), &error);
  // Output that is not JSON is reported here but still returned; the null document then gives {}
  // or [].
  EXPECT_EQ(error.error, QJsonParseError::NoError) << error.errorString().toStdString();
  return document;
}

}  // namespace

QJsonObject ReadWorkbook(const QString& path) {
  return RunScript(R"(
import json, sys, openpyxl
book = openpyxl.load_workbook(sys.argv[1])
sheet = book.worksheets[0]
rows = [[{"v": c.value, "t": c.data_type, "b": bool(c.font.b)} for c in row]
        for row in sheet.iter_rows(min_row=1, max_row=sheet.max_row, max_col=sheet.max_column)]
print(json.dumps({"sheets": book.sheetnames, "freeze": sheet.freeze_panes,
                  "filter": sheet.auto_filter.ref,
                  "widths": {k: d.width for k, d in sheet.column_dimensions.items()},
                  "rows": rows}))
)",
                   path)
      .object();
}

// A failed assert exits python nonzero, which RunScript reports as a failure. split("\n")[:-1]
// drops the piece after the last break, which is empty when the file ends with one, and an empty
// file gives [].
QJsonArray ReadJsonLines(const QString& path) {
  return RunScript(R"(
import json, sys
text = open(sys.argv[1], "rb").read().decode("utf-8")
assert text == "" or text.endswith("\n"), "the last line has no line break"
objects = [json.loads(line) for line in text.split("\n")[:-1]]
assert all(isinstance(o, dict) for o in objects), "a line that is no object"
print(json.dumps(objects))
)",
                   path)
      .array();
}
