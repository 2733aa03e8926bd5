#pragma once
// The user's home, configuration and cache folders by the XDG rule: the
// variable when it is set, non-empty and absolute, otherwise .config or
// .cache under the home folder (HOME when set and non-empty, else the home of
// the user's password-database entry).

#include <filesystem>
#include <optional>

namespace update_kit::release {

std::optional<std::filesystem::path> user_home_dir();
std::optional<std::filesystem::path> user_config_dir();
std::optional<std::filesystem::path> user_cache_dir();

// The updater's fixed vendor folder under the configuration and cache folders.
inline constexpr const char* kVendorFolder = "velmora-software";

}  // namespace update_kit::release
