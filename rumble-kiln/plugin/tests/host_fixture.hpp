#pragma once
// Loads the built bundle through the project's own test host. Host-boundary
// tests see the plug-in only through its exports and tables, never through
// its headers.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tools/plugin-host/host.hpp"

namespace host_test {

using namespace plugin_host;

inline LoadedModule& loaded_module() {
  static auto module = [] {
    std::string error;
    auto m = LoadedModule::open(RK_PLUGIN_BUNDLE_DIR, &error);
    if (!m) ADD_FAILURE() << "cannot load the bundle: " << error;
    return m;
  }();
  return *module;
}

// Bytes of a hex dump under tests/data (whitespace-separated pairs).
inline std::vector<unsigned char> golden_bytes(const std::string& name) {
  std::ifstream in(std::string(RK_TEST_DATA_DIR) + "/" + name);
  std::vector<unsigned char> bytes;
  std::string pair;
  while (in >> pair) bytes.push_back(static_cast<unsigned char>(std::stoul(pair, nullptr, 16)));
  return bytes;
}

template <class T>
std::vector<unsigned char> bytes_of(const T& record) {
  const auto* p = reinterpret_cast<const unsigned char*>(&record);
  return {p, p + sizeof record};
}

// A factory reference released at scope end.
struct Factory {
  wire::IFactory* f = loaded_module().factory();
  ~Factory() {
    if (f) f->release();
  }
  wire::IFactory* operator->() const { return f; }
};

// An instance, initialised on both tables, set up for 48 kHz and `max_block`.
struct Effect {
  Factory factory;
  Instance instance;
  explicit Effect(int max_block = 8192) : instance(*Instance::create(factory.f)) {
    instance.component->initialize(nullptr);
    instance.controller->initialize(nullptr);
    wire::Setup setup{0, 0, max_block, 48000.0};
    EXPECT_EQ(instance.processor->setup(&setup), wire::kOk);
  }
  ~Effect() {
    instance.controller->terminate();
    instance.component->terminate();
  }
  wire::IComponent* component() { return instance.component; }
  wire::IProcessor* processor() { return instance.processor; }
  wire::IController* controller() { return instance.controller; }
  void start() {
    EXPECT_EQ(component()->set_active(1), wire::kOk);
    EXPECT_EQ(processor()->set_processing(1), wire::kOk);
  }
};

// One process block over host buffers: stereo in, stereo out.
struct Block {
  BusBuffers in;
  BusBuffers out;
  wire::Block data{};
  Block(int frames, int in_channels = 2) : in(in_channels, frames), out(2, frames) {
    data.frames = frames;
    data.input_count = 1;
    data.output_count = 1;
    data.inputs = &in.bus;
    data.outputs = &out.bus;
  }
};

}  // namespace host_test
