#pragma once
// The body of the output stream's data callback: renders stereo float
// blocks and writes them into the device's interleaved sample format.
//
// Real-time contract: fill_output_block never allocates, frees or waits on
// a lock. Taking the renderer out of the one-shot cell is a pointer move.
// It is an audio entry point: rendering and conversion run with
// flush-to-zero and denormals-are-zero set, and the caller's floating-point
// control state is back when it returns.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "audio-core/device/realtime_handoff.hpp"
#include "audio-core/device/sample_format.hpp"
#include "base/float_state.hpp"

namespace audio_core {

// What the data callback drives: fills the first `frames` values of both
// buffers (frames <= the render block size). Implemented by the engine's
// block renderer.
class BlockSource {
 public:
  virtual ~BlockSource() = default;
  virtual void render_block(float* left, float* right, std::size_t frames) = 0;
};

// Holds the renderer until exactly one stream callback takes it.
class RendererCell {
 public:
  explicit RendererCell(std::unique_ptr<BlockSource> renderer) : renderer_(std::move(renderer)) {}
  // Only the first caller gets the renderer; every later call gets nothing.
  std::unique_ptr<BlockSource> take() {
    std::uint8_t expected = 0;
    if (!taken_.compare_exchange_strong(expected, 1, std::memory_order_acq_rel)) return nullptr;
    return std::move(renderer_);
  }

 private:
  std::atomic<std::uint8_t> taken_{0};
  std::unique_ptr<BlockSource> renderer_;
};
using SharedRendererCell = std::shared_ptr<RendererCell>;

struct OutputCallbackState {
  OutputCallbackState(SharedRendererCell cell, std::uint16_t channels, std::uint32_t block_frames,
                      std::uint32_t sample_rate, std::unique_ptr<PlaybackClockCheck> clock_check)
      : cell(std::move(cell)),
        channels(channels == 0 ? 1 : channels),
        block_frames(block_frames),
        left(block_frames, 0.0f),
        right(block_frames, 0.0f),
        sample_rate(sample_rate),
        clock_check(std::move(clock_check)) {}

  SharedRendererCell cell;
  std::unique_ptr<BlockSource> renderer;  // taken from `cell` on a callback
  std::uint16_t channels;
  std::uint32_t block_frames;
  std::vector<float> left;
  std::vector<float> right;
  std::uint32_t sample_rate;
  std::unique_ptr<PlaybackClockCheck> clock_check;  // dropped once finished
  // A finished check is parked here rather than freed on the audio thread.
  std::unique_ptr<PlaybackClockCheck> finished_check;
};

// Fills `out` (interleaved, `samples` values of format F) for one callback.
template <SampleFormat F>
void fill_output_block(typename FormatTraits<F>::Sample* out, std::size_t samples, OutputCallbackState& state) {
  using Traits = FormatTraits<F>;
  const rk::FloatStateGuard float_state;
  const std::size_t c = state.channels == 0 ? 1 : state.channels;
  if (!state.renderer && state.cell) state.renderer = state.cell->take();
  if (!state.renderer) {
    for (std::size_t i = 0; i < samples; ++i) out[i] = Traits::silence;
    return;
  }
  if (state.clock_check && state.clock_check->on_callback(samples / c, state.sample_rate)) {
    state.finished_check = std::move(state.clock_check);
  }
  std::size_t block = state.block_frames;
  if (state.left.size() < block) block = state.left.size();
  if (state.right.size() < block) block = state.right.size();
  if (block == 0) {
    for (std::size_t i = 0; i < samples; ++i) out[i] = Traits::silence;
    return;
  }
  const std::size_t chunk_samples = block * c;
  for (std::size_t start = 0; start < samples; start += chunk_samples) {
    const std::size_t n = samples - start < chunk_samples ? samples - start : chunk_samples;
    const std::size_t frames = n / c;
    if (frames > 0) state.renderer->render_block(state.left.data(), state.right.data(), frames);
    auto* chunk = out + start;
    if (c == 1) {
      for (std::size_t f = 0; f < frames; ++f)
        chunk[f] = Traits::convert(sanitize_output_sample((state.left[f] + state.right[f]) * 0.5f));
    } else {
      for (std::size_t f = 0; f < frames; ++f) {
        auto* frame = chunk + f * c;
        frame[0] = Traits::convert(sanitize_output_sample(state.left[f]));
        frame[1] = Traits::convert(sanitize_output_sample(state.right[f]));
        for (std::size_t ch = 2; ch < c; ++ch) frame[ch] = Traits::convert(0.0f);
      }
    }
    // A trailing partial frame gets the format's silence.
    for (std::size_t i = frames * c; i < n; ++i) chunk[i] = Traits::silence;
  }
}

// The data callback for a format chosen at run time: `buffer` holds
// `samples` values of `format`.
void fill_output_block_any(SampleFormat format, void* buffer, std::size_t samples, OutputCallbackState& state);

// The format's silence written over `samples` values.
void fill_silence(SampleFormat format, void* buffer, std::size_t samples);

}  // namespace audio_core
