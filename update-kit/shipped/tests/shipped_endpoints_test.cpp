// The endpoints the program ships with, without any network.
#include <gtest/gtest.h>

#include "update-kit/release/endpoints.hpp"
#include "update-kit/release/feed.hpp"
#include "update-kit/release/http_client.hpp"

namespace update_kit::release {
namespace {

std::size_t count_of(std::string_view text, std::string_view word) {
  std::size_t n = 0;
  for (auto at = text.find(word); at != std::string_view::npos; at = text.find(word, at + 1)) ++n;
  return n;
}

TEST(ShippedEndpoints, AreReservedHostsWithTheFixedTimeOutsAndPublicRoots) {
  const UpdateEndpoints& e = update_endpoints();
  EXPECT_TRUE(e.api_host.ends_with(".invalid"));
  EXPECT_TRUE(e.download_host.ends_with(".invalid"));
  EXPECT_EQ(e.connect_timeout, std::chrono::seconds(10));
  EXPECT_EQ(e.read_timeout, std::chrono::seconds(45));
  EXPECT_EQ(e.check_timeout, std::chrono::seconds(20));
  EXPECT_GT(count_of(e.root_certificates_pem, "-----BEGIN CERTIFICATE-----"), 100u);
  EXPECT_TRUE(build_update_http_client().has_value());
}

TEST(ShippedEndpoints, TheCheckStopsBeforeAnyNameLookup) {
  const auto result = check_latest_release("rumble-kiln", "0.1.5", 0);
  ASSERT_TRUE(std::holds_alternative<CheckFailure>(result));
  EXPECT_EQ(std::get<CheckFailure>(result).text,
            "error sending request for url (https://updates.velmora-software.invalid/api/products/rumble-kiln/"
            "updates/latest?currentVersion=0.1.5&platform=linux-x64&arch=x86_64&channel=stable)");
}

}  // namespace
}  // namespace update_kit::release
