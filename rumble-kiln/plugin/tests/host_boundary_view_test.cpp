// The plug-in view through the built bundle, against host-side declarations
// of the view, frame, run loop and timer tables (typed apart from the
// plug-in's own, so a slot or identifier mistake cannot hide on both sides).
#include <cstring>
#include <vector>

#include "rumble-kiln/plugin/tests/host_fixture.hpp"

namespace host_test {

// Outside the anonymous namespace on purpose: the compiler must not assume
// it sees every class that implements these tables (the plug-in does).
namespace view_wire {

constexpr wire::InterfaceId kRunLoop{
    "IRunLoop", {0x18, 0xC3, 0x53, 0x66, 0x97, 0x76, 0x4F, 0x1A, 0x9C, 0x5B, 0x83, 0x85, 0x7A, 0x87, 0x13, 0x89}};
constexpr wire::InterfaceId kTimerHandler{
    "ITimerHandler", {0x10, 0xBD, 0xD9, 0x4F, 0x41, 0x42, 0x47, 0x74, 0x82, 0x1F, 0xAD, 0x8F, 0xEC, 0xA7, 0x2C, 0xA9}};
constexpr wire::InterfaceId kScaleSupport{
    "IPlugViewContentScaleSupport",
    {0x65, 0xED, 0x96, 0x90, 0x8A, 0xC4, 0x45, 0x25, 0x8A, 0xAD, 0xEF, 0x7A, 0x72, 0xEA, 0x70, 0x3F}};

struct Rect {
  std::int32_t left, top, right, bottom;
};
struct IFrame;
// Calls go by position in the table: the order of declaration here, after the base's entries, is
// the slot order. Inserting, dropping or swapping a method sends the later calls to the wrong slot
// of the plug-in's object.
struct IView : wire::IUnknown_ {
  virtual wire::Result platform_supported(const char*) = 0;
  virtual wire::Result attached(void* parent, const char* type) = 0;
  virtual wire::Result removed() = 0;
  virtual wire::Result wheel(float) = 0;
  virtual wire::Result key_down(char16_t, std::int16_t, std::int16_t) = 0;
  virtual wire::Result key_up(char16_t, std::int16_t, std::int16_t) = 0;
  virtual wire::Result size(Rect*) = 0;
  virtual wire::Result on_size(Rect*) = 0;
  virtual wire::Result focus(std::uint8_t) = 0;
  virtual wire::Result set_frame(IFrame*) = 0;
  virtual wire::Result can_resize() = 0;
  virtual wire::Result constrain(Rect*) = 0;
};
struct IScale : wire::IUnknown_ {
  virtual wire::Result set_scale(float) = 0;
};
struct ITimer : wire::IUnknown_ {
  virtual void tick() = 0;
};
struct IFrame : wire::IUnknown_ {
  virtual wire::Result resize_view(IView*, Rect*) = 0;
};
struct ILoop : wire::IUnknown_ {
  virtual wire::Result add_fd(void*, int) = 0;
  virtual wire::Result remove_fd(void*) = 0;
  virtual wire::Result add_timer(ITimer*, std::uint64_t ms) = 0;
  virtual wire::Result remove_timer(ITimer*) = 0;
};

}  // namespace view_wire

namespace {

using namespace view_wire;

// Plays the host's frame and its run loop in one object, with one reference count behind both
// bases. It records what the view asks for and starts no real timer, so a tick happens when the
// test calls it.
class HostFrame final : public IFrame, public ILoop {
 public:
  // Clears the out pointer first, so a refused identifier leaves null behind. The cast to ILoop
  // matters: with two bases the object has two tables, and the caller must get the address of the
  // right one. The pointer handed out carries a reference that the view has to give back.
  wire::Result query(const char* iid, void** obj) override {
    *obj = nullptr;
    if (std::memcmp(iid, kRunLoop.bytes, 16) == 0) {
      *obj = static_cast<ILoop*>(this);
      ++refs;
      return wire::kOk;
    }
    return wire::kNoIface;
  }
  std::uint32_t add_ref() override { return ++refs; }
  std::uint32_t release() override { return --refs; }
  // Notes the requested size and agrees, without calling on_size back as part of the request.
  wire::Result resize_view(IView*, Rect* r) override {
    resized.push_back(*r);
    return wire::kOk;
  }
  wire::Result add_fd(void*, int) override { return wire::kNotImpl; }
  wire::Result remove_fd(void*) override { return wire::kNotImpl; }
  // Stores the bare pointer without taking a reference, so the timer can be used here just as long
  // as the view keeps it alive.
  wire::Result add_timer(ITimer* t, std::uint64_t ms) override {
    timer = t;
    interval = ms;
    ++added;
    return wire::kOk;
  }
  wire::Result remove_timer(ITimer* t) override {
    // A removal with some other pointer still counts but leaves the stored timer in place, so the
    // test checks both the count and the null.
    if (t == timer) timer = nullptr;
    ++removed;
    return wire::kOk;
  }

