#pragma once
// The kit context: one Dear ImGui context with everything the kit keeps
// beside it (kit memory, styles and theme preference, the frame's input and
// its consumable event list, focus, layers and the modal registry, output
// commands, repaint requests, cursor icon, accessibility records) and the
// frame driver that runs a frame in one or two passes.
//
// Passes: a widget may ask to discard the current pass (to lay out again
// with what it measured). The frame is then built once more, at most once:
// the re-run pass gets the frame's input state (pointer, held buttons and
// modifiers, clock, window information) but not its events, because actions
// taken in the discarded pass stand. Memory writes, output commands and
// repaint requests of every pass are kept; only the final pass is presented.
//
// A frame holds the process-wide ImGui frame lock from SetCurrentContext to
// the end of presenting; so do creating and destroying the context.
//
// GUI thread only (one thread per context); no ImGui .ini file is ever
// written (io.IniFilename is null).
#include <bitset>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "base/expected.hpp"
#include "orvix-kit/runtime/geometry.hpp"
#include "orvix-kit/runtime/id.hpp"
#include "orvix-kit/runtime/input.hpp"
#include "orvix-kit/runtime/memory.hpp"
#include "orvix-kit/runtime/region.hpp"
#include "orvix-kit/runtime/style.hpp"

struct ImGuiContext;
struct ImDrawData;

namespace orvix_kit::runtime {

enum class ThemePreference : std::uint8_t { system, dark, light };

// Paint layers, bottom to top.
enum class LayerOrder : std::uint8_t { background, middle, foreground, tooltip, debug };

struct LayerId {
  LayerOrder order = LayerOrder::middle;
  KitId id = kNoId;
  friend constexpr bool operator==(LayerId, LayerId) = default;
};

enum class A11yRole : std::uint8_t {
  button,
  slider,
  other,
  checkbox,
  radio_button,
  label,
  selectable_label,
  text_field,
  combo_box,
  progress_indicator,
  link,
};

// What a widget tells assistive technology about itself.
struct A11yNode {
  KitId id = kNoId;
  A11yRole role = A11yRole::other;
  std::string label;
  bool enabled = true;
  std::optional<bool> selected;
  std::optional<double> value;
  Rect rect;
  // The part of rect a pointer can reach: rect within what its window
  // shows (a scroll area's clip); empty (no width or height) when scrolled
  // out of view. Filled in when the record is made.
  Rect visible;
};

// The input state of a frame: the result of applying the frame's events to
// the state the previous frame left, plus the events themselves (the first
// pass only), which widgets consume.
struct InputState {
  double time_s = 0.0;
  Vec2 screen_size;
  float pixels_per_point = 1.0f;
  Modifiers modifiers;
  std::optional<Vec2> pointer;  // none once the pointer has left
  Vec2 last_pointer;            // the last known position
  Vec2 pointer_delta;           // movement over this frame's events
  std::array<bool, kPointerButtonCount> buttons_down{};
  std::bitset<kKeyCount> keys_down;
  std::vector<InputEvent> events;
  WindowInfo window;
  bool accessibility_active = false;
};

// Writes the bytes of a file so that readers see the old file or the new
// one, never a part (temporary file and rename). The default is the code
// base's one atomic write (rk::write_file_atomically), its error as one
// sentence; tests pass their own.
using FileWriter = std::function<rk::expected<void, std::string>(const std::filesystem::path&, std::string_view)>;
rk::expected<void, std::string> write_file_replacing(const std::filesystem::path& path, std::string_view bytes);

struct KitContextOptions {
  // kit-memory.json in the data directory; empty keeps persisted entries in
  // memory only.
  std::filesystem::path memory_file;
  FileWriter writer = write_file_replacing;
};

struct FrameResult {
  // Seconds until the window layer should draw again (0: at once); none
  // when the scene is settled and the loop may sleep until the next event.
  std::optional<double> repaint_after_s;
  CursorIcon cursor = CursorIcon::arrow;
  int passes = 0;
  // Writing kit-memory.json failed at the end of this frame (the writer's
  // sentence); the entries stay in memory and the next change tries again.
  std::optional<std::string> memory_file_error;
};

class KitContext {
 public:
  explicit KitContext(KitContextOptions options = {});
  ~KitContext();
  KitContext(const KitContext&) = delete;
  KitContext& operator=(const KitContext&) = delete;

  using BuildFn = std::function<void(Region& root)>;
  using PresentFn = std::function<void(const ImDrawData& draw_data)>;

  // Runs one frame: one pass, or two when the first asked to be discarded.
  // present (optional) gets the final pass's draw data, under the frame lock.
  FrameResult run_frame(const WindowInfo& window, FrameInput input, const BuildFn& build,
                        const PresentFn& present = {});

  // Commands of the frames since the last call, in order.
  std::vector<OutputCommand> take_output_commands();

  ImGuiContext* imgui() const { return imgui_; }
  // A pass of this context is running (the frame lock is held).
  bool in_frame() const { return in_frame_; }

  // Work run before each frame's passes, under the frame lock with the ImGui
  // context current and the frame's input applied (the font atlas is rebuilt
  // there, never inside a frame).
  using FrameHook = std::function<void(KitContext&)>;
  void add_before_frame(FrameHook hook) { before_frame_.push_back(std::move(hook)); }

