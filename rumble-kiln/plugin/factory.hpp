#pragma once
// The module's factory object (IPluginFactory2) and its fixed class and
// vendor information. One class: the effect component.
#include <atomic>
#include <cstdint>

#include "rumble-kiln/plugin/abi/vst3.hpp"
#include "rumble-kiln/plugin/module_state.hpp"

namespace rumble_kiln::plugin {

// The 16 ASCII bytes of the effect's class id (no terminator).
inline constexpr char kClassId[16] = {'R', 'u', 'm', 'b', 'l', 'e', 'K', 'i', 'l', 'n', 'E', 'f', 'f', 'e', 'c', 't'};
inline constexpr const char* kVendor = "Velmora Software";
inline constexpr const char* kVendorUrl = "https://velmora-software.example";
inline constexpr const char* kCategory = "Audio Module Class";
inline constexpr const char* kClassName = "Rumble Kiln";
inline constexpr const char* kSubCategories = "Fx";
inline constexpr const char* kVersion = "0.1.5";
inline constexpr const char* kSdkVersion = "VST 3.8.1";

// Heap object with one reference held by its creator; freed by the release
// that drops the count to 0. Answers FUnknown, IPluginFactory and
// IPluginFactory2 at one address.
class PluginFactory final : public abi::IPluginFactory2 {
 public:
  PluginFactory() = default;

  abi::tresult queryInterface(const abi::TUID iid, void** obj) noexcept override;
  std::uint32_t addRef() noexcept override;
  std::uint32_t release() noexcept override;
  abi::tresult getFactoryInfo(abi::PFactoryInfo* info) noexcept override;
  std::int32_t countClasses() noexcept override;
  abi::tresult getClassInfo(std::int32_t index, abi::PClassInfo* info) noexcept override;
  abi::tresult createInstance(abi::FIDString cid, abi::FIDString iid, void** obj) noexcept override;
  abi::tresult getClassInfo2(std::int32_t index, abi::PClassInfo2* info) noexcept override;

 private:
  ~PluginFactory() = default;
  std::atomic<std::uint64_t> refs_{1};
};

// Runs the module initialisation with the bundle's offers and builds a new
// factory (count 1); null when either fails. Backs the GetPluginFactory
// export.
abi::IPluginFactory* make_plugin_factory(const ModuleOffers& offers = {}) noexcept;

}  // namespace rumble_kiln::plugin
