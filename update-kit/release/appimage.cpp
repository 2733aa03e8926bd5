#include "update-kit/release/appimage.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "update-kit/release/download.hpp"

namespace update_kit::release {
namespace {

constexpr std::size_t kSignatureBytes = 11;
constexpr std::size_t kCopyBufferBytes = 8192;

// True when `inner` lies inside `outer`, compared component by component.
bool path_within(const std::filesystem::path& inner, const std::filesystem::path& outer) {
  auto i = inner.begin();
  for (auto o = outer.begin(); o != outer.end(); ++o, ++i) {
    if (o->empty()) continue;  // a trailing separator
    if (i == inner.end() || *i != *o) return false;
  }
  return true;
}

// What the system library says when an exact read meets the end of the file.
constexpr std::string_view kShortReadText = "failed to fill whole buffer";

// Reads until `buffer` is full; 0, the errno of a failure, or -1 for an early
// end of the file.
int read_exact(int fd, char* buffer, std::size_t size) {
  std::size_t got = 0;
  while (got < size) {
    const ssize_t n = ::read(fd, buffer + got, size - got);
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (n == 0) return -1;
    got += static_cast<std::size_t>(n);
  }
  return 0;
}

// Copies everything from `in` (at offset 0) to `out`: the in-kernel copy
// first, then sendfile, then a plain read/write loop. 0 or an errno.
int copy_whole_file(int in, int out) {
  bool kernel_copy = true;
  while (kernel_copy) {
    const ssize_t n = ::copy_file_range(in, nullptr, out, nullptr, 1 << 30, 0);
    if (n == 0) return 0;
    if (n > 0) continue;
    if (errno == EINTR) continue;
    if (errno != EXDEV && errno != ENOSYS && errno != EOPNOTSUPP && errno != EINVAL && errno != EPERM) return errno;
    kernel_copy = false;
  }
  bool use_sendfile = true;
  while (use_sendfile) {
    const ssize_t n = ::sendfile(out, in, nullptr, 1 << 30);
    if (n == 0) return 0;
    if (n > 0) continue;
    if (errno == EINTR) continue;
    if (errno != EINVAL && errno != ENOSYS) return errno;
    use_sendfile = false;
  }
  char buffer[kCopyBufferBytes];
  while (true) {
    const ssize_t n = ::read(in, buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (n == 0) return 0;
    if (const int error = write_all(out, std::string_view(buffer, static_cast<std::size_t>(n))); error != 0)
      return error;
  }
}

}  // namespace

rk::expected<UniqueFd, std::string> open_checked_appimage(const std::filesystem::path& path) {
  struct stat status {};
  if (::lstat(path.c_str(), &status) != 0) return rk::unexpected(os_error_text(errno));
  if (!S_ISREG(status.st_mode)) return rk::unexpected(std::string(kNotRegularAppImage));
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
  if (!fd.valid()) return rk::unexpected(os_error_text(errno));
  unsigned char head[kSignatureBytes];
  const int read_result = read_exact(fd.get(), reinterpret_cast<char*>(head), sizeof head);
  // A file that ends early is the system library's failed exact read.
  if (read_result == -1) return rk::unexpected(std::string(kShortReadText));
  if (read_result != 0) return rk::unexpected(os_error_text(read_result));
  const bool elf = head[0] == 0x7F && head[1] == 'E' && head[2] == 'L' && head[3] == 'F';
  const bool type2 = head[8] == 0x41 && head[9] == 0x49 && head[10] == 0x02;
  if (!elf || !type2) return rk::unexpected(std::string(kNotSupportedAppImage));
  if (::lseek(fd.get(), 0, SEEK_SET) != 0) return rk::unexpected(os_error_text(errno));
  return fd;
}

std::optional<AppImageInfo> read_appimage_identity(const std::string& path) {
  if (path.empty() || path[0] != '/') return std::nullopt;
  auto fd = open_checked_appimage(path);
  if (!fd) return std::nullopt;
  struct stat status {};
  if (::fstat(fd->get(), &status) != 0) return std::nullopt;
  return AppImageInfo{path, file_identity(status)};
}

std::optional<AppImageInfo> detect_running_appimage() {
  const char* appimage = std::getenv("APPIMAGE");
  const char* appdir = std::getenv("APPDIR");
  if (appimage == nullptr || appdir == nullptr) return std::nullopt;
  std::error_code error;
  const std::filesystem::path root = std::filesystem::canonical(appdir, error);
  if (error || root == root.root_path() || !root.has_parent_path()) return std::nullopt;
  const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return std::nullopt;
  if (!path_within(exe, root / "usr" / "bin")) return std::nullopt;
  return read_appimage_identity(appimage);
}

rk::expected<void, std::string> install_appimage(const AppImageInfo& installed, const std::filesystem::path& staged,
                                                 const Download& record) {
  const std::filesystem::path target(installed.path);
  auto old_file = open_checked_appimage(target);
  if (!old_file) return rk::unexpected(std::move(old_file.error()));
  // Held until this function returns: every exit closes the file.
  if (::flock(old_file->get(), LOCK_EX | LOCK_NB) != 0) return rk::unexpected(std::string(kAppImageBusy));

  struct stat opened {};
  if (::fstat(old_file->get(), &opened) != 0) return rk::unexpected(os_error_text(errno));
  if (file_identity(opened) != installed.identity) return rk::unexpected(std::string(kAppImageChanged));
  const mode_t kept_mode = opened.st_mode & 0777;

  const std::filesystem::path folder = target.parent_path();
  if (folder.empty() || !target.has_relative_path()) return rk::unexpected(std::string(kInvalidAppImageLocation));

  auto staged_file = open_checked_appimage(staged);
  if (!staged_file) return rk::unexpected(std::move(staged_file.error()));
  auto temp = TempFile::create(folder);
  if (!temp) return rk::unexpected(std::move(temp.error()));
  if (const int error = copy_whole_file(staged_file->get(), temp->fd()); error != 0)
    return rk::unexpected(os_error_text(error));
  // The copy is checked as it lies on disk, not as it was downloaded.
  if (!verify_downloaded_file(temp->path(), record)) return rk::unexpected(std::string(kStagedFailedVerification));
  if (::fchmod(temp->fd(), kept_mode) != 0) return rk::unexpected(os_error_text(errno));
  if (auto synced = temp->sync(); !synced) return rk::unexpected(std::move(synced.error()));

  // The slow part is over: make sure nobody replaced the AppImage meanwhile.
  struct stat again {};
  if (::lstat(target.c_str(), &again) != 0) return rk::unexpected(os_error_text(errno));
  if (file_identity(again) != file_identity(opened)) return rk::unexpected(std::string(kAppImageChanged));

  if (auto moved = temp->persist(target); !moved) return rk::unexpected(std::move(moved.error()));
  temp->close();

  UniqueFd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!dir.valid()) return rk::unexpected(os_error_text(errno));
  if (const int error = sync_fd(dir.get()); error != 0) return rk::unexpected(os_error_text(error));
  return {};
}

}  // namespace update_kit::release
