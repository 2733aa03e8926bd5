// The endpoints of the shipped program. Both hosts lie under the reserved
// .invalid domain: no update service is published yet, and a registrable name
// would let whoever holds it serve code to our users. The client refuses
// .invalid hosts before any name lookup.
#include "update-kit/release/endpoints.hpp"

#include "update-kit/shipped/root_certificates.hpp"

namespace update_kit::release {

const UpdateEndpoints& update_endpoints() {
  static const UpdateEndpoints endpoints{
      "updates.velmora-software.invalid",
      "downloads.velmora-software.invalid",
      update_kit::shipped::kRootCertificatesPem,
      std::chrono::seconds(10),
      std::chrono::seconds(45),
      std::chrono::seconds(20),
  };
  return endpoints;
}

}  // namespace update_kit::release
