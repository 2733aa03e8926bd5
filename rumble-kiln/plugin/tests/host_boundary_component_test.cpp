// The component object through its seven tables: interface dispatch,
// reference counting, lifecycle and buses.
#include <cstring>

#include "rumble-kiln/plugin/tests/host_fixture.hpp"

namespace host_test {
namespace {

// The cast from void* is valid only when T matches the table that iid selects; IUnknown_ works for
// each of them because every table begins with it. A successful query adds a reference that the
// caller has to release.
template <class T>
T* query(wire::IUnknown_* object, const wire::InterfaceId& iid) {
  // Starts as a non-null marker, so a refusal that forgets to clear the pointer fails the check
  // below.
  void* out = reinterpret_cast<void*>(0x1);
  const wire::Result r = object->query(wire::raw(iid), &out);
  EXPECT_EQ(r == wire::kOk, out != nullptr) << iid.name;
  return r == wire::kOk ? static_cast<T*>(out) : nullptr;
}

// Follows the single reference count through the whole test: 1 after create, 9 after eight
// queries, 10 after the query through the unit table and 11 after add_ref. Two releases bring it
// to 9, the loop to 1 and the last one to 0.
TEST(HostBoundaryComponent, query_interface_matrix_and_one_shared_count) {
  Factory factory;
  void* raw = nullptr;
  ASSERT_EQ(factory->create("RumbleKilnEffect", wire::raw(wire::kUnknown), &raw), wire::kOk);
  auto* unknown = static_cast<wire::IUnknown_*>(raw);  // count 1
  // The order matters: later checks pick the processor, unit and program list tables by index 3, 5
  // and 6, and expect the first two entries to share a pointer.
  const wire::InterfaceId* offered[] = {
      &wire::kUnknown,        &wire::kPluginBase, &wire::kComponent,       &wire::kAudioProcessor,
      &wire::kEditController, &wire::kUnitInfo,   &wire::kProgramListData, &wire::kProcessContextRequirements};
  constexpr int kOffered = 8;
  void* pointers[kOffered];
  for (int i = 0; i < kOffered; ++i) {
    pointers[i] = query<wire::IUnknown_>(unknown, *offered[i]);
    ASSERT_NE(pointers[i], nullptr) << offered[i]->name;
  }
  EXPECT_EQ(pointers[0], unknown);      // FUnknown is the first table
  EXPECT_EQ(pointers[1], pointers[0]);  // and so is IPluginBase
  for (int i = 2; i < kOffered; ++i) {
    // Starts at 1 because entries 0 and 1 are equal by design. That leaves seven distinct
    // pointers, one per table.
    for (int j = 1; j < i; ++j) EXPECT_NE(pointers[i], pointers[j]) << offered[i]->name << " vs " << offered[j]->name;
  }
  // Queried through the unit table, the processor is the same third table.
  auto* units = static_cast<wire::IUnknown_*>(pointers[5]);
  EXPECT_EQ(query<wire::IUnknown_>(units, wire::kAudioProcessor), pointers[3]);  // count 10
  const wire::InterfaceId* refused[] = {&wire::kPlugView,    &wire::kEditController2, &wire::kConnectionPoint,
                                        &wire::kMidiMapping, &wire::kFactory,         &wire::kFactory3};
  for (const auto* iid : refused) EXPECT_EQ(query<wire::IUnknown_>(unknown, *iid), nullptr) << iid->name;
  EXPECT_EQ(unknown->add_ref(), 11u);  // refusals added nothing
  // Releases through any table decrement the one count.
  EXPECT_EQ(static_cast<wire::IUnknown_*>(pointers[6])->release(), 10u);
  EXPECT_EQ(units->release(), 9u);
  // Entries 5 and 6 are released here for the second time, which balances the extra query and the
  // add_ref. The count does not care which table a release comes through.
  for (int i = 0; i < kOffered; ++i) static_cast<wire::IUnknown_*>(pointers[i])->release();
  EXPECT_EQ(unknown->release(), 0u);  // destroyed (asan checks)
}

TEST(HostBoundaryComponent, null_arguments_of_query_interface) {
  Effect effect;
  void* out = reinterpret_cast<void*>(0x1);
  // The result pointer must be cleared even when the interface id itself is null.
  EXPECT_EQ(effect.component()->query(nullptr, &out), wire::kInvalidArg);
  EXPECT_EQ(out, nullptr);
  EXPECT_EQ(effect.processor()->query(wire::raw(wire::kComponent), nullptr), wire::kInvalidArg);
}

TEST(HostBoundaryComponent, controller_class_id_is_the_component_id) {
  Effect effect;
  char cid[16] = {};
  ASSERT_EQ(effect.component()->controller_class_id(cid), wire::kOk);
  // The name is exactly 16 characters long and fills the id without a terminator, so it is
  // compared as raw bytes.
  EXPECT_EQ(std::memcmp(cid, "RumbleKilnEffect", 16), 0);
  EXPECT_EQ(effect.component()->controller_class_id(nullptr), wire::kInvalidArg);
  EXPECT_EQ(effect.component()->set_io_mode(1), wire::kOk);
}

TEST(HostBoundaryComponent, terminate_releases_the_handler_and_is_repeatable) {
  Effect effect;
  RecordingHandler handler;
  ASSERT_EQ(effect.controller()->set_handler(&handler), wire::kOk);
  // A handler starts with one reference of its own, and the second belongs to the controller.
  // Setting another handler must give that one back, or the old handler would leak.
  EXPECT_EQ(handler.refs(), 2u);
  RecordingHandler other;
  ASSERT_EQ(effect.controller()->set_handler(&other), wire::kOk);
  EXPECT_EQ(handler.refs(), 1u);
  EXPECT_EQ(other.refs(), 2u);
  EXPECT_EQ(effect.controller()->terminate(), wire::kOk);
  EXPECT_EQ(other.refs(), 1u);
  // This reaches the same object through another table; releasing the handler again would take
  // away the reference that the test itself owns.
  EXPECT_EQ(effect.component()->terminate(), wire::kOk);  // nothing left to release
  EXPECT_EQ(effect.controller()->set_handler(nullptr), wire::kOk);
}

TEST(HostBoundaryComponent, released_without_terminate_drops_its_handler) {
  // Declared outside the inner scope so that its count can still be read once the instance and the
  // factory are gone.
  RecordingHandler handler;
  {
    Factory factory;
    auto instance = Instance::create(factory.f);
    ASSERT_TRUE(instance);
    instance->controller->set_handler(&handler);
    EXPECT_EQ(handler.refs(), 2u);
  }
  EXPECT_EQ(handler.refs(), 1u);
}

TEST(HostBoundaryComponent, buses_and_arrangements) {
  Effect effect;
  wire::IComponent* c = effect.component();
  // The first argument is the media type and the second the direction, 0 for input and 1 for
  // output. Media type 0 has one bus each way, media type 1 has none.
  EXPECT_EQ(c->bus_count(0, 0), 1);
  EXPECT_EQ(c->bus_count(0, 1), 1);
  EXPECT_EQ(c->bus_count(1, 0), 0);
  EXPECT_EQ(c->bus_count(1, 1), 0);
  // Asks the component anew on each call, so the same helper also shows how a bus looks after the
  // arrangement has changed.
  const auto bus = [&](int dir) {
    wire::BusRecord b{};
    EXPECT_EQ(c->bus_info(0, dir, 0, &b), wire::kOk);
    return b;
  };
  for (int dir : {0, 1}) {
    const wire::BusRecord b = bus(dir);
    EXPECT_EQ(b.media_type, 0);
    EXPECT_EQ(b.direction, dir);
    EXPECT_EQ(b.channel_count, 2);
    EXPECT_EQ(utf8_of(b.name, 128), "Stereo");
    EXPECT_EQ(b.bus_type, 0);
    EXPECT_EQ(b.flags, 1u);
  }
  wire::BusRecord b{};
  EXPECT_EQ(c->bus_info(1, 0, 0, &b), wire::kInvalidArg);
  EXPECT_EQ(c->bus_info(0, 0, 1, &b), wire::kInvalidArg);
  EXPECT_EQ(c->bus_info(0, 0, 0, nullptr), wire::kInvalidArg);
  EXPECT_EQ(c->activate_bus(0, 0, 0, 1), wire::kOk);
  EXPECT_EQ(c->activate_bus(1, 0, 0, 1), wire::kInvalidArg);
  EXPECT_EQ(c->routing_info(nullptr, nullptr), wire::kNotImpl);

  wire::IProcessor* p = effect.processor();
  // Arrangements are masks with one bit per speaker: 0x3 has two channels, 0x80000 one and 0x3F
  // six.
  std::uint64_t stereo = 0x3, mono = 0x80000, surround = 0x3F;
  EXPECT_EQ(p->set_arrangements(&stereo, 1, &mono, 1), wire::kFalse);
  EXPECT_EQ(p->set_arrangements(&surround, 1, &stereo, 1), wire::kFalse);
  // The count says two but the pointer leads to a single value, so the call has to be refused
  // before a second one is read.
  EXPECT_EQ(p->set_arrangements(&stereo, 2, &stereo, 1), wire::kFalse);
  EXPECT_EQ(p->set_arrangements(nullptr, 1, &stereo, 1), wire::kFalse);
  std::uint64_t arr = 0;
  ASSERT_EQ(p->arrangement(0, 0, &arr), wire::kOk);
  EXPECT_EQ(arr, stereo);  // refusals changed nothing
  // Mono is accepted on the input but was refused on the output above.
  ASSERT_EQ(p->set_arrangements(&mono, 1, &stereo, 1), wire::kOk);
  ASSERT_EQ(p->arrangement(0, 0, &arr), wire::kOk);
  EXPECT_EQ(arr, mono);
  ASSERT_EQ(p->arrangement(1, 0, &arr), wire::kOk);
  EXPECT_EQ(arr, stereo);
  EXPECT_EQ(p->arrangement(2, 0, &arr), wire::kInvalidArg);
  EXPECT_EQ(p->arrangement(0, 1, &arr), wire::kInvalidArg);
  EXPECT_EQ(p->arrangement(0, 0, nullptr), wire::kInvalidArg);
  // The record follows the accepted arrangement: the input now reports one channel and a new name,
  // while the output keeps its two.
  const wire::BusRecord input = bus(0);
  EXPECT_EQ(input.channel_count, 1);
  EXPECT_EQ(utf8_of(input.name, 128), "Bass In");
  EXPECT_EQ(bus(1).channel_count, 2);
  EXPECT_EQ(p->can_process_size(0), wire::kOk);
  EXPECT_EQ(p->can_process_size(1), wire::kFalse);
}

}  // namespace
}  // namespace host_test
