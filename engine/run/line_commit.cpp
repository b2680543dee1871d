#include "run/line_commit.h"

#include "run/run_recorder.h"
#include "text/text_search.h"

namespace {

// "5, 7-9, 12": line numbers from 1, runs of consecutive ones as ranges.
QString LineRanges(const QList<qsizetype>& numbers) {
  QStringList parts;
  for (qsizetype i = 0; i < numbers.size();) {
    qsizetype j = i;
    while (j + 1 < numbers.size() && numbers[j + 1] == numbers[j] + 1) ++j;
    parts.append(i == j ? QString::number(numbers[i] + 1)
                        : QStringLiteral("%1-%2").arg(numbers[i] + 1).arg(numbers[j] + 1));
    i = j + 1;
  }
  return parts.join(QStringLiteral(", "));
}

std::size_t BytesOf(const std::vector<RunEvent>& events) {
  std::size_t bytes = 0;
  for (const RunEvent& event : events) bytes += sizeof event + std::size_t(event.text.size()) * 2;
  return bytes;
}

std::size_t BytesOf(const PhoneList& numbers) {
  std::size_t bytes = 0;
  for (const FoundNumber& number : numbers) {
    bytes += sizeof number +
             std::size_t(number.written.size() + number.e164.size() + number.page.size()) * 2;
  }
  return bytes;
}

}  // namespace

void LineCommit::Reserve(qsizetype lines) {
  knownSites_[0].reserve(lines);
  knownSites_[1].reserve(lines);
  firstRowByLine_.reserve(lines);
}

void LineCommit::Add(ListLine line) { window_.push_back(std::move(line)); }

ListLine* LineCommit::LineNumbered(qsizetype number) {
  if (window_.empty()) return nullptr;
  const qsizetype at = number - window_.front().number;
  if (at < 0 || at >= qsizetype(window_.size())) return nullptr;
  return &window_[std::size_t(at)];
}

void LineCommit::Receive(VisitPost post) {
  ListLine* const line = LineNumbered(post.line);
  if (!line || !line->loadsSite) return;
  if (line->events.empty()) {
    line->events = std::move(post.events);
  } else {
    line->events.insert(line->events.end(), post.events.begin(), post.events.end());
  }
  if (post.checkpoint) line->checkpoints.push_back(line->events.size());
  line->end = post.end;
  if (post.end != VisitPost::End::kDone) return;
  line->outcome = std::move(post.outcome);
  line->heldBytes = BytesOf(line->events) + BytesOf(line->outcome.numbers);
  ++sitesDoneAhead_;
  heldBytes_ += line->heldBytes;
  if (!post.pageDump) return;
  if (latestPageDump_ && *latestPageDump_ > line->number) return;
  if (latestPageDump_) {
    if (ListLine* earlier = LineNumbered(*latestPageDump_)) earlier->pageDump.reset();
  }
  line->pageDump = std::move(post.pageDump);
  latestPageDump_ = line->number;
}

bool LineCommit::CommitReady(const std::function<bool()>& paused,
                             const std::function<bool()>& stopped) {
  bool progressed = false;
  while (!window_.empty()) {
    NoteHead();
    ListLine& head = window_.front();
    if (!head.begun) {
      if (paused()) break;  // the pause point at the start of a line
      head.begun = true;
    }
    if (head.loadsSite) {
      progressed |= TellEvents(head, paused, stopped);
      if (head.stoppedAtCheckpoint || head.end != VisitPost::End::kDone ||
          head.eventsTold < head.events.size()) {
        break;
      }
      CommitVisit(head);
    } else if (CommitWithoutVisit(head) == Known::kLoadsOnItsOwn) {
      head.loadsSite = true;
      head.ownsSiteKey = true;
      load_(head);
      break;
    }
    window_.pop_front();
    progressed = true;
  }
  NoteHead();
  return progressed;
}

