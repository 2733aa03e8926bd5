#include "base/cpu_tier.hpp"

#include <gtest/gtest.h>

namespace rk::cpu {
namespace {

TEST(CpuTier, widest_tier_needs_every_feature_of_the_tier_and_keeps_under_the_cap) {
  struct Case {
    Features features;
    const char* cap;
    Tier tier;
  } cases[] = {
      {{}, nullptr, Tier::kSse},
      {{.sse41 = true, .avx = true}, nullptr, Tier::kAvx},
      {{.avx = true, .avx2 = true, .fma = true}, nullptr, Tier::kAvxFma},
      {{.fma = true}, nullptr, Tier::kSse},                  // FMA without AVX
      {{.avx = true, .avx512 = true}, nullptr, Tier::kAvx},  // AVX-512 without FMA
      {{.avx = true, .fma = true, .avx512 = true}, nullptr, Tier::kAvx512Fma},
      {{.avx = true, .fma = true, .avx512 = true}, "avx-fma", Tier::kAvxFma},
      {{.avx = true, .fma = true, .avx512 = true}, "avx", Tier::kAvx},
      {{.avx = true, .fma = true, .avx512 = true}, "sse", Tier::kSse},
      {{.avx = true, .fma = true, .avx512 = true}, "avx512", Tier::kAvx512Fma},  // not a cap
      {{.avx = true}, "avx-fma", Tier::kAvx},                                    // a cap never widens
  };
  for (const Case& c : cases) {
    EXPECT_EQ(widest_tier(c.features, tier_cap_from(c.cap)), c.tier) << (c.cap ? c.cap : "no cap");
  }
}

}  // namespace
}  // namespace rk::cpu
