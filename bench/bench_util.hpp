#pragma once
// Shared reporting for the benchmarks: every processor benchmark renders
// blocks of 48 kHz audio and reports CPU time per second of audio and the
// real-time factor (seconds of audio per second of CPU).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

namespace bench {

inline constexpr double kSampleRate = 48000.0;

// Call after the timing loop; `frames_per_iteration` frames were rendered
// in each iteration.
inline void report_audio_rate(benchmark::State& state, std::int64_t frames_per_iteration) {
  const double audio_seconds =
      static_cast<double>(frames_per_iteration) * static_cast<double>(state.iterations()) / kSampleRate;
  state.counters["audio_s"] = audio_seconds;
  // CPU seconds per second of audio (audio seconds per CPU second, inverted),
  // and its inverse.
  state.counters["cpu_per_audio_s"] =
      benchmark::Counter(audio_seconds, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.counters["realtime_factor"] = benchmark::Counter(audio_seconds, benchmark::Counter::kIsRate);
}

// Ours beside a peer doing comparable work, timed in alternating batches in
// one benchmark so both see the same machine load, by the calling thread's
// CPU clock (both sides run on this thread; time spent descheduled on a
// loaded machine counts for neither). Each iteration times one
// call of `ours_run` and one of `peer_run` (each a batch of `units` units of
// work); `ours_settle` and `peer_settle` run untimed after each batch (to
// restore inputs). Reports the median microseconds per unit of each side as
// "ours_us" and "<peer>_us" and their ratio as "vs_<peer>" (ours / peer).
// The calling thread's CPU time.
struct ThreadCpuClock {
  using duration = std::chrono::nanoseconds;
  using time_point = std::chrono::time_point<ThreadCpuClock, duration>;
  static time_point now() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return time_point(duration(std::int64_t{t.tv_sec} * 1'000'000'000 + t.tv_nsec));
  }
};

template <class OursRun, class OursSettle, class PeerRun, class PeerSettle>
void paired_ratio(benchmark::State& state, const std::string& peer, double units, OursRun&& ours_run,
                  OursSettle&& ours_settle, PeerRun&& peer_run, PeerSettle&& peer_settle) {
  using Clock = ThreadCpuClock;
  std::vector<double> ours;
  std::vector<double> theirs;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    ours_run();
    const auto t1 = Clock::now();
    ours_settle();
    const auto t2 = Clock::now();
    peer_run();
    const auto t3 = Clock::now();
    peer_settle();
    ours.push_back(std::chrono::duration<double>(t1 - t0).count());
    theirs.push_back(std::chrono::duration<double>(t3 - t2).count());
  }
  const auto median = [](std::vector<double>& v) {
    if (v.empty()) return 0.0;
    std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(v.size() / 2), v.end());
    return v[v.size() / 2];
  };
  const double ours_s = median(ours) / units;
  const double peer_s = median(theirs) / units;
  state.counters["ours_us"] = ours_s * 1e6;
  state.counters[peer + "_us"] = peer_s * 1e6;
  state.counters["vs_" + peer] = peer_s > 0.0 ? ours_s / peer_s : 0.0;
}

// paired_ratio without untimed steps.
template <class OursRun, class PeerRun>
void paired_ratio(benchmark::State& state, const std::string& peer, double units, OursRun&& ours_run,
                  PeerRun&& peer_run) {
  paired_ratio(
      state, peer, units, ours_run, [] {}, peer_run, [] {});
}

}  // namespace bench
