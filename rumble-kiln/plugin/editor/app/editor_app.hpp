#pragma once
// The plug-in editor's application: the shared views in their embedded form,
// drawn from what the processor reports, with their actions turned into host
// edits and whole-rack changes through the host bridge. The processor owns
// the rack; the editor keeps only its view state, the voice bank's state, the
// status line, the other A/B slot and the open edit gesture. No undo.
//
// Built on the host's GUI thread by the editor hook, then used only on the
// editor thread. update runs inside a frame's passes (the frame lock held);
// before_frame where the loop allows Dear ImGui (it calls none itself).
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "orvix-kit/i18n/catalog_language.hpp"
#include "rumble-kiln/plugin/bridge/host_bridge.hpp"
#include "rumble-kiln/plugin/editor/editor_host.hpp"
#include "rumble-kiln/application/frame/frame.hpp"
#include "rumble-kiln/plugin/editor/app/editor_bank.hpp"
#include "rumble-kiln/plugin/editor/app/edits.hpp"
#include "rumble-kiln/plugin/editor/app/theme_sync.hpp"

namespace rumble_kiln::application::editor {

using plugin::EditorSnapshot;

// What the editor needs of the plug-in: the processor's state, the latency
// it applied, the host's gestures and whole-rack installs. All calls lock
// inside (the host's threads use the same bridge).
class EditorBridge {
 public:
  virtual ~EditorBridge() = default;
  virtual EditorSnapshot snapshot() = 0;
  virtual std::optional<std::uint32_t> lookahead() = 0;
  virtual void begin_edit(std::uint16_t id) = 0;
  virtual void perform_edit(std::uint16_t id, float value) = 0;
  virtual void end_edit(std::uint16_t id) = 0;
  virtual void apply_rack_state(const RackState& rack) = 0;
  virtual std::string_view host_format() const = 0;
};

// The plug-in's HostBridge behind the editor's interface.
std::shared_ptr<EditorBridge> editor_bridge_over(std::shared_ptr<plugin::bridge::HostBridge> bridge);

inline constexpr std::string_view kHostProjectLabel = "Host project";
inline constexpr std::string_view kHostProjectLabelChinese = "\xE5\xAE\xBF\xE4\xB8\xBB\xE5\xB7\xA5\xE7\xA8\x8B";

// Where an editor runs; the defaults are the real desktop and views.
struct EditorEnvironment {
  BankDesktop desktop = native_bank_desktop();
  std::function<rk::expected<void, state::PresetError>()> open_presets_folder;  // open_presets_folder when unset
  InitialAppearance initial_appearance;                                         // the module's slot
  orvix_kit::i18n::EnvironmentReader language_environment = orvix_kit::i18n::process_environment();
  DrawShellFn draw_shell;  // the embedded shell when unset
};

class EditorApp final : public plugin::view::EditorApp {
 public:
  EditorApp(std::shared_ptr<EditorBridge> bridge, EditorEnvironment env);

  void before_frame(KitContext& ctx) override;
  void update(Region& root) override;
  // Ends a gesture still open (a detach in the middle of a drag).
  void on_exit() override;
  // A processor state other than the one last drawn, a latency other than
  // the one last copied, or a dialog task in flight.
  bool wants_repaint() override;

  // One frame's actions in order: each one's edits, then its handling.
  void apply_actions(KitContext& ctx, const ActionQueue& actions);
  // The embedded shell's view model of the last recorded snapshot.
  ShellViewModel view_model(KitContext& ctx) const;

  const UiState& ui() const { return ui_; }
  UiState& ui() { return ui_; }
  const EditorBank& bank() const { return bank_; }
  EditorBank& bank() { return bank_; }
  const std::string& status() const { return status_; }
  const std::optional<RackState>& other_slot() const { return other_slot_; }
  std::uint8_t active_slot() const { return active_slot_; }
  const EditorThemeSync& theme() const { return theme_; }
  const EditGesture& gesture() const { return gesture_; }

 private:
  void host_context_sync(KitContext& ctx);
  void begin_frame();
  void send(const std::vector<EditCommand>& commands);
  // The dispatcher's edit target over this application (editor_app.cpp).
  class HostTarget;
  friend class HostTarget;
  void install_rack(const RackState& rack, bool fill_other_slot);
  void announce_rack(const RackState& rack);

  UiState ui_;
  EditorBank bank_;
  std::string status_;
  std::optional<RackState> other_slot_;
  std::optional<EditorSnapshot> last_snapshot_;
  std::shared_ptr<EditorBridge> bridge_;
  EditorThemeSync theme_;
  EditGesture gesture_;
  std::uint8_t active_slot_ = 0;

  FrameSlot frame_slot_;
  EditorEnvironment env_;
};

// The editor hook's builder: a new application for one attachment.
std::unique_ptr<plugin::view::EditorApp> build_editor_app(std::shared_ptr<plugin::bridge::HostBridge> bridge);

}  // namespace rumble_kiln::application::editor
