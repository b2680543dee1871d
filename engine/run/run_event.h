#pragma once
// What a run tells, as typed events, and the one renderer that turns an event into the lines
// of the log: the same lines for the log view, the log file, standard output and the journal.
// Counters (the progress line, the bar, the tests) count events by kind, never by their text.

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

struct RunEvent {
  enum class Kind : quint8 {
    kEarlierLine,     // a line of an earlier run's log, from its journal: text is the whole line
    kRunStarted,      // "Начинаем работу."
    kSearchStarted,   // "Запускаем поиск телефонов по списку ссылок"
    kSiteStarted,     // "Загружаем сайт: " + the address, after an empty line: a page requested
    kHttpFallback,    // "https не ответил (" + detail + "), загружаем по http: " + the address
    kSubPage,         // "и страницу: " + the address: a page requested
    kNumberFound,     // "Найден телефон: " + the number as matched
    kEmailFound,      // "Найдена почта: " + the address
    kProfileFound,    // "Найден профиль: " + detail (its kind) + " " + the profile's address
    kPageFailed,      // "Ошибка: " + message: the sub-page just requested failed
    kSiteFailed,      // "Ошибка: " + message: a failure ended the site
    kFileProblem,     // "Ошибка: " + message: a file the run keeps beside the crawl
    kLinesLeftOut,    // "Строки без результатов (...): " + the line numbers
    kNoJournal,       // the resume asked for found no journal: the run starts from line 1
    kDamagedJournal,  // "Ошибка: Журнал запуска повреждён и пропущен: " + the journal's path
    kPaused,          // "Включаем паузу"
    kResumed,         // "Отключаем паузу, продолжаем работу"
    kStopping,        // "Останавливаем работу"
    kCompleted,       // "Сбор данных завершен"
    kRunFailed,       // "Ошибка: ERROR_" + message: an error ended the run
    kLogClosed,       // text: the log file's closing words ("Работа завершена, лог записан в ...")
    kClosingHint,     // after an empty line, unstamped: how to take the results out
  };

  Kind kind = Kind::kEarlierLine;
  QString text;    // the address, number, message or line numbers the line names
  QDateTime time;  // when the run told it; its log line's stamp
  QString detail;  // kHttpFallback: why https had no answer; kProfileFound: the profile's kind

  static RunEvent Now(Kind kind, const QString& text = QString()) {
    return {kind, text, QDateTime::currentDateTime(), {}};
  }
  // An event of a visit, stamped when the commit tells it.
  static RunEvent Unstamped(Kind kind, const QString& text = QString(),
                            const QString& detail = QString()) {
    return {kind, text, {}, detail};
  }
};

// Whether an empty line goes before the event's own line in the log.
bool BlankLineBefore(RunEvent::Kind kind);

// The event's lines in the log: its stamped line ("14.12.2026 6:17:47: Загружаем сайт: ..."),
// after an empty line where BlankLineBefore says so.
QStringList LogLinesOf(const RunEvent& event);
void AppendLogLines(QStringList& lines, const RunEvent& event);
