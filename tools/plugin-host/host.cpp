/*
 * Loads a plug-in bundle's shared library, creates an effect from its factory and supplies the
 * host's side of the conversation: a handler that logs edits, queues of parameter points and
 * stereo blocks filled with a sine. LoadedModule::open comes first, its factory() feeds
 * Instance::create, and the three interfaces found there serve until the Instance dies. Every
 * Instance must be gone before its LoadedModule, because closing the library unmaps the code that
 * the release calls run. Interface lookups compare raw 16-byte ids and hand results back through
 * void pointers.
 */
#include "tools/plugin-host/host.hpp"

#include <dlfcn.h>

#include <cmath>
#include <cstring>

namespace plugin_host {

namespace {

// Ids are 16 raw bytes without a terminator, hence memcmp and not a string comparison; a null id
// matches nothing.
bool same(const char* iid, const wire::InterfaceId& id) {
  return iid != nullptr && std::memcmp(iid, id.bytes, 16) == 0;
}

// Returns null when the object refuses the interface. The cast from void* is valid only if T is
// the type that belongs to id, which the compiler can't check. A non-null result is the caller's
// to release.
template <class T>
T* query_as(wire::IUnknown_* object, const wire::InterfaceId& id) {
  void* out = nullptr;
  if (object->query(wire::raw(id), &out) != wire::kOk) return nullptr;
  return static_cast<T*>(out);
}

}  // namespace

std::string bundle_binary(const std::string& bundle_dir) { return bundle_dir + "/Contents/x86_64-linux/RumbleKiln.so"; }

std::optional<LoadedModule> LoadedModule::open(const std::string& bundle_dir, std::string* error) {
  LoadedModule module;
  // RTLD_NOW makes an unresolved function fail here, with a message from dlerror, and not at its
  // first call; RTLD_LOCAL keeps the plug-in's symbols from resolving those of libraries loaded
  // later.
  module.handle_ = dlopen(bundle_binary(bundle_dir).c_str(), RTLD_NOW | RTLD_LOCAL);
  if (module.handle_ == nullptr) {
    if (error) *error = dlerror();
    return std::nullopt;
  }
  module.get_factory_ = reinterpret_cast<wire::IFactory* (*)()>(dlsym(module.handle_, "GetPluginFactory"));
  auto entry = reinterpret_cast<bool (*)(void*)>(dlsym(module.handle_, "ModuleEntry"));
  module.module_exit_ = reinterpret_cast<bool (*)()>(dlsym(module.handle_, "ModuleExit"));
  if (module.get_factory_ == nullptr || entry == nullptr || module.module_exit_ == nullptr) {
    if (error) *error = "missing export";
    return std::nullopt;  // the destructor closes the handle
  }
  if (!entry(module.handle_)) {
    if (error) *error = "ModuleEntry failed";
    return std::nullopt;
  }
  return module;
}

LoadedModule::LoadedModule(LoadedModule&& other) noexcept
    : handle_(other.handle_), get_factory_(other.get_factory_), module_exit_(other.module_exit_) {
  // With these two cleared, the moved-from object's destructor neither runs the exit function nor
  // closes the handle a second time.
  other.handle_ = nullptr;
  other.module_exit_ = nullptr;
}

LoadedModule::~LoadedModule() {
  // The exit function lives in the library, so it has to run before dlclose.
  if (module_exit_ != nullptr) module_exit_();
  if (handle_ != nullptr) dlclose(handle_);
}

wire::IFactory* LoadedModule::factory() const { return get_factory_ ? get_factory_() : nullptr; }

void* LoadedModule::symbol(const char* name) const { return dlsym(handle_, name); }

std::optional<Instance> Instance::create(wire::IFactory* factory) {
  void* out = nullptr;
  char cid[16];
  // The class id is exactly these 16 characters; the literal's terminating zero is not copied.
  std::memcpy(cid, "RumbleKilnEffect", 16);
  if (factory->create(cid, wire::raw(wire::kComponent), &out) != wire::kOk || out == nullptr) return std::nullopt;
  Instance instance;
  instance.component = static_cast<wire::IComponent*>(out);
  // From here the Instance owns what it holds, so an early return below releases whichever
  // interfaces were obtained.
  instance.processor = query_as<wire::IProcessor>(instance.component, wire::kAudioProcessor);
  instance.controller = query_as<wire::IController>(instance.component, wire::kEditController);
  if (instance.processor == nullptr || instance.controller == nullptr) return std::nullopt;
  return instance;
}

Instance::Instance(Instance&& other) noexcept
    : component(other.component), processor(other.processor), controller(other.controller) {
  other.component = nullptr;
  other.processor = nullptr;
  other.controller = nullptr;
}

Instance::~Instance() {
  if (controller) controller->release();
  if (processor) processor->release();
  if (component) component->release();
}

wire::Result RecordingHandler::query(const char* iid, void** obj) {
  if (obj == nullptr) return wire::kInvalidArg;
  *obj = nullptr;
  if (same(iid, wire::kUnknown) || same(iid, wire::kComponentHandler)) {
    add_ref();
    *obj = static_cast<wire::IHandler*>(this);
    return wire::kOk;
  }
  return wire::kNoIface;
}

wire::Result RecordingHandler::begin_edit(std::uint32_t id) {
  calls.push_back({'b', id, 0.0});
  return wire::kOk;
}
wire::Result RecordingHandler::perform_edit(std::uint32_t id, double value) {
  calls.push_back({'p', id, value});
  return wire::kOk;
}
wire::Result RecordingHandler::end_edit(std::uint32_t id) {
  calls.push_back({'e', id, 0.0});
  return wire::kOk;
}
wire::Result RecordingHandler::restart(std::int32_t flags) {
  // The flags travel in the record's id field, so a negative value wraps: -1 is logged as
  // 4294967295.
  calls.push_back({'r', static_cast<std::uint32_t>(flags), 0.0});
  return wire::kOk;
}

wire::Result ParameterChanges::Queue::query(const char* iid, void** obj) {
  if (obj == nullptr) return wire::kInvalidArg;
  *obj = nullptr;
  if (same(iid, wire::kUnknown) || same(iid, wire::kParamValueQueue)) {
    *obj = static_cast<wire::IValueQueue*>(this);
    return wire::kOk;
  }
  return wire::kNoIface;
}

wire::Result ParameterChanges::Queue::point(std::int32_t index, std::int32_t* offset, double* value) {
  // An index outside 0 to point_count() - 1 or a null output is refused before anything is
  // written.
  if (index < 0 || index >= point_count() || offset == nullptr || value == nullptr) return wire::kInvalidArg;
  *offset = points[static_cast<std::size_t>(index)].first;
  *value = points[static_cast<std::size_t>(index)].second;
  return wire::kOk;
}

void ParameterChanges::add(std::uint32_t id, std::vector<std::pair<std::int32_t, double>> points) {
  Queue q;
  q.id = id;
  q.points = std::move(points);
  queues.push_back(std::move(q));
}

wire::Result ParameterChanges::query(const char* iid, void** obj) {
  if (obj == nullptr) return wire::kInvalidArg;
  *obj = nullptr;
  if (same(iid, wire::kUnknown) || same(iid, wire::kParameterChanges)) {
    add_ref();
    *obj = static_cast<wire::IParameterChanges*>(this);
    return wire::kOk;
  }
  return wire::kNoIface;
}

// The pointer refers to an element of the vector, so a later add() may invalidate it; add all
// queues before handing them out.
wire::IValueQueue* ParameterChanges::data(std::int32_t index) {
  if (index < 0 || index >= count()) return nullptr;
  return &queues[static_cast<std::size_t>(index)];
}

BusBuffers::BusBuffers(int channels, int frames)
    : data(static_cast<std::size_t>(channels), std::vector<float>(static_cast<std::size_t>(frames), 0.0f)) {
  // The pointer list is completed before its data() is taken below, since growing it could move
  // it.
  for (auto& channel : data) pointers.push_back(channel.data());
  bus.channel_count = channels;
  bus.silence = 0;
  bus.channels = pointers.data();
}

// The block stores the addresses of this object's own buses, so it is usable only while the object
// stays in place.
SineBlock::SineBlock(int frames) : in(2, frames), out(2, frames) {
  block.frames = frames;
  block.input_count = 1;
  block.output_count = 1;
  block.inputs = &in.bus;
  block.outputs = &out.bus;
}

// The frame counter carries on from call to call, so consecutive blocks join without a jump in
// phase: after a block of 512 the next starts at frame 512. block.frames must not exceed the size
// given to the constructor.
void SineBlock::fill() {
  for (int i = 0; i < block.frames; ++i, ++frame) {
    // A 55 Hz tone at 48000 frames per second, peaking at 0.5, with a period of about 873 frames.
    const float v = 0.5f * static_cast<float>(std::sin(2.0 * M_PI * 55.0 * static_cast<double>(frame) / 48000.0));
    in.data[0][static_cast<std::size_t>(i)] = in.data[1][static_cast<std::size_t>(i)] = v;
  }
}

// Stops at a zero unit or after max_units, so a full, unterminated array is not overrun. Each unit
// becomes one to three bytes: 0x00E9 gives C3 A9, and 0x20AC gives E2 82 AC.
std::string utf8_of(const wire::Unit16* text, std::size_t max_units) {
  std::string out;
  for (std::size_t i = 0; i < max_units && text[i] != 0; ++i) {
    const char32_t c = text[i];
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xE0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

}  // namespace plugin_host
