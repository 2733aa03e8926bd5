#include "base/regular_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>

namespace rk {
namespace {

std::error_code error_of(int error_number) { return {error_number, std::generic_category()}; }

// Closes the descriptor on every path out.
struct Descriptor {
  int fd;
  ~Descriptor() {
    if (fd >= 0) ::close(fd);
  }
};

}  // namespace

rk::expected<std::string, std::error_code> read_regular_file(const std::filesystem::path& path, std::size_t max_bytes) {
  const Descriptor file{::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY)};
  if (file.fd < 0) return rk::unexpected(error_of(errno));
  struct stat info {};
  if (::fstat(file.fd, &info) != 0) return rk::unexpected(error_of(errno));
  if (S_ISDIR(info.st_mode)) return rk::unexpected(error_of(EISDIR));
  if (!S_ISREG(info.st_mode)) return rk::unexpected(error_of(ENOTSUP));
  if (info.st_size < 0 || static_cast<std::uintmax_t>(info.st_size) > max_bytes) {
    return rk::unexpected(error_of(EFBIG));
  }
  // The size is a hint only: the file may grow or shrink while it is read, so
  // the loop reads to the end and stops one byte past the cap.
  std::string text(static_cast<std::size_t>(info.st_size), '\0');
  std::size_t used = 0;
  for (;;) {
    if (used == text.size()) {
      if (text.size() > max_bytes) return rk::unexpected(error_of(EFBIG));
      text.resize(std::min(max_bytes + 1, std::max<std::size_t>(text.size() * 2, 4096)));
    }
    const ssize_t got = ::read(file.fd, text.data() + used, text.size() - used);
    if (got < 0) {
      if (errno == EINTR) continue;
      return rk::unexpected(error_of(errno));
    }
    if (got == 0) break;
    used += static_cast<std::size_t>(got);
  }
  if (used > max_bytes) return rk::unexpected(error_of(EFBIG));
  text.resize(used);
  return text;
}

}  // namespace rk
