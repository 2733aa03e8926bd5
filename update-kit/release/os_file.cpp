#include "update-kit/release/os_file.hpp"

#include <fcntl.h>
#include <sys/random.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

#include <fmt/format.h>

#include "base/atomic_write.hpp"

namespace update_kit::release {

std::string os_error_text(int error_number) {
  return fmt::format("{} (os error {})", rk::system_error_text(error_number), error_number);
}

std::string quoted_path(const std::filesystem::path& path) {
  std::string out = "\"";
  for (const char c : path.native()) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  out += '"';
  return out;
}

UniqueFd& UniqueFd::operator=(UniqueFd&& other) noexcept {
  if (this != &other) {
    reset();
    fd_ = other.release();
  }
  return *this;
}

int UniqueFd::release() {
  const int fd = fd_;
  fd_ = -1;
  return fd;
}

void UniqueFd::reset() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

int sync_fd(int fd) {
  while (::fsync(fd) != 0) {
    if (errno != EINTR) return errno;
  }
  return 0;
}

rk::expected<UniqueFd, std::string> open_lock_file(const std::filesystem::path& path) {
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0) return rk::unexpected(os_error_text(errno));
  return UniqueFd(fd);
}

rk::expected<void, std::string> create_folders(const std::filesystem::path& folder) {
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  if (error) return rk::unexpected(os_error_text(error.value()));
  return {};
}

FileIdentity file_identity(const struct stat& status) {
  return FileIdentity{static_cast<std::uint64_t>(status.st_dev), static_cast<std::uint64_t>(status.st_ino),
                      static_cast<std::uint64_t>(status.st_size), static_cast<std::int64_t>(status.st_mtim.tv_sec),
                      static_cast<std::int64_t>(status.st_mtim.tv_nsec)};
}

namespace {

constexpr std::string_view kNameAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
constexpr std::uint32_t kMaxNameAttempts = 65536;
constexpr std::uint32_t kReseedBeforeAttempt = 3;  // zero-based: the fourth attempt

std::mt19937_64 seeded_generator() {
  std::uint64_t seed = 0;
  if (::getrandom(&seed, sizeof seed, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof seed)) {
    seed = static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()) ^
           (static_cast<std::uint64_t>(::getpid()) << 32);
  }
  return std::mt19937_64(seed);
}

}  // namespace

rk::expected<TempFile, std::string> create_temp_file_with(const std::filesystem::path& folder,
                                                          std::mt19937_64& generator, std::uint32_t max_attempts) {
  std::uniform_int_distribution<std::size_t> pick(0, kNameAlphabet.size() - 1);
  for (std::uint32_t attempt = 0; attempt < max_attempts; ++attempt) {
    if (attempt == kReseedBeforeAttempt) {
      std::uint64_t seed = 0;
      if (::getrandom(&seed, sizeof seed, GRND_NONBLOCK) == static_cast<ssize_t>(sizeof seed)) generator.seed(seed);
    }
    std::string name = ".tmp";
    for (int i = 0; i < 6; ++i) name += kNameAlphabet[pick(generator)];
    std::filesystem::path path = folder / name;
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0) return TempFile(UniqueFd(fd), std::move(path));
    if (errno == EEXIST) continue;
    return rk::unexpected(os_error_text(errno) + " at path " + quoted_path(path));
  }
  return rk::unexpected("too many temporary files exist at path " + quoted_path(folder));
}

rk::expected<TempFile, std::string> TempFile::create(const std::filesystem::path& folder) {
  thread_local std::mt19937_64 generator = seeded_generator();
  return create_temp_file_with(folder, generator, kMaxNameAttempts);
}

TempFile::TempFile(TempFile&& other) noexcept
    : fd_(std::move(other.fd_)), path_(std::move(other.path_)), owned_(other.owned_) {
  other.owned_ = false;
}

TempFile::~TempFile() {
  fd_.reset();
  if (owned_ && !path_.empty()) ::unlink(path_.c_str());
}

rk::expected<void, std::string> TempFile::write(std::string_view bytes) {
  if (const int error = write_all(fd_.get(), bytes); error != 0)
    return rk::unexpected(os_error_text(error) + " at path " + quoted_path(path_));
  return {};
}

rk::expected<void, std::string> TempFile::sync() {
  if (const int error = sync_fd(fd_.get()); error != 0) return rk::unexpected(os_error_text(error));
  return {};
}

rk::expected<void, std::string> TempFile::persist(const std::filesystem::path& target) {
  if (::rename(path_.c_str(), target.c_str()) != 0)
    return rk::unexpected("failed to persist temporary file: " + os_error_text(errno));
  owned_ = false;
  return {};
}

}  // namespace update_kit::release
