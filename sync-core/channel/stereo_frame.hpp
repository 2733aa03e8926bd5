#pragma once
// One interleaved stereo frame, the item of the capture ring.

namespace sync_core::channel {

struct StereoFrame {
  float left = 0.0f;
  float right = 0.0f;
};

}  // namespace sync_core::channel
