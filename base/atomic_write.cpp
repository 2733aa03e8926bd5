#include "base/atomic_write.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <sys/random.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <system_error>

namespace rk {
namespace {

rk::unexpected<FileError> failure(std::string action, const std::filesystem::path& path, int error_number) {
  return rk::unexpected<FileError>(FileError{std::move(action), path.string(), system_error_text(error_number)});
}

// Makes the rename itself durable; a failure here loses nothing that the
// rename has not already published, so it is ignored.
void sync_folder(const std::filesystem::path& folder) {
  const std::string name = folder.empty() ? std::string(".") : folder.string();
  const int fd = ::open(name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  (void)::fsync(fd);
  (void)::close(fd);
}

// Six characters from [A-Za-z0-9] drawn from the kernel's random source.
std::string random_suffix() {
  static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  std::array<unsigned char, 6> raw{};
  std::size_t got = 0;
  while (got < raw.size()) {
    const ssize_t n = ::getrandom(raw.data() + got, raw.size() - got, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      break;
    }
    got += static_cast<std::size_t>(n);
  }
  if (got < raw.size()) {
    // No random source: the process id and a counter still keep the names
    // of concurrent writers apart, and O_EXCL catches any clash.
    static unsigned counter = 0;
    unsigned mix = static_cast<unsigned>(::getpid()) * 2654435761u + ++counter * 40503u;
    for (auto& byte : raw) {
      byte = static_cast<unsigned char>(mix);
      mix = mix * 1103515245u + 12345u;
    }
  }
  std::string out(raw.size(), '\0');
  for (std::size_t i = 0; i < raw.size(); ++i) out[i] = kAlphabet[raw[i] % (sizeof(kAlphabet) - 1)];
  return out;
}

}  // namespace

int write_all(int fd, std::string_view bytes) {
  const char* data = bytes.data();
  std::size_t left = bytes.size();
  while (left > 0) {
    const ssize_t n = ::write(fd, data, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    data += n;
    left -= static_cast<std::size_t>(n);
  }
  return 0;
}

std::string system_error_text(int error_number) {
  if (const char* text = ::strerrordesc_np(error_number)) return text;
  return "error " + std::to_string(error_number);
}

std::filesystem::path atomic_write_temporary_path(const std::filesystem::path& path) {
  std::filesystem::path temporary = path;
  temporary.replace_extension("writing");
  return temporary;
}

rk::expected<void, FileError> create_folders(const std::filesystem::path& folder) {
  if (folder.empty()) return {};
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  if (ec) return failure("create", folder, ec.value());
  return {};
}

rk::expected<void, FileError> write_file_atomically(const std::filesystem::path& path, std::string_view bytes) {
  const std::filesystem::path folder = path.parent_path();
  if (auto created = create_folders(folder); !created) return created;
  if (!path.has_filename()) return failure("save", path, EISDIR);

  const std::string stem = atomic_write_temporary_path(path).string();
  std::string temporary;
  int fd = -1;
  for (int attempt = 0; attempt < 32 && fd < 0; ++attempt) {
    temporary = stem + "." + random_suffix();
    fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0 && errno != EEXIST) break;
  }
  if (fd < 0) return failure("save", path, errno);

  int error_number = write_all(fd, bytes);
  if (error_number == 0 && ::fsync(fd) != 0) error_number = errno;
  if (::close(fd) != 0 && error_number == 0) error_number = errno;
  if (error_number == 0 && ::rename(temporary.c_str(), path.string().c_str()) != 0) error_number = errno;
  if (error_number != 0) {
    (void)::unlink(temporary.c_str());
    return failure("save", path, error_number);
  }
  sync_folder(folder);
  return {};
}

namespace {

// True for "<stem>.writing.XXXXXX" with six characters of random_suffix's
// alphabet, where <stem> is what atomic_write_temporary_path makes of a
// target matching `target_name`.
bool is_temporary_of(std::string_view name, std::string_view target_name) {
  constexpr std::string_view kMark = ".writing.";
  constexpr std::size_t kSuffix = 6;
  if (name.size() < kMark.size() + kSuffix) return false;
  const std::string_view suffix = name.substr(name.size() - kSuffix);
  const bool random = std::all_of(suffix.begin(), suffix.end(), [](char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
  });
  if (!random || name.substr(name.size() - kSuffix - kMark.size(), kMark.size()) != kMark) return false;
  const std::string_view stem = name.substr(0, name.size() - kSuffix - kMark.size());
  if (target_name.starts_with('*')) {
    // "*.rkpreset.json": the temporary stem is the target with its last
    // extension replaced, so it ends in ".rkpreset".
    return stem.ends_with(std::filesystem::path(std::string(target_name.substr(1))).replace_extension().string());
  }
  return stem == std::filesystem::path(std::string(target_name)).replace_extension().string();
}

}  // namespace

std::size_t remove_dead_temporaries(const std::filesystem::path& folder, std::string_view target_name,
                                    std::chrono::seconds dead_after) {
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) return 0;
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  std::size_t removed = 0;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string_view name = entry->d_name;
    if (!is_temporary_of(name, target_name)) continue;
    struct stat info {};
    if (::fstatat(::dirfd(dir), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(info.st_mode)) continue;
    if (now.tv_sec - info.st_mtim.tv_sec <= dead_after.count()) continue;
    if (::unlinkat(::dirfd(dir), entry->d_name, 0) == 0) ++removed;
  }
  ::closedir(dir);
  return removed;
}

}  // namespace rk
