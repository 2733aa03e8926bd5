// A clocked ALSA device for tests, loaded by alsa-lib as an external I/O
// plug-in. It runs at the pace of its sample rate on the monotonic clock, as
// a sound card would, with no hardware and no daemon:
// - playback appends every frame it is given to a raw file (interleaved
//   32-bit float, native byte order); when the writer falls behind, the
//   frames the clock played without data are written as silence, so that a
//   frame's place in the file is its time since the stream started;
// - capture reads a file of the same form, looping it or giving silence
//   after its end, and silence when no file is named.
// Only 32-bit float, interleaved read/write access, and the configured rate
// and channel count are offered. By default no xrun is ever reported: a late
// writer hears silence, a late reader finds the oldest frames dropped.
//
// For whole-session measurements the device can also:
// - report playback underruns and capture overruns as ALSA does (xrun
//   true): the writer or reader gets -EPIPE and restarts the stream; the
//   playback file still keeps one frame per frame of time, the gap written
//   as silence; each capture overrun appends "overrun <stamp> <frames>" to
//   stall_log;
// - force output stalls (stall_every_ms, stall_ms): every stall_every_ms of
//   time since the process's first stream started, playback takes nothing
//   for stall_ms, as a busy machine would keep the writer from running; each
//   stall appends a line "stall <file frame>" to stall_log when one is named;
// - stamp capture with time (capture_timecode true): channel 1 carries each
//   captured frame's recording time in frames since the process's first
//   stream started, times 2^-24 (exact to 2^24 frames), so that a playback
//   file frame k carrying stamp t played input recorded k - t frames before.
//   The playback file counts its frames from the same start.
// - run the capture clock slower or faster than the playback clock
//   (capture_ppm, parts per million, -100000 to 100000), as a second sound
//   card's crystal would; capture stamps stay in true time, rounded to the
//   frame.
//
// Configuration (an .asoundrc; see device_setup.hpp for the text the tests
// write):
//   pcm_type.rk_test_device { lib "/path/to/the/plug-in.so" }
//   pcm.!default {
//     type rk_test_device
//     playback_file "/tmp/out.f32"   # optional; without it output is dropped
//     capture_file "/tmp/in.f32"     # optional; without it input is silence
//     capture_loop true              # optional; false: silence after the end
//     rate 48000                     # optional
//     channels 2                     # optional
//   }
#include <alsa/asoundlib.h>
#include <alsa/pcm_external.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/timerfd.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace test_audio_device {
namespace {

using Frames = std::uint64_t;

std::int64_t monotonic_ns() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<std::int64_t>(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

struct Options {
  std::string playback_file;
  std::string capture_file;
  bool capture_loop = true;
  unsigned rate = 48000;
  unsigned channels = 2;
  bool xrun = false;
  long stall_every_ms = 0;  // 0: never
  long stall_ms = 0;
  std::string stall_log;
  bool capture_timecode = false;
  long capture_ppm = 0;
};

// The monotonic time the process's first stream started at: the common zero
// of playback files and capture stamps.
std::int64_t g_epoch_ns = 0;

std::int64_t epoch_at(std::int64_t now_ns) {
  if (g_epoch_ns == 0) g_epoch_ns = now_ns;
  return g_epoch_ns;
}

constexpr double kStampScale = 1.0 / 16777216.0;  // 2^-24

struct Device {
  snd_pcm_ioplug_t io{};
  Options options;
  int timer_fd = -1;
  int out_fd = -1;
  std::vector<float> capture;  // the whole capture file, loaded on first prepare
  bool capture_loaded = false;
  Frames capture_pos = 0;

  // Stream position, all in frames since start.
  bool running = false;
  std::int64_t start_ns = 0;
  Frames moved = 0;    // playback: frames taken from the writer; capture: frames handed to the reader
  Frames skipped = 0;  // clock frames that carried no data: playback silence, capture drops
  Frames device = 0;   // frames the device itself has played or recorded
  snd_pcm_uframes_t boundary = 0;
  snd_pcm_uframes_t avail_min = 1;
  // Playback: frames written to the file since the epoch (data and silence).
  Frames file_frames = 0;
  // Playback: the stall in force, as device time in frames, and the next.
  Frames stall_from = 0, stall_until = 0;
  std::int64_t next_stall_ns = 0;
  bool in_stall = false;
  bool xrun_pending = false;
  Frames stamp_base = 0;  // capture: frames from the epoch to this start
};

Device* device_of(snd_pcm_ioplug_t* io) { return static_cast<Device*>(io->private_data); }

// The stream's clock in frames per 10^6 seconds: the rate, off by
// capture_ppm for capture.
unsigned __int128 clock_rate_micro(const Device& d) {
  const long ppm = d.io.stream == SND_PCM_STREAM_CAPTURE ? d.options.capture_ppm : 0;
  return static_cast<unsigned __int128>(d.io.rate) * static_cast<unsigned __int128>(1'000'000 + ppm);
}

// Frames the clock has run through by `now_ns`.
Frames clock_frames(const Device& d, std::int64_t now_ns) {
  if (!d.running || now_ns <= d.start_ns) return 0;
  const auto elapsed = static_cast<unsigned __int128>(now_ns - d.start_ns);
  return static_cast<Frames>(elapsed * clock_rate_micro(d) / 1'000'000'000'000'000u);
}

// Absolute time at which the clock reaches `frames`.
std::int64_t time_of(const Device& d, Frames frames) {
  const unsigned __int128 rate = clock_rate_micro(d);
  const auto ns = (static_cast<unsigned __int128>(frames) * 1'000'000'000'000'000u + rate - 1) / rate;
  return d.start_ns + static_cast<std::int64_t>(ns);
}

bool write_all(int fd, const void* data, std::size_t bytes) {
  const auto* p = static_cast<const char*>(data);
  while (bytes > 0) {
    const ssize_t n = ::write(fd, p, bytes);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    p += n;
    bytes -= static_cast<std::size_t>(n);
  }
  return true;
}

void write_silence(Device& d, Frames frames) {
  d.file_frames += frames;
  if (d.out_fd < 0) return;
  static const std::array<float, 4096> zeros{};
  std::size_t samples = static_cast<std::size_t>(frames) * d.io.channels;
  while (samples > 0) {
    const std::size_t n = std::min(samples, zeros.size());
    if (!write_all(d.out_fd, zeros.data(), n * sizeof(float))) return;
    samples -= n;
  }
}

// Appends a line to the stall log, when one is named.
void log_line(const Device& d, const std::string& text) {
  if (d.options.stall_log.empty()) return;
  const int fd = ::open(d.options.stall_log.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (fd < 0) return;
  const std::string line = text + "\n";
  (void)write_all(fd, line.data(), line.size());
  ::close(fd);
}

// Brings the device position up to the clock. Playback: the device plays what
// was written and silence beyond it. Capture: the device records into a
// buffer of buffer_size frames, dropping the oldest when the reader is late.
void begin_stall_if_due(Device& d, std::int64_t now_ns) {
  if (d.options.stall_every_ms <= 0 || d.options.stall_ms <= 0 || now_ns < d.next_stall_ns) return;
  const Frames clock = clock_frames(d, now_ns);
  d.stall_from = clock;
  d.stall_until = clock + static_cast<Frames>(d.options.stall_ms) * d.io.rate / 1000;
  d.next_stall_ns += d.options.stall_every_ms * 1'000'000;
  if (d.next_stall_ns <= now_ns) d.next_stall_ns = now_ns + d.options.stall_every_ms * 1'000'000;
  log_line(d, "stall " + std::to_string(d.file_frames));
}

bool stalled(const Device& d, Frames clock) { return clock >= d.stall_from && clock < d.stall_until; }

void advance(Device& d, std::int64_t now_ns) {
  if (d.io.stream == SND_PCM_STREAM_PLAYBACK) begin_stall_if_due(d, now_ns);
  const Frames clock = clock_frames(d, now_ns);
  if (d.io.stream == SND_PCM_STREAM_PLAYBACK) {
    if (clock > d.moved + d.skipped) {
      const Frames silence = clock - d.moved - d.skipped;
      write_silence(d, silence);
      d.skipped += silence;
      if (d.options.xrun) d.xrun_pending = true;
    }
    // A stall keeps the device from taking data: the position it reports
    // (and so the writer's room) stays where the stall began, while the
    // clock plays what was buffered and then silence.
    d.in_stall = stalled(d, clock);
    if (!d.in_stall) d.device = clock - d.skipped;
  } else {
    const Frames recorded = clock - d.skipped;
    const Frames room = d.moved + d.io.buffer_size;
    if (recorded > room) {
      log_line(d,
               "overrun " + std::to_string(d.stamp_base + d.skipped + d.moved) + " " + std::to_string(recorded - room));
      d.skipped += recorded - room;
      if (d.options.xrun) d.xrun_pending = true;
    }
    d.device = clock - d.skipped;
  }
}

// Frames the application may move now.
Frames ready_frames(const Device& d) {
  if (d.io.stream == SND_PCM_STREAM_PLAYBACK) return d.in_stall ? 0 : d.io.buffer_size - (d.moved - d.device);
  return d.device - d.moved;
}

// What a waiter needs ready: avail_min frames, or the whole buffer while
// playback drains.
Frames wanted_frames(const Device& d) {
  if (d.io.stream == SND_PCM_STREAM_PLAYBACK && d.io.state == SND_PCM_STATE_DRAINING) return d.io.buffer_size;
  return d.avail_min;
}

// Arms the timer for the moment the wanted frames are ready (at once when
// they already are), or disarms it when the stream is not running.
void arm(Device& d) {
  itimerspec when{};
  if (d.running) {
    std::int64_t due = 0;
    if (d.in_stall) {
      due = time_of(d, d.stall_until);
    } else if (ready_frames(d) < wanted_frames(d)) {
      const Frames missing = wanted_frames(d) - ready_frames(d);
      due = time_of(d, d.device + d.skipped + missing);
    }
    due = std::max<std::int64_t>(due, 1);  // zero would disarm; a past time fires at once
    when.it_value.tv_sec = due / 1'000'000'000;
    when.it_value.tv_nsec = due % 1'000'000'000;
  }
  timerfd_settime(d.timer_fd, TFD_TIMER_ABSTIME, &when, nullptr);
}

bool load_capture(Device& d) {
  d.capture_loaded = true;
  if (d.options.capture_file.empty()) return true;
  const int fd = ::open(d.options.capture_file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  std::vector<char> bytes;
  std::array<char, 65536> chunk;
  for (;;) {
    const ssize_t n = ::read(fd, chunk.data(), chunk.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    bytes.insert(bytes.end(), chunk.begin(), chunk.begin() + n);
  }
  ::close(fd);
  const std::size_t frame_bytes = sizeof(float) * d.options.channels;
  d.capture.resize(bytes.size() / frame_bytes * d.options.channels);
  std::memcpy(d.capture.data(), bytes.data(), d.capture.size() * sizeof(float));
  return true;
}

// The next captured frame into `frame`.
void next_capture_frame(Device& d, float* frame) {
  const std::size_t channels = d.io.channels;
  const Frames length = d.capture.size() / channels;
  if (length > 0 && d.capture_pos >= length && d.options.capture_loop) d.capture_pos = 0;
  if (d.capture_pos < length) {
    std::memcpy(frame, &d.capture[static_cast<std::size_t>(d.capture_pos) * channels], channels * sizeof(float));
    ++d.capture_pos;
  } else {
    std::fill(frame, frame + channels, 0.0f);
  }
}

float* sample_at(const snd_pcm_channel_area_t& area, snd_pcm_uframes_t frame) {
  return reinterpret_cast<float*>(static_cast<char*>(area.addr) + (area.first + frame * area.step) / 8);
}

// --- ioplug callbacks -------------------------------------------------------

int on_start(snd_pcm_ioplug_t* io) {
  Device& d = *device_of(io);
  d.running = true;
  d.start_ns = monotonic_ns();
  const std::int64_t epoch = epoch_at(d.start_ns);
  const auto since_epoch =
      static_cast<Frames>(static_cast<unsigned __int128>(d.start_ns - epoch) * io->rate / 1'000'000'000u);
  if (io->stream == SND_PCM_STREAM_PLAYBACK) {
    // A restart (after an underrun) keeps the file on time.
    if (since_epoch > d.file_frames) write_silence(d, since_epoch - d.file_frames);
    if (d.next_stall_ns == 0) d.next_stall_ns = epoch + d.options.stall_every_ms * 1'000'000;
    d.stall_from = d.stall_until = 0;
    d.in_stall = false;
  } else {
    d.stamp_base = since_epoch;
  }
  arm(d);
  return 0;
}

int on_stop(snd_pcm_ioplug_t* io) {
  Device& d = *device_of(io);
  advance(d, monotonic_ns());
  d.running = false;
  arm(d);
  return 0;
}

int on_prepare(snd_pcm_ioplug_t* io) {
  Device& d = *device_of(io);
  d.running = false;
  d.moved = d.skipped = d.device = 0;
  d.xrun_pending = d.in_stall = false;
  if (io->stream == SND_PCM_STREAM_CAPTURE && !d.capture_loaded && !load_capture(d)) return -ENOENT;
  arm(d);
  return 0;
}

snd_pcm_sframes_t on_pointer(snd_pcm_ioplug_t* io) {
  Device& d = *device_of(io);
  if (d.running) advance(d, monotonic_ns());
  if (d.xrun_pending) {
    d.xrun_pending = false;
    snd_pcm_ioplug_set_state(io, SND_PCM_STATE_XRUN);
    return -EPIPE;
  }
  return static_cast<snd_pcm_sframes_t>(d.device % d.boundary);
}

snd_pcm_sframes_t on_transfer(snd_pcm_ioplug_t* io, const snd_pcm_channel_area_t* areas, snd_pcm_uframes_t offset,
                              snd_pcm_uframes_t size) {
  Device& d = *device_of(io);
  const unsigned channels = io->channels;
  std::array<float, 4096> frames;
  const snd_pcm_uframes_t per_chunk = frames.size() / channels;
  for (snd_pcm_uframes_t done = 0; done < size;) {
    const snd_pcm_uframes_t n = std::min(per_chunk, size - done);
    for (snd_pcm_uframes_t f = 0; f < n; ++f) {
      float* frame = &frames[f * channels];
      if (io->stream == SND_PCM_STREAM_PLAYBACK) {
        for (unsigned c = 0; c < channels; ++c) frame[c] = *sample_at(areas[c], offset + done + f);
      } else {
        next_capture_frame(d, frame);
        if (d.options.capture_timecode && channels >= 2)
          frame[1] = static_cast<float>(std::round(static_cast<double>(d.stamp_base) +
                                                   static_cast<double>(d.skipped + d.moved + done + f) * 1e6 /
                                                       static_cast<double>(1'000'000 + d.options.capture_ppm)) *
                                        kStampScale);
        for (unsigned c = 0; c < channels; ++c) *sample_at(areas[c], offset + done + f) = frame[c];
      }
    }
    if (io->stream == SND_PCM_STREAM_PLAYBACK && d.out_fd >= 0 &&
        !write_all(d.out_fd, frames.data(), n * channels * sizeof(float)))
      return -EIO;
    done += n;
  }
  d.moved += size;
  if (io->stream == SND_PCM_STREAM_PLAYBACK) d.file_frames += size;
  return static_cast<snd_pcm_sframes_t>(size);
}

int on_hw_params(snd_pcm_ioplug_t* io, snd_pcm_hw_params_t*) {
  Device& d = *device_of(io);
  // alsa-lib's own default boundary; sw_params brings the one in force.
  d.boundary = io->buffer_size;
  while (d.boundary * 2 <= static_cast<snd_pcm_uframes_t>(LONG_MAX) - io->buffer_size) d.boundary *= 2;
  d.avail_min = io->period_size;
  return 0;
}

int on_sw_params(snd_pcm_ioplug_t* io, snd_pcm_sw_params_t* params) {
  Device& d = *device_of(io);
  snd_pcm_uframes_t boundary = 0, avail_min = 0;
  if (snd_pcm_sw_params_get_boundary(params, &boundary) == 0 && boundary > 0) d.boundary = boundary;
  if (snd_pcm_sw_params_get_avail_min(params, &avail_min) == 0) d.avail_min = std::max<snd_pcm_uframes_t>(avail_min, 1);
  return 0;
}

int on_poll_descriptors(snd_pcm_ioplug_t* io, pollfd* pfd, unsigned int space) {
  if (space < 1) return 0;
  Device& d = *device_of(io);
  if (d.running) advance(d, monotonic_ns());
  arm(d);
  pfd->fd = d.timer_fd;
  pfd->events = POLLIN;
  pfd->revents = 0;
  return 1;
}

int on_poll_revents(snd_pcm_ioplug_t* io, pollfd* pfd, unsigned int nfds, unsigned short* revents) {
  Device& d = *device_of(io);
  *revents = 0;
  if (nfds < 1) return 0;
  std::uint64_t expirations = 0;
  while (::read(d.timer_fd, &expirations, sizeof expirations) < 0 && errno == EINTR) {
  }
  if (pfd->revents & (POLLERR | POLLNVAL)) {
    *revents = pfd->revents & (POLLERR | POLLNVAL);
    return 0;
  }
  if (!d.running) return 0;
  advance(d, monotonic_ns());
  if (ready_frames(d) >= wanted_frames(d)) {
    *revents = io->stream == SND_PCM_STREAM_PLAYBACK ? POLLOUT : POLLIN;
  } else {
    arm(d);  // woken early: wait on
  }
  return 0;
}

int on_close(snd_pcm_ioplug_t* io) {
  Device* d = device_of(io);
  if (d->timer_fd >= 0) ::close(d->timer_fd);
  if (d->out_fd >= 0) ::close(d->out_fd);
  delete d;
  return 0;
}

const snd_pcm_ioplug_callback_t kCallbacks = [] {
  snd_pcm_ioplug_callback_t c{};
  c.start = on_start;
  c.stop = on_stop;
  c.pointer = on_pointer;
  c.transfer = on_transfer;
  c.close = on_close;
  c.hw_params = on_hw_params;
  c.sw_params = on_sw_params;
  c.prepare = on_prepare;
  c.poll_descriptors = on_poll_descriptors;
  c.poll_revents = on_poll_revents;
  return c;
}();

// Reads the device's own keys; an unknown key or a bad value refuses the open.
int read_options(snd_config_t* conf, Options& options) {
  snd_config_iterator_t i, next;
  snd_config_for_each(i, next, conf) {
    snd_config_t* node = snd_config_iterator_entry(i);
    const char* id = nullptr;
    if (snd_config_get_id(node, &id) < 0) continue;
    const std::string key = id;
    if (key == "comment" || key == "type" || key == "hint") continue;
    if (key == "playback_file" || key == "capture_file") {
      const char* value = nullptr;
      if (snd_config_get_string(node, &value) < 0 || value == nullptr) {
        SNDERR("%s must be a string", id);
        return -EINVAL;
      }
      (key == "playback_file" ? options.playback_file : options.capture_file) = value;
      continue;
    }
    if (key == "capture_loop" || key == "xrun" || key == "capture_timecode") {
      const int on = snd_config_get_bool(node);
      if (on < 0) {
        SNDERR("%s must be a boolean", id);
        return -EINVAL;
      }
      (key == "capture_loop" ? options.capture_loop
       : key == "xrun"       ? options.xrun
                             : options.capture_timecode) = on != 0;
      continue;
    }
    if (key == "stall_log") {
      const char* value = nullptr;
      if (snd_config_get_string(node, &value) < 0 || value == nullptr) {
        SNDERR("stall_log must be a string");
        return -EINVAL;
      }
      options.stall_log = value;
      continue;
    }
    if (key == "stall_every_ms" || key == "stall_ms") {
      long value = 0;
      if (snd_config_get_integer(node, &value) < 0 || value < 0 || value > 3'600'000) {
        SNDERR("%s must be an integer from 0 to 3600000", id);
        return -EINVAL;
      }
      (key == "stall_every_ms" ? options.stall_every_ms : options.stall_ms) = value;
      continue;
    }
    if (key == "capture_ppm") {
      long value = 0;
      if (snd_config_get_integer(node, &value) < 0 || value < -100'000 || value > 100'000) {
        SNDERR("capture_ppm must be an integer from -100000 to 100000");
        return -EINVAL;
      }
      options.capture_ppm = value;
      continue;
    }
    if (key == "rate" || key == "channels") {
      long value = 0;
      const long low = key == "rate" ? 8000 : 1, high = key == "rate" ? 384000 : 8;
      if (snd_config_get_integer(node, &value) < 0 || value < low || value > high) {
        SNDERR("%s must be an integer from %ld to %ld", id, low, high);
        return -EINVAL;
      }
      (key == "rate" ? options.rate : options.channels) = static_cast<unsigned>(value);
      continue;
    }
    SNDERR("unknown field %s", id);
    return -EINVAL;
  }
  return 0;
}

int set_constraints(snd_pcm_ioplug_t& io, const Options& options) {
  static const unsigned access[] = {SND_PCM_ACCESS_RW_INTERLEAVED};
  static const unsigned format[] = {SND_PCM_FORMAT_FLOAT};
  const unsigned frame_bytes = options.channels * sizeof(float);
  int err = 0;
  if ((err = snd_pcm_ioplug_set_param_list(&io, SND_PCM_IOPLUG_HW_ACCESS, 1, access)) < 0) return err;
  if ((err = snd_pcm_ioplug_set_param_list(&io, SND_PCM_IOPLUG_HW_FORMAT, 1, format)) < 0) return err;
  if ((err = snd_pcm_ioplug_set_param_minmax(&io, SND_PCM_IOPLUG_HW_CHANNELS, options.channels, options.channels)) < 0)
    return err;
  if ((err = snd_pcm_ioplug_set_param_minmax(&io, SND_PCM_IOPLUG_HW_RATE, options.rate, options.rate)) < 0) return err;
  if ((err = snd_pcm_ioplug_set_param_minmax(&io, SND_PCM_IOPLUG_HW_PERIOD_BYTES, 16 * frame_bytes,
                                             16384 * frame_bytes)) < 0)
    return err;
  if ((err = snd_pcm_ioplug_set_param_minmax(&io, SND_PCM_IOPLUG_HW_BUFFER_BYTES, 32 * frame_bytes,
                                             65536 * frame_bytes)) < 0)
    return err;
  return snd_pcm_ioplug_set_param_minmax(&io, SND_PCM_IOPLUG_HW_PERIODS, 2, 64);
}

int open_device(snd_pcm_t** pcmp, const char* name, snd_config_t* conf, snd_pcm_stream_t stream, int mode) {
  Options options;
  if (const int err = read_options(conf, options); err < 0) return err;
  auto* d = new Device;
  d->options = options;
  d->timer_fd = timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
  if (d->timer_fd < 0) {
    delete d;
    return -errno;
  }
  if (stream == SND_PCM_STREAM_PLAYBACK && !options.playback_file.empty()) {
    d->out_fd = ::open(options.playback_file.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (d->out_fd < 0) {
      const int err = -errno;
      SNDERR("cannot open %s", options.playback_file.c_str());
      ::close(d->timer_fd);
      delete d;
      return err;
    }
  }
  d->io.version = SND_PCM_IOPLUG_VERSION;
  d->io.name = "Rumble Kiln test device";
  d->io.flags = SND_PCM_IOPLUG_FLAG_BOUNDARY_WA | SND_PCM_IOPLUG_FLAG_MONOTONIC;
  d->io.poll_fd = d->timer_fd;
  d->io.poll_events = POLLIN;
  d->io.callback = &kCallbacks;
  d->io.private_data = d;
  int err = snd_pcm_ioplug_create(&d->io, name, stream, mode);
  if (err < 0) {
    on_close(&d->io);
    return err;
  }
  if ((err = set_constraints(d->io, options)) < 0) {
    snd_pcm_ioplug_delete(&d->io);  // closes through on_close
    return err;
  }
  *pcmp = d->io.pcm;
  return 0;
}

}  // namespace
}  // namespace test_audio_device

extern "C" {
SND_PCM_PLUGIN_DEFINE_FUNC(rk_test_device) {
  (void)root;
  return test_audio_device::open_device(pcmp, name, conf, stream, mode);
}
SND_PCM_PLUGIN_SYMBOL(rk_test_device)
}
