/*
 * Holds the host parameters as atomic words that pair a value with the low half of a version, so a
 * single edit never waits for a lock and the newest version wins. Beneath them lies a base rack
 * with its own version, guarded by a mutex; a snapshot is that base with newer words laid over it.
 * apply moves a pending whole state, then the dirty words, into the engine's rack and reports a
 * latency change. As stored versions have only 32 bits, a periodic refresh folds the words into
 * the base and raises old ones. Meters and latency travel in separate atomics.
 */
#include "rumble-kiln/plugin/processor/controls.hpp"

#include <algorithm>
#include <bit>
#include <cmath>

#include "rumble-kiln-engine/domain/catalogue/param_values.hpp"
#include "rumble-kiln-engine/domain/parameter/rack_values.hpp"
#include "rumble-kiln-engine/service/modules/dynamics_modules.hpp"
#include "rumble-kiln/plugin/processor/plugin_engine.hpp"

namespace rumble_kiln::plugin {

namespace param = engine::domain::parameter;
using engine::domain::catalogue::ModuleKind;

namespace {

constexpr std::uint32_t kDriveEnabledId = 11;

// A word keeps the float's bits in its low half and the low 32 bits of the version in its high
// half, so value and version change together in one atomic store.
float value_of(std::uint64_t word) { return std::bit_cast<float>(static_cast<std::uint32_t>(word)); }
std::uint32_t low_version(std::uint64_t word) { return static_cast<std::uint32_t>(word >> 32); }

// A value as a word may hold it: finite, 0..1, and on a valid step of its
// control.
float sanitize_value(std::uint32_t id, float value) {
  const bool finite = std::isfinite(value);
  const float v = finite ? std::clamp(value, 0.0f, 1.0f) : 0.0f;
  // The decoded address is used unchecked, so callers must pass an id below kHostParamCount.
  const auto address = param::decode_param_id(static_cast<std::uint16_t>(id));
  switch (address->op) {
    case param::ParamOp::kModuleControl: {
      const auto* p = param::param_descriptor(*address);
      if (p == nullptr) return 0.0f;
      const float plain = engine::domain::catalogue::param_clamp_plain(
          *p, engine::domain::catalogue::param_plain_from_normalized(*p, v));
      return engine::domain::catalogue::param_normalized_from_plain(*p, plain);
    }
    case param::ParamOp::kMasterLevel: return v;
    case param::ParamOp::kPeakGuard: return finite ? v : param::default_param_normalized(id);
    case param::ParamOp::kModuleEnabled:
    case param::ParamOp::kMasterLimiter: return v >= 0.5f ? 1.0f : 0.0f;
  }
  return v;
}

// The drive module's latency: its engine's delay at the module's fixed
// oversampling factor.
std::uint32_t drive_latency() {
  using engine::service::modules::DriveModule;
  return static_cast<std::uint32_t>(fx_core::drive::DriveEngine::latency(DriveModule::kOversampling));
}

}  // namespace

// Base, words and applied version all start at first_version, and only higher versions count as
// news, so a new store has nothing to lay over or apply.
ControlStore::ControlStore(std::uint32_t sample_rate, std::uint64_t first_version)
    : counter_(first_version),
      base_{first_version, param::default_rack_state()},
      sample_rate_(std::max<std::uint32_t>(sample_rate, 8000)),
      applied_version_(first_version) {
  for (std::uint32_t id = 0; id < kHostParamCount; ++id) {
    const std::uint64_t word = pack(param::get_param_normalized(id, base_.rack), first_version);
    words_[id].store(word, std::memory_order_relaxed);
    host_words_[id].store(word, std::memory_order_relaxed);
  }
  for (auto& pair : {&octave_, &envelope_}) {
    (*pair)[0].store(0.0f, std::memory_order_relaxed);
    (*pair)[1].store(0.0f, std::memory_order_relaxed);
  }
  drive_in_chain_.store(param::rack_chain_contains(base_.rack, ModuleKind::kDrive), std::memory_order_relaxed);
}

std::uint64_t ControlStore::next_version() {
  const std::uint64_t v = counter_.fetch_add(1, std::memory_order_acq_rel) + 1;
  if (v % kRefreshPeriod == 0) refresh_due_.store(true, std::memory_order_release);
  return v;
}

void ControlStore::advance_versions(std::uint64_t count) { (void)reserve_versions(count); }

std::uint64_t ControlStore::reserve_versions(std::uint64_t count) {
  const std::uint64_t before = counter_.fetch_add(count, std::memory_order_acq_rel);
  // A block can step over a multiple of the period, so the quotients are compared: with a period
  // of 100, going from 95 to 105 changes 0 to 1 and asks for a refresh.
  if ((before + count) / kRefreshPeriod != before / kRefreshPeriod) refresh_due_.store(true, std::memory_order_release);
  return before + 1;
}

std::uint64_t ControlStore::full_version(std::uint32_t low, std::uint64_t reference) const {
  // The signed difference picks the full version nearest the reference, valid within about 2^31
  // either way. Reference 0x100000005 with low 0xFFFFFFFE gives -7 and so 0xFFFFFFFE, correct
  // across the wrap.
  const auto delta = static_cast<std::int32_t>(low - static_cast<std::uint32_t>(reference));
  return reference + static_cast<std::uint64_t>(static_cast<std::int64_t>(delta));
}

std::uint64_t ControlStore::word_version(std::uint32_t id) const {
  if (id >= kHostParamCount) return 0;
  const std::uint64_t reference = version();
  return full_version(low_version(newest_word(id, reference)), reference);
}

bool ControlStore::newer(std::uint64_t a, std::uint64_t b, std::uint64_t reference) const {
  return full_version(low_version(a), reference) > full_version(low_version(b), reference);
}

std::uint64_t ControlStore::newest_word(std::uint32_t id, std::uint64_t reference) const {
  const std::uint64_t editor = words_[id].load(std::memory_order_acquire);
  const std::uint64_t host = host_words_[id].load(std::memory_order_acquire);
  // A tie keeps the word from words_. The host word is sanitized on reading, with its version
  // kept.
  if (!newer(host, editor, reference)) return editor;
  return pack(sanitize_value(id, value_of(host)), low_version(host));
}

void ControlStore::store_word(std::uint32_t id, float value, std::uint64_t v) {
  std::uint64_t old = words_[id].load(std::memory_order_acquire);
  const std::uint64_t desired = pack(value, v);
  // The newer version wins whatever order the stores land in: with 42 in place, a late 41 leaves
  // the loop without storing. A failed exchange reloads old, and the test is made again.
  while (full_version(low_version(old), v) <= v) {
    if (words_[id].compare_exchange_weak(old, desired, std::memory_order_acq_rel, std::memory_order_acquire)) break;
  }
}

bool ControlStore::write(std::uint32_t id, float value) {
  if (id >= kHostParamCount) return false;
  const float v = sanitize_value(id, value);
  const std::uint64_t version = next_version();
  // Only the drive's Enabled needs the value it replaces.
  const bool drive = id == kDriveEnabledId;
  const float previous = drive ? value_of(newest_word(id, version)) : 0.0f;
  store_word(id, v, version);
  // Order matters: the word, then its mark, then the common flag. apply clears the common flag
  // first and reads the word last, so a write that races it is picked up now or on a later call.
  dirty_[id].store(1, std::memory_order_release);
  any_dirty_.store(true, std::memory_order_release);
  maybe_refresh(false);
  return drive && drive_in_chain_.load(std::memory_order_acquire) && ((previous >= 0.5f) != (v >= 0.5f));
}

// No dirty mark is set, so apply is not told of this value; the caller has to write the engine's
// rack itself.
void ControlStore::host_write(std::uint32_t id, float value) {
  if (id >= kHostParamCount) return;
  store_word(id, sanitize_value(id, value), next_version());
}

float ControlStore::read_normalized(std::uint32_t id) {
  if (id >= kHostParamCount) return 0.0f;
  // Enabled switches are read from the whole rack snapshot, which takes the base lock; the other
  // values come straight from their words.
  if (param::decode_param_id(static_cast<std::uint16_t>(id))->op == param::ParamOp::kModuleEnabled) {
    return param::get_param_normalized(id, snapshot());
  }
  return value_of(newest_word(id, version()));
}

void ControlStore::laid_over(RackState& rack, std::uint64_t base_version) const {
  const std::uint64_t reference = version();
  bool any = false;
  for (std::uint32_t id = 0; id < kHostParamCount; ++id) {
    const std::uint64_t w = newest_word(id, reference);
    // Strictly newer, because a word at the base's own version is already part of it. With a base
    // at 50, a word at 50 is left out and one at 53 is written.
    if (full_version(low_version(w), reference) > base_version) {
      (void)param::write_param_normalized(id, rack, value_of(w));
      any = true;
    }
  }
  if (any) param::sanitize_rack_state(rack);
}

RackState ControlStore::snapshot() {
  std::lock_guard lock(base_mutex_);
  maybe_refresh(true);
  RackState rack = base_.rack;
  laid_over(rack, base_.version);
  return rack;
}

void ControlStore::maybe_refresh(bool base_held) {
  if (!refresh_due_.load(std::memory_order_acquire)) return;
  if (base_held) {
    refresh_locked();
    return;
  }
  // Never waits: a busy base lock leaves the refresh to the next caller.
  if (!base_mutex_.try_lock()) return;
  refresh_locked();
  base_mutex_.unlock();
}

void ControlStore::refresh_locked() {
  // Cleared first, so a writer that reaches the next period during this pass can ask again.
  refresh_due_.store(false, std::memory_order_release);
  // Read before folding: a word written afterwards has a higher version and is still laid over the
  // new base later.
  const std::uint64_t now = version();
  // Fold every word into the base, so raising old words below changes no
  // snapshot: they are all at or below the new base version.
  laid_over(base_.rack, base_.version);
  base_.version = now;
  if (now <= kRefreshAge) return;
  const std::uint64_t floor = now - kRefreshAge;
  for (std::uint32_t id = 0; id < kHostParamCount; ++id) {
    // The older of the pair goes one version lower, so the newer stays
    // newer; a word written meanwhile is far newer than either age.
    const bool host =
        newer(host_words_[id].load(std::memory_order_acquire), words_[id].load(std::memory_order_acquire), now);
    // With a floor of 900, words at 20 and 10 become 900 and 899; one at 950 stays as it is.
    raise_word(host ? host_words_[id] : words_[id], floor, now);
    raise_word(host ? words_[id] : host_words_[id], floor - 1, now);
  }
}

void ControlStore::raise_word(std::atomic<std::uint64_t>& word, std::uint64_t age, std::uint64_t reference) const {
  std::uint64_t old = word.load(std::memory_order_acquire);
  while (full_version(low_version(old), reference) < age) {
    if (word.compare_exchange_weak(old, pack(value_of(old), age), std::memory_order_acq_rel,
                                   std::memory_order_acquire)) {
      break;
    }
  }
}

bool ControlStore::apply_whole_state(RackState rack) {
  param::sanitize_rack_state(rack);
  std::lock_guard base_lock(base_mutex_);
  maybe_refresh(true);
  RackState current = base_.rack;
  laid_over(current, base_.version);
  const std::uint32_t old_estimate = latency_estimate(current);
  // One version for the whole state: it replaces earlier edits, while an edit that comes after
  // gets a higher version and wins.
  const std::uint64_t v = next_version();
  for (std::uint32_t id = 0; id < kHostParamCount; ++id) store_word(id, param::get_param_normalized(id, rack), v);
  drive_in_chain_.store(param::rack_chain_contains(rack, ModuleKind::kDrive), std::memory_order_release);
  const std::uint32_t new_estimate = latency_estimate(rack);
  base_.version = v;
  base_.rack = rack;
  {
    // Taken inside the base lock; apply only tries this mutex, so it never waits here. A state not
    // yet fetched is replaced by the newer one.
    PoisonGuard pending(pending_mutex_, PoisonGuard::Mode::kWait);
    pending_.version = v;
    pending_.rack = rack;
    pending_flag_.store(true, std::memory_order_release);
  }
  return new_estimate != old_estimate;
}

// The caller must hold the engine lock, since the engine's rack and chain are changed here without
// further protection.
bool ControlStore::apply(PluginEngine& engine) {
  maybe_refresh(false);
  bool changed = false;
  if (pending_flag_.load(std::memory_order_acquire)) {
    PoisonGuard pending(pending_mutex_, PoisonGuard::Mode::kTry);
    if (pending.owns() && !pending.poisoned() && pending_.rack.has_value()) {
      engine.rack = *pending_.rack;
      pending_.rack.reset();
      applied_version_ = pending_.version;
      pending_flag_.store(false, std::memory_order_release);
      changed = true;
    }
  }
  // Single edits wait while a whole state is pending; applied early, their marks would already be
  // gone when the older state then overwrote them.
  if (!pending_flag_.load(std::memory_order_acquire) && any_dirty_.exchange(false, std::memory_order_acq_rel)) {
    const std::uint64_t reference = version();
    for (std::uint32_t id = 0; id < kHostParamCount; ++id) {
      if (dirty_[id].exchange(0, std::memory_order_acq_rel) == 0) continue;
      const std::uint64_t w = newest_word(id, reference);
      // Filters out marks left from before a whole state. If that state has version 80, the words
      // it replaced carry 80 too, and 80 > 80 fails.
      if (full_version(low_version(w), reference) > applied_version_) {
        (void)param::write_param_normalized(id, engine.rack, value_of(w));
        changed = true;
      }
    }
  }
  if (!changed) return false;
  param::sanitize_rack_state(engine.rack);
  engine.with_effective_rack([&](const RackState& rack) { engine.chain.apply_changed(rack); });
  const std::uint32_t latency = prepared_chain_latency(engine.chain);
  lookahead_.store(engine.effective_true_peak() ? kTruePeakLookahead : 0, std::memory_order_relaxed);
  return latency_.exchange(latency, std::memory_order_acq_rel) != latency;
}

// Works from the rack alone, without the engine: true peak with the drive switched off gives 384,
// and an enabled drive outside the chain adds nothing.
std::uint32_t ControlStore::latency_estimate(const RackState& rack) const {
  const auto drive = engine::domain::catalogue::module_index(ModuleKind::kDrive);
  std::uint32_t latency = 0;
  if (param::rack_chain_contains(rack, ModuleKind::kDrive) && rack.modules[drive].enabled) latency += drive_latency();
  if (rack.guard.mode == param::GuardMode::kTruePeak) latency += kTruePeakLookahead;
  return latency;
}

EditorSnapshot ControlStore::editor_snapshot() {
  EditorSnapshot s;
  s.rack = snapshot();
  s.sample_rate = sample_rate();
  s.input_db = input_db_.load(std::memory_order_relaxed);
  s.output_db = output_db_.load(std::memory_order_relaxed);
  s.output_rms_db = output_rms_db_.load(std::memory_order_relaxed);
  s.ceiling_db = ceiling_db_.load(std::memory_order_relaxed);
  s.gain_reduction_db = gain_reduction_db_.load(std::memory_order_relaxed);
  for (int i = 0; i < 2; ++i) {
    s.octave[i] = octave_[i].load(std::memory_order_relaxed);
    s.envelope[i] = envelope_[i].load(std::memory_order_relaxed);
  }
  s.clip = clip_.load(std::memory_order_relaxed);
  return s;
}

void ControlStore::update_meters(const ChainMeterReading& m) {
  octave_[0].store(m.octave_a, std::memory_order_relaxed);
  octave_[1].store(m.octave_b, std::memory_order_relaxed);
  envelope_[0].store(m.envelope_a, std::memory_order_relaxed);
  envelope_[1].store(m.envelope_b, std::memory_order_relaxed);
  input_db_.store(m.input_db, std::memory_order_relaxed);
  output_db_.store(m.output_db, std::memory_order_relaxed);
  output_rms_db_.store(m.output_rms_db, std::memory_order_relaxed);
  ceiling_db_.store(m.ceiling_db, std::memory_order_relaxed);
  gain_reduction_db_.store(m.gain_reduction_db, std::memory_order_relaxed);
  clip_.store(m.clip, std::memory_order_relaxed);
}

std::uint8_t ControlStore::current_guard_mode() {
  std::lock_guard lock(base_mutex_);
  return static_cast<std::uint8_t>(base_.rack.guard.mode);
}

void ControlStore::set_running(std::uint32_t sample_rate, std::uint32_t latency, std::uint32_t lookahead) {
  sample_rate_.store(std::max<std::uint32_t>(sample_rate, 8000), std::memory_order_relaxed);
  lookahead_.store(lookahead, std::memory_order_relaxed);
  // Stored last with release: a thread that acquires the new latency also sees the rate and
  // look-ahead set with it.
  latency_.store(latency, std::memory_order_release);
}

}  // namespace rumble_kiln::plugin
