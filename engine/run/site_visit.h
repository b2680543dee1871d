#pragma once
// A visit to a site, as the run thread and a fetching thread speak of it: the task the run
// hands to a fetching thread, and the posts the thread sends back, which the commit shows and
// enters when it reaches the visit's line. The two threads share nothing else.

#include <QByteArray>
#include <QString>
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <optional>
#include <vector>

#include "harvest/contacts.h"
#include "harvest/found_number.h"
#include "run/run_event.h"

// What a fetching thread is given.
struct VisitTask {
  qsizetype line = 0;  // the list line that first names the site: its requests go before later lines'
  QString url;         // trimmed, "https://" in front when the line named no scheme
  // The list line named no scheme: a home page that no server answers over https is tried once
  // over http.
  bool schemeAdded = false;
  int pageLimit = 1;  // in force when the site started loading
};

// What a site gave.
struct SiteOutcome {
  QString loadedUrl;  // the address that answered: the line's, or its http form
  QString title;      // of the home page
  PhoneList numbers;  // in the order found, also those found before a failure
  SiteContacts contacts;  // when the run looks for them; also those found before a failure
  // A failure outside the page guards ended the site: its message, line breaks turned into
  // spaces; "" when every page that could be loaded was searched.
  QString error;
  // How the scheme was settled: the line named none, https had no answer and http did; or no
  // server answered the home page at all (a failure).
  bool fellBackToHttp = false;
  bool noAnswer = false;
};

// One message of a fetching thread about its visit.
struct VisitPost {
  enum class End {
    kNone,     // events only: the visit goes on
    kDone,     // the outcome is complete
    kStopped,  // a stop ended the visit: its line gets no row
  };
  qsizetype line = 0;
  std::vector<RunEvent> events;  // unstamped: the commit stamps them when it tells them
  // The visit is at a stop checkpoint, after these events: while the run is paused, the commit
  // tells nothing of the visit beyond it, as the one-at-a-time run holds there.
  bool checkpoint = false;
  End end = End::kNone;
  SiteOutcome outcome;  // of kDone
  // Of kDone: what "page.html" is made of, the last page searched, as the file holds it.
  std::optional<QByteArray> pageDump;
};

// The posts of every fetching thread for the run thread, which takes them all at once. Only
// what the run thread acts on at once wakes it: the end of a visit, and the posts of the line
// at the head of the list; the others wait for its next look.
class VisitInbox {
 public:
  void Post(VisitPost post) {
    const bool wake = post.end != VisitPost::End::kNone || post.line == head_.load();
    std::lock_guard lock(mutex_);
    posts_.push_back(std::move(post));
    pending_ = true;
    if (wake) wake_.notify_one();
  }
  // The line at the head of the list, whose posts wake the run thread; -1 for none.
  void SetHead(qsizetype line) { head_.store(line); }
  // Wakes the run thread with nothing posted (a pause, a stop, a front-end line).
  void Wake() {
    std::lock_guard lock(mutex_);
    pending_ = true;
    wake_.notify_one();
  }
  std::vector<VisitPost> Take() {
    std::lock_guard lock(mutex_);
    pending_ = false;
    return std::exchange(posts_, {});
  }
  // Returns once something was posted or woken since the last Take.
  void Wait() {
    std::unique_lock lock(mutex_);
    wake_.wait(lock, [this] { return pending_; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable wake_;
  std::vector<VisitPost> posts_;
  bool pending_ = false;
  std::atomic<qsizetype> head_{-1};
};
