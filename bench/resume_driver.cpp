// Going on from a long journal: the time from "go on" to the end of a run whose journal already
// holds every line but the last, as batch mode's --resume makes it (find the journal, read it,
// take its rows and log, load the one line left, write the log file).
//
//   bench_resume_driver [LINES]      (default 100000)
//
// Each line is its own site with five numbers, a title and six log lines, as a real list gives
// them. The last line names a port nothing listens on, so the run ends at once.

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <cstdio>
#include <cstdlib>

#include "fetch/client_pair_files.h"
#include "run/run_journal.h"
#include "run/scraper.h"

namespace {

SiteRecord RecordOf(const QString& line) {
  const QString url = QStringLiteral("https://") + line + QStringLiteral("/");
  const QString contacts = url + QStringLiteral("kontakty/");
  return {
      line,
      url,
      {{QStringLiteral("+7 (495) 123-45-67"), QStringLiteral("+74951234567"), QString(), url},
       {QStringLiteral("8 800 555-35-35"), QStringLiteral("+78005553535"), QString(), url},
       {QStringLiteral("+7 (812) 640-12-12"), QStringLiteral("+78126401212"), QString(), contacts},
       {QStringLiteral("8 (383) 211-00-11"), QStringLiteral("+73832110011"), QString(), contacts},
       {QStringLiteral("+7 916 000-11-22"), QStringLiteral("+79160001122"), QString(),
        url + QStringLiteral("o-nas/")}},
      QStringLiteral("Строительный рынок «Стройка» — стройматериалы оптом и в розницу"),
      QString()};
}

QStringList LogLinesOf(const QString& url) {
  const QString stamp = QStringLiteral("14.12.2026 18:02:03: ");
  return {QString(),
          stamp + QStringLiteral("Загружаем сайт: ") + url,
          stamp + QStringLiteral("Найден телефон: +7 (495) 123-45-67"),
          stamp + QStringLiteral("Найден телефон: 8 800 555-35-35"),
          stamp + QStringLiteral("и страницу: ") + url + QStringLiteral("kontakty/"),
          stamp + QStringLiteral("Найден телефон: +7 (812) 640-12-12")};
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication application(argc, argv);
  const int lineCount = argc > 1 ? std::max(2, std::atoi(argv[1])) : 100000;
  QTemporaryDir folder;
  QStringList lines;
  for (int k = 0; k + 1 < lineCount; ++k) lines << QStringLiteral("stroy-market-%1.ru").arg(k);
  lines << QStringLiteral("http://127.0.0.1:9/");
  const RunIdentity identity = IdentityOf(lines, 1, NumberSearch::kPatterns, QString());
  {
    const std::unique_ptr<RunJournal> journal = RunJournal::Create(folder.path(), identity, lines);
    for (int k = 0; k + 1 < lineCount; ++k) {
      const SiteRecord record = RecordOf(lines[k]);
      journal->AppendCommit(k, record, LogLinesOf(record.urlParsed));
    }
  }

  // The client pair the first part of the run made already.
  FetchSettings fetch;
  PrepareClientPairFiles(fetch, folder.path());

  QElapsedTimer timer;
  timer.start();
  RunRequest request;
  request.lines = lines;
  request.pageLimit = 1;
  request.settings.programFolder = folder.path();
  request.resumeAsked = true;
  request.resumeFrom = FindUnfinishedJournal(folder.path(), identity);
  const double readSeconds = timer.elapsed() / 1000.0;
  if (!request.resumeFrom) {
    std::fprintf(stderr, "the journal was not found\n");
    return 1;
  }
  TScraper run(std::move(request));
  qsizetype rows = 0;
  qsizetype logLines = 0;
  QObject::connect(
      &run, &TScraper::NewsReady, &run,
      [&] {
        const RunNews news = run.TakeNews();
        rows += news.rows.size();
        logLines += news.logLines.size();
      },
      Qt::DirectConnection);
  run.start();
  run.wait();
  const double seconds = timer.elapsed() / 1000.0;
  std::printf(
      "journal of %d lines: found and read in %.2f s, the run that goes on from it ended in "
      "%.2f s (rows %lld, log lines %lld)\n",
      lineCount - 1, readSeconds, seconds, static_cast<long long>(rows),
      static_cast<long long>(logLines));
  return rows == lineCount ? 0 : 1;
}
