#include "progress_line.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>

namespace {

constexpr int kRedrawMs = 100;  // at most ten times a second

QString Duration(qint64 ms) {
  const qint64 seconds = ms / 1000;
  if (seconds < 3600) return QString::asprintf("%lld:%02lld", seconds / 60, seconds % 60);
  return QString::asprintf("%lld:%02lld:%02lld", seconds / 3600, seconds / 60 % 60, seconds % 60);
}

// Columns of the terminal on fd; 0 when unknown.
int TerminalWidth(int fd) {
  winsize size{};
  return ioctl(fd, TIOCGWINSZ, &size) == 0 ? size.ws_col : 0;
}

}  // namespace

void RunTally::CountProgress(int maximum, int position) {
  sitesTotal = maximum;
  // The run sets its bar back to 0 at its end; the line keeps what was done.
  sitesDone = std::max(sitesDone, position);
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

QString ProgressLineText(const RunTally& tally, qint64 elapsedMs) {
  QString left = QStringLiteral("? left");
  if (tally.sitesDone > 0 && tally.sitesTotal >= tally.sitesDone) {
    const qint64 remaining = elapsedMs * (tally.sitesTotal - tally.sitesDone) / tally.sitesDone;
    left = QStringLiteral("about %1 left").arg(Duration(remaining));
  }
  return QStringLiteral("%1/%2 sites, %3 pages, %4 numbers, %5 spent, %6")
      .arg(tally.sitesDone)
      .arg(tally.sitesTotal)
      .arg(tally.pagesLoaded)
      .arg(tally.numbersFound)
      .arg(Duration(elapsedMs), left);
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
  QString text = ProgressLineText(tally_, clock_.elapsed());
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
