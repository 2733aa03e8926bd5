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
  std::string screenshot;         // empty: none; else FILE-1.png, FILE-2.png …
  std::vector<int> voices;        // factory voice per instance (missing: the default rack)
  int input_frames = 0;           // frames of pointer motion to send before settling
  int cycles = 0;                 // attach/remove cycles per instance after the pictures
  // X11: once the first editor has settled, a click at this point of it
  // (logical view pixels) and, once it has settled again, these characters
  // typed, all through XTEST, before the pictures are taken; "\n" is Enter.
  std::optional<std::pair<int, int>> click;
  std::string type;
  std::string bundle;
};

// Parses `--editor MODE [options] <bundle>`; false with a message on bad use.
bool parse_editor_options(int argc, char** argv, EditorModeOptions& options, std::string& error);

// The picture path of instance `index` (1-based): "-index" before the
// extension.
std::string numbered_path(const std::string& path, int index);

// Runs the editor mode; the process's exit status.
int run_editor_mode(const EditorModeOptions& options);

}  // namespace plugin_host
