#pragma once
// ControlStore: the parameter state the host's GUI thread, the host's audio
// thread and the editor thread share without the audio thread ever waiting.
//
// - Two versioned words per host parameter (value and version change
//   together in one 64-bit atomic): the editor's side, which any thread may
//   write and writers resolve by version, and the processor's side, which
//   only the audio thread writes, under the engine lock, with plain stores
//   of the host's values as they came (sanitized when read, so the block
//   converts nothing twice). A parameter's value is that of the newer of its
//   two words, so a stale write loses either way.
// - Dirty flags the audio thread drains at the start of a block.
// - A pending whole state (host setState, preset loads) and the base rack
//   every snapshot starts from, each behind its own mutex (lock order: base,
//   then pending). The audio thread only ever tries a lock.
// - The latency reported to the host, and the last meter readings.
//
// Versions: the counter is 64 bits wide; a word keeps the low 32 bits of its
// version, which is read back relative to the counter. That is exact while a
// word's version lies within 2^31 of the counter, so a refresh runs every
// 2^28 versions: it folds the words into the base rack and raises every word
// older than 2^29 versions to about that age (value untouched, the older
// word of a pair kept the older). No word can thus fall 2^31 behind, and
// wrapping the 32-bit field loses no change.
#include <array>
#include <atomic>
#include <bit>
#include <cstdint>
#include <mutex>
#include <optional>

#include "rumble-kiln-engine/domain/parameter/address.hpp"
#include "rumble-kiln-engine/domain/parameter/rack_values.hpp"
#include "rumble-kiln/plugin/processor/engine_chain.hpp"
#include "rumble-kiln/plugin/processor/engine_lock.hpp"

namespace rumble_kiln::plugin {

struct PluginEngine;

using engine::domain::parameter::kHostParamCount;

struct EditorSnapshot {
  std::uint32_t sample_rate = 48000;
  RackState rack;
  float input_db = -60.0f;
  float output_db = -60.0f;
  float output_rms_db = -60.0f;
  float ceiling_db = -60.0f;
  float gain_reduction_db = 0.0f;
  float octave[2] = {0.0f, 0.0f};
  float envelope[2] = {0.0f, 0.0f};
  bool clip = false;
};

class ControlStore {
 public:
  // Versions issued between two refreshes, and the age refreshed words get.
  static constexpr std::uint64_t kRefreshPeriod = std::uint64_t{1} << 28;
  static constexpr std::uint64_t kRefreshAge = std::uint64_t{1} << 29;

  // `first_version` is the counter's start (1; tests start it elsewhere).
  explicit ControlStore(std::uint32_t sample_rate, std::uint64_t first_version = 1);
  ControlStore(const ControlStore&) = delete;
  ControlStore& operator=(const ControlStore&) = delete;

  // The editor's write, and the processor's when the engine is busy:
  // versioned, marks the id dirty. True when it switches the drive on or off
  // while the drive is in the base rack's chain (a latency change). Any
  // thread; never waits.
  bool write(std::uint32_t id, float value);
  // The processor's write of a value it already applied: versioned, not
  // dirty. Audio thread.
  void host_write(std::uint32_t id, float value);
  // The processor's word at a version from reserve_versions, for a value
  // it has just written into its own rack. The word keeps the host's value
  // as it came and is sanitized when read, so the audio thread converts
  // nothing twice; it reads as the plain host_write's word. Audio thread,
  // engine lock held, versions in the order reserved.
  void host_write(std::uint32_t id, float value, std::uint64_t version) {
    if (id >= kHostParamCount) return;
    // This thread alone stores into the processor's words, each version
    // newer than the last, so no compare is needed; a refresh only ever
    // raises a word far older.
    host_words_[id].store(pack(value, version), std::memory_order_release);
  }
  // Issues `count` versions at once (one block's host writes) and returns
  // the first.
  std::uint64_t reserve_versions(std::uint64_t count);
  // The value the controller reports (Enabled ids through a snapshot).
  float read_normalized(std::uint32_t id);
  // The base rack with every newer word laid over it, sanitized.
  RackState snapshot();
  // Installs a complete rack (sanitized) for the audio side to take; true
  // when the latency estimate changed.
  bool apply_whole_state(RackState rack);
  // The audio side's intake at the start of a block, engine lock held: takes
  // a pending whole state (only trying its lock), then dirty words newer than
  // it, re-applies the chain when anything changed. True when the latency
  // changed. Real-time safe.
  bool apply(PluginEngine& engine);
  // The latency a rack would report without running it.
  std::uint32_t latency_estimate(const RackState& rack) const;
  EditorSnapshot editor_snapshot();
  void update_meters(const ChainMeterReading& meters);
  std::uint8_t current_guard_mode();

