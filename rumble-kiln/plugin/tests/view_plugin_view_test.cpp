#include "rumble-kiln/plugin/view/plugin_view.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "orvix-kit/runtime/context.hpp"
#include "orvix-kit/runtime/region.hpp"
#include "rumble-kiln/plugin/component.hpp"
#include "rumble-kiln/plugin/tests/bridge_recording_handler.hpp"

namespace rumble_kiln::plugin {
namespace {

using view::PluginView;
using view::ViewEvent;
using view::ViewEventKind;

const char* iid(const abi::Iid& id) { return reinterpret_cast<const char*>(id.bytes); }

// A host frame with a run loop behind it, recording what the view asks of
// both. `with_run_loop` false gives a frame that offers no run loop.
class FakeFrame final : public abi::IPlugFrame, public abi::IRunLoop {
 public:
  explicit FakeFrame(bool with_run_loop = true) : with_run_loop_(with_run_loop) {}
  abi::tresult queryInterface(const abi::TUID id, void** obj) noexcept override {
    *obj = nullptr;
    if (with_run_loop_ && abi::iid_equal(id, abi::kIRunLoopIid)) {
      addRef();
      *obj = static_cast<abi::IRunLoop*>(this);
      return abi::kResultOk;
    }
    return abi::kNoInterface;
  }
  std::uint32_t addRef() noexcept override { return ++refs; }
  std::uint32_t release() noexcept override { return --refs; }
  abi::tresult resizeView(abi::IPlugView* view, abi::ViewRect* rect) noexcept override {
    resized_by = view;
    resizes.push_back(*rect);
    return abi::kResultOk;
  }
  abi::tresult registerEventHandler(abi::IEventHandler*, abi::FileDescriptor) noexcept override {
    return abi::kNotImplemented;
  }
  abi::tresult unregisterEventHandler(abi::IEventHandler*) noexcept override { return abi::kNotImplemented; }
  abi::tresult registerTimer(abi::ITimerHandler* timer, abi::TimerInterval ms) noexcept override {
    timers.push_back(timer);
    intervals.push_back(ms);
    return abi::kResultOk;
  }
  abi::tresult unregisterTimer(abi::ITimerHandler* timer) noexcept override {
    unregistered.push_back(timer);
    return abi::kResultOk;
  }
  // The timer registered last and not yet removed, or null.
  abi::ITimerHandler* live_timer() const {
    if (timers.empty()) return nullptr;
    for (auto* t : unregistered) {
      if (t == timers.back()) return nullptr;
    }
    return timers.back();
  }

  int refs = 1;
  std::vector<abi::ITimerHandler*> timers;
  std::vector<abi::TimerInterval> intervals;
  std::vector<abi::ITimerHandler*> unregistered;
  std::vector<abi::ViewRect> resizes;
  abi::IPlugView* resized_by = nullptr;

 private:
  bool with_run_loop_;
};

// What the recording editor saw; shared with the editor thread.
struct EditorFrame {
  std::uint32_t width = 0;  // physical pixels
  std::uint32_t height = 0;
  float scale = 0.0f;
  bool focused = false;
  friend bool operator==(const EditorFrame&, const EditorFrame&) = default;
};

struct EditorLog {
  std::mutex mutex;
  int built = 0;
  int alive = 0;  // applications not yet destroyed (destroyed on the editor thread)
  std::vector<EditorFrame> frames;
  std::vector<std::pair<std::uint32_t, std::uint32_t>> presented;

