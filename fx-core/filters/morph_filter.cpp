/*
 * Computes one channel's sample as the dry input plus a scaled difference between filtered and
 * dry, then crossfades towards the reference.
 */
#include "fx-core/filters/morph_filter.hpp"

#include <cmath>

namespace fx_core::filters {

namespace fd = fft_core::design;

float morph_filter_step(fd::StateVariableFilter& first, fd::StateVariableFilter& second, double x, double cutoff_hz,
                        double reference, const MorphFilterParams& p) {
  fd::svf_set_cutoff_q(first, cutoff_hz, p.q);
  const fd::SvfOutputs o1 = fd::svf_step(first, x);
  fd::svf_flush_subnormal(first);
  const double kb = first.k * o1.band;
  const double shape = p.morph < 0.0 ? o1.low : o1.high;
  // y is wet minus dry, so mix_a 1 with amount 0 gives the wet signal alone. Morph -0.5 weighs
  // band-pass and low-pass equally.
  const double y = (kb + std::fabs(p.morph) * (shape - kb)) * p.gain - x;
  const fd::SvfOutputs o2 = fd::svf_step(second, y);
  fd::svf_flush_subnormal(second);
  const double kb2 = second.k * o2.band;
  if (p.mix_a == 0.0 && p.mix_b == 0.0) return static_cast<float>(x);
  const double z = x + p.mix_a * (y - p.amount * (kb2 + o2.low));
  return static_cast<float>(z + p.mix_b * (reference - z));
}

}  // namespace fx_core::filters
