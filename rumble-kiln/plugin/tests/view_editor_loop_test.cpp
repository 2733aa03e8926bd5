// The editor loop through a fake frame-surface host whose wait callback
// advances a fake clock: the pacing is checked exactly, never by sleeping.
// The loop runs on the test thread; the host ends it after a scripted
// number of turns.
#include "rumble-kiln/plugin/editor/editor_loop.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <stdexcept>
#include <string>
#include <variant>
#include <thread>
#include <vector>

#include "orvix-kit/runtime/context.hpp"
#include "orvix-kit/runtime/memory.hpp"
#include "orvix-kit/runtime/memory_keys.hpp"
#include "orvix-kit/runtime/region.hpp"
#include "rumble-kiln/plugin/editor/frame_surface.hpp"

namespace rumble_kiln::plugin::view {
namespace {

using std::chrono::milliseconds;
using std::chrono::nanoseconds;
namespace rt = orvix_kit::runtime;
namespace embedded = shell::editor::embedded;

constexpr nanoseconds ms(double value) { return nanoseconds(static_cast<std::int64_t>(std::llround(value * 1e6))); }

// What the host saw, with the fake clock's time of each call.
struct HostCall {
  char kind;  // 'r' read events (one per turn), 'p' present, 'w' wait
  nanoseconds at;
  std::uint32_t a = 0;  // present: width; wait: milliseconds
  std::uint32_t b = 0;  // present: height
};

// A frame-surface host on a fake clock. Painting a frame costs
// `frame_cost` (the clock moves on inside present); a wait moves the clock
// by the milliseconds asked for. After `turns` turns the host raises the
// stop flag.
struct FakeHost {
  nanoseconds now{ms(1000)};
  nanoseconds frame_cost{0};
  int turns = 8;
  int turn = 0;
  std::vector<HostCall> calls;
  std::vector<std::vector<embedded::FrameSurfaceEvent>> events;  // by turn
  std::shared_ptr<std::atomic<bool>> stop = std::make_shared<std::atomic<bool>>(false);

  FrameSurface descriptor() {
    FrameSurface d{};
    d.version = 1;
    d.size = sizeof(FrameSurface);
    d.user_data = this;
    d.present = +[](void* self, const std::uint32_t*, std::uint32_t w, std::uint32_t h) {
      auto& host = *static_cast<FakeHost*>(self);
      host.now += host.frame_cost;
      host.calls.push_back({'p', host.now, w, h});
    };
    d.read_events = +[](void* self, void* out, std::uint32_t capacity) -> std::uint32_t {
      auto& host = *static_cast<FakeHost*>(self);
      host.calls.push_back({'r', host.now});
      const int index = host.turn++;
      if (host.turn >= host.turns) host.stop->store(true);
      if (index >= static_cast<int>(host.events.size())) return 0;
      const auto& batch = host.events[static_cast<std::size_t>(index)];
      const auto n = std::min<std::uint32_t>(capacity, static_cast<std::uint32_t>(batch.size()));
      // An empty batch's data() may be null, which memcpy must never be
      // handed, even for no bytes.
      if (n > 0) std::memcpy(out, batch.data(), n * sizeof(embedded::FrameSurfaceEvent));
      return n;
    };
    d.wait_events = +[](void* self, std::uint32_t timeout_ms) -> std::uint8_t {
      auto& host = *static_cast<FakeHost*>(self);
      host.calls.push_back({'w', host.now, timeout_ms});
      host.now += milliseconds(timeout_ms);
      return 0;
    };
    d.set_cursor = +[](void*, std::uint32_t) {};
    return d;
  }

