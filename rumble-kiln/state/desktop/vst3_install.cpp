#include "rumble-kiln/state/desktop/vst3_install.hpp"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <system_error>

#include <nlohmann/json.hpp>

#include "base/json_depth.hpp"
#include "base/number_text.hpp"
#include "rumble-kiln/state/data_dir.hpp"
#include "rumble-kiln/state/desktop/process.hpp"

namespace rumble_kiln::state::desktop {

namespace {

namespace fs = std::filesystem;

constexpr std::string_view kRedirected = "The VST3 installation path is redirected.";
constexpr std::string_view kIncomplete = "The packaged VST3 bundle is incomplete.";
constexpr std::string_view kForeign =
    "Another installation owns this VST3 folder. Remove the existing plug-in with its installer and reopen the "
    "Store app.";
constexpr std::string_view kNonRegular = "Unexpected non-regular VST3 bundle entry.";

using Step = rk::expected<void, std::string>;
rk::unexpected<std::string> fail(std::string_view text) { return rk::unexpected(std::string(text)); }
rk::unexpected<std::string> fail_errno(int error) { return rk::unexpected(errno_text(error)); }

// Descriptors closed on every path out.
struct Fd {
  int fd = -1;
  explicit Fd(int f) : fd(f) {}
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
};

enum class Presence { absent, present };

// The path's own status, a final link not followed.
rk::expected<Presence, std::string> probe_install_path(const fs::path& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) {
    if (errno == ENOENT) return Presence::absent;
    return fail_errno(errno);
  }
  if (S_ISLNK(st.st_mode)) return fail(kRedirected);
  return Presence::present;
}

bool is_regular_no_follow(const fs::path& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool is_regular_following(const fs::path& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// A whole file, opened without following a final link.
rk::expected<std::string, std::string> read_text_no_follow(const fs::path& path) {
  Fd f(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
  if (f.fd < 0) return fail_errno(errno);
  struct stat st {};
  if (::fstat(f.fd, &st) != 0) return fail_errno(errno);
  if (!S_ISREG(st.st_mode)) return fail(kNonRegular);
  std::string text;
  char buffer[8192];
  for (;;) {
    const ssize_t n = ::read(f.fd, buffer, sizeof buffer);
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail_errno(errno);
    }
    text.append(buffer, static_cast<std::size_t>(n));
  }
  return text;
}

Step write_new_file(const fs::path& path, std::string_view bytes, mode_t mode) {
  Fd f(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode));
  if (f.fd < 0) return fail_errno(errno);
  while (!bytes.empty()) {
    const ssize_t n = ::write(f.fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail_errno(errno);
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  if (::close(std::exchange(f.fd, -1)) != 0) return fail_errno(errno);
  return {};
}

// Whether the folder is ours: absent is not ours; present needs our marker.
rk::expected<bool, std::string> check_folder_ownership(const fs::path& folder, std::string_view marker_text) {
  auto folder_state = probe_install_path(folder);
  if (!folder_state) return rk::unexpected(folder_state.error());
  if (*folder_state == Presence::absent) return false;
  const fs::path marker = folder / kOwnershipMarkerFile;
  auto marker_state = probe_install_path(marker);
  if (!marker_state) return rk::unexpected(marker_state.error());
  if (*marker_state == Presence::absent) return fail(kForeign);
  auto text = read_text_no_follow(marker);
  if (!text) return rk::unexpected(text.error());
  if (*text != marker_text) return fail(kForeign);
  return true;
}

// Copies the tree entry by entry; links and special files are refused.
Step copy_bundle_tree(const fs::path& from, const fs::path& to) {
  std::error_code ec;
  fs::directory_iterator it(from, ec);
  if (ec) return fail_errno(ec.value());
  for (const fs::directory_iterator end; it != end; it.increment(ec)) {
    if (ec) return fail_errno(ec.value());
    const fs::path source = it->path();
    const fs::path target = to / source.filename();
    struct stat st {};
    if (::lstat(source.c_str(), &st) != 0) return fail_errno(errno);
    if (S_ISREG(st.st_mode)) {
      auto bytes = read_text_no_follow(source);
      if (!bytes) return rk::unexpected(bytes.error());
      if (auto w = write_new_file(target, *bytes, st.st_mode & 07777); !w) return w;
    } else if (S_ISDIR(st.st_mode)) {
      if (::mkdir(target.c_str(), 0777) != 0) return fail_errno(errno);
      if (auto copied = copy_bundle_tree(source, target); !copied) return copied;
    } else {
      return fail(kNonRegular);
    }
  }
  if (ec) return fail_errno(ec.value());
  return {};
}

Step remove_tree(const fs::path& path) {
  std::error_code ec;
  fs::remove_all(path, ec);  // removes links themselves, never what they name
  if (ec) return fail_errno(ec.value());
  return {};
}

// The source build description, checked: its text.
rk::expected<std::string, std::string> read_build_description(const fs::path& contents, std::string_view app_id,
                                                              std::string_view stem) {
  const fs::path file = contents / "Resources" / "build.json";
  auto text = read_utf8_file(file);
  if (!text) return rk::unexpected(engine::domain::preset::fmt_preset_error(text.error()));
  if (const auto too_deep = rk::json_too_deep(*text)) return rk::unexpected(rk::json_depth_error_text(*too_deep));
  nlohmann::json doc;
  try {
    doc = nlohmann::json::parse(*text);
  } catch (const nlohmann::json::exception& e) {
    return rk::unexpected(std::string(e.what()));
  }
  const auto member_is = [&](const char* key, std::string_view value) {
    const auto found = doc.find(key);
    return found != doc.end() && found->is_string() && found->get_ref<const std::string&>() == value;
  };
  if (!doc.is_object() || !member_is("schema", kBundleSchema) || !member_is("product", app_id) ||
      !member_is("platform", kBundlePlatform))
    return fail(kIncomplete);
  if (!is_regular_following(contents / kBundleArchFolder / (std::string(stem) + ".so"))) return fail(kIncomplete);
  return std::move(*text);
}

bool valid_stem(std::string_view stem) {
  if (stem.empty()) return false;
  for (const char c : stem)
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) return false;
  return true;
}

// The staging folder, removed on every way out unless renamed into place.
struct Staging {
  fs::path path;
  ~Staging() {
    if (!path.empty()) {
      std::error_code ec;
      fs::remove_all(path, ec);
    }
  }
};

rk::expected<fs::path, std::string> install_locked(const fs::path& source_contents, const std::string& description,
                                                   std::string_view stem, const fs::path& target,
                                                   const InstallSeams& seams) {
  const auto rename = seams.rename != nullptr ? seams.rename : &::rename;
  const std::string marker = ownership_marker_text(stem);
  const fs::path previous = target / kPreviousContents;
  const fs::path contents = target / "Contents";
  auto previous_ours = check_folder_ownership(previous, marker);
  if (!previous_ours) return rk::unexpected(previous_ours.error());
  auto contents_ours = check_folder_ownership(contents, marker);
  if (!contents_ours) return rk::unexpected(contents_ours.error());
  auto contents_state = probe_install_path(contents);
  if (!contents_state) return rk::unexpected(contents_state.error());
  if (*previous_ours && *contents_state == Presence::absent) {
    // An install that stopped between its renames: put the old contents back.
    if (rename(previous.c_str(), contents.c_str()) != 0) return fail_errno(errno);
  }
  const fs::path installed_binary = contents / kBundleArchFolder / (std::string(stem) + ".so");
  if (is_regular_no_follow(installed_binary)) {
    auto installed = read_text_no_follow(contents / "Resources" / "build.json");
    if (installed && *installed == description) return target;
  }
  auto previous_state = probe_install_path(previous);
  if (!previous_state) return rk::unexpected(previous_state.error());
  if (*previous_state == Presence::present)
    if (auto removed = remove_tree(previous); !removed) return rk::unexpected(removed.error());

  Staging staging;
  std::string pattern = (target / ".store-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) return fail_errno(errno);
  staging.path = pattern;
  if (auto copied = copy_bundle_tree(source_contents, staging.path); !copied) return rk::unexpected(copied.error());
  if (auto marked = write_new_file(staging.path / kOwnershipMarkerFile, marker, 0666); !marked)
    return rk::unexpected(marked.error());

  contents_state = probe_install_path(contents);
  if (!contents_state) return rk::unexpected(contents_state.error());
  bool moved_aside = false;
  if (*contents_state == Presence::present) {
    if (rename(contents.c_str(), previous.c_str()) != 0) return fail_errno(errno);
    moved_aside = true;
  }
  if (rename(staging.path.c_str(), contents.c_str()) != 0) {
    const int first = errno;
    if (moved_aside && rename(previous.c_str(), contents.c_str()) != 0) return fail_errno(errno);
    return fail_errno(first);
  }
  staging.path.clear();
  if (moved_aside)
    if (auto removed = remove_tree(previous); !removed) return rk::unexpected(removed.error());
  return target;
}

}  // namespace

std::string bundle_name(std::string_view stem) { return std::string(stem) + ".vst3"; }
std::string ownership_marker_text(std::string_view stem) { return "velmora-software." + std::string(stem); }

rk::expected<fs::path, std::string> install_vst3_bundle_from(const fs::path& program_folder, std::string_view app_id,
                                                             std::string_view stem, const fs::path& chosen,
                                                             const InstallSeams& seams) {
  if (!valid_stem(stem)) return fail("Invalid packaged instrument name.");
  if (program_folder.empty()) return fail("Could not locate the installed Store package.");
  const std::string name = bundle_name(stem);
  const fs::path source_contents = program_folder / "plugins" / name / "Contents";
  fs::path last = chosen.filename();
  if (last.empty()) last = chosen.parent_path().filename();  // "…/Folder/" names Folder
  const bool chosen_is_bundle = is_valid_utf8(last.string()) && base::equals_ignoring_ascii_case(last.string(), name);
  const fs::path target = chosen_is_bundle ? chosen : chosen / name;

  const auto prefixed = [](std::string text) { return rk::unexpected("VST3 export failed: " + text); };
  auto description = read_build_description(source_contents, app_id, stem);
  if (!description) return prefixed(description.error());
  std::error_code ec;
  fs::create_directories(target, ec);
  if (ec) return prefixed(errno_text(ec.value()));
  for (const fs::path& p : {target, target / kInstallLockFile})
    if (auto probed = probe_install_path(p); !probed) return prefixed(probed.error());

  // O_NOFOLLOW: a link put in place after the probe is refused, not followed.
  Fd lock(::open((target / kInstallLockFile).c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0666));
  if (lock.fd < 0) return prefixed(errno == ELOOP ? std::string(kRedirected) : errno_text(errno));
  int locked;
  do {
    locked = ::flock(lock.fd, LOCK_EX);
  } while (locked != 0 && errno == EINTR);
  if (locked != 0) return prefixed(errno_text(errno));
  auto installed = install_locked(source_contents, *description, stem, target, seams);
  if (!installed) return prefixed(installed.error());
  return installed;
}

rk::expected<fs::path, std::string> vst3_bundle_installer(std::string_view app_id, std::string_view stem,
                                                          const fs::path& chosen) {
  if (!valid_stem(stem)) return fail("Invalid packaged instrument name.");
  std::error_code ec;
  const fs::path program = fs::read_symlink("/proc/self/exe", ec);
  if (ec) return fail_errno(ec.value());
  return install_vst3_bundle_from(program.parent_path(), app_id, stem, chosen);
}

}  // namespace rumble_kiln::state::desktop
