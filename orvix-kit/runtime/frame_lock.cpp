/*
 * Makes the shared frame mutex on first call; it isn't recursive.
 */
#include "orvix-kit/runtime/frame_lock.hpp"

namespace orvix_kit::runtime {

std::mutex& imgui_frame_mutex() {
  static std::mutex mutex;
  return mutex;
}

}  // namespace orvix_kit::runtime
