#include "progress_line.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>

namespace {

constexpr int kRedrawMs = 100;  // at most ten times a second

// Columns of the terminal on fd; 0 when unknown.
int TerminalWidth(int fd) {
  winsize size{};
  return ioctl(fd, TIOCGWINSZ, &size) == 0 ? size.ws_col : 0;
}

}  // namespace

void RunTally::CountProgress(const RunProgress& progress, qint64 nowMs) {
  sitesTotal = progress.total;
  // The line keeps what was done, whatever a later news says.
  sitesDone = std::max({sitesDone, progress.finished, progress.committed});
  timeLeft.Note(progress.sitesLoaded, progress.sitesToLoad, nowMs);
}

void RunTally::CountEvent(RunEvent::Kind kind) {
  switch (kind) {
    case RunEvent::Kind::kSiteStarted:
    case RunEvent::Kind::kSubPage:
      ++pagesLoaded;
      break;
    case RunEvent::Kind::kPageFailed:
    case RunEvent::Kind::kSiteFailed:
      if (pagesLoaded > 0) --pagesLoaded;  // the page just requested failed
      break;
    default:
      break;
  }
}

void RunTally::CountRow(const SiteRecord& row) { numbersFound += int(row.numbers.size()); }

QString ProgressLineText(const RunTally& tally, qint64 elapsedMs,
                         std::optional<qint64> leftMs) {
  QString left = QStringLiteral("? left");
  if (tally.sitesTotal > 0 && tally.sitesDone >= tally.sitesTotal) leftMs = 0;
  if (leftMs) left = QStringLiteral("about %1 left").arg(DurationText(*leftMs));
  return QStringLiteral("%1/%2 sites, %3 pages, %4 numbers, %5 spent, %6")
      .arg(tally.sitesDone)
      .arg(tally.sitesTotal)
      .arg(tally.pagesLoaded)
      .arg(tally.numbersFound)
      .arg(DurationText(elapsedMs), left);
}

TerminalProgress::TerminalProgress(int fd, const RunTally& tally, bool shown)
    : fd_(fd), tally_(tally), active_(shown && isatty(fd) == 1) {
  timer_.setInterval(kRedrawMs);
  connect(&timer_, &QTimer::timeout, this, &TerminalProgress::Draw);
}

void TerminalProgress::Start() {
  if (!active_) return;
  clock_.start();
  Draw();
  timer_.start();
}

void TerminalProgress::Erase() {
  if (!drawn_) return;
  Write("\r\033[K");
  drawn_ = false;
}

void TerminalProgress::Finish() {
  if (!active_) return;
  timer_.stop();
  Draw();
  Write("\n");
  active_ = false;
  drawn_ = false;
}

void TerminalProgress::Draw() {
  QString text =
      ProgressLineText(tally_, clock_.elapsed(), tally_.timeLeft.LeftMs(SteadyClockMs()));
  // A line longer than the terminal would wrap, and the next redraw could not take it back.
  const int width = TerminalWidth(fd_);
  if (width > 1 && text.size() >= width) text.truncate(width - 1);
  Write("\r" + text.toUtf8() + "\033[K");
  drawn_ = true;
}

void TerminalProgress::Write(const QByteArray& bytes) const {
  qsizetype done = 0;
  while (done < bytes.size()) {
    const ssize_t written = ::write(fd_, bytes.constData() + done, size_t(bytes.size() - done));
    if (written <= 0) return;  // a terminal that has gone: the run goes on without the line
    done += written;
  }
}
