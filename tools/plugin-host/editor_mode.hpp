#pragma once
// rk-plugin-host's editor mode: opens the plug-in's editor in N instances at
// once, either in X11 parent windows of the host's own (X11EmbedWindowID) or
// through the frame surface (the host keeps the presented pixels), drives
// a few hundred frames of pointer input, waits until the pictures settle
// and writes one PNG per instance. Optional attach/remove cycles check that
// a removed editor leaves no thread, window, descriptor or imgui.ini.
#include <cstdint>
#include <optional>
#include <utility>
#include <string>
#include <vector>

namespace plugin_host {

struct EditorModeOptions {
  bool x11 = true;
  int instances = 1;
  float scale = 1.0f;
  std::string screenshot;   // empty: none; else FILE-1.png, FILE-2.png …
  std::vector<int> voices;  // factory voice per instance (missing: the default rack)
  int input_frames = 0;     // frames of pointer motion to send before settling
  int cycles = 0;           // attach/remove cycles per instance after the pictures
  // X11: once the first editor has settled, a click at this point of it
  // (logical view pixels) and, once it has settled again, these characters
  // typed, all through XTEST, before the pictures are taken; "\n" is Enter.
  std::optional<std::pair<int, int>> click;
  std::string type;
  // X11: the parent windows start at this size and the host resizes them to
  // the view's size a moment after attached() (as a host that lays out
  // its window late does), through the X server alone, not onSize.
  std::optional<std::pair<int, int>> late_parent;
  // X11, one instance: a sine runs through the effect while the editor's
  // CPU time is measured for this many seconds shown, then as long with
  // the parent window unmapped; both figures are printed.
  double cpu_seconds = 0.0;
  std::string bundle;
};

// Parses `--editor MODE [options] <bundle>`; false with a message on bad use.
bool parse_editor_options(int argc, char** argv, EditorModeOptions& options, std::string& error);

// The picture path of instance `index` (1-based): "-index" before the
// extension.
std::string numbered_path(const std::string& path, int index);

// Runs the editor mode; the process's exit status.
int run_editor_mode(const EditorModeOptions& options);

// rk-plugin-host --window-shot WINDOW FILE [X,Y,W,H]: writes what the X
// window (id in decimal or 0x hex) shows as a PNG and prints "picture W x H,
// N % drawn" (the share of pixels that are not black); with a rectangle,
// also "region X,Y W x H digest D", D a hash of that part of the picture
// (equal pictures there, equal digests). Exit status 0 when the window could
// be read and the file written.
int run_window_shot(const char* window, const char* path, const char* region);

// rk-plugin-host --window-close WINDOW: asks the window's owner to close it,
// as a window manager's close button does (WM_DELETE_WINDOW).
int run_window_close(const char* window);

// rk-plugin-host --window-embedded WINDOW: prints the id of the window an
// embedded editor made below WINDOW (the first descendant, breadth first,
// that carries _XEMBED_INFO); exit status 1 when there is none. A new id
// after a reopen means the editor was attached anew.
int run_window_embedded(const char* window);

// rk-plugin-host --window-find WINDOW RRGGBB: prints "X Y", the centre of
// the pixels of the window that show that colour (each channel within 12),
// relative to the window; exit status 1 when fewer than 64 pixels do.
int run_window_find(const char* window, const char* colour);

}  // namespace plugin_host
