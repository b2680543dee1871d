/*
 * Fetches one page for a run. Get follows redirects from the requested address, and for each
 * address it splits the address, waits at the server gate when the shared limits hold one, and
 * makes one request through the Connection with Host, Accept, Referer and User-Agent headers. A
 * failed transfer becomes the client's message: NoAnswerError when nothing answered, passed on
 * unchanged only on the first hop, otherwise HarvestError. A stop becomes StopRequested. The
 * client pair is loaded on the first https request. TlsLibraryWorks checks that libcurl uses
 * OpenSSL and that a TLS client context can be made.
 */
#include "fetch/page_fetch.h"

#include <curl/curl.h>
#include <openssl/ssl.h>

#include <algorithm>
#include <optional>

#include "errors.h"
#include "fetch/client_pair.h"
#include "fetch/connection.h"
#include "fetch/fetch_failures.h"
#include "fetch/request_address.h"
#include "text/codepage.h"
#include "text/text_search.h"

namespace {

constexpr char kAcceptHeader[] = "Accept: text/html, */*";
constexpr char kUserAgentHeader[] =
    "User-Agent: Mozilla/5.0 (Windows NT 6.1; WOW64) AppleWebKit/537.22 (KHTML, like Gecko) "
    "Chrome/25.0.1364.152 Safari/537.22";
// Get counts redirects from 0. A Location arriving when the count is 5 fails the page, so at most
// five redirects are followed and six requests are made.
constexpr int kMaxRedirects = 5;

// A control character would end the request line or a header early and let the address
// write lines of its own.
bool HoldsControlCharacter(const QByteArray& bytes) {
  // Bytes are compared as uchar so that bytes of 0x80 and up, such as Windows-1251 Cyrillic, are
  // not read as negative and rejected.
  return std::any_of(bytes.begin(), bytes.end(),
                     [](char byte) { return uchar(byte) < 0x20 || uchar(byte) == 0x7F; });
}

}  // namespace

class PageFetcher::Client {
 public:
  Client(const FetchSettings& settings, std::function<bool()> stopRequested, SharedLimits limits)
      : settings_(settings),
        stopRequested_(std::move(stopRequested)),
        limits_(limits),
        connection_(settings, stopRequested_) {}

  FetchedPage Get(const QString& requestUrl, std::int64_t order) {
    // One deadline covers the whole page, its redirects included, and is handed to every request.
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::seconds(settings_.pageTimeLimitSeconds);
    // The Referer stays the first requested address on every hop, not the address that redirected.
    const QByteArray referer = codepage::ToCp1251(requestUrl);
    QString address = requestUrl;
    Transfer transfer;
    for (int redirects = 0;; ++redirects) {
      try {
        // An address the client cannot request fails here, before it waits for any server.
        const RequestAddress split = SplitAddress(address);
        // The pass lives until the end of the try block, so the request is made while it is held.
        const std::optional<ServerGate::Pass> pass = PassGate(split, order);
        transfer = Request(split, referer, deadline, order);
      } catch (const NoAnswerError& unanswered) {
        // Only the first hop rethrows NoAnswerError, so the caller can tell that the address
        // itself never answered. After a redirect the same message becomes an ordinary
        // HarvestError.
        if (redirects == 0) throw;
        throw HarvestError(unanswered.message());
      }
      const QString location = text::Trim(codepage::FromCp1251(transfer.location));
      // With no Location, the last transfer is the page.
      if (location.isEmpty()) break;
      if (redirects == kMaxRedirects) {
        throw HarvestError(FailureText(FetchFailure::kTooManyRedirects));
      }
      // The Location is resolved against the current address, so a relative one works.
      address = ResolveLocation(address, location);
    }
    // 401 and 407 answers are kept as pages, not failures.
    if (transfer.status >= 400 && transfer.status != 401 && transfer.status != 407) {
      throw HarvestError(StatusMessage(transfer.status, transfer.statusLine));
    }
    FetchedPage page;
    page.body = std::move(transfer.body);
    page.bodyShare = std::move(transfer.bodyShare);
    page.contentType = codepage::FromCp1251(transfer.contentType.toLower());
    return page;
  }

