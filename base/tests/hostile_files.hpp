#pragma once
// Entries that anyone can leave in the data folder under a name the program
// reads, each with the error the hardened reader refuses it with, and a way
// to prove that a call returns.

#include <sys/stat.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace rk_test {

struct HostileFile {
  std::string form;  // what the entry is, for the test's trace
  int error_number;  // what the reader refuses it with
};

// Makes `path` one hostile form (a FIFO without a writer, links to /dev/zero
// and /dev/urandom, a link loop, a folder, a 10 MB file): the forms of
// hostile_file_forms(), by index. Whatever was at `path` goes first.
inline void plant_hostile_file(const std::filesystem::path& path, std::size_t form) {
  namespace fs = std::filesystem;
  std::error_code ec;
  fs::remove_all(path, ec);
  fs::create_directories(path.parent_path());
  switch (form) {
    case 0: ::mkfifo(path.c_str(), 0600); break;
    case 1: fs::create_symlink("/dev/zero", path); break;
    case 2: fs::create_symlink("/dev/urandom", path); break;
    case 3: fs::create_symlink(path, path); break;
    case 4: fs::create_directory(path); break;
    default: std::ofstream(path, std::ios::binary) << std::string(std::size_t{10} << 20, '[');
  }
}

inline const std::vector<HostileFile>& hostile_file_forms() {
  static const std::vector<HostileFile> forms = {
      {"fifo", ENOTSUP},  {"link to /dev/zero", ENOTSUP}, {"link to /dev/urandom", ENOTSUP}, {"link loop", ELOOP},
      {"folder", EISDIR}, {"10 MB file", EFBIG}};
  return forms;
}

// A value nested `depth` deep in three forms: arrays, objects (each level a
// one-member object), and an unclosed run of "[".
inline std::vector<std::string> deeply_nested_values(std::size_t depth = 80000) {
  std::string objects;
  objects.reserve(depth * 7 + 1);
  for (std::size_t i = 0; i < depth; ++i) objects += "{\"a\":";
  objects += "1" + std::string(depth, '}');
  return {std::string(depth, '[') + std::string(depth, ']'), std::move(objects), std::string(depth, '[')};
}

// fn()'s result, or none when it has not returned within `limit`. A call that
// hangs is left running on its own thread, so the test fails instead of
// hanging.
template <class F>
auto finishes_within(F fn, std::chrono::milliseconds limit = std::chrono::seconds(10))
    -> std::optional<decltype(fn())> {
  using Result = decltype(fn());
  auto task = std::make_shared<std::packaged_task<Result()>>(std::move(fn));
  auto done = task->get_future();
  std::thread([task] { (*task)(); }).detach();
  if (done.wait_for(limit) != std::future_status::ready) return std::nullopt;
  return done.get();
}

}  // namespace rk_test