void LineCommit::CommitAfterStop(const std::function<std::optional<ListLine>()>& readNext) {
  QList<qsizetype> leftOut;
  bool rowAfterLeftOut = false;
  const auto commitLine = [&](ListLine& line) {
    bool committed = false;
    if (line.loadsSite) {
      if (line.end == VisitPost::End::kDone && !line.stoppedAtCheckpoint) {
        TellEvents(line, [] { return false; }, [] { return false; });
        CommitVisit(line);
        committed = true;
      }
    } else {
      committed = CommitWithoutVisit(line) == Known::kCommitted;
    }
    if (!committed) {
      leftOut.append(line.number);
      leftOutWaiting_.push_back(line);
    } else if (!leftOut.isEmpty()) {
      rowAfterLeftOut = true;
    }
  };
  // The commit stood at the head: a checkpoint of its visit not passed yet is where the stop
  // ends that line, as the one-at-a-time run's visit ends at the checkpoint it waits at.
  if (!window_.empty()) {
    ListLine& head = window_.front();
    if (head.begun && head.loadsSite && head.checkpointsPassed < head.checkpoints.size()) {
      head.stoppedAtCheckpoint = true;
    }
  }
  while (!window_.empty()) {
    commitLine(window_.front());
    window_.pop_front();
  }
  while (leftOut.isEmpty()) {
    std::optional<ListLine> line = readNext();
    if (!line || line->loadsSite) break;  // the checkpoint before a new site
    commitLine(*line);
  }
  leftOutWaiting_.clear();  // no row after them
  if (rowAfterLeftOut) {
    recorder_.Tell(RunEvent::Now(RunEvent::Kind::kLinesLeftOut, LineRanges(leftOut)));
  }
  sitesDoneAhead_ = 0;
  heldBytes_ = 0;
}

const ListLine* LineCommit::WaitingFor() const {
  if (window_.empty()) return nullptr;
  const ListLine& head = window_.front();
  return head.loadsSite && head.end != VisitPost::End::kDone ? &head : nullptr;
}

bool LineCommit::TellEvents(ListLine& line, const std::function<bool()>& paused,
                            const std::function<bool()>& stopped) {
  bool told = false;
  for (;;) {
    const bool atCheckpoint = line.checkpointsPassed < line.checkpoints.size() &&
                              line.checkpoints[line.checkpointsPassed] == line.eventsTold;
    if (atCheckpoint) {
      if (stopped()) {
        line.stoppedAtCheckpoint = true;
        break;
      }
      if (paused()) break;
      ++line.checkpointsPassed;
      told = true;
      continue;
    }
    const std::size_t until = line.checkpointsPassed < line.checkpoints.size()
                                  ? line.checkpoints[line.checkpointsPassed]
                                  : line.events.size();
    if (line.eventsTold >= until) break;
    QList<RunEvent> events;
    const QDateTime now = QDateTime::currentDateTime();
    for (std::size_t i = line.eventsTold; i < until; ++i) {
      RunEvent event = line.events[i];
      event.time = now;
      events.append(std::move(event));
    }
    line.eventsTold = until;
    recorder_.Tell(events);
    told = true;
  }
  return told;
}

// Notes when the line at the commit point changed, for the time the commit waits for it.
void LineCommit::NoteHead() {
  if (window_.empty() || window_.front().number == headNumber_) return;
  headNumber_ = window_.front().number;
  headSinceMs_ = SteadyClockMs();
}

LineCommit::Known LineCommit::CommitWithoutVisit(const ListLine& line) {
  if (line.resumed) {
    // The row as the earlier run committed it; when the line was the first to name its site,
    // later lines take the site's outcome from it, as they would have from the visit. Whether
    // the scheme fell back shows in the address loaded; a failure may have had no answer.
    if (line.ownsSiteKey) {
      const SiteRecord& row = *line.resumed;
      const bool fellBack =
          line.schemeAdded && row.urlParsed.startsWith(QLatin1String("http://"));
      RememberSite(line, row, fellBack, !row.error.isEmpty() && !fellBack);
    }
    AppendRow(line, *line.resumed);
    return Known::kCommitted;
  }
  SiteRecord record;
  record.urlParsed = line.url;
  record.status = RowStatus::kBlank;
  if (!line.url.isEmpty()) {
    Known known = Known::kCommitted;
    const KnownSite* site = KnownSiteOf(line, &known);
    if (!site) return known;
    record.numbers = site->numbers;
    record.contacts = site->contacts;
    record.error = site->error;
    record.status = RowStatus::kRepeat;
    record.repeatOf = site->line;
  }
  AppendRow(line, std::move(record));
  return Known::kCommitted;
}

