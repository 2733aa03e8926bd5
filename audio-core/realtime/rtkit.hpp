#pragma once
// Real-time scheduling for the audio thread through the system's real-time
// priority service (RealtimeKit on the D-Bus system bus), and giving it back.
#include <cstdint>
#include <string>

#include "audio-core/device/realtime_handoff.hpp"
#include "base/expected.hpp"

namespace audio_core {

inline constexpr std::uint32_t kRealtimePriority = 10;
inline constexpr int kRealtimeCallTimeoutMs = 10000;

// Microseconds of CPU a real-time thread may use without blocking: one
// buffer's duration (a buffer of 0 frames counts as 50 ms), never above the
// service's maximum.
std::uint64_t realtime_rttime_usec(std::uint32_t buffer_frames, std::uint32_t sample_rate,
                                   std::int64_t service_max_usec);

// Reads the service's limits, sets RLIMIT_RTTIME, asks for priority 10 for
// the thread. The error text is the reason, for the caller's sentence.
rk::expected<void, std::string> promote_audio_thread(const AudioThreadIdentity& thread, std::uint32_t buffer_frames,
                                                     std::uint32_t sample_rate);

// Back to SCHED_OTHER (with SCHED_RESET_ON_FORK) on the captured handle.
rk::expected<void, std::string> demote_audio_thread(const AudioThreadIdentity& thread);

}  // namespace audio_core
