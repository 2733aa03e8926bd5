/*
 * Tests the rack state and the operations on it: defaults, repair of bad values, editing of the
 * module chain, access to controls by key, and the questions asked of a rack, such as whether it
 * has a tail. Chain membership and a module's enabled flag are separate pieces of state, and many
 * checks are about which operation touches which. Chain edits report through their return value
 * whether the order changed. Expected chains are written as the modules' numeric kinds, in the
 * order chain_of reads them.
 */
#include "rumble-kiln-engine/domain/rack/rack_state.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "tools/test-support/alloc_guard.hpp"

namespace {

using namespace engine::domain::rack;
using engine::domain::catalogue::module_descriptor;
using K = ModuleKind;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// Goes through rack_chain_kinds, so entries beyond the chain's length do not show up in the
// result.
std::vector<int> chain_of(const RackChain& chain) {
  std::vector<int> out;
  for (const auto kind : rack_chain_kinds(chain)) out.push_back(static_cast<int>(kind));
  return out;
}

// Returns the raw slot, so a test can store values that set_module_control would clamp. The key
// must exist: EXPECT_TRUE records a failure but does not stop, and the index is dereferenced
// regardless.
float& control(RackState& rack, K kind, std::string_view key) {
  const auto index = engine::domain::catalogue::module_param_index(module_descriptor(kind), key);
  EXPECT_TRUE(index.has_value()) << key;
  return rack_module(rack, kind).values[*index];
}

TEST(RackState, default_rack) {
  const RackState rack = default_rack_state();
  EXPECT_EQ(chain_of(rack.chain), (std::vector<int>{0, 1, 4, 9, 2, 10, 3, 5, 6, 7, 8, 11}));
  // The places past the twelve used ones hold the remaining kinds in order, each equal to its own
  // index.
  for (std::size_t i = 12; i < 16; ++i) {
    EXPECT_EQ(static_cast<int>(rack.chain.kinds[i]), static_cast<int>(i));
  }
  for (std::size_t k = 0; k < kModuleCount; ++k) {
    // Comp, eq, cab and preamp are the modules that start switched on.
    const bool on = k == 1 || k == 3 || k == 6 || k == 10;
    EXPECT_EQ(rack.modules[k].enabled, on) << k;
    const auto& module = module_descriptor(static_cast<K>(k));
    for (std::size_t i = 0; i < kModuleValueSlots; ++i) {
      // Slots beyond a module's last control exist but belong to no control; they start at zero.
      const float expected = i < module.controls.size() ? module.controls[i].default_value : 0.0f;
      EXPECT_EQ(rack.modules[k].values[i], expected) << module.id << " " << i;
    }
  }
  EXPECT_EQ(rack.level_db, 0.0f);
  EXPECT_TRUE(rack.limiter);
  EXPECT_EQ(rack.guard.ceiling_db, -0.445528f);
  EXPECT_EQ(rack.guard.release_ms, 60.0f);
  EXPECT_EQ(rack.guard.hold_ms, 0.0f);
  EXPECT_EQ(rack.guard.adaptive_percent, 0.0f);
  EXPECT_EQ(rack.guard.mode, fx_core::output::PeakGuardMode::kLive);

  RackState sanitized = rack;
  sanitize_rack_state(sanitized);
  EXPECT_EQ(sanitized, rack);
  // Compares the raw bytes, so the places past the chain's length count as well: sanitising a rack
  // that is already in order must not rewrite them.
  EXPECT_EQ(std::memcmp(&sanitized.chain, &rack.chain, sizeof rack.chain), 0);
}

TEST(RackState, sanitize_repairs_everything_it_owns_and_nothing_else) {
  RackState rack = default_rack_state();
  // Cleared first, so that only the five entries written below are in play. With repeats dropped
  // and first places kept, eq, eq, comp, eq, gate becomes eq, comp, gate, or 3, 1, 0.
  rack.chain = RackChain{};
  const K order[] = {K::kEq, K::kEq, K::kComp, K::kEq, K::kGate};
  for (std::size_t i = 0; i < 5; ++i) rack.chain.kinds[i] = order[i];
  rack.chain.length = 5;
  control(rack, K::kGate, "threshold") = kNaN;
  // Both out of range and between steps: the mode ends at its upper limit of 1, just as a delay
  // time of 5000 ends at 1200.
  control(rack, K::kGate, "mode") = 2.6f;
  control(rack, K::kDelay, "time") = 5000.0f;
  control(rack, K::kChorus, "voices") = -std::numeric_limits<float>::infinity();
  rack_module(rack, K::kGate).values[24] = 7.0f;  // unused slot: untouched
  rack_module(rack, K::kReverb).enabled = true;   // flags: untouched
  // The guard shows both repairs: NaN gives the default ceiling, while finite values go to the
  // nearest limit, so a release of 0 becomes 5 and a hold of 1e9 becomes 100.
  rack.guard.ceiling_db = kNaN;
  rack.guard.release_ms = 0.0f;
  rack.guard.hold_ms = 1e9f;
  rack.guard.adaptive_percent = -5.0f;
  rack.level_db = kNaN;

  sanitize_rack_state(rack);
  EXPECT_EQ(chain_of(rack.chain), (std::vector<int>{3, 1, 0}));
  EXPECT_EQ(control(rack, K::kGate, "threshold"), -62.0f);
  EXPECT_EQ(control(rack, K::kGate, "mode"), 1.0f);
  EXPECT_EQ(control(rack, K::kDelay, "time"), 1200.0f);
  EXPECT_EQ(control(rack, K::kChorus, "voices"), 2.0f);
  EXPECT_EQ(rack_module(rack, K::kGate).values[24], 7.0f);
  EXPECT_TRUE(rack_module(rack, K::kReverb).enabled);
  EXPECT_EQ(rack.guard.ceiling_db, -0.445528f);
  EXPECT_EQ(rack.guard.release_ms, 5.0f);
  EXPECT_EQ(rack.guard.hold_ms, 100.0f);
  EXPECT_EQ(rack.guard.adaptive_percent, 0.0f);
  EXPECT_EQ(rack.level_db, 0.0f);

  // The level runs from -24 to 12, and a value inside that range passes through unchanged.
  for (const auto& [in, out] : {std::pair{50.0f, 12.0f}, {-30.0f, -24.0f}, {-3.5f, -3.5f}}) {
    rack.level_db = in;
    sanitize_rack_state(rack);
    EXPECT_EQ(rack.level_db, out);
  }
}

// One insertion into the default chain. The kinds in removed_first are taken out beforehand,
// changed is the expected return value, and chain is the order expected afterwards.
struct InsertCase {
  const char* name;
  std::vector<K> removed_first;
  K kind;
  bool changed;
  std::vector<int> chain;
};

// Each of the four extra modules has a neighbour that fixes its place: the stereo image goes
// directly before the limiter, the others directly after eq, gate or reverb. If that neighbour is
// missing, the module goes to the end. A base module has no such place: the chorus, once removed,
// comes back behind the limiter.
TEST(RackChain, insert_goes_to_home_position) {
  const std::vector<InsertCase> cases = {
      {"stereo-image before limiter", {}, K::kStereoImage, true, {0, 1, 4, 9, 2, 10, 3, 5, 6, 7, 8, 15, 11}},
      {"dynamic-eq after eq", {}, K::kDynamicEq, true, {0, 1, 4, 9, 2, 10, 3, 12, 5, 6, 7, 8, 11}},
      {"expander after gate", {}, K::kExpander, true, {0, 13, 1, 4, 9, 2, 10, 3, 5, 6, 7, 8, 11}},
      {"acoustic-room after reverb", {}, K::kAcousticRoom, true, {0, 1, 4, 9, 2, 10, 3, 5, 6, 7, 8, 14, 11}},
      {"no eq: dynamic-eq at end", {K::kEq}, K::kDynamicEq, true, {0, 1, 4, 9, 2, 10, 5, 6, 7, 8, 11, 12}},
      {"no gate: expander at end", {K::kGate}, K::kExpander, true, {1, 4, 9, 2, 10, 3, 5, 6, 7, 8, 11, 13}},
      {"no reverb: acoustic-room at end",
       {K::kReverb},
       K::kAcousticRoom,
       true,
       {0, 1, 4, 9, 2, 10, 3, 5, 6, 7, 11, 14}},
      {"no limiter: stereo-image at end", {K::kLimiter}, K::kStereoImage, true, {0, 1, 4, 9, 2, 10, 3, 5, 6, 7, 8, 15}},
      {"base module back at the end", {K::kChorus}, K::kChorus, true, {0, 1, 4, 9, 2, 10, 3, 6, 7, 8, 11, 5}},
      {"already present: only enabled", {}, K::kDelay, false, {0, 1, 4, 9, 2, 10, 3, 5, 6, 7, 8, 11}},
  };
  for (const auto& c : cases) {
    RackState rack = default_rack_state();
    for (const K k : c.removed_first) ASSERT_TRUE(rack_chain_remove(rack.chain, k));
    // Switched off beforehand, so the last check proves that inserting sets the flag, even where
    // the module was already present and the call returns false.
    rack_module(rack, c.kind).enabled = false;
    EXPECT_EQ(rack_chain_insert(rack, c.kind), c.changed) << c.name;
    EXPECT_EQ(chain_of(rack.chain), c.chain) << c.name;
    EXPECT_TRUE(rack_module(rack, c.kind).enabled) << c.name;
  }
}

TEST(RackChain, insert_into_full_chain_changes_nothing) {
  // Sixteen entries without stereo-image (gate twice, as an unsanitised rack
  // can hold): there is no room, so nothing changes, not even the flag.
  RackState rack = default_rack_state();
  for (std::size_t i = 0; i < 15; ++i) rack.chain.kinds[i] = static_cast<K>(i);
  rack.chain.kinds[15] = K::kGate;
  rack.chain.length = 16;
  const RackState before = rack;
  EXPECT_FALSE(rack_chain_insert(rack, K::kStereoImage));
  EXPECT_EQ(rack, before);
  EXPECT_FALSE(rack_module(rack, K::kStereoImage).enabled);
}

// A length beyond the capacity must not lead to reads past the array. Each operation here has to
// treat 200 as 16.
TEST(RackChain, length_above_sixteen_reads_as_sixteen) {
  RackChain chain;
  for (std::size_t i = 0; i < 16; ++i) chain.kinds[i] = static_cast<K>(15 - i);
  chain.length = 200;
  EXPECT_EQ(rack_chain_kinds(chain).size(), 16u);
  EXPECT_TRUE(rack_chain_contains(chain, K::kGate));
  EXPECT_FALSE(rack_chain_append(chain, K::kGate));
  RackState rack = default_rack_state();
  rack.chain = chain;
  rack_module(rack, K::kStereoImage).enabled = false;
  EXPECT_FALSE(rack_chain_insert(rack, K::kStereoImage));  // already present
  EXPECT_TRUE(rack_module(rack, K::kStereoImage).enabled);
  // The kinds were stored in reverse, so the stereo image sits at index 0. Position 99 is limited
  // to the last index, 15, and that is where it ends up.
  EXPECT_TRUE(rack_chain_move(chain, K::kStereoImage, 99));
  EXPECT_EQ(static_cast<int>(chain.kinds[15]), 15);
  RackChain deduped = chain;
  dedupe_rack_chain(deduped);
  EXPECT_EQ(deduped.length, 16);
  RackChain shorter = chain;
  shorter.length = 16;
  // Lengths of 200 and 16 describe the same chain, so equality must not compare the raw field.
  EXPECT_TRUE(rack_chains_equal(chain, shorter));
  EXPECT_TRUE(rack_chain_remove(chain, K::kGate));
  // Counted down from 16, not from the stored 200.
  EXPECT_EQ(chain.length, 15);
}

TEST(RackChain, move_swap_remove) {
  RackChain chain = default_rack_state().chain;
  // The position is the module's index in the resulting chain. Here 99 is limited to 11, so the
  // gate goes from first to last and the others close up.
  EXPECT_TRUE(rack_chain_move(chain, K::kGate, 99));
  EXPECT_EQ(chain_of(chain), (std::vector<int>{1, 4, 9, 2, 10, 3, 5, 6, 7, 8, 11, 0}));
  EXPECT_FALSE(rack_chain_move(chain, K::kGate, 11));        // already there
  EXPECT_FALSE(rack_chain_move(chain, K::kGate, 50));        // clamps to 11
  EXPECT_FALSE(rack_chain_move(chain, K::kStereoImage, 0));  // absent
  EXPECT_TRUE(rack_chain_move(chain, K::kGate, 2));
  EXPECT_EQ(chain_of(chain), (std::vector<int>{1, 4, 0, 9, 2, 10, 3, 5, 6, 7, 8, 11}));

  // Swapping a module with itself, or with one that is not in the chain, changes nothing and says
  // so.
  EXPECT_FALSE(rack_chain_swap(chain, K::kComp, K::kComp));
  EXPECT_FALSE(rack_chain_swap(chain, K::kComp, K::kExpander));
  EXPECT_TRUE(rack_chain_swap(chain, K::kComp, K::kLimiter));
  EXPECT_EQ(chain_of(chain), (std::vector<int>{11, 4, 0, 9, 2, 10, 3, 5, 6, 7, 8, 1}));

  EXPECT_TRUE(rack_chain_remove(chain, K::kEnvelope));
  EXPECT_FALSE(rack_chain_remove(chain, K::kEnvelope));
  EXPECT_EQ(chain_of(chain), (std::vector<int>{11, 4, 0, 2, 10, 3, 5, 6, 7, 8, 1}));

  RackState rack = default_rack_state();
  // rack_chain_remove receives the chain alone and so cannot reach the flags;
  // rack_chain_remove_and_disable takes the whole rack for that reason.
  EXPECT_TRUE(rack_chain_remove(rack.chain, K::kComp));
  EXPECT_TRUE(rack_module(rack, K::kComp).enabled);  // flag kept
  EXPECT_TRUE(rack_chain_remove_and_disable(rack, K::kEq));
  EXPECT_FALSE(rack_module(rack, K::kEq).enabled);
}

TEST(RackChain, from_kinds_and_dedupe) {
  const K repeated[] = {K::kEq, K::kEq, K::kComp, K::kEq, K::kGate};
  const RackChain chain = rack_chain_from_kinds(repeated);
  EXPECT_EQ(chain_of(chain), (std::vector<int>{3, 1, 0}));
  EXPECT_EQ(chain.length, 3);

  // Thirty-two entries naming sixteen kinds, starting 15, 0, 14, 2, 13, 1. Repeats have to be
  // dropped before the capacity is applied: the first sixteen entries hold only eleven different
  // kinds, so stopping there would lose five.
  std::vector<K> all;
  for (int i = 15; i >= 0; --i) {
    all.push_back(static_cast<K>(i));
    all.push_back(static_cast<K>(i % 3));
  }
  std::vector<int> first_seen;
  for (const K k : all) {
    const int v = static_cast<int>(k);
    if (std::find(first_seen.begin(), first_seen.end(), v) == first_seen.end()) {
      first_seen.push_back(v);
    }
  }
  EXPECT_EQ(chain_of(rack_chain_from_kinds(all)), first_seen);
  EXPECT_EQ(rack_chain_from_kinds({}).length, 0);

  RackChain dup;
  const K raw[] = {K::kDelay, K::kGate, K::kDelay, K::kGate, K::kCab};
  std::copy(std::begin(raw), std::end(raw), dup.kinds.begin());
  dup.length = 5;
  // Works in place: the entries kept move up to close the gaps, and the length falls from 5 to 3.
  dedupe_rack_chain(dup);
  EXPECT_EQ(chain_of(dup), (std::vector<int>{7, 0, 6}));
}

// Setting by key clamps and rounds: a ratio of 50 is stored as 10, and 0.7 for the listen switch
// becomes 1. An unknown key, including one in the wrong case, is reported by false or an empty
// optional.
TEST(RackState, module_controls_by_key) {
  RackState rack = default_rack_state();
  const auto& comp = module_descriptor(K::kComp);
  auto& values = rack_module(rack, K::kComp).values;
  EXPECT_TRUE(set_module_control(values, comp, "ratio", 50.0f));
  EXPECT_EQ(module_param_value(values, comp, "ratio"), 10.0f);
  EXPECT_FALSE(set_module_control(values, comp, "Ratio", 2.0f));
  EXPECT_EQ(module_param_value(values, comp, "Ratio"), std::nullopt);
  EXPECT_TRUE(set_module_control(values, comp, "listen", 0.7f));
  EXPECT_EQ(module_param_value(values, comp, "listen"), 1.0f);
}

// A base module counts as in use even when it is out of the chain. An extra one does so when it is
// in the chain, switched on, or holds a value that differs from its default; each of the copies
// below sets just one of these.
TEST(RackState, module_in_use) {
  RackState rack = default_rack_state();
  ASSERT_TRUE(rack_chain_remove(rack.chain, K::kLimiter));
  EXPECT_TRUE(rack_module_in_use(rack, K::kLimiter));  // base module
  EXPECT_FALSE(rack_module_in_use(rack, K::kStereoImage));
  EXPECT_FALSE(rack_module_in_use(rack, K::kDynamicEq));

  RackState edited = rack;
  control(edited, K::kStereoImage, "width") = 1.5f;
  EXPECT_TRUE(rack_module_in_use(edited, K::kStereoImage));
  edited = rack;
  rack_module(edited, K::kStereoImage).enabled = true;
  EXPECT_TRUE(rack_module_in_use(edited, K::kStereoImage));
  edited = rack;
  // All value slots are compared, not only those that belong to a control.
  rack_module(edited, K::kStereoImage).values[20] = kNaN;  // unused slot
  EXPECT_TRUE(rack_module_in_use(edited, K::kStereoImage));
  edited = rack;
  ASSERT_TRUE(rack_chain_append(edited.chain, K::kExpander));
  EXPECT_TRUE(rack_module_in_use(edited, K::kExpander));
}

TEST(RackState, addable_and_counts) {
  RackState rack = default_rack_state();
  const K menu[] = {K::kStereoImage, K::kDynamicEq, K::kExpander, K::kAcousticRoom, K::kGate};
  // The result keeps the menu's order and leaves out what the chain already holds, here the gate.
  auto addable = addable_modules(menu, rack.chain);
  EXPECT_EQ(addable, (std::vector<K>{K::kStereoImage, K::kDynamicEq, K::kExpander, K::kAcousticRoom}));
  EXPECT_EQ(rack_enabled_chain_count(rack), 4u);
  rack_chain_insert(rack, K::kDynamicEq);
  EXPECT_EQ(addable_modules(menu, rack.chain), (std::vector<K>{K::kStereoImage, K::kExpander, K::kAcousticRoom}));
  // Inserting also switches the module on, so the count rises along with the chain.
  EXPECT_EQ(rack_enabled_chain_count(rack), 5u);
  for (const K k : menu) rack_chain_insert(rack, k);
  EXPECT_TRUE(addable_modules(menu, rack.chain).empty());
}

// A tail needs a module that is both switched on and in the chain. For the envelope and the stereo
// image the settings decide as well, so the steps below change one thing at a time and ask again.
TEST(RackState, tail) {
  RackState rack = default_rack_state();
  EXPECT_FALSE(rack_has_tail(rack));
  rack_module(rack, K::kDelay).enabled = true;
  EXPECT_TRUE(rack_has_tail(rack));
  rack_chain_remove(rack.chain, K::kDelay);
  EXPECT_FALSE(rack_has_tail(rack));  // enabled but outside the chain

  RackState env = default_rack_state();
  rack_module(env, K::kEnvelope).enabled = true;
  EXPECT_FALSE(rack_has_tail(env));  // classic engine
  // With listen off the studio engine's tail depends on the blend; with listen on, the blend no
  // longer matters and the two key filters decide instead.
  control(env, K::kEnvelope, "engine") = 1.0f;
  EXPECT_TRUE(rack_has_tail(env));  // studio, listen off, blend 0.84
  control(env, K::kEnvelope, "blend") = 0.0f;
  EXPECT_FALSE(rack_has_tail(env));
  control(env, K::kEnvelope, "listen") = 1.0f;
  EXPECT_TRUE(rack_has_tail(env));  // listen on, key_hp 45
  control(env, K::kEnvelope, "key_hp") = 0.0f;
  control(env, K::kEnvelope, "key_lp") = 0.0f;
  EXPECT_FALSE(rack_has_tail(env));

  RackState img = default_rack_state();
  ASSERT_TRUE(rack_chain_insert(img, K::kStereoImage));
  // At 120 Hz the expected tail is 12 / 120 = 0.1 s, and a shelf gain other than zero doubles it
  // to 0.2 s. A width of 0 or a monitor setting of 1 brings it down to nothing.
  control(img, K::kStereoImage, "bass_freq") = 120.0f;
  struct {
    float width, monitor, shelf;
    double seconds;
  } cases[] = {
      {1.0f, 0.0f, 0.0f, 0.1}, {1.0f, 0.0f, 3.0f, 0.2}, {1.0f, 1.0f, 3.0f, 0.0},
      {0.0f, 0.0f, 3.0f, 0.0}, {1.0f, 2.0f, 0.0f, 0.1},
  };
  for (const auto& c : cases) {
    control(img, K::kStereoImage, "width") = c.width;
    control(img, K::kStereoImage, "monitor") = c.monitor;
    control(img, K::kStereoImage, "shelf_gain") = c.shelf;
    EXPECT_NEAR(stereo_image_tail_seconds(img), c.seconds, 1e-12);
    // Holds only because nothing else in this rack has a tail, so the stereo image alone decides
    // the answer.
    EXPECT_EQ(rack_has_tail(img), c.seconds > 0.0);
  }
  control(img, K::kStereoImage, "width") = 1.0f;
  control(img, K::kStereoImage, "monitor") = 0.0f;
  control(img, K::kStereoImage, "bass_freq") = 0.1f;   // floored at 0.25 Hz
  control(img, K::kStereoImage, "shelf_gain") = kNaN;  // counts as 0
  // The floor bounds the result: 12 / 0.25 = 48 s. Without it, 0.1 Hz would give 120 s.
  EXPECT_NEAR(stereo_image_tail_seconds(img), 48.0, 1e-9);
  rack_module(img, K::kStereoImage).enabled = false;
  EXPECT_EQ(stereo_image_tail_seconds(img), 0.0);
}

TEST(RackState, operations_do_not_allocate) {
  RackState rack = default_rack_state();
  // Collects the return values so that the calls have a visible use. The rack is built before the
  // guarded block, which leaves only the operations themselves under the check.
  bool sink = false;
  EXPECT_REALTIME_SAFE({
    sanitize_rack_state(rack);
    sink ^= rack_chain_insert(rack, K::kStereoImage);
    sink ^= rack_chain_move(rack.chain, K::kGate, 5);
    sink ^= rack_chain_swap(rack.chain, K::kComp, K::kEq);
    sink ^= rack_chain_remove(rack.chain, K::kStereoImage);
    sink ^= rack_has_tail(rack);
    sink ^= rack_module_in_use(rack, K::kExpander);
    dedupe_rack_chain(rack.chain);
  });
  (void)sink;
}

}  // namespace
