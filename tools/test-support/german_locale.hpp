#pragma once
// Test helper: a German numeric locale (decimal comma) for tests proving that
// number text never follows the process locale.
#include <unistd.h>

#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace test_support {

// Puts a German LC_NUMERIC (decimal comma) in force for the process: the
// installed one, or else one compiled from the system's locale sources into a
// temporary folder. active() is false when neither is possible. Restores the
// previous numeric locale on destruction.
class GermanNumericLocale {
 public:
  GermanNumericLocale() : previous_(std::setlocale(LC_NUMERIC, nullptr)) {
    if (try_set()) return;
    namespace fs = std::filesystem;
    std::error_code ec;
    dir_ = fs::temp_directory_path(ec) / ("rk-locale-" + std::to_string(::getpid()));
    fs::create_directories(dir_, ec);
    const fs::path source = dir_ / "numeric.src";
    std::ofstream(source) << "LC_NUMERIC\ncopy \"de_DE\"\nEND LC_NUMERIC\n";
    const std::string command =
        "localedef -c -i '" + source.string() + "' -f UTF-8 '" + (dir_ / "de_DE.UTF-8").string() + "' >/dev/null 2>&1";
    // Exits 1 with warnings for the categories left out; the result decides.
    (void)std::system(command.c_str());
    const char* old = std::getenv("LOCPATH");
    had_locpath_ = old != nullptr;
    if (old) old_locpath_ = old;
    ::setenv("LOCPATH", dir_.c_str(), 1);
    try_set();
  }
  ~GermanNumericLocale() {
    std::setlocale(LC_NUMERIC, previous_.c_str());
    if (dir_.empty()) return;
    if (had_locpath_) {
      ::setenv("LOCPATH", old_locpath_.c_str(), 1);
    } else {
      ::unsetenv("LOCPATH");
    }
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  bool active() const { return active_; }

 private:
  bool try_set() {
    for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "de_DE"}) {
      if (std::setlocale(LC_NUMERIC, name)) return active_ = true;
    }
    return false;
  }

  std::string previous_;
  bool active_ = false;
  std::filesystem::path dir_;
  std::string old_locpath_;
  bool had_locpath_ = false;
};

}  // namespace test_support
