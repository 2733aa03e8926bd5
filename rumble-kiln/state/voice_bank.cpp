#include "rumble-kiln/state/voice_bank.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <unicode/ustring.h>
#include <unicode/utf8.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "rumble-kiln-engine/domain/preset/factory_voices.hpp"
#include "rumble-kiln-engine/domain/preset/rack_conversion.hpp"
#include "rumble-kiln-engine/domain/preset/voice_name.hpp"

namespace rumble_kiln::state {

namespace fs = std::filesystem;
namespace preset = engine::domain::preset;

namespace {

rk::unexpected<PresetError> failure(std::string_view action, const fs::path& path, int error_number) {
  return rk::unexpected(persist_error_new(action, path, rk::system_error_text(error_number)));
}

// Holds the bank lock from construction to destruction.
class BankLock {
 public:
  explicit BankLock(const fs::path& path) : path_(path) {}
  ~BankLock() {
    if (fd_ >= 0) ::close(fd_);
  }
  BankLock(const BankLock&) = delete;
  BankLock& operator=(const BankLock&) = delete;

  rk::expected<void, PresetError> take() {
    fd_ = ::open(path_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0666);
    if (fd_ < 0) return failure("open", path_, errno);
    while (::flock(fd_, LOCK_EX) != 0) {
      if (errno == EINTR) continue;
      const int error_number = errno;
      ::close(fd_);
      fd_ = -1;
      return failure("lock", path_, error_number);
    }
    return {};
  }

 private:
  fs::path path_;
  int fd_ = -1;
};

}  // namespace

fs::path presets_dir() { return resolve_data_dir() / "presets"; }

std::string presets_dir_display() { return display_path(presets_dir()); }

fs::path voice_file_path(std::string_view name) {
  return presets_dir() / (preset::clean_voice_name(name) + std::string(kVoiceFileExtension));
}

std::string lower_case(std::string_view text) {
  const std::string input(text);
  UErrorCode status = U_ZERO_ERROR;
  std::int32_t units = 0;
  u_strFromUTF8(nullptr, 0, &units, input.data(), static_cast<std::int32_t>(input.size()), &status);
  std::u16string wide(static_cast<std::size_t>(units), u'\0');
  status = U_ZERO_ERROR;
  u_strFromUTF8(wide.data(), units, nullptr, input.data(), static_cast<std::int32_t>(input.size()), &status);
  if (U_FAILURE(status)) return input;
  // Full lower-casing grows a string by at most three units per unit.
  std::u16string lower(wide.size() * 3 + 1, u'\0');
  status = U_ZERO_ERROR;
  const std::int32_t lower_units =
      u_strToLower(lower.data(), static_cast<std::int32_t>(lower.size()), wide.data(), units, "", &status);
  if (U_FAILURE(status)) return input;
  std::string out(static_cast<std::size_t>(lower_units) * 3 + 1, '\0');
  std::int32_t bytes = 0;
  status = U_ZERO_ERROR;
  u_strToUTF8(out.data(), static_cast<std::int32_t>(out.size()), &bytes, lower.data(), lower_units, &status);
  if (U_FAILURE(status)) return input;
  out.resize(static_cast<std::size_t>(bytes));
  return out;
}

rk::expected<std::vector<BankEntry>, PresetError> list_voice_bank(const fs::path& folder) {
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) return failure("list", folder, errno);
  struct Keyed {
    std::string key;
    BankEntry entry;
  };
  std::vector<Keyed> kept;
  for (;;) {
    errno = 0;
    const dirent* entry = ::readdir(dir);
    if (entry == nullptr) {
      const int error_number = errno;
      ::closedir(dir);
      if (error_number != 0) return failure("list", folder, error_number);
      break;
    }
    const std::string_view file = entry->d_name;
    if (file == "." || file == "..") continue;
    if (file.size() < kVoiceFileExtension.size() || !file.ends_with(kVoiceFileExtension)) continue;
    if (!is_valid_utf8(file)) continue;
    std::string name(file.substr(0, file.size() - kVoiceFileExtension.size()));
    std::string key = lower_case(name);
    kept.push_back({std::move(key), {std::move(name), folder / file}});
  }
  std::stable_sort(kept.begin(), kept.end(), [](const Keyed& a, const Keyed& b) {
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

std::optional<std::string> find_existing_voice_name(std::string_view name) {
  const std::string wanted = lower_case(voice_file_path(name).string());
  for (const BankEntry& entry : list_voice_bank_or_empty()) {
    if (lower_case(entry.path.string()) == wanted) return entry.name;
  }
  return std::nullopt;
}

rk::expected<PresetDocument, PresetError> read_voice_file(const fs::path& path) {
  auto text = read_utf8_file(path);
  if (!text) return rk::unexpected(std::move(text.error()));
  return preset::preset_document_from_file_text(path, *text);
}

rk::expected<fs::path, PresetError> write_voice_document(const fs::path& path, const PresetDocument& document) {
  if (auto created = create_data_folder(presets_dir()); !created) return rk::unexpected(std::move(created.error()));
  if (auto written = write_file_atomically(path, preset::preset_document_json(document)); !written) {
    return rk::unexpected(std::move(written.error()));
  }
  return path;
}

rk::expected<fs::path, PresetError> write_voice_to_bank(const PresetDocument& document) {
  return write_voice_document(voice_file_path(document.name), document);
}

rk::expected<std::string, PresetError> save_voice_to_bank(std::string_view name,
                                                          const engine::domain::rack::RackState& rack) {
  const fs::path bank = presets_dir();
  if (auto created = create_data_folder(bank); !created) return rk::unexpected(std::move(created.error()));
  BankLock lock(resolve_data_dir() / kBankLockFileName);
  if (auto taken = lock.take(); !taken) return rk::unexpected(std::move(taken.error()));
  auto listed = list_voice_bank(bank);
  if (!listed) return rk::unexpected(std::move(listed.error()));
  std::string chosen = preset::clean_voice_name(name);
  const std::string key = lower_case(chosen);
  for (const BankEntry& entry : *listed) {
    if (lower_case(entry.name) == key) {
      chosen = entry.name;
      break;
    }
  }
  auto written = write_voice_to_bank(preset::preset_from_rack_state(rack, chosen));
  if (!written) return rk::unexpected(std::move(written.error()));
  return chosen;
}

rk::expected<void, PresetError> delete_voice_file(const fs::path& path) {
  if (::unlink(path.c_str()) != 0) return failure("delete", path, errno);
  return {};
}

std::vector<VoiceEntry> build_voice_listing() {
  std::vector<VoiceEntry> entries;
  const auto factory = preset::factory_voice_names();
  const auto users = list_voice_bank_or_empty();
  entries.reserve(factory.size() + users.size());
  for (const std::string_view name : factory) entries.push_back({std::string(name), false});
  for (const BankEntry& entry : users) entries.push_back({entry.name, true});
  return entries;
}

}  // namespace rumble_kiln::state
