#pragma once
// The window's own widgets and its text views' line helpers: a text view that selects all on
// Ctrl+A (and on a click, when asked), a number box that sets a typed number into its bounds,
// a label that acts on a click, the window's two questions, and where the window first stands.

#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QRect>
#include <QSpinBox>
#include <QStringList>
#include <functional>
#include <optional>

// The lines of a text view: one per block, the last block not counted when empty (a line the
// program adds ends with a line break).
qsizetype LineCount(const QPlainTextEdit* memo);
// Every line followed by "\n".
QString LinesText(const QPlainTextEdit* memo);
// Adds lines at the end without disturbing the user's caret or selection; the view follows
// the new lines only when it was scrolled to the end already.
void AddLines(QPlainTextEdit* memo, const QStringList& lines);

// A multi-line text editor that selects all of its text on Ctrl+A and, when asked, on a click.
class MemoEdit : public QPlainTextEdit {
 public:
  MemoEdit(QWidget* parent, bool selectAllOnClick)
      : QPlainTextEdit(parent), selectAllOnClick_(selectAllOnClick) {
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setTabChangesFocus(true);
  }

 protected:
  void keyPressEvent(QKeyEvent* event) override {
    if (event->key() == Qt::Key_A && (event->modifiers() & Qt::ControlModifier)) {
      selectAll();
      return;
    }
    QPlainTextEdit::keyPressEvent(event);
  }

  void mouseReleaseEvent(QMouseEvent* event) override {
    QPlainTextEdit::mouseReleaseEvent(event);
    if (selectAllOnClick_ && event->button() == Qt::LeftButton &&
        viewport()->rect().contains(event->position().toPoint())) {
      selectAll();
    }
  }

 private:
  bool selectAllOnClick_;
};

// A whole number in its spin box: a number typed or pasted beyond a bound becomes that bound
// at once; anything else that is not a number is refused and the value in force stays.
class BoundedNumberEdit : public QSpinBox {
 public:
  using Parse = std::optional<int> (*)(const QString& typed);
  BoundedNumberEdit(QWidget* parent, int minimum, int maximum, int value, Parse parse)
      : QSpinBox(parent), parse_(parse) {
    setRange(minimum, maximum);
    setValue(value);
  }

 protected:
  QValidator::State validate(QString& input, int& pos) const override {
    const std::optional<int> number = parse_(input);
    if (number && input != QString::number(*number)) {
      input = QString::number(*number);
      pos = int(input.size());
      return QValidator::Acceptable;
    }
    return QSpinBox::validate(input, pos);
  }

 private:
  Parse parse_;
};

// A label that acts on a left click, as a link does.
class ClickableLabel : public QLabel {
 public:
  ClickableLabel(const QString& text, QWidget* parent, std::function<void()> onClick)
      : QLabel(text, parent), onClick_(std::move(onClick)) {
    setCursor(Qt::PointingHandCursor);
  }

 protected:
  void mouseReleaseEvent(QMouseEvent* event) override {
    QLabel::mouseReleaseEvent(event);
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
      onClick_();
    }
  }

 private:
  std::function<void()> onClick_;
};

// The answer to whether a run goes on from the unfinished journal of its list.
enum class ResumeAnswer {
  kGoOn,       // restore its results and log and load the lines it has no row for
  kStartAnew,  // a new run, with a journal of its own
  kCancel,     // no run
};

// "Продолжить прерванный запуск? Готово N из M сайтов." with "Продолжить" (the default),
// "Начать заново" and "Отмена"; Esc and the window's close button cancel.
class ResumeQuestionBox : public QMessageBox {
 public:
  ResumeQuestionBox(const QString& title, qsizetype done, qsizetype total, QWidget* parent);
  // What the button pressed means, once the box has been answered; kCancel before.
  ResumeAnswer Answer() const;

 private:
  QAbstractButton* goOn_;
  QAbstractButton* startAnew_;
};

// "Остановить сбор и закрыть?" with "Да" (the default) and "Нет"; Esc and the window's close
// button say no.
class CloseQuestionBox : public QMessageBox {
 public:
  CloseQuestionBox(const QString& title, QWidget* parent);
  bool Confirmed() const;  // "Да" was pressed

 private:
  QAbstractButton* yes_;
};

// Where the window first stands on a screen whose free area is available: its design size, at
// most nine tenths of that area each way but never below minimum, centred in the area.
QRect StartGeometry(QSize design, QSize minimum, const QRect& available);
