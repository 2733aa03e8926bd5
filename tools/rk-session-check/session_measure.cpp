#include "tools/rk-session-check/session_measure.hpp"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <sstream>

#include "tools/test-audio-device/device_setup.hpp"

namespace session_check {
namespace {

// The stamp a frame carries, or -1 when it carries none (silence). A
// resampled stamp lies between two frames' stamps; so does a blend inside
// a fade, which the neighbours' stamps tell apart (below).
double stamp_of(float right) {
  if (!(right > 0.0f) || !std::isfinite(right)) return -1.0;
  return static_cast<double>(right) / test_audio_device::kStampScale;
}

double median(std::vector<double> v) {
  if (v.empty()) return 0.0;
  std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(v.size() / 2), v.end());
  return v[v.size() / 2];
}

}  // namespace

PlaybackAnalysis analyse_playback(std::span<const float> samples, std::uint32_t rate) {
  PlaybackAnalysis a;
  const std::size_t frames = samples.size() / 2;
  std::vector<double> latency(frames, -1.0);
  std::size_t first = frames, last = 0;
  for (std::size_t k = 0; k < frames; ++k) {
    const double t = stamp_of(samples[2 * k + 1]);
    if (t < 0) continue;
    latency[k] = static_cast<double>(k) - t;
    first = std::min(first, k);
    last = k;
    ++a.stamped_frames;
  }
  if (a.stamped_frames == 0) return a;

  std::vector<double> head, tail;
  for (std::size_t k = first; k < frames && k < first + rate; ++k)
    if (latency[k] >= 0) head.push_back(latency[k]);
  for (std::size_t k = last >= rate ? last - rate : 0; k <= last; ++k)
    if (latency[k] >= 0) tail.push_back(latency[k]);
  a.latency_start_frames = median(head);
  a.latency_end_frames = median(tail);
  // A frame is steady when its latency is within a frame of a neighbour's:
  // the input played at the rate it was recorded, frame for frame or
  // resampled by a few parts in a thousand; inside a fade the blend of two
  // stamps moves by more than that, in the middle of the fade at least, and
  // a fade from or to silence scales the stamp itself. The range counts
  // steady frames only. Runs of frames that are not steady are fades
  // (blends) or gaps (silence); two steady neighbours whose latencies jump
  // are a splice. A capture clock apart from the output's, played frame for
  // frame, moves the latency by a frame now and then: a step of one frame
  // is that drift, not a splice.
  auto near = [&](std::size_t a, std::size_t b) { return std::abs(latency[a] - latency[b]) <= 1.0; };
  auto steady = [&](std::size_t k) {
    if (latency[k] < 0) return false;
    return (k > 0 && latency[k - 1] >= 0 && near(k - 1, k)) ||
           (k + 1 < frames && latency[k + 1] >= 0 && near(k + 1, k));
  };
  // The range counts frames whose latency stands still for kFlat frames on
  // one side at least: the turn of a fade through silence can look steady
  // for a frame or two.
  constexpr std::size_t kFlat = 8;
  auto flat = [&](std::size_t from, std::size_t to, std::size_t at) {
    if (from > to || to >= frames) return false;
    for (std::size_t j = from; j <= to; ++j)
      if (latency[j] < 0 || std::abs(latency[j] - latency[at]) > 1.0) return false;
    return true;
  };
  a.latency_min_frames = 1e300;
  a.latency_max_frames = -1e300;
  for (std::size_t k = std::min(first + rate, last); k <= last; ++k) {
    if (!(k >= kFlat && flat(k - kFlat, k, k)) && !flat(k, k + kFlat, k)) continue;
    a.latency_min_frames = std::min(a.latency_min_frames, latency[k]);
    a.latency_max_frames = std::max(a.latency_max_frames, latency[k]);
  }

  // A splice: the latency stands still for kFlat frames, jumps by more than
  // a frame and a half (a frame is a drift step; resampled stamps round to
  // a quarter), and stands still for kFlat frames again. The edges of a
  // fade, where the blend moves by about a frame a frame with rounding on
  // top, never stand still on both sides of a step.
  auto splice = [&](std::size_t k) {
    return std::abs(latency[k + 1] - latency[k]) > 1.5 && k >= kFlat && flat(k - kFlat, k, k) &&
           flat(k + 1, k + 1 + kFlat, k + 1);
  };
  std::size_t k = first;
  while (k < last) {
    if (steady(k) && steady(k + 1)) {
      if (!near(k + 1, k) && splice(k)) {
        ++a.splices_without_fade;
        a.splices.push_back({k + 1, static_cast<double>(k) - latency[k], static_cast<double>(k + 1) - latency[k + 1]});
      }
      ++k;
      continue;
    }
    std::size_t end = k + 1;
    bool silent = true;
    while (end <= last && !steady(end)) {
      silent = silent && samples[2 * end] == 0.0f && samples[2 * end + 1] == 0.0f;
      ++end;
    }
    if (end > k + 1) ++(silent ? a.gaps : a.fades);
    k = end;
  }
  return a;
}

std::size_t count_stalls(const std::filesystem::path& log) {
  std::ifstream in(log);
  std::size_t n = 0;
  for (std::string line; std::getline(in, line);)
    if (line.rfind("stall ", 0) == 0) ++n;
  return n;
}

std::vector<Overrun> capture_overruns(const std::filesystem::path& log) {
  std::ifstream in(log);
  std::vector<Overrun> out;
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("overrun ", 0) != 0) continue;
    std::istringstream fields(line.substr(8));
    Overrun o;
    if (fields >> o.stamp >> o.frames) out.push_back(o);
  }
  return out;
}

void tally_reading(TunerTally& tally, bool has_note, int midi, float cents, int expected_midi, double expected_cents) {
  ++tally.readings;
  if (!has_note || midi != expected_midi || std::fabs(cents - expected_cents) > 3.0) ++tally.wrong;
}

}  // namespace session_check
