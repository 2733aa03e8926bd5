// The one dispatcher over both edit targets: the same actions give the same
// rack, view state and notes in the standalone program and in the plug-in
// editor (whose processor is played by a bridge that applies every host
// edit to its rack).
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <ostream>
#include <string>

#include "rumble-kiln-engine/domain/catalogue/module_catalogue.hpp"
#include "rumble-kiln-engine/domain/parameter/rack_values.hpp"
#include "rumble-kiln/application/actions/dispatch.hpp"
#include "rumble-kiln/plugin/editor/app/tests/editor_test_support.hpp"
#include "rumble-kiln/state/tests/app_test_support.hpp"

namespace rumble_kiln::application::editor::test {
namespace {

namespace rack = engine::domain::rack;
namespace param = engine::domain::parameter;
using engine::domain::catalogue::ModuleKind;

// The processor's side of the host: a perform sets the parameter on the
// rack the next snapshot reports.
class ProcessorBridge final : public EditorBridge {
 public:
  // Returned by value, so the editor sees an earlier edit when it next asks for a snapshot, not
  // through one it already holds.
  EditorSnapshot snapshot() override { return snap; }
  std::optional<std::uint32_t> lookahead() override { return 0; }
  void begin_edit(std::uint16_t) override {}
  // The value arrives normalized and is turned into a plain one on the way into the rack. That
  // conversion is why the tests compare values from this path with a tolerance.
  void perform_edit(std::uint16_t id, float value) override { param::set_param_normalized(id, snap.rack, value); }
  void end_edit(std::uint16_t) override {}
  void apply_rack_state(const RackState& rack) override { snap.rack = rack; }
  std::string_view host_format() const override { return "VST3"; }
  EditorSnapshot snap;
};

// One deliverable behind the same questions.
struct Deliverable {
  // The fixture owns its deliverable through a pointer to this base, so the derived members are
  // destroyed correctly only with a virtual destructor.
  virtual ~Deliverable() = default;
  virtual void apply(const ActionQueue& actions) = 0;
  // A copy, so a test can keep the rack from before an action and compare it afterwards. The view
  // state below is a reference instead, because a test also writes to it.
  virtual RackState rack() = 0;
  virtual UiState& ui() = 0;
  // The last note: the standalone's toast, the editor's status line.
  virtual std::string note() = 0;
};

struct Standalone final : Deliverable {
  // Members are built in this order and destroyed in reverse: the data home and the clock exist
  // before the app is made and outlive it.
  state::test::DataHome home;
  state::ManualClock clock;
  std::unique_ptr<App> app = app_new_headless(state::test::quiet_env(clock));
  void apply(const ActionQueue& actions) override { apply_actions(*app, actions); }
  RackState rack() override { return app->editor.current; }
  UiState& ui() override { return app->ui; }
  std::string note() override {
    // No current toast reads as an empty note, so a missing message fails a comparison instead of
    // dereferencing an empty optional.
    const auto toast = state::current_toast(app->toasts);
    return toast ? toast->text : std::string();
  }
};

struct PluginEditor final : Deliverable {
  state::test::DataHome home;
  // Shared with the EditorApp: the edits it sends land in the same snapshot that rack() reads
  // here.
  std::shared_ptr<ProcessorBridge> bridge = std::make_shared<ProcessorBridge>();
  rt::KitContext ctx;
  std::unique_ptr<EditorApp> app;
  PluginEditor() {
    // Both replacements keep the machine out of the test: opening the presets folder reports
    // success without doing anything, and no language variable is found, so the locale cannot
    // change the English notes the tests expect.
    EditorEnvironment env;
    env.open_presets_folder = [] { return rk::expected<void, state::PresetError>{}; };
    env.language_environment = [](std::string_view) -> std::optional<std::string> { return std::nullopt; };
    // Filled in before the EditorApp is constructed, so the editor is never handed a bridge
    // without a rack and a sample rate.
    bridge->snap.rack = rack::default_rack_state();
    bridge->snap.sample_rate = 48000;
    app = std::make_unique<EditorApp>(bridge, std::move(env));
  }
  void apply(const ActionQueue& actions) override { app->apply_actions(ctx, actions); }
  RackState rack() override { return bridge->snap.rack; }
  UiState& ui() override { return app->ui(); }
  std::string note() override { return app->status(); }
};

// Holds a factory rather than a finished object, so that state cannot leak from one test to the
// next. PrintTo makes GoogleTest show the name in failure messages instead of the raw bytes of the
// struct.
struct Make {
  const char* name;
  std::function<std::unique_ptr<Deliverable>()> make;
  friend void PrintTo(const Make& m, std::ostream* os) { *os << m.name; }
};

struct BothTargets : ::testing::TestWithParam<Make> {
  // GoogleTest sets the parameter before it constructs the fixture, which is what allows
  // GetParam() in a member initialiser.
  std::unique_ptr<Deliverable> d = GetParam().make();
};

constexpr std::uint8_t kComp = static_cast<std::uint8_t>(ModuleKind::kComp);

// Gives the lowest module byte that is not in the chain, or kNoModule when the chain holds them
// all. The caller asserts against that value, since a full chain would leave nothing to add.
std::uint8_t absent_module(const RackState& r) {
  for (std::uint8_t m = 0; m < rack::kModuleCount; ++m)
    if (!rack::rack_chain_contains(r.chain, static_cast<ModuleKind>(m))) return m;
  return kNoModule;
}

TEST_P(BothTargets, chain_actions_change_the_rack_and_the_selection_alike) {
  const RackState start = d->rack();
  const std::uint8_t added = absent_module(start);
  ASSERT_NE(added, kNoModule);
  d->apply({action::AddModule{added}});
  EXPECT_TRUE(rack::rack_chain_contains(d->rack().chain, static_cast<ModuleKind>(added)));
  EXPECT_TRUE(d->rack().modules[added].enabled);
  EXPECT_EQ(d->ui().selected_module, added);
  EXPECT_EQ(d->ui().card_expanded[added], std::optional<bool>(true));
  EXPECT_EQ(d->ui().reveal_module, added);

  // Removing the selected module selects the chain's new first module.
  d->apply({action::RemoveModule{added}});
  EXPECT_FALSE(rack::rack_chain_contains(d->rack().chain, static_cast<ModuleKind>(added)));
  EXPECT_FALSE(d->rack().modules[added].enabled);
  // The entry must be empty, not false: removal forgets the card's state instead of recording it
  // as collapsed.
  EXPECT_FALSE(d->ui().card_expanded[added].has_value());
  // front() needs a chain that still holds a module, so this relies on the starting rack not being
  // empty.
  EXPECT_EQ(d->ui().selected_module, static_cast<std::uint8_t>(rack::rack_chain_kinds(d->rack().chain).front()));

  // Invalid module bytes change nothing.
  const RackState before = d->rack();
  // All three go through one queue, and the whole racks are compared, so a side effect on another
  // module would show as well.
  d->apply({action::AddModule{kNoModule}, action::RemoveModule{200}, action::ResetModule{kNoModule}});
  EXPECT_EQ(d->rack(), before);
}

TEST_P(BothTargets, value_actions_land_as_the_same_plain_values) {
  // The target lies a quarter of the way up the control's range; a range of -60 to 0 would give
  // -45. Being inside the range, it cannot be the result of clamping to an end.
  const auto& threshold = engine::domain::catalogue::module_descriptor(ModuleKind::kComp).controls[0];
  const float plain = threshold.min_value() + 0.25f * (threshold.max_value() - threshold.min_value());
  // The units differ between these actions: SetControl and SetMasterLevel carry plain values,
  // while SetGuardParam carries a normalized one. SetModuleEnabled takes the flag first and the
  // module second, unlike SetControl.
  d->apply({action::SetControl{kComp, 0, plain}, action::SetMasterLevel{-6.0f}, action::SetLimiter{false},
            action::SetModuleEnabled{true, kComp}, action::SetGuardParam{0, 0.5f}, action::SetGuardMode{1}});
  const RackState r = d->rack();
  // The host path carries normalized values, so allow its rounding.
  EXPECT_NEAR(r.modules[kComp].values[0], plain, 1e-3f * (threshold.max_value() - threshold.min_value()));
  EXPECT_NEAR(r.level_db, -6.0f, 1e-4f);
  EXPECT_FALSE(r.limiter);
  EXPECT_TRUE(r.modules[kComp].enabled);
  EXPECT_EQ(r.guard.mode, fx_core::output::PeakGuardMode::kTruePeak);
  // The expected ceiling is derived from the same normalized 0.5 that was sent, so the test does
  // not depend on the limits of the guard's range.
  const float ceiling = fx_core::output::peak_guard_denormalize(fx_core::output::PeakGuardControl::kCeiling, 0.5f);
  EXPECT_NEAR(r.guard.ceiling_db, ceiling, 1e-4f);

  // A reset puts the module's controls back to the catalogue's defaults.
  d->apply({action::ResetModule{kComp}});
  EXPECT_NEAR(d->rack().modules[kComp].values[0], threshold.default_value, 1e-4f);
}

TEST_P(BothTargets, compare_slots_and_sheet_requests_read_the_same) {
  // Both targets start on Slot A. The first swap moves to B, the copy then goes from the active
  // slot to the other one, and the second swap returns to A.
  d->apply({action::SwapAB{}});
  EXPECT_EQ(d->note(), "Comparing Slot B");
  d->apply({action::CopySlot{}});
  EXPECT_EQ(d->note(), "Copied Slot B \u2192 Slot A");
  d->apply({action::SwapAB{}});
  EXPECT_EQ(d->note(), "Comparing Slot A");

  d->apply({action::SetSaveSheetOpen{true}});
  EXPECT_TRUE(d->ui().save_sheet_open);
  EXPECT_TRUE(d->ui().save_name_focus_request);
  // Clears the request by hand, as if the name field had taken the focus. Otherwise the check
  // after closing could not tell an old request from a new one.
  d->ui().save_name_focus_request = false;
  d->apply({action::SetSaveSheetOpen{false}});
  EXPECT_FALSE(d->ui().save_sheet_open);
  EXPECT_FALSE(d->ui().save_name_focus_request);
  d->apply({action::OpenSaveVoice{}, action::SetVoiceNameDraft{"Dub"}, action::SetAboutOpen{true}});
  EXPECT_TRUE(d->ui().save_sheet_open);
  EXPECT_TRUE(d->ui().save_name_focus_request);
  EXPECT_EQ(d->ui().voice_name_draft, "Dub");
  EXPECT_TRUE(d->ui().about_open);

  // Nothing in this test saves a voice called Dub, so the request raises its prompt from the name
  // alone. The prompt is a variant whose monostate means that none is pending.
  d->apply({action::RequestDeleteVoice{"Dub"}});
  EXPECT_TRUE(std::holds_alternative<prompt::DeleteVoice>(d->ui().pending_prompt));
  d->apply({action::CancelPrompt{}});
  EXPECT_TRUE(std::holds_alternative<std::monostate>(d->ui().pending_prompt));
}

// The last argument turns the name into the test's suffix. GoogleTest requires suffixes to be
// unique and made of letters, digits and underscores, hence plugin_editor without a hyphen.
INSTANTIATE_TEST_SUITE_P(
    Deliverables, BothTargets,
    ::testing::Values(Make{"standalone", [] { return std::unique_ptr<Deliverable>(new Standalone); }},
                      Make{"plugin_editor", [] { return std::unique_ptr<Deliverable>(new PluginEditor); }}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace rumble_kiln::application::editor::test
