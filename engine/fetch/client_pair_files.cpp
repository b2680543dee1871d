/*
 * Makes a self-signed RSA client pair when the pair files named in the settings do not exist yet.
 * PrepareClientPairFiles resolves relative names against the program folder and writes the full
 * paths back into the settings. It then takes a lock file so that programs started together make
 * the pair once, checks again under the lock, and refuses to replace anything that is not a
 * regular file or to complete a half pair. MakeSelfSignedPair builds both PEM texts in memory
 * before creating either file. Errors come back as message text, and an empty string means the
 * pair is ready or was left alone.
 */
#include "fetch/client_pair_files.h"

#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <fcntl.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <cerrno>
#include <cstring>
#include <utility>

#include "errors.h"
#include "support/c_object.h"
#include "support/safe_open.h"

namespace {

constexpr int kRsaBits = 2048;
constexpr long kValidDays = 3650;
constexpr long kOneDay = 24 * 60 * 60;  // the start of validity is set back by it, for a server
                                        // whose clock is behind
constexpr char kSubject[] = "phone-harvester client";

// Only the oldest queued error is named; the queue is then cleared so the next failure starts
// clean.
QString OpenSslReason() {
  const unsigned long code = ERR_get_error();
  ERR_clear_error();
  if (code == 0) return QStringLiteral("OpenSSL не назвал причину");
  char text[256];
  ERR_error_string_n(code, text, sizeof text);
  return QString::fromLatin1(text);
}

[[noreturn]] void Fail(const QString& what) {
  throw HarvestError(what + QStringLiteral(": ") + OpenSslReason());
}

// The bytes are copied out into the QByteArray before the memory BIO is freed.
template <typename Write>
QByteArray Pem(Write write) {
  const COwned<BIO, BIO_free> bio(BIO_new(BIO_s_mem()));
  if (!bio || write(bio.get()) != 1) Fail(QStringLiteral("не удалось записать PEM"));
  char* data = nullptr;
  const long size = BIO_get_mem_data(bio.get(), &data);
  return QByteArray(data, size);
}

// Subject and issuer are the certificate itself, as it signs itself; the extension goes at the
// end, and X509_add_ext keeps its own copy.
bool AddExtension(X509* certificate, int nid, const char* value) {
  X509V3_CTX context;
  X509V3_set_ctx_nodb(&context);
  X509V3_set_ctx(&context, certificate, certificate, nullptr, nullptr, 0);
  const COwned<X509_EXTENSION, X509_EXTENSION_free> extension(
      X509V3_EXT_conf_nid(nullptr, &context, nid, value));
  return extension && X509_add_ext(certificate, extension.get(), -1) == 1;
}

// The key and the certificate, as PEM.
std::pair<QByteArray, QByteArray> NewSelfSignedPem() {
  const COwned<EVP_PKEY, EVP_PKEY_free> key(EVP_RSA_gen(kRsaBits));
  if (!key) Fail(QStringLiteral("не удалось создать ключ RSA"));
  const COwned<X509, X509_free> certificate(X509_new());
  const COwned<BIGNUM, BN_free> serial(BN_new());
  // Version 2 is X.509 v3, which the extensions need. The serial has 63 random bits, so it fits in
  // 8 bytes, and validity runs from one day back to kValidDays ahead of now.
  if (!certificate || !serial || X509_set_version(certificate.get(), 2) != 1 ||
      BN_rand(serial.get(), 63, BN_RAND_TOP_ANY, BN_RAND_BOTTOM_ANY) != 1 ||
      !BN_to_ASN1_INTEGER(serial.get(), X509_get_serialNumber(certificate.get())) ||
      !X509_gmtime_adj(X509_getm_notBefore(certificate.get()), -kOneDay) ||
      !X509_time_adj_ex(X509_getm_notAfter(certificate.get()), kValidDays, 0, nullptr) ||
      X509_set_pubkey(certificate.get(), key.get()) != 1) {
    Fail(QStringLiteral("не удалось создать сертификат"));
  }
  X509_NAME* name = X509_get_subject_name(certificate.get());
  // The issuer name is the subject name, which makes the certificate self-signed.
  if (X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                                 reinterpret_cast<const unsigned char*>(kSubject), -1, -1,
                                 0) != 1 ||
      X509_set_issuer_name(certificate.get(), name) != 1 ||
      !AddExtension(certificate.get(), NID_basic_constraints, "critical,CA:FALSE") ||
      !AddExtension(certificate.get(), NID_key_usage, "critical,digitalSignature") ||
      !AddExtension(certificate.get(), NID_ext_key_usage, "clientAuth") ||
      X509_sign(certificate.get(), key.get(), EVP_sha256()) <= 0) {
    Fail(QStringLiteral("не удалось подписать сертификат"));
  }
  // The key is written without a cipher, so Load needs no pass phrase for it.
  return {Pem([&](BIO* bio) {
            return PEM_write_bio_PrivateKey(bio, key.get(), nullptr, nullptr, 0, nullptr, nullptr);
          }),
          Pem([&](BIO* bio) { return PEM_write_bio_X509(bio, certificate.get()); })};
}

