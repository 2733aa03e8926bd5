/*
 * Checks that copies of the switch record refer to the same atomics, so a store made through one
 * copy is seen through another, and that loading them or requesting a repaint passes the realtime
 * guard. Other threads do the work first and are joined before results are compared.
 */
#include "rumble-kiln-engine/infra/audio/shared_switches.hpp"

#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "tools/test-support/alloc_guard.hpp"

namespace {

using namespace engine::infra::audio;

TEST(AudioSwitchesThreads, copies_share_one_record_and_reads_are_realtime_safe) {
  const AudioSwitches ui = make_audio_switches();
  const AudioSwitches renderer = ui;  // what a session hands on
  EXPECT_FALSE(renderer.bypass->load());
  EXPECT_EQ(renderer.riff_variant->load(), 0);

  std::thread writer([&] {
    ui.bypass->store(true);
    ui.riff_playing->store(true);
    ui.riff_variant->store(2);
  });
  // Joining orders the writer's stores before the loads below, so relaxed loads are enough to see
  // the new values.
  writer.join();
  bool bypass = false, playing = false;
  unsigned variant = 0;
  EXPECT_REALTIME_SAFE({
    bypass = renderer.bypass->load(std::memory_order_relaxed);
    playing = renderer.riff_playing->load(std::memory_order_relaxed);
    variant = renderer.riff_variant->load(std::memory_order_relaxed);
  });
  EXPECT_TRUE(bypass);
  EXPECT_TRUE(playing);
  EXPECT_EQ(variant, 2u);
}

TEST(AudioSwitchesThreads, repaint_hook_is_called_from_any_thread_without_allocating) {
  std::atomic<int> requests{0};
  const RepaintHook hook = make_repaint_hook([&] { requests.fetch_add(1); });
  std::vector<std::thread> callers;
  for (int t = 0; t < 4; ++t) {
    callers.emplace_back([hook] {
      for (int i = 0; i < 1000; ++i) request_repaint(hook);
    });
  }
  for (auto& c : callers) c.join();
  // Four threads times 1000 calls: a request that was merged or dropped would leave the count
  // short of 4000.
  EXPECT_EQ(requests.load(), 4000);
  EXPECT_REALTIME_SAFE(request_repaint(hook));
  // Callers need no check of their own: a hook made from nothing and a default-constructed one
  // both accept a request.
  const RepaintHook empty = make_repaint_hook({});
  EXPECT_REALTIME_SAFE(request_repaint(empty));
  EXPECT_REALTIME_SAFE(request_repaint(RepaintHook{}));
}

}  // namespace
