#include "window_widgets.h"

#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

qsizetype LineCount(const QPlainTextEdit* memo) {
  const QTextDocument* doc = memo->document();
  return doc->blockCount() - (doc->lastBlock().text().isEmpty() ? 1 : 0);
}

QString LinesText(const QPlainTextEdit* memo) {
  QString text;
  const qsizetype count = LineCount(memo);
  QTextBlock block = memo->document()->firstBlock();
  for (qsizetype i = 0; i < count; ++i, block = block.next()) {
    text += block.text();
    text += u'\n';
  }
  return text;
}

void AddLines(QPlainTextEdit* memo, const QStringList& lines) {
  if (lines.isEmpty()) return;
  QScrollBar* bar = memo->verticalScrollBar();
  const bool followEnd = bar->value() == bar->maximum();
  QTextCursor cursor(memo->document());
  cursor.movePosition(QTextCursor::End);
  QString text = lines.join(u'\n') + u'\n';
  if (!cursor.block().text().isEmpty()) text.prepend(u'\n');  // a last line typed by the user
  cursor.insertText(text);
  if (followEnd) bar->setValue(bar->maximum());
}