  int built_count() {
    std::lock_guard lock(mutex);
    return built;
  }
  int alive_count() {
    std::lock_guard lock(mutex);
    return alive;
  }
  std::optional<EditorFrame> last() {
    std::lock_guard lock(mutex);
    if (frames.empty()) return std::nullopt;
    return frames.back();
  }
};

EditorLog& editor_log() {
  static EditorLog log;
  return log;
}

class RecordingEditor final : public view::EditorApp {
 public:
  RecordingEditor() {
    std::lock_guard lock(editor_log().mutex);
    ++editor_log().built;
    ++editor_log().alive;
  }
  ~RecordingEditor() override {
    std::lock_guard lock(editor_log().mutex);
    --editor_log().alive;
  }
  void update(orvix_kit::runtime::Region& root) override {
    const auto& in = root.ctx().input();
    const EditorFrame frame{static_cast<std::uint32_t>(std::lround(in.screen_size.x * in.pixels_per_point)),
                            static_cast<std::uint32_t>(std::lround(in.screen_size.y * in.pixels_per_point)),
                            in.pixels_per_point, in.window.focused.value_or(true)};
    std::lock_guard lock(editor_log().mutex);
    if (editor_log().frames.empty() || !(editor_log().frames.back() == frame)) editor_log().frames.push_back(frame);
  }
};

// A host's frame surface that records what was presented and waits for real.
struct FakeSurface {
  view::FrameSurface descriptor{};
  FakeSurface() {
    descriptor.version = 1;
    descriptor.size = sizeof(view::FrameSurface);
    descriptor.present = +[](void*, const std::uint32_t*, std::uint32_t w, std::uint32_t h) {
      std::lock_guard lock(editor_log().mutex);
      editor_log().presented.emplace_back(w, h);
    };
    descriptor.read_events = +[](void*, void*, std::uint32_t) -> std::uint32_t { return 0; };
    descriptor.wait_events = +[](void*, std::uint32_t ms) -> std::uint8_t {
      std::this_thread::sleep_for(std::chrono::milliseconds(ms));
      return 0;
    };
    descriptor.set_cursor = +[](void*, std::uint32_t) {};
  }
};

// Waits (bounded) until the editor's last frame is `want`.
bool wait_for_frame(const EditorFrame& want) {
  for (int i = 0; i < 1500; ++i) {
    if (editor_log().last() == want) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return false;
}

struct ViewFixture {
  std::shared_ptr<ControlStore> store = std::make_shared<ControlStore>(48000);
  std::shared_ptr<ComponentHandlerSlot> slot = std::make_shared<ComponentHandlerSlot>();
  PluginView* view = nullptr;
  test::RecordingComponentHandler handler;
  FakeFrame frame;
  void* window = reinterpret_cast<void*>(std::uintptr_t{0x2a00001});

  ViewFixture() {
    view::replace_editor_hook([](std::shared_ptr<bridge::HostBridge>) { return std::make_unique<RecordingEditor>(); });
    {
      std::lock_guard lock(editor_log().mutex);
      editor_log().built = 0;
      editor_log().frames.clear();
      editor_log().presented.clear();
    }
    slot->replace(&handler);
    view = PluginView::create(store, slot);
  }
  ~ViewFixture() {
    if (view) view->release();
    slot->replace(nullptr);
  }
  abi::ViewRect size() {
    abi::ViewRect r{};
    EXPECT_EQ(view->getSize(&r), abi::kResultOk);
    return r;
  }
  abi::IPlugViewContentScaleSupport* scaling() { return view; }
};

bool same_rect(const abi::ViewRect& r, std::int32_t w, std::int32_t h) {
  return r.left == 0 && r.top == 0 && r.right == w && r.bottom == h;
}

TEST(PluginView, sizes_scale_and_the_frame_follows) {
  ViewFixture f;
  EXPECT_TRUE(same_rect(f.size(), 1180, 760));
  ASSERT_EQ(f.view->setFrame(&f.frame), abi::kResultOk);
  EXPECT_EQ(f.frame.refs, 2);
  EXPECT_EQ(f.scaling()->setContentScaleFactor(2.0f), abi::kResultOk);
  EXPECT_TRUE(same_rect(f.size(), 2360, 1520));
  ASSERT_EQ(f.frame.resizes.size(), 1u);
  EXPECT_TRUE(same_rect(f.frame.resizes[0], 2360, 1520));
  EXPECT_EQ(f.frame.resized_by, static_cast<abi::IPlugView*>(f.view));
  EXPECT_EQ(f.scaling()->setContentScaleFactor(2.0f), abi::kResultOk);  // unchanged: no resize
  EXPECT_EQ(f.frame.resizes.size(), 1u);
  for (const float bad : {5.0f, 0.25f, std::nanf(""), INFINITY}) {
    EXPECT_EQ(f.scaling()->setContentScaleFactor(bad), abi::kInvalidArgument);
  }
  EXPECT_TRUE(same_rect(f.size(), 2360, 1520));
  EXPECT_EQ(f.view->getSize(nullptr), abi::kInvalidArgument);
  // Physical sizes from the host become logical ones.
  abi::ViewRect r{10, 10, 10 + 2000, 10 + 1301};
  EXPECT_EQ(f.view->onSize(&r), abi::kResultOk);
  EXPECT_TRUE(same_rect(f.size(), 2000, 1302));  // round(1301 / 2) = 651 logical
  EXPECT_EQ(f.view->onSize(nullptr), abi::kInvalidArgument);
  EXPECT_EQ(f.view->setFrame(nullptr), abi::kResultOk);
  EXPECT_EQ(f.frame.refs, 1);
}

TEST(PluginView, size_constraint_enforces_the_minimum) {
  ViewFixture f;
  f.scaling()->setContentScaleFactor(1.5f);
  abi::ViewRect small{0, 0, 800, 500};
  EXPECT_EQ(f.view->checkSizeConstraint(&small), abi::kResultOk);
  EXPECT_TRUE(same_rect(small, 1410, 930));
  abi::ViewRect offset{100, 50, 200, 2000};
  f.view->checkSizeConstraint(&offset);
  EXPECT_EQ(offset.left, 100);
  EXPECT_EQ(offset.right, 100 + 1410);
  EXPECT_EQ(offset.bottom, 2000);  // tall enough already
  EXPECT_EQ(f.view->checkSizeConstraint(nullptr), abi::kInvalidArgument);
  EXPECT_EQ(f.view->canResize(), abi::kResultTrue);
}

TEST(PluginView, answers_types_interfaces_and_input) {
  ViewFixture f;
  struct Case {
    const char* type;
    abi::tresult result;
  };
  const Case cases[] = {{"X11EmbedWindowID", 0},
                        {"VelmoraFrameSurface", 0},
                        {"X11EmbedWindowID ", 1},
                        {"x11embedwindowid", 1},
                        {"HWND", 1},
                        {nullptr, 2}};
  for (const Case& c : cases)
    EXPECT_EQ(f.view->isPlatformTypeSupported(c.type), c.result) << (c.type ? c.type : "null");
  void* obj = nullptr;
  EXPECT_EQ(f.view->queryInterface(iid(abi::kIPlugViewIid), &obj), abi::kResultOk);
  EXPECT_EQ(obj, static_cast<abi::IPlugView*>(f.view));
  EXPECT_EQ(f.view->queryInterface(iid(abi::kIPlugViewContentScaleSupportIid), &obj), abi::kResultOk);
  EXPECT_EQ(obj, static_cast<abi::IPlugViewContentScaleSupport*>(f.view));
  EXPECT_EQ(f.view->queryInterface(iid(abi::kFUnknownIid), &obj), abi::kResultOk);
  EXPECT_EQ(f.view->queryInterface(iid(abi::kIEditControllerIid), &obj), abi::kNoInterface);
  EXPECT_EQ(obj, nullptr);
  EXPECT_EQ(f.view->release(), 3u);
  f.view->release();
  f.view->release();
  EXPECT_EQ(f.view->onWheel(1.0f), abi::kResultFalse);
  EXPECT_EQ(f.view->onKeyDown(u'a', 0, 0), abi::kResultFalse);
  EXPECT_EQ(f.view->onKeyUp(u'a', 0, 0), abi::kResultFalse);
}

TEST(PluginView, component_creates_views) {
  PluginComponent* component = PluginComponent::create();
  abi::IPlugView* v = static_cast<abi::IEditController*>(component)->createView("editor");
  ASSERT_NE(v, nullptr);
  abi::ViewRect r{};
  v->getSize(&r);
  EXPECT_TRUE(same_rect(r, 1180, 760));
  EXPECT_EQ(v->release(), 0u);
  component->release();
}

TEST(PluginViewThreads, run_loop_timer_lives_from_attach_to_removal) {
  ViewFixture f;
  f.view->setFrame(&f.frame);
  EXPECT_TRUE(f.frame.timers.empty());  // no timer before an editor is attached
  ASSERT_EQ(f.view->attached(f.window, "X11EmbedWindowID"), abi::kResultOk);
  ASSERT_EQ(f.frame.timers.size(), 1u);
  EXPECT_EQ(f.frame.intervals[0], 16u);
  EXPECT_TRUE(f.view->host_bridge()->timer_flag());
  EXPECT_EQ(f.view->host_bridge()->editor_generation(), 1u);

  // The editor's gesture waits for the tick.
  f.view->host_bridge()->begin_edit(3);
  f.view->host_bridge()->perform_edit(3, 0.25f);
  f.view->host_bridge()->end_edit(3);
  EXPECT_TRUE(f.handler.calls().empty());
  f.frame.live_timer()->onTimer();
  EXPECT_EQ(f.handler.calls().size(), 3u);

  // A new frame while attached moves the timer to it.
  FakeFrame other;
  ASSERT_EQ(f.view->setFrame(&other), abi::kResultOk);
  EXPECT_EQ(f.frame.live_timer(), nullptr);
  ASSERT_NE(other.live_timer(), nullptr);
  EXPECT_EQ(f.frame.refs, 1);

  ASSERT_EQ(f.view->removed(), abi::kResultOk);
  EXPECT_EQ(other.live_timer(), nullptr);
  EXPECT_EQ(other.unregistered.back(), other.timers.back());
  EXPECT_EQ(other.refs, 1);  // run loop and frame released
  EXPECT_FALSE(f.view->host_bridge()->timer_flag());
  EXPECT_FALSE(f.view->editor_running());
}

TEST(PluginViewThreads, editor_follows_view_events) {
  ViewFixture f;
  FakeSurface surface;
  f.scaling()->setContentScaleFactor(2.0f);
  ASSERT_EQ(f.view->attached(&surface.descriptor, "VelmoraFrameSurface"), abi::kResultOk);
  EXPECT_TRUE(wait_for_frame({2360, 1520, 2.0f, true}));
  abi::ViewRect empty{0, 0, 0, 0};
  f.view->onSize(&empty);
  f.view->onFocus(0);
  f.scaling()->setContentScaleFactor(1.0f);
  f.scaling()->setContentScaleFactor(9.0f);  // refused: no event
  EXPECT_TRUE(wait_for_frame({1, 1, 1.0f, false}));
  EXPECT_TRUE(same_rect(f.size(), 1, 1));
  ASSERT_EQ(f.view->removed(), abi::kResultOk);
  std::lock_guard lock(editor_log().mutex);
  ASSERT_FALSE(editor_log().presented.empty());
  EXPECT_EQ(editor_log().presented.front(), (std::pair<std::uint32_t, std::uint32_t>(2360, 1520)));
  EXPECT_EQ(editor_log().presented.back(), (std::pair<std::uint32_t, std::uint32_t>(1, 1)));
}

TEST(PluginViewThreads, attach_refusals_leave_the_view_detached) {
  ViewFixture f;
  f.view->setFrame(&f.frame);
  view::FrameSurface surface{};
  surface.version = 2;
  surface.size = 48;
  auto present = +[](void*, const std::uint32_t*, std::uint32_t, std::uint32_t) {};
  auto read_events = +[](void*, void*, std::uint32_t) -> std::uint32_t { return 0; };
  auto wait_events = +[](void*, std::uint32_t) -> std::uint8_t { return 0; };
  auto set_cursor = +[](void*, std::uint32_t) {};
  surface.present = present;
  surface.read_events = read_events;
  surface.wait_events = wait_events;
  surface.set_cursor = set_cursor;
  EXPECT_EQ(f.view->attached(&surface, "VelmoraFrameSurface"), abi::kInvalidArgument);
  surface.version = 1;
  surface.size = 40;
  EXPECT_EQ(f.view->attached(&surface, "VelmoraFrameSurface"), abi::kInvalidArgument);
  surface.size = 48;
  surface.set_cursor = nullptr;
  EXPECT_EQ(f.view->attached(&surface, "VelmoraFrameSurface"), abi::kInvalidArgument);
  EXPECT_EQ(f.view->attached(nullptr, "X11EmbedWindowID"), abi::kInvalidArgument);
  EXPECT_EQ(f.view->attached(f.window, "HWND"), abi::kResultFalse);
  EXPECT_EQ(editor_log().built_count(), 0);  // no editor, no thread
  EXPECT_FALSE(f.view->host_bridge()->timer_flag());
  EXPECT_TRUE(f.frame.timers.empty());

  view::replace_editor_hook(nullptr);  // an editor that cannot start
  EXPECT_EQ(f.view->attached(f.window, "X11EmbedWindowID"), abi::kResultFalse);
  EXPECT_FALSE(f.view->host_bridge()->timer_flag());
  view::replace_editor_hook([](std::shared_ptr<bridge::HostBridge>) { return std::make_unique<RecordingEditor>(); });

  surface.set_cursor = set_cursor;
  ASSERT_EQ(f.view->attached(&surface, "VelmoraFrameSurface"), abi::kResultOk);
  EXPECT_EQ(f.view->attached(f.window, "X11EmbedWindowID"), abi::kResultFalse);  // already attached
  EXPECT_TRUE(f.view->editor_running());
  EXPECT_EQ(editor_log().built_count(), 1);
  EXPECT_TRUE(wait_for_frame({1180, 760, 1.0f, true}));
  EXPECT_EQ(f.view->removed(), abi::kResultOk);
  EXPECT_EQ(f.view->attached(f.window, "X11EmbedWindowID"), abi::kResultOk);  // attach again after removal
  EXPECT_EQ(f.view->host_bridge()->editor_generation(), 6u);  // every attach past the argument checks counts
}

TEST(PluginViewThreads, no_editor_thread_outlives_removal_or_release) {
  ViewFixture f;
  FakeSurface surface;
  ASSERT_EQ(f.view->attached(&surface.descriptor, "VelmoraFrameSurface"), abi::kResultOk);
  EXPECT_EQ(editor_log().alive_count(), 1);
  ASSERT_EQ(f.view->removed(), abi::kResultOk);
  EXPECT_EQ(editor_log().alive_count(), 0);  // destroyed on its thread, which has been joined
  ASSERT_EQ(f.view->attached(&surface.descriptor, "VelmoraFrameSurface"), abi::kResultOk);
  f.view->host_bridge()->begin_edit(4);
  f.view->release();  // destroyed while attached: stops and joins, flushes
  f.view = nullptr;
  EXPECT_EQ(editor_log().alive_count(), 0);
  EXPECT_EQ(f.handler.calls(), (std::vector<bridge::EditMessage>{{bridge::EditKind::kBegin, 4, 0.0}}));
}

}  // namespace
}  // namespace rumble_kiln::plugin
