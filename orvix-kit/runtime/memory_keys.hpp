#pragma once
// Every key the kit keeps in kit memory, in one place (the application's
// views name theirs in rumble-kiln/views/memory_keys.hpp).
// Fixed names are constants; child keys are functions of the owner's id.
// The value type stored under each key is given beside it; every entry is
// temporary except the language selection, which is persisted.
#include "orvix-kit/runtime/id.hpp"

namespace orvix_kit::runtime::keys {

// --- Kit --------------------------------------------------------------------
inline constexpr KitId kTheme = kit_id("orvix-theme");                                // ThemeEntry
inline constexpr KitId kLanguageActive = kit_id("orvix.language.active");             // u8 language
inline constexpr KitId kLanguageSelection = kit_id("orvix.language.selection");       // text, persisted
inline constexpr KitId kWindowControlsRect = kit_id("velmora-window-controls-rect");  // Rect

constexpr KitId transition(KitId widget) { return kit_id(widget, "orvix-transition"); }           // TransitionState
constexpr KitId cycle(KitId widget) { return kit_id(widget, "orvix-cycle"); }                     // time
constexpr KitId scrim_armed(KitId scrim) { return kit_id(scrim, "scrim-armed"); }                 // flag
constexpr KitId sheet_footer_height(KitId sheet) { return kit_id(sheet, "dk-footer-h"); }         // height
constexpr KitId copy_feedback_start(KitId widget) { return kit_id(widget, "dk-copy-t0"); }        // time
constexpr KitId modal_enter(KitId dialog) { return kit_id(dialog, "orvix-modal-enter"); }         // TimelineStart
constexpr KitId sheet_entrance(KitId dialog) { return kit_id(dialog, "dk-entrance"); }            // TimelineStart
constexpr KitId smooth_value(KitId widget) { return kit_id(widget, "dk-smooth"); }                // (time, f32)
constexpr KitId hover_value(KitId widget) { return kit_id(widget, "dk-hover"); }                  // (time, f32)
constexpr KitId shake_start(KitId dialog) { return kit_id(dialog, "dk-shake"); }                  // time
constexpr KitId confirm_typed(KitId dialog) { return kit_id(dialog, "dk-confirm-typed"); }        // text
constexpr KitId confirm_focused(KitId dialog) { return kit_id(dialog, "dk-confirm-focused"); }    // flag
constexpr KitId confirm_decision(KitId dialog) { return kit_id(dialog, "dk-confirm-decision"); }  // DecisionOutcome
constexpr KitId prompt_decision(KitId prompt) { return kit_id(prompt, "decision"); }              // UnsavedChoice
constexpr KitId reveal_secret(KitId field) { return kit_id(field, "reveal-secret"); }             // flag
constexpr KitId ime_composition(KitId field) { return kit_id(field, "ime-composition"); }         // flag
constexpr KitId menu_navigation(KitId menu) { return kit_id(menu, "orvix-menu-navigation"); }     // MenuNavigationState
constexpr KitId menu_root_heading(KitId menu) { return kit_id(menu_navigation(menu), "root-heading"); }  // item id
constexpr KitId menu_bar_navigation(KitId bar) {
  return kit_id(bar, "orvix-menu-bar-navigation");
}  // MenuBarNavigationState
constexpr KitId menu_bar_complete(KitId bar) { return kit_id(menu_bar_navigation(bar), "complete"); }  // item list
constexpr KitId menu_state(KitId menu) { return kit_id(menu, "menu_state"); }                // the menus' own state
constexpr KitId modal_footer_height(KitId modal) { return kit_id(modal, "footer-height"); }  // height
constexpr KitId section_open(KitId section) { return kit_id(section, "open"); }              // flag

// --- Host (the plug-in editor) ------------------------------------------------
inline constexpr KitId kHostLanguageLocked = kit_id("velmora-host-language-locked");  // flag
inline constexpr KitId kHostDark = kit_id("velmora-host-dark");                       // bool
inline constexpr KitId kHostLanguage = kit_id("velmora-host-language");               // u32 language

}  // namespace orvix_kit::runtime::keys
