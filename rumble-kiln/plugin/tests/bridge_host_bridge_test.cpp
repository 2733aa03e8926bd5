/*
 * Plays editor gestures into the bridge and compares what reaches a recording handler, or what is
 * still queued, with the expected messages. Edits enter a queue and leave it through edit_flush,
 * which delivers them by way of the handler slot. Setting the timer flag, directly or through
 * begin_attach, makes edits wait for a flush; without it they go out at once. Every test builds
 * its own Fixture, so no queue or log carries over.
 */
#include "rumble-kiln/plugin/bridge/host_bridge.hpp"

#include <gtest/gtest.h>

#include <thread>

#include "rumble-kiln/plugin/tests/bridge_recording_handler.hpp"

namespace rumble_kiln::plugin {
namespace {

using bridge::EditKind;
using bridge::EditMessage;

constexpr std::uint16_t kDriveEnabled = 11;

// Member order matters: the bridge is built from the store and slot above it. The destructor
// clears the slot before the handler, the last member, is destroyed, so the slot is not left
// pointing at a dead object.
struct Fixture {
  std::shared_ptr<ControlStore> store = std::make_shared<ControlStore>(48000);
  std::shared_ptr<ComponentHandlerSlot> slot = std::make_shared<ComponentHandlerSlot>();
  std::shared_ptr<bridge::HostBridge> bridge = std::make_shared<bridge::HostBridge>(store, slot);
  test::RecordingComponentHandler handler;
  Fixture() { slot->replace(&handler); }
  ~Fixture() { slot->replace(nullptr); }
};

TEST(HostBridge, gesture_between_two_ticks_reaches_the_host_coalesced) {
  Fixture f;
  f.bridge->begin_attach();
  f.bridge->begin_edit(5);
  f.bridge->perform_edit(5, 0.2f);
  f.bridge->perform_edit(5, 0.3f);
  f.bridge->end_edit(5);
  EXPECT_TRUE(f.handler.calls().empty());  // the timer flushes, not the push
  f.bridge->edit_flush();
  // The perform of 0.2 is gone because 0.3 replaced it. The cast matters for exact comparison:
  // 0.3f widened to double is not the double 0.3.
  const std::vector<EditMessage> want = {
      {EditKind::kBegin, 5, 0.0}, {EditKind::kPerform, 5, static_cast<double>(0.3f)}, {EditKind::kEnd, 5, 0.0}};
  EXPECT_EQ(f.handler.calls(), want);
  EXPECT_TRUE(f.bridge->queued().empty());
  // The store already holds the value for the sound.
  EXPECT_NEAR(f.store->read_normalized(5), 0.3f, 1e-6f);
}

TEST(HostBridge, only_the_last_message_coalesces) {
  Fixture f;
  f.bridge->set_timer_flag(true);
  f.bridge->perform_edit(5, 0.1f);
  f.bridge->perform_edit(7, 0.1f);
  f.bridge->perform_edit(5, 0.2f);
  // The second edit of 5 cannot merge with the first because the edit of 7 lies between them.
  EXPECT_EQ(f.bridge->queued().size(), 3u);
  f.bridge->begin_edit(5);
  f.bridge->perform_edit(5, 0.3f);
  f.bridge->perform_edit(5, 0.4f);
  // The begin separates 0.3 from the earlier perform of 5, and 0.4 then merges into 0.3: 3 + 1 + 1
  // = 5.
  EXPECT_EQ(f.bridge->queued().size(), 5u);
}

TEST(HostBridge, queue_stops_at_its_cap_dropping_the_oldest_performs) {
  Fixture f;
  f.bridge->begin_attach();  // editor attached: the timer flag is set
  f.bridge->begin_edit(1);
  // Alternating between two ids keeps neighbouring performs from merging, so the queue really
  // fills.
  for (int i = 0; i < 5000; ++i) f.bridge->perform_edit(i % 2 == 0 ? 5 : 7, static_cast<float>(i) / 5000.0f);
  const auto queued = f.bridge->queued();
  ASSERT_EQ(queued.size(), bridge::HostBridge::kQueueCap);
  EXPECT_EQ(queued.front().kind, EditKind::kBegin);  // only performs make room
  // The survivors are the newest performs, in order.
  const int first = 5000 - static_cast<int>(bridge::HostBridge::kQueueCap) + 1;
  // With a cap of C, the begin takes one slot and C - 1 performs remain, so the oldest survivor is
  // number 5000 - C + 1. The division is done in float and then widened, as the pushed values
  // were.
  EXPECT_EQ(queued[1].value, static_cast<double>(static_cast<float>(first) / 5000.0f));
  EXPECT_EQ(queued.back().value, static_cast<double>(4999.0f / 5000.0f));
}

TEST(HostBridge, detached_pushes_flush_at_once_and_latency_changes_restart) {
  Fixture f;
  f.bridge->perform_edit(kDriveEnabled, 1.0f);  // the drive is in the default chain
  // No attach came first, so the edit is sent without a flush call. The restart message carries
  // its flags in the id field.
  const std::vector<EditMessage> want = {{EditKind::kPerform, kDriveEnabled, 1.0},
                                         {EditKind::kRestart, abi::kLatencyChanged, 0.0}};
  EXPECT_EQ(f.handler.calls(), want);
  EXPECT_TRUE(f.bridge->queued().empty());
}

TEST(HostBridge, whole_state_restarts_when_the_estimate_moves) {
  Fixture f;
  f.bridge->set_timer_flag(true);
  RackState rack = f.store->snapshot();
  f.bridge->apply_rack_state(rack);
  // Reapplying an identical rack leaves the latency estimate where it was, so nothing is queued.
  EXPECT_TRUE(f.bridge->queued().empty());
  rack.guard.mode = engine::domain::parameter::GuardMode::kTruePeak;
  f.bridge->apply_rack_state(rack);
  ASSERT_EQ(f.bridge->queued().size(), 1u);
  EXPECT_EQ(f.bridge->queued()[0].kind, EditKind::kRestart);
}

TEST(HostBridge, flush_without_a_handler_drops_the_messages) {
  Fixture f;
  f.bridge->set_timer_flag(true);
  f.bridge->begin_edit(3);
  f.slot->replace(nullptr);
  // This flush empties the queue although nobody receives the begin; the second flush, with the
  // handler back, therefore has nothing stale to deliver.
  f.bridge->edit_flush();
  f.slot->replace(&f.handler);
  f.bridge->edit_flush();
  EXPECT_TRUE(f.handler.calls().empty());
}

TEST(HostBridge, reports_its_host_and_generation) {
  Fixture f;
  EXPECT_EQ(f.bridge->host_format(), "VST3");
  EXPECT_EQ(f.bridge->lookahead(), std::optional<std::uint32_t>(0));
  EXPECT_EQ(f.bridge->editor_generation(), 0u);
  f.bridge->begin_attach();
  f.bridge->begin_attach();
  // The generation counts attaches, even two in a row without a detach.
  EXPECT_EQ(f.bridge->editor_generation(), 2u);
  EXPECT_EQ(f.bridge->snapshot().sample_rate, 48000u);
}

TEST(FlushTimer, answers_its_interfaces_and_flushes_on_a_tick) {
  Fixture f;
  f.bridge->set_timer_flag(true);
  bridge::FlushTimer* timer = bridge::FlushTimer::create(f.bridge);
  // A non-null start value shows that a successful query really writes the pointer.
  void* obj = reinterpret_cast<void*>(1);
  EXPECT_EQ(timer->queryInterface(reinterpret_cast<const char*>(abi::kITimerHandlerIid.bytes), &obj), abi::kResultOk);
  EXPECT_EQ(obj, static_cast<abi::ITimerHandler*>(timer));
  EXPECT_EQ(timer->queryInterface(reinterpret_cast<const char*>(abi::kFUnknownIid.bytes), &obj), abi::kResultOk);
  EXPECT_EQ(timer->queryInterface(reinterpret_cast<const char*>(abi::kIPlugViewIid.bytes), &obj), abi::kNoInterface);
  // The pointer still held the previous answer, so this shows that a failed query clears it.
  EXPECT_EQ(obj, nullptr);
  EXPECT_EQ(timer->queryInterface(nullptr, &obj), abi::kInvalidArgument);
  // The two successful queries each added a reference to the one from create, making three. These
  // releases leave one for the tick below, and the last release brings the count to 0.
  timer->release();
  timer->release();
  f.bridge->end_edit(9);
  timer->onTimer();
  EXPECT_EQ(f.handler.calls(), (std::vector<EditMessage>{{EditKind::kEnd, 9, 0.0}}));
  EXPECT_EQ(timer->release(), 0u);
}

TEST(HostBridgeThreads, editor_pushes_while_the_host_flushes) {
  Fixture f;
  f.bridge->begin_attach();
  constexpr int kGestures = 300;
  std::thread editor([&] {
    for (int i = 0; i < kGestures; ++i) {
      const auto id = static_cast<std::uint16_t>(i % 10);
      f.bridge->begin_edit(id);
      f.bridge->perform_edit(id, 0.5f);
      f.bridge->end_edit(id);
    }
  });
  // Flushes race with the pushes on purpose, so a flush may cut a gesture anywhere; order and
  // completeness must still hold.
  for (int i = 0; i < 200; ++i) f.bridge->edit_flush();
  editor.join();
  // Picks up whatever was pushed after the loop's last flush. Each perform follows its own begin
  // and so has nothing to merge with, giving 3 * 300 = 900 calls.
  f.bridge->edit_flush();
  const auto calls = f.handler.calls();
  ASSERT_EQ(calls.size(), 3u * kGestures);
  for (std::size_t i = 0; i < calls.size(); i += 3) {
    EXPECT_EQ(calls[i].kind, EditKind::kBegin);
    EXPECT_EQ(calls[i + 1].kind, EditKind::kPerform);
    EXPECT_EQ(calls[i + 2].kind, EditKind::kEnd);
  }
}

}  // namespace
}  // namespace rumble_kiln::plugin
