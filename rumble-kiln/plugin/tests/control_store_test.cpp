#include "rumble-kiln/plugin/processor/controls.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <bit>
#include <cmath>
#include <thread>
#include <vector>

#include "rumble-kiln-engine/domain/parameter/rack_values.hpp"
#include "rumble-kiln/plugin/processor/plugin_engine.hpp"
#include "tools/test-support/alloc_guard.hpp"

namespace rumble_kiln::plugin {
namespace {

namespace param = engine::domain::parameter;

constexpr std::uint32_t kMasterLevel = 56;
constexpr std::uint32_t kDriveEnabled = 11;
constexpr std::uint32_t kDriveControl = 12;

PluginEngine make_engine() { return PluginEngine(48000, param::default_rack_state()); }

TEST(ControlStore, starts_at_the_default_rack) {
  ControlStore store(48000);
  EXPECT_EQ(store.snapshot(), param::default_rack_state());
  EXPECT_NEAR(store.read_normalized(kMasterLevel), 0.6666667f, 1e-6f);
  EXPECT_EQ(store.read_normalized(196), 0.0f);
  EXPECT_EQ(ControlStore(100).sample_rate(), 8000u);
}

TEST(ControlStore, writes_are_sanitized) {
  ControlStore store(48000);
  struct Case {
    std::uint32_t id;
    float value;
    float stored;
  };
  const Case cases[] = {
      {kMasterLevel, 1.5f, 1.0f},
      {kMasterLevel, std::nanf(""), 0.0f},
      {0, 0.7f, 1.0f},                                           // Enabled switches at 0.5
      {57, 0.49f, 0.0f},                                         // limiter
      {3, 0.7f, 1.0f},                                           // gate mode: a two-option choice snaps
      {99, std::nanf(""), param::default_param_normalized(99)},  // guard: its default
  };
  for (const Case& c : cases) {
    store.write(c.id, c.value);
    if (c.id == 0) {
      EXPECT_EQ(param::get_param_normalized(c.id, store.snapshot()), c.stored);
    } else {
      EXPECT_EQ(store.read_normalized(c.id), c.stored) << c.id;
    }
  }
  EXPECT_FALSE(store.write(196, 0.5f));
}

// A stale write (older version) never replaces a newer one; equal versions
// replace. Exercised through the audio side: the newest value is applied.
TEST(ControlStore, newer_versions_win) {
  ControlStore store(48000);
  PluginEngine engine = make_engine();
  store.write(kMasterLevel, 0.25f);
  const std::uint64_t first = store.word_version(kMasterLevel);
  store.write(kMasterLevel, 0.5f);
  EXPECT_GT(store.word_version(kMasterLevel), first);
  store.apply(engine);
  EXPECT_FLOAT_EQ(engine.rack.level_db, -6.0f);
  // Dirty flags are drained: applying again changes nothing.
  engine.rack.level_db = 3.0f;
  EXPECT_FALSE(store.apply(engine));
  EXPECT_FLOAT_EQ(engine.rack.level_db, 3.0f);
}

TEST(ControlStore, whole_state_then_newer_edit_both_reach_the_engine) {
  ControlStore store(48000);
  PluginEngine engine = make_engine();
  // An edit made before the whole state is older than it: drained, no effect.
  store.write(kDriveControl, 0.9f);
  RackState incoming = param::default_rack_state();
  incoming.level_db = -12.0f;
  store.apply_whole_state(incoming);
  // An edit after it is newer: taken in the same block as the whole state.
  store.write(kMasterLevel, 0.5f);
  store.apply(engine);
  EXPECT_FLOAT_EQ(engine.rack.level_db, -6.0f);
  EXPECT_EQ(engine.rack.modules[2].values[0], param::default_rack_state().modules[2].values[0]);
  EXPECT_FLOAT_EQ(store.snapshot().level_db, -6.0f);
}

TEST(ControlStore, pending_whole_state_blocks_dirty_values_until_taken) {
  ControlStore store(48000);
  PluginEngine engine = make_engine();
  RackState incoming = param::default_rack_state();
  incoming.level_db = 6.0f;
  store.apply_whole_state(incoming);
  RackState second = incoming;
  second.level_db = -3.0f;
  store.apply_whole_state(second);  // replaces the first
  store.apply(engine);
  EXPECT_FLOAT_EQ(engine.rack.level_db, -3.0f);
}

TEST(ControlStore, drive_switch_reports_a_latency_change_only_in_the_chain) {
  ControlStore store(48000);
  EXPECT_TRUE(store.write(kDriveEnabled, 1.0f));
  EXPECT_FALSE(store.write(kDriveEnabled, 0.8f));  // same side of 0.5
  EXPECT_TRUE(store.write(kDriveEnabled, 0.1f));
  RackState no_drive = param::default_rack_state();
  no_drive.chain.length = 4;  // gate, comp, octave, envelope
  store.apply_whole_state(no_drive);
  EXPECT_FALSE(store.write(kDriveEnabled, 1.0f));
}

TEST(ControlStore, true_peak_whole_state_changes_the_estimate) {
  ControlStore store(48000);
  RackState rack = param::default_rack_state();
  EXPECT_FALSE(store.apply_whole_state(rack));
  rack.guard.mode = param::GuardMode::kTruePeak;
  EXPECT_TRUE(store.apply_whole_state(rack));
  EXPECT_EQ(store.latency_estimate(rack), store.latency_estimate(param::default_rack_state()) + 384u);
  EXPECT_EQ(store.current_guard_mode(), 1);
}

TEST(ControlStore, apply_is_realtime_safe) {
  ControlStore store(48000);
  PluginEngine engine = make_engine();
  store.apply_whole_state(param::default_rack_state());
  for (std::uint32_t id = 0; id < 196; ++id) store.write(id, 0.3f);
  EXPECT_REALTIME_SAFE(store.apply(engine));
  EXPECT_REALTIME_SAFE(store.host_write(kMasterLevel, 0.1f));
  EXPECT_REALTIME_SAFE(store.write(kMasterLevel, 0.2f));
}

// The processor's write after it wrote the value into its rack reads as the
// word the plain host write stores, for every id and for values out of range
// or not numbers.
TEST(ControlStore, processor_host_write_reads_as_the_converted_word) {
  const float values[] = {0.0f, 0.37f, 1.0f, 1.7f, -0.2f, 0.5f, std::nanf(""), INFINITY, -INFINITY};
  ControlStore converted(48000);
  ControlStore read_back(48000);
  RackState rack = param::default_rack_state();
  for (const float v : values) {
    std::uint64_t version = read_back.reserve_versions(kHostParamCount + 2);
    for (std::uint32_t id = 0; id < kHostParamCount + 2; ++id) {
      converted.host_write(id, v);
      const param::ParamWrite wrote = param::write_param_normalized(id, rack, v);
      if (id < kHostParamCount) {
        ASSERT_EQ(wrote.control,
                  param::decode_param_id(static_cast<std::uint16_t>(id))->op == param::ParamOp::kModuleControl);
      }
      read_back.host_write(id, v, version++);
      ASSERT_EQ(std::bit_cast<std::uint32_t>(read_back.read_normalized(id)),
                std::bit_cast<std::uint32_t>(converted.read_normalized(id)))
          << id << " " << v;
      if (wrote.control) {  // the word reads as the rack holds the value
        ASSERT_EQ(std::bit_cast<std::uint32_t>(read_back.read_normalized(id)),
                  std::bit_cast<std::uint32_t>(param::get_param_normalized(id, rack)));
      }
    }
  }
  (void)param::write_param_normalized(kDriveControl, rack, 0.3f);
  EXPECT_REALTIME_SAFE(read_back.host_write(kDriveControl, 0.3f, read_back.reserve_versions(1)));
}

// The 32-bit version field wraps; no change may be lost, also for a word left
// unwritten for far more than 2^31 versions.
TEST(ControlStore, version_wrap_loses_no_change) {
  ControlStore store(48000, (std::uint64_t{1} << 32) - 3);
  PluginEngine engine = make_engine();
  for (int i = 0; i < 8; ++i) store.write(kMasterLevel, 0.1f * static_cast<float>(i));  // crosses the wrap
  store.apply(engine);
  EXPECT_NEAR(engine.rack.level_db, 0.7f * 36.0f - 24.0f, 1e-4f);
  // Id 30 stays unwritten while 3 * 2^30 versions go by elsewhere (every
  // write gives a due refresh its chance to run): read plainly, its old
  // 32-bit version would then look newer than every new one.
  for (int step = 0; step < 12; ++step) {
    store.advance_versions(ControlStore::kRefreshPeriod);
    store.write(kMasterLevel, 0.5f);
    store.apply(engine);
  }
  EXPECT_GT(store.version(), (std::uint64_t{1} << 32) + (std::uint64_t{1} << 31));
  EXPECT_LE(store.version() - store.word_version(30), ControlStore::kRefreshAge + ControlStore::kRefreshPeriod);
  store.write(30, 1.0f);
  store.apply(engine);
  EXPECT_EQ(param::get_param_normalized(30, engine.rack), 1.0f);
  EXPECT_EQ(param::get_param_normalized(30, store.snapshot()), 1.0f);
  EXPECT_FLOAT_EQ(store.snapshot().level_db, -6.0f);
  // A whole state after all that still orders correctly against edits.
  RackState incoming = param::default_rack_state();
  store.apply_whole_state(incoming);
  store.write(kMasterLevel, 1.0f);
  store.apply(engine);
  EXPECT_FLOAT_EQ(engine.rack.level_db, 12.0f);
  EXPECT_EQ(param::get_param_normalized(30, engine.rack), param::get_param_normalized(30, incoming));
}

// The processor's writes and the editor's go to two words per id; the newer
// of the two is the value, also after the pair has aged through refreshes.
TEST(ControlStore, the_newer_of_the_processor_and_editor_writes_holds_through_refreshes) {
  constexpr std::uint32_t kCeiling = 98;
  ControlStore store(48000);
  PluginEngine engine = make_engine();
  store.write(kMasterLevel, 0.25f);                                  // the editor's, older
  store.host_write(kMasterLevel, 0.75f, store.reserve_versions(1));  // the processor's, newer
  store.host_write(kCeiling, 0.1f, store.reserve_versions(1));       // the processor's, older
  store.write(kCeiling, 0.9f);                                       // the editor's, newer
  store.apply(engine);
  EXPECT_FLOAT_EQ(engine.rack.level_db, 3.0f);
  for (int step = 0; step < 12; ++step) {  // both words of each pair age past every refresh age
    store.advance_versions(ControlStore::kRefreshPeriod);
    store.write(30, 0.5f);
  }
  EXPECT_EQ(store.read_normalized(kMasterLevel), 0.75f);
  EXPECT_EQ(store.read_normalized(kCeiling), 0.9f);
  EXPECT_FLOAT_EQ(store.snapshot().level_db, 3.0f);
  EXPECT_NEAR(param::get_param_normalized(kCeiling, store.snapshot()), 0.9f, 1e-6f);
  // A stale processor write loses to a newer editor write, and a newer one
  // wins again.
  const std::uint64_t stale = store.reserve_versions(1);
  store.write(kMasterLevel, 0.5f);
  store.host_write(kMasterLevel, 1.0f, stale);
  EXPECT_EQ(store.read_normalized(kMasterLevel), 0.5f);
  store.host_write(kMasterLevel, 0.0f, store.reserve_versions(1));
  EXPECT_EQ(store.read_normalized(kMasterLevel), 0.0f);
}

// Three writers, the processor's writes and one applier: the store ends on
// the newest writes.
TEST(ControlStoreThreads, concurrent_writers_end_on_the_newest_values) {
  ControlStore store(48000);
  PluginEngine engine = make_engine();
  constexpr int kWriters = 3;
  constexpr int kWritesEach = 333334;  // about a million in all
  std::atomic<bool> done{false};
  constexpr std::uint32_t kProcessorOwn = 101;
  std::thread applier([&] {
    // As the processor does under its engine lock: the intake of the editor's
    // writes, then host writes at versions reserved in turn.
    for (int i = 0; !done.load(std::memory_order_acquire); ++i) {
      store.apply(engine);
      const std::uint64_t v = store.reserve_versions(2);
      store.host_write(56, static_cast<float>(i % 1000) / 1000.0f, v);
      store.host_write(kProcessorOwn, static_cast<float>(i % 1000) / 1000.0f, v + 1);
    }
    store.host_write(kProcessorOwn, 0.75f, store.reserve_versions(1));
  });
  std::vector<std::thread> writers;
  for (int w = 0; w < kWriters; ++w) {
    writers.emplace_back([&store, w] {
      for (int i = 0; i < kWritesEach; ++i) {
        const std::uint32_t id = 56;  // all fight over one word ...
        store.write(id, static_cast<float>((i * 7 + w) % 1000) / 1000.0f);
        store.write(98 + static_cast<std::uint32_t>(w), static_cast<float>(i % 1000) / 1000.0f);  // ... and own one
      }
      // The last write of each writer to its own word.
      store.write(98 + static_cast<std::uint32_t>(w), 0.25f * static_cast<float>(w + 1));
    });
  }
  for (auto& t : writers) t.join();
  done.store(true, std::memory_order_release);
  applier.join();
  store.write(56, 0.125f);  // newest of all
  store.apply(engine);
  EXPECT_EQ(store.read_normalized(56), 0.125f);
  EXPECT_FLOAT_EQ(engine.rack.level_db, 0.125f * 36.0f - 24.0f);
  EXPECT_EQ(store.read_normalized(kProcessorOwn), 0.75f);
  for (int w = 0; w < kWriters; ++w) {
    const std::uint32_t id = 98 + static_cast<std::uint32_t>(w);
    EXPECT_EQ(store.read_normalized(id), 0.25f * static_cast<float>(w + 1)) << id;
    EXPECT_EQ(param::get_param_normalized(id, engine.rack), param::get_param_normalized(id, store.snapshot()));
  }
}

}  // namespace
}  // namespace rumble_kiln::plugin