  // Per-context state of kit modules that must outlive the start-up memory
  // clear (the font atlas): one object per type, made on first use.
  template <class T>
  T& extension() {
    std::shared_ptr<void>& slot = extensions_[kit_type_key<T>()];
    if (!slot) slot = std::make_shared<T>();
    return *static_cast<T*>(slot.get());
  }
  template <class T>
  const T* find_extension() const {
    const auto it = extensions_.find(kit_type_key<T>());
    return it == extensions_.end() ? nullptr : static_cast<const T*>(it->second.get());
  }

  // --- Kit memory ---------------------------------------------------------
  KitMemory& memory() { return memory_; }
  const KitMemory& memory() const { return memory_; }
  // Removes every temporary entry; persisted ones (the language choice) stay.
  void memory_data_clear() { memory_.clear_temporary(); }
  // Writes the persisted entries now if they changed (a frame does this at
  // its end). The error is the writer's sentence.
  rk::expected<void, std::string> flush_persisted();

  // --- Styles and theme preference ----------------------------------------
  const SharedStyle& style_for(bool dark) const { return dark ? dark_style_ : light_style_; }
  void set_style_for(bool dark, SharedStyle style);
  // The style of the effective theme.
  const SharedStyle& current_style() const { return style_for(effective_dark()); }
  ThemePreference theme_preference() const { return preference_; }
  void set_theme_preference(ThemePreference p);
  // The system's theme as the window layer reports it (dark when unknown).
  bool system_dark() const { return input_.window.system_theme != SystemTheme::light; }
  // The theme in effect: the preference, or the system's when following it.
  bool effective_dark() const {
    return preference_ == ThemePreference::system ? system_dark() : preference_ == ThemePreference::dark;
  }

  // --- Passes and clock ---------------------------------------------------
  void request_discard(std::string_view reason);
  bool will_discard() const { return discard_requested_ && pass_index_ == 0; }
  int pass_index() const { return pass_index_; }
  // Passes run by this context so far, this one included.
  std::uint64_t pass_number() const { return pass_number_; }
  double input_time_now() const { return input_.time_s; }

  // --- Output, repaint, cursor --------------------------------------------
  void copy_text(std::string text);
  // new_tab: ask the browser for a new tab (the opener may not honour it).
  void open_url(std::string url, bool new_tab = false);
  void window_command(WindowCommand command);
  void request_repaint() { request_repaint_after(0.0); }
  void request_repaint_after(double seconds);
  void set_cursor_icon(CursorIcon icon) { cursor_ = icon; }

  // --- Input ---------------------------------------------------------------
  const InputState& input() const { return input_; }
  InputState& input_mut() { return input_; }
  // Hides a press from Dear ImGui's own text editing for the rest of the
  // frame (called when a kit helper consumes it).
  void hide_key_press_from_imgui(Key key);

  // --- Focus ---------------------------------------------------------------
  KitId focused_id() const { return focused_; }
  void request_focus(KitId id);
  void surrender_focus_if(KitId id);
  void cancel_focus_direction() { focus_move_cancelled_ = true; }
  // Declares a widget that Tab and Shift+Tab visit, in drawing order.
  void register_focusable(KitId id);
  // While the widget has focus, arrow keys stay with it (they never move
  // focus in the kit; Tab and Escape keep their meaning).
  void focus_lock_arrow_keys(KitId id) { arrow_lock_ = id; }
  KitId arrow_lock() const { return arrow_lock_; }

  // --- Layers --------------------------------------------------------------
  // Offers the layer as this pass's modal layer; true when it is the topmost
  // modal layer.
  bool modal_layer_register(LayerId layer);
  std::optional<LayerId> top_modal_layer() const { return top_modal_; }
  // A painter on the draw list of a layer order (background and foreground
  // lists of the frame; the current window for the middle).
  KitPainter layer_painter(LayerOrder order) const;

  // --- Accessibility -------------------------------------------------------
  bool accessibility_active() const { return input_.accessibility_active; }
  void record_accessibility(A11yNode node);
  const std::vector<A11yNode>& accessibility_nodes() const { return a11y_; }

 private:
  void apply_events(FrameInput& input);
  void begin_pass(int pass);
  void end_pass();
  void mirror_input_to_imgui(bool first_pass);
  void project_style_if_changed();
  void apply_tab_move();

  KitContextOptions options_;
  ImGuiContext* imgui_ = nullptr;
  std::vector<FrameHook> before_frame_;
  std::unordered_map<std::uint64_t, std::shared_ptr<void>> extensions_;
  KitMemory memory_;
  SharedStyle dark_style_;
  SharedStyle light_style_;
  ThemePreference preference_ = ThemePreference::system;
  const KitStyle* projected_ = nullptr;

  InputState input_;
  std::bitset<kKeyCount> pressed_this_frame_;
  std::array<bool, kPointerButtonCount> button_pressed_this_frame_{};
  double last_time_s_ = -1.0;
  bool in_frame_ = false;

  int pass_index_ = 0;
  std::uint64_t pass_number_ = 0;
  bool discard_requested_ = false;

  std::vector<OutputCommand> commands_;
  std::optional<double> repaint_after_;
  CursorIcon cursor_ = CursorIcon::arrow;

  KitId focused_ = kNoId;
  KitId arrow_lock_ = kNoId;
  bool focus_move_cancelled_ = false;
  std::vector<KitId> focusables_;

  std::optional<LayerId> top_modal_;          // from the previous pass
  std::optional<LayerId> top_modal_offered_;  // this pass
  std::uint32_t modal_offer_seq_ = 0;

  std::vector<A11yNode> a11y_;
};

}  // namespace orvix_kit::runtime
