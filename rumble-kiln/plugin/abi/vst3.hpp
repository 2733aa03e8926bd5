#pragma once
// The VST3 binary interface as the plug-in implements and calls it on Linux
// x86-64: result codes, constants, identifiers, records and interface tables.
//
// Interfaces are abstract structs whose virtual methods appear in the
// published slot order. They deliberately have no virtual destructor (it
// would add two slots to every table); objects are destroyed through their
// own release(). Every record is pinned with static_asserts, so a layout
// mistake fails the build instead of a host.
#include <cstddef>
#include <cstdint>

namespace rumble_kiln::plugin::abi {

using tresult = std::int32_t;
using TBool = std::uint8_t;
using char8 = char;
using TChar = char16_t;
using String128 = TChar[128];
using TUID = char[16];
using FIDString = const char*;
using CString = const char*;
using ParamID = std::uint32_t;
using ParamValue = double;
using SpeakerArrangement = std::uint64_t;
using MediaType = std::int32_t;
using BusDirection = std::int32_t;
using BusType = std::int32_t;
using IoMode = std::int32_t;
using UnitID = std::int32_t;
using ProgramListID = std::int32_t;
using Sample32 = float;
using Sample64 = double;

inline constexpr tresult kResultOk = 0;
inline constexpr tresult kResultTrue = 0;
inline constexpr tresult kResultFalse = 1;
inline constexpr tresult kInvalidArgument = 2;
inline constexpr tresult kNotImplemented = 3;
inline constexpr tresult kNoInterface = -1;

inline constexpr std::int32_t kUnicode = 16;
inline constexpr std::int32_t kManyInstances = 0x7FFFFFFF;
inline constexpr MediaType kAudio = 0;
inline constexpr MediaType kEvent = 1;
inline constexpr BusDirection kInput = 0;
inline constexpr BusDirection kOutput = 1;
inline constexpr BusType kMain = 0;
inline constexpr std::uint32_t kDefaultActive = 1;
inline constexpr SpeakerArrangement kStereo = 0x3;
inline constexpr SpeakerArrangement kMono = 0x80000;
inline constexpr std::int32_t kSample32 = 0;
inline constexpr std::int32_t kSample64 = 1;
inline constexpr std::uint32_t kInfiniteTail = 0xFFFFFFFFu;
inline constexpr std::uint32_t kNoTail = 0;
inline constexpr std::int32_t kLatencyChanged = 8;
inline constexpr std::int32_t kCanAutomate = 1;
inline constexpr UnitID kNoParentUnitId = -1;

// ---------------------------------------------------------------- identifiers

// A 16-byte interface id in the non-COM byte order: each of the four 32-bit
// words written most significant byte first.
struct Iid {
  unsigned char bytes[16];
};

constexpr Iid make_iid(std::uint32_t l1, std::uint32_t l2, std::uint32_t l3, std::uint32_t l4) {
  Iid id{};
  const std::uint32_t words[4] = {l1, l2, l3, l4};
  for (int w = 0; w < 4; ++w) {
    for (int b = 0; b < 4; ++b) {
      id.bytes[w * 4 + b] = static_cast<unsigned char>(words[w] >> (24 - 8 * b));
    }
  }
  return id;
}

// True when the 16 bytes at `raw` equal `id`. `raw` must not be null.
bool iid_equal(const void* raw, const Iid& id);

inline constexpr Iid kFUnknownIid = make_iid(0x00000000, 0x00000000, 0xC0000000, 0x00000046);
inline constexpr Iid kIPluginBaseIid = make_iid(0x22888DDB, 0x156E45AE, 0x8358B348, 0x08190625);
inline constexpr Iid kIPluginFactoryIid = make_iid(0x7A4D811C, 0x52114A1F, 0xAED9D2EE, 0x0B43BF9F);
inline constexpr Iid kIPluginFactory2Iid = make_iid(0x0007B650, 0xF24B4C0B, 0xA464EDB9, 0xF00B2ABB);
inline constexpr Iid kIComponentIid = make_iid(0xE831FF31, 0xF2D54301, 0x928EBBEE, 0x25697802);
inline constexpr Iid kIAudioProcessorIid = make_iid(0x42043F99, 0xB7DA453C, 0xA569E79D, 0x9AAEC33D);
inline constexpr Iid kIEditControllerIid = make_iid(0xDCD7BBE3, 0x7742448D, 0xA874AACC, 0x979C759E);
inline constexpr Iid kIUnitInfoIid = make_iid(0x3D4BD6B5, 0x913A4FD2, 0xA886E768, 0xA5EB92C1);
inline constexpr Iid kIProgramListDataIid = make_iid(0x8683B01F, 0x7B354F70, 0xA2651DEC, 0x353AF4FF);
inline constexpr Iid kIComponentHandlerIid = make_iid(0x93A0BEA3, 0x0BD045DB, 0x8E890B0C, 0xC1E46AC6);
inline constexpr Iid kIProcessContextRequirementsIid = make_iid(0x2A654303, 0xEF764E3D, 0x95B5FE83, 0x730EF6D0);

// ---------------------------------------------------------------- records

struct PFactoryInfo {
  char8 vendor[64];
  char8 url[256];
  char8 email[128];
  std::int32_t flags;
};
static_assert(sizeof(PFactoryInfo) == 452);
static_assert(offsetof(PFactoryInfo, url) == 64);
static_assert(offsetof(PFactoryInfo, email) == 320);
static_assert(offsetof(PFactoryInfo, flags) == 448);

struct PClassInfo {
  char cid[16];
  std::int32_t cardinality;
  char8 category[32];
  char8 name[64];
};
static_assert(sizeof(PClassInfo) == 116);
static_assert(offsetof(PClassInfo, cardinality) == 16);
static_assert(offsetof(PClassInfo, category) == 20);
static_assert(offsetof(PClassInfo, name) == 52);

struct PClassInfo2 {
  char cid[16];
  std::int32_t cardinality;
  char8 category[32];
  char8 name[64];
  std::uint32_t classFlags;
  char8 subCategories[128];
  char8 vendor[64];
  char8 version[64];
  char8 sdkVersion[64];
};
static_assert(sizeof(PClassInfo2) == 440);
static_assert(offsetof(PClassInfo2, classFlags) == 116);
static_assert(offsetof(PClassInfo2, subCategories) == 120);
static_assert(offsetof(PClassInfo2, vendor) == 248);
static_assert(offsetof(PClassInfo2, version) == 312);
static_assert(offsetof(PClassInfo2, sdkVersion) == 376);

struct BusInfo {
  MediaType mediaType;
  BusDirection direction;
  std::int32_t channelCount;
  String128 name;
  BusType busType;
  std::uint32_t flags;
};
static_assert(sizeof(BusInfo) == 276);
static_assert(offsetof(BusInfo, name) == 12);
static_assert(offsetof(BusInfo, busType) == 268);
static_assert(offsetof(BusInfo, flags) == 272);

struct RoutingInfo {
  MediaType mediaType;
  std::int32_t busIndex;
  std::int32_t channel;
};
static_assert(sizeof(RoutingInfo) == 12);

struct ParameterInfo {
  ParamID id;
  String128 title;
  String128 shortTitle;
  String128 units;
  std::int32_t stepCount;
  ParamValue defaultNormalizedValue;
  UnitID unitId;
  std::int32_t flags;
};
static_assert(sizeof(ParameterInfo) == 792);
static_assert(alignof(ParameterInfo) == 8);
static_assert(offsetof(ParameterInfo, title) == 4);
static_assert(offsetof(ParameterInfo, shortTitle) == 260);
static_assert(offsetof(ParameterInfo, units) == 516);
static_assert(offsetof(ParameterInfo, stepCount) == 772);
static_assert(offsetof(ParameterInfo, defaultNormalizedValue) == 776);
static_assert(offsetof(ParameterInfo, unitId) == 784);
static_assert(offsetof(ParameterInfo, flags) == 788);

struct UnitInfo {
  UnitID id;
  UnitID parentUnitId;
  String128 name;
  ProgramListID programListId;
};
static_assert(sizeof(UnitInfo) == 268);
static_assert(offsetof(UnitInfo, programListId) == 264);

struct ProgramListInfo {
  ProgramListID id;
  String128 name;
  std::int32_t programCount;
};
static_assert(sizeof(ProgramListInfo) == 264);
static_assert(offsetof(ProgramListInfo, programCount) == 260);

struct ProcessSetup {
  std::int32_t processMode;
  std::int32_t symbolicSampleSize;
  std::int32_t maxSamplesPerBlock;
  double sampleRate;
};
static_assert(sizeof(ProcessSetup) == 24);
static_assert(offsetof(ProcessSetup, maxSamplesPerBlock) == 8);
static_assert(offsetof(ProcessSetup, sampleRate) == 16);

struct AudioBusBuffers {
  std::int32_t numChannels;
  std::uint64_t silenceFlags;
  union {
    Sample32** channelBuffers32;
    Sample64** channelBuffers64;
  };
};
static_assert(sizeof(AudioBusBuffers) == 24);
static_assert(offsetof(AudioBusBuffers, silenceFlags) == 8);
static_assert(offsetof(AudioBusBuffers, channelBuffers32) == 16);

struct IParameterChanges;
struct IEventList;
struct ProcessContext;

struct ProcessData {
  std::int32_t processMode;
  std::int32_t symbolicSampleSize;
  std::int32_t numSamples;
  std::int32_t numInputs;
  std::int32_t numOutputs;
  AudioBusBuffers* inputs;
  AudioBusBuffers* outputs;
  IParameterChanges* inputParameterChanges;
  IParameterChanges* outputParameterChanges;
  IEventList* inputEvents;
  IEventList* outputEvents;
  ProcessContext* processContext;
};
static_assert(sizeof(ProcessData) == 80);
static_assert(offsetof(ProcessData, numOutputs) == 16);
static_assert(offsetof(ProcessData, inputs) == 24);
static_assert(offsetof(ProcessData, outputs) == 32);
static_assert(offsetof(ProcessData, inputParameterChanges) == 40);
static_assert(offsetof(ProcessData, outputParameterChanges) == 48);
static_assert(offsetof(ProcessData, inputEvents) == 56);
static_assert(offsetof(ProcessData, processContext) == 72);

// ---------------------------------------------------------------- interfaces
// Slot order is the declaration order; do not reorder, insert or add a
// destructor. Parameters the published interface passes by reference are
// pointers here (the same machine code), so null arguments can be refused.

struct FUnknown {
  virtual tresult queryInterface(const TUID iid, void** obj) = 0;
  virtual std::uint32_t addRef() = 0;
  virtual std::uint32_t release() = 0;
};

struct IPluginBase : FUnknown {
  virtual tresult initialize(FUnknown* context) = 0;
  virtual tresult terminate() = 0;
};

struct IPluginFactory : FUnknown {
  virtual tresult getFactoryInfo(PFactoryInfo* info) = 0;
  virtual std::int32_t countClasses() = 0;
  virtual tresult getClassInfo(std::int32_t index, PClassInfo* info) = 0;
  virtual tresult createInstance(FIDString cid, FIDString iid, void** obj) = 0;
};

struct IPluginFactory2 : IPluginFactory {
  virtual tresult getClassInfo2(std::int32_t index, PClassInfo2* info) = 0;
};

struct IBStream : FUnknown {
  virtual tresult read(void* buffer, std::int32_t num_bytes, std::int32_t* num_read) = 0;
  virtual tresult write(void* buffer, std::int32_t num_bytes, std::int32_t* num_written) = 0;
  virtual tresult seek(std::int64_t pos, std::int32_t mode, std::int64_t* result) = 0;
  virtual tresult tell(std::int64_t* pos) = 0;
};

struct IComponent : IPluginBase {
  virtual tresult getControllerClassId(TUID class_id) = 0;
  virtual tresult setIoMode(IoMode mode) = 0;
  virtual std::int32_t getBusCount(MediaType type, BusDirection dir) = 0;
  virtual tresult getBusInfo(MediaType type, BusDirection dir, std::int32_t index, BusInfo* bus) = 0;
  virtual tresult getRoutingInfo(RoutingInfo* in_info, RoutingInfo* out_info) = 0;
  virtual tresult activateBus(MediaType type, BusDirection dir, std::int32_t index, TBool state) = 0;
  virtual tresult setActive(TBool state) = 0;
  virtual tresult setState(IBStream* state) = 0;
  virtual tresult getState(IBStream* state) = 0;
};

struct IParamValueQueue : FUnknown {
  virtual ParamID getParameterId() = 0;
  virtual std::int32_t getPointCount() = 0;
  virtual tresult getPoint(std::int32_t index, std::int32_t* sample_offset, ParamValue* value) = 0;
  virtual tresult addPoint(std::int32_t sample_offset, ParamValue value, std::int32_t* index) = 0;
};

struct IParameterChanges : FUnknown {
  virtual std::int32_t getParameterCount() = 0;
  virtual IParamValueQueue* getParameterData(std::int32_t index) = 0;
  virtual IParamValueQueue* addParameterData(const ParamID* id, std::int32_t* index) = 0;
};

struct IAudioProcessor : FUnknown {
  virtual tresult setBusArrangements(SpeakerArrangement* inputs, std::int32_t num_ins, SpeakerArrangement* outputs,
                                     std::int32_t num_outs) = 0;
  virtual tresult getBusArrangement(BusDirection dir, std::int32_t index, SpeakerArrangement* arr) = 0;
  virtual tresult canProcessSampleSize(std::int32_t symbolic_sample_size) = 0;
  virtual std::uint32_t getLatencySamples() = 0;
  virtual tresult setupProcessing(ProcessSetup* setup) = 0;
  virtual tresult setProcessing(TBool state) = 0;
  virtual tresult process(ProcessData* data) = 0;
  virtual std::uint32_t getTailSamples() = 0;
};

// The process-context fields a processor reads, as flags of
// IProcessContextRequirements::getProcessContextRequirements.
enum ProcessContextNeed : std::uint32_t {
  kNeedSystemTime = 1u << 0,
  kNeedContinousTimeSamples = 1u << 1,
  kNeedProjectTimeMusic = 1u << 2,
  kNeedBarPositionMusic = 1u << 3,
  kNeedCycleMusic = 1u << 4,
  kNeedSamplePositionMusic = 1u << 5,
  kNeedTimeSignature = 1u << 6,
  kNeedChord = 1u << 7,
  kNeedFrameRate = 1u << 8,
  kNeedTransportState = 1u << 9,
};

struct IProcessContextRequirements : FUnknown {
  virtual std::uint32_t getProcessContextRequirements() = 0;
};

struct IComponentHandler : FUnknown {
  virtual tresult beginEdit(ParamID id) = 0;
  virtual tresult performEdit(ParamID id, ParamValue value_normalized) = 0;
  virtual tresult endEdit(ParamID id) = 0;
  virtual tresult restartComponent(std::int32_t flags) = 0;
};

struct IPlugView;

struct IEditController : IPluginBase {
  virtual tresult setComponentState(IBStream* state) = 0;
  virtual tresult setState(IBStream* state) = 0;
  virtual tresult getState(IBStream* state) = 0;
  virtual std::int32_t getParameterCount() = 0;
  virtual tresult getParameterInfo(std::int32_t param_index, ParameterInfo* info) = 0;
  virtual tresult getParamStringByValue(ParamID id, ParamValue value_normalized, String128 string) = 0;
  virtual tresult getParamValueByString(ParamID id, TChar* string, ParamValue* value_normalized) = 0;
  virtual ParamValue normalizedParamToPlain(ParamID id, ParamValue value_normalized) = 0;
  virtual ParamValue plainParamToNormalized(ParamID id, ParamValue plain_value) = 0;
  virtual ParamValue getParamNormalized(ParamID id) = 0;
  virtual tresult setParamNormalized(ParamID id, ParamValue value) = 0;
  virtual tresult setComponentHandler(IComponentHandler* handler) = 0;
  virtual IPlugView* createView(FIDString name) = 0;
};

struct IUnitInfo : FUnknown {
  virtual std::int32_t getUnitCount() = 0;
  virtual tresult getUnitInfo(std::int32_t unit_index, UnitInfo* info) = 0;
  virtual std::int32_t getProgramListCount() = 0;
  virtual tresult getProgramListInfo(std::int32_t list_index, ProgramListInfo* info) = 0;
  virtual tresult getProgramName(ProgramListID list_id, std::int32_t program_index, String128 name) = 0;
  virtual tresult getProgramInfo(ProgramListID list_id, std::int32_t program_index, CString attribute_id,
                                 String128 attribute_value) = 0;
  virtual tresult hasProgramPitchNames(ProgramListID list_id, std::int32_t program_index) = 0;
  virtual tresult getProgramPitchName(ProgramListID list_id, std::int32_t program_index, std::int16_t midi_pitch,
                                      String128 name) = 0;
  virtual UnitID getSelectedUnit() = 0;
  virtual tresult selectUnit(UnitID unit_id) = 0;
  virtual tresult getUnitByBus(MediaType type, BusDirection dir, std::int32_t bus_index, std::int32_t channel,
                               UnitID* unit_id) = 0;
  virtual tresult setUnitProgramData(std::int32_t list_or_unit_id, std::int32_t program_index, IBStream* data) = 0;
};

struct IProgramListData : FUnknown {
  virtual tresult programDataSupported(ProgramListID list_id) = 0;
  virtual tresult getProgramData(ProgramListID list_id, std::int32_t program_index, IBStream* data) = 0;
  virtual tresult setProgramData(ProgramListID list_id, std::int32_t program_index, IBStream* data) = 0;
};

}  // namespace rumble_kiln::plugin::abi
