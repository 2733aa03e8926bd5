#include "rumble-kiln/plugin/component.hpp"

#include <cstring>

#include "rumble-kiln/plugin/abi/ref_count.hpp"
#include "rumble-kiln/plugin/factory.hpp"

namespace rumble_kiln::plugin {

PluginComponent* PluginComponent::create() { return new PluginComponent(); }

PluginComponent::PluginComponent()
    : store_(std::make_shared<ControlStore>(48000)),
      handler_slot_(std::make_shared<ComponentHandlerSlot>()),
      engine_(48000, engine::domain::parameter::default_rack_state()) {}

PluginComponent::~PluginComponent() { clear_handler_and_flags(); }

void PluginComponent::clear_handler_and_flags() {
  processing_.store(0, std::memory_order_release);
  active_.store(0, std::memory_order_release);
  handler_slot_->replace(nullptr);
}

abi::tresult PluginComponent::queryInterface(const abi::TUID iid, void** obj) noexcept {
  if (obj == nullptr) return abi::kInvalidArgument;
  *obj = nullptr;
  if (iid == nullptr) return abi::kInvalidArgument;
  void* found = nullptr;
  if (abi::iid_equal(iid, abi::kFUnknownIid) || abi::iid_equal(iid, abi::kIPluginBaseIid)) {
    found = plugin_base();
  } else if (abi::iid_equal(iid, abi::kIComponentIid)) {
    found = static_cast<abi::IComponent*>(this);
  } else if (abi::iid_equal(iid, abi::kIAudioProcessorIid)) {
    found = static_cast<abi::IAudioProcessor*>(this);
  } else if (abi::iid_equal(iid, abi::kIEditControllerIid)) {
    found = static_cast<abi::IEditController*>(this);
  } else if (abi::iid_equal(iid, abi::kIUnitInfoIid)) {
    found = static_cast<abi::IUnitInfo*>(this);
  } else if (abi::iid_equal(iid, abi::kIProgramListDataIid)) {
    found = static_cast<abi::IProgramListData*>(this);
  } else if (abi::iid_equal(iid, abi::kIProcessContextRequirementsIid)) {
    found = static_cast<abi::IProcessContextRequirements*>(this);
  } else {
    return abi::kNoInterface;
  }
  addRef();
  *obj = found;
  return abi::kResultOk;
}

std::uint32_t PluginComponent::addRef() noexcept { return abi::ref_count_add(refs_); }

std::uint32_t PluginComponent::release() noexcept {
  return abi::ref_count_release(refs_, [this] { delete this; });
}

abi::tresult PluginComponent::initialize(abi::FUnknown* /*context: not kept*/) noexcept { return abi::kResultOk; }

abi::tresult PluginComponent::terminate() noexcept {
  clear_handler_and_flags();
  return abi::kResultOk;
}

abi::tresult PluginComponent::getControllerClassId(abi::TUID class_id) noexcept {
  if (class_id == nullptr) return abi::kInvalidArgument;
  std::memcpy(class_id, kClassId, sizeof kClassId);
  return abi::kResultOk;
}

// process never reads data.processContext; a flag goes here with the first
// field it does read.
std::uint32_t PluginComponent::getProcessContextRequirements() noexcept { return 0; }

abi::tresult PluginComponent::setIoMode(abi::IoMode) noexcept { return abi::kResultOk; }

}  // namespace rumble_kiln::plugin
