// The audio I/O layer over alsa-lib: name hints, hardware parameter ranges,
// and a playback stream thread that writes one period per data callback.
#include <alsa/asoundlib.h>

// alsa-lib's header declares this one outside its C linkage block, so the
// C symbol is bound under a name of our own.
extern "C" snd_local_error_handler_t rk_snd_lib_error_set_local(snd_local_error_handler_t func) __asm__(
    "snd_lib_error_set_local");

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <chrono>
#include <thread>

#include <fmt/format.h>

#include "audio-core/device/backend.hpp"

namespace audio_core {

namespace {

// ALSA's own error printing is silenced while devices are probed; the
// previous handler comes back on every path.
class QuietAlsa {
 public:
  QuietAlsa() : previous_(rk_snd_lib_error_set_local(&quiet_local)) {}
  ~QuietAlsa() { rk_snd_lib_error_set_local(previous_); }

 private:
  static void quiet_local(const char*, int, const char*, int, const char*, va_list) {}
  snd_local_error_handler_t previous_;
};

snd_pcm_format_t to_alsa(SampleFormat f) {
  switch (f) {
    case SampleFormat::I8: return SND_PCM_FORMAT_S8;
    case SampleFormat::I16: return SND_PCM_FORMAT_S16;
    case SampleFormat::I32: return SND_PCM_FORMAT_S32;
    case SampleFormat::I64: return SND_PCM_FORMAT_UNKNOWN;  // ALSA has no 64-bit integer samples
    case SampleFormat::U8: return SND_PCM_FORMAT_U8;
    case SampleFormat::U16: return SND_PCM_FORMAT_U16;
    case SampleFormat::U32: return SND_PCM_FORMAT_U32;
    case SampleFormat::U64: return SND_PCM_FORMAT_UNKNOWN;
    case SampleFormat::F32: return SND_PCM_FORMAT_FLOAT;
    case SampleFormat::F64: return SND_PCM_FORMAT_FLOAT64;
  }
  return SND_PCM_FORMAT_UNKNOWN;
}

std::string alsa_text(int err) { return snd_strerror(err); }

struct PcmCloser {
  void operator()(snd_pcm_t* p) const {
    if (p) snd_pcm_close(p);
  }
};
using PcmHandle = std::unique_ptr<snd_pcm_t, PcmCloser>;

struct HwParamsDeleter {
  void operator()(snd_pcm_hw_params_t* p) const { snd_pcm_hw_params_free(p); }
};

// What both stream directions hold: the open PCM, its format, one period of
// interleaved samples and the thread that moves them. The owner calls halt()
// first in its destructor, so that the thread has stopped before anything it
// uses goes away.
class PcmStreamCore {
 protected:
  PcmStreamCore(PcmHandle pcm, SampleFormat format, std::uint16_t channels, snd_pcm_uframes_t period)
      : pcm_(std::move(pcm)),
        format_(format),
        channels_(channels),
        period_(period),
        buffer_(period * channels * sample_bytes(format)) {}

  // Starts the thread once; later calls leave it running.
  template <class Run>
  void start(Run run) {
    if (!thread_.joinable()) thread_ = std::thread(std::move(run));
  }

  // Stops and joins the thread, then drops what the PCM still holds.
  void halt() {
    stop_.store(true);
    if (thread_.joinable()) thread_.join();
    if (pcm_) snd_pcm_drop(pcm_.get());
  }

  PcmHandle pcm_;
  SampleFormat format_;
  std::uint16_t channels_;
  snd_pcm_uframes_t period_;
  std::vector<unsigned char> buffer_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

class AlsaOutputStream final : public OutputStream, private PcmStreamCore {
 public:
  AlsaOutputStream(PcmHandle pcm, SampleFormat format, std::uint16_t channels, snd_pcm_uframes_t period,
                   DataCallback data, ErrorCallback error)
      : PcmStreamCore(std::move(pcm), format, channels, period), data_(std::move(data)), error_(std::move(error)) {}

  ~AlsaOutputStream() override { halt(); }

  void play() override {
    snd_pcm_pause(pcm_.get(), 0);  // result ignored: most plugins cannot pause
    start([this] { run(); });
  }

