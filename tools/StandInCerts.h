// A throw-away certificate authority and a server certificate for 127.0.0.1 / localhost,
// made fresh for each run of the stand-in so that no key ever lives in the tree.
#pragma once

#include <openssl/evp.h>
#include <openssl/x509.h>

#include <string>

struct StandInCerts {
  StandInCerts() = default;
  StandInCerts(const StandInCerts &) = delete;
  StandInCerts &operator=(const StandInCerts &) = delete;
  ~StandInCerts();

  // Makes the CA (self-signed) and the server certificate signed by it (SAN IP:127.0.0.1,
  // DNS:localhost). Returns false and fills error on failure.
  bool Generate(std::string &error);

  static std::string CertPem(X509 *cert);
  static std::string KeyPem(EVP_PKEY *key);

  EVP_PKEY *caKey = nullptr;
  X509 *caCert = nullptr;
  EVP_PKEY *serverKey = nullptr;
  X509 *serverCert = nullptr;
};
