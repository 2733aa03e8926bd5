/*
 * Pins down the binary state format from both sides: what the writer emits, what the reader
 * accepts, refuses or fills in, and how a payload is framed on a stream. Most expected payloads
 * are built by hand_blob and not by the writer, so an error made alike in writer and reader still
 * shows. A rack is written in the oldest version able to hold it, and version_cases supplies one
 * rack per version from 2 to 9 to both the writer and reader tests. Fixed sizes and offsets in
 * here follow from 102 values in version 2.
 */
#include "rumble-kiln/plugin/state/wire.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "base/tests/hostile_files.hpp"
#include "rumble-kiln-engine/domain/catalogue/param_values.hpp"
#include "rumble-kiln-engine/domain/parameter/rack_values.hpp"
#include "rumble-kiln/plugin/tests/state_memory_stream.hpp"

namespace rumble_kiln::plugin {
namespace {

namespace param = engine::domain::parameter;
namespace catalogue = engine::domain::catalogue;
namespace rack = engine::domain::rack;
using catalogue::ModuleKind;
using Bytes = std::vector<std::uint8_t>;

// The number that stands for a module in the chain bytes of a payload.
std::uint8_t k(ModuleKind kind) { return catalogue::module_index(kind); }

// A payload laid out by hand from the format table, independent of the
// writer: tag, version, (v >= 2) chain, (v >= 3) guard byte, then the values
// of ids 0..count-1 taken from `values_of`.
Bytes hand_blob(std::uint16_t version, const Bytes& chain, std::optional<std::uint8_t> guard,
                const param::RackState& values_of, std::size_t count) {
  // The 16-bit version is stored low byte first, so for these small numbers payload[4] is the
  // version and payload[5] is 0.
  Bytes out = {'R', 'K', '0', '1', static_cast<std::uint8_t>(version & 0xFF), static_cast<std::uint8_t>(version >> 8)};
  if (version >= 2) {
    out.push_back(static_cast<std::uint8_t>(chain.size()));
    out.insert(out.end(), chain.begin(), chain.end());
  }
  // Left to the caller and not derived from the version, so that tests can also build blobs where
  // the two do not fit together.
  if (guard) out.push_back(*guard);
  for (std::uint32_t id = 0; id < count; ++id) {
    // Stores the float's bit pattern low byte first by shifting, which gives the same bytes on a
    // machine of either byte order.
    const auto bits = std::bit_cast<std::uint32_t>(param::get_param_normalized(id, values_of));
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(bits >> (8 * i)));
  }
  return out;
}

Bytes chain_bytes(const param::RackState& r) {
  Bytes out;
  // Keeps the order of the chain, since the order of the modules is part of the state.
  for (const ModuleKind kind : rack::rack_chain_kinds(r.chain)) out.push_back(k(kind));
  return out;
}

// Rebuilds one float from its four bytes. The caller passes the size of the header, which varies
// with chain and version: for the default rack it is 19, so id 1 is at 19 + 4 = 23.
float value_at(const Bytes& payload, std::size_t values_at, std::uint32_t id) {
  std::uint32_t bits = 0;
  for (int i = 0; i < 4; ++i) bits |= static_cast<std::uint32_t>(payload[values_at + 4 * id + i]) << (8 * i);
  return std::bit_cast<float>(bits);
}

// A control moved well away from its default (to the far end of its range).
void nudge(param::RackState& r, ModuleKind kind, std::size_t slot) {
  // Changes the stored value alone and does not put the module into the chain. Tests rely on this
  // to have altered controls of modules that are not in use.
  const auto& control = catalogue::module_descriptor(kind).controls[slot];
  const float at = catalogue::param_normalized_from_plain(control, control.default_value);
  // Picks the end farther from the default: a default at 0.2 goes to 1, one at 0.5 or above goes
  // to 0. The value therefore moves by at least half the normalized range.
  rack::rack_module(r, kind).values[slot] = catalogue::param_plain_from_normalized(control, at < 0.5f ? 1.0f : 0.0f);
}

// Chain and guard mode must match exactly, while parameters may differ by the rounding of
// normalized floats.
void expect_same_rack(const param::RackState& got, const param::RackState& want) {
  EXPECT_EQ(got.chain, want.chain);
  EXPECT_EQ(got.guard.mode, want.guard.mode);
  for (std::uint32_t id = 0; id < param::kHostParamCount; ++id) {
    EXPECT_NEAR(param::get_param_normalized(id, got), param::get_param_normalized(id, want), 1e-6f) << "id " << id;
  }
}

TEST(StateWriter, default_rack_is_version_two_with_pinned_bytes) {
  const Bytes payload = state::state_writer(param::default_rack_state());
  // 4 bytes of tag, 2 of version, 1 of chain count, 12 of chain and 102 values of 4 bytes: 19 +
  // 408 = 427.
  ASSERT_EQ(payload.size(), 427u);
  const Bytes header = {0x52, 0x4B, 0x30, 0x31, 0x02, 0x00, 0x0C, 0x00, 0x01, 0x04,
                        0x09, 0x02, 0x0A, 0x03, 0x05, 0x06, 0x07, 0x08, 0x0B};
  EXPECT_EQ(Bytes(payload.begin(), payload.begin() + 19), header);
  struct Pin {
    std::uint32_t id;
    std::uint32_t bits;
  };
  // Values are pinned as raw bits and not with a tolerance, so that even a change in the last bit
  // of a conversion is noticed. 0x3F800000, for example, is exactly 1.0.
  const Pin pins[] = {{0, 0x00000000},  {1, 0x3E99999A},  {4, 0x3F800000},  {16, 0x3F800000}, {29, 0x3F800000},
                      {48, 0x3F800000}, {56, 0x3F2AAAAB}, {57, 0x3F800000}, {58, 0x00000000}, {98, 0x3F79A9E2},
                      {99, 0x3EF020AA}, {100, 0},         {101, 0}};
  for (const Pin& pin : pins) {
    EXPECT_EQ(std::bit_cast<std::uint32_t>(value_at(payload, 19, pin.id)), pin.bits) << "id " << pin.id;
  }
  test::MemoryStream stream;
  EXPECT_EQ(state::write_state_stream(&stream, payload), abi::kResultOk);
  // The stream adds 4 bytes of length to the 427. That length, 0x01AB, shows up below with its low
  // byte first.
  ASSERT_EQ(stream.bytes.size(), 431u);
  EXPECT_EQ(Bytes(stream.bytes.begin(), stream.bytes.begin() + 4), (Bytes{0xAB, 0x01, 0x00, 0x00}));
}

// Racks that need each version, with the blob the format table gives for
// them; the writer must pick that version and write those bytes, and the
// reader must restore the rack from them.
struct VersionCase {
  std::uint16_t version;
  param::RackState rack;
};

// Builds the cases on one rack that keeps growing, so each edit stays in force for the later cases
// and their order matters. Each step adds the one thing that the version before cannot hold.
std::vector<VersionCase> version_cases() {
  std::vector<VersionCase> cases;
  auto r = param::default_rack_state();
  rack::rack_module(r, ModuleKind::kGate).enabled = true;
  r.level_db = -6.0f;
  rack::rack_chain_swap(r.chain, ModuleKind::kComp, ModuleKind::kDrive);
  cases.push_back({2, r});
  r.guard.mode = param::GuardMode::kTruePeak;
  cases.push_back({3, r});
  // Back to live from here on. Version 3 does not accept a live guard byte, so the cases from 4
  // upward also show that later versions do.
  r.guard.mode = param::GuardMode::kLive;
  rack::rack_chain_insert(r, ModuleKind::kDynamicEq);
  nudge(r, ModuleKind::kDynamicEq, 1);
  cases.push_back({4, r});
  rack::rack_chain_insert(r, ModuleKind::kExpander);
  cases.push_back({5, r});
  rack::rack_chain_insert(r, ModuleKind::kAcousticRoom);
  nudge(r, ModuleKind::kAcousticRoom, 3);
  cases.push_back({6, r});
  // An altered control alone is enough to raise the version here; no module is inserted, and the
  // same goes for the envelope in the next step.
  nudge(r, ModuleKind::kOctave, 2);
  cases.push_back({7, r});
  nudge(r, ModuleKind::kEnvelope, 6);
  cases.push_back({8, r});
  rack::rack_chain_insert(r, ModuleKind::kStereoImage);
  cases.push_back({9, r});
  // Done at the end on the finished copies, so that the racks compared later already have the form
  // the reader should return.
  for (auto& c : cases) param::sanitize_rack_state(c.rack);
  return cases;
}

TEST(StateWriter, picks_the_oldest_version_that_holds_the_rack) {
  for (const auto& c : version_cases()) {
    SCOPED_TRACE(c.version);
    EXPECT_EQ(state::state_version_for(c.rack), c.version);
    const Bytes payload = state::state_writer(c.rack);
    const std::size_t chain_length = rack::rack_chain_kinds(c.rack.chain).size();
    const std::size_t n = state::state_param_count(c.version);
    // The fixed 7 bytes, one per module in the chain, one guard byte from version 3 on, and 4 per
    // parameter. The number of parameters depends on the version.
    EXPECT_EQ(payload.size(), 7 + chain_length + (c.version > 2 ? 1 : 0) + 4 * n);
    // The guard byte is 1 for true peak and 0 for live; version 2 has none.
    const std::optional<std::uint8_t> guard =
        c.version > 2 ? std::optional<std::uint8_t>(c.rack.guard.mode == param::GuardMode::kTruePeak) : std::nullopt;
    EXPECT_EQ(payload, hand_blob(c.version, chain_bytes(c.rack), guard, c.rack, n));
  }
  auto r = param::default_rack_state();
  rack::rack_chain_insert(r, ModuleKind::kStereoImage);
  EXPECT_EQ(state::state_writer(r).size(), 805u);  // 7 + 13 + 1 + 784
  r = param::default_rack_state();
  r.guard.mode = param::GuardMode::kTruePeak;
  // One byte more than the default rack's 427: version 3 adds the guard byte but carries the same
  // 102 values.
  EXPECT_EQ(state::state_writer(r).size(), 428u);
  // A NaN in the envelope's late controls counts as changed.
  r = param::default_rack_state();
  // Matters because a NaN does not compare like other numbers. If it passed for unchanged, an
  // older version would be chosen and the control would be dropped without notice.
  rack::rack_module(r, ModuleKind::kEnvelope).values[24] = std::numeric_limits<float>::quiet_NaN();
  EXPECT_EQ(state::state_version_for(r), 8);
}

// Feeds the reader payloads that the writer had no part in, so it is tested against the format and
// not against the writer's habits.
TEST(StateReader, restores_golden_blobs_of_every_version) {
  const auto defaults = param::default_rack_state();
  for (const auto& c : version_cases()) {
    SCOPED_TRACE(c.version);
    const std::optional<std::uint8_t> guard =
        c.version > 2 ? std::optional<std::uint8_t>(c.rack.guard.mode == param::GuardMode::kTruePeak) : std::nullopt;
    const auto got = state::state_reader(
        hand_blob(c.version, chain_bytes(c.rack), guard, c.rack, state::state_param_count(c.version)), defaults);
    ASSERT_TRUE(got.has_value()) << got.error();
    expect_same_rack(*got, c.rack);
  }
  // Version 1: no chain and no guard byte; the default chain is restored.
  auto v1 = defaults;
  rack::rack_module(v1, ModuleKind::kGate).enabled = true;
  v1.level_db = 3.0f;
  // The current rack gets another chain and guard mode on purpose. The result must equal v1, so
  // this shows that both come from the defaults and do not linger from the current rack.
  auto current = defaults;
  rack::rack_chain_swap(current.chain, ModuleKind::kComp, ModuleKind::kDrive);
  current.guard.mode = param::GuardMode::kTruePeak;
  // Version 1 has the same 102 values as version 2, and they follow right after the 6 bytes of tag
  // and version.
  const auto got = state::state_reader(hand_blob(1, {}, std::nullopt, v1, 102), current);
  ASSERT_TRUE(got.has_value()) << got.error();
  expect_same_rack(*got, v1);
}

TEST(StateReader, old_versions_reset_what_they_cannot_carry) {
  // The current rack has every later module and late control changed; a
  // version-4 blob keeps dynamic-eq from the blob and resets the rest.
  auto current = param::default_rack_state();
  nudge(current, ModuleKind::kExpander, 0);
  nudge(current, ModuleKind::kAcousticRoom, 0);
  nudge(current, ModuleKind::kStereoImage, 0);
  nudge(current, ModuleKind::kOctave, 5);
  nudge(current, ModuleKind::kEnvelope, 20);
  auto source = param::default_rack_state();
  nudge(source, ModuleKind::kDynamicEq, 2);
  // Version 4 holds 116 values, the 102 of version 2 and 14 more. The dynamic-eq values are in
  // there although the module is not in the source's chain.
  const auto got = state::state_reader(hand_blob(4, chain_bytes(source), 0, source, 116), current);
  ASSERT_TRUE(got.has_value()) << got.error();
  for (const auto kind : {ModuleKind::kExpander, ModuleKind::kAcousticRoom, ModuleKind::kStereoImage}) {
    EXPECT_EQ(rack::rack_module(*got, kind), rack::default_module_block(kind));
  }
  EXPECT_EQ(rack::rack_module(*got, ModuleKind::kOctave), rack::default_module_block(ModuleKind::kOctave));
  EXPECT_EQ(rack::rack_module(*got, ModuleKind::kEnvelope), rack::default_module_block(ModuleKind::kEnvelope));
  // Must be the source's value and not the default, which proves that the resets above did not
  // also sweep away what the blob does carry.
  EXPECT_EQ(rack::rack_module(*got, ModuleKind::kDynamicEq).values[2],
            rack::rack_module(source, ModuleKind::kDynamicEq).values[2]);
  // Late-module controls at their normalized default take the catalogue
  // default exactly.
  EXPECT_EQ(rack::rack_module(*got, ModuleKind::kDynamicEq).values[1],
            rack::default_module_block(ModuleKind::kDynamicEq).values[1]);
}

TEST(StateReader, short_version_two_blob_fills_missing_ids) {
  auto current = param::default_rack_state();
  for (std::uint32_t id = 50; id < 102; ++id) {
    // Fills the part that the blob leaves out with values that can be told from the defaults; id
    // 56 gets one of its own, so a mix-up with its neighbours would show.
    param::set_param_normalized(id, current, id == 56 ? 0.9f : 0.3f);
  }
  // Has to come before the comparison below, which is exact: the kept values are compared with
  // this rack as it stands after cleaning.
  param::sanitize_rack_state(current);
  const auto defaults = param::default_rack_state();
  const auto got = state::state_reader(hand_blob(2, chain_bytes(defaults), std::nullopt, defaults, 50), current);
  ASSERT_TRUE(got.has_value()) << got.error();
  // The blob stops after ids 0 to 49. The missing ids 50 to 61 keep the values of the current
  // rack, while 62 to 101 go back to their defaults.
  for (std::uint32_t id = 50; id < 62; ++id) {
    EXPECT_EQ(param::get_param_normalized(id, *got), param::get_param_normalized(id, current)) << id;
  }
  for (std::uint32_t id = 62; id < 102; ++id) {
    EXPECT_NEAR(param::get_param_normalized(id, *got), param::default_param_normalized(id), 1e-6f) << id;
  }
}

TEST(StateReader, refuses_broken_blobs_with_their_sentence) {
  const auto defaults = param::default_rack_state();
  const Bytes chain = chain_bytes(defaults);
  const Bytes v2 = state::state_writer(defaults);
  // Varies version, chain, guard byte and number of values independently over the default rack, so
  // that a case can break one rule and keep the others.
  auto with_chain = [&](std::uint16_t version, Bytes c, std::optional<std::uint8_t> guard, std::size_t n) {
    return hand_blob(version, c, guard, defaults, n);
  };
  Bytes comp_twice = chain;
  // Overwrites another module with comp, so the count remains right and the repetition is the one
  // thing left to object to.
  comp_twice[5] = k(ModuleKind::kComp);
  Bytes with_image = chain;
  with_image.push_back(k(ModuleKind::kStereoImage));
  Bytes with_dyn_eq = chain;
  with_dyn_eq.push_back(k(ModuleKind::kDynamicEq));
  Bytes seventeen = {'R', 'K', '0', '1', 2, 0, 17};
  // Long enough for 17 slots and 102 values of 4 bytes, so the blob cannot be refused for being
  // short; the declared count must be the reason.
  seventeen.resize(7 + 17 + 408);
  // Declares 12 modules and ends after 3.
  Bytes cut_chain = {'R', 'K', '0', '1', 2, 0, 12, 0, 1, 4};
  Bytes wrong_tag = v2;
  wrong_tag[3] = '2';
  Bytes newer = v2;
  // Sets the low version byte to 10, one above the newest version the writer uses; 0 below it
  // tests the other end.
  newer[4] = 10;
  Bytes zero = v2;
  zero[4] = 0;
  Bytes v4_short = with_chain(4, chain, 0, 116);
  // A single missing byte makes the last value incomplete, the smallest cut that must be noticed.
  v4_short.resize(v4_short.size() - 1);
  struct Case {
    const char* name;
    Bytes payload;
    std::string sentence;
  };
  // Sentences are compared word for word, so the order of the reader's checks counts as well: a
  // blob has to fail at the intended one first. The case without a guard byte carries no values
  // for that reason, since the first byte of a value would otherwise be taken for the guard.
  const Case cases[] = {
      {"too short", {'R', 'K', '0', '1', 2}, "state is too short to be a Rumble Kiln rack"},
      {"wrong tag", wrong_tag, "state does not start with the Rumble Kiln tag"},
      {"format 0", zero, "state format 0 is not supported"},
      {"newer format", newer, "state format 10 is newer than this build supports"},
      {"no chain header", {'R', 'K', '0', '1', 2, 0}, "state is truncated before the rack chain header"},
      {"too many slots", seventeen, "state declares 17 rack slots, more than this build supports"},
      {"truncated chain", cut_chain, "state is truncated inside the rack chain"},
      {"unknown slot", with_chain(2, {0, 16}, std::nullopt, 102), "state references unknown rack module slot 16"},
      {"repeated module", with_chain(2, comp_twice, std::nullopt, 102), "state repeats rack module comp in the chain"},
      {"missing guard byte", with_chain(3, chain, std::nullopt, 0),
       "state has a missing or unsupported master guard mode"},
      {"live guard in version 3", with_chain(3, chain, 0, 102), "state has a missing or unsupported master guard mode"},
      {"guard byte 2", with_chain(6, chain, 2, 152), "state has a missing or unsupported master guard mode"},
      {"truncated parameters", v4_short, "state format 4 is truncated inside its parameters"},
      {"stereo image in version 5", with_chain(5, with_image, 0, 133),
       "state requires a Stereo Image payload for that module"},
      {"dynamic eq in version 3", with_chain(3, with_dyn_eq, 1, 102),
       std::string("state requires a ") +
           std::string(catalogue::module_descriptor(ModuleKind::kDynamicEq).display_name) + " payload for that module"},
  };
  for (const Case& c : cases) {
    const auto got = state::state_reader(c.payload, defaults);
    ASSERT_FALSE(got.has_value()) << c.name;
    EXPECT_EQ(got.error(), c.sentence) << c.name;
  }
}

// The blob is binary: bytes that would nest 80 000 deep as text are refused
// by the tag check like any other foreign bytes, at once.
TEST(StateReader, refuses_deeply_nested_text_as_foreign_bytes) {
  const auto defaults = param::default_rack_state();
  for (const std::string& text : rk_test::deeply_nested_values()) {
    const Bytes payload(text.begin(), text.end());
    // Two results are nested here: the outer one is empty if the reader did not finish in time,
    // the inner one holds the reader's own answer.
    const auto got = rk_test::finishes_within([&] { return state::state_reader(payload, defaults); });
    ASSERT_TRUE(got.has_value());
    ASSERT_FALSE(got->has_value());
    EXPECT_EQ(got->error(), "state does not start with the Rumble Kiln tag");
  }
}

TEST(StateReader, accepts_what_the_format_allows) {
  const auto defaults = param::default_rack_state();
  // Version 4 with a live guard byte; trailing bytes ignored.
  Bytes v4 = hand_blob(4, chain_bytes(defaults), 0, defaults, 116);
  // The values of the version end before these five bytes, so a blob may be longer than needed but
  // not shorter.
  v4.insert(v4.end(), {1, 2, 3, 4, 5});
  auto got = state::state_reader(v4, defaults);
  ASSERT_TRUE(got.has_value()) << got.error();
  EXPECT_EQ(got->guard.mode, param::GuardMode::kLive);
  // Without the stereo image in its chain a version-5 blob is read.
  EXPECT_TRUE(state::state_reader(hand_blob(5, chain_bytes(defaults), 1, defaults, 133), defaults).has_value());
  // Non-finite values: the guard's default, 0 elsewhere.
  Bytes v2 = state::state_writer(defaults);
  // Overwrites one value in place. 19 is the header of the default rack in version 2: 7 fixed
  // bytes and 12 modules.
  const auto put = [&](std::uint32_t id, float f) { std::memcpy(v2.data() + 19 + 4 * id, &f, 4); };
  put(1, std::numeric_limits<float>::quiet_NaN());
  put(56, std::numeric_limits<float>::infinity());
  put(98, std::numeric_limits<float>::quiet_NaN());
  got = state::state_reader(v2, defaults);
  ASSERT_TRUE(got.has_value()) << got.error();
  // Replaced by a normalized 0 and not by the default, which for id 1 is a different value, as the
  // pinned bytes above show.
  EXPECT_EQ(param::get_param_normalized(1, *got), 0.0f);
  EXPECT_TRUE(std::isfinite(got->level_db));
  EXPECT_NEAR(param::get_param_normalized(98, *got), param::default_param_normalized(98), 1e-6f);
}

TEST(StateStream, frames_through_short_reads_and_writes) {
  const Bytes payload = state::state_writer(param::default_rack_state());
  test::MemoryStream stream;
  // No write takes more than 7 bytes, so the writer must go on from the reported count until the
  // whole payload is out.
  stream.max_chunk = 7;
  ASSERT_EQ(state::write_state_stream(&stream, payload), abi::kResultOk);
  stream.max_chunk = 1;
  stream.read_result = abi::kResultFalse;  // some hosts answer 1 on a partial read
  const auto read = state::read_state_stream(&stream);
  ASSERT_TRUE(read.has_value());
  EXPECT_EQ(*read, payload);
  // The 4 bytes of length and the 427 of payload are used up exactly, with nothing read beyond the
  // frame.
  EXPECT_EQ(stream.position, 431u);

  // A length of zero is a valid frame: the result is present but empty, unlike the missing result
  // of a failed read.
  test::MemoryStream empty = test::framed({});
  const auto none = state::read_state_stream(&empty);
  ASSERT_TRUE(none.has_value());
  EXPECT_TRUE(none->empty());
}

TEST(StateStream, refuses_bad_streams) {
  const Bytes payload = state::state_writer(param::default_rack_state());
  test::MemoryStream huge(Bytes{0x70, 0x11, 0x01, 0x00});  // 70000
  // Supplies all 70000 announced bytes, so the refusal must come from the length itself and not
  // from a stream that runs out.
  huge.bytes.resize(4 + 70000);
  EXPECT_FALSE(state::read_state_stream(&huge).has_value());
  EXPECT_EQ(huge.position, 4u);  // no payload byte read

  test::MemoryStream broken = test::framed(payload);
  // Lets the length and the first part of the payload through and fails in the middle; the part
  // already read must not be returned.
  broken.fail_at = 100;
  EXPECT_FALSE(state::read_state_stream(&broken).has_value());

  test::MemoryStream truncated = test::framed(payload);
  // Of 431 bytes 200 remain. A reader that just waited for more would loop here for good, so a
  // read of 0 bytes has to count as the end.
  truncated.bytes.resize(200);  // the stream runs dry: 0 bytes read
  EXPECT_FALSE(state::read_state_stream(&truncated).has_value());

  test::MemoryStream bad_result = test::framed(payload);
  // The bytes do arrive, but this code is an error, unlike the false that the short-read test
  // above expects to be tolerated.
  bad_result.read_result = abi::kInvalidArgument;
  EXPECT_FALSE(state::read_state_stream(&bad_result).has_value());
  EXPECT_FALSE(state::read_state_stream(nullptr).has_value());

  test::MemoryStream sink;
  EXPECT_EQ(state::write_state_stream(nullptr, payload), abi::kInvalidArgument);
  // One byte over 65536 is turned down before the length is written, which is why the sink must
  // still be empty afterwards.
  EXPECT_EQ(state::write_state_stream(&sink, Bytes(65537)), abi::kInvalidArgument);
  EXPECT_TRUE(sink.bytes.empty());
  // The stream now gives out partway, and its failure has to reach the caller as false, not as an
  // invalid argument.
  sink.fail_at = 50;
  EXPECT_EQ(state::write_state_stream(&sink, payload), abi::kResultFalse);
}

}  // namespace
}  // namespace rumble_kiln::plugin
