#include "update-kit/tests/support/test_endpoints.hpp"

#include <csignal>
#include <cstdlib>

#include "update-kit/tests/support/tls.hpp"

namespace update_kit::test {

release::UpdateEndpoints& test_endpoints() {
  static release::UpdateEndpoints endpoints;
  return endpoints;
}

void reset_test_endpoints() {
  auto& e = test_endpoints();
  e.api_host = "127.0.0.1:9";
  e.download_host = "127.0.0.1:9";
  e.root_certificates_pem = trusted_authority().cert_pem();
  e.connect_timeout = std::chrono::seconds(5);
  e.read_timeout = std::chrono::seconds(10);
  e.check_timeout = std::chrono::seconds(10);
}

namespace {

// No proxy may stand between the tests and their loopback servers, and a
// client that drops a connection must not kill the server with SIGPIPE.
class UpdaterTestEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    for (const char* name : {"HTTPS_PROXY", "https_proxy", "HTTP_PROXY", "http_proxy", "ALL_PROXY", "all_proxy",
                             "NO_PROXY", "no_proxy", "SSL_CERT_FILE", "SSL_CERT_DIR", "CURL_CA_BUNDLE"})
      ::unsetenv(name);
    std::signal(SIGPIPE, SIG_IGN);
    reset_test_endpoints();
  }
};

[[maybe_unused]] const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new UpdaterTestEnvironment);

}  // namespace
}  // namespace update_kit::test

namespace update_kit::release {
const UpdateEndpoints& update_endpoints() { return test::test_endpoints(); }
}  // namespace update_kit::release
