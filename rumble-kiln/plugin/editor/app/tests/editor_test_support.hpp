#pragma once
// Fixtures of the editor tests: a bridge that records what the editor asks
// of the host and plays the processor (a whole-rack install becomes its
// rack), scripted file pickers, and an editor on a headless kit context in a
// temporary data folder.
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "orvix-kit/runtime/context.hpp"
#include "rumble-kiln/plugin/editor/app/editor_app.hpp"
#include "rumble-kiln/state/tests/state_test_support.hpp"

namespace rumble_kiln::application::editor::test {

namespace rt = orvix_kit::runtime;

class FakeBridge final : public EditorBridge {
 public:
  EditorSnapshot snapshot() override { return snap; }
  std::optional<std::uint32_t> lookahead() override { return latency; }
  void begin_edit(std::uint16_t id) override { edits.push_back({EditCommandKind::begin, id, 0.0f}); }
  void perform_edit(std::uint16_t id, float value) override { edits.push_back({EditCommandKind::perform, id, value}); }
  void end_edit(std::uint16_t id) override { edits.push_back({EditCommandKind::end, id, 0.0f}); }
  void apply_rack_state(const RackState& rack) override {
    applied.push_back(rack);
    snap.rack = rack;
  }
  std::string_view host_format() const override { return "VST3"; }

  EditorSnapshot snap;
  std::optional<std::uint32_t> latency = 0;
  std::vector<EditCommand> edits;
  std::vector<RackState> applied;
};

// A picker answer the test releases when it wants; counts its calls.
class ScriptedPicker {
 public:
  void answer(DialogChoice choice) {
    std::lock_guard lock(mutex_);
    answer_ = std::move(choice);
    ready_.notify_all();
  }
  DialogChoice wait_for_answer() {
    std::unique_lock lock(mutex_);
    ++calls_;
    ready_.wait(lock, [&] { return answer_.has_value(); });
    return *answer_;
  }
  int calls() {
    std::lock_guard lock(mutex_);
    return calls_;
  }
  std::string last_name() {
    std::lock_guard lock(mutex_);
    return name_;
  }
  void note_name(std::string_view name) {
    std::lock_guard lock(mutex_);
    name_ = std::string(name);
  }

 private:
  std::mutex mutex_;
  std::condition_variable ready_;
  std::optional<DialogChoice> answer_;
  int calls_ = 0;
  std::string name_;
};

// Pickers that wait for the test's answer, on threads the desktop counts.
inline BankDesktop scripted_desktop(std::shared_ptr<ScriptedPicker> picker) {
  BankDesktop d = native_bank_desktop();
  d.pick_import_path = [picker] { return picker->wait_for_answer(); };
  d.pick_export_path = [picker](std::string_view name) {
    picker->note_name(name);
    return picker->wait_for_answer();
  };
  return d;
}

// Collects the bank's task until it finished (its thread answered).
inline std::optional<RackState> collect_when_done(EditorBank& bank, std::string& status) {
  for (int i = 0; i < 5000; ++i) {
    std::optional<RackState> rack = collect_task_result(bank, status);
    if (!dialog_task_in_flight(bank)) return rack;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return std::nullopt;
}

// An editor over a fake bridge in a fresh data folder, English unless told.
struct EditorFixture {
  explicit EditorFixture(EditorEnvironment env = {}) {
    env.language_environment = [this](std::string_view name) -> std::optional<std::string> {
      if (name == "LANG" && locale) return *locale;
      return std::nullopt;
    };
    if (!env.open_presets_folder) env.open_presets_folder = [] { return rk::expected<void, state::PresetError>{}; };
    if (!env.draw_shell) {
      env.draw_shell = [this](Region&, const ShellViewModel& vm, UiState&) {
        seen = vm;
        return std::exchange(next_actions, {});
      };
    }
    app = std::make_unique<EditorApp>(bridge, std::move(env));
  }

  // One frame: before_frame, then the pass with the actions the views give.
  rt::FrameResult frame(ActionQueue actions = {}) {
    next_actions = std::move(actions);
    app->before_frame(ctx);
    rt::FrameInput in;
    time_s += 1.0 / 60.0;
    in.time_s = time_s;
    in.screen_size = {1180.0f, 760.0f};
    return ctx.run_frame(window, std::move(in), [&](rt::Region& root) { app->update(root); });
  }

  const std::string& status() const { return app->status(); }

  // Frames until the bank's dialog task has finished.
  void settle_dialog() {
    for (int i = 0; i < 5000 && dialog_task_in_flight(app->bank()); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
      frame();
    }
  }

  state::test::DataHome home;
  std::shared_ptr<FakeBridge> bridge = std::make_shared<FakeBridge>();
  std::optional<std::string> locale;
  rt::KitContext ctx;
  rt::WindowInfo window;
  double time_s = 0.0;
  ActionQueue next_actions;
  std::optional<ShellViewModel> seen;
  std::unique_ptr<EditorApp> app;
};

}  // namespace rumble_kiln::application::editor::test
