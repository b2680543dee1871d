#pragma once
// The servers of a run and the gate that spares them.
//
//   ServerKey    the server a request goes to: scheme, host, port
//   ServerKeyOf  the key of an address in request form, read as the client reads it
//   ServerGate   one request at a time per server, for every fetcher of a run, the hops of a
//                redirect included; the requests of earlier list lines go first

#include <QHash>
#include <QString>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <vector>

struct RequestAddress;

struct ServerKey {
  QString scheme;  // "http" or "https"
  QString host;    // in request form (punycode), lower case
  QString port;    // the port's number, the scheme's default when the address names none

  friend bool operator==(const ServerKey&, const ServerKey&) = default;
};

size_t qHash(const ServerKey& key, size_t seed = 0) noexcept;

// The key of an address in request form: "http" when it has no "://", the port written out as
// a number (":080" is ":80", no port is the scheme's), credentials dropped. An address the
// client cannot request (another scheme) gets a key of its own text, which no other shares.
ServerKey ServerKeyOf(const QString& requestUrl);

// The key of an address the client has taken apart.
ServerKey ServerKeyOf(const RequestAddress& address);

class ServerGate {
 public:
  // Held while a request goes to its server; the next request waiting for it goes on when the
  // pass is released.
  class Pass {
   public:
    Pass(Pass&& other) noexcept;
    Pass& operator=(Pass&&) = delete;
    ~Pass();

   private:
    friend class ServerGate;
    Pass(ServerGate* gate, ServerKey server) : gate_(gate), server_(std::move(server)) {}
    ServerGate* gate_;
    ServerKey server_;
  };

  // Waits until no request holds the server and no request of a smaller order (an earlier list
  // line; equal orders in turn of arrival) waits for it, then holds it. Gives nullopt, holding
  // nothing, once ending() is true: it is asked at least every tenth of a second.
  std::optional<Pass> Enter(const ServerKey& server, std::int64_t order,
                            const std::function<bool()>& ending);

  // The requests holding a server now, and those waiting for one; for tests and benchmarks.
  int Busy() const;
  int Waiting() const;

 private:
  struct Waiter {
    std::int64_t order;
    std::uint64_t arrival;
    friend bool operator==(const Waiter&, const Waiter&) = default;
  };
  struct Server {
    bool held = false;
    std::vector<Waiter> waiting;
  };

  bool FirstInLine(const Server& server, const Waiter& waiter) const;
  void Leave(const ServerKey& server);

  mutable std::mutex mutex_;
  std::condition_variable released_;
  QHash<ServerKey, Server> servers_;  // those held or waited for
  std::uint64_t arrivals_ = 0;
};
