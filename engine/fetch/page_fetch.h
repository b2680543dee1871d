#pragma once
// The HTTP/HTTPS client of one run: one GET at a time, over libcurl and OpenSSL.
//
//   FetchSettings    what a run's client is set up with (time limits, body cap, client pair,
//                    trust store)
//   PageFetcher      Get: the body and content type of the final response of one address
//   TlsLibraryWorks  whether the TLS library of the crawl is present and working
//
// A request is HTTP/1.0 with exactly the Host, Accept, Referer and User-Agent headers. Every
// response that carries a Location is a redirect; 5 are followed, a sixth fails the page. A
// redirect's body is dropped. Every failure is a HarvestError whose message is the client's own
// text; a stop that ends a request is a StopRequested.

#include <QByteArray>
#include <QString>

#include <functional>
#include <memory>

#include "errors.h"
#include "fetch/body_budget.h"
#include "fetch/fetch_settings.h"
#include "fetch/server_gate.h"

// A request whose connection could not be set up, so that no server answered it: refused,
// reset or closed before it was ready, a failed TLS handshake or a server certificate that is
// not trusted, silence while connecting (FailedBeforeAnyAnswer holds the rule). A redirect that
// leads to such a server fails as any page does, with a HarvestError: an answer came.
class NoAnswerError : public HarvestError {
 public:
  NoAnswerError(const QString& message, const QString& reason)
      : HarvestError(message), reason_(reason) {}
  // Why, in a few words for the log: "соединение отклонено", "соединение сброшено",
  // "соединение закрыто", "ошибка TLS", "сертификат не заверен", "нет ответа" or
  // "соединение не установлено".
  const QString& reason() const { return reason_; }

 private:
  QString reason_;
};

struct FetchedPage {
  QByteArray body;      // the final response's body, chunked transfer undone, nothing decoded
  QString contentType;  // its Content-Type header, ASCII letters in lower case; empty if none
  // The body's memory in the run's budget, given back when the page is let go.
  std::shared_ptr<BodyBudget::Share> bodyShare;
};

// What the fetchers of one run share: the gate of its servers and the memory of its bodies.
// Either may be absent (a fetcher of its own, as in tests).
struct SharedLimits {
  ServerGate* gate = nullptr;
  BodyBudget* bodyBudget = nullptr;
};

// Created, used and destroyed on one thread (the run's worker). Requests never overlap. A
// connection that the server keeps open is reused by the next request to the same place.
class PageFetcher {
 public:
  // stopRequested, when set, is asked at least every tenth of a second while a request is under
  // way or waits at the gate; true ends the request, and Get throws StopRequested. The gate of
  // the limits is passed by every request, each hop of a redirect on its own; the budget holds
  // the bodies.
  explicit PageFetcher(const FetchSettings& settings, std::function<bool()> stopRequested = {},
                       SharedLimits limits = {});
  ~PageFetcher();
  PageFetcher(PageFetcher&&) noexcept;
  PageFetcher& operator=(PageFetcher&&) noexcept;

  // GETs an address in request form (percent-encoded, punycode host); "http" when it has no
  // "://". A first request that no server answered throws NoAnswerError. The Referer of every
  // request, redirects included, is requestUrl unchanged. Status 401 and 407 return normally;
  // any other status from 400 up throws "NNN" and its Russian reason (StatusMessage). A body
  // beyond the cap, a page beyond its time limit, a header cut short or too long, a sixth
  // redirect fail the page.
  // order places the request among those waiting at the gate for its server and in the body
  // budget: the smaller first (the crawl gives the list line's number).
  FetchedPage Get(const QString& requestUrl, std::int64_t order = 0);

 private:
  class Client;
  std::unique_ptr<Client> client_;
};

// True when libcurl was built with TLS and OpenSSL can make a client context.
bool TlsLibraryWorks();
