#pragma once
// One visit to a site: the home page, its links, the sub-pages, the error waits and the phone
// search, made by a worker ahead of the commit. The run thread shows the visit's steps when the
// commit reaches the line that first names the site, and then enters its outcome.
//
// Fields marked "under the lock" are shared through RunController's lock; the outcome is written
// by the worker before it sets the state to kDone, and read by the run thread after it saw kDone.

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <condition_variable>
#include <cstddef>
#include <optional>
#include <vector>

#include "fetch/server_gate.h"
#include "text/url_encoding.h"

// What a site gave.
struct SiteOutcome {
  enum class Kind {
    kLoaded,  // every page that could be loaded was searched
    kFailed,  // a failure outside the page guards ended the site
  };
  Kind kind = Kind::kLoaded;
  QString loadedUrl;        // the address that answered: the line's, or its http form
  QString title;            // of the home page
  QString phones;           // the numbers joined by ",", in the order found (also before a failure)
  QStringList numberPages;  // for each number, the page it was first found on
  QString error;            // kFailed: the message, line breaks turned into spaces
};

struct SiteVisit {
  // A log text for the site's log lines, or a stop checkpoint (also a pause point) of its work.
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
  const qsizetype order;   // the list line's number: its requests go before later lines'
  const ServerKey server;  // of its home page; the run starts one visit of a server at a time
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

  // Written by the worker before kDone.
  SiteOutcome outcome;
  // What "page.html" is made of: the last page searched, as the file holds it. The run drops
  // it once a later line's site has one, as that one will be in the file when both are
  // committed; so of the sites waiting for their commit, one keeps a page.
  std::optional<QByteArray> pageDump;
  // What the visit holds in memory besides, while its line waits for the commit: its log texts
  // and numbers, in bytes.
  std::size_t heldBytes = 0;

  // The run thread's own.
  bool countedDone = false;  // counted among the sites finished ahead of the commit
  bool committed = false;
};
