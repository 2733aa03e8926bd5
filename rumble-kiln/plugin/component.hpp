#pragma once
// The plug-in's single VST3 object: one component carrying the processor,
// controller and unit interfaces at once, so controller and processor calls
// reach the same state. One reference count for all seven interface tables.
//
// Threads: the host's GUI thread makes every call except process (audio
// thread). The engine lock serialises all access to the PluginEngine;
// process only ever tries it.
#include <atomic>
#include <cstdint>
#include <memory>

#include "rumble-kiln/plugin/abi/vst3.hpp"
#include "rumble-kiln/plugin/handler_slot.hpp"
#include "rumble-kiln/plugin/processor/plugin_engine.hpp"

namespace rumble_kiln::plugin {

// A distinct base so the first table is unambiguous: IComponent and
// IEditController each carry an IPluginBase of their own.
struct PluginBaseTable : abi::IPluginBase {};

// IComponent and IEditController both have setState and getState with the
// same signature; these tables route each interface's slots to its own
// member of the component.
template <class Impl>
struct ComponentTable : abi::IComponent {
  abi::tresult setState(abi::IBStream* state) noexcept final {
    return static_cast<Impl*>(this)->component_set_state(state);
  }
  abi::tresult getState(abi::IBStream* state) noexcept final {
    return static_cast<Impl*>(this)->component_get_state(state);
  }
};

template <class Impl>
struct ControllerTable : abi::IEditController {
  abi::tresult setState(abi::IBStream* state) noexcept final {
    return static_cast<Impl*>(this)->controller_set_state(state);
  }
  abi::tresult getState(abi::IBStream* state) noexcept final {
    return static_cast<Impl*>(this)->controller_get_state(state);
  }
};

class PluginComponent final : public PluginBaseTable,
                              public ComponentTable<PluginComponent>,
                              public abi::IAudioProcessor,
                              public ControllerTable<PluginComponent>,
                              public abi::IUnitInfo,
                              public abi::IProgramListData,
                              public abi::IProcessContextRequirements {
 public:
  // A new component with one reference.
  static PluginComponent* create();

  abi::IPluginBase* plugin_base() { return static_cast<PluginBaseTable*>(this); }

  // FUnknown (all seven tables)
  abi::tresult queryInterface(const abi::TUID iid, void** obj) noexcept override;
  std::uint32_t addRef() noexcept override;
  std::uint32_t release() noexcept override;

  // IPluginBase (also IComponent's and IEditController's)
  abi::tresult initialize(abi::FUnknown* context) noexcept override;
  abi::tresult terminate() noexcept override;

  // IComponent
  abi::tresult getControllerClassId(abi::TUID class_id) noexcept override;
  abi::tresult setIoMode(abi::IoMode mode) noexcept override;
  std::int32_t getBusCount(abi::MediaType type, abi::BusDirection dir) noexcept override;
  abi::tresult getBusInfo(abi::MediaType type, abi::BusDirection dir, std::int32_t index,
                          abi::BusInfo* bus) noexcept override;
  abi::tresult getRoutingInfo(abi::RoutingInfo* in_info, abi::RoutingInfo* out_info) noexcept override;
  abi::tresult activateBus(abi::MediaType type, abi::BusDirection dir, std::int32_t index,
                           abi::TBool state) noexcept override;
  abi::tresult setActive(abi::TBool state) noexcept override;
  abi::tresult component_set_state(abi::IBStream* state) noexcept;
  abi::tresult component_get_state(abi::IBStream* state) noexcept;

  // IAudioProcessor
  abi::tresult setBusArrangements(abi::SpeakerArrangement* inputs, std::int32_t num_ins,
                                  abi::SpeakerArrangement* outputs, std::int32_t num_outs) noexcept override;
  abi::tresult getBusArrangement(abi::BusDirection dir, std::int32_t index,
                                 abi::SpeakerArrangement* arr) noexcept override;
  abi::tresult canProcessSampleSize(std::int32_t symbolic_sample_size) noexcept override;
  std::uint32_t getLatencySamples() noexcept override;
  abi::tresult setupProcessing(abi::ProcessSetup* setup) noexcept override;
  abi::tresult setProcessing(abi::TBool state) noexcept override;
  abi::tresult process(abi::ProcessData* data) noexcept override;
  std::uint32_t getTailSamples() noexcept override;

  // IEditController
  abi::tresult setComponentState(abi::IBStream* state) noexcept override;
  abi::tresult controller_set_state(abi::IBStream* state) noexcept;
  abi::tresult controller_get_state(abi::IBStream* state) noexcept;
  std::int32_t getParameterCount() noexcept override;
  abi::tresult getParameterInfo(std::int32_t param_index, abi::ParameterInfo* info) noexcept override;
  abi::tresult getParamStringByValue(abi::ParamID id, abi::ParamValue value, abi::String128 string) noexcept override;
  abi::tresult getParamValueByString(abi::ParamID id, abi::TChar* string, abi::ParamValue* value) noexcept override;
  abi::ParamValue normalizedParamToPlain(abi::ParamID id, abi::ParamValue value) noexcept override;
  abi::ParamValue plainParamToNormalized(abi::ParamID id, abi::ParamValue plain) noexcept override;
  abi::ParamValue getParamNormalized(abi::ParamID id) noexcept override;
  abi::tresult setParamNormalized(abi::ParamID id, abi::ParamValue value) noexcept override;
  abi::tresult setComponentHandler(abi::IComponentHandler* handler) noexcept override;
  abi::IPlugView* createView(abi::FIDString name) noexcept override;

  // IUnitInfo
  std::int32_t getUnitCount() noexcept override;
  abi::tresult getUnitInfo(std::int32_t unit_index, abi::UnitInfo* info) noexcept override;
  std::int32_t getProgramListCount() noexcept override;
  abi::tresult getProgramListInfo(std::int32_t list_index, abi::ProgramListInfo* info) noexcept override;
  abi::tresult getProgramName(abi::ProgramListID list_id, std::int32_t program_index,
                              abi::String128 name) noexcept override;
  abi::tresult getProgramInfo(abi::ProgramListID list_id, std::int32_t program_index, abi::CString attribute_id,
                              abi::String128 attribute_value) noexcept override;
  abi::tresult hasProgramPitchNames(abi::ProgramListID list_id, std::int32_t program_index) noexcept override;
  abi::tresult getProgramPitchName(abi::ProgramListID list_id, std::int32_t program_index, std::int16_t midi_pitch,
                                   abi::String128 name) noexcept override;
  abi::UnitID getSelectedUnit() noexcept override;
  abi::tresult selectUnit(abi::UnitID unit_id) noexcept override;
  abi::tresult getUnitByBus(abi::MediaType type, abi::BusDirection dir, std::int32_t bus_index, std::int32_t channel,
                            abi::UnitID* unit_id) noexcept override;
  abi::tresult setUnitProgramData(std::int32_t list_or_unit_id, std::int32_t program_index,
                                  abi::IBStream* data) noexcept override;

  // IProgramListData
  abi::tresult programDataSupported(abi::ProgramListID list_id) noexcept override;
  abi::tresult getProgramData(abi::ProgramListID list_id, std::int32_t program_index,
                              abi::IBStream* data) noexcept override;
  abi::tresult setProgramData(abi::ProgramListID list_id, std::int32_t program_index,
                              abi::IBStream* data) noexcept override;

  // IProcessContextRequirements: the process-context fields process reads
  // (none: the rack needs no transport, tempo or time).
  std::uint32_t getProcessContextRequirements() noexcept override;

  // Reports a latency change not yet told to the host: takes and clears the
  // restart-pending flag and, when it was set and a handler is present,
  // calls restartComponent(kLatencyChanged) with no lock of the shell held.
  // GUI thread.
  void report_pending_restart();

  ControlStore& store() { return *store_; }

 private:
  PluginComponent();
  ~PluginComponent();
  abi::tresult process_block(abi::ProcessData& data);
  // The bodies of the state entries (any failure propagates to the entry's
  // guard).
  abi::tresult write_plugin_state(abi::IBStream* stream);
  abi::tresult read_plugin_state(abi::IBStream* stream);
  void clear_handler_and_flags();

  std::atomic<std::uint64_t> refs_{1};
  std::shared_ptr<ControlStore> store_;
  std::shared_ptr<ComponentHandlerSlot> handler_slot_;
  PoisonMutex engine_lock_;
  PluginEngine engine_;  // guarded by engine_lock_
  std::atomic<std::uint64_t> max_block_{8192};
  std::atomic<std::int32_t> selected_unit_{0};
  // Written by the configuration calls, read by process.
  std::atomic<std::uint8_t> active_{0};
  std::atomic<std::uint8_t> processing_{0};
  std::atomic<std::uint8_t> input_arrangement_{2};  // 2 stereo, 1 mono
  std::atomic<std::uint8_t> restart_pending_{0};
};

}  // namespace rumble_kiln::plugin
