// The server key of a request address: host in lower case and port, the scheme's port when the
// address names none.

#include "run/host_key.h"

#include <gtest/gtest.h>

#include "support/qt_print.h"

namespace {

TEST(HostKey, HostAndPortOfAnAddress) {
  struct Case {
    QString address;
    QString key;
  } cases[] = {
      {"http://A.Ru/x", "a.ru:80"},
      {"https://a.ru", "a.ru:443"},
      {"HTTPS://a.ru:8443/p?q", "a.ru:8443"},
      {"a.ru/x", "a.ru:80"},  // no scheme: the client speaks http
      {"http://user:pw@a.ru:81/", "a.ru:81"},
      {"http://[::1]:8080/", "[::1]:8080"},
      {"http://[::1]/", "[::1]:80"},
      {"a.ru/?u=https://b.ru:1/", "a.ru:80"},  // a "://" after the path is no scheme
      {"http://a.ru?x=1:2", "a.ru:80"},
      {"http://a.ru#x:2", "a.ru:80"},
      {"https://xn--d1acufc.xn--p1ai/", "xn--d1acufc.xn--p1ai:443"},
      {"", ":80"},
  };
  for (const Case& c : cases) EXPECT_EQ(HostKey(c.address), c.key) << c.address.toStdString();
}

}  // namespace
