/*
 * Lets only one request at a time go to each server, for every fetcher sharing the gate. Under one
 * mutex, each server key maps to a held flag and its waiters. Enter queues the caller, then loops
 * until the server is free and no waiter ranks earlier, or until ending() is true; each wait times
 * out after 100 ms so ending() is asked even without a release. The Pass it returns calls Leave
 * when destroyed, which frees the server and wakes every waiter to check again.
 */
#include "fetch/server_gate.h"

#include <algorithm>
#include <chrono>

#include "errors.h"
#include "fetch/request_address.h"

size_t qHash(const ServerKey& key, size_t seed) noexcept {
  return qHashMulti(seed, key.scheme, key.host, key.port);
}

ServerKey ServerKeyOf(const QString& requestUrl) {
  try {
    return ServerKeyOf(SplitAddress(requestUrl));
  } catch (const HarvestError&) {
    return {QString(), requestUrl, QString()};  // its request fails before it reaches a server
  }
}

ServerKey ServerKeyOf(const RequestAddress& address) {
  const bool https = address.scheme == QLatin1String("https");
  bool numeric = false;
  const uint port = address.port.toUInt(&numeric);
  ServerKey key;
  key.scheme = address.scheme;
  key.host = address.host.toLower();
  if (address.port.isEmpty()) {
    key.port = https ? QStringLiteral("443") : QStringLiteral("80");
  } else {
    // "080" and "80" give the same key; a port that is not a number stays as written.
    key.port = numeric ? QString::number(port) : address.port;
  }
  return key;
}

ServerGate::Pass::Pass(Pass&& other) noexcept
    : gate_(std::exchange(other.gate_, nullptr)), server_(std::move(other.server_)) {}

ServerGate::Pass::~Pass() {
  // A moved-from pass has a null gate, so only its last owner leaves.
  if (gate_ != nullptr) gate_->Leave(server_);
}

std::optional<ServerGate::Pass> ServerGate::Enter(const ServerKey& server, std::int64_t order,
                                                  const std::function<bool()>& ending) {
  constexpr auto kAskEnding = std::chrono::milliseconds(100);
  std::unique_lock lock(mutex_);
  // The arrival count makes each waiter unique, so find removes only this one, and equal orders go
  // in turn of arrival.
  const Waiter me{order, arrivals_++};
  servers_[server].waiting.push_back(me);
  for (;;) {
    // Looked up anew after every wait: the table may have grown meanwhile.
    Server& state = servers_[server];
    if (!state.held && FirstInLine(state, me)) {
      state.held = true;
      state.waiting.erase(std::find(state.waiting.begin(), state.waiting.end(), me));
      return Pass(this, server);
    }
    if (ending()) {
      state.waiting.erase(std::find(state.waiting.begin(), state.waiting.end(), me));
      // The entry is dropped only when nothing holds or waits for it.
      if (!state.held && state.waiting.empty()) servers_.remove(server);
      released_.notify_all();  // the next in line may be another waiter now
      return std::nullopt;
    }
    released_.wait_for(lock, kAskEnding);
  }
}

int ServerGate::Busy() const {
  std::lock_guard lock(mutex_);
  return static_cast<int>(std::count_if(servers_.begin(), servers_.end(),
                                        [](const Server& server) { return server.held; }));
}

int ServerGate::Waiting() const {
  std::lock_guard lock(mutex_);
  int waiting = 0;
  for (const Server& server : servers_) waiting += static_cast<int>(server.waiting.size());
  return waiting;
}

bool ServerGate::FirstInLine(const Server& server, const Waiter& waiter) const {
  return std::none_of(server.waiting.begin(), server.waiting.end(), [&](const Waiter& other) {
    // Waiters (order 5, arrival 0) and (order 3, arrival 1): the one of order 3 goes first.
    return other.order < waiter.order ||
           (other.order == waiter.order && other.arrival < waiter.arrival);
  });
}

void ServerGate::Leave(const ServerKey& server) {
  std::lock_guard lock(mutex_);
  const auto it = servers_.find(server);
  if (it == servers_.end()) return;
  it->held = false;
  if (it->waiting.empty()) servers_.erase(it);
  released_.notify_all();
}
