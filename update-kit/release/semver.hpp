#pragma once
// Semantic versions (MAJOR.MINOR.PATCH with optional "-" pre-release and "+"
// build parts) as the release records and the pending-update record use them.

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace update_kit::release {

struct SemVer {
  std::uint64_t major = 0;
  std::uint64_t minor = 0;
  std::uint64_t patch = 0;
  std::string pre;    // dot-separated identifiers, empty when absent
  std::string build;  // dot-separated identifiers, empty when absent

  // The canonical text: major.minor.patch[-pre][+build].
  std::string to_string() const;
};

// Strict parse: decimal numbers without leading zeros that fit in 64 bits,
// identifiers of [0-9A-Za-z-] that are never empty, numeric pre-release
// identifiers without leading zeros, nothing before or after.
std::optional<SemVer> parse_semver(std::string_view text);

// Order by major, minor, patch, then pre-release (a version with one sorts
// below the same version without), then build metadata (none sorts first).
std::strong_ordering compare_semver(const SemVer& a, const SemVer& b);

// True when a is lower than or equal to b.
bool version_not_newer(const SemVer& a, const SemVer& b);

}  // namespace update_kit::release