  std::uint32_t latency() const { return latency_.load(std::memory_order_acquire); }
  std::uint32_t lookahead() const { return lookahead_.load(std::memory_order_relaxed); }
  std::uint32_t sample_rate() const { return sample_rate_.load(std::memory_order_relaxed); }
  // Sets the running chain's figures (under the engine lock).
  void set_running(std::uint32_t sample_rate, std::uint32_t latency, std::uint32_t lookahead);
  // The counter's current value (the last version issued).
  std::uint64_t version() const { return counter_.load(std::memory_order_acquire); }
  // Issues `count` versions without writing any word (tests and benchmarks
  // use it to bring the counter near a wrap).
  void advance_versions(std::uint64_t count);
  // The full version of an id's word (0 past the ids). For tests.
  std::uint64_t word_version(std::uint32_t id) const;

 private:
  struct Base {
    std::uint64_t version;
    RackState rack;
  };
  struct Pending {
    std::uint64_t version = 0;
    std::optional<RackState> rack;
  };

  // A word: the version's low 32 bits above the value's bits.
  static std::uint64_t pack(float value, std::uint64_t version) {
    return (version << 32) | std::bit_cast<std::uint32_t>(value);
  }
  std::uint64_t next_version();
  std::uint64_t full_version(std::uint32_t low, std::uint64_t reference) const;
  // Whether word `a` is newer than word `b`, versions read relative to
  // `reference`; and the newer of an id's two words (the editor's on a tie).
  bool newer(std::uint64_t a, std::uint64_t b, std::uint64_t reference) const;
  // The newer word as it reads: a processor's word with its value sanitized.
  std::uint64_t newest_word(std::uint32_t id, std::uint64_t reference) const;
  // Stores (value, v) in the editor's word unless a newer version is there.
  void store_word(std::uint32_t id, float value, std::uint64_t v);
  // Raises a word older than `age` to it (value untouched).
  void raise_word(std::atomic<std::uint64_t>& word, std::uint64_t age, std::uint64_t reference) const;
  void laid_over(RackState& rack, std::uint64_t base_version) const;
  // Runs a refresh when one is due and the base lock is free (or held by the
  // caller: `base_held`).
  void maybe_refresh(bool base_held);
  void refresh_locked();

  std::array<std::atomic<std::uint64_t>, kHostParamCount> words_;       // the editor's side
  std::array<std::atomic<std::uint64_t>, kHostParamCount> host_words_;  // the processor's side, values unsanitized
  std::array<std::atomic<std::uint8_t>, kHostParamCount> dirty_{};
  std::atomic<float> octave_[2];
  std::atomic<float> envelope_[2];
  std::atomic<float> input_db_{-60.0f};
  std::atomic<float> output_db_{-60.0f};
  std::atomic<float> output_rms_db_{-60.0f};
  std::atomic<float> ceiling_db_{-60.0f};
  std::atomic<float> gain_reduction_db_{0.0f};
  std::atomic<bool> clip_{false};
  std::atomic<std::uint64_t> counter_;
  std::atomic<bool> refresh_due_{false};
  PoisonMutex pending_mutex_;
  Pending pending_;  // guarded by pending_mutex_
  std::mutex base_mutex_;
  Base base_;  // guarded by base_mutex_
  std::atomic<std::uint32_t> sample_rate_;
  std::atomic<std::uint32_t> latency_{0};
  std::atomic<std::uint32_t> lookahead_{0};
  std::uint64_t applied_version_;  // audio side only (engine lock)
  std::atomic<bool> any_dirty_{false};
  std::atomic<bool> pending_flag_{false};
  std::atomic<bool> drive_in_chain_{false};
};

}  // namespace rumble_kiln::plugin
