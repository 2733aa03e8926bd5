#include "rumble-kiln-engine/infra/file/atomic_write.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>

#include <fmt/format.h>

namespace engine::infra::file {
namespace {

using domain::preset::IoFailure;
using domain::preset::PresetError;

rk::unexpected<PresetError> io_failure(std::string action,
                                        const std::filesystem::path& path,
                                        int error_number) {
  return rk::unexpected<PresetError>(
      IoFailure{std::move(action), path.string(),
                system_error_text(error_number)});
}

// Writes every byte, retrying after interruptions and short writes. Returns 0
// or the errno of the failure.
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

// Makes the rename itself durable; a failure here loses nothing that the
// rename has not already published, so it is ignored.
void sync_folder(const std::filesystem::path& folder) {
  const std::string name = folder.empty() ? std::string(".") : folder.string();
  const int fd = ::open(name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  (void)::fsync(fd);
  (void)::close(fd);
}

}  // namespace

std::string system_error_text(int error_number) {
  if (const char* text = ::strerrordesc_np(error_number)) return text;
  return fmt::format("error {}", error_number);
}

std::filesystem::path atomic_write_temporary_path(
    const std::filesystem::path& path) {
  std::filesystem::path temporary = path;
  temporary.replace_extension("writing");
  return temporary;
}

rk::expected<void, PresetError> write_file_atomically(
    const std::filesystem::path& path, std::string_view bytes) {
  const std::filesystem::path folder = path.parent_path();
  if (!folder.empty()) {
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    if (ec) return io_failure("create", folder, ec.value());
  }
  if (!path.has_filename()) return io_failure("save", path, EISDIR);

  const std::filesystem::path temporary = atomic_write_temporary_path(path);
  const std::string temporary_name = temporary.string();
  // unlink never follows a link: a stale file or a planted link goes away.
  (void)::unlink(temporary_name.c_str());
  const int fd = ::open(temporary_name.c_str(),
                        O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                        0644);
  if (fd < 0) return io_failure("save", path, errno);

  int failure = write_all(fd, bytes);
  if (failure == 0 && ::fsync(fd) != 0) failure = errno;
  if (::close(fd) != 0 && failure == 0) failure = errno;
  if (failure == 0 &&
      ::rename(temporary_name.c_str(), path.string().c_str()) != 0) {
    failure = errno;
  }
  if (failure != 0) {
    (void)::unlink(temporary_name.c_str());
    return io_failure("save", path, failure);
  }
  sync_folder(folder);
  return {};
}

}  // namespace engine::infra::file
