#include "rumble-kiln/state/voice_bank.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <unicode/ustring.h>
#include <unicode/utf8.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <memory>
#include <mutex>

#include "base/atomic_write.hpp"
#include "rumble-kiln-engine/domain/preset/factory_voices.hpp"
#include "rumble-kiln-engine/domain/preset/rack_conversion.hpp"
#include "rumble-kiln-engine/domain/preset/voice_name.hpp"
#include "rumble-kiln/state/settings_file.hpp"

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

  rk::expected<void, PresetError> take(bool wait = true) {
    fd_ = ::open(path_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0666);
    if (fd_ < 0) return failure("open", path_, errno);
    while (::flock(fd_, wait ? LOCK_EX : LOCK_EX | LOCK_NB) != 0) {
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

// True when the entry is a regular file, or a link that leads to one.
bool is_regular_entry(int folder_fd, const dirent& entry) {
  if (entry.d_type == DT_REG) return true;
  if (entry.d_type != DT_LNK && entry.d_type != DT_UNKNOWN) return false;
  struct stat info {};
  return ::fstatat(folder_fd, entry.d_name, &info, 0) == 0 && S_ISREG(info.st_mode);
}

// What identifies one state of a folder: the folder itself (device, inode)
// and its change times at the file system's full resolution. Every entry
// created, renamed or removed in the folder, by any process, moves both
// times.
struct FolderStamp {
  dev_t device = 0;
  ino_t inode = 0;
  timespec modified{};
  timespec changed{};
  bool operator==(const FolderStamp& o) const {
    return device == o.device && inode == o.inode && modified.tv_sec == o.modified.tv_sec &&
           modified.tv_nsec == o.modified.tv_nsec && changed.tv_sec == o.changed.tv_sec &&
           changed.tv_nsec == o.changed.tv_nsec;
  }
};

std::optional<FolderStamp> folder_stamp(const fs::path& folder) {
  struct stat info {};
  if (::stat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return std::nullopt;
  return FolderStamp{info.st_dev, info.st_ino, info.st_mtim, info.st_ctim};
}

// File times advance in the kernel's coarse clock ticks (or whole seconds
// on some file systems), so a change made in the same tick as the listing
// may leave the stamp as it was. A listing is reused only when the folder's
// last change lies this far before the listing was read; a folder changed
// more recently is listed afresh on every call until it has settled.
constexpr std::int64_t kSettledNs = 2'000'000'000;

std::int64_t ns_of(const timespec& t) { return std::int64_t{t.tv_sec} * 1'000'000'000 + t.tv_nsec; }

// The last listing of one folder, reused while the folder's stamp is the
// one seen before that listing was read. Shared by every caller in the
// process (the plug-in's instances included), under its own lock.
class ListingCache {
 public:
  rk::expected<SharedBankListing, PresetError> listing(const fs::path& folder) {
    const std::optional<FolderStamp> stamp = folder_stamp(folder);
    {
      std::lock_guard lock(mutex_);
      if (stamp && reusable_ && folder == folder_ && *stamp == stamp_) return entries_;
    }
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    auto listed = list_voice_bank_afresh(folder);
    if (!listed) return rk::unexpected(std::move(listed.error()));
    auto shared = std::make_shared<const std::vector<BankEntry>>(std::move(*listed));
    std::lock_guard lock(mutex_);
    folder_ = folder;
    entries_ = shared;
    reusable_ = stamp.has_value() && ns_of(stamp->modified) < ns_of(now) - kSettledNs &&
                ns_of(stamp->changed) < ns_of(now) - kSettledNs;
    if (stamp) stamp_ = *stamp;
    return shared;
  }

 private:
  std::mutex mutex_;
  fs::path folder_;
  FolderStamp stamp_;
  bool reusable_ = false;
  SharedBankListing entries_;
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

rk::expected<std::vector<BankEntry>, PresetError> list_voice_bank_afresh(const fs::path& folder) {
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
    // Only what reads as a voice file is a voice: a regular file, or a link
    // to one. A FIFO, a device, a socket or a folder under a voice file's
    // name is left out rather than shown with a delete button.
    if (!is_regular_entry(::dirfd(dir), *entry)) continue;
    std::string name = display_path(fs::path(std::string(file.substr(0, file.size() - kVoiceFileExtension.size()))));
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

rk::expected<SharedBankListing, PresetError> shared_voice_bank_listing(const fs::path& folder) {
  static ListingCache cache;
  return cache.listing(folder);
}

rk::expected<std::vector<BankEntry>, PresetError> list_voice_bank(const fs::path& folder) {
  auto listed = shared_voice_bank_listing(folder);
  if (!listed) return rk::unexpected(std::move(listed.error()));
  return **listed;
}

SharedBankListing voice_bank_listing_or_empty() {
  auto listed = shared_voice_bank_listing(presets_dir());
  return listed ? std::move(*listed) : std::make_shared<const std::vector<BankEntry>>();
}

std::vector<BankEntry> list_voice_bank_or_empty() { return *voice_bank_listing_or_empty(); }

std::optional<std::string> find_existing_voice_name(std::string_view name) {
  const std::string wanted = lower_case(voice_file_path(name).string());
  // The listing is held for the whole loop: a range over the pointed-to
  // vector alone would not keep a listing that nothing else holds alive.
  const SharedBankListing listing = voice_bank_listing_or_empty();
  for (const BankEntry& entry : *listing) {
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
  rk::remove_dead_temporaries(path.parent_path(), std::string("*") + std::string(kVoiceFileExtension));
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
  const auto users = voice_bank_listing_or_empty();
  entries.reserve(factory.size() + users->size());
  for (const std::string_view name : factory) entries.push_back({std::string(name), false});
  for (const BankEntry& entry : *users) entries.push_back({entry.name, true});
  return entries;
}

void remove_dead_temporary_files() {
  const fs::path data = resolve_data_dir();
  rk::remove_dead_temporaries(data, kSettingsFileName);
  rk::remove_dead_temporaries(data, "kit-memory.json");
  // Never waits: a save in progress elsewhere holds the lock, and the next
  // start or save sweeps the bank.
  BankLock lock(data / kBankLockFileName);
  if (lock.take(false)) rk::remove_dead_temporaries(presets_dir(), std::string("*") + std::string(kVoiceFileExtension));
}

}  // namespace rumble_kiln::state
