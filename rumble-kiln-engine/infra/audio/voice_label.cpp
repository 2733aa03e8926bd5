// The voice label of the title and status: an object file apart from the
// session, so views that show it link no audio device layer.
#include "rumble-kiln-engine/infra/audio/session.hpp"

namespace engine::infra::audio {

std::string voice_label_with_change_mark(const std::string& name, bool modified) {
  if (name.empty()) return {};
  if (!modified) return name;
  return "\u2022 " + name;
}

}  // namespace engine::infra::audio
