#pragma once
// Release records from the update service, their all-or-nothing validation
// and the release check itself.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>

#include "base/expected.hpp"

namespace update_kit::release {

// The validated installer record. A plain value, copied freely.
struct Download {
  std::string version;
  std::string file_name;
  std::uint64_t size = 0;
  std::string sha256;
  std::string url;
  std::string platform;
  std::string arch;
  std::string kind;
  bool operator==(const Download&) const = default;
};

// The answer to one release check, as read from the body.
struct Reply {
  std::string product;
  std::string current_version;
  std::string latest_version;
  std::string channel;
  bool update_available = false;
  std::optional<Download> download;
};

struct ReleasePlatform {
  std::string_view platform;
  std::string_view arch;
  std::string_view kind;
  std::string_view file_suffix;
};

inline constexpr ReleasePlatform kReleasePlatforms[] = {
    {"linux-x64", "x86_64", "appimage", "linux-x64.AppImage"},
    {"windows-x64", "x86_64", "nsis", "windows-x64-setup.exe"},
    {"macos-universal", "universal", "dmg", "macos-universal.dmg"},
};

// The row of the release platform table, or nullptr past its end.
const ReleasePlatform* release_platform(std::uint8_t row);

inline constexpr std::string_view kInconsistentRelease =
    "The update service returned inconsistent release information.";
inline constexpr std::string_view kSizeLimitExceeded = "Update information exceeds the size limit.";
inline constexpr std::size_t kMaxReplyBytes = 131072;

// The Reply reader: an object or array, then only white space. The error is
// the reader's description with line and column.
rk::expected<Reply, std::string> parse_reply_json(std::string_view body);

struct NoUpdate {
  bool operator==(const NoUpdate&) const = default;
};
struct UpdateAvailable {
  Download download;
  bool operator==(const UpdateAvailable&) const = default;
};
struct CheckFailure {
  std::string text;
  bool operator==(const CheckFailure&) const = default;
};

// Validation gives no update, an update, or the inconsistent-information text.
using ReleaseValidation = rk::expected<std::variant<NoUpdate, UpdateAvailable>, std::string>;

ReleaseValidation validate_release_reply(std::string_view product_id, std::string_view running_version,
                                         std::uint8_t platform_row, std::string_view body);

using ReleaseCheckResult = std::variant<NoUpdate, UpdateAvailable, CheckFailure>;

// The request URL of one check, query included.
std::string release_check_url(std::string_view product_id, std::string_view running_version,
                              const ReleasePlatform& platform);

// One release check, no retry. Blocks the calling thread (the check worker)
// until the answer is complete or has failed.
ReleaseCheckResult check_latest_release(std::string_view product_id, std::string_view running_version,
                                        std::uint8_t platform_row);

}  // namespace update_kit::release
