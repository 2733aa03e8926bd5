// Mono calls of the graph-backed modules give, bit for bit, the left output
// of the same module fed the sample on both channels: on the demo riff, on
// silence, impulses and non-finite samples, through setting changes and
// across a switch between stereo and mono signals.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string_view>
#include <utility>
#include <vector>

#include "rumble-kiln-engine/service/modules/graph_modules.hpp"
#include "rumble-kiln-engine/service/render/riff.hpp"
#include "rumble-kiln-engine/tests/service/module_controls.hpp"

namespace engine::service::modules {
namespace {

using test_controls::Controls;

std::vector<float> demo_riff() {
  std::vector<float> riff = render::render_demo_riff(48000, 0);
  riff.resize(96000);
  return riff;
}

// Silence, lone impulses of both signs and samples the graph must clamp.
std::vector<float> edge_input() {
  std::vector<float> x(9000, 0.0f);
  x[100] = 1.0f;
  x[2000] = -0.7f;
  x[2001] = 0.7f;
  const float specials[] = {std::numeric_limits<float>::quiet_NaN(),
                            std::numeric_limits<float>::infinity(),
                            -std::numeric_limits<float>::infinity(),
                            -0.0f,
                            5e6f,
                            0.25f};
  for (std::size_t k = 0; k < std::size(specials); ++k) x[4000 + 300 * k] = specials[k];
  for (std::size_t i = 7000; i < 8000; ++i) x[i] = 0.05f * std::sin(0.01f * float(i));
  return x;
}

struct Variant {
  const char* name;
  std::vector<std::pair<std::string_view, float>> controls;
};

// `mono` takes mono blocks of `input`; `stereo` the same samples on both
// channels. `changes` are applied to both after a third of the input.
void expect_mono_matches(ModuleKind kind, const Variant& variant, const std::vector<float>& input) {
  SCOPED_TRACE(variant.name);
  auto mono = build_graph_module(kind, 1024, 48000.0f);
  auto stereo = build_graph_module(kind, 1024, 48000.0f);
  Controls c(kind);
  for (auto* m : {mono.get(), stereo.get()}) {
    c.apply(*m);
    m->reset();
  }
  for (const auto& [key, value] : variant.controls) c.set(key, value);
  std::vector<float> m = input, l = input, r = input;
  constexpr std::size_t kBlocks[] = {128, 77, 1, 256};
  std::size_t at = 0;
  for (std::size_t b = 0; at < input.size(); ++b) {
    if (at >= input.size() / 3 && at < input.size() / 3 + 256) {
      c.apply(*mono);
      c.apply(*stereo);
    }
    const std::size_t n = std::min(kBlocks[b % std::size(kBlocks)], input.size() - at);
    mono->process_mono(std::span(m).subspan(at, n));
    stereo->process_stereo(std::span(l).subspan(at, n), std::span(r).subspan(at, n));
    for (std::size_t i = at; i < at + n; ++i) {
      ASSERT_EQ(std::bit_cast<std::uint32_t>(m[i]), std::bit_cast<std::uint32_t>(l[i])) << i;
    }
    ASSERT_EQ(mono->meter(), stereo->meter()) << at;
    at += n;
  }
}

TEST(GraphModulesMono, expander_mono_equals_the_left_of_equal_channels) {
  const std::vector<Variant> variants = {
      {"defaults", {}},
      {"loose link, key filters, half mix",
       {{"stereo_link", 0.4f}, {"key_hp", 150.0f}, {"key_lp", 900.0f}, {"mix", 0.5f}}},
      {"listen, peak only", {{"listen", 1.0f}, {"rms_mix", 0.0f}}},
      {"deep and slow", {{"threshold", -20.0f}, {"ratio", 8.0f}, {"range", 90.0f}, {"knee", 0.0f}, {"hold", 0.0f}}},
  };
  for (const auto& input : {demo_riff(), edge_input()}) {
    for (const Variant& v : variants) expect_mono_matches(ModuleKind::kExpander, v, input);
  }
}

TEST(GraphModulesMono, dynamic_eq_mono_keeps_the_left_of_equal_channels) {
  const std::vector<Variant> variants = {
      {"defaults", {}},
      {"cut, loose link", {{"range", 9.0f}, {"threshold", -40.0f}, {"stereo_link", 0.3f}}},
  };
  for (const auto& input : {demo_riff(), edge_input()}) {
    for (const Variant& v : variants) expect_mono_matches(ModuleKind::kDynamicEq, v, input);
  }
}

TEST(GraphModulesMono, expander_switching_between_stereo_and_mono_signals_matches_throughout) {
  // A stereo module before the expander toggled on and off: stereo blocks
  // with unequal channels, then mono, then stereo again.
  ExpanderModule mono(48000.0f);
  ExpanderModule stereo(48000.0f);
  Controls c(ModuleKind::kExpander);
  c.set("stereo_link", 0.5f).set("key_hp", 100.0f);
  for (RackModule* m : {static_cast<RackModule*>(&mono), static_cast<RackModule*>(&stereo)}) {
    c.apply(*m);
    m->reset();
  }
  const std::vector<float> riff = demo_riff();
  std::vector<float> a(riff.begin(), riff.begin() + 30000), b = a, quiet(a.size());
  for (std::size_t i = 0; i < quiet.size(); ++i) quiet[i] = 0.01f * riff[(i + 5000) % riff.size()];
  std::vector<float> qa = quiet, qb = quiet;
  for (std::size_t at = 0; at < a.size(); at += 128) {
    const std::size_t n = std::min<std::size_t>(128, a.size() - at);
    const bool stereo_signal = at < 10000 || at >= 20000;
    auto sa = std::span(a).subspan(at, n), sb = std::span(b).subspan(at, n);
    if (stereo_signal) {
      mono.process_stereo(sa, std::span(qa).subspan(at, n));
      stereo.process_stereo(sb, std::span(qb).subspan(at, n));
    } else {
      mono.process_mono(sa);
      std::vector<float> copy(sb.begin(), sb.end());
      stereo.process_stereo(sb, copy);
    }
    for (std::size_t i = at; i < at + n; ++i) {
      ASSERT_EQ(std::bit_cast<std::uint32_t>(a[i]), std::bit_cast<std::uint32_t>(b[i])) << i;
      if (stereo_signal) {
        ASSERT_EQ(std::bit_cast<std::uint32_t>(qa[i]), std::bit_cast<std::uint32_t>(qb[i])) << i;
      }
    }
  }
}

}  // namespace
}  // namespace engine::service::modules
