/*
 * Drives the kit's floating surfaces, status bar and window controls through scripted frames and
 * saves chosen moments as PNGs. The run starts with printed checks, where each case that needs a
 * context builds its own fixture. Then one stage per theme passes through the scene functions in
 * turn; each sets the screen size, wraps a surface in a build callback, runs frames up to the
 * wanted moment and captures one more. The stage's context, pointer and window flags last from
 * frame to frame, so the order of calls matters, and distinct ids or an empty frame separate one
 * surface from the next.
 */
#include "tools/kit-gallery/dialogs_scene.hpp"

#include <imgui.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "orvix-kit/components/about_dialog.hpp"
#include "orvix-kit/components/callout.hpp"
#include "orvix-kit/components/copy_feedback.hpp"
#include "orvix-kit/components/decision_dialog.hpp"
#include "orvix-kit/components/modal_dialog.hpp"
#include "orvix-kit/components/modal_layer.hpp"
#include "orvix-kit/components/overlay_controls.hpp"
#include "orvix-kit/components/popover.hpp"
#include "orvix-kit/components/status_bar.hpp"
#include "orvix-kit/components/toast_stack.hpp"
#include "orvix-kit/components/window_chrome.hpp"
#include "orvix-kit/dialogs/motion/timeline.hpp"
#include "orvix-kit/dialogs/surface/frame.hpp"
#include "orvix-kit/dialogs/surface/sheet.hpp"
#include "orvix-kit/fonts/kit_fonts.hpp"
#include "orvix-kit/i18n/catalog.hpp"
#include "orvix-kit/i18n/catalog_language.hpp"
#include "orvix-kit/runtime/language_memory.hpp"
#include "orvix-kit/runtime/memory_keys.hpp"
#include "orvix-kit/tests/overlay_fixture.hpp"
#include "orvix-kit/theme/tokens.hpp"
#include "raster-kit/imgui/backend.hpp"
#include "raster-kit/surface/buffer.hpp"

namespace kit_gallery {
namespace {

namespace rt = orvix_kit::runtime;
namespace kc = orvix_kit::components;
namespace ds = orvix_kit::dialogs::surface;
namespace rk = raster_kit;
using orvix_kit::testing::OverlayFixture;
using orvix_kit::theme::SizeVariant;
using rt::Rect;
using rt::Region;
using rt::Vec2;

using Build = std::function<void(Region&)>;

// Texts for the build-info check, which has no context to take a language from. The PNG scenes get
// theirs from the language set in the stage's own context.
const orvix_kit::i18n::DialogTexts& english() {
  return orvix_kit::i18n::dialog_texts(orvix_kit::i18n::CatalogLanguage::kEn);
}

// A plain workspace behind the overlays: the background, a top bar and a few
// cards with buttons, so that the scrim and shadows have something to cover.
void workspace(Region& root) {
  const orvix_kit::theme::ThemeTokens t = orvix_kit::theme::theme_tokens_for(root.ctx());
  const rt::KitPainter p = root.painter();
  const Vec2 s = root.ctx().input().screen_size;
  p.fill_rect({{0, 0}, s}, {}, t.background);
  p.fill_rect({{0, 0}, {s.x, 44}}, {}, t.surface);
  p.line_segment({0, 44.5f}, {s.x, 44.5f}, rt::Stroke{1.0f, t.border});
  kc::overlay_text(root, {16, 14}, "Rumble Kiln", 14.0f, t.text, 0.0f, kc::OverlayFace::strong);
  // Cards stand 250 points apart and are 230 wide, so their right edges fall at 246, 496 and 746:
  // a 640-point screen gets two and a 300-point one gets one. Screens under 300 points high, such
  // as those of the status bar and window controls, get none.
  for (int i = 0; i < 3 && s.y >= 300.0f; ++i) {
    const float x = 16.0f + static_cast<float>(i) * 250.0f;
    const Rect card{{x, 64}, {x + 230, 200}};
    if (card.max.x > s.x) break;
    p.fill_rect(card, {10, 10, 10, 10}, t.raised);
    p.stroke_rect(card, {10, 10, 10, 10}, rt::Stroke{1.0f, t.border}, rt::StrokeKind::inside);
    kc::overlay_text(root, {x + 14, 78}, i == 0 ? "Compressor" : i == 1 ? "Octaver" : "Cabinet", 13.0f, t.text);
    kc::overlay_text(root, {x + 14, 98}, "Threshold  -18 dB", 12.0f, t.muted);
    kc::overlay_button(root,
                       i == 0   ? "w0"
                       : i == 1 ? "w1"
                                : "w2",
                       {x + 14, 150},
                       kc::overlay_kit_button("Bypass", kc::ButtonVariant::secondary, SizeVariant::small));
  }
}

// One theme's fixture with the kit fonts, rendering frames to PNG.
class Stage {
 public:
  // An empty language name leaves the context's language as the fixture set it up. All of this
  // setup comes before the first frame, so every captured frame has the same fonts, theme and
  // language.
  Stage(bool dark, std::filesystem::path out, std::string_view lang) : dark_(dark), out_(std::move(out)) {
    if (!lang.empty()) {
      rt::KitLanguageMemory language(fx.ctx);
      orvix_kit::i18n::active_language_set(language, orvix_kit::i18n::parse_locale_language(lang));
    }
    orvix_kit::fonts::install_kit_fonts(fx.ctx);
    fx.ctx.set_theme_preference(dark ? rt::ThemePreference::dark : rt::ThemePreference::light);
    // GetIO works on the current ImGui context, so the fixture's context is made current for these
    // calls and cleared again after them.
    ImGui::SetCurrentContext(fx.ctx.imgui());
    rk::imgui::Backend::install(ImGui::GetIO());
    ImGui::GetIO().Fonts->SetTexID(reinterpret_cast<ImTextureID>(static_cast<std::uintptr_t>(1)));
    ImGui::SetCurrentContext(nullptr);
  }

