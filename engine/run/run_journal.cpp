#include "run/run_journal.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringEncoder>
#include <QtEndian>
#include <algorithm>
#include <climits>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>

#include "errors.h"
#include "harvest/phone_numbers.h"
#include "support/crc32.h"
#include "support/safe_open.h"

// The file: kMagic, then records. A record is
//   u32 CRC-32 of the two parts that follow | u32 body size | body: u8 kind, then its fields
// in little-endian order. A string is a u32 length, then UTF-8 bytes; with kUtf16Flag set in
// the length, UTF-16 units instead (a string that is not well-formed UTF-16, which UTF-8
// cannot carry). A list is a u32 count, then its strings.
//   header     format version (u32), list hash, page limit, number search, from version 3
//              the contacts search (u8) and the sites at once (u32), program version, the list
//   log lines  the lines
//   commit     'R': line number (i64), origUrl, urlParsed, the numbers (a u32 count, then for
//              each: written, e164, extension, page, how as u8, area code from the site as
//              u8), title, error, status (u8), the line repeated (i64), the e-mail addresses
//              (a u32 count, then address and page of each), the profiles (a u32 count, then
//              kind, url and page of each), the contacts page, the log lines
//   commit of version 2   'N': as 'R' without the area code flags and the contacts
//   stopped / finished   the mark's own offset in the file, so that a tail of another record
//              can hardly pass for a mark when a journal's end is read from its last bytes
// Version 3 is written. Journals of versions 1 and 2 are still read and continued: their
// commits ('C' records of version 1: line number, origUrl, urlParsed, the phone list joined by
// ",", the title with its double quotes doubled, the list of the numbers' pages, error, the log
// lines; 'N' records of version 2) are read into the rows of today; a continuing run appends
// 'R' records after them and leaves the header as it is, so that one journal may hold several
// kinds.

