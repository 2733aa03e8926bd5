// Where the editor's appearance comes from, how the host's dark mode and
// language merge into it, and what the editor writes back to settings.json.
#include <gtest/gtest.h>

#include "orvix-kit/runtime/kit_state.hpp"
#include "orvix-kit/runtime/language_memory.hpp"
#include "orvix-kit/runtime/memory_keys.hpp"
#include "rumble-kiln/plugin/editor/app/theme_sync.hpp"
#include "rumble-kiln/state/settings_file.hpp"
#include "rumble-kiln/state/tests/state_test_support.hpp"

namespace rumble_kiln::application::editor {
namespace {

namespace rt = orvix_kit::runtime;
namespace i18n = orvix_kit::i18n;
using state::test::read_file;
using state::test::write_file;

// The third argument is the mode (1 light, 2 dark) and the fourth the accent (1 teal, 2 amber).
// The first two match kDefaultEditorAppearance, so comparisons turn on mode and accent alone.
constexpr state::PackedAppearance kLightAmber = state::pack_appearance(1, 0, 1, 2);
constexpr state::PackedAppearance kDarkAmber = state::pack_appearance(1, 0, 2, 2);
constexpr state::PackedAppearance kLightTeal = state::pack_appearance(1, 0, 1, 1);

i18n::EnvironmentReader no_environment() {
  return [](std::string_view) -> std::optional<std::string> { return std::nullopt; };
}

// Plays the editor loop by writing the host's values into kit memory, where the sync functions
// look for them. The stored types must match what those functions load: a bool for dark mode and a
// 32-bit index for the language.
class ThemeSyncTest : public ::testing::Test {
 protected:
  void host_dark(bool dark) { ctx.memory().store(rt::keys::kHostDark, dark); }
  void host_language(std::uint32_t language) { ctx.memory().store(rt::keys::kHostLanguage, language); }
  // Reads through a new wrapper over the same context, so it sees what sync_host_language stored
  // there.
  i18n::CatalogLanguage active() {
    rt::KitLanguageMemory memory(ctx);
    return i18n::active_language_get(memory);
  }

