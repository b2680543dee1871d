#pragma once
// The run's log file: "log-%d.txt" beside the executable, named from the system's millisecond
// tick count, written in Windows-1251 with CR LF after every line.

#include <QDateTime>
#include <QString>
#include <QStringList>

namespace log_file {

// Milliseconds since the system started, as a 32-bit value read as signed: past 2^31 ms of
// uptime it is negative, and so is the number in the file name.
qint32 TickCount();

// "log-" + the tick count as a signed decimal + ".txt".
QString FileName(qint32 tickCount);

// What the log shows last about the file.
struct Saved {
  bool written = false;
  QString closingText;  // the closing line's words, without its time stamp
};

// The log file of a run, written as the run goes, so that after a crash it holds every line
// told up to then. Named from the tick count when the run starts; a file already there under
// that name (a run that started in the same millisecond, in another process, or one from before
// the last restart, when the count began again) is never written over, nor a link, a folder or
// a pipe of that name written through or waited on: the next count without anything of its name
// names the log. Each Append is one write to the system. A file that cannot be written
// to the end is removed, never left half-written: the closing line then says
// "Работа завершена, лог не записан в " + the path + ": " + the reason; otherwise the file
// ends with "Работа завершена, лог записан в " + its name.
class Writer {
 public:
  explicit Writer(const QString& programFolder, qint32 tickCount = TickCount());
  ~Writer();
  Writer(const Writer&) = delete;
  Writer& operator=(const Writer&) = delete;

  // Whole lines; a line break inside one ends a line of the file, as in the log view.
  void Append(const QStringList& lines);
  // Appends the closing line, stamped with when, and closes the file.
  Saved Close(const QDateTime& when = QDateTime::currentDateTime());

 private:
  void Fail(const QString& reason);

  QString name_;
  QString path_;
  int fd_ = -1;
  QString failure_;
};

}  // namespace log_file
