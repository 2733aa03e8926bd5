/*
 * Finds the user's voice folder and lists the voice files in it. The folder is worked out from the
 * environment on each call, with the account database as a fallback; the listing then filters
 * directory entries by name and sorts them by a lower-cased key made with ICU. Failures travel as
 * values holding the action and path, until list_voice_bank_or_empty turns them into an empty
 * list.
 */
#include "rumble-kiln/plugin/programs/voice_bank.hpp"

#include <pwd.h>
#include <unicode/ustring.h>
#include <unicode/utf8.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <system_error>

namespace rumble_kiln::plugin::programs {

namespace preset = engine::domain::preset;
namespace fs = std::filesystem;

namespace {

// The variable's value when it is set, not empty and absolute.
const char* absolute_env(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && value[0] == '/' ? value : nullptr;
}

fs::path user_data_dir() {
  if (const char* xdg = absolute_env("XDG_DATA_HOME")) return xdg;
  const char* home = std::getenv("HOME");
  if (home == nullptr || home[0] == '\0') {
    // The record belongs to the C library and a later lookup may overwrite it, so pw_dir is copied
    // into a path right away.
    const passwd* account = getpwuid(getuid());
    home = account != nullptr ? account->pw_dir : nullptr;
  }
  if (home != nullptr && home[0] != '\0') return fs::path(home) / ".local" / "share";
  return ".";
}

bool valid_utf8(const std::string& text) {
  const auto* s = reinterpret_cast<const std::uint8_t*>(text.data());
  const auto length = static_cast<std::int32_t>(text.size());
  for (std::int32_t i = 0; i < length;) {
    UChar32 c;
    // Moves i past the sequence it reads and sets c negative when that sequence is ill-formed.
    U8_NEXT(s, i, length, c);
    if (c < 0) return false;
  }
  return true;
}

// Full, language-independent lower-casing of valid UTF-8.
std::string lower_case(const std::string& text) {
  UErrorCode status = U_ZERO_ERROR;
  std::int32_t units = 0;
  // With no destination this call only measures: it sets units and reports an overflow in status,
  // which must be cleared because ICU functions do nothing when handed a failure status.
  u_strFromUTF8(nullptr, 0, &units, text.data(), static_cast<std::int32_t>(text.size()), &status);
  std::u16string wide(static_cast<std::size_t>(units), u'\0');
  status = U_ZERO_ERROR;
  u_strFromUTF8(wide.data(), units, nullptr, text.data(), static_cast<std::int32_t>(text.size()), &status);
  if (U_FAILURE(status)) return text;
  // Lower-casing can lengthen text: U+0130 is one unit and becomes two.
  std::u16string lower(wide.size() * 3 + 1, u'\0');
  status = U_ZERO_ERROR;
  const std::int32_t lower_units =
      u_strToLower(lower.data(), static_cast<std::int32_t>(lower.size()), wide.data(), units, "", &status);
  if (U_FAILURE(status)) return text;
  // A UTF-16 unit needs at most three UTF-8 bytes; a surrogate pair needs four for its two units.
  std::string out(static_cast<std::size_t>(lower_units) * 3 + 1, '\0');
  std::int32_t bytes = 0;
  status = U_ZERO_ERROR;
  u_strToUTF8(out.data(), static_cast<std::int32_t>(out.size()), &bytes, lower.data(), lower_units, &status);
  if (U_FAILURE(status)) return text;
  out.resize(static_cast<std::size_t>(bytes));
  return out;
}

PresetError io_error(const char* action, const fs::path& path, const std::error_code& ec) {
  return preset::IoFailure{action, path.string(), ec.message()};
}

}  // namespace

fs::path resolve_data_dir() {
  const char* own = absolute_env("RUMBLE_KILN_DATA_HOME");
  const fs::path base = own != nullptr ? fs::path(own) : user_data_dir();
  return base / "Velmora Software" / "Rumble Kiln";
}

fs::path presets_dir() { return resolve_data_dir() / "presets"; }

rk::expected<std::vector<BankEntry>, PresetError> list_voice_bank(const fs::path& folder) {
  std::error_code ec;
  fs::directory_iterator it(folder, ec);
  if (ec) return rk::unexpected(io_error("list", folder, ec));
  const std::string extension = kVoiceFileExtension;
  struct Keyed {
    std::string key;
    BankEntry entry;
  };
  std::vector<Keyed> kept;
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) return rk::unexpected(io_error("list", folder, ec));
    const std::string file = it->path().filename().string();
    // The size test comes first because the subtraction below would wrap for a shorter name.
    if (file.size() < extension.size() || !valid_utf8(file)) continue;
    if (file.compare(file.size() - extension.size(), extension.size(), extension) != 0) continue;
    std::string name = file.substr(0, file.size() - extension.size());
    std::string key = lower_case(name);
    kept.push_back({std::move(key), {std::move(name), folder / file}});
  }
  // A failed increment turns the iterator into the end one and leaves the loop, so without this
  // check a partial list would pass as a whole one.
  if (ec) return rk::unexpected(io_error("list", folder, ec));
  std::stable_sort(kept.begin(), kept.end(), [](const Keyed& a, const Keyed& b) {
    // Names differing only in case share a key: "Bass" and "bass" fall through to the byte
    // comparison, which puts "Bass" first whatever order the directory gave.
    if (a.key != b.key) return a.key < b.key;
    return a.entry.name < b.entry.name;
  });
  std::vector<BankEntry> entries;
  entries.reserve(kept.size());
  for (auto& k : kept) entries.push_back(std::move(k.entry));
  return entries;
}

std::vector<BankEntry> list_voice_bank_or_empty() {
  auto listed = list_voice_bank(presets_dir());
  return listed ? std::move(*listed) : std::vector<BankEntry>{};
}

}  // namespace rumble_kiln::plugin::programs
