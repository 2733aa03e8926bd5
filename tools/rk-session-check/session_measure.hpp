#pragma once
// Measurements of a whole audio session through the test audio device.
//
// The capture side stamps channel 1 of every frame with its recording time
// (see tools/test-audio-device); with bypass on the renderer carries the
// stamps bit for bit to the playback file, so that each played frame names
// the input frame it carries. From the file:
// - latency: the file frame's own time minus its stamp;
// - a splice without a fade: two neighbouring steady frames (each carrying
//   a stamp, a whole multiple of 2^-24, one apart from a neighbour's) whose
//   stamps do not follow one another; a cut the renderer fades over shows
//   as frames blended between two stamps, which are not steady;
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
  std::size_t fades = 0;
  std::size_t gaps = 0;
};

// `samples`: interleaved stereo; `rate` in Hz.
PlaybackAnalysis analyse_playback(std::span<const float> samples, std::uint32_t rate);

// Lines "stall <frame>" in the device's stall log.
std::size_t count_stalls(const std::filesystem::path& log);

struct TunerTally {
  std::size_t readings = 0;
  std::size_t wrong = 0;  // no note, another note, or outside "in tune"
};

// One reading of the tuner counted against the note that is played.
void tally_reading(TunerTally& tally, bool has_note, int midi, float cents, int expected_midi);

}  // namespace session_check
