#include "rumble-kiln-engine/infra/file/voice_file_read.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>

namespace engine::infra::file {
namespace {

std::error_code last_error() { return {errno, std::generic_category()}; }

// Closes the descriptor on every path out.
struct Descriptor {
  int fd;
  ~Descriptor() {
    if (fd >= 0) ::close(fd);
  }
};

}  // namespace

rk::expected<std::string, std::error_code> read_regular_file(
    const std::filesystem::path& path, std::size_t max_bytes) {
  const Descriptor file{::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY)};
  if (file.fd < 0) return rk::unexpected(last_error());
  struct stat info {};
  if (::fstat(file.fd, &info) != 0) return rk::unexpected(last_error());
  if (S_ISDIR(info.st_mode)) return rk::unexpected(std::error_code(EISDIR, std::generic_category()));
  if (!S_ISREG(info.st_mode)) return rk::unexpected(std::error_code(ENOTSUP, std::generic_category()));
  if (info.st_size < 0 || static_cast<std::uintmax_t>(info.st_size) > max_bytes) {
    return rk::unexpected(std::error_code(EFBIG, std::generic_category()));
  }
  // The size is a hint only: the file may grow or shrink while it is read, so
  // the loop reads to the end and stops one byte past the cap.
  std::string text(static_cast<std::size_t>(info.st_size), '\0');
  std::size_t used = 0;
  for (;;) {
    if (used == text.size()) {
      if (text.size() > max_bytes) return rk::unexpected(std::error_code(EFBIG, std::generic_category()));
      text.resize(std::min(max_bytes + 1, std::max<std::size_t>(text.size() * 2, 4096)));
    }
    const ssize_t got = ::read(file.fd, text.data() + used, text.size() - used);
    if (got < 0) {
      if (errno == EINTR) continue;
      return rk::unexpected(last_error());
    }
    if (got == 0) break;
    used += static_cast<std::size_t>(got);
  }
  if (used > max_bytes) return rk::unexpected(std::error_code(EFBIG, std::generic_category()));
  text.resize(used);
  return text;
}

rk::expected<domain::preset::PresetDocument, domain::preset::PresetError> read_voice_document(
    const std::filesystem::path& path) {
  const auto text = read_regular_file(path, kVoiceFileMaxBytes);
  if (!text) return rk::unexpected(domain::preset::IoFailure{"read", path.string(), text.error().message()});
  return domain::preset::preset_document_from_file_text(path, *text);
}

}  // namespace engine::infra::file
