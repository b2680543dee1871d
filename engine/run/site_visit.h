#pragma once
// One visit to a site: the home page, its links, the sub-pages, the error waits and the phone
// search, made by a worker ahead of the commit. The run thread shows the visit's steps when the
// commit reaches the line that first names the site, and then enters its outcome.
//
// Fields marked "under the lock" are shared through CrawlControl's lock; the outcome is written by
// the worker before it sets the state to kDone, and read by the run thread after it saw kDone.

#include <QString>
#include <QStringList>

#include "fetch/server_gate.h"
#include "text/url_encoding.h"
#include <condition_variable>
#include <cstddef>
#include <vector>

struct SiteVisit {
  // A log text for AppendLog, or a stop checkpoint (also a pause point) of the site's work.
  struct Step {
    enum class Kind { kLog, kCheckpoint };
    Kind kind;
    QString logText;
  };
  enum class State {
    kQueued,   // waiting for a worker or for its host
    kRunning,  // a worker is at it
    kDone,     // the outcome is complete
    kStopped,  // a stop ended it at a checkpoint: it gives no row
  };

  SiteVisit(QString url, qsizetype order, bool schemeAdded)
      : url(std::move(url)),
        order(order),
        server(ServerKeyOf(EncodeUrlForRequest(this->url))),
        schemeAdded(schemeAdded) {}

  // Set by the run thread before the visit starts.
  const QString url;
  const qsizetype order;    // the list line's number: its requests go before later lines'
  const ServerKey server;   // of its home page; the run starts one visit of a server at a time
  // The list line named no scheme and "https://" was put in front: a home page that no server
  // answers over https is tried once over http.
  const bool schemeAdded;
  int pageLimit = 1;

  // Under the lock.
  State state = State::kQueued;
  std::vector<Step> steps;
  std::size_t stepsShown = 0;  // how many steps the commit has shown
  // The commit has reached the visit's line: from now on its worker waits at each checkpoint
  // until the commit has shown every step before it, as the one-at-a-time run does.
  bool atHead = false;
  std::condition_variable* worker = nullptr;  // wakes the worker running the visit

  // The outcome.
  QString loadedUrl;  // the address that answered: url, or its http form
  QString title;
  QString phones;        // the line's phone list: what was found, also before a failure
  QStringList phonePages;  // for each number of phones, the page it was first found on
  QString error;           // the message of the site's failure; "" when it did not fail
  QString visitedValue;  // the site's VisitedSites value: the closed phone list, or "zero"
  QString lastSearchedPage;  // what "page.html" is made of: the last page searched
  bool searchedAPage = false;
};
