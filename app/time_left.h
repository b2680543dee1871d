#pragma once
// What is left of a run's time, for the window's bar and batch mode's progress line.
//
// It goes by the sites the run loads (RunProgress::sitesToLoad and sitesLoaded): blank lines,
// lines whose site an earlier line names and the lines a resumed run took from its journal cost
// no time, so they are no part of it. The rate is the recent one: the sites that ended over
// about the last half minute of running (a pause does not count), or since the start while the
// run is younger, so that slow sites at the head of a list are forgotten once faster ones follow.

#include <QString>
#include <deque>
#include <optional>

class TimeLeft {
 public:
  // The run started at nowMs (on one steady clock in milliseconds, as every call below).
  void Start(qint64 nowMs);
  // What the run's progress tells; the first call starts the clock when Start was not called.
  void Note(int sitesLoaded, int sitesToLoad, qint64 nowMs);
  void Pause(qint64 nowMs);
  void Resume(qint64 nowMs);
  // Milliseconds left; none before the first site has ended, or once every site has.
  std::optional<qint64> LeftMs(qint64 nowMs) const;

 private:
  qint64 ActiveMs(qint64 nowMs) const;

  struct Sample {
    qint64 activeMs = 0;
    int loaded = 0;
  };
  qint64 startMs_ = 0;
  qint64 pausedMs_ = 0;                // the pauses that ended
  std::optional<qint64> pausedSince_;  // of the pause under way
  std::deque<Sample> samples_;         // the start, then each change of sitesLoaded
  int toLoad_ = 0;
};

// A duration as "M:SS", or "H:MM:SS" from an hour on.
QString DurationText(qint64 ms);
