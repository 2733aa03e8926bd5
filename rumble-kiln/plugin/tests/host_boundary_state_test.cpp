// The state entries through the built bundle: a host saves one instance and
// restores the blob into a fresh one.
#include <cstring>
#include <vector>

#include "rumble-kiln/plugin/tests/host_fixture.hpp"

namespace host_test {

// The host's byte stream, declared on the host side with its own table
// (outside the anonymous namespace: the plug-in calls it too).
struct IStream : wire::IUnknown_ {
  virtual wire::Result read(void* buffer, std::int32_t bytes, std::int32_t* done) = 0;
  virtual wire::Result write(void* buffer, std::int32_t bytes, std::int32_t* done) = 0;
  virtual wire::Result seek(std::int64_t pos, std::int32_t mode, std::int64_t* result) = 0;
  virtual wire::Result tell(std::int64_t* pos) = 0;
};

namespace {

class HostStream final : public IStream {
 public:
  wire::Result query(const char*, void** obj) override {
    *obj = nullptr;
    return -1;
  }
  std::uint32_t add_ref() override { return 1; }
  std::uint32_t release() override { return 1; }
  wire::Result read(void* buffer, std::int32_t bytes, std::int32_t* done) override {
    // Hands out at most 100 bytes per call, as some hosts do.
    const auto n = std::min<std::size_t>({static_cast<std::size_t>(bytes), 100, data.size() - at});
    std::memcpy(buffer, data.data() + at, n);
    at += n;
    *done = static_cast<std::int32_t>(n);
    return 0;
  }
  wire::Result write(void* buffer, std::int32_t bytes, std::int32_t* done) override {
    const auto* p = static_cast<const unsigned char*>(buffer);
    data.insert(data.end(), p, p + bytes);
    *done = bytes;
    return 0;
  }
  wire::Result seek(std::int64_t, std::int32_t, std::int64_t*) override { return 3; }
  wire::Result tell(std::int64_t*) override { return 3; }

  std::vector<unsigned char> data;
  std::size_t at = 0;
};

TEST(HostBoundaryState, saved_state_restores_into_a_fresh_instance) {
  std::vector<unsigned char> saved;
  {
    Effect a;
    ASSERT_EQ(a.controller()->set_normalized(56, 0.25), wire::kOk);
    ASSERT_EQ(a.controller()->set_normalized(0, 1.0), wire::kOk);
    HostStream component_state;
    ASSERT_EQ(a.component()->get_state(&component_state), wire::kOk);
    HostStream controller_state;
    ASSERT_EQ(a.controller()->get_state(&controller_state), wire::kOk);
    EXPECT_EQ(component_state.data, controller_state.data);
    ASSERT_EQ(component_state.data.size(), 431u);  // the default chain: version 2
    saved = component_state.data;
  }
  Effect b;
  HostStream in;
  in.data = saved;
  ASSERT_EQ(b.component()->set_state(&in), wire::kOk);
  in.at = 0;
  ASSERT_EQ(b.controller()->set_component_state(&in), wire::kOk);
  EXPECT_NEAR(b.controller()->get_normalized(56), 0.25, 1e-6);
  EXPECT_EQ(b.controller()->get_normalized(0), 1.0);
  HostStream again;
  ASSERT_EQ(b.controller()->get_state(&again), wire::kOk);
  EXPECT_EQ(again.data, saved);

  // A refused blob changes nothing.
  HostStream broken;
  broken.data = saved;
  broken.data[4] = 'X';
  EXPECT_EQ(b.controller()->set_state(&broken), 2);
  HostStream after;
  b.controller()->get_state(&after);
  EXPECT_EQ(after.data, saved);
}

}  // namespace
}  // namespace host_test
