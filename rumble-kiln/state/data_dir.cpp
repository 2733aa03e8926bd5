/*
 * Finds the program's data folder and wraps the file steps so that each failure comes back as a
 * PresetError naming the action, the path and the cause. Folder lookup takes its inputs through
 * DataDirSources, so a caller can replace the environment and the account database. Reading goes
 * through the engine's bounded read and then the UTF-8 check, while creating and writing hand over
 * to the rk functions and convert their errors.
 */
#include "rumble-kiln/state/data_dir.hpp"

#include <pwd.h>
#include <unicode/utf8.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

#include "rumble-kiln-engine/infra/file/voice_file_read.hpp"

namespace rumble_kiln::state {

namespace fs = std::filesystem;

namespace {

const char* process_env(const char* name) { return std::getenv(name); }

std::optional<std::string> account_home_from_passwd() {
  std::vector<char> buffer(16384);
  passwd entry{};
  passwd* found = nullptr;
  // getpwuid_r returns 0 with a null result when the user has no entry, so both must be checked.
  if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr ||
      found->pw_dir == nullptr) {
    return std::nullopt;
  }
  // Copied because pw_dir points into the local buffer, which ends with this function.
  return std::string(found->pw_dir);
}

}  // namespace

bool is_valid_utf8(std::string_view text) {
  const auto* s = reinterpret_cast<const std::uint8_t*>(text.data());
  const auto length = static_cast<std::int64_t>(text.size());
  std::int64_t i = 0;
  while (i < length) {
    UChar32 c;
    // Moves i past one character and makes c negative for a malformed sequence. The explicit
    // length lets zero bytes inside the text pass as ordinary characters.
    U8_NEXT(s, i, length, c);
    if (c < 0) return false;
  }
  return true;
}

fs::path resolve_data_dir() { return resolve_data_dir(DataDirSources{process_env, account_home_from_passwd}); }

fs::path resolve_data_dir(const DataDirSources& sources) {
  // An unset variable and a missing env function both read as empty, so the checks below treat
  // them alike.
  const auto env = [&](const char* name) -> std::string {
    const char* value = sources.env != nullptr ? sources.env(name) : nullptr;
    return value != nullptr ? std::string(value) : std::string();
  };
  const auto absolute = [](const std::string& value) { return !value.empty() && value[0] == '/'; };
  fs::path base;
  if (const std::string own = env("RUMBLE_KILN_DATA_HOME"); absolute(own)) {
    base = own;
  } else if (const std::string xdg = env("XDG_DATA_HOME"); absolute(xdg)) {
    base = xdg;
  } else {
    std::string home = env("HOME");
    // The account database is asked only when neither override applied and HOME gave nothing.
    if (home.empty() && sources.account_home != nullptr) home = sources.account_home().value_or(std::string());
    base = home.empty() ? fs::path(".") : fs::path(home) / ".local" / "share";
  }
  return base / "Velmora Software" / "Rumble Kiln";
}

std::string display_path(const fs::path& path) {
  const std::string& raw = path.native();
  if (is_valid_utf8(raw)) return raw;
  std::string out;
  const auto* s = reinterpret_cast<const std::uint8_t*>(raw.data());
  const auto length = static_cast<std::int64_t>(raw.size());
  // Copies valid characters byte for byte and puts one U+FFFD for each malformed sequence, so "a",
  // 0xFF, "b" becomes "a", U+FFFD, "b". U8_NEXT moves on after an error too, so the loop ends.
  for (std::int64_t i = 0; i < length;) {
    const std::int64_t start = i;
    UChar32 c;
    U8_NEXT(s, i, length, c);
    if (c < 0) {
      out += "\xEF\xBF\xBD";
    } else {
      out.append(raw, static_cast<std::size_t>(start), static_cast<std::size_t>(i - start));
    }
  }
  return out;
}

PresetError persist_error_new(std::string_view action, const fs::path& path, std::string message) {
  return PersistError{std::string(action), display_path(path), std::move(message)};
}

PresetError persist_error_from(const rk::FileError& error) {
  return PersistError{error.action, display_path(error.path), error.message};
}

rk::expected<void, PresetError> create_data_folder(const fs::path& folder) {
  if (auto created = rk::create_folders(folder); !created) return rk::unexpected(persist_error_from(created.error()));
  return {};
}

rk::expected<void, PresetError> write_file_atomically(const fs::path& path, std::string_view bytes) {
  // The rk:: qualifier matters: this function has the same name and parameter types, and an
  // unqualified call could find it again.
  if (auto written = rk::write_file_atomically(path, bytes); !written) {
    return rk::unexpected(persist_error_from(written.error()));
  }
  return {};
}

rk::expected<std::string, PresetError> checked_utf8(const fs::path& path, std::string bytes) {
  if (!is_valid_utf8(bytes)) return rk::unexpected(persist_error_new("read", path, std::string(kNotUtf8)));
  return bytes;
}

rk::expected<std::string, PresetError> read_utf8_file(const fs::path& path, bool* missing) {
  auto bytes = engine::infra::file::read_regular_file(path, engine::infra::file::kVoiceFileMaxBytes);
  // Written on success as well, as false, so the caller's old value never lingers. Other read
  // failures also give false, which lets a caller tell an absent file from an unreadable one.
  if (missing != nullptr) *missing = !bytes && bytes.error() == std::errc::no_such_file_or_directory;
  if (!bytes) return rk::unexpected(persist_error_new("read", path, bytes.error().message()));
  return checked_utf8(path, std::move(*bytes));
}

}  // namespace rumble_kiln::state