  // The calls of one kind, in order.
  std::vector<HostCall> of(char kind) const {
    std::vector<HostCall> out;
    for (const HostCall& c : calls) {
      if (c.kind == kind) out.push_back(c);
    }
    return out;
  }
  std::vector<std::uint32_t> waits() const {
    std::vector<std::uint32_t> out;
    for (const HostCall& c : of('w')) out.push_back(c.a);
    return out;
  }
  // Turn starts (read calls) relative to the first one, in milliseconds.
  std::vector<double> turn_times() const {
    std::vector<double> out;
    const auto reads = of('r');
    for (const HostCall& c : reads)
      out.push_back(std::chrono::duration<double, std::milli>(c.at - reads[0].at).count());
    return out;
  }
};

// A scripted application: `repaint_after` asks the GUI for another frame
// (first frame only), `wants` answers wants_repaint, `seen` records each
// frame's input.
struct ScriptedApp final : EditorApp {
  std::optional<double> repaint_after;
  bool wants = false;
  std::function<void(rt::Region&)> on_update;
  struct Seen {
    float ppp;
    rt::Vec2 screen;
    std::optional<bool> host_dark;
    std::optional<std::uint32_t> host_language;
  };
  std::vector<Seen>* seen = nullptr;
  int* exits = nullptr;
  int frames = 0;

  void update(rt::Region& root) override {
    rt::KitContext& ctx = root.ctx();
    if (ctx.pass_index() == 0) ++frames;
    if (repaint_after && frames == 1) ctx.request_repaint_after(*repaint_after);
    if (seen) {
      seen->push_back({ctx.input().pixels_per_point, ctx.input().screen_size,
                       ctx.memory().load<bool>(orvix_kit::runtime::keys::kHostDark),
                       ctx.memory().load<std::uint32_t>(orvix_kit::runtime::keys::kHostLanguage)});
    }
    if (on_update) on_update(root);
  }
  void on_exit() override {
    if (exits) ++*exits;
  }
  bool wants_repaint() override { return wants; }
};

struct LoopRun {
  FakeHost host;
  std::shared_ptr<ViewEventChannel> channel = std::make_shared<ViewEventChannel>();
  std::uint32_t width = 400;
  std::uint32_t height = 300;
  float scale = 1.0f;

