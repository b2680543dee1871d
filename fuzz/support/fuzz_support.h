#pragma once
// What every fuzz target shares: the readings of the fuzzer's bytes as text, the checks of an
// invariant, and the check that a function's time grows linearly with its input.
//
// A target defines LLVMFuzzerTestOneInput. Built with libFuzzer it is fuzzed; built without,
// it is linked with replay_main.cpp and runs over the files of its corpus, as the test suite
// does.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace fuzz {

// The bytes as the pages of the web reach the engine: read as Windows-1251 (each byte one
// character), as lenient UTF-8, and, when there are at least two bytes, as UTF-16 little-endian
// units (any unit, lone surrogates included).
std::vector<QString> Readings(QByteArrayView bytes);

// The bytes before the first line feed (at most maxLength of them) and the rest after it, for
// targets that take a short parameter beside a page; the whole input is the rest when the
// first line is longer or missing.
struct FirstLine {
  QByteArray line;
  QByteArray rest;
};
FirstLine SplitFirstLine(QByteArrayView bytes, qsizetype maxLength);

// Where the host part of an address begins: after its scheme and "://" when its head (before
// the first "/" from index 8 on) holds them, else at 0. The request encoding passes that prefix
// as it stands, but for its control characters.
qsizetype HostPartStart(const QString& address);

// Reports the broken invariant with the text it was found on, and aborts so that the fuzzer
// keeps the input.
[[noreturn]] void Fail(const std::string& what, const QString& text);

inline void Check(bool holds, const std::string& what, const QString& text) {
  if (!holds) Fail(what, text);
}

// Checks that two results are equal, showing both when they are not.
void CheckEqual(const QString& actual, const QString& expected, const std::string& what,
                const QString& input);
void CheckEqual(const QStringList& actual, const QStringList& expected, const std::string& what,
                const QString& input);
void CheckEqual(const QByteArray& actual, const QByteArray& expected, const std::string& what,
                const QString& input);

// Texts up to this length are also run through the step-by-step renderings, which are slow.
constexpr qsizetype kLiteralLimit = 2000;

// The time check runs on this share of the inputs only (chosen by a hash of the text, so that
// an input is always treated alike).
constexpr unsigned kTimedShare = 32;

// Checks that run(text) costs time linear in the text's length: the text is repeated to about
// 4000, 8000 and 16000 units, and the times must not grow by much more than the length does.
// Thread CPU time, the least of a few tries, so that a loaded machine does not count. Only when
// fuzzing: a replay of the corpus, as the test suite runs it, measures no time.
void CheckLinearTime(const std::string& what, const QString& text,
                     const std::function<void(const QString&)>& run);

}  // namespace fuzz
