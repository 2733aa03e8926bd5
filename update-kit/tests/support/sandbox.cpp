/*
 * Sets up throwaway state for tests on POSIX calls and undoes it in destructors. TempDir and
 * ScopedEnv each record what they changed, the folder path or the old variable values, and revert
 * it when they go out of scope. The free functions hold no state and report most file errors as
 * empty or zero results, so a test sees them as a failed comparison.
 */
#include "update-kit/tests/support/sandbox.hpp"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "update-kit/release/sha256.hpp"

namespace update_kit::test {

TempDir::TempDir() {
  // mkdtemp replaces the X's in place, so the string must be writable; the folder starts as 0700
  // and is then opened to 0755.
  std::string pattern = (std::filesystem::temp_directory_path() / "rk-updater-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp");
  path_ = pattern;
  ::chmod(path_.c_str(), 0755);
}

TempDir::~TempDir() {
  std::error_code error;
  // Folders a test made read-only must become writable again to go.
  for (auto it = std::filesystem::recursive_directory_iterator(path_, error);
       !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
    if (it->is_directory(error)) ::chmod(it->path().c_str(), 0755);
  }
  std::filesystem::remove_all(path_, error);
}

ScopedEnv::~ScopedEnv() {
  // Undoing newest first matters when one name was set twice: the value from before the first set
  // is written last.
  for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
    if (it->second) {
      ::setenv(it->first.c_str(), it->second->c_str(), 1);
    } else {
      ::unsetenv(it->first.c_str());
    }
  }
}

void ScopedEnv::set(const std::string& name, const std::optional<std::string>& value) {
  const char* old = std::getenv(name.c_str());
  saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
  if (value) {
    ::setenv(name.c_str(), value->c_str(), 1);
  } else {
    ::unsetenv(name.c_str());
  }
}

std::string read_bytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

void write_bytes(const std::filesystem::path& path, const std::string& bytes, mode_t mode) {
  {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
  }
  ::chmod(path.c_str(), mode);
}

mode_t file_mode(const std::filesystem::path& path) {
  // lstat looks at a symlink itself, not its target; the zeroed struct gives mode 0 when the path
  // is missing.
  struct stat st {};
  ::lstat(path.c_str(), &st);
  return st.st_mode & 07777;
}

ino_t file_inode(const std::filesystem::path& path) {
  struct stat st {};
  ::lstat(path.c_str(), &st);
  return st.st_ino;
}

std::vector<std::string> temp_names(const std::filesystem::path& folder) {
  std::vector<std::string> names;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
    const std::string name = entry.path().filename().string();
    if (name.starts_with(".tmp")) names.push_back(name);
  }
  return names;
}

std::string run_in_child(const std::function<std::string()>& body) {
  int fds[2];
  if (::pipe(fds) != 0) throw std::runtime_error("pipe");
  // Changes `body` makes to memory or the environment stay in the child.
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(fds[0]);
    const std::string text = body();
    const ssize_t ignored = ::write(fds[1], text.data(), text.size());
    (void)ignored;
    ::_exit(0);
  }
  ::close(fds[1]);
  std::string text;
  char buffer[4096];
  ssize_t n = 0;
  while ((n = ::read(fds[0], buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<std::size_t>(n));
  ::close(fds[0]);
  // Reaped after the pipe is drained, because a child writing more than the pipe holds would block
  // until someone reads.
  int status = 0;
  ::waitpid(pid, &status, 0);
  return text;
}

std::string sha256_hex(const std::string& bytes) {
  release::Sha256 digest;
  digest.update(bytes);
  return digest.finish_hex();
}

}  // namespace update_kit::test
