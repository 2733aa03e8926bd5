#pragma once
// A small VST3 test host: loads a bundle with dlopen, walks its factory,
// creates the effect, and supplies the host objects the plug-in calls back
// (component handler, parameter queues). Used by the host-boundary tests and
// by the rk-plugin-host tool.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tools/plugin-host/wire.hpp"

namespace plugin_host {

// The shared object inside a bundle folder.
std::string bundle_binary(const std::string& bundle_dir);

class LoadedModule {
 public:
  // dlopen (RTLD_NOW | RTLD_LOCAL), resolve the three exports, ModuleEntry.
  static std::optional<LoadedModule> open(const std::string& bundle_dir, std::string* error);
  LoadedModule(LoadedModule&& other) noexcept;
  LoadedModule& operator=(LoadedModule&&) = delete;
  ~LoadedModule();  // ModuleExit, dlclose

  // A new factory reference (the caller releases it), or null.
  wire::IFactory* factory() const;
  void* symbol(const char* name) const;

 private:
  LoadedModule() = default;
  void* handle_ = nullptr;
  wire::IFactory* (*get_factory_)() = nullptr;
  bool (*module_exit_)() = nullptr;
};

// A component created through the factory, with its interfaces queried;
// releases every reference it holds when destroyed.
class Instance {
 public:
  static std::optional<Instance> create(wire::IFactory* factory);
  Instance(Instance&& other) noexcept;
  Instance& operator=(Instance&&) = delete;
  ~Instance();

  wire::IComponent* component = nullptr;
  wire::IProcessor* processor = nullptr;
  wire::IController* controller = nullptr;

 private:
  Instance() = default;
};

// Reference-counted host object base: tests check the counts at the end.
class RefCounted {
 public:
  std::uint32_t refs() const { return refs_; }

 protected:
  std::uint32_t refs_ = 1;
};

// Records every call the plug-in makes on its component handler.
class RecordingHandler final : public wire::IHandler, public RefCounted {
 public:
  struct Call {
    char kind;  // 'b' begin, 'p' perform, 'e' end, 'r' restart
    std::uint32_t id;
    double value;
  };
  std::vector<Call> calls;

  wire::Result query(const char* iid, void** obj) override;
  std::uint32_t add_ref() override { return ++refs_; }
  std::uint32_t release() override { return --refs_; }  // lives on the test's stack
  wire::Result begin_edit(std::uint32_t id) override;
  wire::Result perform_edit(std::uint32_t id, double value) override;
  wire::Result end_edit(std::uint32_t id) override;
  wire::Result restart(std::int32_t flags) override;
};

// A fixed set of parameter queues with their points, sized up front so that
// the plug-in's reads never allocate.
class ParameterChanges final : public wire::IParameterChanges, public RefCounted {
 public:
  class Queue final : public wire::IValueQueue {
   public:
    std::uint32_t id = 0;
    std::vector<std::pair<std::int32_t, double>> points;

    wire::Result query(const char* iid, void** obj) override;
    std::uint32_t add_ref() override { return 1; }
    std::uint32_t release() override { return 1; }
    std::uint32_t parameter_id() override { return id; }
    std::int32_t point_count() override { return static_cast<std::int32_t>(points.size()); }
    wire::Result point(std::int32_t index, std::int32_t* offset, double* value) override;
    wire::Result add_point(std::int32_t, double, std::int32_t*) override { return wire::kFalse; }
  };

  std::vector<Queue> queues;

  // Appends a queue for `id` with the given (offset, value) points.
  void add(std::uint32_t id, std::vector<std::pair<std::int32_t, double>> points);

  wire::Result query(const char* iid, void** obj) override;
  std::uint32_t add_ref() override { return ++refs_; }
  std::uint32_t release() override { return --refs_; }
  std::int32_t count() override { return static_cast<std::int32_t>(queues.size()); }
  wire::IValueQueue* data(std::int32_t index) override;
  wire::IValueQueue* add_data(const std::uint32_t*, std::int32_t*) override { return nullptr; }
};

// Stereo (or mono) host buffers for one bus, with the pointer arrays the
// process call reads.
struct BusBuffers {
  BusBuffers(int channels, int frames);
  std::vector<std::vector<float>> data;
  std::vector<float*> pointers;
  wire::Buffers bus{};
};

// One stereo process block of `frames` over buffers of its own, its input a
// 0.5-amplitude 55 Hz sine at 48 kHz that each fill() moves on by a block.
struct SineBlock {
  explicit SineBlock(int frames);
  SineBlock(const SineBlock&) = delete;
  SineBlock& operator=(const SineBlock&) = delete;
  void fill();
  BusBuffers in;
  BusBuffers out;
  wire::Block block{};
  long frame = 0;
};

// A UTF-16 field as UTF-8 (ASCII and BMP text only, enough for checks).
std::string utf8_of(const wire::Unit16* text, std::size_t max_units);

}  // namespace plugin_host
