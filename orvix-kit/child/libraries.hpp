#pragma once
// The X client libraries of the plug-in's child window, loaded at run time:
// the plug-in bundle links nothing of X, so a host without X (or a bundle
// copied to a machine without these libraries) still loads the plug-in; only
// the X11 embedding then reports itself unavailable.
//
// Each table is loaded once per process and never unloaded. The function
// pointers carry the libraries' own declared types.
#include <string>

#include <xcb/xcb.h>
#include <xkbcommon/xkbcommon-compose.h>
#include <xkbcommon/xkbcommon-x11.h>
#include <xkbcommon/xkbcommon.h>

// clang-format off
#define ORVIX_XCB_FUNCTIONS(X)                                                                    \
  X(xcb_connect) X(xcb_disconnect) X(xcb_connection_has_error) X(xcb_get_setup)                   \
  X(xcb_get_file_descriptor) X(xcb_get_maximum_request_length) X(xcb_generate_id) X(xcb_flush)    \
  X(xcb_poll_for_event) X(xcb_request_check) X(xcb_setup_roots_iterator) X(xcb_screen_next)       \
  X(xcb_screen_allowed_depths_iterator) X(xcb_depth_next) X(xcb_depth_visuals_iterator)           \
  X(xcb_visualtype_next) X(xcb_setup_pixmap_formats) X(xcb_setup_pixmap_formats_length)           \
  X(xcb_get_geometry) X(xcb_get_geometry_reply) X(xcb_get_window_attributes)                      \
  X(xcb_get_window_attributes_reply) X(xcb_intern_atom) X(xcb_intern_atom_reply)                  \
  X(xcb_create_window_checked) X(xcb_create_gc_checked) X(xcb_change_property_checked)            \
  X(xcb_map_window_checked) X(xcb_send_event) X(xcb_query_pointer) X(xcb_query_pointer_reply)     \
  X(xcb_put_image) X(xcb_configure_window_checked) X(xcb_change_window_attributes_checked)        \
  X(xcb_get_input_focus) X(xcb_get_input_focus_reply) X(xcb_set_input_focus) X(xcb_query_tree)   \
  X(xcb_query_tree_reply) X(xcb_free_gc) X(xcb_destroy_window) X(xcb_change_window_attributes)    \
  X(xcb_query_keymap) X(xcb_query_keymap_reply)

#define ORVIX_XKB_FUNCTIONS(X)                                                                    \
  X(xkb_context_new) X(xkb_context_unref) X(xkb_keymap_new_from_names) X(xkb_keymap_unref)        \
  X(xkb_state_new) X(xkb_state_unref) X(xkb_state_update_mask) X(xkb_state_key_get_one_sym)       \
  X(xkb_state_key_get_utf8) X(xkb_keysym_to_utf32) X(xkb_keysym_to_utf8)                          \
  X(xkb_compose_table_new_from_locale) X(xkb_compose_table_unref) X(xkb_compose_state_new)        \
  X(xkb_compose_state_unref) X(xkb_compose_state_feed) X(xkb_compose_state_get_status)            \
  X(xkb_compose_state_get_utf8) X(xkb_compose_state_reset)

#define ORVIX_XKB_X11_FUNCTIONS(X)                                                                \
  X(xkb_x11_setup_xkb_extension) X(xkb_x11_get_core_keyboard_device_id)                           \
  X(xkb_x11_keymap_new_from_device) X(xkb_x11_state_new_from_device)
// clang-format on

namespace orvix_kit::child {

#define ORVIX_DECLARE_POINTER(name) decltype(&::name) name = nullptr;

struct XcbLibrary {
  ORVIX_XCB_FUNCTIONS(ORVIX_DECLARE_POINTER)
};

struct XkbLibrary {
  ORVIX_XKB_FUNCTIONS(ORVIX_DECLARE_POINTER)
  ORVIX_XKB_X11_FUNCTIONS(ORVIX_DECLARE_POINTER)
};

#undef ORVIX_DECLARE_POINTER

// libxcb.so.1, or null when it or one of its functions is missing.
const XcbLibrary* xcb_library();

// libxkbcommon.so.0 and libxkbcommon-x11.so.0, or null when either is
// missing. The named form loads the given files instead (each pair is loaded
// at most once; tests name files that do not exist).
const XkbLibrary* xkb_library();
const XkbLibrary* xkb_library_named(const char* common_file, const char* x11_file);

// The sentence for a failed connection (xcb_connection_has_error's code).
const char* xcb_connection_error_text(int code);

}  // namespace orvix_kit::child