  state::test::DataHome home;
  rt::KitContext ctx;
  EditorThemeSync sync;
  std::string status = "Hosted by your DAW";
};

TEST_F(ThemeSyncTest, without_settings_the_editor_is_dark_amber_and_light_is_written_back) {
  // A missing file is not a load failure: it yields the default record, whose words also come out
  // as dark amber.
  EXPECT_EQ(initial_theme_from_settings(), kDarkAmber);
  // The empty function stands for a module without an initial appearance slot, so the first sync
  // turns to the settings file.
  sync_host_dark(sync, ctx, {});
  EXPECT_EQ(sync.appearance, std::optional<state::PackedAppearance>(kDarkAmber));
  EXPECT_TRUE(ctx.effective_dark());

  set_editor_appearance(sync, ctx, kLightAmber);
  EXPECT_FALSE(ctx.effective_dark());
  auto stored = state::load_settings_file();
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->appearance.appearance, std::optional<std::string>("light"));
  EXPECT_EQ(stored->appearance.accent, std::optional<std::string>("amber"));
  // The write started from the default record, so the groups the editor does not touch must still
  // hold their defaults.
  EXPECT_EQ(stored->audio, state::StoredAudio{});
  EXPECT_FALSE(stored->last_preset.has_value());
}

TEST_F(ThemeSyncTest, only_the_appearance_words_of_an_existing_file_change) {
  // The unrelated fields get values other than their defaults, so that losing one in the rewrite
  // would be noticed.
  state::StoredSettings settings;
  settings.audio.output = "hw:1";
  settings.audio.sample_rate = 96000;
  settings.last_preset = state::StoredVoice{"Deep Dub", std::string("user")};
  settings.appearance.appearance = "light";
  settings.appearance.accent = "teal";
  ASSERT_TRUE(state::save_settings_file(settings));
  EXPECT_EQ(initial_theme_from_settings(), kLightTeal);

  // Mode 0 is stored as "system" and accent 3 as "graphite". The call needs neither a sync state
  // nor a context.
  store_editor_theme(state::pack_appearance(1, 0, 0, 3));
  state::StoredSettings expected = settings;
  expected.appearance = {std::string("system"), std::string("graphite")};
  EXPECT_EQ(state::load_settings_file().value(), expected);
}

TEST_F(ThemeSyncTest, an_unreadable_settings_file_gives_the_default_and_is_never_replaced) {
  const std::filesystem::path path = state::settings_file_path();
  // JSON cut off in the middle, so the file exists but does not parse.
  write_file(path, "{\"schemaVersion\": 1, \"audio\": ");
  EXPECT_EQ(initial_theme_from_settings(), kDarkAmber);
  sync_host_dark(sync, ctx, {});
  set_editor_appearance(sync, ctx, kLightAmber);
  EXPECT_EQ(read_file(path), "{\"schemaVersion\": 1, \"audio\": ");
  // The choice still holds in this editor although it could not be stored, because the sync state
  // is set before the write is tried.
  EXPECT_EQ(sync.appearance, std::optional<state::PackedAppearance>(kLightAmber));
}

TEST_F(ThemeSyncTest, the_module_slot_comes_before_the_settings_file) {
  // Without a file the settings would give dark amber, so light teal can only have come from the
  // slot.
  sync_host_dark(sync, ctx, [] { return std::optional<state::PackedAppearance>(kLightTeal); });
  EXPECT_EQ(sync.appearance, std::optional<state::PackedAppearance>(kLightTeal));
}

TEST_F(ThemeSyncTest, the_host_dark_mode_overrides_only_when_it_changes) {
  sync_host_dark(sync, ctx, {});
  set_editor_appearance(sync, ctx, kDarkAmber);  // the user chose Dark
  // The last seen value goes from 2 (none) to 0, which counts as a change: the mode turns light
  // and the amber accent is kept.
  host_dark(false);
  sync_host_dark(sync, ctx, {});
  EXPECT_EQ(sync.appearance, std::optional<state::PackedAppearance>(kLightAmber));
  EXPECT_FALSE(ctx.effective_dark());

  set_editor_appearance(sync, ctx, kDarkAmber);  // chosen again: it stands
  sync_host_dark(sync, ctx, {});
  EXPECT_EQ(sync.appearance, std::optional<state::PackedAppearance>(kDarkAmber));

  // The host now agrees with the user's choice, so the appearance looks the same either way. The
  // recorded 1 is what proves that the change was noticed.
  host_dark(true);
  sync_host_dark(sync, ctx, {});
  EXPECT_EQ(sync.appearance, std::optional<state::PackedAppearance>(kDarkAmber));
  EXPECT_EQ(sync.last_host_dark, 1);
}

TEST_F(ThemeSyncTest, a_host_value_present_at_the_start_sets_the_mode_over_the_stored_one) {
  host_dark(false);
  sync_host_dark(sync, ctx, [] { return std::optional<state::PackedAppearance>(kDarkAmber); });
  EXPECT_EQ(sync.appearance, std::optional<state::PackedAppearance>(kLightAmber));
  // The first sync has already recorded the host's light value, so the next one sees no change and
  // leaves this choice alone.
  set_editor_appearance(sync, ctx, kDarkAmber);
  sync_host_dark(sync, ctx, {});
  EXPECT_EQ(sync.appearance, std::optional<state::PackedAppearance>(kDarkAmber));
}

TEST_F(ThemeSyncTest, a_host_language_turns_the_hosted_status_but_no_other) {
  const auto german = [](std::string_view name) -> std::optional<std::string> {
    if (name == "LANG") return std::string("de_DE.UTF-8");
    return std::nullopt;
  };
  // No host language is stored yet, so this call ends after the environment's German is taken,
  // before the lock and the status text are reached.
  sync_host_language(sync, ctx, status, german);
  EXPECT_EQ(active(), i18n::CatalogLanguage::kDe);
  EXPECT_FALSE(rt::host_language_locked(ctx));
  EXPECT_EQ(status, "Hosted by your DAW");

  host_language(1);
  sync_host_language(sync, ctx, status, german);
  EXPECT_EQ(active(), i18n::CatalogLanguage::kZhCn);
  EXPECT_TRUE(rt::host_language_locked(ctx));
  EXPECT_EQ(status, std::string(kHostedStatusChinese));

  host_language(0);
  sync_host_language(sync, ctx, status, german);
  EXPECT_EQ(status, "Hosted by your DAW");

  // Traditional Chinese would have turned the hosted text, so an unchanged status shows that other
  // messages are left alone.
  status = "Loaded Deep Dub";
  host_language(2);
  sync_host_language(sync, ctx, status, german);
  EXPECT_EQ(active(), i18n::CatalogLanguage::kZhHant);
  EXPECT_EQ(status, "Loaded Deep Dub");

  // An index of no language changes nothing.
  host_language(42);
  // 42 differs from the last index, 2, and so passes the change check; the range check is what
  // stops it.
  sync_host_language(sync, ctx, status, german);
  EXPECT_EQ(active(), i18n::CatalogLanguage::kZhHant);
}

TEST_F(ThemeSyncTest, the_remembered_language_wins_over_the_environment) {
  rt::KitLanguageMemory memory(ctx);
  // Stored before the first sync, as if chosen in an earlier session. The empty environment cannot
  // supply Japanese itself.
  i18n::language_selection_set(memory, i18n::CatalogLanguage::kJa);
  sync_host_language(sync, ctx, status, no_environment());
  EXPECT_EQ(active(), i18n::CatalogLanguage::kJa);
  EXPECT_TRUE(sync.language_initialised);
}

}  // namespace
}  // namespace rumble_kiln::application::editor
