#pragma once
// Small POSIX file helpers of the updater: owned descriptors, the platform's
// error sentences, whole writes and the exclusive temporary files that every
// updater file change goes through (written next to the destination, flushed,
// then renamed over it).

#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <random>
#include <string>
#include <string_view>

#include "base/atomic_write.hpp"
#include "base/expected.hpp"

namespace update_kit::release {

// The platform's English description of an errno value followed by
// " (os error N)", for example "Permission denied (os error 13)". Independent
// of the process locale.
std::string os_error_text(int error_number);

// A path in double quotes, with quotes and backslashes escaped.
std::string quoted_path(const std::filesystem::path& path);

// Owns one open file descriptor; closes it when dropped.
class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) : fd_(fd) {}
  UniqueFd(UniqueFd&& other) noexcept : fd_(other.release()) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept;
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;
  ~UniqueFd() { reset(); }

  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  int release();
  void reset();

 private:
  int fd_ = -1;
};

// Writes every byte (the base library's write loop).
using rk::write_all;

// fsync of a descriptor; 0 or the errno of the failure.
int sync_fd(int fd);

// Opens `path` read/write, creating it (mode 0666 before the umask) and never
// truncating it: the lock files of the updater.
rk::expected<UniqueFd, std::string> open_lock_file(const std::filesystem::path& path);

// Creates `folder` and its missing parents (mode 0777 before the umask).
// Empty or the system's error text.
rk::expected<void, std::string> create_folders(const std::filesystem::path& folder);

// The five fields that identify one version of one file.
struct FileIdentity {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::uint64_t size = 0;
  std::int64_t modified_seconds = 0;
  std::int64_t modified_nanoseconds = 0;
  bool operator==(const FileIdentity&) const = default;
};
FileIdentity file_identity(const struct stat& status);

class TempFile;
// The name generator behind TempFile::create, exposed for its tests: tries at
// most `max_attempts` names, reseeding from the system's random source before
// the fourth attempt.
rk::expected<TempFile, std::string> create_temp_file_with(const std::filesystem::path& folder,
                                                          std::mt19937_64& generator, std::uint32_t max_attempts);

// A temporary file ".tmp" + six characters from A-Z, a-z, 0-9 in a folder,
// created exclusively with mode 0600. Deleted when dropped unless it was
// renamed into place with persist().
class TempFile {
 public:
  static rk::expected<TempFile, std::string> create(const std::filesystem::path& folder);

  TempFile(TempFile&& other) noexcept;
  TempFile& operator=(TempFile&&) = delete;
  TempFile(const TempFile&) = delete;
  ~TempFile();

  int fd() const { return fd_.get(); }
  const std::filesystem::path& path() const { return path_; }

  // Writes all of `bytes`; on failure the system's error text followed by
  // " at path " and the quoted temporary path.
  rk::expected<void, std::string> write(std::string_view bytes);
  // fsync; the system's error text on failure.
  rk::expected<void, std::string> sync();
  // Renames the file over `target`; afterwards nothing is deleted when this
  // object is dropped. On failure "failed to persist temporary file: " and
  // the system's error text, and the temporary file is still deleted later.
  rk::expected<void, std::string> persist(const std::filesystem::path& target);
  // Closes the descriptor (the file stays where it is).
  void close() { fd_.reset(); }

 private:
  friend rk::expected<TempFile, std::string> create_temp_file_with(const std::filesystem::path&, std::mt19937_64&,
                                                                   std::uint32_t);
  TempFile(UniqueFd fd, std::filesystem::path path) : fd_(std::move(fd)), path_(std::move(path)) {}
  UniqueFd fd_;
  std::filesystem::path path_;
  bool owned_ = true;
};

}  // namespace update_kit::release
