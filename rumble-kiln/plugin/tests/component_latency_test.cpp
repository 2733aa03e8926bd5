// Latency reporting and the guard-mode latch, on the component directly.
#include <gtest/gtest.h>

#include "rumble-kiln-engine/domain/parameter/rack_values.hpp"
#include "rumble-kiln/plugin/component.hpp"

namespace rumble_kiln::plugin {
namespace {

namespace param = engine::domain::parameter;

// Owns the reference that create returns and gives it back at scope end, also when an ASSERT
// leaves the test early. Copying it would release that reference twice.
struct ComponentRef {
  PluginComponent* c = PluginComponent::create();
  ~ComponentRef() { c->release(); }
  PluginComponent* operator->() const { return c; }
};

// Builds a separate chain for the rack and reads its latency, giving an expected value that does
// not come from the component under test. The rate must match the 48000 passed to setupProcessing.
std::uint32_t chain_latency_of(const RackState& rack) {
  return prepared_chain_latency(prepared_chain_new(48000, rack));
}

TEST(ComponentLatency, reports_the_running_chain_and_latches_the_guard_mode) {
  ComponentRef component;
  abi::ProcessSetup setup{0, abi::kSample32, 512, 48000.0};
  ASSERT_EQ(component->setupProcessing(&setup), abi::kResultOk);
  RackState rack = param::default_rack_state();
  rack.guard.mode = param::GuardMode::kTruePeak;
  // True because switching from live to true peak moves the latency estimate.
  EXPECT_TRUE(component->store().apply_whole_state(rack));
  // Inactive: the estimate of the stored state.
  EXPECT_EQ(component->getLatencySamples(), component->store().latency_estimate(rack));
  ASSERT_EQ(component->setActive(1), abi::kResultOk);
  const std::uint32_t running = component->getLatencySamples();
  EXPECT_EQ(running, chain_latency_of(rack));
  // The true-peak lookahead in samples, published once activation has latched the mode.
  EXPECT_EQ(component->store().lookahead(), 384u);
  // A live whole state while active: the chain keeps the latched true peak.
  RackState live = rack;
  live.guard.mode = param::GuardMode::kLive;
  component->store().apply_whole_state(live);
  // A block with no audio buffers, enough to give process the chance to take the waiting state.
  abi::ProcessData flush{};
  flush.symbolicSampleSize = abi::kSample32;
  ASSERT_EQ(component->process(&flush), abi::kResultOk);
  // Had the running chain followed the stored live mode, the reported latency would have dropped
  // here.
  EXPECT_EQ(component->getLatencySamples(), running);
  // The next activation latches the new mode.
  component->setActive(0);
  component->setActive(1);
  // Now the expected chain is built from the live rack, and the lookahead falls from 384 to 0.
  EXPECT_EQ(component->getLatencySamples(), chain_latency_of(live));
  EXPECT_EQ(component->store().lookahead(), 0u);
}

// Counts restart requests and keeps the latest flags. The reference counts are constants because
// the object lives on the test's stack and is not deleted through release.
struct Handler : abi::IComponentHandler {
  int restarts = 0;
  std::int32_t last_flags = 0;
  abi::tresult queryInterface(const abi::TUID, void**) override { return abi::kNoInterface; }
  std::uint32_t addRef() override { return 2; }
  std::uint32_t release() override { return 1; }
  abi::tresult beginEdit(abi::ParamID) override { return 0; }
  abi::tresult performEdit(abi::ParamID, abi::ParamValue) override { return 0; }
  abi::tresult endEdit(abi::ParamID) override { return 0; }
  abi::tresult restartComponent(std::int32_t flags) override {
    ++restarts;
    last_flags = flags;
    return 0;
  }
};

// Automation that switches the drive while active is reported on the GUI
// thread's next normalized read, once, when it changes the latency.
TEST(ComponentLatency, automated_latency_change_is_reported_once) {
  ComponentRef component;
  Handler handler;
  component->setComponentHandler(&handler);
  component->setActive(1);
  component->setProcessing(1);
  RackState with_drive = param::default_rack_state();
  with_drive.modules[2].enabled = true;
  // Asks the engine whether the drive changes latency at all, so the expected restart count below
  // follows the answer instead of assuming one.
  const bool drive_has_latency = chain_latency_of(with_drive) != chain_latency_of(param::default_rack_state());

  // One automation point for one parameter: value 1.0 at sample offset 0, so the drive is on from
  // the start of the block.
  struct Queue final : abi::IParamValueQueue {
    abi::tresult queryInterface(const abi::TUID, void**) override { return abi::kNoInterface; }
    std::uint32_t addRef() override { return 1; }
    std::uint32_t release() override { return 1; }
    abi::ParamID getParameterId() override { return 11; }  // drive Enabled
    std::int32_t getPointCount() override { return 1; }
    abi::tresult getPoint(std::int32_t, std::int32_t* offset, abi::ParamValue* value) override {
      *offset = 0;
      *value = 1.0;
      return abi::kResultOk;
    }
    abi::tresult addPoint(std::int32_t, abi::ParamValue, std::int32_t*) override { return abi::kResultFalse; }
  } queue;
  // Hands out that single queue for whatever index is asked, which fits the count of 1 it reports.
  struct Changes final : abi::IParameterChanges {
    abi::IParamValueQueue* queue;
    abi::tresult queryInterface(const abi::TUID, void**) override { return abi::kNoInterface; }
    std::uint32_t addRef() override { return 1; }
    std::uint32_t release() override { return 1; }
    std::int32_t getParameterCount() override { return 1; }
    abi::IParamValueQueue* getParameterData(std::int32_t) override { return queue; }
    abi::IParamValueQueue* addParameterData(const abi::ParamID*, std::int32_t*) override { return nullptr; }
  } changes;
  changes.queue = &queue;
  abi::ProcessData flush{};
  flush.symbolicSampleSize = abi::kSample32;
  flush.inputParameterChanges = &changes;
  // The switch arrives on the processing path, which may only note the change; the zero restarts
  // below confirm that the handler was left alone.
  ASSERT_EQ(component->process(&flush), abi::kResultOk);
  EXPECT_EQ(handler.restarts, 0) << "never called from the audio thread";
  EXPECT_EQ(component->getParamNormalized(11), 1.0);
  // The read above already delivered the report, so this second one must not add another.
  component->getParamNormalized(11);
  EXPECT_EQ(handler.restarts, drive_has_latency ? 1 : 0);
  EXPECT_EQ(component->getLatencySamples(), chain_latency_of(with_drive));
  // The handler is declared after the component and so is destroyed first; terminate runs while it
  // still exists.
  component->terminate();
}

// The handler is called with no lock of the shell held: a host that
// re-activates from inside restartComponent does not deadlock.
TEST(ComponentLatency, handler_may_reenter_the_component) {
  ComponentRef component;
  // Takes the component through a full stop and start from inside the callback. The base call
  // comes first so that the restart is counted even if a later step hangs or fails.
  struct Reentering final : Handler {
    PluginComponent* component = nullptr;
    abi::tresult restartComponent(std::int32_t flags) override {
      Handler::restartComponent(flags);
      component->setProcessing(0);
      component->setActive(0);
      component->setActive(1);
      component->setProcessing(1);
      // A normalized read is where pending restarts get reported, so reading here also checks that
      // the report in progress is not raised again.
      component->getParamNormalized(11);
      return abi::kResultOk;
    }
  } handler;
  handler.component = component.c;
  component->setComponentHandler(&handler);
  component->setActive(1);
  component->setParamNormalized(11, 1.0);  // drive on, in the chain
  // Exactly one: the report is made within setParamNormalized, and the nested activation and read
  // cause no second call.
  EXPECT_EQ(handler.restarts, 1);
  component->terminate();
}

}  // namespace
}  // namespace rumble_kiln::plugin
