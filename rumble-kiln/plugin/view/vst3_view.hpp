#pragma once
// The view side of the VST3 binary interface on Linux x86-64: the view and
// its content-scale support (implemented by the plug-in), the host's frame
// and run loop, and the timer handler the plug-in registers with that loop.
// Same rules as the rest of the ABI layer: slots in published order, no
// virtual destructors, records pinned with static_asserts.
#include <cstdint>

#include "rumble-kiln/plugin/abi/vst3.hpp"

namespace rumble_kiln::plugin::abi {

using ScaleFactor = float;
using TimerInterval = std::uint64_t;  // milliseconds
using FileDescriptor = int;

inline constexpr Iid kIPlugViewIid = make_iid(0x5BC32507, 0xD06049EA, 0xA6151B52, 0x2B755B29);
inline constexpr Iid kIPlugViewContentScaleSupportIid = make_iid(0x65ED9690, 0x8AC44525, 0x8AADEF7A, 0x72EA703F);
inline constexpr Iid kIPlugFrameIid = make_iid(0x367FAF01, 0xAFA94693, 0x8D4DA2A0, 0xED0882A3);
inline constexpr Iid kITimerHandlerIid = make_iid(0x10BDD94F, 0x41424774, 0x821FAD8F, 0xECA72CA9);
inline constexpr Iid kIRunLoopIid = make_iid(0x18C35366, 0x97764F1A, 0x9C5B8385, 0x7A871389);

inline constexpr const char* kPlatformTypeX11EmbedWindowId = "X11EmbedWindowID";

struct ViewRect {
  std::int32_t left;
  std::int32_t top;
  std::int32_t right;
  std::int32_t bottom;
};
static_assert(sizeof(ViewRect) == 16);
static_assert(offsetof(ViewRect, bottom) == 12);

struct IPlugFrame;

struct IPlugView : FUnknown {
  virtual tresult isPlatformTypeSupported(FIDString type) = 0;
  virtual tresult attached(void* parent, FIDString type) = 0;
  virtual tresult removed() = 0;
  virtual tresult onWheel(float distance) = 0;
  virtual tresult onKeyDown(char16_t key, std::int16_t key_code, std::int16_t modifiers) = 0;
  virtual tresult onKeyUp(char16_t key, std::int16_t key_code, std::int16_t modifiers) = 0;
  virtual tresult getSize(ViewRect* size) = 0;
  virtual tresult onSize(ViewRect* new_size) = 0;
  virtual tresult onFocus(TBool state) = 0;
  virtual tresult setFrame(IPlugFrame* frame) = 0;
  virtual tresult canResize() = 0;
  virtual tresult checkSizeConstraint(ViewRect* rect) = 0;
};

struct IPlugViewContentScaleSupport : FUnknown {
  virtual tresult setContentScaleFactor(ScaleFactor factor) = 0;
};

struct IPlugFrame : FUnknown {
  virtual tresult resizeView(IPlugView* view, ViewRect* new_size) = 0;
};

struct ITimerHandler : FUnknown {
  virtual void onTimer() = 0;
};

struct IEventHandler : FUnknown {
  virtual void onFDIsSet(FileDescriptor fd) = 0;
};

// The two event-handler slots come first; the plug-in uses only the timers.
struct IRunLoop : FUnknown {
  virtual tresult registerEventHandler(IEventHandler* handler, FileDescriptor fd) = 0;
  virtual tresult unregisterEventHandler(IEventHandler* handler) = 0;
  virtual tresult registerTimer(ITimerHandler* handler, TimerInterval milliseconds) = 0;
  virtual tresult unregisterTimer(ITimerHandler* handler) = 0;
};

}  // namespace rumble_kiln::plugin::abi