const LineCommit::KnownSite* LineCommit::KnownSiteOf(const ListLine& line, Known* known) const {
  const auto same = knownSites_[line.schemeAdded].constFind(line.siteKey);
  if (same != knownSites_[line.schemeAdded].constEnd()) return &*same;
  const auto other = knownSites_[!line.schemeAdded].constFind(line.siteKey);
  if (other == knownSites_[!line.schemeAdded].constEnd()) {
    *known = Known::kNotDone;
    return nullptr;
  }
  // "a.ru" means https://a.ru, or http://a.ru when no server answers over https; a line that
  // writes "https://a.ru" means https alone. One takes the other's outcome only when the
  // scheme came out the same: the line without a scheme did not fall back, or the line with
  // one had an answer.
  const bool sameAddress = line.schemeAdded ? !other->noAnswer : !other->fellBackToHttp;
  if (!sameAddress) {
    *known = Known::kLoadsOnItsOwn;
    return nullptr;
  }
  return &*other;
}

// The line that loaded its site, once the visit is done.
void LineCommit::CommitVisit(ListLine& line) {
  --sitesDoneAhead_;
  heldBytes_ -= line.heldBytes;
  if (latestPageDump_ == line.number) latestPageDump_.reset();
  if (line.pageDump) recorder_.WritePageDump(*line.pageDump);
  SiteOutcome& outcome = line.outcome;
  SiteRecord record{QString(), outcome.loadedUrl, std::move(outcome.numbers), outcome.title,
                    outcome.error};
  record.contacts = std::move(outcome.contacts);
  record.status = StatusOfLoaded(record);
  RememberSite(line, record, outcome.fellBackToHttp, outcome.noAnswer);
  AppendRow(line, std::move(record));
}

// Later lines of the site take its numbers, none when it failed, and its failure.
void LineCommit::RememberSite(const ListLine& line, const SiteRecord& record,
                              bool fellBackToHttp, bool noAnswer) {
  QHash<QString, KnownSite>& sites = knownSites_[line.schemeAdded];
  if (sites.contains(line.siteKey)) return;  // the first one wins
  const bool failed = !record.error.isEmpty();
  sites.insert(line.siteKey, {line.number, failed ? PhoneList() : record.numbers,
                              failed ? SiteContacts() : record.contacts, record.error,
                              fellBackToHttp, noAnswer});
}

void LineCommit::AppendRow(const ListLine& line, SiteRecord record, bool journaled) {
  if (!leftOutWaiting_.empty()) {
    std::vector<ListLine> waiting = std::exchange(leftOutWaiting_, {});
    for (const ListLine& leftOut : waiting) {
      SiteRecord notLoaded;
      notLoaded.status = RowStatus::kNotLoaded;
      ++linesNotLoaded_;
      AppendRow(leftOut, std::move(notLoaded), false);
    }
  }
  record.origUrl = line.text;
  if (journaled) {
    // A line left out lends no title: its row holds the line alone.
    const QString foldedText = text::FoldUpper(line.text);
    const auto firstRow = firstRowByLine_.constFind(foldedText);
    if (firstRow == firstRowByLine_.constEnd()) {
      firstRowByLine_.insert(foldedText, table_.rowCount());
    } else if (record.title.isEmpty()) {
      record.title = table_.rows.at(*firstRow).title;
    }
  }
  table_.Append(record);
  recorder_.TellRow(line.number, table_.rows.constLast(), journaled && !line.resumed);
}
