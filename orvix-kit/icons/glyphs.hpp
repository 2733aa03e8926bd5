#pragma once
// The glyph groups, one per contiguous id range, and the outlines that
// several glyphs share.
#include "orvix-kit/icons/icon.hpp"
#include "orvix-kit/icons/primitives.hpp"

namespace orvix_kit::icons::glyphs {

bool paint_navigation(IconId id, const IconCanvas& c);  // 0..29
bool paint_layout(IconId id, const IconCanvas& c);      // 30..49
bool paint_files(IconId id, const IconCanvas& c);       // 50..73
bool paint_editing(IconId id, const IconCanvas& c);     // 74..99
bool paint_media(IconId id, const IconCanvas& c);       // 100..130
bool paint_status(IconId id, const IconCanvas& c);      // 131..152
bool paint_developer(IconId id, const IconCanvas& c);   // 153..176
bool paint_business(IconId id, const IconCanvas& c);    // 177..194
bool paint_devices(IconId id, const IconCanvas& c);     // 195..212
bool paint_social(IconId id, const IconCanvas& c);      // 213..229

inline constexpr float kPi = 3.14159265f;
inline constexpr float kOpen = 0.38f;  // corner radius of open polylines

// The page of the file glyphs: outline and folded corner.
void page(const IconCanvas& c);
// The outline of Folder and FolderPlus.
void folder(const IconCanvas& c);
// Lens ring of radius r at (8.6, 8.6) and the handle to (17, 17).
void magnifier(const IconCanvas& c, float r);
void shield(const IconCanvas& c);
// The speaker body of the volume glyphs.
void speaker_body(const IconCanvas& c);
// The board and clip of the clipboard glyphs.
void clipboard_board(const IconCanvas& c);
// The round face of ring badges and dials.
void badge_ring(const IconCanvas& c);
// The diagonal of struck-through glyphs.
void strike(const IconCanvas& c);
// A chevron with its tip at (x, y) pointing along (dx, dy) (unit axis), arms
// reaching back by depth and out by half.
void chevron(const IconCanvas& c, float x, float y, float dx, float dy, float depth, float half);
// A line from (x1, y1) to (x2, y2) with an open arrow head at (x2, y2).
void arrow(const IconCanvas& c, float x1, float y1, float x2, float y2, float head = 3.6f);
void plus_mark(const IconCanvas& c, float cx, float cy, float half);
// A check mark scaled into the box around (cx, cy) of the given half size.
void check_mark(const IconCanvas& c, float cx, float cy, float half);
// The framed rectangle of panel and layout glyphs.
void frame(const IconCanvas& c);
// The repeat loop of Repeat and RepeatOne.
void repeat_loop(const IconCanvas& c);
// Head and shoulders of a person centred on x, scaled by k.
void person(const IconCanvas& c, float x, float y, float k);

}  // namespace orvix_kit::icons::glyphs