  void run(std::unique_ptr<EditorApp> app) {
    EditorStart start;
    start.channel = channel;
    start.app = std::move(app);
    start.stop = host.stop;
    start.parent = host.descriptor();
    start.width = width;
    start.height = height;
    start.scale = scale;
    start.clock = [this] { return host.now; };
    run_editor_loop(std::move(start));
  }
};

TEST(EditorLoop, idle_turns_follow_a_painted_frame_by_the_frame_gap) {
  LoopRun r;
  r.host.frame_cost = ms(10);
  r.host.turns = 4;
  r.run(std::make_unique<ScriptedApp>());
  // One frame (the first turn always paints), then 6 ms to complete the
  // 16 ms gap, one more turn that paints nothing, then idle turns 25 ms apart.
  EXPECT_EQ(r.host.of('p').size(), 1u);
  EXPECT_EQ(r.host.waits(), (std::vector<std::uint32_t>{6, 25, 25}));
  EXPECT_EQ(r.host.turn_times(), (std::vector<double>{0, 16, 41, 66}));
}

TEST(EditorLoop, a_requested_repaint_waits_for_the_later_of_deadline_and_gap) {
  struct Case {
    double repaint_after_s;
    std::vector<std::uint32_t> waits;
    std::vector<double> turns;
    std::size_t frames;
  };
  const Case cases[] = {
      // 3 ms after a 5 ms frame: the 16 ms gap wins, the next turn paints.
      {0.003, {11, 11}, {0, 16, 32}, 2},
      // 40 ms: wake after 25 ms with nothing to paint, then the last 15 ms.
      {0.040, {25, 15}, {0, 30, 45}, 2},
  };
  for (const Case& c : cases) {
    LoopRun r;
    r.host.frame_cost = ms(5);
    r.host.turns = 3;
    auto app = std::make_unique<ScriptedApp>();
    app->repaint_after = c.repaint_after_s;
    r.run(std::move(app));
    EXPECT_EQ(r.host.waits(), c.waits) << c.repaint_after_s;
    EXPECT_EQ(r.host.turn_times(), c.turns) << c.repaint_after_s;
    EXPECT_EQ(r.host.of('p').size(), c.frames) << c.repaint_after_s;
  }
}

TEST(EditorLoop, surface_waits_are_whole_milliseconds_from_one_and_none_when_zero) {
  // A 15.6 ms frame leaves 0.4 ms of the gap: the host is asked for 1 ms.
  // A 16 ms frame leaves nothing: the host is not asked, the next turn
  // starts at once.
  {
    LoopRun r;
    r.host.frame_cost = ms(15.6);
    r.host.turns = 3;
    r.run(std::make_unique<ScriptedApp>());
    EXPECT_EQ(r.host.waits(), (std::vector<std::uint32_t>{1, 25}));
  }
  {
    LoopRun r;
    r.host.frame_cost = ms(16);
    r.host.turns = 3;
    r.run(std::make_unique<ScriptedApp>());
    EXPECT_EQ(r.host.waits(), (std::vector<std::uint32_t>{25}));
    EXPECT_EQ(r.host.turn_times(), (std::vector<double>{0, 16, 41}));
  }
  // The conversion itself: whole milliseconds, 1 to 100.
  EXPECT_EQ(frame_surface_wait_ms(ms(0.4)), 1u);
  EXPECT_EQ(frame_surface_wait_ms(ms(24.9)), 24u);
  EXPECT_EQ(frame_surface_wait_ms(ms(250)), 100u);
}

TEST(EditorLoop, an_application_that_wants_a_repaint_paints_every_turn) {
  LoopRun r;
  r.host.frame_cost = ms(4);
  r.host.turns = 3;
  auto app = std::make_unique<ScriptedApp>();
  app->wants = true;
  r.run(std::move(app));
  EXPECT_EQ(r.host.of('p').size(), 3u);
  EXPECT_EQ(r.host.waits(), (std::vector<std::uint32_t>{12, 12}));
}

TEST(EditorLoop, view_events_set_size_and_scale_within_their_limits) {
  struct Case {
    std::vector<ViewEvent> events;
    std::uint32_t width, height;  // presented
    float ppp;
  };
  const Case cases[] = {
      {{ViewEvent::resize(0, 0)}, 1, 1, 1.0f},
      {{ViewEvent::rescale(0.1f)}, 400, 300, 0.5f},
      {{ViewEvent::rescale(8.0f)}, 400, 300, 4.0f},
      {{ViewEvent::resize(640, 0), ViewEvent::rescale(2.0f)}, 640, 1, 2.0f},
  };
  for (const Case& c : cases) {
    LoopRun r;
    r.host.turns = 1;
    for (const ViewEvent& e : c.events) ASSERT_TRUE(r.channel->try_send(e));
    std::vector<ScriptedApp::Seen> seen;
    auto app = std::make_unique<ScriptedApp>();
    app->seen = &seen;
    r.run(std::move(app));
    const auto presents = r.host.of('p');
    ASSERT_EQ(presents.size(), 1u);
    EXPECT_EQ(presents[0].a, c.width);
    EXPECT_EQ(presents[0].b, c.height);
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.back().ppp, c.ppp);
    EXPECT_FLOAT_EQ(seen.back().screen.x, static_cast<float>(c.width) / c.ppp);
  }
}

TEST(EditorLoop, a_view_event_paints_the_next_turn) {
  LoopRun r;
  r.host.turns = 3;
  std::shared_ptr<ViewEventChannel> channel = r.channel;
  auto app = std::make_unique<ScriptedApp>();
  // While the first frame is drawn, the view reports a resize.
  app->on_update = [channel, sent = false](rt::Region&) mutable {
    if (!sent) channel->try_send(ViewEvent::resize(200, 100));
    sent = true;
  };
  r.run(std::move(app));
  const auto presents = r.host.of('p');
  ASSERT_EQ(presents.size(), 2u);
  EXPECT_EQ(presents[1].a, 200u);
  EXPECT_EQ(presents[1].b, 100u);
}

TEST(EditorLoop, the_channel_keeps_eight_events) {
  LoopRun r;
  r.host.turns = 1;
  for (std::uint32_t w = 1; w <= 9; ++w) {
    EXPECT_EQ(r.channel->try_send(ViewEvent::resize(100 + w, 50)), w <= 8) << w;
  }
  r.run(std::make_unique<ScriptedApp>());
  const auto presents = r.host.of('p');
  ASSERT_EQ(presents.size(), 1u);
  EXPECT_EQ(presents[0].a, 108u);  // the ninth was dropped
}

// Keystrokes a host passes through onKeyDown reach the next frame as whole
// keystrokes: pressed and released at once (nothing is left held for the
// kit to repeat), with the character as text where one is typed.
TEST(EditorLoop, host_keystrokes_reach_the_next_frame_pressed_and_released) {
  struct Case {
    ViewEvent keystroke;
    const char* events;
  };
  const Case cases[] = {
      {ViewEvent::keystroke(u'a', 0, 0), "+A -A text:a"},
      {ViewEvent::keystroke(u'K', 0, 1), "+K -K text:K"},
      {ViewEvent::keystroke(u' ', 7, 0), "+Space -Space text: "},
      {ViewEvent::keystroke(0, 1, 0), "+Backspace -Backspace"},
      {ViewEvent::keystroke(0, 19, 0), "+Enter -Enter"},
      {ViewEvent::keystroke(u'c', 0, 4), "+C copy -C"},
      {ViewEvent::keystroke(u'\u00e9', 0, 0), "text:\u00e9"},
      {ViewEvent::keystroke(0x7F, 0, 0), ""},
  };
  for (const Case& c : cases) {
    LoopRun r;
    r.host.turns = 1;
    ASSERT_TRUE(r.channel->try_send(c.keystroke));
    std::string seen;
    auto app = std::make_unique<ScriptedApp>();
    app->on_update = [&seen](rt::Region& root) {
      if (root.ctx().pass_index() != 0) return;
      for (const rt::InputEvent& event : root.ctx().input().events) {
        if (!seen.empty()) seen += ' ';
        if (const auto* key = std::get_if<rt::KeyEvent>(&event)) {
          seen += std::string(key->pressed ? "+" : "-") + std::string(rt::key_name(key->key));
        } else if (const auto* text = std::get_if<rt::TextEvent>(&event)) {
          seen += "text:" + text->text;
        } else if (std::holds_alternative<rt::CopyEvent>(event)) {
          seen += "copy";
        } else {
          seen += "?";
        }
      }
    };
    r.run(std::move(app));
    EXPECT_EQ(seen, c.events) << c.events;
  }
}

TEST(EditorLoop, close_or_a_disconnected_channel_ends_the_loop_with_on_exit) {
  for (const bool disconnect : {false, true}) {
    LoopRun r;
    r.host.turns = 1000;
    auto app = std::make_unique<ScriptedApp>();
    int exits = 0;
    app->exits = &exits;
    std::shared_ptr<ViewEventChannel> channel = r.channel;
    app->on_update = [channel, disconnect](rt::Region&) {
      if (disconnect) {
        channel->disconnect();
      } else {
        channel->try_send(ViewEvent::close());
      }
    };
    r.run(std::move(app));
    EXPECT_EQ(exits, 1);
    EXPECT_EQ(r.host.of('r').size(), 1u) << disconnect;  // ended in the second turn's drain
  }
}

TEST(EditorLoop, host_context_from_the_surface_reaches_the_context_and_paints) {
  LoopRun r;
  r.host.turns = 4;
  embedded::FrameSurfaceEvent dark{10, 0, 0, 0, 0.75f, 0.0f};
  embedded::FrameSurfaceEvent language{12, 2, 0, 0, 0.0f, 0.0f};
  r.host.events = {{}, {}, {dark}, {language}};
  std::vector<ScriptedApp::Seen> seen;
  auto app = std::make_unique<ScriptedApp>();
  app->seen = &seen;
  r.run(std::move(app));
  // Turn 1 paints (first frame), turn 2 is idle, turns 3 and 4 paint for the
  // host values alone: no pointer or key event came with them.
  EXPECT_EQ(r.host.of('p').size(), 3u);
  ASSERT_GE(seen.size(), 2u);
  EXPECT_EQ(seen.front().host_dark, std::nullopt);
  EXPECT_EQ(seen.back().host_dark, std::optional<bool>(true));
  EXPECT_EQ(seen.back().host_language, std::optional<std::uint32_t>(2));
}

TEST(EditorLoop, a_stop_flag_raised_before_the_start_runs_nothing) {
  LoopRun r;
  r.host.stop->store(true);
  int exits = 0;
  auto app = std::make_unique<ScriptedApp>();
  app->exits = &exits;
  r.run(std::move(app));
  EXPECT_TRUE(r.host.calls.empty());
  EXPECT_EQ(exits, 0);
}

TEST(EditorLoop, turn_wait_rules) {
  struct Case {
    double elapsed;  // since the turn started
    bool painted;
    std::optional<double> deadline;  // from now
    double wait;
  };
  const Case cases[] = {
      {10, true, std::nullopt, 6},  {20, true, std::nullopt, 0}, {5, true, 3.0, 11},  {5, true, 40.0, 25},
      {0, false, std::nullopt, 25}, {0, false, 15.0, 15},        {0, false, -2.0, 0}, {0, false, 90.0, 25},
  };
  for (const Case& c : cases) {
    const nanoseconds now = ms(500);
    const std::optional<nanoseconds> deadline =
        c.deadline ? std::optional<nanoseconds>(now + ms(*c.deadline)) : std::nullopt;
    EXPECT_EQ(editor_turn_wait(now - ms(c.elapsed), c.painted, deadline, now), ms(c.wait))
        << c.elapsed << " " << c.painted;
  }
}

// --- On the editor thread ------------------------------------------------

// A host whose callbacks really wait (for the tests that start threads).
FrameSurface sleeping_surface(std::atomic<int>* presents) {
  FrameSurface d{};
  d.version = 1;
  d.size = sizeof(FrameSurface);
  d.user_data = presents;
  d.present = +[](void* count, const std::uint32_t*, std::uint32_t, std::uint32_t) {
    static_cast<std::atomic<int>*>(count)->fetch_add(1);
  };
  d.read_events = +[](void*, void*, std::uint32_t) -> std::uint32_t { return 0; };
  d.wait_events = +[](void*, std::uint32_t ms) -> std::uint8_t {
    std::this_thread::sleep_for(milliseconds(ms));
    return 1;
  };
  d.set_cursor = +[](void*, std::uint32_t) {};
  return d;
}

// Counts living applications; the editor thread destroys its own.
struct Lifetimes {
  std::atomic<int> alive{0};
  std::atomic<int> exits{0};
};

struct CountedApp final : EditorApp {
  explicit CountedApp(Lifetimes& l, std::function<void()> on_update = {}) : life(l), hook(std::move(on_update)) {
    life.alive.fetch_add(1);
  }
  ~CountedApp() override { life.alive.fetch_sub(1); }
  void update(rt::Region&) override {
    if (hook) hook();
  }
  void on_exit() override { life.exits.fetch_add(1); }
  Lifetimes& life;
  std::function<void()> hook;
};

bool wait_until(const std::function<bool()>& done) {
  for (int i = 0; i < 2000; ++i) {
    if (done()) return true;
    std::this_thread::sleep_for(milliseconds(2));
  }
  return false;
}

std::shared_ptr<bridge::HostBridge> test_bridge() {
  return std::make_shared<bridge::HostBridge>(std::make_shared<ControlStore>(48000),
                                              std::make_shared<ComponentHandlerSlot>());
}

TEST(EditorLoopThreads, without_a_hook_no_editor_starts_and_stop_does_nothing) {
  replace_editor_hook(nullptr);
  std::atomic<int> presents{0};
  EditorHandle handle = start_embedded_editor(test_bridge(), sleeping_surface(&presents), 100, 100, 1.0f);
  EXPECT_FALSE(handle.running());
  stop_embedded_editor(handle);
  post_editor_view_event(handle, ViewEvent::close());
  EXPECT_EQ(presents.load(), 0);
}

TEST(EditorLoopThreads, a_parent_id_wider_than_32_bits_ends_the_thread_at_once) {
  Lifetimes life;
  replace_editor_hook([&life](std::shared_ptr<bridge::HostBridge>) { return std::make_unique<CountedApp>(life); });
  EditorHandle handle = start_embedded_editor(test_bridge(), std::uint64_t{1} << 32, 100, 100, 1.0f);
  ASSERT_TRUE(handle.running());  // the thread was started; it ends by itself
  EXPECT_TRUE(wait_until([&] { return life.alive.load() == 0; }));
  for (int i = 0; i < 12; ++i) post_editor_view_event(handle, ViewEvent::resize(10, 10));  // into the void
  stop_embedded_editor(handle);
  EXPECT_EQ(life.exits.load(), 0);
  replace_editor_hook(nullptr);
}

TEST(EditorLoopThreads, close_ends_the_loop_while_the_channel_is_full) {
  Lifetimes life;
  std::atomic<bool> release{false};
  std::atomic<bool> painting{false};
  replace_editor_hook([&](std::shared_ptr<bridge::HostBridge>) {
    return std::make_unique<CountedApp>(life, [&] {
      painting.store(true);
      while (!release.load()) std::this_thread::sleep_for(milliseconds(1));
    });
  });
  std::atomic<int> presents{0};
  EditorHandle handle = start_embedded_editor(test_bridge(), sleeping_surface(&presents), 64, 64, 1.0f);
  ASSERT_TRUE(handle.running());
  ASSERT_TRUE(wait_until([&] { return painting.load(); }));  // the editor thread is busy
  for (int i = 0; i < 8; ++i) post_editor_view_event(handle, ViewEvent::resize(10 + i, 10));
  post_editor_view_event(handle, ViewEvent::close());  // the channel is full: only the flag goes
  release.store(true);
  EXPECT_TRUE(wait_until([&] { return life.alive.load() == 0; }));  // ended without a stop
  EXPECT_EQ(life.exits.load(), 1);
  stop_embedded_editor(handle);
  replace_editor_hook(nullptr);
}

TEST(EditorLoopThreads, an_exception_ends_only_the_editor_thread) {
  Lifetimes life;
  replace_editor_hook([&life](std::shared_ptr<bridge::HostBridge>) {
    return std::make_unique<CountedApp>(life, [] { throw std::runtime_error("editor fault"); });
  });
  std::atomic<int> presents{0};
  EditorHandle failing = start_embedded_editor(test_bridge(), sleeping_surface(&presents), 64, 64, 1.0f);
  ASSERT_TRUE(failing.running());
  EXPECT_TRUE(wait_until([&] { return life.alive.load() == 0; }));
  stop_embedded_editor(failing);
  EXPECT_EQ(presents.load(), 0);

  // The next editor runs normally: the frame lock and ImGui's current
  // context were left as they should be.
  replace_editor_hook([&life](std::shared_ptr<bridge::HostBridge>) { return std::make_unique<CountedApp>(life); });
  EditorHandle next = start_embedded_editor(test_bridge(), sleeping_surface(&presents), 64, 64, 1.0f);
  EXPECT_TRUE(wait_until([&] { return presents.load() >= 1; }));
  stop_embedded_editor(next);
  EXPECT_EQ(life.alive.load(), 0);
  EXPECT_EQ(life.exits.load(), 1);
  replace_editor_hook(nullptr);
}

}  // namespace
}  // namespace rumble_kiln::plugin::view