namespace {

constexpr char kMagic[8] = {'P', 'H', 'J', 'O', 'U', 'R', 'N', 'L'};
constexpr quint32 kFormatVersion = 3;
constexpr quint32 kOldestFormatVersion = 1;  // the oldest that is still read and continued
constexpr qsizetype kRecordHeadSize = 8;
constexpr quint32 kMaxBodySize = 1u << 30;
constexpr quint32 kUtf16Flag = 1u << 31;
constexpr int kFinishedJournalsKept = 10;
constexpr int kNameTries = 1000;

enum class Kind : quint8 {
  kHeader = 'H',
  kLogLines = 'L',
  kTextCommit = 'C',  // version 1: the phone list as one text; read, never written
  kNumbersCommit = 'N',  // version 2: numbers without area code flags, no contacts; read only
  kCommit = 'R',
  kStopped = 'S',
  kFinished = 'F',
};
// A mark is its head, its kind and its offset.
constexpr qsizetype kMarkSize = kRecordHeadSize + 1 + 8;

QString SystemReason(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

HarvestError WriteError(const QString& path, const QString& reason) {
  return HarvestError(QStringLiteral("Не удалось записать журнал запуска ") +
                      QDir::toNativeSeparators(path) + QStringLiteral(": ") + reason);
}

// --- Encoding -----------------------------------------------------------------------------

// Builds one record in a buffer that keeps its capacity from one record to the next.
class RecordBuilder {
 public:
  void Begin(Kind kind) {
    bytes_.resize(kRecordHeadSize);
    U8(static_cast<quint8>(kind));
  }
  void U8(quint8 value) { bytes_.append(char(value)); }
  void U32(quint32 value) { Raw(qToLittleEndian(value)); }
  void I64(qint64 value) { Raw(qToLittleEndian(value)); }
  void Bytes(QByteArrayView bytes) {
    U32(quint32(bytes.size()));
    bytes_.append(bytes);
  }
  void String(QStringView text) {
    if (!text.isValidUtf16()) {
      U32(quint32(text.size()) | kUtf16Flag);
      for (QChar unit : text) Raw(qToLittleEndian(unit.unicode()));
      return;
    }
    // Encoded straight into the buffer, its length filled in after.
    const qsizetype lengthAt = bytes_.size();
    bytes_.resize(lengthAt + 4 + text.size() * 3);
    char* start = bytes_.data() + lengthAt + 4;
    QStringEncoder encoder(QStringEncoder::Utf8, QStringConverter::Flag::Stateless);
    char* end = encoder.appendToBuffer(start, text);
    const quint32 length = qToLittleEndian(quint32(end - start));
    std::memcpy(bytes_.data() + lengthAt, &length, 4);
    bytes_.resize(end - bytes_.constData());
  }
  void Strings(const QStringList& list) {
    U32(quint32(list.size()));
    for (const QString& text : list) String(text);
  }
  void Numbers(const PhoneList& numbers) {
    U32(quint32(numbers.size()));
    for (const FoundNumber& number : numbers) {
      String(number.written);
      String(number.e164);
      String(number.extension);
      String(number.page);
      U8(static_cast<quint8>(number.how));
      U8(number.areaCodeFromSite ? 1 : 0);
    }
  }
  void Contacts(const SiteContacts& contacts) {
    U32(quint32(contacts.emails.size()));
    for (const FoundEmail& email : contacts.emails) {
      String(email.address);
      String(email.page);
    }
    U32(quint32(contacts.profiles.size()));
    for (const FoundProfile& profile : contacts.profiles) {
      String(profile.kind);
      String(profile.url);
      String(profile.page);
    }
    String(contacts.contactPage);
  }
  // The record, its head filled in.
  QByteArrayView Finish() {
    const quint32 bodySize = qToLittleEndian(quint32(bytes_.size() - kRecordHeadSize));
    std::memcpy(bytes_.data() + 4, &bodySize, 4);
    const quint32 crc = qToLittleEndian(crc32::Of(QByteArrayView(bytes_).sliced(4)));
    std::memcpy(bytes_.data(), &crc, 4);
    return bytes_;
  }

 private:
  template <typename T>
  void Raw(T value) {
    bytes_.append(reinterpret_cast<const char*>(&value), sizeof value);
  }
  QByteArray bytes_;
};

void BuildHeader(RecordBuilder& builder, const RunIdentity& identity,
                 const QStringList& listLines, int sitesAtOnce) {
  builder.Begin(Kind::kHeader);
  builder.U32(kFormatVersion);
  builder.Bytes(identity.listHash);
  builder.U32(quint32(identity.pageLimit));
  builder.U8(identity.numberSearch == NumberSearch::kAllForms ? 1 : 0);
  builder.U8(identity.findContacts ? 1 : 0);
  builder.U32(quint32(std::max(0, sitesAtOnce)));
  builder.String(identity.programVersion);
  builder.Strings(listLines);
}

// --- Decoding -----------------------------------------------------------------------------

// Reads the fields of one record body; any read past its end fails the whole record.
class FieldReader {
 public:
  explicit FieldReader(QByteArrayView body) : p_(body.data()), end_(body.data() + body.size()) {}
  bool ok() const { return ok_; }
  bool AtEnd() const { return ok_ && p_ == end_; }

  quint8 U8() { return Raw<quint8>(); }
  quint32 U32() { return qFromLittleEndian(Raw<quint32>()); }
  qint64 I64() { return qFromLittleEndian(Raw<qint64>()); }
  QByteArray Bytes() {
    const quint32 size = U32();
    if (!Has(size)) return {};
    const QByteArray bytes(p_, size);
    p_ += size;
    return bytes;
  }
  QString String() {
    const quint32 length = U32();
    if (length & kUtf16Flag) {
      const quint32 units = length & ~kUtf16Flag;
      if (!Has(qint64(units) * 2)) return {};
      QString text(units, Qt::Uninitialized);
      std::memcpy(text.data(), p_, units * 2);
      if constexpr (Q_BYTE_ORDER == Q_BIG_ENDIAN) {
        for (QChar& unit : text) unit = QChar(qFromLittleEndian(unit.unicode()));
      }
      p_ += units * 2;
      return text;
    }
    if (!Has(length)) return {};
    QString text = QString::fromUtf8(p_, length);
    p_ += length;
    return text;
  }
  QStringList Strings() {
    const quint32 count = U32();
    // Every string takes at least its four length bytes: a count beyond that is damage, and
    // must not reserve memory for it.
    if (!Has(qint64(count) * 4)) return {};
    QStringList list;
    list.reserve(count);
    for (quint32 i = 0; i < count && ok_; ++i) list.append(String());
    return list;
  }
  // withFlags: each number has its area code flag (version 3).
  PhoneList Numbers(bool withFlags) {
    const quint32 count = U32();
    // Four strings and the way found: at least 17 bytes a number.
    if (!Has(qint64(count) * 17)) return {};
    PhoneList numbers;
    numbers.reserve(count);
    for (quint32 i = 0; i < count && ok_; ++i) {
      FoundNumber number;
      number.written = String();
      number.e164 = String();
      number.extension = String();
      number.page = String();
      const quint8 how = U8();
      if (how > quint8(FoundNumber::How::kWideSearch)) ok_ = false;
      number.how = static_cast<FoundNumber::How>(how);
      if (withFlags) {
        const quint8 areaCode = U8();
        if (areaCode > 1) ok_ = false;
        number.areaCodeFromSite = areaCode == 1;
      }
      numbers.append(std::move(number));
    }
    return numbers;
  }
  SiteContacts Contacts() {
    SiteContacts contacts;
    const quint32 emails = U32();
    if (!Has(qint64(emails) * 8)) return {};
    for (quint32 i = 0; i < emails && ok_; ++i) {
      FoundEmail email;
      email.address = String();
      email.page = String();
      contacts.emails.append(std::move(email));
    }
    const quint32 profiles = U32();
    if (!Has(qint64(profiles) * 12)) return {};
    for (quint32 i = 0; i < profiles && ok_; ++i) {
      FoundProfile profile;
      profile.kind = String();
      profile.url = String();
      profile.page = String();
      contacts.profiles.append(std::move(profile));
    }
    contacts.contactPage = String();
    return contacts;
  }

 private:
  bool Has(qint64 size) {
    if (ok_ && size <= end_ - p_) return true;
    ok_ = false;
    return false;
  }
  template <typename T>
  T Raw() {
    T value{};
    if (!Has(sizeof value)) return value;
    std::memcpy(&value, p_, sizeof value);
    p_ += sizeof value;
    return value;
  }
  const char* p_;
  const char* end_;
  bool ok_ = true;
};

// The size of the record whose head begins bytes (at least kRecordHeadSize of them).
qint64 RecordSize(QByteArrayView bytes) {
  quint32 bodySize = 0;
  std::memcpy(&bodySize, bytes.data() + 4, 4);
  return kRecordHeadSize + qFromLittleEndian(bodySize);
}

// The body of the record that begins bytes; nullopt when they do not begin with a whole record
// (torn, damaged, or cut short by the end of the file).
std::optional<QByteArrayView> WholeRecord(QByteArrayView bytes) {
  if (bytes.size() < kRecordHeadSize) return std::nullopt;
  const qint64 size = RecordSize(bytes);
  if (size == kRecordHeadSize || size > kRecordHeadSize + kMaxBodySize || size > bytes.size()) {
    return std::nullopt;
  }
  quint32 crc = 0;
  std::memcpy(&crc, bytes.data(), 4);
  if (crc32::Of(bytes.sliced(4, size - 4)) != qFromLittleEndian(crc)) return std::nullopt;
  return bytes.sliced(kRecordHeadSize, size - kRecordHeadSize);
}

Kind KindOf(QByteArrayView body) { return static_cast<Kind>(quint8(body.front())); }

enum class HeaderRead { kRead, kOtherVersion, kDamaged };

// The header's fields; with withList false the list is left unread (the identity alone).
HeaderRead ReadHeader(QByteArrayView body, bool withList, JournalContents* contents) {
  FieldReader fields(body.sliced(1));
  const quint32 version = fields.U32();
  if (!fields.ok()) return HeaderRead::kDamaged;
  // A journal of a format this program does not know is another program's, not a damaged one.
  if (version < kOldestFormatVersion || version > kFormatVersion) return HeaderRead::kOtherVersion;
  RunIdentity& identity = contents->identity;
  identity.listHash = fields.Bytes();
  identity.pageLimit = int(fields.U32());
  const quint8 search = fields.U8();
  if (search > 1) return HeaderRead::kDamaged;
  identity.numberSearch = search == 1 ? NumberSearch::kAllForms : NumberSearch::kPatterns;
  if (version >= 3) {
    const quint8 contacts = fields.U8();
    if (contacts > 1) return HeaderRead::kDamaged;
    identity.findContacts = contacts == 1;
    contents->sitesAtOnce = int(std::min<quint32>(fields.U32(), INT_MAX));
  }
  identity.programVersion = fields.String();
  if (!withList) return fields.ok() ? HeaderRead::kRead : HeaderRead::kDamaged;
  contents->listLines = fields.Strings();
  return fields.AtEnd() ? HeaderRead::kRead : HeaderRead::kDamaged;
}

// The numbers of a version-1 row: its phone list split at ",", each number with the page of
// its place in pages ("" when the list of pages is short of it). Version 1 kept no extension
// apart and no way found, so each is a pattern's number without one.
PhoneList NumbersOfTextCommit(const QString& phones, const QStringList& pages) {
  PhoneList numbers;
  const QList<QStringView> written = QStringView(phones).split(u',');
  for (qsizetype i = 0; i < written.size(); ++i) {
    // An empty list splits into one empty part; the places of the pages count any part.
    if (written[i].isEmpty()) continue;
    numbers.append({written[i].toString(), phone_numbers::E164(written[i]), QString(),
                    pages.value(i), FoundNumber::How::kPattern});
  }
  return numbers;
}

// The entry of a log lines or commit record; nullopt for any other record or a damaged one.
std::optional<JournalEntry> ReadEntry(QByteArrayView body) {
  FieldReader fields(body.sliced(1));
  JournalEntry entry;
  switch (KindOf(body)) {
    case Kind::kLogLines:
      entry.kind = JournalEntry::Kind::kLogLines;
      entry.logLines = fields.Strings();
      break;
    case Kind::kCommit:
    case Kind::kNumbersCommit: {
      const bool ofVersion3 = KindOf(body) == Kind::kCommit;
      entry.kind = JournalEntry::Kind::kCommit;
      entry.lineNumber = fields.I64();
      entry.record.origUrl = fields.String();
      entry.record.urlParsed = fields.String();
      entry.record.numbers = fields.Numbers(ofVersion3);
      entry.record.title = fields.String();
      entry.record.error = fields.String();
      {
        const quint8 status = fields.U8();
        if (status > quint8(RowStatus::kBlank)) return std::nullopt;
        entry.record.status = RowStatus(status);
      }
      entry.record.repeatOf = fields.I64();
      if (ofVersion3) entry.record.contacts = fields.Contacts();
      entry.logLines = fields.Strings();
      break;
    }
    case Kind::kTextCommit: {
      entry.kind = JournalEntry::Kind::kCommit;
      entry.lineNumber = fields.I64();
      entry.record.origUrl = fields.String();
      entry.record.urlParsed = fields.String();
      const QString phones = fields.String();
      entry.record.title = fields.String();
      const QStringList pages = fields.Strings();
      entry.record.error = fields.String();
      entry.logLines = fields.Strings();
      if (!fields.AtEnd()) return std::nullopt;
      entry.record.numbers = NumbersOfTextCommit(phones, pages);
      // Version 1 kept no status: a line that repeated an earlier one's site reads as loaded.
      entry.record.status = entry.record.urlParsed.isEmpty() ? RowStatus::kBlank
                                                             : StatusOfLoaded(entry.record);
      // Version 1 kept the title as its results file wrote it, each double quote doubled.
      entry.record.title.replace(QStringLiteral("\"\""), QStringLiteral("\""));
      break;
    }
    default:
      return std::nullopt;
  }
  if (!fields.AtEnd()) return std::nullopt;
  return entry;
}

// The end a mark record gives, when body is a whole mark written at offset.
std::optional<JournalEnd> ReadMark(QByteArrayView body, qint64 offset) {
  const Kind kind = KindOf(body);
  if (kind != Kind::kStopped && kind != Kind::kFinished) return std::nullopt;
  FieldReader fields(body.sliced(1));
  if (fields.I64() != offset || !fields.AtEnd()) return std::nullopt;
  return kind == Kind::kStopped ? JournalEnd::kStopped : JournalEnd::kFinished;
}

// Reads a journal from its start in large pieces: the memory it takes stays small whatever the
// size of the journal, and a file cut short while it is read (a resumed run cutting off a torn
// tail) ends the reading instead of the process, as it could with the file mapped into memory.
class RecordReader {
 public:
  // Takes over the descriptor of a file opened with safe_open.
  explicit RecordReader(safe_open::Opened opened) {
    const int fd = opened.Release();
    opened_ =
        file_.open(fd, QIODevice::ReadOnly | QIODevice::Unbuffered, QFileDevice::AutoCloseHandle);
    if (!opened_) ::close(fd);
  }
  bool opened() const { return opened_; }
  qint64 offset() const { return offset_; }

  // Whether the file begins with bytes.
  bool Begins(QByteArrayView bytes) {
    if (Peek(bytes.size()) != bytes) return false;
    Skip(bytes.size());
    return true;
  }
  // The body of the whole record at the offset, which moves past it.
  std::optional<QByteArrayView> Next() {
    const QByteArrayView head = Peek(kRecordHeadSize);
    if (head.size() < kRecordHeadSize) return std::nullopt;
    const qint64 size = RecordSize(head);
    const std::optional<QByteArrayView> body = WholeRecord(Peek(size));
    if (body) Skip(size);
    return body;
  }

 private:
  static constexpr qint64 kPiece = 4 << 20;

  // The next size bytes, fewer at the end of the file; valid until the next call.
  QByteArrayView Peek(qint64 size) {
    if (buffer_.size() - start_ < size) {
      buffer_.remove(0, start_);
      start_ = 0;
      // Never more than the file holds, whatever size a damaged record claims.
      const qint64 wanted = std::max(size - buffer_.size(), kPiece);
      const qint64 left = std::max<qint64>(file_.size() - file_.pos(), 0);
      const qsizetype had = buffer_.size();
      buffer_.resize(had + std::min(wanted, left));
      const qint64 read = left > 0 ? file_.read(buffer_.data() + had, buffer_.size() - had) : 0;
      buffer_.resize(had + std::max<qint64>(read, 0));
    }
    return QByteArrayView(buffer_).sliced(start_, std::min(size, buffer_.size() - start_));
  }
  void Skip(qint64 size) {
    start_ += size;
    offset_ += size;
  }

  QFile file_;
  bool opened_ = false;
  QByteArray buffer_;
  qsizetype start_ = 0;  // where the unread bytes of buffer_ begin
  qint64 offset_ = 0;    // the offset in the file of start_
};

enum class Reading { kIdentity, kWhole };

// A journal read, or why not: passedOver says so when it is worth a log line; neither is set for
// a file that is gone or of another format version (otherVersion).
struct ReadOutcome {
  std::optional<JournalContents> contents;
  std::optional<PassedOverJournal> passedOver;
  bool otherVersion = false;
};

ReadOutcome PassedOver(const QString& path, PassedOverJournal::Why why, const QString& reason) {
  return {std::nullopt, PassedOverJournal{path, why, reason}, false};
}

ReadOutcome Read(const QString& path, Reading reading) {
  using Why = PassedOverJournal::Why;
  safe_open::Opened opened = safe_open::Open(path, O_RDONLY);
  if (!opened.ok()) {
    switch (opened.what()) {
      case safe_open::What::kMissing:
        return {};
      case safe_open::What::kRegularFile:
        return PassedOver(path, Why::kUnreadable, opened.Reason());
      default:
        return PassedOver(path, Why::kNotAFile, opened.Reason());
    }
  }
  RecordReader reader(std::move(opened));
  if (!reader.opened()) return PassedOver(path, Why::kUnreadable, QString());
  if (!reader.Begins(QByteArrayView(kMagic, sizeof kMagic))) {
    return PassedOver(path, Why::kDamaged, QString());
  }
  const std::optional<QByteArrayView> header = reader.Next();
  JournalContents contents;
  contents.path = path;
  if (!header || KindOf(*header) != Kind::kHeader) return PassedOver(path, Why::kDamaged, {});
  switch (ReadHeader(*header, reading == Reading::kWhole, &contents)) {
    case HeaderRead::kRead:
      break;
    case HeaderRead::kOtherVersion:
      return {std::nullopt, std::nullopt, true};
    case HeaderRead::kDamaged:
      return PassedOver(path, Why::kDamaged, QString());
  }
  contents.entriesEnd = reader.offset();
  if (reading == Reading::kIdentity) return {std::move(contents), std::nullopt, false};
  while (true) {
    const qint64 recordAt = reader.offset();
    const std::optional<QByteArrayView> body = reader.Next();
    if (!body) break;
    if (std::optional<JournalEnd> end = ReadMark(*body, recordAt)) {
      contents.end = *end;
      break;
    }
    std::optional<JournalEntry> entry = ReadEntry(*body);
    if (!entry) break;
    contents.entries.push_back(std::move(*entry));
    contents.entriesEnd = reader.offset();
  }
  return {std::move(contents), std::nullopt, false};
}

// The end of the journal at path as its last bytes give it, without reading the rest: only a
// whole mark at the very end makes it stopped or finished.
JournalEnd EndFromTail(const QString& path) {
  safe_open::Opened opened = safe_open::Open(path, O_RDONLY);
  if (!opened.ok()) return JournalEnd::kOpen;
  QFile file;
  const int fd = opened.Release();
  if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
    ::close(fd);
    return JournalEnd::kOpen;
  }
  const qint64 markAt = file.size() - kMarkSize;
  if (markAt < qint64(sizeof kMagic) || !file.seek(markAt)) return JournalEnd::kOpen;
  const QByteArray tail = file.read(kMarkSize);
  const std::optional<QByteArrayView> body = WholeRecord(tail);
  if (!body) return JournalEnd::kOpen;
  return ReadMark(*body, markAt).value_or(JournalEnd::kOpen);
}

// --- Names --------------------------------------------------------------------------------

const QRegularExpression& JournalNamePattern() {
  static const QRegularExpression pattern(
      QStringLiteral("^journal-(\\d{8})-(\\d{6})-(\\d{3})(?:-([1-9]\\d{0,5}))?\\.phj$"));
  return pattern;
}

QString JournalName(const QString& stamp, int counter) {
  return QStringLiteral("journal-") + stamp +
         (counter > 1 ? QStringLiteral("-%1").arg(counter) : QString()) + QStringLiteral(".phj");
}

// Where a journal's name puts it among the others: the local time of its creation, then the
// counter of a name that was taken.
struct JournalKey {
  qint64 stamp = 0;  // yyyyMMddHHmmsszzz as a number
  qint64 counter = 1;

