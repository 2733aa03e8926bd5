#include "rumble-kiln/standalone/after_frame.hpp"

#include <utility>

namespace rumble_kiln::shell::standalone {

AfterFramePlan plan_after_frame(bool close_requested, AppWindowRequests requests,
                                std::vector<rt::OutputCommand> commands) {
  AfterFramePlan plan;
  if (!requests.titles.empty()) plan.title = std::move(requests.titles.back());
  plan.end_loop = (close_requested && requests.cancel_close == 0) || requests.close > 0;
  for (rt::OutputCommand& command : commands) {
    if (auto* copy = std::get_if<rt::CopyTextCommand>(&command)) {
      plan.copy_texts.push_back(std::move(copy->text));
    } else if (auto* url = std::get_if<rt::OpenUrlCommand>(&command)) {
      plan.urls.push_back(std::move(url->url));
    } else {
      switch (const rt::WindowCommand w = std::get<rt::WindowCommand>(command)) {
        case rt::WindowCommand::close: plan.end_loop = true; break;
        case rt::WindowCommand::minimize:
        case rt::WindowCommand::maximize:
        case rt::WindowCommand::restore:
        case rt::WindowCommand::enter_fullscreen:
        case rt::WindowCommand::leave_fullscreen: plan.window.push_back(w); break;
        default:  // start move, begin resize: done by the hit test
          break;
      }
    }
  }
  return plan;
}

}  // namespace rumble_kiln::shell::standalone
