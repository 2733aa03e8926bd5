#pragma once
// Fixtures of the application-state tests: an App on a manual clock with no
// audio (or on a fake audio host), counting repaints.
#include <atomic>
#include <memory>

#include "audio-core/tests/fake_backend.hpp"
#include "rumble-kiln/application/app/state.hpp"
#include "rumble-kiln/state/tests/state_test_support.hpp"

namespace rumble_kiln::state::test {

using namespace rumble_kiln::application;

struct NoRealtime final : audio_core::RealtimeService {
  rk::expected<void, std::string> promote(const audio_core::AudioThreadIdentity&, std::uint32_t,
                                          std::uint32_t) override {
    return {};
  }
  rk::expected<void, std::string> demote(const audio_core::AudioThreadIdentity&) override { return {}; }
};

// An audio host for an App. Audio threads may outlive the App by design
// (a slow device is not waited for beyond the bounded wait), so a host is
// never destroyed: make one with `leaked_host()`.
struct HostRig {
  audio_core::testing::FakeHost host;
  NoRealtime realtime;
  audio::AudioEnvironment env() { return {&host, &realtime}; }
};
// Hosts stay reachable from this table for the life of the process, so the
// leak checker counts them as live.
inline HostRig* kept_hosts[64] = {};
inline HostRig& leaked_host() {
  static std::atomic<int> next{0};
  HostRig* rig = new HostRig;
  kept_hosts[next++ % 64] = rig;
  return *rig;
}

inline std::shared_ptr<std::atomic<int>> repaint_counter() { return std::make_shared<std::atomic<int>>(0); }

// An App environment without audio, on the given clock.
inline AppEnvironment quiet_env(const ManualClock& clock, std::shared_ptr<std::atomic<int>> repaints = nullptr) {
  AppEnvironment env;
  env.clock = clock.clock();
  env.start_audio = false;
  env.list_devices = [] { return audio::DeviceListingResult(audio::AudioDeviceLists{}); };
  if (repaints) env.repaint = [repaints] { ++*repaints; };
  return env;
}

}  // namespace rumble_kiln::state::test
