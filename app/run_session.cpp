/*
 * Owns one TScraper thread and polls it: Start marks the session active and starts the timer and
 * thread, and TakeNews hands each batch of news on as signals until the run's end stops the
 * polling.
 */
#include "run_session.h"

RunSession::RunSession(RunRequest request, int newsIntervalMs, QObject* parent)
    : QObject(parent), run_(std::make_unique<TScraper>(std::move(request))) {
  newsTimer_.setInterval(newsIntervalMs);
  connect(&newsTimer_, &QTimer::timeout, this, &RunSession::TakeNews);
}

RunSession::~RunSession() {
  if (run_->isRunning()) {
    // Stop only asks the run to end; wait blocks until its thread has, so the TScraper is not
    // destroyed while running.
    run_->Control().Stop();
    run_->wait();
  }
}

void RunSession::Start() {
  active_ = true;
  newsTimer_.start();
  run_->start();
}

std::optional<JournalContents> RunSession::UnfinishedRunOf(const RunRequest& request,
                                                           QList<PassedOverJournal>* passedOver) {
  return FindUnfinishedJournal(request.settings.programFolder, IdentityOf(request), passedOver);
}

void RunSession::TakeNews() {
  // A timeout that arrives after the end was handled finds active_ false and emits nothing, so
  // Ended goes out once.
  if (!active_) return;
  const RunNews news = run_->TakeNews();
  if (!news.events.isEmpty()) emit Events(news.events);
  if (!news.logLines.isEmpty()) emit LogLines(news.logLines);
  if (!news.rows.isEmpty()) emit Rows(news.rows);
  if (news.progress) emit Progress(*news.progress);
  if (news.ended) {
    // The run has told its end: its thread ends at once.
    newsTimer_.stop();
    run_->wait();
    active_ = false;
    emit Ended(*news.ended);
  }
}
