// The servers of a run: the key of a request address, and the gate that lets one request at a
// time reach a server, earlier lines first.

#include "fetch/server_gate.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include "support/qt_print.h"

using namespace std::chrono_literals;

namespace {

QString Shown(const ServerKey& key) { return key.scheme + "|" + key.host + "|" + key.port; }

TEST(ServerKey, SchemeHostAndPortOfAnAddress) {
  struct Case {
    QString address;
    QString key;
  } cases[] = {
      {"http://A.Ru/x", "http|a.ru|80"},
      {"https://a.ru", "https|a.ru|443"},
      {"HTTPS://a.ru:8443/p?q", "https|a.ru|8443"},
      {"http://a.ru:080/", "http|a.ru|80"},  // one server, however the port is written
      {"http://a.ru:80/", "http|a.ru|80"},
      {"https://a.ru:80/", "https|a.ru|80"},
      {"a.ru/x", "http|a.ru|80"},  // no scheme: the client speaks http
      {"http://user:pw@a.ru:81/", "http|a.ru|81"},
      {"http://[::1]:8080/", "http|[::1]|8080"},
      {"http://[::1]/", "http|[::1]|80"},
      {"a.ru/?u=https://b.ru:1/", "http|a.ru|80"},  // a "://" after the path is no scheme
      {"http://a.ru?x=1:2", "http|a.ru|80"},
      {"http://a.ru#x:2", "http|a.ru|80"},
      {"https://xn--d1acufc.xn--p1ai/", "https|xn--d1acufc.xn--p1ai|443"},
      {"ftp://a.ru/", "|ftp://a.ru/|"},  // never requested: a key of its own
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Shown(ServerKeyOf(c.address)), c.key) << c.address.toStdString();
  }
}

const auto kNeverEnding = [] { return false; };

// Waits until the gate holds `count` waiters, so that the test's order of arrivals is certain.
void AwaitWaiting(const ServerGate& gate, int count) {
  while (gate.Waiting() != count) std::this_thread::sleep_for(1ms);
}

TEST(ServerGate, OneRequestAtATimePerServerEarlierOrdersFirst) {
  ServerGate gate;
  const ServerKey a = ServerKeyOf("http://a.ru/");
  const ServerKey b = ServerKeyOf("http://b.ru/");
  std::optional<ServerGate::Pass> held = gate.Enter(a, 7, kNeverEnding);
  ASSERT_TRUE(held);

  // Another server is not held up.
  EXPECT_TRUE(gate.Enter(b, 9, kNeverEnding));

  std::mutex mutex;
  std::vector<int> served;
  std::vector<std::thread> waiters;
  for (const int order : {5, 2, 9, 2}) {
    const int arrived = static_cast<int>(waiters.size());
    waiters.emplace_back([&, order, arrived] {
      const std::optional<ServerGate::Pass> pass = gate.Enter(ServerKeyOf("http://A.RU:080/x"), order, kNeverEnding);
      EXPECT_EQ(gate.Busy(), 1);
      std::lock_guard lock(mutex);
      served.push_back(order * 10 + arrived);
    });
    AwaitWaiting(gate, arrived + 1);
  }
  held.reset();
  for (std::thread& waiter : waiters) waiter.join();
  // Orders 2 (first the one that came first), 5, 9; every one of them after the holder.
  EXPECT_EQ(served, std::vector<int>({21, 23, 50, 92}));
  EXPECT_EQ(gate.Busy(), 0);
  EXPECT_EQ(gate.Waiting(), 0);
}

TEST(ServerGate, AWaiterLeavesEmptyHandedWhenTheRunEnds) {
  ServerGate gate;
  const ServerKey a = ServerKeyOf("https://a.ru/");
  std::optional<ServerGate::Pass> held = gate.Enter(a, 0, kNeverEnding);
  std::atomic<bool> ending = false;
  std::thread waiter([&] {
    EXPECT_FALSE(gate.Enter(a, 1, [&] { return ending.load(); }));
  });
  AwaitWaiting(gate, 1);
  ending = true;
  waiter.join();
  EXPECT_EQ(gate.Waiting(), 0);
  held.reset();
  EXPECT_TRUE(gate.Enter(a, 2, kNeverEnding));
}

}  // namespace
