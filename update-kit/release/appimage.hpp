#pragma once
// Replacing the running AppImage in place with a downloaded, verified
// release. The running process is never touched: the new file takes the old
// one's name and is what starts next time.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/expected.hpp"
#include "update-kit/release/feed.hpp"
#include "update-kit/release/os_file.hpp"

namespace update_kit::release {

// The identity of the running AppImage, recorded once at start-up.
struct AppImageInfo {
  std::string path;       // APPIMAGE exactly as set (absolute, not resolved)
  FileIdentity identity;  // device, inode, size and modification time
  bool operator==(const AppImageInfo&) const = default;
};

inline constexpr std::string_view kNotRegularAppImage = "The AppImage is not a regular file.";
inline constexpr std::string_view kNotSupportedAppImage = "The file is not a supported AppImage.";
inline constexpr std::string_view kAppImageBusy = "Another instance is replacing the AppImage.";
inline constexpr std::string_view kAppImageChanged =
    "The installed AppImage changed after startup. Reopen it and check for updates.";
inline constexpr std::string_view kInvalidAppImageLocation = "Invalid AppImage location";
inline constexpr std::string_view kStagedFailedVerification = "The staged AppImage failed verification.";
// The install worker's own outcomes before it calls install_appimage.
inline constexpr std::string_view kSavedInstallerFailedVerification = "The saved installer failed verification.";
inline constexpr std::string_view kRunInstalledAppImage = "Run the installed AppImage to update it in place.";

// The AppImage this process runs from (APPIMAGE, with the executable inside
// the canonical $APPDIR/usr/bin), or nothing.
std::optional<AppImageInfo> detect_running_appimage();

std::optional<AppImageInfo> read_appimage_identity(const std::string& path);

// The regular file at `path` (not a symbolic link) open read-only at offset 0
// when its first 11 bytes carry the ELF magic and the type-2 signature.
rk::expected<UniqueFd, std::string> open_checked_appimage(const std::filesystem::path& path);

// Copies the staged release next to the recorded AppImage, verifies the copy
// against the record and renames it over the AppImage. Blocks the calling
// thread.
rk::expected<void, std::string> install_appimage(const AppImageInfo& installed, const std::filesystem::path& staged,
                                                 const Download& record);

}  // namespace update_kit::release
