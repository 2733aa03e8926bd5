#pragma once
// The HTTP client of the updater, on libcurl with OpenSSL: https only, no
// redirect followed (a 3xx answer is the answer), the connect and read
// time-outs of update_endpoints(), proxies from the standard environment
// variables, no header of its own, and server certificates checked only
// against the compiled-in roots of update_endpoints(), never the system store.
// Transfers block the calling thread.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "base/expected.hpp"

namespace update_kit::release {

// The standard reason phrase of an HTTP status code, or empty when the code
// has none.
std::string_view http_reason_phrase(long status);

// "HTTP status client error (404 Not Found) for url (…)" for 400-499,
// "HTTP status server error (…)" for 500-599.
std::string http_status_error_text(long status, std::string_view url);

inline constexpr std::string_view kBodyErrorText = "request or response body error";

struct ResponseHead {
  long status = 0;
  std::optional<std::uint64_t> content_length;  // the declared body length
};

class UpdateHttpClient {
 public:
  // Each handler returns nothing to go on, or the text that ends the
  // transfer (it becomes the transfer's error, the connection is dropped).
  struct Handlers {
    std::function<std::optional<std::string>(const ResponseHead&)> on_head;
    std::function<std::optional<std::string>(std::string_view)> on_chunk;
  };

  // GET `url`. `total_timeout` limits the whole request when given.
  rk::expected<void, std::string> get(const std::string& url, std::optional<std::chrono::milliseconds> total_timeout,
                                      const Handlers& handlers) const;

  struct Roots;

  explicit UpdateHttpClient(std::shared_ptr<const Roots> roots) : roots_(std::move(roots)) {}

 private:
  std::shared_ptr<const Roots> roots_;
};

// A ready client, or the client library's description of why it cannot be
// built.
rk::expected<UpdateHttpClient, std::string> build_update_http_client();

}  // namespace update_kit::release
