#pragma once
// Dynamic resonance suppressor: a decimated, windowed power spectrum of the
// stereo input is computed every quarter of an FFT frame, spread over many
// samples; up to four narrow peaks that stand out from their neighbourhood
// are followed by four notch slots (a state-variable filter pair each) that
// cut them with attack and release smoothing. The result is mixed in
// parallel with the dry signal, or the removed part alone can be heard.
//
// Real-time: every buffer (ring, window, transform, spectrum, FFT tables) is
// sized at construction from the analysis plan. Setting parameters,
// processing and reset never allocate, lock or block. Audio thread only.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "base/expected.hpp"
#include "fft-core/design/state_variable_filter.hpp"
#include "fft-core/fft/prepared_fft.hpp"
#include "fx-core/dynamics/smoother.hpp"
#include "fx-core/history/storage.hpp"
#include "fx-core/stereo/stereo_frame.hpp"

namespace fx_core::studio {

// The analyser's sample-rate plan, made before any buffer exists.
struct ResonancePlan {
  double analysis_rate_hz = 48000.0;  // rate / decimation
  std::uint64_t decimation = 1;       // max(1, floor(rate / 36000))
  std::uint64_t fft_size = 2048;      // smallest power of two >= ceil(analysis rate / 38)

  friend bool operator==(const ResonancePlan&, const ResonancePlan&) = default;
};

// The plan at a rate (clamped to 8000..384000 Hz, 48000 when not finite).
ResonancePlan resonance_plan(float sample_rate_hz);

// Memory charged for the effect: the analyser's buffers, 44 N + 16 + 8 x
// (swap pairs) bytes in 9 allocations (8 without swap pairs), plus 2120
// bytes and 1 allocation for the effect's own state. An FFT size that is not
// a power of two of at least 2 is `InvalidShape`; an overflowing sum is
// `CapacityOverflow`.
rk::expected<history::StorageSize, history::StorageError> resonance_storage_size(const ResonancePlan& plan);

// Parameters in descriptor order.
struct ResonanceSettings {
  static constexpr std::size_t kCount = 11;
  double detection_low_hz = 1400.0;
  double detection_high_hz = 5800.0;
  double max_cut_db = 10.0;
  double prominence_db = 9.0;
  double floor_dbfs = -48.0;
  double notch_q = 14.0;
  double persistence_ms = 18.0;
  double attack_ms = 7.0;
  double release_ms = 100.0;
  double parallel_mix = 1.0;
  double difference_listen = 0.0;  // 0 or 1

  friend bool operator==(const ResonanceSettings&, const ResonanceSettings&) = default;
};

// `values` holds at least 11 entries in descriptor order.
ResonanceSettings resonance_settings_from(std::span<const double> values);

// One spectral peak; an empty peak has cut 0.
struct ResonancePeak {
  double freq_hz = 0.0;
  double cut_db = 0.0;
};
using ResonancePeaks = std::array<ResonancePeak, 4>;

// What the peak search reads: the clamped detection band and the detector
// settings.
struct ResonanceSearch {
  double low_hz;
  double high_hz;
  double prominence_db;
  double floor_dbfs;
  double max_cut_db;
  double notch_q;
};

// Up to four peaks of a power spectrum of N/2 + 1 bins (`power`) with its
// prefix sums (N/2 + 2 entries, entry 0 is 0), `bin_hz` apart.
ResonancePeaks find_resonance_peaks(std::span<const double> power, std::span<const double> prefix, double bin_hz,
                                    const ResonanceSearch& search);

// The sliced spectrum analyser: one call per stereo frame, the work of an
// analysis spread over the frames between hops.
class ResonanceAnalyzer {
 public:
  ResonanceAnalyzer(const ResonancePlan& plan, float sample_rate_hz);

  // Runs one frame; returns the peaks when an analysis completed on it.
  std::optional<ResonancePeaks> step(float left, float right, const ResonanceSearch& search);
  void reset();

  double bin_hz() const { return bin_hz_; }
  // The last computed power spectrum (N/2 + 1 bins).
  std::span<const double> power() const { return power_; }

 private:
  enum class Stage : std::uint8_t { Idle, Copying, Transforming };

  ResonancePlan plan_;
  std::size_t n_;
  double bin_hz_;
  // Six cascaded lowpass sections per channel, used when decimating.
  std::array<std::array<fft_core::design::StateVariableFilter, 6>, 2> anti_alias_{};
  std::uint64_t decimation_count_ = 0;
  std::vector<stereo::StereoFrame> ring_;  // 2N frames
  std::size_t write_ = 0;
  std::vector<float> window_;
  std::vector<float> re_;
  std::vector<float> im_;
  fft_core::fft::PreparedFft fft_;
  fft_core::fft::FftProgress progress_{};
  std::vector<double> power_;   // N/2 + 1
  std::vector<double> prefix_;  // N/2 + 2
  std::size_t hop_countdown_;
  Stage stage_ = Stage::Idle;
  std::size_t first_ = 0;
  std::size_t copied_ = 0;
};

// One notch slot: a left and a right filter following one peak.
struct ResonanceNotch {
  std::array<fft_core::design::StateVariableFilter, 2> filters;
  double freq_hz = 0.0;
  double target_freq_hz = 0.0;  // 0: the slot is free
  double depth = 0.0;           // 0..1
  double target_depth = 0.0;
  double persistence_ms = 0.0;
  bool seen = false;     // matched at the last analysis
  bool release = false;  // chosen to make room for a new peak
};

class ResonanceSuppressor {
 public:
  ResonanceSuppressor(const ResonancePlan& plan, const ResonanceSettings& settings, float sample_rate_hz);

  // Cheap when nothing changed.
  void set_params(const ResonanceSettings& settings);
  stereo::StereoFrame process(float left, float right);
  void reset();

  const ResonanceAnalyzer& analyzer() const { return analyzer_; }
  const std::array<ResonanceNotch, 4>& notches() const { return notches_; }
  // The detection band as clamped for the rate.
  double detection_low_hz() const { return search_.low_hz; }
  double detection_high_hz() const { return search_.high_hz; }

 private:
  void follow_peaks(const ResonancePeaks& peaks);
  void take_slot(ResonanceNotch& slot, const ResonancePeak& peak);

  ResonanceAnalyzer analyzer_;
  std::array<ResonanceNotch, 4> notches_;
  ResonanceSearch search_{};
  ResonanceSettings applied_;  // NaN until the first apply
  double attack_ = 1.0;
  double release_ = 1.0;
  double fast_release_;
  double glide_;
  dynamics::Smoother listen_;
  unsigned counter_ = 0;  // modulo 8: filters retune when it is 0
  float rate_;
};

}  // namespace fx_core::studio