  friend auto operator<=>(const JournalKey&, const JournalKey&) = default;
};

std::optional<JournalKey> KeyOf(const QString& name) {
  const QRegularExpressionMatch match = JournalNamePattern().match(name);
  if (!match.hasMatch()) return std::nullopt;
  const QString counter = match.captured(4);
  return JournalKey{(match.captured(1) + match.captured(2) + match.captured(3)).toLongLong(),
                    counter.isEmpty() ? 1 : counter.toLongLong()};
}

struct ListedJournal {
  JournalKey key;
  QString path;
};

// Every name of a journal's form in folder, whatever it is, newest first.
std::vector<ListedJournal> ListJournals(const QString& folder) {
  std::vector<ListedJournal> found;
  const QDir::Filters everything =
      QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot;
  for (const QString& name : QDir(folder).entryList(everything, QDir::Unsorted)) {
    if (const std::optional<JournalKey> key = KeyOf(name)) {
      found.push_back({*key, folder + QLatin1Char('/') + name});
    }
  }
  std::sort(found.begin(), found.end(),
            [](const ListedJournal& a, const ListedJournal& b) { return a.key > b.key; });
  return found;
}

// --- Finished runs --------------------------------------------------------------------------

// "finished-runs.phi": kFinishedRunsMagic, u32 format version, u32 count, then per run its
// identity's hash (32 bytes), its journal's key (i64 stamp, u32 counter) and when it finished
// (i64 milliseconds since the epoch, UTC), then a CRC-32 of everything before it.
constexpr char kFinishedRunsMagic[8] = {'P', 'H', 'F', 'I', 'N', 'R', 'U', 'N'};
constexpr quint32 kFinishedRunsVersion = 1;
constexpr qsizetype kFinishedRunSize = 32 + 8 + 4 + 8;
constexpr qsizetype kFinishedRunsKept = 1000;

QString FinishedRunsPath(const QString& folder) {
  return folder + QStringLiteral("/finished-runs.phi");
}

// The identity as one value: the runs of a list are told apart by all of it.
QByteArray IdentityHash(const RunIdentity& identity) {
  RecordBuilder builder;
  builder.Begin(Kind::kHeader);
  builder.Bytes(identity.listHash);
  builder.U32(quint32(identity.pageLimit));
  builder.U8(identity.numberSearch == NumberSearch::kAllForms ? 1 : 0);
  // Only a run that looked for contacts has the byte: the runs indexed before it existed keep
  // their hashes.
  if (identity.findContacts) builder.U8(1);
  builder.String(identity.programVersion);
  return QCryptographicHash::hash(builder.Finish(), QCryptographicHash::Sha256);
}

struct FinishedRun {
  QByteArray identityHash;
  JournalKey journal;
  qint64 finishedMs = 0;
};

// The runs the folder's index holds; none when it is missing, no file, or damaged.
std::vector<FinishedRun> ReadFinishedRuns(const QString& folder) {
  const safe_open::WholeRead read = safe_open::ReadWhole(FinishedRunsPath(folder));
  const QByteArray& bytes = read.bytes;
  constexpr qsizetype kHeadSize = sizeof kFinishedRunsMagic + 8;
  if (!read.ok || bytes.size() < kHeadSize + 4 ||
      !bytes.startsWith(QByteArrayView(kFinishedRunsMagic, sizeof kFinishedRunsMagic))) {
    return {};
  }
  const QByteArrayView covered = QByteArrayView(bytes).first(bytes.size() - 4);
  if (crc32::Of(covered) != qFromLittleEndian<quint32>(bytes.constData() + covered.size())) {
    return {};
  }
  FieldReader fields(covered.sliced(sizeof kFinishedRunsMagic));
  if (fields.U32() != kFinishedRunsVersion) return {};
  const quint32 count = fields.U32();
  if (covered.size() != kHeadSize + qint64(count) * kFinishedRunSize) return {};
  std::vector<FinishedRun> runs(count);
  for (FinishedRun& run : runs) {
    for (int i = 0; i < 32; ++i) run.identityHash.append(char(fields.U8()));
    run.journal.stamp = fields.I64();
    run.journal.counter = fields.U32();
    run.finishedMs = fields.I64();
  }
  return runs;
}

// Writes the latest kFinishedRunsKept runs, whole or not at all; false when it could not.
bool WriteFinishedRuns(const QString& folder, std::vector<FinishedRun> runs) {
  std::sort(runs.begin(), runs.end(),
            [](const FinishedRun& a, const FinishedRun& b) { return a.finishedMs > b.finishedMs; });
  if (qsizetype(runs.size()) > kFinishedRunsKept) runs.resize(kFinishedRunsKept);
  QByteArray bytes(kFinishedRunsMagic, sizeof kFinishedRunsMagic);
  const auto raw = [&bytes](auto value) {
    const auto little = qToLittleEndian(value);
    bytes.append(reinterpret_cast<const char*>(&little), sizeof little);
  };
  raw(kFinishedRunsVersion);
  raw(quint32(runs.size()));
  for (const FinishedRun& run : runs) {
    bytes.append(run.identityHash);
    raw(run.journal.stamp);
    raw(quint32(run.journal.counter));
    raw(run.finishedMs);
  }
  raw(crc32::Of(bytes));
  QString reason;
  return safe_open::Replace(FinishedRunsPath(folder), bytes, &reason);
}

// Adds a run; a run of the same identity is one entry, that of the latest journal.
void AddFinishedRun(std::vector<FinishedRun>& runs, const FinishedRun& run) {
  for (FinishedRun& known : runs) {
    if (known.identityHash != run.identityHash) continue;
    known.journal = std::max(known.journal, run.journal);
    known.finishedMs = std::max(known.finishedMs, run.finishedMs);
    return;
  }
  runs.push_back(run);
}

// The journal of the latest finished run of an identity, when the index holds one.
std::optional<JournalKey> LatestFinishedJournal(const std::vector<FinishedRun>& runs,
                                                const RunIdentity& identity) {
  const QByteArray hash = IdentityHash(identity);
  for (const FinishedRun& run : runs) {
    if (run.identityHash == hash) return run.journal;
  }
  return std::nullopt;
}

// Holds the folder's lock while its finished runs are read, added to and written, so that two
// runs finishing together keep both their entries. Without a lock (a file system that has
// none) the update goes on all the same.
class FolderLock {
 public:
  explicit FolderLock(const QString& folder)
      : fd_(::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
    if (fd_ < 0) return;
    while (::flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
    }
  }
  ~FolderLock() {
    if (fd_ >= 0) ::close(fd_);  // releases the lock
  }
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;

