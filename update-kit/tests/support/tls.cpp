/*
 * Builds a small certificate chain in memory with OpenSSL: a self-signed P-256 root and server
 * certificates signed by its key. Both kinds start in new_cert, get their extensions through
 * add_ext and are signed last, since the signature covers everything before it. The root keeps its
 * key and certificate for later issue calls, while issued pairs leave as PEM text and their
 * OpenSSL objects are freed at once.
 */
#include "update-kit/tests/support/tls.hpp"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <atomic>
#include <stdexcept>

namespace update_kit::test {
namespace {

std::string to_pem(X509* cert) {
  BIO* bio = BIO_new(BIO_s_mem());
  PEM_write_bio_X509(bio, cert);
  char* data = nullptr;
  const long n = BIO_get_mem_data(bio, &data);
  // Copied before BIO_free, because the memory belongs to the BIO.
  std::string out(data, static_cast<std::size_t>(n));
  BIO_free(bio);
  return out;
}

std::string key_to_pem(EVP_PKEY* key) {
  BIO* bio = BIO_new(BIO_s_mem());
  // No cipher is passed, so the key is written unencrypted.
  PEM_write_bio_PrivateKey(bio, key, nullptr, nullptr, 0, nullptr, nullptr);
  char* data = nullptr;
  const long n = BIO_get_mem_data(bio, &data);
  std::string out(data, static_cast<std::size_t>(n));
  BIO_free(bio);
  return out;
}

void add_ext(X509* cert, X509* issuer, int nid, const char* value) {
  X509V3_CTX ctx;
  // The context supplies both certificates, from which "hash" and "keyid:always" derive their key
  // identifiers.
  X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
  X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
  if (ext == nullptr) throw std::runtime_error("certificate extension");
  X509_add_ext(cert, ext, -1);
  X509_EXTENSION_free(ext);
}

X509* new_cert(EVP_PKEY* key, const std::string& common_name, long from, long until) {
  static std::atomic<long> serial{1};
  X509* cert = X509_new();
  // Versions count from zero: 2 means X.509 v3, which extensions require.
  X509_set_version(cert, 2);
  ASN1_INTEGER_set(X509_get_serialNumber(cert), serial++);
  X509_gmtime_adj(X509_getm_notBefore(cert), from);
  X509_gmtime_adj(X509_getm_notAfter(cert), until);
  X509_set_pubkey(cert, key);
  X509_NAME_add_entry_by_txt(X509_get_subject_name(cert), "CN", MBSTRING_ASC,
                             reinterpret_cast<const unsigned char*>(common_name.c_str()), -1, -1, 0);
  return cert;
}

}  // namespace

TestAuthority::TestAuthority(const std::string& name) {
  EVP_PKEY* key = EVP_EC_gen("P-256");
  // Two days of validity outlast the one-day default of an issued certificate.
  X509* cert = new_cert(key, name, -3600, 86400 * 2);
  X509_set_issuer_name(cert, X509_get_subject_name(cert));
  add_ext(cert, cert, NID_basic_constraints, "critical,CA:TRUE");
  add_ext(cert, cert, NID_key_usage, "critical,keyCertSign,cRLSign");
  add_ext(cert, cert, NID_subject_key_identifier, "hash");
  X509_sign(cert, key, EVP_sha256());
  key_ = key;
  cert_ = cert;
  cert_pem_ = to_pem(cert);
}

TestAuthority::~TestAuthority() {
  X509_free(static_cast<X509*>(cert_));
  EVP_PKEY_free(static_cast<EVP_PKEY*>(key_));
}

KeyPair TestAuthority::issue(const LeafOptions& options) const {
  auto* issuer = static_cast<X509*>(cert_);
  EVP_PKEY* key = EVP_EC_gen("P-256");
  X509* cert = new_cert(key, "update test server", options.valid_from_seconds, options.valid_until_seconds);
  X509_set_issuer_name(cert, X509_get_subject_name(issuer));
  add_ext(cert, issuer, NID_basic_constraints, "critical,CA:FALSE");
  add_ext(cert, issuer, NID_ext_key_usage, "serverAuth");
  // A client that connects by address matches it against an IP entry, not the common name.
  add_ext(cert, issuer, NID_subject_alt_name, ("IP:" + options.ip).c_str());
  add_ext(cert, issuer, NID_authority_key_identifier, "keyid:always");
  // Signed with the authority's key, though the certificate carries the new one.
  X509_sign(cert, static_cast<EVP_PKEY*>(key_), EVP_sha256());
  KeyPair pair{to_pem(cert), key_to_pem(key)};
  X509_free(cert);
  EVP_PKEY_free(key);
  return pair;
}

const TestAuthority& trusted_authority() {
  // Built on first use and shared, so the root in the endpoints matches the one that signed the
  // server certificate.
  static const TestAuthority authority("update test root");
  return authority;
}

const KeyPair& trusted_server_identity() {
  static const KeyPair pair = trusted_authority().issue();
  return pair;
}

}  // namespace update_kit::test
