/*
 * Fetches an installer into a per-product cache folder and accepts it only when its size and
 * SHA-256 match the release record. A download takes a lock, looks for a matching file from an
 * earlier run, and otherwise streams the body into a temporary file while hashing it. The file
 * gets its final name only after the checks and the sync, so an interrupted transfer never sits
 * under the target name. Removal rebuilds that same name from product, version and platform.
 */
#include "update-kit/release/download.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "update-kit/release/http_client.hpp"
#include "update-kit/release/os_file.hpp"
#include "update-kit/release/sha256.hpp"
#include "update-kit/release/user_dirs.hpp"

namespace update_kit::release {

rk::expected<std::filesystem::path, std::string> updates_cache_dir(std::string_view product_id) {
  auto cache = user_cache_dir();
  if (!cache) return rk::unexpected(std::string("No user cache directory"));
  return *cache / kVendorFolder / std::string(product_id) / "updates";
}

// The size test comes first so that a wrong file is refused without being read. O_NOFOLLOW repeats
// the link test at open, since the path could change after lstat.
bool verify_downloaded_file(const std::filesystem::path& path, const Download& record) {
  struct stat status {};
  if (::lstat(path.c_str(), &status) != 0) return false;
  if (!S_ISREG(status.st_mode) || static_cast<std::uint64_t>(status.st_size) != record.size) return false;
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
  if (!fd.valid()) return false;
  Sha256 digest;
  std::vector<char> block(65536);
  while (true) {
    const ssize_t n = ::read(fd.get(), block.data(), block.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (n == 0) break;
    digest.update(std::string_view(block.data(), static_cast<std::size_t>(n)));
  }
  return digest.finish_hex() == record.sha256;
}

rk::expected<std::filesystem::path, std::string> download_release(std::string_view product_id, const Download& record,
                                                                  DownloadProgress& progress) {
  auto folder = updates_cache_dir(product_id);
  if (!folder) return rk::unexpected(std::move(folder.error()));
  auto client = build_update_http_client();
  if (!client) return rk::unexpected(std::move(client.error()));
  if (auto made = create_folders(*folder); !made) return rk::unexpected(std::move(made.error()));
  auto lock = open_lock_file(*folder / "download.lock");
  if (!lock) return rk::unexpected(std::move(lock.error()));
  // LOCK_NB makes a second instance fail at once instead of waiting. The lock goes with the open
  // descriptor, so `lock` must stay in scope until the file has its final name.
  if (::flock(lock->get(), LOCK_EX | LOCK_NB) != 0) return rk::unexpected(std::string(kDownloadBusy));

  // The record's name passed validation (product, version and platform
  // suffix joined by "-"), so it names a file inside the folder.
  const std::filesystem::path target = *folder / record.file_name;
  // Checked under the lock, so a file another instance has just finished is found here. This path
  // publishes no progress.
  if (verify_downloaded_file(target, record)) return target;

  auto temp = TempFile::create(*folder);
  if (!temp) return rk::unexpected(std::move(temp.error()));

  Sha256 digest;
  std::uint64_t done = 0;
  UpdateHttpClient::Handlers handlers;
  handlers.on_head = [&record](const ResponseHead& head) -> std::optional<std::string> {
    // A missing length is accepted; on_chunk and the final check then enforce the size.
    if (head.status != 200 || (head.content_length && *head.content_length != record.size))
      return std::string(kUnexpectedResponse);
    return std::nullopt;
  };
  handlers.on_chunk = [&](std::string_view chunk) -> std::optional<std::string> {
    done += chunk.size();
    // Tested before the write, so no more than record.size bytes are passed to the file.
    if (done > record.size) return std::string(kLargerThanRecord);
    if (auto written = temp->write(chunk); !written) return std::move(written.error());
    digest.update(chunk);
    const auto now = std::chrono::steady_clock::now();
    // The last chunk is published even inside the interval. A chunk 50 ms after the previous
    // publication is only counted, unless it completes the total.
    if (done == progress.total || now - progress.last_publication >= kProgressInterval) {
      if (progress.sink != nullptr) {
        progress.sink->publish_download_progress(done, progress.total);
        progress.sink->request_repaint();
      }
      // Measured from the end of this publication, so that two
      // publications are never closer than the interval.
      progress.last_publication = std::chrono::steady_clock::now();
    }
    return std::nullopt;
  };
  // No total limit: a slow but steady transfer may take as long as it needs.
  if (auto received = client->get(record.url, std::nullopt, handlers); !received)
    return rk::unexpected(std::move(received.error()));

  // on_chunk catches a body that is too long; this catches one that ended early.
  if (done != record.size || digest.finish_hex() != record.sha256) return rk::unexpected(std::string(kDigestMismatch));
  if (auto synced = temp->sync(); !synced) return rk::unexpected(std::move(synced.error()));
  if (auto moved = temp->persist(target); !moved) return rk::unexpected(std::move(moved.error()));
  temp->close();
  return target;
}

void remove_cached_download(std::string_view product_id, const SemVer& version, std::uint8_t platform_row) {
  const ReleasePlatform* platform = release_platform(platform_row);
  if (platform == nullptr) return;
  auto folder = updates_cache_dir(product_id);
  if (!folder) return;
  // Must stay the same pattern as expected_name in validate_release_reply, or the cached file is
  // not found.
  const std::string name =
      std::string(product_id) + "-" + version.to_string() + "-" + std::string(platform->file_suffix);
  ::unlink((*folder / name).c_str());
}

}  // namespace update_kit::release
