#pragma once
// Records that the application's audio state creates once and hands to every
// audio session and audio-settings worker, and on to the block renderer.
//
// Ownership: each record is reference-counted; the user interface writes the
// switches, the block renderer reads them once per block. Reading, writing and
// calling the repaint hook never allocate, lock or block, so they are safe on
// the audio thread.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

namespace engine::infra::audio {

// Asks the user interface to draw a new frame soon. Called from the
// audio-settings worker, the device-listing thread and the device's audio
// thread: the callable must be safe from any thread, never block and never
// fail. An empty hook does nothing.
using RepaintHook = std::shared_ptr<const std::function<void()>>;

RepaintHook make_repaint_hook(std::function<void()> request);

inline void request_repaint(const RepaintHook& hook) {
  if (hook && *hook) (*hook)();
}

// Whole-rack bypass, demo riff playing, and the demo riff's variant 0..2 (a
// larger value plays as the last variant).
using BypassSwitch = std::shared_ptr<std::atomic<bool>>;
using RiffPlayingSwitch = std::shared_ptr<std::atomic<bool>>;
using RiffVariantSwitch = std::shared_ptr<std::atomic<std::uint8_t>>;

static_assert(std::atomic<bool>::is_always_lock_free);
static_assert(std::atomic<std::uint8_t>::is_always_lock_free);

struct AudioSwitches {
  BypassSwitch bypass;
  RiffPlayingSwitch riff_playing;
  RiffVariantSwitch riff_variant;
};

// All three switches, off and at variant 0.
AudioSwitches make_audio_switches();

// The count of session starts; the application passes the next count to each
// start and the session only stores it.
using SessionGeneration = std::uint64_t;

}  // namespace engine::infra::audio
