// The component's state entries: the host saves the rack as a framed "RK01"
// blob and hands it back on load. GUI thread; the audio thread is reached
// only through the control store and a try of the engine lock.
#include "rumble-kiln/plugin/abi/guard.hpp"
#include "rumble-kiln/plugin/component.hpp"
#include "rumble-kiln/plugin/state/wire.hpp"

namespace rumble_kiln::plugin {

abi::tresult PluginComponent::write_plugin_state(abi::IBStream* stream) {
  const auto payload = state::state_writer(store_->snapshot());
  return state::write_state_stream(stream, payload);
}

abi::tresult PluginComponent::read_plugin_state(abi::IBStream* stream) {
  const auto payload = state::read_state_stream(stream);
  if (!payload) return abi::kInvalidArgument;
  auto decoded = state::state_reader(*payload, store_->snapshot());
  if (!decoded) return abi::kInvalidArgument;  // the store and the engine stay untouched
  if (store_->apply_whole_state(*decoded) && active_.load(std::memory_order_acquire)) {
    restart_pending_.store(1, std::memory_order_release);
  }
  // The engine takes the new rack now when it is free; otherwise the next
  // block does.
  PoisonGuard lock(engine_lock_, PoisonGuard::Mode::kTry);
  if (lock.owns() && !lock.poisoned()) store_->apply(engine_);
  return abi::kResultOk;
}

abi::tresult PluginComponent::component_set_state(abi::IBStream* stream) noexcept {
  return abi::guarded(abi::kResultFalse, [&] { return read_plugin_state(stream); });
}

abi::tresult PluginComponent::component_get_state(abi::IBStream* stream) noexcept {
  return abi::guarded(abi::kResultFalse, [&] { return write_plugin_state(stream); });
}

abi::tresult PluginComponent::setComponentState(abi::IBStream* stream) noexcept { return controller_set_state(stream); }

abi::tresult PluginComponent::controller_set_state(abi::IBStream* stream) noexcept {
  return abi::guarded(abi::kResultFalse, [&] {
    const abi::tresult result = read_plugin_state(stream);
    if (result == abi::kResultOk) report_pending_restart();
    return result;
  });
}

abi::tresult PluginComponent::controller_get_state(abi::IBStream* stream) noexcept {
  return abi::guarded(abi::kResultFalse, [&] {
    report_pending_restart();
    return write_plugin_state(stream);
  });
}

}  // namespace rumble_kiln::plugin
