#pragma once
// Fixtures of the state tests: a fresh data folder for the test's life, file
// helpers and a child process runner.

#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

#include "rumble-kiln-engine/domain/rack/rack_state.hpp"

namespace rumble_kiln::state::test {

// Points RUMBLE_KILN_DATA_HOME at a fresh temporary folder; restores the
// variable and removes the folder afterwards.
class DataHome {
 public:
  DataHome() {
    std::string pattern = (std::filesystem::temp_directory_path() / "rk-state-XXXXXX").string();
    root_ = ::mkdtemp(pattern.data());
    if (const char* old = std::getenv("RUMBLE_KILN_DATA_HOME")) saved_ = old;
    ::setenv("RUMBLE_KILN_DATA_HOME", root_.c_str(), 1);
  }
  ~DataHome() {
    if (saved_) {
      ::setenv("RUMBLE_KILN_DATA_HOME", saved_->c_str(), 1);
    } else {
      ::unsetenv("RUMBLE_KILN_DATA_HOME");
    }
    std::error_code ec;
    std::filesystem::remove_all(root_, ec);
  }
  DataHome(const DataHome&) = delete;
  DataHome& operator=(const DataHome&) = delete;

  const std::filesystem::path& root() const { return root_; }
  std::filesystem::path data() const { return root_ / "Velmora Software" / "Rumble Kiln"; }
  std::filesystem::path bank() const { return data() / "presets"; }

 private:
  std::filesystem::path root_;
  std::optional<std::string> saved_;
};

// The default rack at another master level, so saved versions tell apart.
inline engine::domain::rack::RackState rack_at(float level_db) {
  auto r = engine::domain::rack::default_rack_state();
  r.level_db = level_db;
  return r;
}

inline std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void write_file(const std::filesystem::path& path, const std::string& bytes) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

// Runs `body` in a forked child and returns its exit status (-1 when it did
// not exit normally). The child never returns into the test.
template <class Body>
int in_child(Body&& body) {
  const pid_t pid = ::fork();
  if (pid == 0) ::_exit(body());
  int status = 0;
  if (pid < 0 || ::waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace rumble_kiln::state::test
