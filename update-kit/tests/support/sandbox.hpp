#pragma once
// Small fixtures of the updater tests: a temporary folder removed afterwards,
// environment variables put back when a test ends, whole-file reads and
// writes, and a forked child whose result comes back through a pipe.

#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace update_kit::test {

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

// Sets (or, with nullopt, unsets) variables; restores them when dropped.
class ScopedEnv {
 public:
  ScopedEnv() = default;
  ~ScopedEnv();
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;
  void set(const std::string& name, const std::optional<std::string>& value);

 private:
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

std::string read_bytes(const std::filesystem::path& path);
void write_bytes(const std::filesystem::path& path, const std::string& bytes, mode_t mode = 0644);
mode_t file_mode(const std::filesystem::path& path);
ino_t file_inode(const std::filesystem::path& path);
// Names in `folder` that start with ".tmp".
std::vector<std::string> temp_names(const std::filesystem::path& folder);

// Runs `body` in a forked child and returns the text it produced.
std::string run_in_child(const std::function<std::string()>& body);

// Lowercase hex SHA-256 of `bytes`.
std::string sha256_hex(const std::string& bytes);

}  // namespace update_kit::test
