#pragma once
// The one reading of the processor's vector features, and the tier ladder the
// run-time-dispatched kernels choose from. Every library that picks a kernel
// by CPU reads it here: fft-core's and fx-core's vector tiers, the true-peak
// paths and the renderer's kernel level.
//
// The features are read once per process (thread-safe). The tier the kernels
// may use is the processor's widest, unless RK_VECTOR_TIER names a narrower
// one ("sse", "avx" or "avx-fma"), so the test suite can run the narrower
// kernels on a machine that has the wider ones.
#include <cstdint>
#include <cstdlib>
#include <string_view>

namespace rk::cpu {

struct Features {
  bool sse41 = false;
  bool avx = false;
  bool avx2 = false;
  bool fma = false;
  bool avx512 = false;  // AVX-512 F and VL
};

inline const Features& features() {
  static const Features f = [] {
    __builtin_cpu_init();
    Features r;
    r.sse41 = __builtin_cpu_supports("sse4.1") != 0;
    r.avx = __builtin_cpu_supports("avx") != 0;
    r.avx2 = __builtin_cpu_supports("avx2") != 0;
    r.fma = __builtin_cpu_supports("fma") != 0;
    r.avx512 = __builtin_cpu_supports("avx512f") != 0 && __builtin_cpu_supports("avx512vl") != 0;
    return r;
  }();
  return f;
}

// The vector tiers, narrowest first: SSE (the x86-64 baseline), AVX, AVX
// with fused multiply-add, AVX-512 with it.
enum class Tier : std::uint8_t { kSse, kAvx, kAvxFma, kAvx512Fma };

// The tier an RK_VECTOR_TIER value allows; no value (or another) allows all.
inline Tier tier_cap_from(const char* name) {
  if (name == nullptr) return Tier::kAvx512Fma;
  const std::string_view n{name};
  if (n == "sse") return Tier::kSse;
  if (n == "avx") return Tier::kAvx;
  if (n == "avx-fma") return Tier::kAvxFma;
  return Tier::kAvx512Fma;
}

// The widest tier `f` runs, no wider than `cap`.
constexpr Tier widest_tier(const Features& f, Tier cap) {
  Tier t = Tier::kSse;
  if (f.avx) t = Tier::kAvx;
  if (f.avx && f.fma) t = Tier::kAvxFma;
  if (f.avx512 && f.fma) t = Tier::kAvx512Fma;
  return t < cap ? t : cap;
}

// The widest tier the kernels of this process use (read once).
inline Tier widest_tier() {
  static const Tier t = widest_tier(features(), tier_cap_from(std::getenv("RK_VECTOR_TIER")));
  return t;
}

}  // namespace rk::cpu
