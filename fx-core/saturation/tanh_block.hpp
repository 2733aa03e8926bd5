#pragma once
// The hyperbolic tangent of a block of floats, four at a time, giving the
// bits the C library's single-precision tanh gives each one (the same
// argument reduction, polynomial and final steps, with every branch's
// arithmetic done in every lane and the lane's case picked after). A
// saturator that runs its curve sample by sample spends most of its time in
// the library's tanh, whose cost also rises and falls with the signal's
// level; this costs the same for any input. Real-time safe.
#include <cstddef>

namespace fx_core::saturation {

// out[i] = std::tanh(in[i]) for i < n, bit for bit (also for signed zeros,
// infinities and NaNs). `in` and `out` may be the same array.
void tanh_block(const float* in, float* out, std::size_t n);

}  // namespace fx_core::saturation
