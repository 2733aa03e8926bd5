/*
 * Checks parsing against a table of accepted and refused texts, then ordering by walking a list of
 * ascending versions. The ordering test dereferences parse results unchecked, so every string in
 * it must be a valid version.
 */
#include <gtest/gtest.h>

#include "update-kit/release/semver.hpp"

namespace update_kit::release {
namespace {

// 18446744073709551615 is 2^64-1 and must parse, while one more is refused instead of wrapping
// round.
TEST(SemVer, ParsesOnlyStrictVersions) {
  const struct {
    const char* text;
    bool valid;
  } cases[] = {
      {"0.1.5", true},       {"1.2.3-beta.1", true},
      {"1.2.3+5", true},     {"1.2.3-rc.1+build.007", true},
      {"1.2.3-0a", true},    {"18446744073709551615.0.0", true},
      {"v1.2.3", false},     {"1.2", false},
      {"1.2.3.4", false},    {"01.2.3", false},
      {"1.02.3", false},     {"1.2.3-01", false},
      {"1.2.3-", false},     {"1.2.3+", false},
      {"1.2.3-a..b", false}, {" 1.2.3", false},
      {"1.2.3 ", false},     {"18446744073709551616.0.0", false},
      {"1.2.3+a+b", false},  {"1.2.3-a_b", false},
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_semver(c.text).has_value(), c.valid) << c.text;
}

TEST(SemVer, OrdersByPrecedenceThenBuild) {
  // Each version sorts strictly below the next.
  const char* ascending[] = {
      "1.0.0-alpha", "1.0.0-alpha.1", "1.0.0-alpha.beta", "1.0.0-beta", "1.0.0-beta.2", "1.0.0-beta.11", "1.0.0-rc.1",
      "1.0.0",       "1.0.0+1",       "1.0.0+2",          "1.0.0+10",   "1.0.0+a",      "1.0.1",         "1.1.0",
      "2.0.0",       "10.0.0"};
  // Testing neighbours in both directions proves a strict order. The pair 1.0.0+2 and 1.0.0+10
  // would fail if numeric build identifiers were compared as text.
  for (std::size_t i = 0; i + 1 < std::size(ascending); ++i) {
    const auto a = *parse_semver(ascending[i]);
    const auto b = *parse_semver(ascending[i + 1]);
    EXPECT_TRUE(version_not_newer(a, b)) << ascending[i] << " <= " << ascending[i + 1];
    EXPECT_FALSE(version_not_newer(b, a)) << ascending[i + 1] << " > " << ascending[i];
  }
  const auto same = *parse_semver("3.4.5-x.7");
  EXPECT_TRUE(version_not_newer(same, same));
  EXPECT_EQ(same.to_string(), "3.4.5-x.7");
}

}  // namespace
}  // namespace update_kit::release