 private:
  const int fd_;
};

// When the file at path was last written, in milliseconds since the epoch.
qint64 ModifiedMs(const QString& path) {
  struct stat status {};
  if (::lstat(QFile::encodeName(path).constData(), &status) != 0) return 0;
  return qint64(status.st_mtim.tv_sec) * 1000 + status.st_mtim.tv_nsec / 1000000;
}

}  // namespace

// --- The writer ---------------------------------------------------------------------------

class RunJournal::Writer {
 public:
  Writer(QString path, int fd, qint64 size, QByteArray identityHash)
      : path_(std::move(path)),
        fd_(fd),
        size_(size),
        identityHash_(std::move(identityHash)),
        syncThread_([this] { SyncLoop(); }) {}

  ~Writer() {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    wake_.notify_one();
    syncThread_.join();
    if (!failed_.load()) ::fdatasync(fd_);
    ::close(fd_);
  }

  const QString& path() const { return path_; }
  const QByteArray& identityHash() const { return identityHash_; }
  RecordBuilder& builder() { return builder_; }

  // Writes the record the builder holds after the last whole one.
  void Append() {
    ThrowIfRefused();
    const QByteArrayView record = builder_.Finish();
    if (const int error = safe_open::WriteAt(fd_, record, size_)) {
      // Whatever part of the record reached the file is cut off. Should that fail too, the
      // reader leaves the torn record out, and nothing is ever written after it.
      [[maybe_unused]] const int cut = ::ftruncate(fd_, size_);
      Fail(SystemReason(error));
    }
    size_ += record.size();
    if (!unsynced_.exchange(true)) {
      std::lock_guard lock(mutex_);
      wake_.notify_one();
    }
  }

