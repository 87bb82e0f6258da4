/*
 * Creates, in memory, a fresh P-256 CA and a server certificate signed by it, and turns
 * certificates and keys into PEM text. Generate makes both keys first. It then builds the CA with
 * NewCert, gives it its own subject as issuer, adds CA extensions and self-signs it. The server
 * certificate also comes from NewCert, takes the CA's subject as issuer and the CA as extension
 * context, and is signed with the CA key. Any failed step returns false with the first queued
 * OpenSSL error in the message, and the destructor frees whatever was created.
 */
#include "StandInCerts.h"

#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/x509v3.h>

namespace {

// Produces "what: reason" from the oldest queued OpenSSL error. ERR_get_error removes that entry,
// and an empty queue yields what alone.
std::string OpenSslError(const char *what) {
  std::string text = what;
  unsigned long code = ERR_get_error();
  if (code != 0) {
    char buf[256];
    ERR_error_string_n(code, buf, sizeof buf);
    text += ": ";
    text += buf;
  }
  return text;
}

// The context links the certificate to its issuer, so identifier extensions such as the authority
// key identifier can be derived from it. Position -1 appends the extension after the existing
// ones.
bool AddExtension(X509 *cert, X509 *issuer, int nid, const char *value) {
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
  X509_EXTENSION *ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
  if (ext == nullptr) return false;
  bool ok = X509_add_ext(cert, ext, -1) == 1;
  // X509_add_ext stores its own copy, so the built extension is freed here on both paths.
  X509_EXTENSION_free(ext);
  return ok;
}

// Uses 120 random bits with no forced top bit, which keeps the serial positive and well under the
// 20-octet limit for serial numbers.
bool RandomSerial(X509 *cert) {
  BIGNUM *bn = BN_new();
  bool ok = bn != nullptr && BN_rand(bn, 120, BN_RAND_TOP_ANY, BN_RAND_BOTTOM_ANY) == 1 &&
            BN_to_ASN1_INTEGER(bn, X509_get_serialNumber(cert)) != nullptr;
  BN_free(bn);
  return ok;
}

// Common part of both certificates: version 3, random serial, validity from an hour ago
// (clock skew) to a week ahead, the subject's key and common name.
X509 *NewCert(EVP_PKEY *key, const char *commonName) {
  X509 *cert = X509_new();
  if (cert == nullptr) return nullptr;
  X509_NAME *name = X509_get_subject_name(cert);
  // Version values are zero-based, so 2 means X.509 v3. This version is needed for the extensions
  // added afterwards.
  bool ok = X509_set_version(cert, 2) == 1 && RandomSerial(cert) &&
            X509_gmtime_adj(X509_getm_notBefore(cert), -3600) != nullptr &&
            X509_gmtime_adj(X509_getm_notAfter(cert), 7L * 24 * 3600) != nullptr &&
            X509_set_pubkey(cert, key) == 1 &&
            X509_NAME_add_entry_by_txt(name, "O", MBSTRING_ASC,
                                       reinterpret_cast<const unsigned char *>("Velmora stand-in"),
                                       -1, -1, 0) == 1 &&
            X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                                       reinterpret_cast<const unsigned char *>(commonName), -1,
                                       -1, 0) == 1;
  if (!ok) {
    X509_free(cert);
    return nullptr;
  }
  return cert;
}

}  // namespace

// The OpenSSL free functions accept null, so a Generate that failed partway, or never ran, still
// cleans up correctly.
StandInCerts::~StandInCerts() {
  X509_free(serverCert);
  EVP_PKEY_free(serverKey);
  X509_free(caCert);
  EVP_PKEY_free(caKey);
}

bool StandInCerts::Generate(std::string &error) {
  // P-256 keys: generated in microseconds, accepted by libcurl/OpenSSL everywhere.
  caKey = EVP_EC_gen("P-256");
  serverKey = EVP_EC_gen("P-256");
  if (caKey == nullptr || serverKey == nullptr) {
    error = OpenSslError("key generation failed");
    return false;
  }

  // Self-signed: the issuer name equals the subject, and the certificate is its own extension
  // context.
  caCert = NewCert(caKey, "Velmora stand-in test CA");
  if (caCert == nullptr || X509_set_issuer_name(caCert, X509_get_subject_name(caCert)) != 1 ||
      !AddExtension(caCert, caCert, NID_basic_constraints, "critical,CA:TRUE") ||
      !AddExtension(caCert, caCert, NID_key_usage, "critical,keyCertSign,cRLSign") ||
      !AddExtension(caCert, caCert, NID_subject_key_identifier, "hash") ||
      !AddExtension(caCert, caCert, NID_authority_key_identifier, "keyid:always") ||
      X509_sign(caCert, caKey, EVP_sha256()) == 0) {
    error = OpenSslError("CA certificate failed");
    return false;
  }

  // The server certificate gets no issuer of its own. Its issuer name and its extension context
  // both come from caCert, and caKey signs it.
  serverCert = NewCert(serverKey, "127.0.0.1");
  if (serverCert == nullptr ||
      X509_set_issuer_name(serverCert, X509_get_subject_name(caCert)) != 1 ||
      !AddExtension(serverCert, caCert, NID_basic_constraints, "critical,CA:FALSE") ||
      !AddExtension(serverCert, caCert, NID_key_usage, "critical,digitalSignature") ||
      !AddExtension(serverCert, caCert, NID_ext_key_usage, "serverAuth") ||
      !AddExtension(serverCert, caCert, NID_subject_alt_name, "IP:127.0.0.1,DNS:localhost") ||
      !AddExtension(serverCert, caCert, NID_subject_key_identifier, "hash") ||
      !AddExtension(serverCert, caCert, NID_authority_key_identifier, "keyid:always") ||
      X509_sign(serverCert, caKey, EVP_sha256()) == 0) {
    error = OpenSslError("server certificate failed");
    return false;
  }
  return true;
}

// BIO_get_mem_data points into the BIO's buffer, so the text is copied before BIO_free. A failed
// write returns an empty string.
std::string StandInCerts::CertPem(X509 *cert) {
  std::string out;
  BIO *bio = BIO_new(BIO_s_mem());
  if (bio != nullptr && PEM_write_bio_X509(bio, cert) == 1) {
    char *data = nullptr;
    long n = BIO_get_mem_data(bio, &data);
    out.assign(data, static_cast<size_t>(n));
  }
  BIO_free(bio);
  return out;
}

// Passing a null cipher writes the private key unencrypted.
std::string StandInCerts::KeyPem(EVP_PKEY *key) {
  std::string out;
  BIO *bio = BIO_new(BIO_s_mem());
  if (bio != nullptr &&
      PEM_write_bio_PrivateKey(bio, key, nullptr, nullptr, 0, nullptr, nullptr) == 1) {
    char *data = nullptr;
    long n = BIO_get_mem_data(bio, &data);
    out.assign(data, static_cast<size_t>(n));
  }
  BIO_free(bio);
  return out;
}
