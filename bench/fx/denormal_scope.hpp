#pragma once
// Flush-to-zero and denormals-are-zero for a scope, as the audio entry
// points set them; restores the caller's control word on exit.
#include <xmmintrin.h>

namespace bench {

class FlushDenormalsScope {
 public:
  FlushDenormalsScope() : saved_(_mm_getcsr()) { _mm_setcsr(saved_ | 0x8040u); }
  ~FlushDenormalsScope() { _mm_setcsr(saved_); }
  FlushDenormalsScope(const FlushDenormalsScope&) = delete;
  FlushDenormalsScope& operator=(const FlushDenormalsScope&) = delete;

 private:
  unsigned saved_;
};

}  // namespace bench