  // Writes the end mark and syncs it before returning; nothing is appended after it.
  void Mark(Kind kind) {
    ThrowIfRefused();
    builder_.Begin(kind);
    builder_.I64(size_);
    Append();
    if (::fdatasync(fd_) != 0) Fail(SystemReason(errno));
    marked_ = true;
  }

 private:
  void ThrowIfRefused() {
    if (failed_.load()) {
      std::lock_guard lock(mutex_);
      throw WriteError(path_, failure_);
    }
    if (marked_) throw WriteError(path_, QStringLiteral("конец запуска уже отмечен"));
  }

  [[noreturn]] void Fail(const QString& reason) {
    Record(reason);
    throw WriteError(path_, reason);
  }

  // The first failure stays the reason of every refusal after it.
  void Record(const QString& reason) {
    std::lock_guard lock(mutex_);
    if (failed_.load()) return;
    failure_ = reason;
    failed_.store(true);
  }

  // Syncs within a second of the first unsynced append, and at most once a second, so that a
  // steady stream of commits costs one sync a second and no commit waits for one.
  void SyncLoop() {
    using Clock = std::chrono::steady_clock;
    Clock::time_point lastSync = Clock::now() - std::chrono::seconds(1);
    std::unique_lock lock(mutex_);
    while (true) {
      wake_.wait(lock, [this] { return stopping_ || unsynced_.load(); });
      if (stopping_) return;
      wake_.wait_until(lock, lastSync + std::chrono::seconds(1), [this] { return stopping_; });
      if (stopping_) return;  // the destructor syncs
      lastSync = Clock::now();
      unsynced_.store(false);
      lock.unlock();
      const int error = ::fdatasync(fd_) == 0 ? 0 : errno;
      if (error != 0) {
        try {
          Record(SystemReason(error));
        } catch (...) {
          failed_.store(true);  // no memory even for the reason: refuse all the same
        }
      }
      lock.lock();
    }
  }

