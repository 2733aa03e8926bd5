/*
 * Drives a headless App against a fake audio host and checks how audio settings are applied,
 * reported and stored. The tests start an App on a described output device, send it actions and
 * read the controller, the toast or settings.json. An apply runs on a worker, so its result is
 * looked at only after settle has run status frames. The last test ends the App itself and
 * measures how long that takes.
 */
#include <gtest/gtest.h>

#include <chrono>

#include "rumble-kiln/application/app/state.hpp"
#include "rumble-kiln/state/settings_file.hpp"
#include "rumble-kiln/state/status/status.hpp"
#include "rumble-kiln/state/tests/app_test_support.hpp"
#include "tools/test-support/eventually.hpp"

namespace rumble_kiln::state {
using namespace rumble_kiln::application;
namespace {

using audio_core::testing::FakeOutputSetup;
using test_support::eventually;

// With only_rate the device offers that one rate, so 44100 gives a range of 44100 to 44100; with 0
// it takes 8000 to 192000 and defaults to 48000.
FakeOutputSetup output(std::string name, std::uint32_t only_rate = 0) {
  FakeOutputSetup out;
  out.name = std::move(name);
  const std::uint32_t lo = only_rate ? only_rate : 8000;
  const std::uint32_t hi = only_rate ? only_rate : 192000;
  out.default_format = {2, only_rate ? only_rate : 48000, {true, 16, 8192}, audio_core::SampleFormat::F32};
  out.ranges = {{lo, hi, 2, {true, 16, 8192}, audio_core::SampleFormat::F32}};
  return out;
}

// The tests keep the App in a local variable, so it is gone before home and clock, which the
// fixture destroys after the test body.
struct ControllerThreads : ::testing::Test {
  test::DataHome home;
  ManualClock clock;
  test::HostRig& rig = test::leaked_host();

