#pragma once
// Where the driver's clock, threads and network and file work come from.
// The program never changes these; tests install their own clock, run the
// workers where they choose and replace the release check, the download and
// the installation by fakes.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "base/expected.hpp"
#include "orvix-kit/runtime/context.hpp"
#include "update-kit/release/appimage.hpp"
#include "update-kit/release/download.hpp"
#include "update-kit/release/feed.hpp"

namespace update_kit::ui {

// Starts the job on a thread of its own (plain, unnamed, default stack,
// not joined); false when no thread could be started.
bool spawn_detached_worker(std::function<void()> job);

struct UpdaterSeams {
  std::function<std::uint64_t()> now = release::unix_now_seconds;
  std::function<bool(std::function<void()>)> spawn = spawn_detached_worker;
  std::function<release::ReleaseCheckResult(std::string_view product_id, std::string_view running_version,
                                            std::uint8_t platform_row)>
      check = release::check_latest_release;
  std::function<rk::expected<std::filesystem::path, std::string>(
      std::string_view product_id, const release::Download& record, release::DownloadProgress& progress)>
      download = release::download_release;
  std::function<rk::expected<void, std::string>(const release::AppImageInfo& installed,
                                                const std::filesystem::path& staged, const release::Download& record)>
      install = release::install_appimage;
  std::function<std::optional<release::AppImageInfo>()> detect = release::detect_running_appimage;
};

void updater_seams_install(orvix_kit::runtime::KitContext& ctx, UpdaterSeams seams);

}  // namespace update_kit::ui
