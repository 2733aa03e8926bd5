/*
 * Delays the signal by three blocks while it works out how far each block's gain must drop. Each
 * incoming frame is trimmed, stored with a faded copy and measured; its bound lowers the
 * candidates of up to three neighbouring slots. When the last frame of a block is in, the block
 * before it is closed into final gains, and the delayed output crosses between two blocks already
 * closed. Slots are indexed by block number modulo 8, so opening, closing and reading must keep
 * their fixed offsets from the current block.
 */
#include "fx-core/dynamics/studio_limiter.hpp"

#include "fx-core/dsp_math.hpp"
#include "fx-core/dynamics/node_values.hpp"

#include <algorithm>
#include <cmath>

namespace fx_core::dynamics {
namespace {

// Scales the converted ceiling so that the limiter aims below the setting: 0.95 becomes about
// 0.932.
constexpr float kCeilingMargin = 0.98078525f;

float sanitize(float v, float fallback, float lo, float hi) {
  // Replaced before the clamp because min and max let a NaN through; an infinity also takes the
  // fallback, not the nearer limit.
  if (!std::isfinite(v)) v = fallback;
  return std::min(std::max(v, lo), hi);
}

// The default output ceiling -0.445528 dB is exactly 0.95 linear.
float ceiling_target(float ceiling_db) {
  const float linear = ceiling_db == -0.445528f ? 0.95f : db_to_gain_f32(ceiling_db);
  return linear * kCeilingMargin;
}

float input_sample(float x, float trim) {
  if (!std::isfinite(x)) return 0.0f;
  // Clamping after the trim also catches a product that overflowed to infinity, so what enters the
  // ring is finite.
  return std::min(std::max(x * trim, -1e6f), 1e6f);
}

// Closes the block of a slot: links, program level, hold and release.
void close_block(StudioLimiter& l, LimiterSlot& slot) {
  const LimiterSettings& s = l.settings;
  const float w = std::min(slot.candidate_left, slot.candidate_right);
  // A link of 0 keeps the channels apart and 1 gives both the lower gain. With candidates 0.5 and
  // 1.0 and a link of 0.5, h is 0.5 and 0.75. It never exceeds a channel's own candidate, which
  // the ceiling depends on.
  const float h[2] = {slot.candidate_left + s.transient_link * (w - slot.candidate_left),
                      slot.candidate_right + s.transient_link * (w - slot.candidate_right)};
  float* program[2] = {&l.program_left, &l.program_right};
  std::uint32_t* hold[2] = {&l.hold_left, &l.hold_right};
  const float previous[2] = {l.final_left, l.final_right};
  float next[2];
  // Rounded up to whole blocks: 10 ms at 48000 Hz is 3.75 blocks, so 4.
  const auto hold_blocks = static_cast<std::uint32_t>(std::ceil(s.hold_ms / l.block_ms));
  for (int ch = 0; ch < 2; ++ch) {
    *program[ch] += ((1.0f - h[ch]) - *program[ch]) * l.program_coef;
    const float g = previous[ch];
    // A lower gain is taken at once and restarts the hold; the output fade spreads the drop over
    // the preceding block. Holding and releasing both stay at or below h.
    if (g > h[ch]) {
      *hold[ch] = hold_blocks;
      next[ch] = h[ch];
    } else if (*hold[ch] > 0) {
      --*hold[ch];
      next[ch] = g;
    } else {
      // Sustained reduction slows the release. With 75 ms, program_release 0.35 and a program
      // level of 0.5, t is 75 * 1.7 = 127.5 ms.
      const float t = s.release_ms * (1.0f + 4.0f * s.program_release * *program[ch]);
      const float m = 1.0f - std::exp(-l.block_ms / t);
      // The snap ends the exponential approach, which would otherwise linger just under h.
      next[ch] = h[ch] - g < 1e-6f ? h[ch] : g + (h[ch] - g) * m;
    }
  }
  if (previous[0] < 1.0f && previous[1] < 1.0f) {
    // Only when both channels were already reduced is the faster recovery held back towards the
    // slower. Rises of 0.10 and 0.04 with a link of 1 both become 0.04. This can only lower next,
    // so the limit set by h still holds.
    const float rise[2] = {std::max(next[0] - previous[0], 0.0f), std::max(next[1] - previous[1], 0.0f)};
    const float r = std::min(rise[0], rise[1]);
    for (int ch = 0; ch < 2; ++ch) next[ch] -= (rise[ch] - r) * s.release_link;
  }
  slot.final_left = l.final_left = next[0];
  slot.final_right = l.final_right = next[1];
}

void lower(float& candidate, float g) { candidate = std::isnan(candidate) ? g : std::min(candidate, g); }

}  // namespace

LimiterSettings limiter_settings_sanitize(const LimiterSettings& s) {
  return LimiterSettings{
      sanitize(s.input_trim_db, 0.0f, -24.0f, 24.0f), sanitize(s.ceiling_db, -1.0f, -24.0f, 0.0f),
      sanitize(s.release_ms, 75.0f, 5.0f, 1000.0f),   sanitize(s.hold_ms, 0.0f, 0.0f, 200.0f),
      sanitize(s.program_release, 0.35f, 0.0f, 1.0f), sanitize(s.transient_link, 1.0f, 0.0f, 1.0f),
      sanitize(s.release_link, 1.0f, 0.0f, 1.0f),     sanitize(s.gain_contour, 0.65f, 0.0f, 1.0f),
  };
}

LimiterSettings limiter_settings_from_values(std::span<const double> values) {
  const auto v = narrow_node_values<8>(values);
  LimiterSettings s;
  s.input_trim_db = v[0];
  s.ceiling_db = v[1];
  s.release_ms = v[2];
  s.hold_ms = v[3];
  s.program_release = v[4];
  // From here the value order departs from the field order of LimiterSettings: the contour comes
  // before the two links.
  s.gain_contour = v[5];
  s.transient_link = v[6];
  s.release_link = v[7];
  return s;
}

StudioLimiter studio_limiter_new(const LimiterSettings& settings, float sample_rate_hz) {
  StudioLimiter l;
  l.settings = limiter_settings_sanitize(settings);
  l.reconstructor = true_peak_reconstructor_new();
  l.sample_rate_hz = std::isfinite(sample_rate_hz) ? std::max(sample_rate_hz, 1.0f) : 48000.0f;
  l.block_ms = 128000.0f / l.sample_rate_hz;
  l.program_coef = 1.0f - std::exp(-l.block_ms / 120.0f);
  l.trim_coef = 1.0f - std::exp(-1.0f / (0.006f * l.sample_rate_hz));
  // Current and target start equal, so a new limiter does not glide in from unity.
  l.trim_current = l.trim_target = db_to_gain_f32(l.settings.input_trim_db);
  l.ceiling_target = ceiling_target(l.settings.ceiling_db);
  studio_limiter_reset(l);
  return l;
}

void studio_limiter_set_params(StudioLimiter& l, const LimiterSettings& settings) {
  studio_limiter_set_sanitized_params(l, limiter_settings_sanitize(settings));
}

void studio_limiter_set_sanitized_params(StudioLimiter& l, const LimiterSettings& s) {
  // Only the target moves, and begin_frame glides towards it. A new ceiling instead applies in
  // full from the next finished frame; candidates already lowered keep the old one.
  if (s.input_trim_db != l.settings.input_trim_db) l.trim_target = db_to_gain_f32(s.input_trim_db);
  if (s.ceiling_db != l.settings.ceiling_db) l.ceiling_target = ceiling_target(s.ceiling_db);
  l.settings = s;
}

void studio_limiter_reset(StudioLimiter& l) {
  true_peak_reconstructor_reset(l.reconstructor);
  l.ring.fill(TruePeakEntry{0.0f, 0.0f, 0.0f, 0.0f});
  l.slots.fill(LimiterSlot{});
  l.frame = 0;
  l.non_silent_entries = 0;
  l.final_left = l.final_right = 1.0f;
  l.hold_left = l.hold_right = 0;
  l.program_left = l.program_right = 0.0f;
  l.trim_current = l.trim_target;
}

namespace {

// The first steps of frame n: the next block's slot opens, the trim glides
// and the frame's entry is formed.
TruePeakEntry begin_frame(StudioLimiter& l, std::uint64_t n, float left, float right) {
  const int p = static_cast<int>(n % kLimiterBlockFrames);
  // Slot b + 1 is cleared as block b begins, before any frame can lower it. Its previous user,
  // block b - 7, was last read for output at block b - 4.
  if (p == 0) l.slots[(n / kLimiterBlockFrames + 1) % 8] = LimiterSlot{};

  if (std::fabs(l.trim_target - l.trim_current) < 1e-7f) {
    l.trim_current = l.trim_target;
  } else {
    l.trim_current += (l.trim_target - l.trim_current) * l.trim_coef;
  }

  const float h = static_cast<float>(p) / 128.0f;
  const float smooth = h * h * h * (10.0f - 15.0f * h + 6.0f * h * h);
  // The fade runs from 0 at the block start towards 1. At p = 32, h is 0.25 and smooth about
  // 0.104, so a contour of 0.65 gives about 0.155.
  const float fade = h + l.settings.gain_contour * (smooth - h);
  const float a_left = input_sample(left, l.trim_current);
  const float a_right = input_sample(right, l.trim_current);
  return TruePeakEntry{a_left, a_right, a_left * fade, a_right * fade};
}

// The rest of frame l.frame once its entry's bounds are known: the
// candidates it lowers, the block it closes, the delay ring and the output.
stereo::StereoFrame finish_frame(StudioLimiter& l, const TruePeakEntry& entry, const TruePeakBounds& bounds) {
  const std::uint64_t n = l.frame;
  const int p = static_cast<int>(n % kLimiterBlockFrames);
  const std::uint64_t b = n / kLimiterBlockFrames;
  const float ceiling = l.ceiling_target;
  const float g_left = bounds.left > ceiling ? ceiling / bounds.left : 1.0f;
  const float g_right = bounds.right > ceiling ? ceiling / bounds.right : 1.0f;
  const bool touched[3] = {bounds.prev_part, bounds.mid_part, bounds.next_part};
  for (int i = 0; i < 3; ++i) {
    if (!touched[i]) continue;
    // Adding 7, 8 or 9 modulo 8 selects blocks b - 1, b and b + 1 without unsigned underflow at b
    // = 0.
    LimiterSlot& slot = l.slots[(b + 7 + static_cast<std::uint64_t>(i)) % 8];
    lower(slot.candidate_left, g_left);
    lower(slot.candidate_right, g_right);
  }

  // Closing must follow the lowering above, since this last frame may still touch block b - 1.
  // Block 0 has no predecessor, hence the test on n.
  if (p == kLimiterBlockFrames - 1 && n > 127) close_block(l, l.slots[(b + 7) % 8]);

  TruePeakEntry& stored = l.ring[n % kLimiterLatencyFrames];
  // Copied before the overwrite: this place still holds the frame from 384 calls ago, at the same
  // position p in block b - 3.
  const TruePeakEntry out = stored;
  const bool was_non_silent = out.a_left != 0.0f || out.a_right != 0.0f;
  const bool is_non_silent = entry.a_left != 0.0f || entry.a_right != 0.0f;
  l.non_silent_entries = l.non_silent_entries + (is_non_silent ? 1 : 0) - (was_non_silent ? 1 : 0);
  stored = entry;
  l.frame = n + 1;

  if (n < kLimiterLatencyFrames) return stereo::StereoFrame{0.0f, 0.0f};
  const LimiterSlot& prev = l.slots[(b + 5) % 8];  // block b - 3
  const LimiterSlot& next = l.slots[(b + 6) % 8];  // block b - 2
  // c is a times the fade, so the sum equals a * ((1 - fade) * gp + fade * gn). For a = 1, c =
  // 0.5, gp = 1 and gn = 0.5 it gives 0.75. Equal gains take the short form, which avoids rounding
  // from the split.
  auto cross = [](float a, float c, float gp, float gn) { return gp == gn ? a * gp : (a - c) * gp + c * gn; };
  return stereo::StereoFrame{cross(out.a_left, out.c_left, prev.final_left, next.final_left),
                             cross(out.a_right, out.c_right, prev.final_right, next.final_right)};
}

}  // namespace

stereo::StereoFrame studio_limiter_process(StudioLimiter& l, float left, float right) {
  const TruePeakEntry entry = begin_frame(l, l.frame, left, right);
  const int p = static_cast<int>(l.frame % kLimiterBlockFrames);
  const TruePeakBounds bounds = true_peak_reconstruct(l.reconstructor, entry, kLimiterBlockFrames - p);
  return finish_frame(l, entry, bounds);
}

// A group's entries are all formed before the first of its frames
// finishes: the entries depend on the trim and the fade alone, which
// finishing a frame does not touch.
void studio_limiter_process_block(StudioLimiter& l, std::span<const float> left, std::span<const float> right,
                                  std::span<stereo::StereoFrame> out) {
  constexpr std::size_t k = kTruePeakGroup;
  const std::size_t count = out.size();
  std::size_t i = 0;
  while (i < count) {
    const int p = static_cast<int>(l.frame % kLimiterBlockFrames);
    // Single frames are used until the position is a multiple of the group size, and again for a
    // tail too short to fill a group.
    if (p % static_cast<int>(k) != 0 || count - i < k) {
      out[i] = studio_limiter_process(l, left[i], right[i]);
      ++i;
      continue;
    }
    TruePeakEntry entries[k];
    // l.frame advances only in finish_frame, so each entry is given its own frame number here.
    for (std::size_t j = 0; j < k; ++j) entries[j] = begin_frame(l, l.frame + j, left[i + j], right[i + j]);
    TruePeakBounds bounds[k];
    true_peak_reconstruct_group(l.reconstructor, entries, kLimiterBlockFrames - p, bounds);
    for (std::size_t j = 0; j < k; ++j) out[i + j] = finish_frame(l, entries[j], bounds[j]);
    i += k;
  }
}

}  // namespace fx_core::dynamics