  std::uint32_t refs = 1;
  ITimer* timer = nullptr;
  std::uint64_t interval = 0;
  int added = 0;
  int removed = 0;
  std::vector<Rect> resized;
};

// Walks one view through its life in the order a host uses: frame, attach, tick, scale, remove,
// release. The timer must appear at attach and not already at set_frame, which is why the count is
// checked on both sides of that step.
TEST(HostBoundaryView, timer_gestures_and_sizes_through_the_tables) {
  Effect effect;
  RecordingHandler handler;
  effect.controller()->set_handler(&handler);
  auto* view = static_cast<IView*>(effect.controller()->create_view("editor"));
  ASSERT_NE(view, nullptr);
  Rect r{};
  ASSERT_EQ(view->size(&r), wire::kOk);
  EXPECT_EQ(r.right, 1180);
  EXPECT_EQ(r.bottom, 760);
  EXPECT_EQ(view->platform_supported("X11EmbedWindowID"), wire::kOk);
  EXPECT_EQ(view->can_resize(), wire::kOk);

  HostFrame frame;
  ASSERT_EQ(view->set_frame(&frame), wire::kOk);
  EXPECT_EQ(frame.added, 0);
  ASSERT_EQ(view->attached(reinterpret_cast<void*>(std::uintptr_t{0x3c00007}), "X11EmbedWindowID"), wire::kOk);
  ASSERT_EQ(frame.added, 1);
  EXPECT_EQ(frame.interval, 16u);
  ASSERT_NE(frame.timer, nullptr);
  void* obj = nullptr;
  // A successful query adds a reference, which the release two lines down returns; without it the
  // final count of the view would not reach zero.
  EXPECT_EQ(frame.timer->query(wire::raw(kTimerHandler), &obj), wire::kOk);
  EXPECT_EQ(obj, frame.timer);
  frame.timer->release();

  // A tick with nothing queued delivers nothing.
  frame.timer->tick();
  EXPECT_TRUE(handler.calls.empty());

  void* scale_obj = nullptr;
  ASSERT_EQ(view->query(wire::raw(kScaleSupport), &scale_obj), wire::kOk);
  auto* scale = static_cast<IScale*>(scale_obj);
  EXPECT_EQ(scale->set_scale(2.0f), wire::kOk);
  ASSERT_EQ(frame.resized.size(), 1u);
  // 1180 x 760 at scale 2 gives 2360 x 1520, and the view asks the frame for it exactly once.
  EXPECT_EQ(frame.resized[0].right, 2360);
  EXPECT_EQ(frame.resized[0].bottom, 1520);
  Rect small{0, 0, 100, 100};
  view->constrain(&small);
  // A rectangle that is too small is grown in place. The result follows the scale set above: 1880
  // x 1240 is twice 940 x 620.
  EXPECT_EQ(small.right, 1880);
  EXPECT_EQ(small.bottom, 1240);
  scale->release();

  ASSERT_EQ(view->removed(), wire::kOk);
  EXPECT_EQ(frame.removed, 1);
  EXPECT_EQ(frame.timer, nullptr);
  // The count starts at 1 for the test's own hold, so 1 here means that each reference the view
  // took has been returned.
  EXPECT_EQ(frame.refs, 1u);  // run loop and frame released
  EXPECT_EQ(view->release(), 0u);
  // The handler is declared after the effect and so is destroyed before it; detaching it keeps the
  // controller from holding a dead pointer during terminate.
  effect.controller()->set_handler(nullptr);
}

}  // namespace
}  // namespace host_test
