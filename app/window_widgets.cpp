/*
 * Helpers for the window's text views, its two question boxes and its first placement. The line
 * helpers read and extend a QPlainTextEdit's document block by block. Each question box keeps
 * pointers to the buttons it added and maps clickedButton() to an answer. StartGeometry computes
 * size and position from the screen's free area alone.
 */
#include "window_widgets.h"

#include <QPushButton>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <algorithm>

qsizetype LineCount(const QPlainTextEdit* memo) {
  const QTextDocument* doc = memo->document();
  // A view whose text ends in "\n" has an empty last block: "a\nb\n" has three blocks and counts
  // 2, and an empty view has one empty block and counts 0.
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
  // Read before inserting, because the insertion raises the maximum and the view would then no
  // longer look scrolled to the end.
  const bool followEnd = bar->value() == bar->maximum();
  // A cursor of its own rather than the view's, so the user's caret and selection stay where they
  // were.
  QTextCursor cursor(memo->document());
  cursor.movePosition(QTextCursor::End);
  QString text = lines.join(u'\n') + u'\n';
  if (!cursor.block().text().isEmpty()) text.prepend(u'\n');  // a last line typed by the user
  cursor.insertText(text);
  if (followEnd) bar->setValue(bar->maximum());
}

ResumeQuestionBox::ResumeQuestionBox(const QString& title, qsizetype done, qsizetype total,
                                     QWidget* parent)
    : QMessageBox(QMessageBox::Question, title,
                  QStringLiteral("Продолжить прерванный запуск? Готово %1 из %2 сайтов.")
                      .arg(done)
                      .arg(total),
                  QMessageBox::NoButton, parent) {
  QPushButton* goOn = addButton(QStringLiteral("Продолжить"), QMessageBox::AcceptRole);
  startAnew_ = addButton(QStringLiteral("Начать заново"), QMessageBox::DestructiveRole);
  QPushButton* cancel = addButton(QStringLiteral("Отмена"), QMessageBox::RejectRole);
  goOn_ = goOn;
  setDefaultButton(goOn);
  setEscapeButton(cancel);  // also what the window's close button presses
}

ResumeAnswer ResumeQuestionBox::Answer() const {
  const QAbstractButton* clicked = clickedButton();
  // clickedButton() is null until the box is answered, so an unanswered box gives kCancel.
  if (clicked && clicked == goOn_) return ResumeAnswer::kGoOn;
  if (clicked && clicked == startAnew_) return ResumeAnswer::kStartAnew;
  return ResumeAnswer::kCancel;
}

CloseQuestionBox::CloseQuestionBox(const QString& title, QWidget* parent)
    : QMessageBox(QMessageBox::Question, title, QStringLiteral("Остановить сбор и закрыть?"),
                  QMessageBox::NoButton, parent) {
  QPushButton* yes = addButton(QStringLiteral("Да"), QMessageBox::YesRole);
  QPushButton* no = addButton(QStringLiteral("Нет"), QMessageBox::NoRole);
  yes_ = yes;
  setDefaultButton(yes);
  setEscapeButton(no);
}

bool CloseQuestionBox::Confirmed() const {
  const QAbstractButton* clicked = clickedButton();
  return clicked && clicked == yes_;
}

QRect StartGeometry(QSize design, QSize minimum, const QRect& available) {
  // With an available area of 1000x800, fits is 900x720; a design of 1200x600 becomes 900x600, and
  // then grows to minimum on any side where it is smaller.
  const QSize fits(available.width() * 9 / 10, available.height() * 9 / 10);
  const QSize size = design.boundedTo(fits).expandedTo(minimum);
  QRect placed(QPoint(), size);
  placed.moveCenter(available.center());
  // A window larger than the area keeps its title bar and left edge on the screen.
  placed.moveTopLeft(
      QPoint(std::max(placed.left(), available.left()), std::max(placed.top(), available.top())));
  return placed;
}