  const QString path_;
  const int fd_;
  qint64 size_;  // the bytes of whole records, where the next one goes
  const QByteArray identityHash_;
  RecordBuilder builder_;
  bool marked_ = false;

  std::mutex mutex_;  // guards stopping_ and failure_, and pairs with wake_
  std::condition_variable wake_;
  bool stopping_ = false;
  QString failure_;
  std::atomic<bool> failed_{false};
  std::atomic<bool> unsynced_{false};
  std::thread syncThread_;  // last: started once everything it reads is set
};

RunJournal::RunJournal(std::unique_ptr<Writer> writer) : writer_(std::move(writer)) {}
RunJournal::~RunJournal() = default;

QString RunJournal::path() const { return writer_->path(); }

std::unique_ptr<RunJournal> RunJournal::Create(const QString& folder, const RunIdentity& identity,
                                               const QStringList& listLines, int sitesAtOnce) {
  const QString stamp =
      QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss-zzz"));
  QString path;
  int fd = -1;
  for (int counter = 1; counter <= kNameTries && fd < 0; ++counter) {
    path = folder + QLatin1Char('/') + JournalName(stamp, counter);
    safe_open::Opened opened = safe_open::Open(path, O_WRONLY | O_CREAT | O_EXCL, 0644);
    if (!opened.ok() && opened.error() != EEXIST) throw WriteError(path, opened.Reason());
    fd = opened.Release();
  }
  if (fd < 0) throw WriteError(path, SystemReason(EEXIST));

  RecordBuilder builder;
  BuildHeader(builder, identity, listLines, sitesAtOnce);
  QByteArray start(kMagic, sizeof kMagic);
  start += builder.Finish();
  int error = safe_open::WriteAt(fd, start, 0);
  if (error == 0 && ::fdatasync(fd) != 0) error = errno;
  if (error != 0) {
    ::close(fd);
    QFile::remove(path);
    throw WriteError(path, SystemReason(error));
  }
  safe_open::SyncFolder(folder);
  return std::unique_ptr<RunJournal>(
      new RunJournal(std::make_unique<Writer>(path, fd, start.size(), IdentityHash(identity))));
}

