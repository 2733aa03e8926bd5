/*
 * Runs one ImGui context for a KitContext and carries each frame from input events to draw data.
 * run_frame folds the events into input_ once, then builds the interface in one pass, or in two
 * when the first asks to be discarded. begin_pass clears what a pass collects, copies the input to
 * ImGui and opens the root window; end_pass settles Tab and the top modal layer from what the
 * widgets registered. Focus, output commands and the repaint delay outlive a discarded pass.
 * ImGui's current context is global, so it is set under ImGuiFrameLock and cleared again when the
 * frame ends.
 */
#include "orvix-kit/runtime/context.hpp"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cfloat>
#include <cstring>

#include "base/atomic_write.hpp"
#include "base/regular_file.hpp"
#include "orvix-kit/runtime/frame_lock.hpp"
#include "orvix-kit/runtime/pointer_owner.hpp"

namespace orvix_kit::runtime {
namespace {

// Converts scrolling given in points to ImGui's wheel lines: 100 points count as 2 lines.
constexpr float kWheelPointsPerLine = 50.0f;
// Time step of a second pass. ImGui needs a positive step, and one this small keeps its timers
// from advancing twice in a frame.
constexpr double kRepassDeltaS = 1e-6;

// A key's enum value doubles as its slot in io.KeysDown, so the key map set in the constructor and
// the copy in mirror_input_to_imgui must both use this numbering.
int key_index(Key k) { return static_cast<int>(k); }

}  // namespace

rk::expected<void, std::string> write_file_replacing(const std::filesystem::path& path, std::string_view bytes) {
  if (auto written = rk::write_file_atomically(path, bytes); !written) {
    const rk::FileError& e = written.error();
    return rk::unexpected("could not " + e.action + " " + e.path + ": " + e.message);
  }
  return {};
}

KitContext::KitContext(KitContextOptions options) : options_(std::move(options)) {
  dark_style_ = std::make_shared<const KitStyle>(default_style(true));
  light_style_ = std::make_shared<const KitStyle>(default_style(false));
  {
    ImGuiFrameLock lock;
    // Remembered so that creating a KitContext leaves the caller's current ImGui context as it
    // was.
    ImGuiContext* previous = ImGui::GetCurrentContext();
    imgui_ = ImGui::CreateContext();
    ImGui::SetCurrentContext(imgui_);
    ImGuiIO& io = ImGui::GetIO();
    // A null name stops ImGui from reading and writing its own settings file.
    io.IniFilename = nullptr;
    io.LogFilename = nullptr;
    // Focus and Tab are the kit's own: ImGui's keyboard navigation stays off.
    io.ConfigFlags &= ~(ImGuiConfigFlags_NavEnableKeyboard | ImGuiConfigFlags_NavEnableGamepad);
    io.ConfigFlags |= ImGuiConfigFlags_NoMouseCursorChange;
    io.MouseDrawCursor = false;
    // ImGui's own text editing reads the kit's keys through this map. Tab is
    // left out so ImGui never moves focus itself.
    io.KeyMap[ImGuiKey_Tab] = -1;
    io.KeyMap[ImGuiKey_LeftArrow] = key_index(Key::ArrowLeft);
    io.KeyMap[ImGuiKey_RightArrow] = key_index(Key::ArrowRight);
    io.KeyMap[ImGuiKey_UpArrow] = key_index(Key::ArrowUp);
    io.KeyMap[ImGuiKey_DownArrow] = key_index(Key::ArrowDown);
    io.KeyMap[ImGuiKey_PageUp] = key_index(Key::PageUp);
    io.KeyMap[ImGuiKey_PageDown] = key_index(Key::PageDown);
    io.KeyMap[ImGuiKey_Home] = key_index(Key::Home);
    io.KeyMap[ImGuiKey_End] = key_index(Key::End);
    io.KeyMap[ImGuiKey_Insert] = key_index(Key::Insert);
    io.KeyMap[ImGuiKey_Delete] = key_index(Key::Delete);
    io.KeyMap[ImGuiKey_Backspace] = key_index(Key::Backspace);
    io.KeyMap[ImGuiKey_Space] = key_index(Key::Space);
    io.KeyMap[ImGuiKey_Enter] = key_index(Key::Enter);
    io.KeyMap[ImGuiKey_Escape] = key_index(Key::Escape);
    io.KeyMap[ImGuiKey_KeyPadEnter] = key_index(Key::Enter);
    io.KeyMap[ImGuiKey_A] = key_index(Key::A);
    io.KeyMap[ImGuiKey_C] = key_index(Key::C);
    io.KeyMap[ImGuiKey_V] = key_index(Key::V);
    io.KeyMap[ImGuiKey_X] = key_index(Key::X);
    io.KeyMap[ImGuiKey_Y] = key_index(Key::Y);
    io.KeyMap[ImGuiKey_Z] = key_index(Key::Z);
    // A plain atlas until the kit's fonts are installed.
    if (!io.Fonts->IsBuilt()) {
      io.Fonts->AddFontDefault();
      unsigned char* pixels = nullptr;
      int w = 0, h = 0;
      // The pixels are not used here; asking for them builds the atlas, which ImGui requires
      // before its first NewFrame.
      io.Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
    }
    ImGui::SetCurrentContext(previous);
  }
  if (!options_.memory_file.empty()) {
    // The file is read like every file of the data folder: a FIFO, a device,
    // a link loop, a folder or a huge file is refused at once, and a refused
    // file counts as a corrupt one (nothing is restored).
    if (auto text = rk::read_regular_file(options_.memory_file, rk::kStoredFileMaxBytes)) {
      memory_.load_persisted_json(*text);
    }
  }
}

KitContext::~KitContext() {
  (void)flush_persisted();
  ImGuiFrameLock lock;
  // Extensions may hold ImGui objects: they go while the context exists.
  extensions_.clear();
  ImGuiContext* previous = ImGui::GetCurrentContext();
  ImGui::DestroyContext(imgui_);
  // If the destroyed context was the current one, putting it back would leave ImGui with a
  // dangling pointer.
  if (previous != imgui_) ImGui::SetCurrentContext(previous);
}

rk::expected<void, std::string> KitContext::flush_persisted() {
  // Having no change to store, or no file to store it in, counts as success.
  if (!memory_.take_persisted_changed() || options_.memory_file.empty()) return {};
  return options_.writer(options_.memory_file, memory_.persisted_json());
}

void KitContext::set_style_for(bool dark, SharedStyle style) {
  (dark ? dark_style_ : light_style_) = std::move(style);
  // Within a frame the new style reaches ImGui at once, so widgets built later in the same pass
  // use it; otherwise the next begin_pass projects it.
  if (in_frame_) project_style_if_changed();
}

void KitContext::set_theme_preference(ThemePreference p) {
  preference_ = p;
  if (in_frame_) project_style_if_changed();
}

void KitContext::project_style_if_changed() {
  const KitStyle* style = current_style().get();
  // Compares addresses, not contents: a style takes effect by being a different object, and
  // repeated calls with the same one cost nothing.
  if (style == projected_) return;
  project_to_imgui(*style, ImGui::GetStyle());
  projected_ = style;
}

void KitContext::request_discard(std::string_view reason) {
  (void)reason;
  // Only read after the first pass, and cleared by begin_pass, so a request made in the second
  // pass has no effect and a frame cannot loop.
  discard_requested_ = true;
}

// Commands are not cleared between passes. The second pass gets no events, so a command queued in
// answer to a click in a discarded pass would otherwise be lost.
void KitContext::copy_text(std::string text) { commands_.emplace_back(CopyTextCommand{std::move(text)}); }
void KitContext::open_url(std::string url, bool new_tab) {
  commands_.emplace_back(OpenUrlCommand{std::move(url), new_tab});
}
void KitContext::window_command(WindowCommand command) { commands_.emplace_back(command); }

// Leaves the queue empty, so each command is handed out once.
std::vector<OutputCommand> KitContext::take_output_commands() { return std::exchange(commands_, {}); }

void KitContext::request_repaint_after(double seconds) {
  seconds = std::max(0.0, seconds);
  // The earliest request wins: 0.5, then 0.2, then 1.0 leaves 0.2. Negative delays have become 0.
  if (!repaint_after_ || seconds < *repaint_after_) repaint_after_ = seconds;
}

void KitContext::hide_key_press_from_imgui(Key key) {
  // NewFrame works out the key durations, so outside a frame there is no fresh press to hide.
  if (!in_frame_) return;
  ImGuiIO& io = ImGui::GetIO();
  float& held_for = io.KeysDownDuration[key_index(key)];
  // A duration of exactly 0 is ImGui's "pressed this frame"; a tiny positive
  // one is "held", so its text field does not act on the press again.
  if (held_for == 0.0f) held_for = FLT_MIN;
}

void KitContext::request_focus(KitId id) {
  focused_ = id;
  // Without this, a Tab press in the same pass would move focus on from the widget that has just
  // been given it.
  focus_move_cancelled_ = true;
}

void KitContext::surrender_focus_if(KitId id) {
  if (focused_ == id) focused_ = kNoId;
}

// The order of calls within a pass is the Tab order.
void KitContext::register_focusable(KitId id) { focusables_.push_back(id); }

// Tells a modal layer whether it is the topmost. The answer comes from the layer that was on top
// when the last pass ended, or from those offered so far if there was none. With two layers of
// equal order, both hear true the first time; from the next pass on only the later one does.
bool KitContext::modal_layer_register(LayerId layer) {
  // On equal order the later registration wins, since it is drawn above.
  if (!top_modal_offered_ || layer.order >= top_modal_offered_->order) {
    if (!top_modal_offered_ || *top_modal_offered_ != layer) {
      // Focusables registered from here on belong to the new top layer, and apply_tab_move starts
      // at this index. Registering the same layer again keeps the earlier index.
      extension<PointerOwnerState>().modal_focusables_from = focusables_.size();
    }
    top_modal_offered_ = layer;
  }
  const std::optional<LayerId>& top = top_modal_ ? top_modal_ : top_modal_offered_;
  return top && *top == layer;
}

namespace {

// The windows as the frame's input found them: the last presented pass's,
// in display order, bottom to top.
void note_screen_windows(PointerOwnerState& state) {
  state.screen_windows.clear();
  const ImGuiContext& g = *ImGui::GetCurrentContext();
  for (const ImGuiWindow* w : g.Windows) {
    // NewFrame has already moved Active into WasActive, so this must run after it. WasActive then
    // tells which windows the last pass drew.
    if (!w->WasActive || w->Hidden) continue;
    if ((w->Flags & (ImGuiWindowFlags_ChildWindow | ImGuiWindowFlags_Tooltip | ImGuiWindowFlags_NoMouseInputs)) != 0)
      continue;
    const ImRect& r = w->OuterRectClipped;
    state.screen_windows.push_back({w, Rect{{r.Min.x, r.Min.y}, {r.Max.x, r.Max.y}}});
  }
}

}  // namespace

KitPainter KitContext::layer_painter(LayerOrder order) const {
  switch (order) {
    case LayerOrder::background: return KitPainter(ImGui::GetBackgroundDrawList());
    // The middle layer draws into whichever ImGui window is current at the call, while the other
    // two have lists of their own.
    case LayerOrder::middle: return KitPainter(ImGui::GetWindowDrawList());
    default: return KitPainter(ImGui::GetForegroundDrawList());
  }
}

void KitContext::record_accessibility(A11yNode node) {
  if (!input_.accessibility_active) return;
  node.visible = node.rect;
  if (const std::optional<Rect> area = current_window_visible_area(*this)) {
    node.visible.min.x = std::clamp(node.rect.min.x, area->min.x, area->max.x);
    node.visible.min.y = std::clamp(node.rect.min.y, area->min.y, area->max.y);
    // The upper bound is raised to the new minimum because std::clamp needs ordered bounds. A node
    // from y 120 to 140 in an area ending at 100 collapses to zero height at 100 and does not turn
    // negative.
    node.visible.max.x = std::clamp(node.rect.max.x, node.visible.min.x, std::max(node.visible.min.x, area->max.x));
    node.visible.max.y = std::clamp(node.rect.max.y, node.visible.min.y, std::max(node.visible.min.y, area->max.y));
  }
  a11y_.push_back(std::move(node));
}

// Folds the frame's events, in order, into the held state that outlasts the frame and the pressed
// flags that last for this frame only. The event list is moved out of the argument at the end,
// after the loop has read it.
void KitContext::apply_events(FrameInput& in) {
  input_.time_s = in.time_s;
  input_.screen_size = in.screen_size.value_or(kDefaultScreenSize);
  input_.pixels_per_point = in.pixels_per_point;
  input_.modifiers = in.modifiers;
  input_.accessibility_active = in.accessibility_active;
  pressed_this_frame_.reset();
  button_pressed_this_frame_ = {};
  const Vec2 start = input_.last_pointer;
  bool moved = false;
  for (const InputEvent& event : in.events) {
    if (const auto* k = std::get_if<KeyEvent>(&event)) {
      const auto i = static_cast<std::size_t>(k->key);
      if (k->pressed) {
        input_.keys_down.set(i);
        // Keeps a key that goes down and up within one frame visible; automatic repeats do not
        // count as new presses.
        if (!k->repeat) pressed_this_frame_.set(i);
      } else {
        input_.keys_down.reset(i);
      }
    } else if (const auto* m = std::get_if<PointerMovedEvent>(&event)) {
      input_.pointer = m->pos;
      input_.last_pointer = m->pos;
      moved = true;
    } else if (const auto* b = std::get_if<PointerButtonEvent>(&event)) {
      const auto i = static_cast<std::size_t>(b->button);
      input_.pointer = b->pos;
      input_.last_pointer = b->pos;
      moved = true;
      input_.buttons_down[i] = b->pressed;
      if (b->pressed) button_pressed_this_frame_[i] = true;
    } else if (std::holds_alternative<PointerGoneEvent>(event)) {
      // last_pointer is kept, so when the pointer comes back the movement is measured from where
      // it left.
      input_.pointer.reset();
    }
  }
  // The net movement, not the path: from 10 to 30 and back to 25 gives 15.
  input_.pointer_delta = moved ? Vec2{input_.last_pointer.x - start.x, input_.last_pointer.y - start.y} : Vec2{};
  input_.events = std::move(in.events);
}

void KitContext::mirror_input_to_imgui(bool first_pass) {
  ImGuiIO& io = ImGui::GetIO();
  io.DisplaySize = ImVec2(input_.screen_size.x, input_.screen_size.y);
  io.DisplayFramebufferScale = ImVec2(input_.pixels_per_point, input_.pixels_per_point);
  double dt = kRepassDeltaS;
  if (first_pass) {
    // A negative last time means no frame has run yet, so a sixtieth of a second is assumed.
    dt = last_time_s_ < 0.0 ? 1.0 / 60.0 : input_.time_s - last_time_s_;
    last_time_s_ = input_.time_s;
  }
  io.DeltaTime = static_cast<float>(std::max(dt, kRepassDeltaS));
  // ImGui reads -FLT_MAX as having no mouse.
  io.MousePos = input_.pointer ? ImVec2(input_.pointer->x, input_.pointer->y) : ImVec2(-FLT_MAX, -FLT_MAX);
  for (std::size_t b = 0; b < kPointerButtonCount; ++b) {
    // A click pressed and released between two frames still shows as down in the first pass, and
    // ImGui sees the release in the next pass or frame. Keys below work the same way.
    io.MouseDown[b] = input_.buttons_down[b] || (first_pass && button_pressed_this_frame_[b]);
  }
  io.MouseWheel = 0.0f;
  io.MouseWheelH = 0.0f;
  // ImGui's text editing reads the modifiers once a frame: a key press of
  // this frame is seen with the modifiers it came with, even when they were
  // let go before the frame's end (Ctrl+A typed quickly).
  Modifiers held = input_.modifiers;
  if (first_pass) {
    for (const InputEvent& event : input_.events) {
      if (const auto* k = std::get_if<KeyEvent>(&event); k != nullptr && k->pressed) held = k->modifiers;
    }
  }
  io.KeyCtrl = held.ctrl;
  io.KeyShift = held.shift;
  io.KeyAlt = held.alt;
  io.KeySuper = held.mac_cmd;
  for (std::size_t k = 0; k < kKeyCount; ++k) {
    io.KeysDown[k] = input_.keys_down[k] || (first_pass && pressed_this_frame_[k]);
  }
  // Text and wheel movement add up in ImGui, so they are handed over once a frame; repeating them
  // would type each character twice.
  if (!first_pass) return;
  for (const InputEvent& event : input_.events) {
    if (const auto* t = std::get_if<TextEvent>(&event)) {
      io.AddInputCharactersUTF8(t->text.c_str());
    } else if (const auto* c = std::get_if<ImeCommitEvent>(&event)) {
      io.AddInputCharactersUTF8(c->text.c_str());
    } else if (const auto* w = std::get_if<WheelEvent>(&event)) {
      const float scale = w->unit == WheelUnit::lines ? 1.0f : 1.0f / kWheelPointsPerLine;
      io.MouseWheel += w->delta.y * scale;
      io.MouseWheelH += w->delta.x * scale;
    }
  }
}

// Resets what the previous pass collected, then feeds ImGui. Input and style must be in place
// before NewFrame, which reads them, and in_frame_ is set only after it.
void KitContext::begin_pass(int pass) {
  pass_index_ = pass;
  ++pass_number_;
  discard_requested_ = false;
  cursor_ = CursorIcon::arrow;
  focusables_.clear();
  a11y_.clear();
  focus_move_cancelled_ = false;
  arrow_lock_ = kNoId;
  top_modal_offered_.reset();
  PointerOwnerState& owner = extension<PointerOwnerState>();
  owner.modal_focusables_from = 0;
  // Widgets in a second pass must not answer the same click or key again; held keys and buttons
  // remain visible through input_.
  if (pass > 0) input_.events.clear();
  mirror_input_to_imgui(pass == 0);
  project_style_if_changed();
  ImGui::NewFrame();
  // The windows as the frame's input found them; a re-run pass keeps them,
  // since nothing of the discarded pass was shown.
  if (pass == 0) note_screen_windows(owner);
  in_frame_ = true;
  // These two apply to the next Begin, which makes the root window cover the whole screen.
  // NoBringToFrontOnFocus keeps it beneath other windows when it is clicked.
  ImGui::SetNextWindowPos(ImVec2(0.0f, 0.0f));
  ImGui::SetNextWindowSize(ImGui::GetIO().DisplaySize);
  ImGui::Begin("##orvix-root", nullptr,
               ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoBackground | ImGuiWindowFlags_NoSavedSettings |
                   ImGuiWindowFlags_NoBringToFrontOnFocus | ImGuiWindowFlags_NoNav | ImGuiWindowFlags_NoMove);
}

// Runs at the end of a pass, when the list of focusables is complete. Each Tab press in the frame
// moves one step.
void KitContext::apply_tab_move() {
  // Under a modal layer Tab cycles through the widgets drawn from the layer
  // on; what lies beneath it never takes focus.
  const std::size_t from =
      top_modal_offered_ ? std::min(extension<PointerOwnerState>().modal_focusables_from, focusables_.size()) : 0;
  const auto first = focusables_.begin() + static_cast<std::ptrdiff_t>(from);
  if (focus_move_cancelled_ || first == focusables_.end()) return;
  for (const InputEvent& event : input_.events) {
    const auto* k = std::get_if<KeyEvent>(&event);
    if (k == nullptr || !k->pressed || k->key != Key::Tab || k->modifiers.ctrl || k->modifiers.command) continue;
    const auto it = std::find(first, focusables_.end(), focused_);
    // Nothing in range has focus, so Tab enters at the first widget and Shift+Tab at the last.
    if (it == focusables_.end()) {
      focused_ = k->modifiers.shift ? focusables_.back() : *first;
      continue;
    }
    auto i = static_cast<std::size_t>(it - first);
    const std::size_t n = static_cast<std::size_t>(focusables_.end() - first);
    // Wraps at both ends; adding n first keeps the unsigned value from going below zero. With
    // three widgets, Tab on index 2 gives 0 and Shift+Tab on index 0 gives 2.
    i = k->modifiers.shift ? (i + n - 1) % n : (i + 1) % n;
    focused_ = *(first + static_cast<std::ptrdiff_t>(i));
  }
}

void KitContext::end_pass() {
  apply_tab_move();
  // Also stored after a pass that is then discarded, so modal layers in the second pass already
  // get the settled answer.
  top_modal_ = top_modal_offered_;
  ImGui::End();
}

FrameResult KitContext::run_frame(const WindowInfo& window, FrameInput input, const BuildFn& build,
                                  const PresentFn& present) {
  FrameResult result;
  {
    ImGuiFrameLock lock;
    ImGui::SetCurrentContext(imgui_);
    input_.window = window;
    apply_events(input);
    for (const FrameHook& hook : before_frame_) hook(*this);
    // Reset once a frame and not once a pass, so a delay asked for in a discarded pass still
    // counts.
    repaint_after_.reset();
    for (int pass = 0; pass < 2; ++pass) {
      if (pass > 0) {
        for (const FrameHook& hook : extension<PointerOwnerState>().before_rerun) hook(*this);
      }
      begin_pass(pass);
      Region root(*this, kit_id("orvix-root"), Rect{{0.0f, 0.0f}, input_.screen_size}, current_style());
      build(root);
      end_pass();
      result.passes = pass + 1;
      // Closes the ImGui frame without rendering, so nothing of this pass reaches present. The
      // second pass is always rendered, whatever it requests.
      if (pass == 0 && discard_requested_) {
        ImGui::EndFrame();
        in_frame_ = false;
        continue;
      }
      ImGui::Render();
      // Called while the context is still current and before the next NewFrame, which is as long
      // as ImGui's draw data stays valid.
      if (present) present(*ImGui::GetDrawData());
      in_frame_ = false;
      break;
    }
    ImGui::SetCurrentContext(nullptr);
  }
  result.cursor = cursor_;
  result.repaint_after_s = repaint_after_;
  // Runs after the lock's scope has closed, so a slow disk does not hold up other users of ImGui.
  // A failed write is reported in the result and the frame still stands.
  if (auto written = flush_persisted(); !written) result.memory_file_error = written.error();
  return result;
}

// Bound to the window that is current at the call, so a painter fetched inside a child window
// draws into that child.
KitPainter Region::painter() const { return KitPainter(ImGui::GetWindowDrawList()); }

}  // namespace orvix_kit::runtime
