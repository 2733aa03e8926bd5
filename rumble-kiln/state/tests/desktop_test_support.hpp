#pragma once
// Fixtures of the desktop tests: a temporary folder that stands first in PATH
// for the test's life, with stand-in commands that record their arguments.
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "rumble-kiln/state/tests/state_test_support.hpp"

namespace rumble_kiln::state::test {

class StubPath {
 public:
  // `keep_system`: /usr/bin and /bin stay in PATH after the stubs.
  explicit StubPath(bool keep_system = false) {
    std::string pattern = (std::filesystem::temp_directory_path() / "rk-stubs-XXXXXX").string();
    dir_ = ::mkdtemp(pattern.data());
    if (const char* old = std::getenv("PATH")) saved_ = old;
    const std::string value = keep_system ? dir_.string() + ":/usr/bin:/bin" : dir_.string();
    ::setenv("PATH", value.c_str(), 1);
  }
  ~StubPath() {
    if (saved_) ::setenv("PATH", saved_->c_str(), 1);
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  StubPath(const StubPath&) = delete;
  StubPath& operator=(const StubPath&) = delete;

  const std::filesystem::path& dir() const { return dir_; }
  // The file a stub's arguments go to, one "<arg>" a line.
  std::filesystem::path record_of(const std::string& name) const { return dir_ / (name + ".args"); }

  // A shell stand-in for `name` that records its arguments (to a temporary
  // file renamed into place, so a reader never sees half of them), prints
  // `out` and exits with `status`.
  void add(const std::string& name, int status, const std::string& out = "") const {
    const auto record = record_of(name).string();
    std::string body = "#!/bin/sh\nfor a in \"$@\"; do printf '<%s>\\n' \"$a\"; done > '" + record + ".tmp'\n";
    body += "/bin/mv '" + record + ".tmp' '" + record + "'\n";
    if (!out.empty()) body += "printf '%s' '" + out + "'\n";
    body += "exit " + std::to_string(status) + "\n";
    const auto path = dir_ / name;
    write_file(path, body);
    ::chmod(path.c_str(), 0755);
  }

  // The recorded arguments, or nothing when the stub has not run.
  std::optional<std::vector<std::string>> args_of(const std::string& name) const {
    const auto path = record_of(name);
    if (!std::filesystem::exists(path)) return std::nullopt;
    std::vector<std::string> args;
    const std::string text = read_file(path);
    std::size_t at = 0;
    while (at < text.size()) {
      const std::size_t end = text.find(">\n", at);
      if (end == std::string::npos) break;
      args.push_back(text.substr(at + 1, end - at - 1));
      at = end + 2;
    }
    return args;
  }

 private:
  std::filesystem::path dir_;
  std::optional<std::string> saved_;
};

}  // namespace rumble_kiln::state::test
