/*
 * Runs the same checks over the whole of module_catalogue(), so a kind is covered once the
 * catalogue lists it. Modules come from build_rack_module, and the two processing tests apply the
 * default values before reset, then process buffers in place. Together the tests fix which process
 * call a channel kind answers, which frames a call may write, and that the calls made while audio
 * runs stay real-time safe.
 */
#include "rumble-kiln-engine/service/modules/build_rack_module.hpp"

#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "rumble-kiln-engine/domain/catalogue/module_catalogue.hpp"
#include "rumble-kiln-engine/tests/service/module_controls.hpp"
#include "tools/test-support/alloc_guard.hpp"

namespace engine::service::modules {
namespace {

using domain::catalogue::module_catalogue;
using domain::catalogue::module_descriptor;

// Passed to each build as its block size; no process call below exceeds it.
constexpr std::size_t kMaxBlock = 1024;

using engine::service::test_controls::default_values;

// A sawtooth that repeats every 17 samples from 0 up to 16/17 of scale, so ramp(64, 0.5f) peaks
// near 0.47.
std::vector<float> ramp(std::size_t n, float scale) {
  std::vector<float> x(n);
  for (std::size_t i = 0; i < n; ++i) x[i] = scale * static_cast<float>(i % 17) / 17.0f;
  return x;
}

TEST(RackModule, every_kind_reports_its_channel_kind) {
  // Looked up by catalogue_index, so the entries have to stay in catalogue order. A new kind needs
  // its entry here, as a missing one would be value-initialised instead of rejected by the
  // compiler.
  const std::array<ChannelKind, kModuleCount> expected = {
      ChannelKind::kMono,   ChannelKind::kEither, ChannelKind::kMono,   ChannelKind::kMono,
      ChannelKind::kEither, ChannelKind::kStereo, ChannelKind::kMono,   ChannelKind::kStereo,
      ChannelKind::kStereo, ChannelKind::kEither, ChannelKind::kMono,   ChannelKind::kStereo,
      ChannelKind::kEither, ChannelKind::kEither, ChannelKind::kStereo, ChannelKind::kStereo};
  for (const ModuleDescriptor& d : module_catalogue()) {
    SCOPED_TRACE(d.id);
    auto module = build_rack_module(d.kind(), kMaxBlock, 48000.0f);
    ASSERT_NE(module, nullptr);
    EXPECT_EQ(module->channel_kind(), expected[d.catalogue_index]);
  }
}

// The process call of the wrong layout leaves audio alone, and a stereo call
// never touches frames beyond the shorter channel.
TEST(RackModule, wrong_layout_calls_and_frames_past_the_shorter_channel_are_untouched) {
  for (const ModuleDescriptor& d : module_catalogue()) {
    SCOPED_TRACE(d.id);
    auto module = build_rack_module(d.kind(), kMaxBlock, 48000.0f);
    const auto values = default_values(d);
    module->apply_params(values, d);
    module->reset();
    const ChannelKind kind = module->channel_kind();

    if (kind == ChannelKind::kStereo) {
      std::vector<float> mono = ramp(64, 0.5f);
      const std::vector<float> before = mono;
      module->process_mono(mono);
      EXPECT_EQ(mono, before);
    }
    if (kind == ChannelKind::kMono) {
      std::vector<float> left = ramp(64, 0.5f), right = ramp(64, -0.25f);
      const std::vector<float> l0 = left, r0 = right;
      module->process_stereo(left, right);
      EXPECT_EQ(left, l0);
      EXPECT_EQ(right, r0);
    } else {
      std::vector<float> left = ramp(10, 0.5f), right = ramp(7, -0.25f);
      // Frames 7 to 9 lie past the 7 frames of right. They get values the ramp does not produce
      // there, so a write to any of them shows in the exact comparisons.
      left[7] = 0.7f, left[8] = -0.8f, left[9] = 0.9f;
      module->process_stereo(left, right);
      EXPECT_EQ(left[7], 0.7f);
      EXPECT_EQ(left[8], -0.8f);
      EXPECT_EQ(left[9], 0.9f);
    }
  }
}

TEST(RackModule, apply_process_readings_and_reset_are_realtime_safe_for_every_length) {
  for (const ModuleDescriptor& d : module_catalogue()) {
    SCOPED_TRACE(d.id);
    auto module = build_rack_module(d.kind(), kMaxBlock, 44100.0f);
    auto values = default_values(d);
    // The buffers are made before the guarded block because building a vector allocates.
    std::vector<float> left = ramp(kMaxBlock, 0.5f), right = ramp(kMaxBlock, -0.5f);
    std::vector<float> mono = ramp(kMaxBlock, 0.25f);
    EXPECT_REALTIME_SAFE({
      module->apply_params(values, d);
      module->reset();
      for (std::size_t n : {std::size_t{1}, std::size_t{96}, std::size_t{127}, kMaxBlock}) {
        // Both layouts are called on every kind, so the early return of a wrong-layout call is
        // covered as well.
        module->process_mono(std::span<float>(mono).first(n));
        module->process_stereo(std::span<float>(left).first(n), std::span<float>(right).first(n));
        (void)module->meter();
        (void)module->telemetry_a();
        (void)module->telemetry_b();
      }
      module->apply_params(values, d);
      module->reset();
    });
  }
}

}  // namespace
}  // namespace engine::service::modules
