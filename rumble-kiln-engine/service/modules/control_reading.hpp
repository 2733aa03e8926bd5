#pragma once
// Small pieces every module adapter family shares: reading controls by key,
// turning control values into gains and choices. All real-time safe.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <string_view>

#include "fx-core/dsp_math.hpp"
#include "rumble-kiln-engine/domain/catalogue/param_values.hpp"
#include "rumble-kiln-engine/service/modules/rack_module.hpp"

namespace engine::service::modules {

// The first eight bytes of a control key as one word (zero-padded); for a
// key written in the code the compiler folds it to a constant.
constexpr std::uint64_t control_key_head(std::string_view key) {
  std::uint64_t head = 0;
  for (std::size_t i = 0; i < key.size() && i < 8; ++i) {
    head |= std::uint64_t{static_cast<unsigned char>(key[i])} << (8 * i);
  }
  return head;
}

// One catalogue module's control keys, packed so that finding a key compares
// a word and a length per control instead of the strings.
struct ControlKeys {
  const domain::catalogue::ParamDescriptor* controls = nullptr;
  std::array<std::uint64_t, kModuleValueSlots> head{};
  std::array<std::size_t, kModuleValueSlots> length{};
  std::size_t count = 0;
};

// The packed keys of the 16 catalogue modules, built on the first call
// (building the adapters makes it); real-time safe from then on.
const std::array<ControlKeys, kModuleCount>& control_keys();

// The slot of a module's control by key, as module_param_index finds it;
// nothing for an unknown key or a slot past the values.
inline std::optional<std::size_t> control_slot(const ModuleDescriptor& descriptor, std::string_view key) {
  const ControlKeys& keys = control_keys()[descriptor.catalogue_index % kModuleCount];
  if (keys.controls != descriptor.controls.data()) {  // not a catalogue entry
    const auto index = domain::catalogue::module_param_index(descriptor, key);
    if (!index || *index >= kModuleValueSlots) return std::nullopt;
    return index;
  }
  const std::uint64_t head = control_key_head(key);
  for (std::size_t i = 0; i < keys.count; ++i) {
    if (keys.head[i] != head || keys.length[i] != key.size()) continue;
    // Equal lengths and first eight bytes; the rest decides.
    if (key.size() <= 8 || descriptor.controls[i].key == key) return i;
  }
  return std::nullopt;
}

// Reads one module's control values by key, as module_control_value does.
struct ControlReader {
  ModuleValues values;
  const ModuleDescriptor& descriptor;

  float operator()(std::string_view key) const {
    const auto slot = control_slot(descriptor, key);
    return slot ? domain::catalogue::module_slot_value(values, descriptor, *slot) : 0.0f;
  }
};

// The slots of the controls an adapter reads, found by key once when the
// adapter is built, so that an apply reads its values by position. `keys`
// (at most kModuleValueSlots; any later one reads 0) must outlive the
// slots (adapters pass a constant array). A descriptor
// other than the catalogue entry the slots were found in (tests build such
// copies) is read by key, as ControlReader reads it.
class ControlSlots {
 public:
  ControlSlots(ModuleKind kind, std::span<const std::string_view> keys)
      : keys_(keys), controls_(domain::catalogue::module_descriptor(kind).controls.data()) {
    const ModuleDescriptor& module = domain::catalogue::module_descriptor(kind);
    slot_.fill(kNoSlot);
    zero_at_.fill(std::numeric_limits<float>::quiet_NaN());
    count_ = std::min(keys.size(), slot_.size());
    for (std::size_t c = 0; c < count_; ++c) {
      const auto s = control_slot(module, keys[c]);
      if (!s) continue;
      slot_[c] = static_cast<std::uint8_t>(*s);
      const auto& control = module.controls[*s];
      if (control.off_at_default) zero_at_[c] = control.default_value;
    }
  }

