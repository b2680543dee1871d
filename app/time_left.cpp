#include "time_left.h"

#include <algorithm>

namespace {

// The span of running time whose sites give the rate, and the fewest sites it is taken over:
// with a site a minute, the rate is that of the last few sites rather than of the last one.
constexpr qint64 kRecentMs = 30'000;
constexpr int kFewestSites = 5;

}  // namespace

void TimeLeft::Start(qint64 nowMs) {
  *this = TimeLeft();
  startMs_ = nowMs;
  samples_.push_back({0, 0});
}

qint64 TimeLeft::ActiveMs(qint64 nowMs) const {
  const qint64 paused = pausedMs_ + (pausedSince_ ? nowMs - *pausedSince_ : 0);
  return std::max<qint64>(0, nowMs - startMs_ - paused);
}

void TimeLeft::Note(int sitesLoaded, int sitesToLoad, qint64 nowMs) {
  if (samples_.empty()) Start(nowMs);
  toLoad_ = sitesToLoad;
  if (sitesLoaded <= samples_.back().loaded) return;
  const qint64 activeMs = ActiveMs(nowMs);
  samples_.push_back({activeMs, sitesLoaded});
  // The samples kept: those of the recent span, and before them the newest one that still
  // spans kFewestSites with the last.
  while (samples_.size() > 2 && activeMs - samples_[1].activeMs >= kRecentMs &&
         sitesLoaded - samples_[1].loaded >= kFewestSites) {
    samples_.pop_front();
  }
}

void TimeLeft::Pause(qint64 nowMs) {
  if (!pausedSince_) pausedSince_ = nowMs;
}

void TimeLeft::Resume(qint64 nowMs) {
  if (!pausedSince_) return;
  pausedMs_ += nowMs - *pausedSince_;
  pausedSince_.reset();
}

std::optional<qint64> TimeLeft::LeftMs(qint64 nowMs) const {
  if (samples_.size() < 2) return std::nullopt;
  const Sample& last = samples_.back();
  const int left = toLoad_ - last.loaded;
  if (left <= 0) return std::nullopt;
  const Sample& first = samples_.front();
  // Up to now, not to the last site's end: a run whose sites stop ending has its rate fall.
  const qint64 spanMs = std::max<qint64>(1, ActiveMs(nowMs) - first.activeMs);
  const double msPerSite = double(spanMs) / double(last.loaded - first.loaded);
  return qint64(msPerSite * left);
}

QString DurationText(qint64 ms) {
  const qint64 seconds = ms / 1000;
  if (seconds < 3600) return QString::asprintf("%lld:%02lld", seconds / 60, seconds % 60);
  return QString::asprintf("%lld:%02lld:%02lld", seconds / 3600, seconds / 60 % 60, seconds % 60);
}
