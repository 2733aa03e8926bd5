#include "rumble-kiln-engine/infra/audio/shared_switches.hpp"

namespace engine::infra::audio {

RepaintHook make_repaint_hook(std::function<void()> request) {
  return std::make_shared<const std::function<void()>>(std::move(request));
}

AudioSwitches make_audio_switches() {
  return {std::make_shared<std::atomic<bool>>(false),
          std::make_shared<std::atomic<bool>>(false),
          std::make_shared<std::atomic<std::uint8_t>>(std::uint8_t{0})};
}

}  // namespace engine::infra::audio
