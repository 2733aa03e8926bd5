#pragma once
// Certificates made at test time: a root authority and server certificates
// it signs, as PEM text.

#include <string>

namespace update_kit::test {

struct KeyPair {
  std::string cert_pem;
  std::string key_pem;
};

struct LeafOptions {
  std::string ip = "127.0.0.1";     // the subject alternative name
  long valid_from_seconds = -3600;  // relative to now
  long valid_until_seconds = 86400;
};

class TestAuthority {
 public:
  explicit TestAuthority(const std::string& name);
  ~TestAuthority();
  TestAuthority(const TestAuthority&) = delete;
  TestAuthority& operator=(const TestAuthority&) = delete;

  const std::string& cert_pem() const { return cert_pem_; }
  KeyPair issue(const LeafOptions& options = {}) const;

 private:
  void* key_ = nullptr;   // EVP_PKEY
  void* cert_ = nullptr;  // X509
  std::string cert_pem_;
};

// The authority whose root the test endpoints trust, and a server
// certificate for 127.0.0.1 that it issued.
const TestAuthority& trusted_authority();
const KeyPair& trusted_server_identity();

}  // namespace update_kit::test
