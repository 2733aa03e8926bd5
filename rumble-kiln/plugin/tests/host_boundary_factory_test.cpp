// The module's exports and factory as a host sees them.
#include <cstdio>
#include <cstring>
#include <optional>
#include <regex>
#include <sstream>
#include <string>

#include "rumble-kiln/plugin/tests/host_fixture.hpp"

namespace host_test {
namespace {

TEST(HostBoundaryFactory, records_match_golden_bytes) {
  Factory factory;
  ASSERT_NE(factory.f, nullptr);
  wire::FactoryRecord info;
  std::memset(&info, 0xAB, sizeof info);  // every byte must be written
  ASSERT_EQ(factory->factory_info(&info), wire::kOk);
  EXPECT_EQ(bytes_of(info), golden_bytes("factory_info.hex"));
  EXPECT_EQ(factory->class_count(), 1);
  wire::ClassRecord c;
  std::memset(&c, 0xAB, sizeof c);
  ASSERT_EQ(factory->class_info(0, &c), wire::kOk);
  EXPECT_EQ(bytes_of(c), golden_bytes("class_info.hex"));
  wire::ClassRecord2 c2;
  std::memset(&c2, 0xAB, sizeof c2);
  ASSERT_EQ(factory->class_info2(0, &c2), wire::kOk);
  EXPECT_EQ(bytes_of(c2), golden_bytes("class_info2.hex"));
}

TEST(HostBoundaryFactory, refused_indices_and_null_records_leave_info_untouched) {
  Factory factory;
  wire::ClassRecord c;
  std::memset(&c, 0x5A, sizeof c);
  wire::ClassRecord2 c2;
  std::memset(&c2, 0x5A, sizeof c2);
  EXPECT_EQ(factory->class_info(1, &c), wire::kInvalidArg);
  EXPECT_EQ(factory->class_info2(-1, &c2), wire::kInvalidArg);
  EXPECT_EQ(factory->class_info(0, nullptr), wire::kInvalidArg);
  EXPECT_EQ(factory->factory_info(nullptr), wire::kInvalidArg);
  for (unsigned char b : bytes_of(c)) ASSERT_EQ(b, 0x5A);
  for (unsigned char b : bytes_of(c2)) ASSERT_EQ(b, 0x5A);
}

TEST(HostBoundaryFactory, query_interface_matrix_and_counts) {
  Factory factory;
  struct Case {
    const wire::InterfaceId& iid;
    wire::Result expected;
  };
  const Case cases[] = {{wire::kUnknown, wire::kOk},        {wire::kFactory, wire::kOk},
                        {wire::kFactory2, wire::kOk},       {wire::kFactory3, wire::kNoIface},
                        {wire::kComponent, wire::kNoIface}, {wire::kEditController, wire::kNoIface},
                        {wire::kPluginBase, wire::kNoIface}};
  for (const Case& c : cases) {
    void* out = reinterpret_cast<void*>(0x1);
    EXPECT_EQ(factory->query(wire::raw(c.iid), &out), c.expected) << c.iid.name;
    if (c.expected == wire::kOk) {
      EXPECT_EQ(out, factory.f) << c.iid.name;  // one address for all three
      EXPECT_EQ(factory->release(), 1u);
    } else {
      EXPECT_EQ(out, nullptr) << c.iid.name;
    }
  }
  void* out = reinterpret_cast<void*>(0x1);
  EXPECT_EQ(factory->query(nullptr, &out), wire::kInvalidArg);
  EXPECT_EQ(out, nullptr);
  EXPECT_EQ(factory->query(wire::raw(wire::kUnknown), nullptr), wire::kInvalidArg);
  EXPECT_EQ(factory->add_ref(), 2u);
  EXPECT_EQ(factory->release(), 1u);
}

TEST(HostBoundaryFactory, every_call_returns_a_new_factory) {
  Factory a, b;
  EXPECT_NE(a.f, b.f);
}

TEST(HostBoundaryFactory, create_instance_refusals_leave_no_object) {
  Factory factory;
  void* out = reinterpret_cast<void*>(0x1);
  char wrong[16];
  std::memcpy(wrong, "RumbleKilnEffecX", 16);
  EXPECT_EQ(factory->create(wrong, wire::raw(wire::kComponent), &out), wire::kNoIface);
  EXPECT_EQ(out, nullptr);
  out = reinterpret_cast<void*>(0x1);
  EXPECT_EQ(factory->create("RumbleKilnEffect", wire::raw(wire::kPlugView), &out), wire::kNoIface);
  EXPECT_EQ(out, nullptr);  // the object was built and destroyed again (asan checks the leak)
  EXPECT_EQ(factory->create(nullptr, wire::raw(wire::kComponent), &out), wire::kInvalidArg);
  EXPECT_EQ(factory->create("RumbleKilnEffect", nullptr, &out), wire::kInvalidArg);
  EXPECT_EQ(factory->create("RumbleKilnEffect", wire::raw(wire::kComponent), nullptr), wire::kInvalidArg);
}

TEST(HostBoundaryFactory, module_entry_and_exit_answer_true) {
  auto entry = reinterpret_cast<bool (*)(void*)>(loaded_module().symbol("ModuleEntry"));
  auto exit = reinterpret_cast<bool (*)()>(loaded_module().symbol("ModuleExit"));
  ASSERT_NE(entry, nullptr);
  ASSERT_NE(exit, nullptr);
  EXPECT_TRUE(entry(nullptr));
  EXPECT_TRUE(exit());
}

// What a shell command prints about the bundle's shared object (its path
// goes between `before` and `after`), or none when the command fails.
std::optional<std::string> bundle_tool_output(const std::string& before, const std::string& after) {
  const std::string command = before + " '" + bundle_binary(RK_PLUGIN_BUNDLE_DIR) + "'" + after;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return std::nullopt;
  std::string out;
  char buffer[256];
  while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) out += buffer;
  if (pclose(pipe) != 0) return std::nullopt;
  return out;
}

// The shared object exports exactly the three entry points.
TEST(HostBoundaryFactory, exports_only_the_three_entry_points) {
  const auto out = bundle_tool_output("nm -D --defined-only", " | awk '{print $3}' | sort");
  ASSERT_TRUE(out.has_value());
  EXPECT_EQ(*out, "GetPluginFactory\nModuleEntry\nModuleExit\n");
}

// The libraries a host must find to load the bundle: the C and C++ runtimes,
// the loader and ICU's common library, and for the editor FreeType, Brotli's
// decoder and stb (the kit's fonts under Dear ImGui), oneTBB (the CPU
// renderer's pool) and libdbus (the desktop portal's file dialogs of the
// voice bank); nothing else (no ALSA, since the plug-in never opens a
// device, and no libfmt, SDL2, OpenGL, Wayland, curl, OpenSSL or libpng; XCB
// and xkbcommon are loaded at run time). Sanitizer builds add their runtimes.
TEST(HostBoundaryFactory, needs_only_the_runtime_libraries) {
  const auto out = bundle_tool_output("readelf -d", " | sed -n 's/.*(NEEDED).*\\[\\(.*\\)\\]/\\1/p'");
  ASSERT_TRUE(out.has_value());
  std::string allowed =
      "libc\\.so\\.6|libm\\.so\\.6|libstdc\\+\\+\\.so\\.6|libgcc_s\\.so\\.1|ld-linux-x86-64\\.so\\.2|"
      "libpthread\\.so\\.0|libdl\\.so\\.2|librt\\.so\\.1|libicuuc\\.so\\.[0-9]+|"
      "libfreetype\\.so\\.6|libbrotlidec\\.so\\.1|libstb\\.so\\.0|libtbb\\.so\\.12|libdbus-1\\.so\\.3";
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  allowed += "|lib(a|ub|t)san\\.so\\.[0-9]+";
#endif
  const std::regex allow("^(" + allowed + ")$", std::regex::extended);
  std::istringstream lines(*out);
  std::size_t count = 0;
  for (std::string name; std::getline(lines, name); ++count) {
    EXPECT_TRUE(std::regex_match(name, allow)) << "the bundle needs " << name;
  }
  EXPECT_GE(count, 3u);  // the listing itself worked
}

// The module stays mapped after the host's dlclose: threads it started
// (file dialogs, the renderer's idle workers) never run in unmapped code.
TEST(HostBoundaryFactory, is_never_unloaded) {
  const auto out = bundle_tool_output("readelf -d", " | grep FLAGS_1");
  ASSERT_TRUE(out.has_value());
  EXPECT_NE(out->find("NODELETE"), std::string::npos) << *out;
}

}  // namespace
}  // namespace host_test
