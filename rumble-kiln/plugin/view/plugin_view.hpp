#pragma once
// PluginView: the object a host receives from createView. It keeps the
// editor's logical size and content scale, holds the host's frame, registers
// the 16 ms flush timer on the host's run loop while an editor is attached,
// and starts, feeds and stops the editor thread.
//
// Every method runs on the host's GUI thread. No view mutex is held while
// the host is called (resizeView, registerTimer, unregisterTimer) or while
// the editor thread is joined.
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>

#include "rumble-kiln/plugin/bridge/host_bridge.hpp"
#include "rumble-kiln/plugin/processor/engine_lock.hpp"
#include "rumble-kiln/plugin/editor/editor_host.hpp"
#include "rumble-kiln/plugin/view/vst3_view.hpp"

namespace rumble_kiln::plugin::view {

inline constexpr std::uint32_t kDefaultWidth = 1180;
inline constexpr std::uint32_t kDefaultHeight = 760;
inline constexpr std::uint32_t kMinWidth = 940;
inline constexpr std::uint32_t kMinHeight = 620;
inline constexpr abi::TimerInterval kFlushIntervalMs = 16;

// round(logical × scale clamped to 0.5..4), at least 1, saturating.
std::uint32_t pixel_length(std::uint32_t logical, float scale);

class PluginView final : public abi::IPlugView, public abi::IPlugViewContentScaleSupport {
 public:
  // A view with a new bridge over the component's store and handler slot;
  // the caller receives the only reference.
  static PluginView* create(std::shared_ptr<ControlStore> store, std::shared_ptr<ComponentHandlerSlot> handlers);

  // FUnknown (both tables)
  abi::tresult queryInterface(const abi::TUID iid, void** obj) noexcept override;
  std::uint32_t addRef() noexcept override;
  std::uint32_t release() noexcept override;

  // IPlugView
  abi::tresult isPlatformTypeSupported(abi::FIDString type) noexcept override;
  abi::tresult attached(void* parent, abi::FIDString type) noexcept override;
  abi::tresult removed() noexcept override;
  abi::tresult onWheel(float distance) noexcept override;
  abi::tresult onKeyDown(char16_t key, std::int16_t key_code, std::int16_t modifiers) noexcept override;
  abi::tresult onKeyUp(char16_t key, std::int16_t key_code, std::int16_t modifiers) noexcept override;
  abi::tresult getSize(abi::ViewRect* size) noexcept override;
  abi::tresult onSize(abi::ViewRect* new_size) noexcept override;
  abi::tresult onFocus(abi::TBool state) noexcept override;
  abi::tresult setFrame(abi::IPlugFrame* frame) noexcept override;
  abi::tresult canResize() noexcept override;
  abi::tresult checkSizeConstraint(abi::ViewRect* rect) noexcept override;

  // IPlugViewContentScaleSupport
  abi::tresult setContentScaleFactor(abi::ScaleFactor factor) noexcept override;

  const std::shared_ptr<bridge::HostBridge>& host_bridge() const { return bridge_; }
  bool editor_running();

 private:
  struct Size {
    std::uint32_t width = kDefaultWidth;
    std::uint32_t height = kDefaultHeight;
  };
  struct TimerRegistration {
    abi::IRunLoop* run_loop = nullptr;
    bridge::FlushTimer* timer = nullptr;
  };

  explicit PluginView(std::shared_ptr<bridge::HostBridge> bridge);
  ~PluginView();

  abi::tresult attach(void* parent, abi::FIDString type);
  abi::tresult detach();
  float clamped_scale() const;
  Size logical_size();
  abi::ViewRect pixel_rect();
  // A new reference to the frame (the caller releases it), or null.
  abi::IPlugFrame* acquire_frame();
  void register_timer();
  void unregister_timer();
  void post(const ViewEvent& event);

  std::atomic<std::uint64_t> refs_{1};
  std::shared_ptr<bridge::HostBridge> bridge_;
  abi::IPlugView* self_;  // passed to resizeView
  PoisonMutex size_mutex_;
  Size size_;  // logical units
  PoisonMutex frame_mutex_;
  abi::IPlugFrame* frame_ = nullptr;  // one reference while set
  PoisonMutex timer_mutex_;
  std::optional<TimerRegistration> timer_;  // one reference each
  PoisonMutex editor_mutex_;
  EditorHandle editor_;
  std::atomic<float> scale_{1.0f};
  std::atomic<std::uint8_t> surface_{0};
};

}  // namespace rumble_kiln::plugin::view
