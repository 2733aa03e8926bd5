/*
 * Saves and restores the plug-in's state through its component and controller interfaces, which
 * are two faces of one object and share one rack. A saved stream has a 4-byte length, then a
 * payload of tag, version, module chain, guard byte where the version has one, and parameter
 * values. The tests cover a round trip, refusal without side effects, and when a changed latency
 * reaches the host. For that last one the handler must be set before the state is loaded.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cstring>

#include "rumble-kiln/plugin/component.hpp"
#include "rumble-kiln/plugin/state/wire.hpp"
#include "rumble-kiln/plugin/tests/bridge_recording_handler.hpp"
#include "rumble-kiln-engine/domain/parameter/rack_values.hpp"
#include "rumble-kiln/plugin/tests/state_memory_stream.hpp"

namespace rumble_kiln::plugin {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Holds the one reference from create and drops it at scope end; the accessors lend out base
// pointers without adding a reference.
struct Component {
  PluginComponent* c = PluginComponent::create();
  ~Component() { c->release(); }
  abi::IEditController* controller() { return c; }
  abi::IComponent* component() { return c; }
  // Saves through the controller and returns the framed bytes, so two states can be compared
  // directly.
  Bytes state() {
    test::MemoryStream out;
    EXPECT_EQ(controller()->getState(&out), abi::kResultOk);
    return out.bytes;
  }
};

TEST(StateComponent, round_trip_into_a_fresh_instance) {
  Component a;
  const std::pair<std::uint32_t, double> edits[] = {{0, 1.0},   {1, 0.7},   {56, 0.5},  {103, 0.9}, {150, 0.4},
                                                    {160, 0.2}, {180, 0.8}, {187, 1.0}, {190, 0.33}};
  for (const auto& [id, value] : edits) ASSERT_EQ(a.controller()->setParamNormalized(id, value), abi::kResultOk);
  const Bytes saved = a.state();
  ASSERT_GE(saved.size(), 10u);
  // Byte 8 is the low byte of the version: 4 bytes of length, then 4 of tag.
  EXPECT_EQ(saved[8], 9);  // the stereo image is in use

  Component b;
  test::MemoryStream in(saved);
  ASSERT_EQ(b.component()->setState(&in), abi::kResultOk);
  const Bytes again = b.state();
  // Must stop the test on a mismatch, because the loop below copies from both buffers up to the
  // size of the first.
  ASSERT_EQ(again.size(), saved.size());
  // Offset of the first value: the length frame, 7 bytes of tag, version and chain count, the
  // chain itself, whose count is at 4 + 6 = 10, and the guard byte.
  const std::size_t values_at = 4 + 7 + saved[10] + 1;
  // The header has to match byte for byte, while the values may differ by rounding after a trip
  // through plain units and are compared as floats.
  EXPECT_TRUE(std::equal(saved.begin(), saved.begin() + values_at, again.begin()));
  for (std::size_t at = values_at; at + 4 <= saved.size(); at += 4) {
    float x, y;
    std::memcpy(&x, saved.data() + at, 4);
    std::memcpy(&y, again.data() + at, 4);
    EXPECT_NEAR(x, y, 1e-6f) << "id " << (at - values_at) / 4;
  }
  for (const auto& [id, value] : edits) {
    EXPECT_NEAR(b.controller()->getParamNormalized(id), a.controller()->getParamNormalized(id), 1e-6) << id;
  }
}

TEST(StateComponent, refused_blob_leaves_the_rack_unchanged) {
  Component a;
  a.controller()->setParamNormalized(56, 0.25);
  const Bytes before = a.state();
  Bytes broken = before;
  broken[4 + 8] = 17;  // chain length past the capacity
  // The three entry points must refuse alike. The unary plus turns each lambda, which captures
  // nothing, into an ordinary function pointer; without it the three would have different types
  // and could not share one list.
  for (auto* set : {+[](Component&x, abi::IBStream*s) { return x.component()->setState(s); },
                    +[](Component&x, abi::IBStream*s) { return x.controller()->setState(s); },
                    +[](Component&x, abi::IBStream*s) { return x.controller()->setComponentState(s); }}) {
    test::MemoryStream in(broken);
    EXPECT_EQ(set(a, &in), abi::kInvalidArgument);
    EXPECT_EQ(set(a, nullptr), abi::kInvalidArgument);
    EXPECT_EQ(a.state(), before);
  }
  test::MemoryStream failing;
  // With a limit of 0 even the first byte written fails, which must come back as false; a null
  // stream is an invalid argument instead.
  failing.fail_at = 0;
  EXPECT_EQ(a.controller()->getState(&failing), abi::kResultFalse);
  EXPECT_EQ(a.component()->getState(nullptr), abi::kInvalidArgument);
}

TEST(StateComponent, latency_change_from_a_state_is_reported_to_the_host) {
  Component a;
  abi::ProcessSetup setup{0, abi::kSample32, 512, 48000.0};
  ASSERT_EQ(static_cast<abi::IAudioProcessor*>(a.c)->setupProcessing(&setup), abi::kResultOk);
  ASSERT_EQ(a.component()->setActive(1), abi::kResultOk);
  test::RecordingComponentHandler handler;
  a.controller()->setComponentHandler(&handler);
  auto rack = engine::domain::parameter::default_rack_state();
  rack.guard.mode = engine::domain::parameter::GuardMode::kTruePeak;  // 384 samples of look-ahead
  const auto blob = state::state_writer(rack);

  // The component's entry leaves the report to the controller's next call.
  test::MemoryStream first = test::framed(blob);
  ASSERT_EQ(a.component()->setState(&first), abi::kResultOk);
  EXPECT_TRUE(handler.calls().empty());
  // The value read here is of no interest: the call gives the controller the chance to deliver the
  // pending report.
  a.controller()->getParamNormalized(0);
  ASSERT_EQ(handler.calls().size(), 1u);
  EXPECT_EQ(handler.calls()[0].kind, bridge::EditKind::kRestart);
  EXPECT_EQ(handler.calls()[0].id, static_cast<std::uint32_t>(abi::kLatencyChanged));

  // The controller's entry reports at once.
  test::MemoryStream back = test::framed(state::state_writer(engine::domain::parameter::default_rack_state()));
  ASSERT_EQ(a.controller()->setState(&back), abi::kResultOk);
  // Going back to the default rack changes the latency again, so the count rises from 1 to 2 with
  // no further controller call.
  EXPECT_EQ(handler.calls().size(), 2u);
  a.component()->setActive(0);
  // The handler dies before the component, being declared after it, so it has to be detached
  // first.
  a.controller()->setComponentHandler(nullptr);
}

}  // namespace
}  // namespace rumble_kiln::plugin
