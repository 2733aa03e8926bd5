#pragma once
// The test host's own declaration of the VST3 binary interface: the tables
// it calls and the host objects it implements. Written independently of the
// plug-in's headers (identifiers as byte strings, not words), so a mistake
// on one side cannot hide behind the same mistake on the other.
#include <cstddef>
#include <cstdint>

namespace plugin_host::wire {

using Result = std::int32_t;
using Unit16 = char16_t;

inline constexpr Result kOk = 0;
inline constexpr Result kFalse = 1;
inline constexpr Result kInvalidArg = 2;
inline constexpr Result kNotImpl = 3;
inline constexpr Result kNoIface = -1;

struct InterfaceId {
  const char* name;
  unsigned char bytes[16];
};

// Byte strings of the identifiers, as compared by hosts on Linux.
inline constexpr InterfaceId kUnknown{"FUnknown", {0, 0, 0, 0, 0, 0, 0, 0, 0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
inline constexpr InterfaceId kPluginBase{
    "IPluginBase", {0x22, 0x88, 0x8D, 0xDB, 0x15, 0x6E, 0x45, 0xAE, 0x83, 0x58, 0xB3, 0x48, 0x08, 0x19, 0x06, 0x25}};
inline constexpr InterfaceId kFactory{
    "IPluginFactory", {0x7A, 0x4D, 0x81, 0x1C, 0x52, 0x11, 0x4A, 0x1F, 0xAE, 0xD9, 0xD2, 0xEE, 0x0B, 0x43, 0xBF, 0x9F}};
inline constexpr InterfaceId kFactory2{
    "IPluginFactory2",
    {0x00, 0x07, 0xB6, 0x50, 0xF2, 0x4B, 0x4C, 0x0B, 0xA4, 0x64, 0xED, 0xB9, 0xF0, 0x0B, 0x2A, 0xBB}};
inline constexpr InterfaceId kFactory3{
    "IPluginFactory3",
    {0x45, 0x55, 0xA2, 0xAB, 0xC1, 0x23, 0x4E, 0x57, 0x9B, 0x12, 0x29, 0x10, 0x36, 0x87, 0x89, 0x31}};
inline constexpr InterfaceId kComponent{
    "IComponent", {0xE8, 0x31, 0xFF, 0x31, 0xF2, 0xD5, 0x43, 0x01, 0x92, 0x8E, 0xBB, 0xEE, 0x25, 0x69, 0x78, 0x02}};
inline constexpr InterfaceId kAudioProcessor{
    "IAudioProcessor",
    {0x42, 0x04, 0x3F, 0x99, 0xB7, 0xDA, 0x45, 0x3C, 0xA5, 0x69, 0xE7, 0x9D, 0x9A, 0xAE, 0xC3, 0x3D}};
inline constexpr InterfaceId kEditController{
    "IEditController",
    {0xDC, 0xD7, 0xBB, 0xE3, 0x77, 0x42, 0x44, 0x8D, 0xA8, 0x74, 0xAA, 0xCC, 0x97, 0x9C, 0x75, 0x9E}};
inline constexpr InterfaceId kUnitInfo{
    "IUnitInfo", {0x3D, 0x4B, 0xD6, 0xB5, 0x91, 0x3A, 0x4F, 0xD2, 0xA8, 0x86, 0xE7, 0x68, 0xA5, 0xEB, 0x92, 0xC1}};
inline constexpr InterfaceId kProgramListData{
    "IProgramListData",
    {0x86, 0x83, 0xB0, 0x1F, 0x7B, 0x35, 0x4F, 0x70, 0xA2, 0x65, 0x1D, 0xEC, 0x35, 0x3A, 0xF4, 0xFF}};
inline constexpr InterfaceId kPlugView{
    "IPlugView", {0x5B, 0xC3, 0x25, 0x07, 0xD0, 0x60, 0x49, 0xEA, 0xA6, 0x15, 0x1B, 0x52, 0x2B, 0x75, 0x5B, 0x29}};
inline constexpr InterfaceId kEditController2{
    "IEditController2",
    {0x7F, 0x4E, 0xFE, 0x59, 0xF3, 0x20, 0x49, 0x67, 0xAC, 0x27, 0xA3, 0xAE, 0xAF, 0xB6, 0x30, 0x38}};
inline constexpr InterfaceId kConnectionPoint{
    "IConnectionPoint",
    {0x70, 0xA4, 0x15, 0x6F, 0x6E, 0x6E, 0x40, 0x26, 0x98, 0x91, 0x48, 0xBF, 0xAA, 0x60, 0xD8, 0xD1}};
inline constexpr InterfaceId kMidiMapping{
    "IMidiMapping", {0xDF, 0x0F, 0xF9, 0xF7, 0x49, 0xB7, 0x46, 0x69, 0xB6, 0x3A, 0xB7, 0x32, 0x7A, 0xDB, 0xF5, 0xE5}};
inline constexpr InterfaceId kProcessContextRequirements{
    "IProcessContextRequirements",
    {0x2A, 0x65, 0x43, 0x03, 0xEF, 0x76, 0x4E, 0x3D, 0x95, 0xB5, 0xFE, 0x83, 0x73, 0x0E, 0xF6, 0xD0}};
inline constexpr InterfaceId kComponentHandler{
    "IComponentHandler",
    {0x93, 0xA0, 0xBE, 0xA3, 0x0B, 0xD0, 0x45, 0xDB, 0x8E, 0x89, 0x0B, 0x0C, 0xC1, 0xE4, 0x6A, 0xC6}};
inline constexpr InterfaceId kParameterChanges{
    "IParameterChanges",
    {0xA4, 0x77, 0x96, 0x63, 0x0B, 0xB6, 0x4A, 0x56, 0xB4, 0x43, 0x84, 0xA8, 0x46, 0x6F, 0xEB, 0x9D}};
inline constexpr InterfaceId kParamValueQueue{
    "IParamValueQueue",
    {0x01, 0x26, 0x3A, 0x18, 0xED, 0x07, 0x4F, 0x6F, 0x98, 0xC9, 0xD3, 0x56, 0x46, 0x86, 0xF9, 0xBA}};

inline constexpr InterfaceId kScaleSupport{
    "IPlugViewContentScaleSupport",
    {0x65, 0xED, 0x96, 0x90, 0x8A, 0xC4, 0x45, 0x25, 0x8A, 0xAD, 0xEF, 0x7A, 0x72, 0xEA, 0x70, 0x3F}};
inline constexpr InterfaceId kStream{
    "IBStream", {0xC3, 0xBF, 0x6E, 0xA2, 0x30, 0x99, 0x47, 0x52, 0x9B, 0x6B, 0xF9, 0x90, 0x1E, 0xE3, 0x3E, 0x9B}};

inline const char* raw(const InterfaceId& id) { return reinterpret_cast<const char*>(id.bytes); }

struct FactoryRecord {  // 452 bytes
  char vendor[64];
  char url[256];
  char email[128];
  std::int32_t flags;
};
struct ClassRecord {  // 116 bytes
  char cid[16];
  std::int32_t cardinality;
  char category[32];
  char name[64];
};
struct ClassRecord2 {  // 440 bytes
  ClassRecord base;
  std::uint32_t class_flags;
  char sub_categories[128];
  char vendor[64];
  char version[64];
  char sdk_version[64];
};
struct BusRecord {  // 276 bytes
  std::int32_t media_type, direction, channel_count;
  Unit16 name[128];
  std::int32_t bus_type;
  std::uint32_t flags;
};
struct ParameterRecord {  // 792 bytes
  std::uint32_t id;
  Unit16 title[128], short_title[128], units[128];
  std::int32_t step_count;
  double default_normalized;
  std::int32_t unit_id, flags;
};
struct Setup {  // 24 bytes
  std::int32_t process_mode, sample_size, max_block;
  double sample_rate;
};
struct Buffers {  // 24 bytes
  std::int32_t channel_count;
  std::uint64_t silence;
  float** channels;
};
struct IParameterChanges;
struct Block {  // 80 bytes
  std::int32_t process_mode, sample_size, frames, input_count, output_count;
  Buffers* inputs;
  Buffers* outputs;
  IParameterChanges* in_changes;
  IParameterChanges* out_changes;
  void* in_events;
  void* out_events;
  void* context;
};
static_assert(sizeof(FactoryRecord) == 452 && sizeof(ClassRecord) == 116 && sizeof(ClassRecord2) == 440);
static_assert(sizeof(BusRecord) == 276 && sizeof(ParameterRecord) == 792 && sizeof(Setup) == 24);
static_assert(sizeof(Buffers) == 24 && sizeof(Block) == 80);
static_assert(offsetof(ClassRecord2, class_flags) == 116 && offsetof(ClassRecord2, sdk_version) == 376);
static_assert(offsetof(ParameterRecord, default_normalized) == 776 && offsetof(Block, context) == 72);

struct IUnknown_ {
  virtual Result query(const char* iid, void** obj) = 0;
  virtual std::uint32_t add_ref() = 0;
  virtual std::uint32_t release() = 0;
};
struct IFactory : IUnknown_ {
  virtual Result factory_info(FactoryRecord*) = 0;
  virtual std::int32_t class_count() = 0;
  virtual Result class_info(std::int32_t, ClassRecord*) = 0;
  virtual Result create(const char* cid, const char* iid, void** obj) = 0;
  virtual Result class_info2(std::int32_t, ClassRecord2*) = 0;  // IPluginFactory2 only
};
struct IBase : IUnknown_ {
  virtual Result initialize(IUnknown_* context) = 0;
  virtual Result terminate() = 0;
};
struct IComponent : IBase {
  virtual Result controller_class_id(char* cid) = 0;
  virtual Result set_io_mode(std::int32_t) = 0;
  virtual std::int32_t bus_count(std::int32_t type, std::int32_t dir) = 0;
  virtual Result bus_info(std::int32_t type, std::int32_t dir, std::int32_t index, BusRecord*) = 0;
  virtual Result routing_info(void*, void*) = 0;
  virtual Result activate_bus(std::int32_t type, std::int32_t dir, std::int32_t index, std::uint8_t) = 0;
  virtual Result set_active(std::uint8_t) = 0;
  virtual Result set_state(void* stream) = 0;
  virtual Result get_state(void* stream) = 0;
};
struct IProcessor : IUnknown_ {
  virtual Result set_arrangements(std::uint64_t* ins, std::int32_t n_in, std::uint64_t* outs, std::int32_t n_out) = 0;
  virtual Result arrangement(std::int32_t dir, std::int32_t index, std::uint64_t*) = 0;
  virtual Result can_process_size(std::int32_t) = 0;
  virtual std::uint32_t latency() = 0;
  virtual Result setup(Setup*) = 0;
  virtual Result set_processing(std::uint8_t) = 0;
  virtual Result process(Block*) = 0;
  virtual std::uint32_t tail() = 0;
};
// The process-context fields the processor says it reads (bit 0 system
// time … bit 9 transport state).
struct IContextRequirements : IUnknown_ {
  virtual std::uint32_t context_requirements() = 0;
};
struct IHandler;
struct IController : IBase {
  virtual Result set_component_state(void*) = 0;
  virtual Result set_state(void*) = 0;
  virtual Result get_state(void*) = 0;
  virtual std::int32_t parameter_count() = 0;
  virtual Result parameter_info(std::int32_t, ParameterRecord*) = 0;
  virtual Result string_by_value(std::uint32_t, double, Unit16*) = 0;
  virtual Result value_by_string(std::uint32_t, Unit16*, double*) = 0;
  virtual double to_plain(std::uint32_t, double) = 0;
  virtual double to_normalized(std::uint32_t, double) = 0;
  virtual double get_normalized(std::uint32_t) = 0;
  virtual Result set_normalized(std::uint32_t, double) = 0;
  virtual Result set_handler(IHandler*) = 0;
  virtual void* create_view(const char*) = 0;
};

// Host objects the plug-in calls back.
struct IHandler : IUnknown_ {
  virtual Result begin_edit(std::uint32_t) = 0;
  virtual Result perform_edit(std::uint32_t, double) = 0;
  virtual Result end_edit(std::uint32_t) = 0;
  virtual Result restart(std::int32_t flags) = 0;
};
struct IValueQueue : IUnknown_ {
  virtual std::uint32_t parameter_id() = 0;
  virtual std::int32_t point_count() = 0;
  virtual Result point(std::int32_t index, std::int32_t* offset, double* value) = 0;
  virtual Result add_point(std::int32_t offset, double value, std::int32_t* index) = 0;
};
struct IParameterChanges : IUnknown_ {
  virtual std::int32_t count() = 0;
  virtual IValueQueue* data(std::int32_t index) = 0;
  virtual IValueQueue* add_data(const std::uint32_t* id, std::int32_t* index) = 0;
};

// The editor's view and what the host hands it.
struct ViewRect {
  std::int32_t left, top, right, bottom;
};
struct IView : IUnknown_ {
  virtual Result platform_type_supported(const char* type) = 0;
  virtual Result attached(void* parent, const char* type) = 0;
  virtual Result removed() = 0;
  virtual Result on_wheel(float) = 0;
  virtual Result on_key_down(char16_t, std::int16_t, std::int16_t) = 0;
  virtual Result on_key_up(char16_t, std::int16_t, std::int16_t) = 0;
  virtual Result size(ViewRect*) = 0;
  virtual Result on_size(ViewRect*) = 0;
  virtual Result on_focus(std::uint8_t) = 0;
  virtual Result set_frame(IUnknown_*) = 0;
  virtual Result can_resize() = 0;
  virtual Result check_size_constraint(ViewRect*) = 0;
};
struct IScaleSupport : IUnknown_ {
  virtual Result set_scale(float) = 0;
};
struct IStream : IUnknown_ {
  virtual Result read(void* buffer, std::int32_t bytes, std::int32_t* done) = 0;
  virtual Result write(void* buffer, std::int32_t bytes, std::int32_t* done) = 0;
  virtual Result seek(std::int64_t pos, std::int32_t mode, std::int64_t* result) = 0;
  virtual Result tell(std::int64_t* pos) = 0;
};
struct IProgramData : IUnknown_ {
  virtual Result supported(std::int32_t list) = 0;
  virtual Result program_data(std::int32_t list, std::int32_t index, IStream* stream) = 0;
  virtual Result set_program_data(std::int32_t list, std::int32_t index, IStream* stream) = 0;
};

}  // namespace plugin_host::wire
