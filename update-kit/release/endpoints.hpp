#pragma once
// Where the updater talks to and how long it waits. The shipped program links
// the fixed definition of update_endpoints() from update-kit/shipped/; nothing
// at run time (no setting, file, option or environment variable) changes it.
// Test programs link their own definition instead, which points at servers
// they start on the loopback interface.

#include <chrono>
#include <string>
#include <string_view>

namespace update_kit::release {

struct UpdateEndpoints {
  std::string api_host;       // host[:port] of the update service's web API
  std::string download_host;  // host[:port] the installers are fetched from
  // The only certificate authorities a server certificate is checked
  // against, as PEM text.
  std::string_view root_certificates_pem;
  std::chrono::milliseconds connect_timeout;
  // Longest wait for the next piece of data on an open connection.
  std::chrono::milliseconds read_timeout;
  // Total limit of one release check: connecting, the head and the body.
  std::chrono::milliseconds check_timeout;
};

const UpdateEndpoints& update_endpoints();

}  // namespace update_kit::release