  // Every stage frame draws the workspace first, so whatever the callback builds comes after it. A
  // callback that does nothing therefore gives a frame with the workspace alone, which the scenes
  // use to end one surface before the next.
  rt::FrameResult frame(std::vector<rt::InputEvent> events, const Build& build) {
    return fx.frame(std::move(events), [&](Region& root) {
      workspace(root);
      build(root);
    });
  }
  void frames(int n, const Build& build) {
    for (int i = 0; i < n; ++i) frame({}, build);
  }
  // Runs one more frame and writes it as dialogs-<name>-<theme>.png.
  bool shoot(const std::string& name, const Build& build, std::vector<rt::InputEvent> events = {}) {
    // Filled by the capture callback below; it stays empty if the frame ends without that callback
    // having run.
    std::optional<rk::imgui::CapturedFrame> captured;
    fx.frame(
        std::move(events),
        [&](Region& root) {
          workspace(root);
          build(root);
        },
        [&](const ImDrawData& data) {
          // The capture has to happen inside this callback: GetIO needs a current ImGui context,
          // and the constructor left none set. The atlas is sent again before each capture, so
          // that each shot comes with its font texture instead of relying on an earlier one.
          backend_.resend_atlas();
          captured =
              backend_.capture(data, *ImGui::GetIO().Fonts, orvix_kit::fonts::kit_font_atlas_info(fx.ctx).generation);
        });
    // A missing capture and a PNG that can't be written both return false and leave the count as
    // it was, so written_ counts finished files alone.
    if (!captured) return false;
    // For example, the name "modal-settled" on the dark stage gives
    // dialogs-modal-settled-dark.png. Names must differ within a theme, or a later shot replaces
    // an earlier one.
    const std::filesystem::path png = out_ / ("dialogs-" + name + (dark_ ? "-dark" : "-light") + ".png");
    rk::renderer::CpuRenderer renderer(rk::surface::PixelOrder::kRgba, 2, rk::surface::detect_simd_level());
    if (auto written = rk::imgui::render_to_png(renderer, *captured, png.string()); !written) {
      std::fprintf(stderr, "kit-gallery: %s\n", written.error().c_str());
      return false;
    }
    ++written_;
    return true;
  }
  int written() const { return written_; }

  // Public because the scenes set the screen size and the maximized flag and start the copy
  // feedback on it directly. What they set stays until it is set again, so each scene begins with
  // its own screen size.
  OverlayFixture fx;

