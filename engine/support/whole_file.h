#pragma once
// Files the user keeps (the log file, the results file, the marker file) are written whole or
// not at all.

#include <QByteArray>
#include <QString>

namespace whole_file {

// Writes bytes to path, replacing a file there. The bytes go to a temporary file beside it
// that takes the file's place only once every byte is written, so a failed write (a full
// disk, a size limit) leaves an existing file as it was and no partial file behind. An
// existing device or pipe (say /dev/null) is written straight, never replaced. On failure
// returns false and sets *reason to the system's own reason.
bool Write(const QString& path, const QByteArray& bytes, QString* reason);

enum class NewFile { kWritten, kAlreadyThere, kFailed };

// Writes bytes to a new file at path, whole or not at all, and never over a file of that name:
// when one is there (also one that another program makes meanwhile), nothing is written. The
// file gets the permissions that the umask leaves of rw-rw-rw-, as Write's does. On kFailed,
// *reason holds the system's reason.
NewFile WriteNew(const QString& path, const QByteArray& bytes, QString* reason);

}  // namespace whole_file
