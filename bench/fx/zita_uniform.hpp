#pragma once
// zita-convolver (a yardstick only) with one uniform level of B-frame
// partitions, run in the caller's thread: its fastest settings, measured
// FFT plans and the vector kernels. In place over whole B-frame calls; it
// has B frames of latency.
#include <sched.h>
#include <zita-convolver.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace bench {

class ZitaUniform {
 public:
  ZitaUniform(std::vector<float> response, std::size_t block) : block_(block) {
    const auto b = static_cast<std::uint32_t>(block);
    conv_.set_options(Convproc::OPT_FFTW_MEASURE | Convproc::OPT_VECTOR_MODE);
    conv_.configure(1, 1, static_cast<std::uint32_t>(response.size()), b, b, b, 0.0f);
    conv_.impdata_create(0, 0, 1, response.data(), 0, static_cast<std::int32_t>(response.size()));
    conv_.start_process(0, SCHED_OTHER);
  }
  ~ZitaUniform() {
    conv_.stop_process();
    conv_.cleanup();
  }
  ZitaUniform(const ZitaUniform&) = delete;
  ZitaUniform& operator=(const ZitaUniform&) = delete;

  void process(float* x, std::size_t n) {
    for (std::size_t i = 0; i + block_ <= n; i += block_) {
      std::copy_n(x + i, block_, conv_.inpdata(0));
      conv_.process(false);
      std::copy_n(conv_.outdata(0), block_, x + i);
    }
  }

 private:
  Convproc conv_;
  std::size_t block_;
};

}  // namespace bench