 private:
  void run() {
    const std::size_t samples = period_ * channels_;
    while (!stop_.load(std::memory_order_relaxed)) {
      data_(buffer_.data(), samples);
      const auto* p = buffer_.data();
      snd_pcm_uframes_t left = period_;
      while (left > 0 && !stop_.load(std::memory_order_relaxed)) {
        const snd_pcm_sframes_t n = snd_pcm_writei(pcm_.get(), p, left);
        if (n >= 0) {
          left -= static_cast<snd_pcm_uframes_t>(n);
          p += static_cast<std::size_t>(n) * channels_ * sample_bytes(format_);
          continue;
        }
        const int err = static_cast<int>(n);
        if (err == -ENODEV || err == -ENOTTY || err == -EBADFD) {
          error_(StreamErrorKind::DeviceNotAvailable);
          return;
        }
        if (err == -EAGAIN) {
          snd_pcm_wait(pcm_.get(), 10);
          continue;
        }
        // An underrun only needs recovery, but it is counted: the player
        // heard a gap.
        error_(err == -EPIPE ? StreamErrorKind::Underrun : StreamErrorKind::Backend);
        if (snd_pcm_recover(pcm_.get(), err, 1) < 0) {
          error_(StreamErrorKind::Backend);
          std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
      }
    }
  }

  DataCallback data_;
  ErrorCallback error_;
};

// The configurations a PCM offers in one direction: one range per accepted
// sample format and channel count.
rk::expected<std::vector<SupportedRange>, std::string> probe_ranges(const std::string& name,
                                                                    snd_pcm_stream_t direction) {
  {
    snd_pcm_t* raw = nullptr;
    int err = snd_pcm_open(&raw, name.c_str(), direction, SND_PCM_NONBLOCK);
    if (err < 0) return rk::unexpected(alsa_text(err));
    PcmHandle pcm(raw);
    snd_pcm_hw_params_t* hw_raw = nullptr;
    snd_pcm_hw_params_malloc(&hw_raw);
    std::unique_ptr<snd_pcm_hw_params_t, HwParamsDeleter> hw(hw_raw);
    if ((err = snd_pcm_hw_params_any(pcm.get(), hw.get())) < 0) return rk::unexpected(alsa_text(err));
    unsigned int rmin = 0, rmax = 0, cmin = 0, cmax = 0;
    snd_pcm_uframes_t bmin = 0, bmax = 0;
    int dir = 0;
    snd_pcm_hw_params_get_rate_min(hw.get(), &rmin, &dir);
    snd_pcm_hw_params_get_rate_max(hw.get(), &rmax, &dir);
    snd_pcm_hw_params_get_channels_min(hw.get(), &cmin);
    snd_pcm_hw_params_get_channels_max(hw.get(), &cmax);
    BufferSizeRange buffer;
    if (snd_pcm_hw_params_get_period_size_min(hw.get(), &bmin, &dir) == 0 &&
        snd_pcm_hw_params_get_period_size_max(hw.get(), &bmax, &dir) == 0) {
      buffer = {true, static_cast<std::uint32_t>(std::min<snd_pcm_uframes_t>(bmin, UINT32_MAX)),
                static_cast<std::uint32_t>(std::min<snd_pcm_uframes_t>(bmax, UINT32_MAX))};
    }
    std::vector<SupportedRange> out;
    cmax = std::min(cmax, 32u);  // plugins report absurd maxima
    for (SampleFormat f : kAllSampleFormats) {
      const snd_pcm_format_t af = to_alsa(f);
      if (af == SND_PCM_FORMAT_UNKNOWN || snd_pcm_hw_params_test_format(pcm.get(), hw.get(), af) != 0) continue;
      for (unsigned int c = std::max(cmin, 1u); c <= cmax; ++c) {
        if (snd_pcm_hw_params_test_channels(pcm.get(), hw.get(), c) != 0) continue;
        out.push_back({rmin, rmax, static_cast<std::uint16_t>(c), buffer, f});
      }
    }
    return out;
  }
}

// Opens a PCM in blocking mode with interleaved access, format, channels and
// rate; a fixed period when asked, in a buffer of about `min_buffer_frames`
// but at least two periods. Returns the period size actually set.
rk::expected<std::pair<PcmHandle, snd_pcm_uframes_t>, std::string> open_configured(
    const std::string& name, snd_pcm_stream_t direction, std::uint16_t channels, std::uint32_t rate,
    SampleFormat format, std::optional<std::uint32_t> fixed_period, snd_pcm_uframes_t min_buffer_frames = 0) {
  snd_pcm_t* raw = nullptr;
  int err = snd_pcm_open(&raw, name.c_str(), direction, 0);
  if (err < 0) return rk::unexpected(fmt::format("could not open {}: {}", name, alsa_text(err)));
  PcmHandle pcm(raw);
  snd_pcm_hw_params_t* hw_raw = nullptr;
  snd_pcm_hw_params_malloc(&hw_raw);
  std::unique_ptr<snd_pcm_hw_params_t, HwParamsDeleter> hw(hw_raw);
  auto fail = [](const char* what, int e) { return rk::unexpected(fmt::format("{}: {}", what, alsa_text(e))); };
  if ((err = snd_pcm_hw_params_any(pcm.get(), hw.get())) < 0) return fail("hardware parameters", err);
  if ((err = snd_pcm_hw_params_set_access(pcm.get(), hw.get(), SND_PCM_ACCESS_RW_INTERLEAVED)) < 0)
    return fail("interleaved access", err);
  const snd_pcm_format_t af = to_alsa(format);
  if (af == SND_PCM_FORMAT_UNKNOWN) return rk::unexpected(std::string("sample format not supported"));
  if ((err = snd_pcm_hw_params_set_format(pcm.get(), hw.get(), af)) < 0) return fail("sample format", err);
  if ((err = snd_pcm_hw_params_set_channels(pcm.get(), hw.get(), channels)) < 0) return fail("channel count", err);
  if ((err = snd_pcm_hw_params_set_rate(pcm.get(), hw.get(), rate, 0)) < 0) return fail("sample rate", err);
  if (fixed_period) {
    snd_pcm_uframes_t period = *fixed_period;
    if ((err = snd_pcm_hw_params_set_period_size(pcm.get(), hw.get(), period, 0)) < 0) return fail("period size", err);
    snd_pcm_uframes_t total = std::max<snd_pcm_uframes_t>(period * 2, min_buffer_frames / period * period);
    snd_pcm_hw_params_set_buffer_size_near(pcm.get(), hw.get(), &total);
  }
  if ((err = snd_pcm_hw_params(pcm.get(), hw.get())) < 0) return fail("applying hardware parameters", err);
  snd_pcm_uframes_t period = 0;
  int dir = 0;
  if (snd_pcm_hw_params_get_period_size(hw.get(), &period, &dir) < 0 || period == 0) period = 512;
  if ((err = snd_pcm_prepare(pcm.get())) < 0) return fail("preparing the stream", err);
  return std::pair{std::move(pcm), period};
}

// Capture: waits for a period (or for the device's clock), reads it and
// hands it to the data callback. A device that never blocks (ALSA's "null",
// a file plug-in) is paced by the sample rate, so that the loop reads about
// one period per period of real time instead of spinning on a core.
class AlsaInputStream final : public InputStream, private PcmStreamCore {
 public:
  AlsaInputStream(PcmHandle pcm, SampleFormat format, std::uint16_t channels, snd_pcm_uframes_t period,
                  std::uint32_t rate, InputCallback data)
      : PcmStreamCore(std::move(pcm), format, channels, period),
        rate_(rate == 0 ? 48000 : rate),
        data_(std::move(data)) {}
  ~AlsaInputStream() override { halt(); }
  void play() override {
    snd_pcm_pause(pcm_.get(), 0);
    snd_pcm_start(pcm_.get());
    start([this] { run(); });
  }
  std::uint32_t period_frames() const override { return static_cast<std::uint32_t>(period_); }

