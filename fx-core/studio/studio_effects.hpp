#pragma once
// The studio node's glue for the kinds of this folder: stereo and pattern
// delay, de-esser, transient shaper, stereo motion, flanger, harmonic drive,
// multiband compressor and stereo phaser. The graph's studio dispatcher asks here
// whether a kind lives in this folder, for its history layout and record
// size, and for a new state.
//
// Layouts and construction run when a graph is built and allocate; the
// states' apply, process and reset never allocate.
#include <cstdint>
#include <memory>
#include <optional>
#include <span>

#include "base/expected.hpp"
#include "fx-core/graph/studio.hpp"
#include "fx-core/history/buffer.hpp"

namespace fx_core::studio {

// True for the kinds built from this folder.
bool studio_folder_kind(graph::StudioEffectKind kind);

// The kind's history layout at the rate, nothing for kinds without delay
// lines, or the layout's storage error.
rk::expected<std::optional<history::HistoryLayout>, history::StorageError> studio_folder_history(
    graph::StudioEffectKind kind, float sample_rate_hz);

// Bytes of the kind's state record (0 for kinds not in this folder).
std::uint64_t studio_folder_record_bytes(graph::StudioEffectKind kind);

// A new state for a valid descriptor of one of this folder's kinds, from
// its build-time values; null for other kinds.
std::unique_ptr<graph::StudioEffect> studio_folder_effect_new(const graph::StudioDescriptor& descriptor,
                                                              std::span<const double> values);

}  // namespace fx_core::studio
