#pragma once
// The user's voice bank: the folder "presets" in the data folder, one voice
// file (".rkpreset.json") per voice, shared by the standalone program and
// every plug-in instance. Saves from any process are serialised by an
// advisory lock on ".bank.lock" in the data folder; listing, reading and
// deleting take no lock, and every write is a rename, so a reader never sees
// a half-written file. A listing is reused only while the folder is
// provably unchanged (see shared_voice_bank_listing), so a change by any
// process is seen at the next call. Blocking file I/O; never on an audio
// thread.

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/expected.hpp"
#include "rumble-kiln-engine/domain/preset/document.hpp"
#include "rumble-kiln-engine/domain/rack/rack_state.hpp"
#include "rumble-kiln/state/data_dir.hpp"

namespace rumble_kiln::state {

using engine::domain::preset::PresetDocument;

inline constexpr std::string_view kVoiceFileExtension = ".rkpreset.json";
inline constexpr const char* kBankLockFileName = ".bank.lock";

struct BankEntry {
  std::string name;            // the file name without ".rkpreset.json"
  std::filesystem::path path;  // the bank folder joined with the file name
  bool operator==(const BankEntry&) const = default;
};

// One line of the editor's voice list: a factory voice (user false) or a
// voice of the bank.
struct VoiceEntry {
  std::string name;
  bool user = false;
  bool operator==(const VoiceEntry&) const = default;
};

std::filesystem::path presets_dir();
std::string presets_dir_display();
// The bank folder joined with the cleaned name and ".rkpreset.json".
std::filesystem::path voice_file_path(std::string_view name);

// Full, language-independent Unicode lower-casing of UTF-8 text.
std::string lower_case(std::string_view text);

using SharedBankListing = std::shared_ptr<const std::vector<BankEntry>>;

// The entries of `folder` whose names end exactly in ".rkpreset.json" and
// that are regular files or links to regular files (hidden names included),
// sorted stably by their lower-cased names as bytes, then by the names' own
// bytes. A name that is not valid UTF-8 is shown with U+FFFD in place of
// each bad sequence; its path keeps the real bytes. Failure: "list" with
// the folder's path; nothing read so far is returned. Reads the folder on
// every call.
rk::expected<std::vector<BankEntry>, PresetError> list_voice_bank_afresh(const std::filesystem::path& folder);
// The same listing, shared: the last listing of the folder is handed out
// again while the folder's identity (device, inode) and its modification
// and change times, at full resolution, are those seen before it was read,
// and that last change lay well before the read (file times move in coarse
// ticks). Any entry created, renamed or removed by any process changes the
// times, so it is seen at the next call. Thread-safe.
rk::expected<SharedBankListing, PresetError> shared_voice_bank_listing(const std::filesystem::path& folder);
// A copy of shared_voice_bank_listing.
rk::expected<std::vector<BankEntry>, PresetError> list_voice_bank(const std::filesystem::path& folder);
// The bank folder's listing; any failure (a missing folder included) gives
// an empty one.
SharedBankListing voice_bank_listing_or_empty();
std::vector<BankEntry> list_voice_bank_or_empty();

// The name of the entry a save under `name` would overwrite (its file name
// differs only in letter case), or nothing.
std::optional<std::string> find_existing_voice_name(std::string_view name);

// A voice file: "read" with the path for any read failure (invalid UTF-8
// included), the invalid-JSON error with the path and the reader's text for
// a file that is not a voice document.
rk::expected<PresetDocument, PresetError> read_voice_file(const std::filesystem::path& path);

// Creates the bank folder (also for a path outside it), then replaces the file
// at `path` with the document. Returns the path.
rk::expected<std::filesystem::path, PresetError> write_voice_document(const std::filesystem::path& path,
                                                                      const PresetDocument& document);
// write_voice_document to voice_file_path of the document's own name.
rk::expected<std::filesystem::path, PresetError> write_voice_to_bank(const PresetDocument& document);

// Saves the rack under the bank lock, waiting as long as another process
// holds it. A voice whose cleaned name equals an entry's name apart from
// letter case is saved over that entry under the entry's own name. Returns
// the name the voice was saved under. Errors: "create", "open", "lock",
// "list", "save" with the path concerned.
rk::expected<std::string, PresetError> save_voice_to_bank(std::string_view name,
                                                          const engine::domain::rack::RackState& rack);

// Removes one file (never a folder). Failure: "delete" with the path.
rk::expected<void, PresetError> delete_voice_file(const std::filesystem::path& path);

// The 32 factory voices in their table order, then the bank in listing order.
std::vector<VoiceEntry> build_voice_listing();

// Removes the temporary files that killed writers left in the data folder
// (of settings.json and kit-memory.json) and, when the bank lock is free at
// once, in the bank folder: only ours, only those older than a minute (see
// rk::remove_dead_temporaries). Saves sweep their own folder too.
void remove_dead_temporary_files();

}  // namespace rumble_kiln::state