 private:
  void run() {
    using Clock = std::chrono::steady_clock;
    const auto started = Clock::now();
    std::uint64_t frames_read = 0;
    const auto period_time = std::chrono::nanoseconds(period_ * 1'000'000'000ull / rate_);
    const int wait_ms = static_cast<int>(std::max<std::uint64_t>(1, 2 * period_ * 1000 / rate_));
    while (!stop_.load(std::memory_order_relaxed)) {
      // Ahead of real time by more than a period: the device gives frames
      // without a clock; wait until the sample rate catches up.
      const auto due = started + std::chrono::nanoseconds(frames_read * 1'000'000'000ull / rate_);
      if (due > Clock::now() + period_time) std::this_thread::sleep_until(due - period_time);
      const int ready = snd_pcm_wait(pcm_.get(), wait_ms);
      if (ready == 0) continue;  // time-out: look at the stop flag again
      const snd_pcm_sframes_t n = snd_pcm_readi(pcm_.get(), buffer_.data(), period_);
      if (n > 0) {
        frames_read += static_cast<std::uint64_t>(n);
        data_(buffer_.data(), static_cast<std::size_t>(n) * channels_);
        continue;
      }
      if (n == -ENODEV || n == -EBADFD) return;  // the device went away: frames stop arriving
      if (n == -EAGAIN || n == 0) continue;
      if (snd_pcm_recover(pcm_.get(), static_cast<int>(n), 1) < 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      } else if (n != -EINTR) {
        // An overrun or a suspend lost frames and left the stream prepared,
        // not running: a capture stream waits for a start, or it never
        // signals again.
        snd_pcm_start(pcm_.get());
        data_(nullptr, 0);
      }
    }
  }

  std::uint32_t rate_;
  InputCallback data_;
};

class AlsaInputDevice final : public InputDevice {
 public:
  explicit AlsaInputDevice(std::string name) : name_(std::move(name)) {}
  std::string name() const override { return name_; }
  rk::expected<std::vector<SupportedRange>, std::string> supported_input_ranges() override {
    QuietAlsa quiet;
    return probe_ranges(name_, SND_PCM_STREAM_CAPTURE);
  }
  // The output's period when the device takes it (so that the capture
  // backlog stays one period deep), else the device's default, as the
  // output stream falls back too. The buffer is longer than the output's:
  // on capture it adds no latency (a period is read as soon as it is
  // there), it only bounds how late the capture thread may be before the
  // device drops frames.
  rk::expected<std::unique_ptr<InputStream>, std::string> build_input_stream(std::uint16_t channels,
                                                                             std::uint32_t sample_rate,
                                                                             SampleFormat format,
                                                                             std::optional<std::uint32_t> period_frames,
                                                                             InputCallback data) override {
    constexpr snd_pcm_uframes_t kCaptureBufferFrames = 4096;
    auto opened = open_configured(name_, SND_PCM_STREAM_CAPTURE, channels, sample_rate, format, period_frames,
                                  kCaptureBufferFrames);
    if (!opened && period_frames)
      opened = open_configured(name_, SND_PCM_STREAM_CAPTURE, channels, sample_rate, format, std::nullopt);
    if (!opened) return rk::unexpected(opened.error());
    return std::make_unique<AlsaInputStream>(std::move(opened->first), format, channels, opened->second, sample_rate,
                                             std::move(data));
  }

 private:
  std::string name_;
};

class AlsaOutputDevice final : public OutputDevice {
 public:
  explicit AlsaOutputDevice(std::string name) : name_(std::move(name)) {}

  std::string name() const override { return name_; }

  rk::expected<std::vector<SupportedRange>, std::string> supported_output_ranges() override {
    QuietAlsa quiet;
    return probe_ranges(name_, SND_PCM_STREAM_PLAYBACK);
  }

  rk::expected<StreamFormat, std::string> default_output_format() override {
    auto ranges = supported_output_ranges();
    if (!ranges) return rk::unexpected(ranges.error());
    if (ranges->empty()) return rk::unexpected(std::string("the device offers no output configuration"));
    // Prefer float, then 16-bit, then whatever comes first; stereo when
    // offered; 48 kHz when inside the range, else the nearest edge.
    const SampleFormat preference[] = {SampleFormat::F32, SampleFormat::I16, SampleFormat::I32};
    const SupportedRange* pick = nullptr;
    for (SampleFormat f : preference) {
      for (const auto& r : *ranges)
        if (r.format == f && (pick == nullptr || (r.channels == 2 && pick->channels != 2))) pick = &r;
      if (pick) break;
    }
    if (!pick) pick = &ranges->front();
    StreamFormat fmt;
    fmt.channels = pick->channels;
    fmt.format = pick->format;
    fmt.buffer = pick->buffer;
    fmt.sample_rate = std::clamp(48000u, pick->min_rate, std::max(pick->min_rate, pick->max_rate));
    return fmt;
  }

  rk::expected<std::unique_ptr<OutputStream>, std::string> build_output_stream(const StreamConfig& config,
                                                                               SampleFormat format, DataCallback data,
                                                                               ErrorCallback error) override {
    auto opened = open_configured(name_, SND_PCM_STREAM_PLAYBACK, config.channels, config.sample_rate, format,
                                  config.fixed_buffer_frames);
    if (!opened) return rk::unexpected(opened.error());
    auto [pcm, period] = std::move(*opened);
    return std::make_unique<AlsaOutputStream>(std::move(pcm), format, config.channels, period, std::move(data),
                                              std::move(error));
  }

 private:
  std::string name_;
};

class AlsaHost final : public AudioHost {
  // The PCM name hints whose direction is `direction` or unspecified.
  template <typename Base, typename Device>
  static rk::expected<std::vector<std::unique_ptr<Base>>, std::string> hinted(const char* direction) {
    void** hints = nullptr;
    const int err = snd_device_name_hint(-1, "pcm", &hints);
    if (err < 0) return rk::unexpected(alsa_text(err));
    std::vector<std::unique_ptr<Base>> out;
    for (void** h = hints; *h != nullptr; ++h) {
      char* name = snd_device_name_get_hint(*h, "NAME");
      char* ioid = snd_device_name_get_hint(*h, "IOID");
      const bool wanted = ioid == nullptr || std::strcmp(ioid, direction) == 0;
      if (name != nullptr && wanted) out.push_back(std::make_unique<Device>(name));
      std::free(name);
      std::free(ioid);
    }
    snd_device_name_free_hint(hints);
    return out;
  }

 public:
  std::unique_ptr<OutputDevice> default_output_device() override {
    return std::make_unique<AlsaOutputDevice>("default");
  }

  rk::expected<std::vector<std::unique_ptr<OutputDevice>>, std::string> devices() override {
    QuietAlsa quiet;
    return hinted<OutputDevice, AlsaOutputDevice>("Output");
  }

  std::unique_ptr<InputDevice> default_input_device() override { return std::make_unique<AlsaInputDevice>("default"); }

  // Hints name PCMs that do not exist on this machine (a card's surround
  // layouts, absent cards); ALSA would complain about each one on standard
  // error, so its printing is silenced here as for the outputs.
  rk::expected<std::vector<std::unique_ptr<InputDevice>>, std::string> input_devices() override {
    QuietAlsa quiet;
    return hinted<InputDevice, AlsaInputDevice>("Input");
  }

  bool is_hardware_pcm(const std::string& name) override {
    if (name.find('\0') != std::string::npos) return false;
    QuietAlsa quiet;
    snd_config_t* top = nullptr;
    if (snd_config_update_ref(&top) < 0) return false;
    snd_config_t* def = nullptr;
    bool hardware = false;
    if (snd_config_search_definition(top, "pcm", name.c_str(), &def) >= 0) {
      auto string_at = [](snd_config_t* conf, const char* key) -> std::string {
        snd_config_t* node = nullptr;
        const char* value = nullptr;
        if (snd_config_search(conf, key, &node) < 0 || snd_config_get_string(node, &value) < 0 || !value) return {};
        return value;
      };
      const std::string type = string_at(def, "type");
      hardware = type == "hw" || (type == "plug" && string_at(def, "slave.pcm.type") == "hw");
      snd_config_delete(def);
    }
    snd_config_unref(top);
    return hardware;
  }
};

}  // namespace

AudioHost& alsa_host() {
  static AlsaHost host;
  return host;
}

}  // namespace audio_core