std::unique_ptr<RunJournal> RunJournal::Continue(const JournalContents& contents) {
  const QString& path = contents.path;
  if (contents.end == JournalEnd::kFinished) {
    throw WriteError(path, QStringLiteral("запуск уже завершён"));
  }
  // A link of the journal's name is not written through, even to a journal of the same run.
  safe_open::Opened opened = safe_open::Open(path, O_WRONLY);
  if (!opened.ok()) throw WriteError(path, opened.Reason());
  const int fd = opened.Release();
  struct stat status {};
  int error = ::fstat(fd, &status) == 0 ? 0 : errno;
  if (error == 0 && status.st_size < contents.entriesEnd) {
    error = ENODATA;  // the file is shorter than when it was read
  }
  if (error == 0 && ::ftruncate(fd, contents.entriesEnd) != 0) error = errno;
  if (error == 0 && ::fdatasync(fd) != 0) error = errno;
  if (error != 0) {
    ::close(fd);
    throw WriteError(path, SystemReason(error));
  }
  return std::unique_ptr<RunJournal>(new RunJournal(
      std::make_unique<Writer>(path, fd, contents.entriesEnd, IdentityHash(contents.identity))));
}

void RunJournal::AppendLogLines(const QStringList& logLines) {
  RecordBuilder& builder = writer_->builder();
  builder.Begin(Kind::kLogLines);
  builder.Strings(logLines);
  writer_->Append();
}

void RunJournal::AppendCommit(qsizetype lineNumber, const SiteRecord& record,
                              const QStringList& logLines) {
  RecordBuilder& builder = writer_->builder();
  builder.Begin(Kind::kCommit);
  builder.I64(lineNumber);
  builder.String(record.origUrl);
  builder.String(record.urlParsed);
  builder.Numbers(record.numbers);
  builder.String(record.title);
  builder.String(record.error);
  builder.U8(quint8(record.status));
  builder.I64(record.repeatOf);
  builder.Contacts(record.contacts);
  builder.Strings(logLines);
  writer_->Append();
}

void RunJournal::MarkStopped() { writer_->Mark(Kind::kStopped); }

