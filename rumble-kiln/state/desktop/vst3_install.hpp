#pragma once
// Installing the plug-in bundle that ships beside the program into a VST3
// folder the user picked. The target folder is guarded by an advisory lock
// (".install.lock") and an ownership marker in the installed "Contents";
// new contents are staged beside the old ones and put in place by renames,
// with the old contents moved back when that fails. Links are never
// followed, neither in the source nor in the target. Blocking file I/O on
// the calling thread.
#include <filesystem>
#include <string>
#include <string_view>

#include "base/expected.hpp"

namespace rumble_kiln::state::desktop {

inline constexpr std::string_view kAppId = "rumble-kiln";
inline constexpr std::string_view kBundleStem = "RumbleKiln";
inline constexpr std::string_view kBundleSchema = "velmora.vst3-bundle.v1";
inline constexpr std::string_view kBundlePlatform = "linux";
inline constexpr std::string_view kBundleArchFolder = "x86_64-linux";
inline constexpr std::string_view kOwnershipMarkerFile = ".velmora-store-install";
inline constexpr std::string_view kInstallLockFile = ".install.lock";
inline constexpr std::string_view kPreviousContents = ".previous-contents";

// "{stem}.vst3".
std::string bundle_name(std::string_view stem);
// "velmora-software.{stem}".
std::string ownership_marker_text(std::string_view stem);

// The file steps the installer takes through a seam, so tests can make one
// fail.
struct InstallSeams {
  int (*rename)(const char* from, const char* to) = nullptr;  // ::rename when unset
};

// Installs program_folder/plugins/{stem}.vst3 into `chosen` (or into
// `chosen` itself when it bears the bundle's name, letter case aside) and
// returns the installed bundle folder. Errors are finished sentences; those
// from reading the source on carry "VST3 export failed: ".
rk::expected<std::filesystem::path, std::string> install_vst3_bundle_from(const std::filesystem::path& program_folder,
                                                                          std::string_view app_id,
                                                                          std::string_view stem,
                                                                          const std::filesystem::path& chosen,
                                                                          const InstallSeams& seams = {});

// The same from the running program's folder.
rk::expected<std::filesystem::path, std::string> vst3_bundle_installer(std::string_view app_id, std::string_view stem,
                                                                       const std::filesystem::path& chosen);

}  // namespace rumble_kiln::state::desktop
