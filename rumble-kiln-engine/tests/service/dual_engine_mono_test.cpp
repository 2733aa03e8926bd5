// The octave and envelope modules' mono path gives, bit for bit, the left
// output of their stereo path fed (x, x), on either engine, through a
// cross-fade between them and on edge samples, with the demo riff as the
// input; and it allocates nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <limits>
#include <memory>
#include <span>
#include <vector>

#include "rumble-kiln-engine/service/modules/build_rack_module.hpp"
#include "rumble-kiln-engine/service/render/riff.hpp"
#include "rumble-kiln-engine/tests/service/module_controls.hpp"
#include "tools/test-support/alloc_guard.hpp"

namespace engine::service::modules {
namespace {

using test_controls::Controls;

// The riff, then edge samples: silence, full scale, not a number,
// infinities, far beyond full scale and subnormal. (x + x) / 2 is x for all
// of them, so the stereo twin's mono mix sees what the mono path sees.
std::vector<float> input() {
  std::vector<float> v = render::render_demo_riff(48000, 0);
  v.resize(48000 * 2);
  constexpr float kInf = std::numeric_limits<float>::infinity();
  const float edges[] = {0.0f, 1.0f, -1.0f, std::numeric_limits<float>::quiet_NaN(), kInf, -kInf, 1e30f, 1e-40f};
  for (float e : edges) v.insert(v.end(), 64, e);
  v.insert(v.end(), 4800, 0.0f);
  const std::vector<float> riff = render::render_demo_riff(48000, 1);
  v.insert(v.end(), riff.begin(), riff.begin() + 24000);
  return v;
}

struct Case {
  ModuleKind kind;
  const char* name;
  float engine_from;  // 0 Classic, 1 Studio
  float engine_to;    // switched to a third of the way in
  float mix;          // octave only
  float range;        // octave only
};

void check_mono_equals_stereo(const Case& c) {
  SCOPED_TRACE(c.name);
  Controls controls(c.kind);
  controls.set("engine", c.engine_from);
  if (c.kind == ModuleKind::kOctave) controls.set("mix", c.mix).set("range", c.range);
  auto mono = build_rack_module(c.kind, 1024, 48000.0f);
  auto stereo = build_rack_module(c.kind, 1024, 48000.0f);
  for (auto* m : {mono.get(), stereo.get()}) {
    controls.apply(*m);
    m->reset();
  }
  const std::vector<float> x = input();
  std::vector<float> out = x, left = x, right = x;
  constexpr std::size_t kBlock = 100;  // odd against the riff's length
  const std::size_t switch_at = x.size() / 3 / kBlock * kBlock;
  for (std::size_t i = 0; i < x.size(); i += kBlock) {
    if (i == switch_at) {
      controls.set("engine", c.engine_to);
      controls.apply(*mono);
      controls.apply(*stereo);
    }
    const std::size_t n = std::min(kBlock, x.size() - i);
    mono->process_mono(std::span(out).subspan(i, n));
    stereo->process_stereo(std::span(left).subspan(i, n), std::span(right).subspan(i, n));
    EXPECT_EQ(mono->telemetry_a().first, stereo->telemetry_a().first) << i;
    EXPECT_EQ(mono->telemetry_b().first, stereo->telemetry_b().first) << i;
  }
  for (std::size_t i = 0; i < x.size(); ++i) {
    ASSERT_EQ(std::bit_cast<std::uint32_t>(out[i]), std::bit_cast<std::uint32_t>(left[i])) << "sample " << i;
  }
}

TEST(DualEngineMono, mono_equals_the_left_of_stereo_fed_the_same_sample_twice) {
  const Case cases[] = {
      {ModuleKind::kEnvelope, "envelope classic", 0.0f, 0.0f, 0.0f, 0.0f},
      {ModuleKind::kEnvelope, "envelope studio", 1.0f, 1.0f, 0.0f, 0.0f},
      {ModuleKind::kEnvelope, "envelope classic to studio", 0.0f, 1.0f, 0.0f, 0.0f},
      {ModuleKind::kEnvelope, "envelope studio to classic", 1.0f, 0.0f, 0.0f, 0.0f},
      {ModuleKind::kOctave, "octave classic -1", 0.0f, 0.0f, 0.4f, 0.0f},
      {ModuleKind::kOctave, "octave classic -2, dry only", 0.0f, 0.0f, 0.0f, 1.0f},
      {ModuleKind::kOctave, "octave studio", 1.0f, 1.0f, 0.4f, 0.0f},
      {ModuleKind::kOctave, "octave classic to studio", 0.0f, 1.0f, 0.7f, 1.0f},
      {ModuleKind::kOctave, "octave studio to classic", 1.0f, 0.0f, 0.4f, 0.0f},
  };
  for (const Case& c : cases) check_mono_equals_stereo(c);
}

TEST(DualEngineMono, mono_path_does_not_allocate_on_either_engine) {
  for (const ModuleKind kind : {ModuleKind::kEnvelope, ModuleKind::kOctave}) {
    Controls controls(kind);
    auto m = build_rack_module(kind, 1024, 48000.0f);
    controls.apply(*m);
    m->reset();
    std::vector<float> block = render::render_demo_riff(48000, 0);
    block.resize(256);
    test_support::AllocGuard guard;
    for (const float engine : {0.0f, 1.0f, 0.0f}) {
      controls.set("engine", engine);
      controls.apply(*m);
      for (int i = 0; i < 20; ++i) m->process_mono(block);
    }
    EXPECT_EQ(guard.total(), 0u);
  }
}

}  // namespace
}  // namespace engine::service::modules
