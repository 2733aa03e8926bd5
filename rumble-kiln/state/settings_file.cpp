#include "rumble-kiln/state/settings_file.hpp"

#include <cstdio>
#include <cerrno>

#include "base/atomic_write.hpp"
#include "rumble-kiln/state/stored_json.hpp"

namespace rumble_kiln::state {

namespace fs = std::filesystem;
namespace preset = engine::domain::preset;

fs::path settings_file_path() { return resolve_data_dir() / kSettingsFileName; }

rk::expected<StoredSettings, PresetError> settings_from_file_text(const fs::path& path, std::string_view text) {
  auto parsed = parse_stored_settings(text);
  if (!parsed) {
    return rk::unexpected(persist_error_new("read", path, "the file is not valid settings JSON: " + parsed.error()));
  }
  if (parsed->schema_version != kSettingsSchemaVersion) {
    return rk::unexpected(PresetError(preset::SettingsSchemaMismatch{parsed->schema_version, kSettingsSchemaVersion}));
  }
  return std::move(*parsed);
}

rk::expected<StoredSettings, PresetError> load_settings_file() {
  const fs::path path = settings_file_path();
  bool missing = false;
  auto text = read_utf8_file(path, &missing);
  if (missing) return StoredSettings{};
  if (!text) return rk::unexpected(std::move(text.error()));
  return settings_from_file_text(path, *text);
}

rk::expected<void, PresetError> save_settings_file(const StoredSettings& settings) {
  const fs::path folder = resolve_data_dir();
  if (auto created = create_data_folder(folder); !created) return created;
  rk::remove_dead_temporaries(folder, kSettingsFileName);
  return write_file_atomically(folder / kSettingsFileName, stored_settings_json(settings));
}

rk::expected<void, PresetError> reject_settings_file() {
  const fs::path folder = resolve_data_dir();
  const fs::path from = folder / kSettingsFileName;
  if (std::rename(from.c_str(), (folder / kRejectedSettingsFileName).c_str()) != 0) {
    return rk::unexpected(persist_error_new("move", from, rk::system_error_text(errno)));
  }
  return {};
}

}  // namespace rumble_kiln::state