 private:
  // Waits at the gate, when there is one, until the address's server is free for this request.
  std::optional<ServerGate::Pass> PassGate(const RequestAddress& address, std::int64_t order) {
    if (limits_.gate == nullptr) return std::nullopt;
    // This returns false when no stop callback was given.
    const auto ending = [this] { return stopRequested_ && stopRequested_(); };
    std::optional<ServerGate::Pass> pass = limits_.gate->Enter(ServerKeyOf(address), order, ending);
    // An empty pass from Enter is treated as a stop.
    if (!pass) throw StopRequested{};
    return pass;
  }

  // Makes one request, the Referer given; throws the client's message when it fails.
  Transfer Request(const RequestAddress& split, const QByteArray& referer,
                   std::chrono::steady_clock::time_point deadline, std::int64_t order) {
    WireRequest request;
    request.origin = codepage::ToCp1251(split.Origin());
    request.target = codepage::ToCp1251(split.target);
    request.deadline = deadline;
    request.bodyBudget = limits_.bodyBudget;
    request.order = order;
    if (HoldsControlCharacter(request.origin) || HoldsControlCharacter(request.target) ||
        HoldsControlCharacter(referer)) {
      throw HarvestError(FailureText(FetchFailure::kControlCharacter));
    }
    // The pair is loaded once. If Load throws, clientPair_ stays empty and the next https request
    // tries again.
    if (split.scheme == QLatin1String("https") && !clientPair_) {
      clientPair_ =
          ClientPair::Load(settings_.certFile, settings_.keyFile, settings_.keyPassPhrase);
    }
    request.headers = {"Host: " + codepage::ToCp1251(split.HostHeaderValue()),
                       QByteArray(kAcceptHeader), "Referer: " + referer,
                       QByteArray(kUserAgentHeader)};
    // Once the pair is loaded, every later request carries a pointer to it, plain http included.
    // Before that the pointer is null.
    request.clientPair = clientPair_ ? &*clientPair_ : nullptr;
    Transfer transfer = connection_.Get(request);
    // The stop is checked before Failed, so a stopped transfer never turns into a failure message.
    if (transfer.abandoned == Abandoned::kStop) throw StopRequested{};
    if (transfer.Failed()) {
      const QString message = FailureMessage(transfer, settings_);
      if (FailedBeforeAnyAnswer(transfer)) throw NoAnswerError(message, NoAnswerReason(transfer));
      throw HarvestError(message);
    }
    return transfer;
  }

  const FetchSettings settings_;
  const std::function<bool()> stopRequested_;
  const SharedLimits limits_;
  std::optional<ClientPair> clientPair_;  // loaded at the first https request that succeeds in it
  Connection connection_;                 // after the pair: it goes first
};

FetchSettings FetchSettings::FromEnvironment() {
  FetchSettings settings;
  settings.keyPassPhrase = qgetenv("PHONE_HARVESTER_KEY_PASSPHRASE");
  settings.caBundle = qEnvironmentVariable("SSL_CERT_FILE");
  return settings;
}

PageFetcher::PageFetcher(const FetchSettings& settings, std::function<bool()> stopRequested,
                         SharedLimits limits)
    : client_(std::make_unique<Client>(settings, std::move(stopRequested), limits)) {}
PageFetcher::~PageFetcher() = default;
PageFetcher::PageFetcher(PageFetcher&&) noexcept = default;
PageFetcher& PageFetcher::operator=(PageFetcher&&) noexcept = default;

FetchedPage PageFetcher::Get(const QString& requestUrl, std::int64_t order) {
  return client_->Get(requestUrl, order);
}

bool TlsLibraryWorks() {
  const curl_version_info_data* info = curl_version_info(CURLVERSION_NOW);
  if (info == nullptr || (info->features & CURL_VERSION_SSL) == 0 || info->ssl_version == nullptr ||
      !QByteArray(info->ssl_version).startsWith("OpenSSL")) {
    return false;
  }
  // COwned frees the context with SSL_CTX_free when it leaves scope. Only whether it could be made
  // matters here.
  const COwned<SSL_CTX, SSL_CTX_free> context(SSL_CTX_new(TLS_client_method()));
  return context != nullptr;
}
