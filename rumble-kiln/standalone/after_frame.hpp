#pragma once
// What the window layer does after a frame: the application's window
// requests (title, cancel a close, close) and the kit's output commands,
// reduced to one plan. The close rule lives here: a close the window
// manager asked for ends the loop after the frame unless that frame
// cancelled it; the application's own close always ends it.
#include <optional>
#include <string>
#include <vector>

#include "orvix-kit/runtime/input.hpp"

namespace rumble_kiln::shell::standalone {

namespace rt = orvix_kit::runtime;

// The application's requests of one frame, in the App's own terms.
struct AppWindowRequests {
  std::vector<std::string> titles;  // in order; the last one holds
  int cancel_close = 0;
  int close = 0;
};

struct AfterFramePlan {
  std::optional<std::string> title;
  bool end_loop = false;
  // Minimize, maximize, restore and the fullscreen changes, in order. Start
  // move and begin resize are absent: SDL's hit test carries those out when
  // the press happens, before the frame has seen it.
  std::vector<rt::WindowCommand> window;
  std::vector<std::string> copy_texts;
  std::vector<std::string> urls;
};

AfterFramePlan plan_after_frame(bool close_requested, AppWindowRequests requests,
                                std::vector<rt::OutputCommand> commands);

}  // namespace rumble_kiln::shell::standalone
