#pragma once
// The plug-in editor's appearance and host context: the appearance the
// module starts editors with (from settings.json), the per-frame merge of the
// host's dark mode and interface language, and the write-back of an
// appearance chosen in the editor. The host's values arrive as kit memory
// entries written by the editor loop (keys::kHostDark, a bool, and
// keys::kHostLanguage, a u32 language index).
//
// Editor thread, except initial_theme_from_settings (any thread). Nothing
// here calls Dear ImGui: the synchronisations install theme tokens through
// kit memory only, so they may run outside a pass.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "orvix-kit/i18n/catalog_language.hpp"
#include "orvix-kit/runtime/context.hpp"
#include "rumble-kiln/state/stored_settings.hpp"

namespace rumble_kiln::application::editor {

using orvix_kit::runtime::KitContext;

// Comfortable density, reduced motion off, dark, the amber accent.
inline constexpr state::PackedAppearance kDefaultEditorAppearance = state::pack_appearance(1, 0, 2, 2);

inline constexpr std::string_view kHostedStatus = "Hosted by your DAW";
inline constexpr std::string_view kHostedStatusChinese = "\xE7\x94\xB1\xE5\xAE\xBF\xE4\xB8\xBB\xE6\x89\x98\xE7\xAE\xA1";

inline constexpr std::uint32_t kNoHostLanguage = 10;
inline constexpr std::uint8_t kNoHostDark = 2;

// The appearance of settings.json (a missing file gives the stored defaults),
// or kDefaultEditorAppearance when the file cannot be read.
state::PackedAppearance initial_theme_from_settings();

// What one editor knows of its appearance and of the host's values.
struct EditorThemeSync {
  std::uint32_t last_host_language = kNoHostLanguage;
  std::optional<state::PackedAppearance> appearance;  // none until the first dark-mode sync
  bool language_initialised = false;
  std::uint8_t last_host_dark = kNoHostDark;  // 0 light, 1 dark, 2 none seen
};

// The module's initial appearance slot: none while it is unset.
using InitialAppearance = std::function<std::optional<state::PackedAppearance>()>;

// The appearance in force: the chosen one, else the default.
state::PackedAppearance editor_appearance(const EditorThemeSync& sync);

// The first call initialises the interface language (the remembered choice,
// else the environment's). A host language not seen before becomes the
// active language, locks the language row, and turns the hosted status text
// into the new language's form; any other status text stays.
void sync_host_language(EditorThemeSync& sync, KitContext& ctx, std::string& status,
                        const orvix_kit::i18n::EnvironmentReader& environment);

// The first call takes the initial appearance (the slot, else the settings
// file) with the host's mode over it when the host said one; later calls
// change only the mode, and only when the host's value changed.
void sync_host_dark(EditorThemeSync& sync, KitContext& ctx, const InitialAppearance& initial);

// An appearance chosen in the editor: installed, written to settings.json,
// and a repaint requested.
void set_editor_appearance(EditorThemeSync& sync, KitContext& ctx, state::PackedAppearance appearance);

// Rewrites only the appearance and accent words of settings.json (a missing
// file gives the default record). A file that exists but cannot be read is
// left untouched: it may come from a newer version. Failures are silent.
void store_editor_theme(state::PackedAppearance appearance);

// The application's theme tokens for the appearance, installed as the
// context's global theme (kit memory and styles only).
void install_editor_theme(KitContext& ctx, state::PackedAppearance appearance);

}  // namespace rumble_kiln::application::editor
