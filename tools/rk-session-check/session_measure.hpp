#pragma once
// Measurements of a whole audio session through the test audio device.
//
// The capture side stamps channel 1 of every frame with its recording time
// (see tools/test-audio-device); with bypass on the renderer carries the
// stamps bit for bit to the playback file, so that each played frame names
// the input frame it carries. From the file:
// - latency: the file frame's own time minus its stamp;
// - a splice without a fade: a latency that stands still, jumps by more
//   than a frame and a half between two neighbouring frames, and stands
//   still again; a cut the renderer fades over shows as frames blended
//   between two stamps, whose latency moves through the fade;
// - a fade: a run of such blended frames between two steady ones;
// - a gap: a run of silent frames (an underrun, or input that was late).
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

namespace session_check {

struct PlaybackAnalysis {
  std::size_t stamped_frames = 0;
  double latency_start_frames = 0;  // median over the first second of stamps
  double latency_end_frames = 0;    // median over the last second
  double latency_min_frames = 0;    // after the first second
  double latency_max_frames = 0;
  std::size_t splices_without_fade = 0;
  // Where each splice without a fade sits: the file frame after it and the
  // stamps either side.
  struct Splice {
    std::size_t frame = 0;
    double stamp_before = 0, stamp_after = 0;
  };
  std::vector<Splice> splices;
  std::size_t fades = 0;
  std::size_t gaps = 0;
};

// `samples`: interleaved stereo; `rate` in Hz.
PlaybackAnalysis analyse_playback(std::span<const float> samples, std::uint32_t rate);

// Lines "stall <frame>" in the device's stall log.
std::size_t count_stalls(const std::filesystem::path& log);

// Capture overruns in the device's stall log ("overrun <stamp> <frames>"):
// where the device dropped frames its reader came too late for.
struct Overrun {
  double stamp = 0;
  std::size_t frames = 0;
};
std::vector<Overrun> capture_overruns(const std::filesystem::path& log);

struct TunerTally {
  std::size_t readings = 0;
  std::size_t wrong = 0;  // no note, another note, or more than 3 cents off the true pitch
};

// One reading of the tuner counted against the note that is played, whose
// true pitch is `expected_cents` off the note's.
void tally_reading(TunerTally& tally, bool has_note, int midi, float cents, int expected_midi, double expected_cents);

}  // namespace session_check
