/*
 * Keeps an editor's appearance and language in step with the user's choice, the settings file and
 * the host. The two sync functions are meant to run repeatedly: the first call settles a starting
 * value, and later calls compare the host's entry in kit memory with the last one recorded in
 * EditorThemeSync, acting on a difference. A user's choice therefore stands until the host's value
 * changes again. Choices made in the editor are also written to the settings file, while modes
 * taken from the host are not.
 */
#include "rumble-kiln/plugin/editor/app/theme_sync.hpp"

#include "orvix-kit/runtime/kit_state.hpp"
#include "orvix-kit/runtime/language_memory.hpp"
#include "orvix-kit/runtime/memory_keys.hpp"
#include "orvix-kit/theme/tokens.hpp"
#include "rumble-kiln/components/theme/palette.hpp"
#include "rumble-kiln/state/settings_file.hpp"

namespace rumble_kiln::application::editor {

namespace rt = orvix_kit::runtime;
namespace i18n = orvix_kit::i18n;

namespace {

// Replaces the mode and carries the two lowest bytes and the accent over unchanged; the casts cut
// the packed value down to one byte each. With dark false, pack_appearance(1, 0, 2, 2) becomes
// pack_appearance(1, 0, 1, 2).
state::PackedAppearance with_mode(state::PackedAppearance appearance, bool dark) {
  return state::pack_appearance(static_cast<std::uint8_t>(appearance), static_cast<std::uint8_t>(appearance >> 8),
                                dark ? 2 : 1, state::appearance_accent(appearance));
}

}  // namespace

state::PackedAppearance initial_theme_from_settings() {
  const auto loaded = state::load_settings_file();
  if (!loaded) return kDefaultEditorAppearance;
  return state::appearance_from_strings(loaded->appearance.appearance, loaded->appearance.accent);
}

state::PackedAppearance editor_appearance(const EditorThemeSync& sync) {
  return sync.appearance.value_or(kDefaultEditorAppearance);
}

void install_editor_theme(KitContext& ctx, state::PackedAppearance appearance) {
  orvix_kit::theme::install_global_theme(components::theme::app_theme_tokens(appearance, ctx.system_dark()), ctx);
}

void sync_host_language(EditorThemeSync& sync, KitContext& ctx, std::string& status,
                        const i18n::EnvironmentReader& environment) {
  rt::KitLanguageMemory memory(ctx);
  // Comes before the host check, so that a host language present on the first call replaces the
  // one set here.
  if (!sync.language_initialised) {
    i18n::language_init_from_system(memory, environment);
    sync.language_initialised = true;
  }
  const std::optional<std::uint32_t> host = ctx.memory().load<std::uint32_t>(rt::keys::kHostLanguage);
  if (!host || *host == sync.last_host_language) return;
  sync.last_host_language = *host;
  // An index that names no language is remembered (so it is not looked at
  // again) but changes nothing.
  const auto language =
      *host < i18n::kCatalogLanguageCount ? i18n::language_from_byte(static_cast<std::uint8_t>(*host)) : std::nullopt;
  if (!language) return;
  i18n::active_language_set(memory, *language);
  rt::host_language_locked_store(ctx, true);
  // Both forms are recognised, so the text can turn in either direction. The comparison is exact,
  // which protects messages such as "Loaded Deep Dub".
  if (status == kHostedStatus || status == kHostedStatusChinese) {
    const bool chinese = i18n::language_code(*language).starts_with("zh");
    status = chinese ? kHostedStatusChinese : kHostedStatus;
  }
}

void sync_host_dark(EditorThemeSync& sync, KitContext& ctx, const InitialAppearance& initial) {
  const std::optional<bool> host = ctx.memory().load<bool>(rt::keys::kHostDark);
  if (!sync.appearance) {
    std::optional<state::PackedAppearance> start = initial ? initial() : std::nullopt;
    state::PackedAppearance appearance = start ? *start : initial_theme_from_settings();
    if (host) {
      appearance = with_mode(appearance, *host);
      // Recorded now so that the next call does not take the same host value for a change and undo
      // a choice made in between.
      sync.last_host_dark = *host ? 1 : 0;
    }
    install_editor_theme(ctx, appearance);
    sync.appearance = appearance;
    return;
  }
  // The flag is compared as 0 or 1, so the initial 2 matches neither and the first host value to
  // appear counts as a change.
  if (!host || (*host ? 1 : 0) == sync.last_host_dark) return;
  sync.last_host_dark = *host ? 1 : 0;
  const state::PackedAppearance appearance = with_mode(*sync.appearance, *host);
  install_editor_theme(ctx, appearance);
  sync.appearance = appearance;
}

void set_editor_appearance(EditorThemeSync& sync, KitContext& ctx, state::PackedAppearance appearance) {
  sync.appearance = appearance;
  install_editor_theme(ctx, appearance);
  store_editor_theme(appearance);
  ctx.request_repaint();
}

void store_editor_theme(state::PackedAppearance appearance) {
  // Loads the file again at the moment of writing, so the audio settings and last preset saved by
  // others since the editor opened are carried over.
  auto loaded = state::load_settings_file();
  if (!loaded) return;
  state::StoredSettings settings = std::move(*loaded);
  state::store_appearance_strings(settings.appearance, appearance);
  (void)state::save_settings_file(settings);
}

}  // namespace rumble_kiln::application::editor
