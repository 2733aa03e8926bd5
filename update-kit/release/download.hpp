#pragma once
// Downloading a validated release into the updates cache folder, checking a
// file on disk against its record, and removing a cached release.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "base/expected.hpp"
#include "update-kit/release/feed.hpp"
#include "update-kit/release/semver.hpp"

namespace update_kit::release {

// Where download progress goes: the updater state binds it to its shared
// record and the GUI context. Called on the download worker thread.
class DownloadProgressSink {
 public:
  virtual ~DownloadProgressSink() = default;
  // Replaces the shared state by downloading {done, total}.
  virtual void publish_download_progress(std::uint64_t done, std::uint64_t total) = 0;
  // Asks the GUI for a repaint; safe from any thread.
  virtual void request_repaint() = 0;
};

// Owned by the download worker; the download only borrows it.
struct DownloadProgress {
  std::uint64_t total = 0;
  // Set by the worker to the moment it started; moved on at each publication.
  std::chrono::steady_clock::time_point last_publication;
  DownloadProgressSink* sink = nullptr;
};

inline constexpr std::chrono::nanoseconds kProgressInterval{120'000'000};

inline constexpr std::string_view kDownloadBusy = "Another instance is downloading this update.";
inline constexpr std::string_view kUnexpectedResponse = "The download server returned an unexpected response.";
inline constexpr std::string_view kLargerThanRecord = "The update is larger than its release record.";
inline constexpr std::string_view kDigestMismatch = "The update does not match the published SHA-256.";

// <cache>/velmora-software/<product>/updates, or "No user cache directory".
// Nothing is created.
rk::expected<std::filesystem::path, std::string> updates_cache_dir(std::string_view product_id);

// Fetches the record's installer into the cache folder (or returns the
// verified file already there) and gives its path. Blocks the calling thread.
rk::expected<std::filesystem::path, std::string> download_release(std::string_view product_id, const Download& record,
                                                                  DownloadProgress& progress);

// True when `path` is a regular file (not followed through a symbolic link)
// of the record's size and SHA-256.
bool verify_downloaded_file(const std::filesystem::path& path, const Download& record);

// Deletes the cached installer of `version` on the platform row; ignores
// every failure.
void remove_cached_download(std::string_view product_id, const SemVer& version, std::uint8_t platform_row);

}  // namespace update_kit::release
