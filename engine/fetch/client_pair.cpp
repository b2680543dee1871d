/*
 * Loads a client key and its certificate chain from PEM files and installs them into an OpenSSL
 * context. Load reads the key first through a memory BIO, handing over the pass phrase through a
 * callback that records whether it was asked for. It then reads every certificate of the
 * certificate file and checks the first one against the key. Each failure throws a HarvestError
 * under the TLS setup prefix, and InstallInto relies on Load having kept at least one certificate.
 */
#include "fetch/client_pair.h"

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <QFile>
#include <algorithm>
#include <cstring>

#include "errors.h"
#include "support/safe_open.h"

namespace {

using Bio = COwned<BIO, BIO_free>;

QString SslContextFailure(const QString& reason) {
  return QStringLiteral("ошибка настройки TLS: ") + reason;
}

// Read as a regular file only: a link or a pipe of the pair's name is never read through.
QByteArray ReadPemFile(const QString& path, const QString& what) {
  const safe_open::WholeRead read = safe_open::ReadWhole(path);
  if (!read.ok) {
    throw HarvestError(SslContextFailure(
        QStringLiteral("не удалось прочитать файл %1 %2 (%3)").arg(what, path, read.reason)));
  }
  return read.bytes;
}

// asked records whether OpenSSL called the callback, which it does for an encrypted key. Load uses
// it to tell a missing pass phrase from a wrong one.
struct PassPhraseRequest {
  const QByteArray& passPhrase;
  bool asked = false;
};

// OpenSSL calls it from C: nothing in it can throw.
int SupplyPassPhrase(char* buffer, int size, int /*writing*/, void* data) noexcept {
  auto* request = static_cast<PassPhraseRequest*>(data);
  request->asked = true;
  // A pass phrase longer than OpenSSL's buffer is cut to size bytes.
  const int length = std::min<int>(size, request->passPhrase.size());
  std::memcpy(buffer, request->passPhrase.constData(), length);
  return length;
}

}  // namespace

ClientPair ClientPair::Load(const QString& certFile, const QString& keyFile,
                            const QByteArray& passPhrase) {
  ClientPair pair;
  const QByteArray keyPem = ReadPemFile(keyFile, QStringLiteral("клиентского ключа"));
  PassPhraseRequest request{passPhrase};
  Bio keyBio(BIO_new_mem_buf(keyPem.constData(), static_cast<int>(keyPem.size())));
  pair.key_.reset(PEM_read_bio_PrivateKey(keyBio.get(), nullptr, SupplyPassPhrase, &request));
  // The failed read's queued errors are dropped so that no later, unrelated OpenSSL call reports
  // them.
  ERR_clear_error();
  if (!pair.key_ && request.asked && passPhrase.isEmpty()) {
    throw HarvestError(
        SslContextFailure(QStringLiteral("файл клиентского ключа %1 зашифрован, а пароль не задан "
                                         "(PHONE_HARVESTER_KEY_PASSPHRASE)")
                              .arg(keyFile)));
  }
  if (!pair.key_ && request.asked) {
    throw HarvestError(SslContextFailure(
        QStringLiteral("пароль не подходит к файлу клиентского ключа %1").arg(keyFile)));
  }
  if (!pair.key_) {
    throw HarvestError(SslContextFailure(
        QStringLiteral("в файле клиентского ключа %1 нет закрытого ключа PEM").arg(keyFile)));
  }

  const QByteArray certPem = ReadPemFile(certFile, QStringLiteral("клиентского сертификата"));
  Bio certBio(BIO_new_mem_buf(certPem.constData(), static_cast<int>(certPem.size())));
  // Certificates are read one after another, so the chain keeps the order it has in the file.
  while (X509* certificate = PEM_read_bio_X509(certBio.get(), nullptr, nullptr, nullptr)) {
    pair.chain_.emplace_back(certificate);
  }
  ERR_clear_error();  // the read past the last certificate leaves an error behind
  if (pair.chain_.empty()) {
    throw HarvestError(SslContextFailure(
        QStringLiteral("в файле клиентского сертификата %1 нет сертификата PEM").arg(certFile)));
  }
  // Only the first certificate must match the key, because it is the one InstallInto presents as
  // the client's own.
  if (X509_check_private_key(pair.chain_.front().get(), pair.key_.get()) != 1) {
    ERR_clear_error();
    throw HarvestError(SslContextFailure(
        QStringLiteral("клиентский сертификат %1 не подходит к ключу %2").arg(certFile, keyFile)));
  }
  return pair;
}

bool ClientPair::InstallInto(SSL_CTX* context) const {
  if (SSL_CTX_use_certificate(context, chain_.front().get()) != 1 ||
      SSL_CTX_use_PrivateKey(context, key_.get()) != 1) {
    return false;
  }
  // The certificates after the first are added with add1, which takes its own reference to each.
  for (std::size_t i = 1; i < chain_.size(); ++i) {
    if (SSL_CTX_add1_chain_cert(context, chain_[i].get()) != 1) return false;
  }
  return true;
}
