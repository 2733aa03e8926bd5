#pragma once
// Streaming SHA-256 through libcrypto, written as 64 lower-case hex digits.

#include <string>
#include <string_view>

struct evp_md_ctx_st;

namespace update_kit::release {

class Sha256 {
 public:
  Sha256();
  ~Sha256();
  Sha256(const Sha256&) = delete;
  Sha256& operator=(const Sha256&) = delete;

  void update(std::string_view bytes);
  // The digest of everything fed so far; the object is spent afterwards.
  std::string finish_hex();

 private:
  ::evp_md_ctx_st* ctx_;
};

}  // namespace update_kit::release
