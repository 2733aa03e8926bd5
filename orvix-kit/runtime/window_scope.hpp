#pragma once
// The few window operations views need beyond regions and painters: the
// current window's draw lists, clip rectangles, and a child window placed at
// a screen position. Each is a no-op (or null) when no Dear ImGui context is
// current, as in the table tests that lay views out without a frame. GUI
// thread, inside a frame.
#include <imgui.h>

#include "orvix-kit/runtime/geometry.hpp"
#include "orvix-kit/runtime/id.hpp"

namespace orvix_kit::runtime {

// Whether a Dear ImGui context is current.
bool window_frame_active();
// The current window's draw list, or the frame's foreground list; null
// without a context.
ImDrawList* window_draw_list();
ImDrawList* foreground_draw_list();

// Pushes a clip rectangle on the current window (intersected with the one
// in force when `intersect`); pop_clip_rect takes it off.
void push_clip_rect(Rect clip, bool intersect);
void pop_clip_rect();

// Moves the window's cursor to a screen position.
void set_cursor_screen_pos(Vec2 at);
// A child window with the kit id at the cursor, of the given size, clipped
// to itself; end_child_region closes it. Always pair the two.
void begin_child_region(KitId id, Vec2 size, ImGuiWindowFlags flags);
void end_child_region();

}  // namespace orvix_kit::runtime
