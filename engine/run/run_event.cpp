/*
 * TextOf maps each kind to its fixed Russian words, joined with the event's text or detail.
 * AppendLogLines puts an empty line first where BlankLineBefore asks for one, then stamps the line
 * with log_line::Timestamp of event.time, except for lines that arrive already whole. LogLinesOf
 * does the same into a fresh list.
 */
#include "run/run_event.h"

#include "run/log_line.h"
#include "text/text_search.h"

namespace {

// The event's own words, after the time stamp.
QString TextOf(const RunEvent& event) {
  using Kind = RunEvent::Kind;
  switch (event.kind) {
    case Kind::kEarlierLine:
    case Kind::kLogClosed:
      // These kinds carry their whole words in text: an earlier run's line as it was logged, or
      // the log file's closing words.
      return event.text;
    case Kind::kRunStarted:
      return QStringLiteral("Начинаем работу.");
    case Kind::kSearchStarted:
      return QStringLiteral("Запускаем поиск телефонов по списку ссылок");
    case Kind::kSiteStarted:
      return QStringLiteral("Загружаем сайт: ") + event.text;
    case Kind::kHttpFallback:
      return QStringLiteral("https не ответил (") + event.detail +
             QStringLiteral("), загружаем по http: ") + event.text;
    case Kind::kSubPage:
      return QStringLiteral("и страницу: ") + event.text;
    case Kind::kNumberFound:
      return QStringLiteral("Найден телефон: ") + event.text;
    case Kind::kEmailFound:
      return QStringLiteral("Найдена почта: ") + event.text;
    case Kind::kProfileFound:
      return QStringLiteral("Найден профиль: ") + event.detail + u' ' + event.text;
    case Kind::kPageFailed:
    case Kind::kSiteFailed:
    case Kind::kFileProblem:
      return QStringLiteral("Ошибка: ") + event.text;
    case Kind::kLinesLeftOut:
      return QStringLiteral("Строки без результатов (их сайты не загрузились до остановки): ") +
             event.text;
    case Kind::kNoJournal:
      return QStringLiteral("Прерванный запуск этого списка не найден: начинаем с первой строки");
    case Kind::kDamagedJournal:
      return QStringLiteral("Ошибка: Журнал запуска повреждён и пропущен: ") + event.text;
    case Kind::kPaused:
      return QStringLiteral("Включаем паузу");
    case Kind::kResumed:
      return QStringLiteral("Отключаем паузу, продолжаем работу");
    case Kind::kStopping:
      return QStringLiteral("Останавливаем работу");
    case Kind::kCompleted:
      return QStringLiteral("Сбор данных завершен");
    case Kind::kRunFailed:
      return QStringLiteral("Ошибка: ERROR_") + event.text;
    case Kind::kClosingHint:
      return QStringLiteral("Скопируйте результаты и вставьте в Excel из буфера, либо нажмите "
                            "кнопку <В Excel> для выгрузки в файл.");
  }
  // Reached only by a kind value outside the enum; its text then stands alone.
  return event.text;
}

}  // namespace

bool BlankLineBefore(RunEvent::Kind kind) {
  // These two kinds open a new block in the log: a new site's visit, and the closing hint after
  // the run.
  return kind == RunEvent::Kind::kSiteStarted || kind == RunEvent::Kind::kClosingHint;
}

void AppendLogLines(QStringList& lines, const RunEvent& event) {
  if (BlankLineBefore(event.kind)) lines.append(QString());
  // An earlier line already carries the stamp of the run that logged it, so no second stamp is
  // added; the hint also goes out without one.
  if (event.kind == RunEvent::Kind::kEarlierLine || event.kind == RunEvent::Kind::kClosingHint) {
    lines.append(TextOf(event));
    return;
  }
  const QString text = TextOf(event);
  // A visit's line ends where its text does: a number matched with a space after it, a
  // message ending with a line break.
  const bool ofAVisit = event.kind == RunEvent::Kind::kSiteStarted ||
                        event.kind == RunEvent::Kind::kSubPage ||
                        event.kind == RunEvent::Kind::kHttpFallback ||
                        event.kind == RunEvent::Kind::kNumberFound ||
                        event.kind == RunEvent::Kind::kEmailFound ||
                        event.kind == RunEvent::Kind::kProfileFound ||
                        event.kind == RunEvent::Kind::kPageFailed ||
                        event.kind == RunEvent::Kind::kSiteFailed;
  // For example, a kSiteStarted event with text "x.example" gives "" and then "14.12.2026 6:17:47:
  // Загружаем сайт: x.example".
  lines.append(log_line::Timestamp(event.time) + QStringLiteral(": ") +
               (ofAVisit ? text::Trim(text) : text));
}

QStringList LogLinesOf(const RunEvent& event) {
  QStringList lines;
  AppendLogLines(lines, event);
  return lines;
}