// A file made anew with the permissions given; a name already taken (by a file, a link, a pipe)
// is an error, and nothing of it is opened.
class NewFile {
 public:
  // O_CREAT with O_EXCL fails on any existing name, a symbolic link included, so nothing there is
  // ever overwritten or followed.
  NewFile(const QString& path, mode_t mode)
      : path_(path), file_(safe_open::Open(path, O_WRONLY | O_CREAT | O_EXCL, mode)) {
    if (!file_.ok()) throw HarvestError(QStringLiteral("%1: %2").arg(path, file_.Reason()));
  }
  // Unless Keep succeeded, the file is removed, so a failure leaves no partial file behind.
  ~NewFile() {
    if (!kept_) ::unlink(QFile::encodeName(path_).constData());
  }
  NewFile(const NewFile&) = delete;
  NewFile& operator=(const NewFile&) = delete;

  void Write(const QByteArray& bytes) {
    qsizetype done = 0;
    while (done < bytes.size()) {
      const ssize_t written =
          ::write(file_.fd(), bytes.constData() + done, size_t(bytes.size() - done));
      if (written < 0 && errno == EINTR) continue;
      // A write of zero bytes is reported as a full disk rather than looping forever.
      if (written <= 0) Fail(written < 0 ? errno : ENOSPC);
      done += written;
    }
  }
  void Keep() {
    // close can report a delayed write error. kept_ is set only after it succeeds, so the file is
    // removed otherwise.
    if (::close(file_.Release()) != 0) Fail(errno);
    kept_ = true;
  }

 private:
  [[noreturn]] void Fail(int error) {
    throw HarvestError(
        QStringLiteral("%1: %2").arg(path_, QString::fromLocal8Bit(std::strerror(error))));
  }

  const QString path_;
  safe_open::Opened file_;
  bool kept_ = false;
};

// What a name of the pair holds: a regular file (readable or not: the read says why not),
// nothing, or something that is never read as the pair (a link, a folder, a pipe).
safe_open::What PairFileAt(const QString& path) { return safe_open::Open(path, O_RDONLY).what(); }

}  // namespace

// Both names are claimed before any byte is written. If the certificate name is taken, the key
// file just made is removed by its destructor.
void MakeSelfSignedPair(const QString& certFile, const QString& keyFile) {
  const auto [keyPem, certPem] = NewSelfSignedPem();
  NewFile key(keyFile, 0600);
  NewFile cert(certFile, 0644);
  key.Write(keyPem);
  cert.Write(certPem);
  key.Keep();
  cert.Keep();
}

QString PrepareClientPairFiles(FetchSettings& settings, const QString& programFolder) {
  using safe_open::What;
  // Relative names are first tried as they stand, against the working directory. Example: with
  // "client.pem" and folder F, the pair is used as is if both names already hold regular files,
  // and otherwise settings become F/client.pem.
  if (QDir::isAbsolutePath(settings.certFile) || QDir::isAbsolutePath(settings.keyFile) ||
      programFolder.isEmpty() ||
      (PairFileAt(settings.certFile) == What::kRegularFile &&
       PairFileAt(settings.keyFile) == What::kRegularFile)) {
    return {};
  }
  const QDir folder(programFolder);
  const QString certFile = folder.filePath(settings.certFile);
  const QString keyFile = folder.filePath(settings.keyFile);
  // The settings are rewritten before the lock, so they hold the folder paths even when an error
  // is returned.
  settings.certFile = certFile;
  settings.keyFile = keyFile;

  // Programs started together in one folder make the pair once: the others wait and find it.
  QLockFile lock(keyFile + QStringLiteral(".lock"));
  // The wait is up to 30 seconds; the message says whether the folder is not writable or another
  // program holds the lock.
  if (!lock.tryLock(30000)) {
    return QStringLiteral("не удалось создать файл %1.lock (%2)")
        .arg(keyFile, lock.error() == QLockFile::PermissionError
                          ? QStringLiteral("нет прав на запись в папку")
                          : QStringLiteral("его держит другая программа"));
  }
  // Checked again under the lock, since another program may have made the pair while this one
  // waited.
  const What cert = PairFileAt(certFile);
  const What key = PairFileAt(keyFile);
  if (cert == What::kRegularFile && key == What::kRegularFile) return {};
  const QString folderName = QDir::toNativeSeparators(programFolder);
  for (const auto& [what, path] : {std::pair(cert, certFile), std::pair(key, keyFile)}) {
    if (what == What::kRegularFile || what == What::kMissing) continue;
    return QStringLiteral("в папке %1 %2 — %3, а не файл; он не заменяется")
        .arg(folderName, QFileInfo(path).fileName(), safe_open::Describe(what));
  }
  // Exactly one regular file is here, because both would have returned above.
  if (cert == What::kRegularFile || key == What::kRegularFile) {
    const bool hasCert = cert == What::kRegularFile;
    return QStringLiteral("в папке %1 есть %2, но нет %3; файл не заменяется")
        .arg(folderName, QFileInfo(hasCert ? certFile : keyFile).fileName(),
             QFileInfo(hasCert ? keyFile : certFile).fileName());
  }
  try {
    MakeSelfSignedPair(certFile, keyFile);
  } catch (const HarvestError& error) {
    // The generation error becomes the returned message instead of propagating.
    return error.message();
  }
  return {};
}
