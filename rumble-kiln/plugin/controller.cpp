// The controller side of the component: the host's parameter surface
// (information, value texts both ways, conversions, normalized reads and
// writes through the control store), the component handler and the latency
// restart report. GUI thread.
#include <string>

#include "rumble-kiln-engine/domain/parameter/rack_values.hpp"
#include "rumble-kiln/plugin/abi/guard.hpp"
#include "rumble-kiln/plugin/abi/text.hpp"
#include "rumble-kiln/plugin/component.hpp"
#include "rumble-kiln/plugin/view/plugin_view.hpp"

namespace rumble_kiln::plugin {

namespace param = engine::domain::parameter;

void PluginComponent::report_pending_restart() {
  if (restart_pending_.exchange(0, std::memory_order_acq_rel) == 0) return;
  abi::IComponentHandler* handler = handler_slot_->acquire();
  if (handler == nullptr) return;
  handler->restartComponent(abi::kLatencyChanged);
  handler->release();
}

std::int32_t PluginComponent::getParameterCount() noexcept { return static_cast<std::int32_t>(kHostParamCount); }

abi::tresult PluginComponent::getParameterInfo(std::int32_t index, abi::ParameterInfo* info) noexcept {
  if (info == nullptr || index < 0 || static_cast<std::size_t>(index) >= kHostParamCount) {
    return abi::kInvalidArgument;
  }
  const auto id = static_cast<std::uint32_t>(index);
  info->id = id;
  abi::copy_utf16_field(param::param_name(id), info->title, 128);
  abi::copy_utf16_field(param::param_short_title(id), info->shortTitle, 128);
  abi::copy_utf16_field(param::param_units_text(id), info->units, 128);
  info->stepCount = param::param_step_count(id);
  info->defaultNormalizedValue = param::default_param_normalized(id);
  info->unitId = param::param_unit_id(id);
  info->flags = abi::kCanAutomate;
  return abi::kResultOk;
}

abi::tresult PluginComponent::getParamStringByValue(abi::ParamID id, abi::ParamValue value,
                                                    abi::String128 string) noexcept {
  if (string == nullptr || id >= kHostParamCount) return abi::kInvalidArgument;
  RackState rack = store_->snapshot();
  param::set_param_normalized(id, rack, static_cast<float>(value));
  abi::copy_utf16_field(param::param_display_text(id, rack), string, 128);
  return abi::kResultOk;
}

abi::tresult PluginComponent::getParamValueByString(abi::ParamID id, abi::TChar* string,
                                                    abi::ParamValue* value) noexcept {
  if (string == nullptr || value == nullptr || id >= kHostParamCount) return abi::kInvalidArgument;
  const auto text = abi::host_text(string);
  if (!text) return abi::kInvalidArgument;
  const auto parsed = param::param_from_text(id, *text);
  if (!parsed) return abi::kResultFalse;
  *value = *parsed;
  return abi::kResultOk;
}

abi::ParamValue PluginComponent::normalizedParamToPlain(abi::ParamID id, abi::ParamValue value) noexcept {
  return param::host_normalized_to_plain(id, value);
}

abi::ParamValue PluginComponent::plainParamToNormalized(abi::ParamID id, abi::ParamValue plain) noexcept {
  return param::host_plain_to_normalized(id, plain);
}

abi::ParamValue PluginComponent::getParamNormalized(abi::ParamID id) noexcept {
  if (id >= kHostParamCount) return 0.0;
  report_pending_restart();
  return store_->read_normalized(id);
}

abi::tresult PluginComponent::setParamNormalized(abi::ParamID id, abi::ParamValue value) noexcept {
  if (id >= kHostParamCount) return abi::kInvalidArgument;
  if (store_->write(id, static_cast<float>(value)) && active_.load(std::memory_order_acquire)) {
    restart_pending_.store(1, std::memory_order_release);
  }
  report_pending_restart();
  return abi::kResultOk;
}

abi::tresult PluginComponent::setComponentHandler(abi::IComponentHandler* handler) noexcept {
  return abi::guarded(abi::kResultFalse, [&] {
    handler_slot_->replace(handler);
    return abi::kResultOk;
  });
}

abi::IPlugView* PluginComponent::createView(abi::FIDString /*name: not examined*/) noexcept {
  return abi::guarded<abi::IPlugView*>(
      nullptr, [&]() -> abi::IPlugView* { return view::PluginView::create(store_, handler_slot_); });
}

}  // namespace rumble_kiln::plugin
