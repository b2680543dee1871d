#pragma once
// The errors of the crawl.
//
//   HarvestError   the one error family: every run-time failure the run can meet (a request
//                  that fails, a file that cannot be written); its message is what the log
//                  shows after "Ошибка: "
//   StopRequested  the user's stop, which ends the run where it is noticed
//   MessageOf      the message an error shows in the log

#include <QString>
#include <stdexcept>

class HarvestError : public std::runtime_error {
 public:
  explicit HarvestError(const QString& message)
      : std::runtime_error(message.toStdString()), message_(message) {}
  const QString& message() const { return message_; }

 private:
  QString message_;
};

// A stop that the user asked for, noticed at a stop checkpoint or by a request under way.
// Deliberately outside the std::exception family, so that no site or page guard catches it: it
// unwinds straight to the run's finishing block.
struct StopRequested {};

// The message an error shows in the log, whatever its type.
inline QString MessageOf(const std::exception& error) {
  if (const auto* harvest = dynamic_cast<const HarvestError*>(&error)) return harvest->message();
  return QString::fromLocal8Bit(error.what());
}
