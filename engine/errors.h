#pragma once
// The one error family of the crawl: every run-time failure the run can meet (a request that
// fails, a file that cannot be written, a failed UI step) is raised as a HarvestError whose
// message is what the log shows after "Ошибка: ".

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

// The message an error shows in the log, whatever its type.
inline QString MessageOf(const std::exception& error) {
  if (const auto* harvest = dynamic_cast<const HarvestError*>(&error)) return harvest->message();
  return QString::fromLocal8Bit(error.what());
}
