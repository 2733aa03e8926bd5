#include "rumble-kiln/plugin/view/plugin_view.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "rumble-kiln/plugin/abi/guard.hpp"
#include "rumble-kiln/plugin/abi/ref_count.hpp"

namespace rumble_kiln::plugin::view {

namespace {

constexpr float kScaleEpsilon = 1.1920929e-07f;

float clamp_scale(float s) { return std::clamp(s, 0.5f, 4.0f); }

std::uint32_t saturate_u32(double v) {
  if (!(v >= 1.0)) return 1;
  if (v >= static_cast<double>(std::numeric_limits<std::uint32_t>::max())) {
    return std::numeric_limits<std::uint32_t>::max();
  }
  return static_cast<std::uint32_t>(v);
}

std::int32_t saturate_i32(std::int64_t v) {
  return static_cast<std::int32_t>(
      std::clamp<std::int64_t>(v, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
}

}  // namespace

std::uint32_t pixel_length(std::uint32_t logical, float scale) {
  return saturate_u32(std::round(static_cast<double>(logical) * static_cast<double>(clamp_scale(scale))));
}

PluginView* PluginView::create(std::shared_ptr<ControlStore> store, std::shared_ptr<ComponentHandlerSlot> handlers) {
  return new PluginView(std::make_shared<bridge::HostBridge>(std::move(store), std::move(handlers)));
}

PluginView::PluginView(std::shared_ptr<bridge::HostBridge> bridge)
    : bridge_(std::move(bridge)), self_(static_cast<abi::IPlugView*>(this)) {}

PluginView::~PluginView() {
  abi::guarded(0, [&] {
    detach();
    return 0;
  });
}

abi::tresult PluginView::queryInterface(const abi::TUID iid, void** obj) noexcept {
  if (obj == nullptr) return abi::kInvalidArgument;
  *obj = nullptr;
  if (iid == nullptr) return abi::kInvalidArgument;
  void* found = nullptr;
  if (abi::iid_equal(iid, abi::kFUnknownIid) || abi::iid_equal(iid, abi::kIPlugViewIid)) {
    found = static_cast<abi::IPlugView*>(this);
  } else if (abi::iid_equal(iid, abi::kIPlugViewContentScaleSupportIid)) {
    found = static_cast<abi::IPlugViewContentScaleSupport*>(this);
  } else {
    return abi::kNoInterface;
  }
  addRef();
  *obj = found;
  return abi::kResultOk;
}

std::uint32_t PluginView::addRef() noexcept { return abi::ref_count_add(refs_); }

std::uint32_t PluginView::release() noexcept {
  return abi::ref_count_release(refs_, [this] { delete this; });
}

abi::tresult PluginView::isPlatformTypeSupported(abi::FIDString type) noexcept {
  if (type == nullptr) return abi::kInvalidArgument;
  if (std::strcmp(type, abi::kPlatformTypeX11EmbedWindowId) == 0 || std::strcmp(type, kPlatformTypeFrameSurface) == 0) {
    return abi::kResultTrue;
  }
  return abi::kResultFalse;
}

abi::tresult PluginView::attached(void* parent, abi::FIDString type) noexcept {
  return abi::guarded(abi::kResultFalse, [&] { return attach(parent, type); });
}

abi::tresult PluginView::attach(void* parent, abi::FIDString type) {
  if (parent == nullptr) return abi::kInvalidArgument;
  if (const abi::tresult supported = isPlatformTypeSupported(type); supported != abi::kResultTrue) return supported;
  {
    PoisonGuard lock(editor_mutex_, PoisonGuard::Mode::kWait);
    if (lock.poisoned() || editor_.running()) return abi::kResultFalse;
    const bool surface = std::strcmp(type, kPlatformTypeFrameSurface) == 0;
    bridge_->begin_attach();
    surface_.store(surface ? 1 : 0, std::memory_order_release);
    const auto refuse = [&](abi::tresult result) {
      surface_.store(0, std::memory_order_release);
      bridge_->set_timer_flag(false);
      return result;
    };
    Embedding embedding = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(parent));
    if (surface) {
      std::uint32_t head[2];
      std::memcpy(head, parent, sizeof head);
      const auto validated =
          head[0] == 1 && head[1] >= sizeof(FrameSurface) ? validate_frame_surface(parent) : std::nullopt;
      if (!validated) return refuse(abi::kInvalidArgument);
      embedding = *validated;
    }
    const Size size = logical_size();
    const float scale = clamped_scale();
    EditorHandle handle = start_embedded_editor(bridge_, embedding, pixel_length(size.width, scale),
                                                pixel_length(size.height, scale), scale);
    if (!handle.running()) return refuse(abi::kResultFalse);
    EditorHandle old = std::move(editor_);
    editor_ = std::move(handle);
    lock.unlock();
    stop_embedded_editor(old);
  }
  register_timer();
  return abi::kResultOk;
}

abi::tresult PluginView::removed() noexcept {
  return abi::guarded(abi::kResultFalse, [&] { return detach(); });
}

abi::tresult PluginView::detach() {
  unregister_timer();
  EditorHandle handle;
  {
    PoisonGuard lock(editor_mutex_, PoisonGuard::Mode::kWait);
    if (lock.poisoned()) return abi::kResultFalse;
    handle = std::move(editor_);
    editor_ = EditorHandle();
  }
  stop_embedded_editor(handle);
  bridge_->edit_flush();
  bridge_->set_timer_flag(false);
  surface_.store(0, std::memory_order_release);
  abi::IPlugFrame* old = nullptr;
  {
    PoisonGuard lock(frame_mutex_, PoisonGuard::Mode::kWait);
    old = frame_;
    frame_ = nullptr;
  }
  if (old != nullptr) old->release();
  return abi::kResultOk;
}

abi::tresult PluginView::onWheel(float) noexcept { return abi::kResultFalse; }

// Keys the host passes on are the editor's while one of its text fields is
// being typed into: the keystroke goes to the editor and the answer is true,
// so that the host does not act on the key as well. Otherwise the editor
// takes its input from its own window, and the host keeps the key.
abi::tresult PluginView::onKeyDown(char16_t key, std::int16_t key_code, std::int16_t modifiers) noexcept {
  return abi::guarded(abi::kResultFalse, [&] {
    PoisonGuard lock(editor_mutex_, PoisonGuard::Mode::kWait);
    if (lock.poisoned() || !editor_.running() || !editor_.wants_text_input()) return abi::kResultFalse;
    post_editor_view_event(editor_, ViewEvent::keystroke(key, key_code, modifiers));
    return abi::kResultTrue;
  });
}

// The keystroke went to the editor whole at onKeyDown; its release is
// claimed for the same text field, and nothing is left held.
abi::tresult PluginView::onKeyUp(char16_t, std::int16_t, std::int16_t) noexcept {
  return abi::guarded(abi::kResultFalse, [&] {
    PoisonGuard lock(editor_mutex_, PoisonGuard::Mode::kWait);
    if (lock.poisoned() || !editor_.running() || !editor_.wants_text_input()) return abi::kResultFalse;
    return abi::kResultTrue;
  });
}

float PluginView::clamped_scale() const { return clamp_scale(scale_.load(std::memory_order_acquire)); }

PluginView::Size PluginView::logical_size() {
  PoisonGuard lock(size_mutex_, PoisonGuard::Mode::kWait);
  return size_;
}

abi::ViewRect PluginView::pixel_rect() {
  const Size size = logical_size();
  const float scale = clamped_scale();
  return {0, 0, saturate_i32(pixel_length(size.width, scale)), saturate_i32(pixel_length(size.height, scale))};
}

abi::tresult PluginView::getSize(abi::ViewRect* size) noexcept {
  if (size == nullptr) return abi::kInvalidArgument;
  *size = pixel_rect();
  return abi::kResultOk;
}

abi::tresult PluginView::onSize(abi::ViewRect* new_size) noexcept {
  return abi::guarded(abi::kResultFalse, [&] {
    if (new_size == nullptr) return abi::kInvalidArgument;
    const std::int64_t w = std::max<std::int64_t>(1, std::int64_t{new_size->right} - new_size->left);
    const std::int64_t h = std::max<std::int64_t>(1, std::int64_t{new_size->bottom} - new_size->top);
    const double scale = clamped_scale();
    {
      PoisonGuard lock(size_mutex_, PoisonGuard::Mode::kWait);
      if (!lock.poisoned()) {
        size_.width = saturate_u32(std::round(static_cast<double>(w) / scale));
        size_.height = saturate_u32(std::round(static_cast<double>(h) / scale));
      }
    }
    post(ViewEvent::resize(saturate_u32(static_cast<double>(w)), saturate_u32(static_cast<double>(h))));
    bridge_->edit_flush();
    return abi::kResultOk;
  });
}

abi::tresult PluginView::onFocus(abi::TBool state) noexcept {
  return abi::guarded(abi::kResultFalse, [&] {
    post(ViewEvent::focus(state != 0));
    bridge_->edit_flush();
    return abi::kResultOk;
  });
}

abi::tresult PluginView::setFrame(abi::IPlugFrame* frame) noexcept {
  return abi::guarded(abi::kResultFalse, [&] {
    unregister_timer();
    if (frame != nullptr) frame->addRef();
    abi::IPlugFrame* old = nullptr;
    {
      PoisonGuard lock(frame_mutex_, PoisonGuard::Mode::kWait);
      if (lock.poisoned()) {
        lock.unlock();
        if (frame != nullptr) frame->release();
        return abi::kResultFalse;
      }
      old = frame_;
      frame_ = frame;
    }
    if (old != nullptr) old->release();
    if (bridge_->timer_flag()) register_timer();
    return abi::kResultOk;
  });
}

abi::tresult PluginView::canResize() noexcept { return abi::kResultTrue; }

abi::tresult PluginView::checkSizeConstraint(abi::ViewRect* rect) noexcept {
  if (rect == nullptr) return abi::kInvalidArgument;
  const float scale = clamped_scale();
  const auto min_w = static_cast<std::int64_t>(static_cast<float>(kMinWidth) * scale);
  const auto min_h = static_cast<std::int64_t>(static_cast<float>(kMinHeight) * scale);
  if (std::int64_t{rect->right} - rect->left < min_w) rect->right = saturate_i32(rect->left + min_w);
  if (std::int64_t{rect->bottom} - rect->top < min_h) rect->bottom = saturate_i32(rect->top + min_h);
  return abi::kResultOk;
}

abi::tresult PluginView::setContentScaleFactor(abi::ScaleFactor factor) noexcept {
  return abi::guarded(abi::kResultFalse, [&] {
    if (!std::isfinite(factor) || factor < 0.5f || factor > 4.0f) return abi::kInvalidArgument;
    const float old = scale_.exchange(factor, std::memory_order_acq_rel);
    post(ViewEvent::rescale(factor));
    if (std::fabs(clamp_scale(old) - clamp_scale(factor)) > kScaleEpsilon) {
      if (abi::IPlugFrame* frame = acquire_frame()) {
        abi::ViewRect rect = pixel_rect();
        frame->resizeView(self_, &rect);
        frame->release();
      }
    }
    bridge_->edit_flush();
    return abi::kResultOk;
  });
}

bool PluginView::editor_running() {
  PoisonGuard lock(editor_mutex_, PoisonGuard::Mode::kWait);
  return editor_.running();
}

void PluginView::post(const ViewEvent& event) {
  PoisonGuard lock(editor_mutex_, PoisonGuard::Mode::kWait);
  if (!lock.poisoned() && editor_.running()) post_editor_view_event(editor_, event);
}

abi::IPlugFrame* PluginView::acquire_frame() {
  PoisonGuard lock(frame_mutex_, PoisonGuard::Mode::kWait);
  if (lock.poisoned() || frame_ == nullptr) return nullptr;
  frame_->addRef();
  return frame_;
}

void PluginView::register_timer() {
  unregister_timer();
  abi::IPlugFrame* frame = acquire_frame();
  if (frame == nullptr) return;
  void* found = nullptr;
  if (frame->queryInterface(reinterpret_cast<const char*>(abi::kIRunLoopIid.bytes), &found) != abi::kResultOk ||
      found == nullptr) {
    frame->release();
    return;
  }
  auto* run_loop = static_cast<abi::IRunLoop*>(found);
  bridge::FlushTimer* timer = bridge::FlushTimer::create(bridge_);
  if (run_loop->registerTimer(timer, kFlushIntervalMs) == abi::kResultOk) {
    std::optional<TimerRegistration> replaced;
    {
      PoisonGuard lock(timer_mutex_, PoisonGuard::Mode::kWait);
      replaced = timer_;
      timer_ = TimerRegistration{run_loop, timer};
    }
    if (replaced) {
      replaced->run_loop->unregisterTimer(replaced->timer);
      replaced->run_loop->release();
      replaced->timer->release();
    }
  } else {
    run_loop->release();
    timer->release();
  }
  frame->release();
}

void PluginView::unregister_timer() {
  std::optional<TimerRegistration> taken;
  {
    PoisonGuard lock(timer_mutex_, PoisonGuard::Mode::kWait);
    taken.swap(timer_);
  }
  if (!taken) return;
  taken->run_loop->unregisterTimer(taken->timer);
  taken->run_loop->release();
  taken->timer->release();
}

}  // namespace rumble_kiln::plugin::view
