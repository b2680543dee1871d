#pragma once
// The client certificate and key that a run presents to https servers.
//
//   ClientPair::Load   reads the key (unlocked with the pass phrase), then the certificate
//   InstallInto        puts the pair, with the chain that follows the certificate, into a TLS
//                      context

#include <openssl/evp.h>
#include <openssl/x509.h>

#include <QByteArray>
#include <QString>
#include <vector>

#include "support/c_object.h"

class ClientPair {
 public:
  // Reads the PEM key, unlocked with passPhrase, then the PEM certificate (the chain may follow
  // it in its file). Throws a HarvestError that names the file at fault; the pass phrase never
  // appears in it.
  static ClientPair Load(const QString& certFile, const QString& keyFile,
                         const QByteArray& passPhrase);

  // False when OpenSSL refuses the pair or a certificate of its chain.
  bool InstallInto(SSL_CTX* context) const;

 private:
  ClientPair() = default;
  COwned<EVP_PKEY, EVP_PKEY_free> key_;
  std::vector<COwned<X509, X509_free>> chain_;  // the client certificate first
};
