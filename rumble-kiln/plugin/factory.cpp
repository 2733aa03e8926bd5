/*
 * Lets a host discover and create the one component class offered here. The host obtains the
 * factory, which first runs the module's initialisation, reads the class description at index 0,
 * and passes the class id back to createInstance for an object with the interface it wants.
 * Reference counts decide how long the factory and each component live.
 */
#include "rumble-kiln/plugin/factory.hpp"

#include <cstring>

#include "rumble-kiln/plugin/abi/guard.hpp"
#include "rumble-kiln/plugin/abi/ref_count.hpp"
#include "rumble-kiln/plugin/abi/text.hpp"
#include "rumble-kiln/plugin/component.hpp"
#include "rumble-kiln/plugin/module_state.hpp"

namespace rumble_kiln::plugin {

abi::tresult PluginFactory::queryInterface(const abi::TUID iid, void** obj) noexcept {
  if (obj == nullptr) return abi::kInvalidArgument;
  *obj = nullptr;
  // Tested after the output has been cleared, so a null id also leaves the caller with a null
  // pointer.
  if (iid == nullptr) return abi::kInvalidArgument;
  if (abi::iid_equal(iid, abi::kFUnknownIid) || abi::iid_equal(iid, abi::kIPluginFactoryIid) ||
      abi::iid_equal(iid, abi::kIPluginFactory2Iid)) {
    // The caller receives its own reference and must release it; the same pointer answers all
    // three ids.
    addRef();
    *obj = static_cast<abi::IPluginFactory2*>(this);
    return abi::kResultOk;
  }
  return abi::kNoInterface;
}

std::uint32_t PluginFactory::addRef() noexcept { return abi::ref_count_add(refs_); }

std::uint32_t PluginFactory::release() noexcept {
  // The object deletes itself on the last release, so it must have been made with new, and nothing
  // may touch a member afterwards.
  return abi::ref_count_release(refs_, [this] { delete this; });
}

abi::tresult PluginFactory::getFactoryInfo(abi::PFactoryInfo* info) noexcept {
  if (info == nullptr) return abi::kInvalidArgument;
  abi::copy_char8_field(kVendor, info->vendor, sizeof info->vendor);
  abi::copy_char8_field(kVendorUrl, info->url, sizeof info->url);
  abi::copy_char8_field("", info->email, sizeof info->email);
  info->flags = abi::kUnicode;
  return abi::kResultOk;
}

// Must agree with the index tests in getClassInfo and getClassInfo2 and with the single id that
// createInstance accepts; another class means changing all four.
std::int32_t PluginFactory::countClasses() noexcept { return 1; }

namespace {

// A template because both info structures have these fields under the same names.
template <class Info>
void fill_class_info(Info* info) {
  // The class id is raw bytes and may contain zeros, so it is copied by size and not as a string.
  std::memcpy(info->cid, kClassId, sizeof kClassId);
  info->cardinality = abi::kManyInstances;
  abi::copy_char8_field(kCategory, info->category, sizeof info->category);
  abi::copy_char8_field(kClassName, info->name, sizeof info->name);
}

}  // namespace

abi::tresult PluginFactory::getClassInfo(std::int32_t index, abi::PClassInfo* info) noexcept {
  if (index != 0 || info == nullptr) return abi::kInvalidArgument;
  fill_class_info(info);
  return abi::kResultOk;
}

abi::tresult PluginFactory::getClassInfo2(std::int32_t index, abi::PClassInfo2* info) noexcept {
  if (index != 0 || info == nullptr) return abi::kInvalidArgument;
  fill_class_info(info);
  info->classFlags = 0;
  abi::copy_char8_field(kSubCategories, info->subCategories, sizeof info->subCategories);
  abi::copy_char8_field(kVendor, info->vendor, sizeof info->vendor);
  abi::copy_char8_field(kVersion, info->version, sizeof info->version);
  abi::copy_char8_field(kSdkVersion, info->sdkVersion, sizeof info->sdkVersion);
  return abi::kResultOk;
}

abi::tresult PluginFactory::createInstance(abi::FIDString cid, abi::FIDString iid, void** obj) noexcept {
  return abi::guarded(abi::kResultFalse, [&]() -> abi::tresult {
    if (cid == nullptr || iid == nullptr || obj == nullptr) return abi::kInvalidArgument;
    *obj = nullptr;
    // Compares the full id length, so cid must point to that many bytes even though its type looks
    // like a string.
    if (std::memcmp(cid, kClassId, sizeof kClassId) != 0) return abi::kNoInterface;
    PluginComponent* component = PluginComponent::create();
    abi::IPluginBase* base = component->plugin_base();
    const abi::tresult result = base->queryInterface(iid, obj);
    // The count goes from 1 at creation to 2 after a successful query and back to 1, which the
    // host owns. If the query fails, this release drops the last reference and the component goes
    // away.
    base->release();  // the construction reference
    return result;
  });
}

abi::IPluginFactory* make_plugin_factory(const ModuleOffers& offers) noexcept {
  return abi::guarded<abi::IPluginFactory*>(nullptr, [&]() -> abi::IPluginFactory* {
    // Runs before the factory exists; an exception here or in the allocation makes the host
    // receive a null pointer.
    run_module_initialisation(offers);
    return new PluginFactory();
  });
}

}  // namespace rumble_kiln::plugin