  // The value of the adapter's control number `control` (an index into its
  // keys) as module_control_value reads it.
  float read(ModuleValues values, const ModuleDescriptor& descriptor, std::size_t control) const {
    if (control >= slot_.size()) return 0.0f;
    if (descriptor.controls.data() != controls_) [[unlikely]] {
      return read_by_key(values, descriptor, control);
    }
    return read_slot(values, control);
  }

  // One apply's reader: value(control) reads the control where it lies, as
  // read() does, inline. A catalogue descriptor's reader only points at the
  // values and the slot tables; another descriptor's (tests build such
  // copies) holds each control's value read by key, made out of line and
  // cold.
  class Reader {
   public:
    // Made in place only (it may point into itself).
    Reader(const Reader&) = delete;
    Reader& operator=(const Reader&) = delete;

    float operator()(std::size_t control) const {
      return control < kModuleValueSlots ? slot_value(values_, slot_[control], zero_at_[control]) : 0.0f;
    }

   private:
    friend class ControlSlots;
    Reader(const ControlSlots& slots, ModuleValues values, const ModuleDescriptor& descriptor)
        : values_(values.data()), slot_(slots.slot_.data()), zero_at_(slots.zero_at_.data()) {
      if (descriptor.controls.data() != slots.controls_) [[unlikely]] {
        slots.read_all_by_key(values, descriptor, *this);
      }
    }
    const float* values_;
    const std::uint8_t* slot_;
    const float* zero_at_;
    std::array<float, kModuleValueSlots> by_key_;  // filled for another descriptor only
  };
  Reader reader(ModuleValues values, const ModuleDescriptor& descriptor) const {
    return Reader(*this, values, descriptor);
  }

 private:
  // A catalogue descriptor's value of control `control` (< count_): the
  // slot's value, or 0 for an unknown key and for an off-at-default control
  // at its default, as module_slot_value reads it.
  float read_slot(ModuleValues values, std::size_t control) const {
    return slot_value(values.data(), slot_[control], zero_at_[control]);
  }
  static float slot_value(const float* values, std::uint8_t slot, float zero_at) {
    if (slot == kNoSlot) return 0.0f;
    const float v = values[slot];
    return v == zero_at ? 0.0f : v;  // NaN (no such default) never compares equal
  }

  // The read for a descriptor other than the catalogue entry, by key; out
  // of line and cold, so that the reader's loop holds only the read by
  // position.
  [[gnu::noinline, gnu::cold]] float read_by_key(ModuleValues values, const ModuleDescriptor& descriptor,
                                                 std::size_t control) const;
  // Every control's read_by_key into `r`, which then reads them by position.
  [[gnu::noinline, gnu::cold]] void read_all_by_key(ModuleValues values, const ModuleDescriptor& descriptor,
                                                    Reader& r) const;

  static constexpr std::uint8_t kNoSlot = 0xff;
  std::span<const std::string_view> keys_;
  const domain::catalogue::ParamDescriptor* controls_;
  std::size_t count_ = 0;
  std::array<std::uint8_t, kModuleValueSlots> slot_{};
  // Per control, the value that reads as 0: the default of an off-at-default
  // control, NaN for every other.
  std::array<float, kModuleValueSlots> zero_at_{};
};

// dB to linear gain; 0 when the result is not finite.
inline float gain_of_db(float db) {
  const float g = fx_core::db_to_gain_f32(db);
  return std::isfinite(g) ? g : 0.0f;
}

// gain_of_db(db) into `gain`, unless `made_from` shows that `gain` was made
// from this value already; `made_from` starts as NaN, which never compares
// equal.
inline void follow_gain(float db, float& made_from, float& gain) {
  if (db == made_from) return;
  made_from = db;
  gain = gain_of_db(db);
}

// A choice control rounded to the nearest index in 0..last; a non-finite value
// reads as 0.
inline int choice_index(float value, int last) {
  const float rounded = std::round(value);
  return std::isfinite(rounded) ? std::clamp(static_cast<int>(rounded), 0, last) : 0;
}

}  // namespace engine::service::modules
