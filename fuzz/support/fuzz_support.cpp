/*
 * Implements the helpers that every fuzz target shares: reading the fuzzer's bytes as several
 * texts, splitting off a first line, and the invariant and timing checks. Every failed check ends
 * in Fail, which prints the broken invariant with Shown's escaped rendering of the input and
 * aborts. The three CheckEqual overloads all pass through CheckEqualShown, which first prints both
 * results as text. The timing helpers exist only in libFuzzer builds, and elsewhere
 * CheckLinearTime does nothing.
 */
#include "support/fuzz_support.h"

#include <QHash>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <limits>
#include <thread>

#include "text/codepage.h"

namespace fuzz {
namespace {

// The text as one line of C-escaped UTF-8, cut to a readable length.
std::string Shown(const QString& text) {
  constexpr qsizetype kShown = 600;
  std::string out;
  for (qsizetype i = 0; i < std::min(text.size(), kShown); ++i) {
    const char16_t c = text[i].unicode();
    if (c == u'\\') {
      out += "\\\\";
    } else if (c >= 0x20 && c < 0x7F) {
      out += char(c);
    } else if (c >= 0xA0 && !QChar::isSurrogate(c)) {
      out += QString(QChar(c)).toStdString();
    } else {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\u%04X", unsigned(c));
      out += escape;
    }
  }
  if (text.size() > kShown) out += "... (" + std::to_string(text.size()) + " units)";
  return out;
}

#ifdef PHONE_HARVESTER_LIBFUZZER
// Counts only this thread's CPU time, so sleeps and other processes' work add nothing to a
// measurement.
double ThreadCpuSeconds() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

// Keeping the least of three runs means a single run slowed by a passing load does not decide the
// result.
double LeastTime(const std::function<void(const QString&)>& run, const QString& text) {
  double least = std::numeric_limits<double>::infinity();
  for (int i = 0; i < 3; ++i) {
    const double start = ThreadCpuSeconds();
    run(text);
    least = std::min(least, ThreadCpuSeconds() - start);
  }
  return least;
}
#endif

template <typename T>
void CheckEqualShown(const T& actual, const T& expected, const std::string& what,
                     const QString& input, const QString& actualShown,
                     const QString& expectedShown) {
  if (actual == expected) return;
  std::fprintf(stderr, "\n%s\n  got:      %s\n  expected: %s\n", what.c_str(),
               Shown(actualShown).c_str(), Shown(expectedShown).c_str());
  Fail(what, input);
}

}  // namespace

std::vector<QString> Readings(QByteArrayView bytes) {
  // These two readings are always present, even for empty input.
  std::vector<QString> readings{codepage::FromCp1251(bytes), codepage::FromUtf8Lenient(bytes)};
  if (bytes.size() >= 2) {
    // An odd trailing byte is dropped: five bytes give two units.
    QString units(bytes.size() / 2, Qt::Uninitialized);
    for (qsizetype i = 0; i < units.size(); ++i) {
      // The low byte comes first, so the bytes 0x41 0x00 give U+0041.
      units[i] = QChar(char16_t(uint8_t(bytes[2 * i]) | (uint8_t(bytes[2 * i + 1]) << 8)));
    }
    readings.push_back(units);
  }
  return readings;
}

FirstLine SplitFirstLine(QByteArrayView bytes, qsizetype maxLength) {
  // Searching maxLength + 1 bytes lets a line of exactly maxLength bytes count. With 200, a line
  // feed at index 200 gives a 200-byte line, while one at 201 is not seen, so the line is empty
  // and all the input is the rest.
  const qsizetype end = bytes.first(std::min(bytes.size(), maxLength + 1)).indexOf('\n');
  if (end < 0) return {QByteArray(), bytes.toByteArray()};
  return {bytes.first(end).toByteArray(), bytes.sliced(end + 1).toByteArray()};
}

qsizetype HostPartStart(const QString& address) {
  qsizetype pathStart = address.indexOf(u'/', 8);
  if (pathStart < 0) pathStart = address.size();
  const qsizetype scheme = address.left(pathStart).indexOf(QStringLiteral("://"));
  return scheme < 0 ? 0 : scheme + 3;
}

void Fail(const std::string& what, const QString& text) {
  std::fprintf(stderr, "\nINVARIANT BROKEN: %s\n  on: %s\n", what.c_str(), Shown(text).c_str());
  std::fflush(stderr);
  std::abort();
}

void CheckEqual(const QString& actual, const QString& expected, const std::string& what,
                const QString& input) {
  CheckEqualShown(actual, expected, what, input, actual, expected);
}

void CheckEqual(const QStringList& actual, const QStringList& expected, const std::string& what,
                const QString& input) {
  const QString separator = QStringLiteral(" | ");
  // Putting the count first tells apart lists whose joined items happen to read alike.
  CheckEqualShown(actual, expected, what, input,
                  QString::number(actual.size()) + ": " + actual.join(separator),
                  QString::number(expected.size()) + ": " + expected.join(separator));
}

void CheckEqual(const QByteArray& actual, const QByteArray& expected, const std::string& what,
                const QString& input) {
  CheckEqualShown(actual, expected, what, input, codepage::FromCp1251(actual),
                  codepage::FromCp1251(expected));
}

void CheckLinearTime(const std::string& what, const QString& text,
                     const std::function<void(const QString&)>& run) {
#ifdef PHONE_HARVESTER_LIBFUZZER
  // Skipping empty text also keeps the division on the next line from dividing by zero.
  if (text.isEmpty() || qHash(text) % kTimedShare != 0) return;
  // A 100-unit text gets 40 copies, giving 4000, 8000 and 16000 units. A text over 4000 units gets
  // a single copy.
  const qsizetype copies = std::max<qsizetype>(1, 4000 / text.size());
  const QString sizes[] = {text.repeated(copies), text.repeated(2 * copies),
                           text.repeated(4 * copies)};
  // Each doubling of linear work doubles its time; of quadratic work, it quadruples it. Only
  // both doublings counting more than three times as long fail: a single jump, such as the one
  // where the allocator starts to map fresh memory for each buffer (its page faults count as
  // the thread's time), is no quadratic growth. The least of a few runs, a little slack for the
  // clock, and new tries after a pause keep a busy machine from passing for a slow function.
  double times[3] = {};
  // Pauses of 200, 400 and 600 ms come before the retries, and Fail is reached only when all four
  // attempts show growth.
  for (int attempt = 0; attempt < 4; ++attempt) {
    if (attempt > 0) std::this_thread::sleep_for(std::chrono::milliseconds(200 * attempt));
    for (int i = 0; i < 3; ++i) times[i] = LeastTime(run, sizes[i]);
    // For example, times of 1, 2 and 4 ms pass, while 1, 4 and 16 ms grow at both steps and fail.
    const auto grew = [&](int i) { return times[i + 1] > 3 * times[i] + 0.00005; };
    if (!grew(0) || !grew(1)) return;
    std::fprintf(stderr, "%s: %lld, %lld and %lld units took %.6f, %.6f and %.6f s\n", what.c_str(),
                 static_cast<long long>(sizes[0].size()), static_cast<long long>(sizes[1].size()),
                 static_cast<long long>(sizes[2].size()), times[0], times[1], times[2]);
  }
  Fail(what + ": time grows faster than the input", text);
#else
  (void)what;
  (void)text;
  (void)run;
#endif
}

}  // namespace fuzz