 private:
  bool dark_;
  std::filesystem::path out_;
  rk::imgui::Backend backend_;
  int written_ = 0;
};

// The string_view texts point at literals, which outlive the returned sheet. Text put together at
// run time would need an owner that lives as long as the sheet is shown.
ds::DialogSheet export_sheet() {
  ds::DialogSheet s;
  s.id = rt::kit_id("gallery-export");
  s.chrome = ds::SheetHeader{64, 1, true, std::string_view("Writes the selected voices to a folder"), "Export voices"};
  s.close_label = "Close";
  return s;
}

// Content callbacks lay themselves out from the top of the given region and return the height they
// used. Here that is the wrapped paragraph, a gap of 12 points and the callout.
const ds::SheetContent kExportBody = [](Region& r) {
  const orvix_kit::theme::ThemeTokens t = orvix_kit::theme::current_theme_tokens(r);
  float y = r.rect().min.y;
  y += kc::overlay_text(r, {r.rect().min.x, y},
                        "Three voices are selected. Each is written as its own file; files of the same name in the "
                        "folder are replaced.",
                        13.0f, t.text, r.rect().width())
           .y +
       12.0f;
  kc::CalloutSpec c;
  c.title = "Two voices use the octaver";
  c.body = "They sound the same in any rack that has it.";
  c.tone = 1;
  // The 200 points are room to lay the callout out in, not its height; the height returned below
  // comes from the rectangle the callout reports.
  Region box = r.child("callout", Rect{{r.rect().min.x, y}, {r.rect().max.x, y + 200}});
  y = kc::callout_show(c, box).rect.max.y;
  return y - r.rect().min.y;
};

// Buttons are placed from the right edge inwards with 8 points between them, so the first call
// draws the rightmost one. The returned 28 is a constant that must keep up with the button size
// used here.
const ds::SheetContent kExportFooter = [](Region& r) {
  float right = r.rect().max.x;
  kc::overlay_button_from_right(r, "export", right, r.rect().min.y,
                                kc::overlay_kit_button("Export", kc::ButtonVariant::primary, SizeVariant::medium));
  right -= 8.0f;
  kc::overlay_button_from_right(r, "cancel", right, r.rect().min.y,
                                kc::overlay_kit_button("Cancel", kc::ButtonVariant::secondary, SizeVariant::medium));
  return 28.0f;
};

// The checks share this spec with the PNG scene: their pointer positions assume its 560 by 420
// size, so a change here can move a scripted click from the scrim onto the modal or the other way
// round.
kc::ModalSpec settings_modal() {
  kc::ModalSpec m;
  m.id = rt::kit_id("gallery-settings");
  m.header.title = "Settings";
  m.header.body = std::string_view("Audio device, interface language and theme");
  m.header.close_label = "Close";
  m.header.icon = 195;
  m.header.tone = 1;
  m.width = 560.0f;
  m.height = 420.0f;
  return m;
}

// Starts 14 points down and adds 14 after every line, the last included, so the returned height
// has the same space above and below the text.
const kc::ModalContent kSettingsBody = [](Region& r) {
  const orvix_kit::theme::ThemeTokens t = orvix_kit::theme::current_theme_tokens(r);
  float y = r.rect().min.y + 14.0f;
  for (const char* line : {"Input device    Focusrite USB (hw:1,0)", "Buffer size    128 frames (2.7 ms)",
                           "Language    English", "Theme    Follow the system"}) {
    y += kc::overlay_text(r, {r.rect().min.x, y}, line, 13.0f, t.text).y + 14.0f;
  }
  return y - r.rect().min.y;
};

const kc::ModalContent kSettingsFooter = [](Region& r) {
  float right = r.rect().max.x;
  kc::overlay_button_from_right(r, "done", right, r.rect().min.y,
                                kc::overlay_kit_button("Done", kc::ButtonVariant::primary, SizeVariant::medium));
  return 28.0f;
};

// The width is a parameter because one scene shows the sheet at 424 points and again at 240. Both
// calls return the same ids, so a caller that shows two of them in one context has to change the
// ids itself.
kc::AboutSheetSpec about_spec(float width) {
  kc::AboutSheetSpec a;
  a.info.product_name = "Rumble Kiln";
  a.info.version = "0.4.0";
  a.info.summary = "A real-time effects rack for the electric bass";
  a.info.description = "Thirty processors, voices you can share, and a tuner that listens while you play.";
  a.info.build_details = {{"Build", "2026-12-16 · 8f3c2a1", true}, {"Audio", "ALSA · 48 kHz", false}};
  // Under the home folder, so the row shows it shortened to "~".
  const char* home = std::getenv("HOME");
  // HOME counts only when it starts with a slash; if it is unset, empty or relative, the fixed
  // path is used, so the row has an absolute folder either way.
  a.info.folder = std::pair<std::string, std::string>{
      "Voice bank",
      std::string(home != nullptr && *home == '/' ? home : "/home/bassist") + "/.local/share/rumble-kiln/voices"};
  a.info.id = rt::kit_id("gallery-about-info");
  a.platform_line = "Standalone + VST3";
  a.product_key = "rumble-kiln";
  a.options = 0x0101;
  a.id = rt::kit_id("gallery-about");
  a.width = width;
  a.badge_icon = 102;
  return a;
}

// Each surface is shot twice from one unbroken run. Results are gathered with &=, so a failed shot
// does not keep the later ones in this function from being taken.
bool shoot_surfaces(Stage& st) {
  bool ok = true;
  st.fx.screen = {1180.0f, 760.0f};
  const kc::ModalSpec modal = settings_modal();
  const Build modal_build = [&](Region& root) { kc::modal_show(modal, root, kSettingsBody, &kSettingsFooter); };
  // Two frames and then the shot make the entering picture the modal's third frame. The settled
  // one, after 20 more, is its 24th; a frame without the modal in between would break the run.
  st.frames(2, modal_build);
  ok &= st.shoot("modal-entering", modal_build);
  st.frames(20, modal_build);
  ok &= st.shoot("modal-settled", modal_build);
  // The modal is left out for one frame, so the sheet below starts over the plain workspace.
  st.frame({}, [](Region&) {});

  const ds::DialogSheet sheet = export_sheet();
  const Build sheet_build = [&](Region& root) { ds::dialog_sheet_show(sheet, root, kExportBody, &kExportFooter); };
  // Same scheme as the modal with a longer wait: the pictures show the sheet's 3rd and 34th
  // frames.
  st.frames(2, sheet_build);
  ok &= st.shoot("sheet-entering", sheet_build);
  st.frames(30, sheet_build);
  ok &= st.shoot("sheet-settled", sheet_build);
  st.frame({}, [](Region&) {});
  return ok;
}

bool shoot_decisions(Stage& st) {
  bool ok = true;
  st.fx.screen = {640.0f, 480.0f};
  // Runs through the decision kinds by number, so the bounds have to follow the enumeration if
  // kinds are added or removed. Kinds 5 to 8 also get a detail row, which shows the dialog both
  // with and without one.
  for (int kind = 0; kind <= 8; ++kind) {
    kc::DecisionDialog d;
    // The number is mixed into the id, so each kind is a dialog of its own and takes over nothing
    // remembered for the one before.
    d.id = rt::kit_id(rt::kit_id("gallery-kind"), static_cast<std::uint64_t>(kind));
    d.kind = static_cast<kc::DecisionKind>(kind);
    d.message = "The voice “Low Growl” is changed for every song that uses it.";
    if (kind >= 5) d.detail = std::string_view("Low Growl · 7 processors · used in 3 songs");
    const Build b = [&](Region& root) { kc::confirm_dialog_show(d, root); };
    st.frames(30, b);
    ok &= st.shoot("decision-kind-" + std::to_string(kind), b);
    st.frame({}, [](Region&) {});
  }
  // The typed confirmation: empty, a wrong first letter, a right start, exact
  // (each typed into a dialog of its own).
  for (const auto& [name, text] : {std::pair<const char*, const char*>{"empty", ""},
                                   {"mismatch", "abcd"},
                                   {"partial", "Abcd"},
                                   {"exact", "Abcdefgh"}}) {
    kc::DecisionDialog typed;
    // The case name is part of the id, which keeps the text typed in one case out of the next.
    // Against the token "Abcdefgh", "abcd" differs in the case of its first letter, "Abcd" covers
    // four of eight characters and the last case covers all eight.
    typed.id = rt::kit_id(rt::kit_id("gallery-typed"), name);
    typed.kind = kc::DecisionKind::delete_item;
    typed.message = "This deletes the voice and its history.";
    typed.typed_token = "Abcdefgh";
    const Build tb = [&](Region& root) { kc::confirm_dialog_show(typed, root); };
    // The dialog gets four frames to appear before the text event is sent, since typed text needs
    // a field that is already there. The empty case sends no event.
    st.frames(4, tb);
    if (*text != '\0') st.frame({rt::TextEvent{text}}, tb);
    st.frames(30, tb);
    ok &= st.shoot(std::string("decision-typed-") + name, tb);
    st.frame({}, [](Region&) {});
  }
  // The unsaved-changes prompt: with a save button, without, and saving.
  for (const auto& [name, can_save, busy] : {std::tuple<const char*, bool, bool>{"unsaved-save", true, false},
                                             {"unsaved-discard-only", false, false},
                                             {"unsaved-busy", true, true}}) {
    kc::UnsavedChangesPrompt p;
    // All three cases use this one id and no empty frame comes between them, so the second and
    // third go on from an open sheet with changed contents. The loops above open a new dialog for
    // each case instead.
    p.id = rt::kit_id("gallery-unsaved");
    p.reason = kc::UnsavedReason::switching_to;
    p.reason_text = "Verse";
    p.document_name = "Bridge with a very long name for the detail row.rkvoice";
    p.note = std::string_view("Last saved 12 minutes ago");
    p.can_save = can_save;
    p.busy = busy;
    const Build b = [&](Region& root) { kc::decision_sheet_show(p, root); };
    st.frames(30, b);
    ok &= st.shoot(name, b);
  }
  st.frame({}, [](Region&) {});
  return ok;
}

bool shoot_about(Stage& st) {
  bool ok = true;
  st.fx.screen = {1180.0f, 760.0f};
  const kc::AboutSheetSpec about = about_spec(424.0f);
  const Build b = [&](Region& root) { kc::show_about_sheet(about, root); };
  st.frames(30, b);
  ok &= st.shoot("about", b);
  // "Copy Info" just clicked: the label turns to "Copied", the ring runs.
  kc::copy_feedback_start(st.fx.ctx, rt::kit_id(about.info.id, "copy-info"));
  // The feedback runs on time, so the shot is taken soon after its start, on the seventh frame; a
  // long wait as in the other shots could outlast it. The key is derived from the info id, so the
  // two have to change together.
  st.frames(6, b);
  ok &= st.shoot("about-copied", b);
  st.frame({}, [](Region&) {});
  st.fx.screen = {300.0f, 760.0f};
  kc::AboutSheetSpec narrow = about_spec(240.0f);
  // New ids for both the sheet and its info block: with the old ones, the copy feedback started
  // above and the finished entrance could carry over into this picture.
  narrow.id = rt::kit_id("gallery-about-narrow");
  narrow.info.id = rt::kit_id("gallery-about-narrow-info");
  const Build nb = [&](Region& root) { kc::show_about_sheet(narrow, root); };
  st.frames(30, nb);
  ok &= st.shoot("about-stacked-footer", nb);
  st.frame({}, [](Region&) {});
  return ok;
}

// Indexed by tone, and used as region names in the callout scene, so the entries have to stay
// distinct and in tone order.
const char* const kToneNames[] = {"neutral", "accent", "success", "warning", "danger"};

bool shoot_callouts_and_toasts(Stage& st) {
  bool ok = true;
  st.fx.screen = {760.0f, 760.0f};
  const Build callouts = [&](Region& root) {
    // The column starts below the workspace cards, which end at y 200.
    float y = 220.0f;
    const char* const titles[] = {"Voices are stored in your home folder", "An update is ready",
                                  "The update is installed", "The update could not be checked",
                                  "The audio device stopped"};
    for (std::uint8_t tone = 0; tone < 5; ++tone) {
      kc::CalloutSpec c;
      c.title = titles[tone];
      c.body = "Version 0.5.0 brings a second tuner mode.";
      c.tone = tone;
      c.id_salt = tone;
      // Even tones can be dismissed and all but tone 2 have an action, so the five cover the
      // mixes: tones 0 and 4 have both, 1 and 3 the action alone, 2 the dismiss button alone.
      c.dismissible = tone % 2 == 0;
      c.close_label = std::string_view("Dismiss");
      if (tone != 2) c.action_label = std::string_view(tone == 4 ? "Reconnect" : "Install");
      Region box = root.child(kToneNames[tone], Rect{{20, y}, {500, y + 200}});
      // The next callout starts 12 points below where this one really ended, so texts that wrap to
      // more lines push the rest down instead of overlapping them.
      y = kc::callout_show(c, box).rect.max.y + 12.0f;
    }
    // Narrow (100 points, dismissible) and action below (150 points).
    kc::CalloutSpec narrow;
    narrow.title = "Saved";
    narrow.body = "Voice written.";
    narrow.tone = 2;
    narrow.dismissible = true;
    narrow.close_label = std::string_view("Dismiss");
    Region nb = root.child("narrow", Rect{{540, 220}, {640, 600}});
    kc::callout_show(narrow, nb);
    kc::CalloutSpec below;
    below.title = "Offline";
    below.body = "No network.";
    below.tone = 3;
    below.action_label = std::string_view("Retry");
    Region bb = root.child("below", Rect{{540, 360}, {690, 700}});
    kc::callout_show(below, bb);
  };
  // One frame is enough here: the callouts are shot on the first frame they appear in.
  ok &= st.shoot("callouts", callouts);

  st.fx.screen = {1180.0f, 760.0f};
  for (std::uint8_t anchor = 0; anchor < 3; ++anchor) {
    kc::ToastStack stack;
    stack.close_label = "Dismiss";
    // Each anchor has its own stack id, so heights and motions remembered for one position don't
    // reach the next, and each stack is shot on its third frame.
    stack.id = rt::kit_id(rt::kit_id("gallery-toasts"), anchor);
    stack.anchor = anchor;
    // Fields are set by position: the body comes first and the title third, with the action label
    // between them. The tones run from 0 to 4, and one body holds a line break to show a card with
    // more than one line.
    const kc::ToastItem items[5] = {
        {"Preset bank loaded", std::nullopt, "Ready", rt::kit_id("toast-0"), 0, true},
        {"Press Undo to bring it back", std::string_view("Undo"), "Voice deleted", rt::kit_id("toast-1"), 1, true},
        {"Written to ~/Music/Voices", std::nullopt, "Exported 3 voices", rt::kit_id("toast-2"), 2, true},
        {"Buffer underrun\nRaise the buffer size in Settings", std::nullopt, "Audio dropped out", rt::kit_id("toast-3"),
         3, false},
        {"The device was unplugged", std::string_view("Reconnect"), "Audio device lost", rt::kit_id("toast-4"), 4,
         true}};
    const Build b = [&](Region& root) { kc::toast_stack_show(stack, root, items); };
    st.frames(2, b);
    ok &= st.shoot("toasts-anchor-" + std::to_string(anchor), b);
  }
  return ok;
}

bool shoot_status_chrome_popover(Stage& st) {
  bool ok = true;
  st.fx.screen = {640.0f, 90.0f};
  // The five bars share one id and are each shot on their first frame with that text. The message
  // of kind 4 is by far the longest and has to make do with the 640-point screen beside the
  // performance parts.
  for (std::uint8_t kind = 0; kind < 5; ++kind) {
    kc::StatusBar bar;
    bar.id = rt::kit_id("gallery-status");
    bar.status =
        kind == 4
            ? "The audio device stopped answering; playback is paused until it comes back or another device is chosen"
        : kind == 3 ? "Buffer underruns: raise the buffer size"
        : kind == 2 ? "Voice saved"
        : kind == 1 ? "Tuner listening on input 1"
                    : "Ready";
    bar.kind = kind;
    bar.rounded = true;
    // The second part is empty on purpose, to show how the bar joins its parts when one has no
    // text.
    bar.performance_parts = {"48 kHz", "", "128 frames", "DSP 7 %"};
    const Build b = [&](Region& root) { kc::status_bar_panel_show(root, bar); };
    ok &= st.shoot("status-kind-" + std::to_string(kind), b);
  }
  // The spec still asks for rounded corners, so what differs in this picture comes from the window
  // state. The flag is cleared afterwards because later scenes use the same fixture.
  st.fx.window.maximized = true;
  {
    kc::StatusBar bar;
    bar.id = rt::kit_id("gallery-status");
    bar.status = "Ready";
    bar.rounded = true;
    bar.performance = "48 kHz · DSP 7 %";
    const Build b = [&](Region& root) { kc::status_bar_panel_show(root, bar); };
    ok &= st.shoot("status-maximized", b);
  }
  st.fx.window.maximized = false;

  // Window controls: active, inactive, hovered, maximized (restore glyph).
  st.fx.screen = {260.0f, 190.0f};
  const kc::WindowControlLabels labels{"Close", "Minimize", "Maximize", "Restore"};
  const Build chrome = [&](Region& root) {
    const orvix_kit::theme::ThemeTokens t = orvix_kit::theme::theme_tokens_for(root.ctx());
    const kc::WindowChromeColors colours = kc::style_metrics_read(root.ctx());
    const char* names[] = {"active", "inactive", "hovered", "maximized"};
    for (int i = 0; i < 4; ++i) {
      const float y = 56.0f + static_cast<float>(i) * 32.0f;
      kc::overlay_text(root, {16, y + 6}, names[i], 12.0f, t.muted);
      Region strip = root.child(names[i], Rect{{150, y}, {205, y + 26}});
      // The two flags are maximized, true for row 3, and active, false for row 1. Row 2 gets the
      // same flags as row 0 and differs through the pointer alone.
      kc::window_controls_show(strip, colours, i == 3, i != 1, labels);
    }
  };
  // Strip 2 covers y 120 to 146 and x 150 to 205, so this point (184, 133) lies at half its
  // height, 34 points from its left edge. It repeats the layout numbers of the loop above and has
  // to move with them.
  const Vec2 hover{150.0f + 34.0f, 56.0f + 2.0f * 32.0f + 13.0f};
  st.frame({rt::PointerMovedEvent{hover}}, chrome);
  ok &= st.shoot("window-controls", chrome);
  // Takes the pointer away, so the popover scene doesn't begin with something hovered.
  st.frame({rt::PointerGoneEvent{}}, [](Region&) {});

  // A popover under its anchor button.
  st.fx.screen = {640.0f, 420.0f};
  bool open = true;
  const Build pop = [&](Region& root) {
    const orvix_kit::theme::ThemeTokens t = orvix_kit::theme::theme_tokens_for(root.ctx());
    // The button is built before the popover because the popover hangs on the rectangle that this
    // call returns.
    const kc::ControlResponse anchor = kc::overlay_button(
        root, "anchor", {40, 230}, kc::overlay_kit_button("Tempo", kc::ButtonVariant::secondary, SizeVariant::medium));
    kc::Popover p;
    p.id = rt::kit_id("gallery-popover");
    p.anchor = anchor.rect;
    p.max_width = 260.0f;
    kc::popover_show(p, root, open, [&](Region& r) {
      float y = r.rect().min.y + 12.0f;
      y += kc::overlay_text(r, {r.rect().min.x + 14, y}, "Tap tempo", 13.0f, t.text, 0.0f, kc::OverlayFace::strong).y;
      // The right side reads y before the addition, so the text is drawn 6 points lower and y then
      // grows by that gap plus the text height. The 28 taken off the width is the 14-point margin
      // on both sides.
      y += 6.0f + kc::overlay_text(r, {r.rect().min.x + 14, y + 6.0f}, "Tap four times in time to set the delay.",
                                   12.0f, t.muted, r.rect().width() - 28.0f)
                      .y;
      return y + 14.0f - r.rect().min.y;
    });
  };
  st.frames(3, pop);
  ok &= st.shoot("popover", pop);
  return ok;
}

// --- The printed checks -------------------------------------------------

std::string number(double v) {
  // %g drops trailing zeros and keeps six significant digits, so 424.0 prints as "424". Its
  // longest results are well under the 32 bytes of the buffer.
  char buf[32];
  std::snprintf(buf, sizeof buf, "%g", v);
  return buf;
}

// A modal in a fixture of its own, so no check inherits a press or an entrance from another. The
// result is overwritten on every call and describes the latest frame, so it has to be read before
// the next one.
struct ModalCase {
  OverlayFixture fx;
  kc::ModalSpec modal = settings_modal();
  kc::ModalResult last;
  void show(std::vector<rt::InputEvent> events) {
    fx.frame(std::move(events), [&](Region& root) { last = kc::modal_show(modal, root, kSettingsBody); });
  }
};

// Each check prints what happened instead of asserting it, so the output has to be compared with
// known lines. New checks should keep to one line each and leave clocks and random values out.
void print_checks() {
  using orvix_kit::testing::pointer_press;
  using orvix_kit::testing::pointer_release;
  const Rect safe = kc::modal_safe_rect_for({200.0f, 100.0f});
  std::printf("safe-rect 200x100 inset=%s,%s\n", number(safe.min.x).c_str(), number(safe.min.y).c_str());
  // The width passed in is NAN while the available sizes are printed, so a NAN that leaked into
  // them would show in the line. The next check asks for 424 points on a 150-point screen and
  // prints the width that comes out.
  const ds::SheetSize big = ds::sheet_size({1000.0f, 700.0f}, NAN, std::nullopt);
  std::printf("sheet 1000x700 A=%s B=%s\n", number(big.available_width).c_str(), number(big.available_height).c_str());
  const ds::SheetSize small = ds::sheet_size({150.0f, 700.0f}, 424.0f, std::nullopt);
  std::printf("sheet 150x700 width=%s\n", number(small.width).c_str());

  // On a 1180 by 760 screen this is the centre, and a 560 by 420 modal centred there covers x 310
  // to 870 and y 170 to 590, which leaves (40, 700) on the scrim. The points depend on the
  // fixture's starting screen size.
  const Vec2 inside{590.0f, 380.0f};
  const Vec2 scrim{40.0f, 700.0f};
  {
    ModalCase m;
    m.show({});
    m.show({});
    // Press and release go into separate frames, as in a real drag that begins on the modal and
    // ends on the scrim. A 1 in the line means such a drag asked to close it.
    m.show({rt::PointerMovedEvent{inside}, pointer_press(inside)});
    m.show({rt::PointerMovedEvent{scrim}, pointer_release(scrim)});
    std::printf("modal drag-out close=%d\n", m.last.close_requested ? 1 : 0);
  }
  {
    ModalCase m;
    m.show({});
    m.show({});
    m.show({rt::PointerMovedEvent{scrim}, pointer_press(scrim), pointer_release(scrim)});
    std::printf("modal scrim-click close=%d\n", m.last.close_requested ? 1 : 0);
  }
  {
    ModalCase m;
    // The same click as in the check above, but in the modal's very first frame, with no frames
    // before it. Extra frames here would turn it into the previous check.
    m.show({rt::PointerMovedEvent{scrim}, pointer_press(scrim), pointer_release(scrim)});
    std::printf("modal first-frame close=%d\n", m.last.close_requested ? 1 : 0);
  }
  {
    ModalCase m;
    bool clicked = false;
    const Build behind = [&](Region& root) {
      clicked = kc::overlay_button(root, "behind", {20, 20},
                                   kc::overlay_kit_button("Behind", kc::ButtonVariant::secondary, SizeVariant::medium))
                    .clicked;
    };
    const Build both = [&](Region& root) {
      behind(root);
      kc::modal_show(m.modal, root, kSettingsBody);
    };
    m.fx.frame({}, both);
    m.fx.click({40, 30}, both);
    // Kept before the second click overwrites the flag. The line prints 1 only if the button
    // ignored the click under the modal and took the same click once the modal was gone.
    const bool blocked = !clicked;
    m.fx.frame({}, behind);
    m.fx.click({40, 30}, behind);
    std::printf("modal closed-then-click-behind clicked=%d\n", blocked && clicked ? 1 : 0);
  }
  {
    OverlayFixture fx;
    orvix_kit::dialogs::motion::EntranceMotion m;
    const rt::KitId id = rt::kit_id("gallery-motion");
    fx.frame({}, [&](Region& root) { m = orvix_kit::dialogs::motion::dialog_entrance_motion(root.ctx(), id, false); });
    // The first call starts the entrance and the second samples it. The jump is short by 1/60 s,
    // about 0.0983 s in all, which leaves room for the step of the frame itself so that the sample
    // falls at 0.115 s.
    fx.time_s += 0.115 - 1.0 / 60.0;
    fx.frame({}, [&](Region& root) { m = orvix_kit::dialogs::motion::dialog_entrance_motion(root.ctx(), id, false); });
    std::printf("motion sheet t=%s spring=%.3f slide=%.2f\n", number(m.elapsed).c_str(), m.spring, m.slide);
  }
  {
    OverlayFixture fx;
    kc::DecisionDialog d;
    d.id = rt::kit_id("gallery-token");
    d.kind = kc::DecisionKind::delete_item;
    d.message = "This deletes the voice.";
    d.typed_token = "Abcdefgh";
    kc::DecisionOutcome out = kc::DecisionOutcome::none;
    const Build b = [&](Region& root) { out = kc::confirm_dialog_show(d, root); };
    for (int i = 0; i < 4; ++i) fx.frame({}, b);
    fx.frame({rt::TextEvent{"abcd"}}, b);
    // Reads back what the dialog itself stored under its id, so the match and counter below are
    // worked out from the text that really arrived and not from the text that was sent.
    const std::string typed = fx.ctx.memory().load_or<std::string>(rt::keys::confirm_typed(d.id), std::string());
    const kc::TokenMatch match = kc::token_match(*d.typed_token, typed);
    // Enter is pressed with an incomplete token. The line prints "none" only when the outcome is
    // none and a shake was recorded; a refusal without a shake prints "decided" as well.
    fx.frame({orvix_kit::testing::press(rt::Key::Enter), orvix_kit::testing::release(rt::Key::Enter)}, b);
    const bool shaking = fx.ctx.memory().load<double>(rt::keys::shake_start(d.id)).has_value();
    std::printf("decision token=%s typed=%s counter=%s confirm=%s enter=%s\n", std::string(*d.typed_token).c_str(),
                typed.c_str(), kc::token_counter(match).c_str(), match.exact ? "enabled" : "disabled",
                out == kc::DecisionOutcome::none && shaking ? "none" : "decided");
  }
  {
    OverlayFixture fx;
    kc::DecisionDialog d;
    d.id = rt::kit_id("gallery-discarded");
    d.message = "Sure?";
    int reported = 0;
    const Build b = [&](Region& root) {
      // Discarding the first pass makes the frame build twice, and the counter sees both builds:
      // an Enter reported in each would give 2. The test for pass 0 keeps the second pass from
      // asking for yet another.
      if (root.ctx().pass_index() == 0) root.ctx().request_discard("measure a toast");
      if (kc::confirm_dialog_show(d, root) != kc::DecisionOutcome::none) ++reported;
    };
    fx.frame({}, b);
    fx.frame({orvix_kit::testing::press(rt::Key::Enter)}, b);
    fx.frame({}, b);
    std::printf("decision discarded-pass reported=%d\n", reported);
  }
  {
    kc::AboutInfo info;
    info.product_name = "Demo";
    info.version = "1.2.3";
    std::string line = kc::build_info_line(info, english());
    // Line breaks are written out as a backslash and an n to keep the check on one line. The
    // search can go on from the same position, since the replacement holds no line break.
    for (std::size_t at = line.find('\n'); at != std::string::npos; at = line.find('\n', at))
      line.replace(at, 1, "\\n");
    std::printf("build-info %s\n", line.c_str());
  }
  {
    OverlayFixture fx;
    kc::ToastStack stack;
    stack.close_label = "Dismiss";
    stack.id = rt::kit_id("gallery-toast-close");
    stack.anchor = 1;  // top-right: the cards' places do not wait for the measured height
    const kc::ToastItem items[3] = {{"one", std::nullopt, "First", rt::kit_id("t1"), 0, true},
                                    {"two", std::nullopt, "Second", rt::kit_id("t2"), 2, true},
                                    {"three", std::nullopt, "Third", rt::kit_id("t3"), 4, false}};
    std::vector<kc::ToastEvent> events;
    float title_h = 0.0f;
    // The title is measured inside the frame, where the context is at hand, so title_h is still 0
    // until the first frame has run; the click position below needs it.
    const Build b = [&](Region& root) {
      events = kc::toast_stack_show(stack, root, items);
      title_h = kc::overlay_text_size(root.ctx(), "First", 12.5f).y;
    };
    fx.frame({}, b);
    fx.frame({}, b);
    // The second card's close button, 10 points in from the right edge.
    const float card1_h = std::max(title_h + 3.0f + title_h, 26.0f) + 22.0f;
    // Works out the click by repeating the stack's layout: with a text height of 15, the first
    // card is 15 + 3 + 15 + 22 = 55 high, and the click lands 55 + 8 + 23 = 86 points below the
    // top of the stack. A change to card padding, gap or text size has to be made here too.
    const Rect area = kc::toast_stack_rect(stack, Rect{{0, 0}, fx.screen}, 0.0f);
    fx.click({area.max.x - 24.0f, area.min.y + card1_h + 8.0f + 23.0f}, b);
    std::printf("toast close 2 of 3 event=");
    for (std::size_t i = 0; i < events.size(); ++i) {
      std::printf("%s%llu,%llu", i > 0 ? ";" : "", static_cast<unsigned long long>(events[i].kind),
                  static_cast<unsigned long long>(events[i].index));
    }
    std::printf("\n");
  }
  {
    // The about sheet with its copy button clicked; then frames without
    // input until every motion and the copy label's return are over.
    OverlayFixture fx;
    const kc::AboutSheetSpec about = about_spec(424.0f);
    const Build b = [&](Region& root) { kc::show_about_sheet(about, root); };
    fx.frame({}, b);
    fx.frame({}, b);
    kc::copy_feedback_start(fx.ctx, rt::kit_id(about.info.id, "copy-info"));
    rt::FrameResult r;
    // Only the last frame's result is kept. At 1/60 s a frame, 150 frames are 2.5 s; a motion or
    // feedback that lasts longer would make the line say "requested".
    for (int i = 0; i < 150; ++i) r = fx.frame({}, b);
    std::printf("idle repaint=%s\n", r.repaint_after_s ? "requested" : "none");
  }
}

}  // namespace

// Both themes together give 70 PNGs, 35 each: 4 surfaces, 16 decisions, 3 about sheets, 4 callouts
// and toasts, 8 for the rest.
int dialogs_scene_run(const std::filesystem::path& out, std::string_view lang) {
  print_checks();
  // Pushes the check lines out before rendering starts, so they come ahead of the messages on
  // standard error even when standard output is buffered.
  std::fflush(stdout);
  int written = 0;
  for (bool dark : {true, false}) {
    Stage st(dark, out, lang);
    // The chain stops after the first scene function that reports a failure, though that function
    // still tries its remaining shots. The run then ends with status 1, without the other theme or
    // the closing count, and files already written stay in place.
    const bool ok = shoot_surfaces(st) && shoot_decisions(st) && shoot_about(st) && shoot_callouts_and_toasts(st) &&
                    shoot_status_chrome_popover(st);
    written += st.written();
    if (!ok) return 1;
  }
  std::fprintf(stderr, "kit-gallery: wrote %d PNGs to %s\n", written, out.c_str());
  return 0;
}

}  // namespace kit_gallery
