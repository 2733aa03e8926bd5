#pragma once
// Entries that anyone can drop into a voice bank under a voice file's name,
// each with the error a read must give, and a way to prove a call returns.

#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "base/tests/hostile_files.hpp"

namespace infra_test {

struct HostileEntry {
  std::string name;  // the voice name; the file is name + ".rkpreset.json"
  int error_number;  // what the reader refuses it with
};

// Creates, in `folder`, a FIFO, a link to /dev/zero, a 5 MiB file and a folder.
inline std::vector<HostileEntry> plant_hostile_voice_files(const std::filesystem::path& folder) {
  namespace fs = std::filesystem;
  fs::create_directories(folder);
  const auto file = [&](const char* name) { return folder / (std::string(name) + ".rkpreset.json"); };
  ::mkfifo(file("Fifo").c_str(), 0600);
  fs::create_symlink("/dev/zero", file("Zero"));
  std::ofstream(file("Huge"), std::ios::binary) << std::string(std::size_t{5} << 20, ' ');
  fs::create_directory(file("Folder"));
  return {{"Fifo", ENOTSUP}, {"Zero", ENOTSUP}, {"Huge", EFBIG}, {"Folder", EISDIR}};
}

using rk_test::finishes_within;

}  // namespace infra_test