void RunJournal::MarkFinished() {
  writer_->Mark(Kind::kFinished);
  const QFileInfo journal(writer_->path());
  const QString folder = journal.absolutePath();
  const FolderLock lock(folder);
  std::vector<FinishedRun> runs = ReadFinishedRuns(folder);
  if (const std::optional<JournalKey> key = KeyOf(journal.fileName())) {
    AddFinishedRun(runs, {writer_->identityHash(), *key, QDateTime::currentMSecsSinceEpoch()});
  }
  // The journals pruned are remembered too: those of runs that finished before the index was
  // kept, or whose entry was lost with a damaged index.
  QStringList pruned;
  int finished = 0;
  for (const ListedJournal& listed : ListJournals(folder)) {
    if (EndFromTail(listed.path) != JournalEnd::kFinished) continue;
    if (++finished <= kFinishedJournalsKept) continue;
    if (const std::optional<JournalContents> header =
            Read(listed.path, Reading::kIdentity).contents) {
      AddFinishedRun(runs, {IdentityHash(header->identity), listed.key, ModifiedMs(listed.path)});
    }
    pruned.append(listed.path);
  }
  // The mark is written whatever becomes of the index; without it, the journals it would stand
  // for are kept.
  if (!WriteFinishedRuns(folder, std::move(runs))) return;
  for (const QString& path : pruned) QFile::remove(path);
}

// --- Reading ------------------------------------------------------------------------------

RunIdentity IdentityOf(const QStringList& listLines, int pageLimit, NumberSearch numberSearch,
                       const QString& programVersion, bool findContacts) {
  QCryptographicHash hash(QCryptographicHash::Sha256);
  for (const QString& line : listLines) {
    hash.addData(line.toUtf8());
    hash.addData(QByteArrayView("\n"));
  }
  return {hash.result(), pageLimit, numberSearch, programVersion, findContacts};
}

qsizetype JournalContents::CommittedLines() const {
  return std::count_if(entries.begin(), entries.end(), [](const JournalEntry& entry) {
    return entry.kind == JournalEntry::Kind::kCommit;
  });
}

RunEvent PassedOverEvent(const PassedOverJournal& journal) {
  const QString path = QDir::toNativeSeparators(journal.path);
  switch (journal.why) {
    case PassedOverJournal::Why::kDamaged:
      return RunEvent::Now(RunEvent::Kind::kDamagedJournal, path);
    case PassedOverJournal::Why::kNotAFile:
      return RunEvent::Now(RunEvent::Kind::kFileProblem,
                           QStringLiteral("Журнал запуска пропущен: ") + path +
                               QStringLiteral(": ") + journal.reason);
    case PassedOverJournal::Why::kUnreadable:
      break;
  }
  return RunEvent::Now(RunEvent::Kind::kFileProblem,
                       QStringLiteral("Журнал запуска не прочитан и пропущен: ") + path +
                           (journal.reason.isEmpty() ? QString() : ": " + journal.reason));
}

std::optional<JournalContents> ReadJournal(const QString& path,
                                           std::optional<PassedOverJournal>* passedOver) {
  ReadOutcome read = Read(path, Reading::kWhole);
  if (passedOver) *passedOver = std::move(read.passedOver);
  return std::move(read.contents);
}

QStringList JournalPaths(const QString& folder) {
  QStringList paths;
  for (const ListedJournal& journal : ListJournals(folder)) paths.append(journal.path);
  return paths;
}

namespace {

// The journal at path read whole, when it is the one to take up: open or stopped, and newer
// than the latest finished run of its identity. Passed over files are noted.
std::optional<JournalContents> TakeUp(const ListedJournal& listed, const RunIdentity& identity,
                                      const std::vector<FinishedRun>& finishedRuns,
                                      QList<PassedOverJournal>* passedOver) {
  const std::optional<JournalKey> finishedLast = LatestFinishedJournal(finishedRuns, identity);
  if (finishedLast && listed.key < *finishedLast) return std::nullopt;
  if (EndFromTail(listed.path) == JournalEnd::kFinished) return std::nullopt;
  ReadOutcome read = Read(listed.path, Reading::kWhole);
  if (read.passedOver && passedOver) passedOver->append(*read.passedOver);
  if (!read.contents || read.contents->end == JournalEnd::kFinished) return std::nullopt;
  return std::move(read.contents);
}

}  // namespace

std::optional<JournalContents> FindUnfinishedJournal(const QString& folder,
                                                     const RunIdentity& identity,
                                                     QList<PassedOverJournal>* passedOver) {
  const std::vector<FinishedRun> finishedRuns = ReadFinishedRuns(folder);
  for (const ListedJournal& listed : ListJournals(folder)) {
    ReadOutcome header = Read(listed.path, Reading::kIdentity);
    if (header.passedOver && passedOver) passedOver->append(*header.passedOver);
    if (!header.contents || header.contents->identity != identity) continue;
    return TakeUp(listed, identity, finishedRuns, passedOver);
  }
  return std::nullopt;
}

std::optional<JournalContents> FindInterruptedJournal(const QString& folder,
                                                      QList<PassedOverJournal>* passedOver) {
  for (const ListedJournal& listed : ListJournals(folder)) {
    ReadOutcome header = Read(listed.path, Reading::kIdentity);
    if (header.passedOver) {
      if (passedOver) passedOver->append(*header.passedOver);
      continue;
    }
    // Of another format version, the newest run is not this program's; one gone meanwhile is
    // no run.
    if (header.otherVersion) return std::nullopt;
    if (!header.contents) continue;
    std::optional<JournalContents> journal =
        TakeUp(listed, header.contents->identity, ReadFinishedRuns(folder), passedOver);
    if (!journal || journal->end != JournalEnd::kOpen) return std::nullopt;
    return journal;
  }
  return std::nullopt;
}