  std::unique_ptr<App> start(FakeOutputSetup out) {
    // The name is copied before the next line moves out away.
    rig.host.default_name = out.name;
    rig.host.outputs = {std::move(out)};
    auto env = test::quiet_env(clock);
    env.start_audio = true;
    env.audio = rig.env();
    return app_new_headless(std::move(env));
  }
  // Runs status frames until the apply in flight has finished.
  static bool settle(App& app) {
    // Each poll runs a frame before asking about the worker; false means that the wait ran out.
    return eventually([&] {
      sync_frame_status(app);
      return !app.controller->worker_in_flight();
    });
  }
  std::string settings_text() const { return test::read_file(home.data() / "settings.json"); }
};

TEST_F(ControllerThreads, a_device_giving_another_rate_says_so) {
  auto app = start(output("Fake 44k", 44100));
  ASSERT_TRUE(app->controller->session_running());
  ASSERT_TRUE(app->toasts.toast);
  // The settings still ask for the default of 48000, which a device fixed to 44100 cannot give.
  EXPECT_EQ(app->toasts.toast->text, "Fake 44k gave 44100 Hz instead of 48000 Hz");
  EXPECT_EQ(app->toasts.toast->kind, ToastKind::error);
}

TEST_F(ControllerThreads, the_view_model_carries_the_running_session_only_while_it_runs) {
  auto app = start(output("Fake 44k", 44100));
  ASSERT_TRUE(app->controller->session_running());
  const ShellViewModel vm = build_view_model(*app);
  ASSERT_TRUE(vm.running_audio);
  EXPECT_EQ(vm.running_audio->device_name, "Fake 44k");
  EXPECT_EQ(vm.running_audio->actual_rate, 44100u);
  EXPECT_EQ(vm.running_audio->settings.sample_rate, 48000u) << "what the session was started with";
  EXPECT_EQ(vm.running_audio->actual_buffer, app->controller->applied()->actual_buffer);

  auto quiet = app_new_headless(test::quiet_env(clock));
  EXPECT_FALSE(build_view_model(*quiet).running_audio);
}

TEST_F(ControllerThreads, two_rate_choices_during_one_apply_end_on_the_second) {
  auto app = start(output("Desk"));
  ASSERT_TRUE(app->controller->session_running());
  apply_actions(*app, {action::SetSampleRate{96000}});
  ASSERT_TRUE(app->controller->worker_in_flight());
  EXPECT_EQ(app->toasts.toast->text, "Applying audio settings\u2026");
  // Sent while the first apply is still in flight, so it must be kept and applied afterwards.
  apply_actions(*app, {action::SetSampleRate{44100}});
  // This may return in the gap between the two applies, so settle is called twice.
  ASSERT_TRUE(settle(*app));
  ASSERT_TRUE(settle(*app));  // the second apply
  ASSERT_TRUE(app->controller->session_running());
  EXPECT_EQ(app->controller->applied()->actual_rate, 44100u);
  auto stored = load_settings_file();
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->audio.sample_rate, 44100u) << "a good apply is written at once";
  EXPECT_EQ(app->toasts.toast->text, "Audio settings applied");
}

TEST_F(ControllerThreads, a_failed_apply_restores_and_leaves_the_file) {
  auto app = start(output("Desk"));
  ASSERT_TRUE(app->controller->session_running());
  // Writes the file first, so there is a text to compare with after the failed apply.
  ASSERT_TRUE(save_settings_file(app->settings));
  const std::string before = settings_text();
  apply_actions(*app, {action::SetOutputDevice{std::string("Missing")}});
  ASSERT_TRUE(settle(*app));
  ASSERT_TRUE(app->toasts.toast);
  EXPECT_EQ(app->toasts.toast->kind, ToastKind::failure);
  const std::string suffix = ". Previous audio settings restored.";
  const std::string& text = app->toasts.toast->text;
  // Something must precede the suffix; this also keeps the subtraction below from wrapping around.
  ASSERT_GT(text.size(), suffix.size());
  EXPECT_EQ(text.substr(text.size() - suffix.size()), suffix) << text;
  EXPECT_TRUE(app->controller->session_running());
  EXPECT_EQ(app->controller->requested().output_device, std::nullopt) << "back to the running session's";
  EXPECT_EQ(settings_text(), before);
}

TEST_F(ControllerThreads, bypass_and_demo_riff_reach_the_shared_switches) {
  auto app = start(output("Desk"));
  apply_actions(*app, {action::ToggleBypass{}, action::ToggleDemoRiff{}, action::SetMonitor{2}});
  EXPECT_TRUE(app->controller->switches().bypass->load());
  EXPECT_TRUE(app->controller->switches().riff_playing->load());
  EXPECT_EQ(app->controller->switches().riff_variant->load(), 2u);
  sync_frame_status(*app);
  // Bypass outranks the riff in the status text, so the riff is looked for in the detail instead.
  EXPECT_EQ(app->status_text, "Bypassed");
  EXPECT_NE(app->controller->status_detail().find("demo riff"), std::string::npos);
}

TEST(AppExitThreads, a_slow_device_close_is_waited_for_only_the_bounded_time) {
  test::DataHome home;
  ManualClock clock;
  test::HostRig& rig = test::leaked_host();
  FakeOutputSetup slow = output("Slow");
  slow.close_delay = std::chrono::milliseconds(10000);
  rig.host.default_name = "Slow";
  rig.host.outputs = {slow};
  auto env = test::quiet_env(clock);
  env.start_audio = true;
  env.audio = rig.env();
  auto app = app_new_headless(std::move(env));
  ASSERT_TRUE(app->controller->session_running());
  apply_actions(*app, {action::SetAppearance{pack_appearance(1, 0, 1, 3)}});
  const auto t0 = std::chrono::steady_clock::now();
  // Destroying the App is the exit under test; the time is taken only around it.
  app.reset();
  const auto waited = std::chrono::steady_clock::now() - t0;
  EXPECT_LT(waited, engine::infra::audio::kDeviceReleaseWait + std::chrono::milliseconds(1500));
  // The accent chosen just before the exit must be in the file although the device was slow to
  // close: accent 3 is "graphite".
  auto stored = load_settings_file();
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->appearance.accent, std::optional<std::string>("graphite"));
}

}  // namespace
}  // namespace rumble_kiln::state
