#pragma once
// The yardsticks the rack modules are measured against: for each module
// kind the cheapest installed LV2 effect (yardsticks only, see README) that
// does the module's job in the channel layout the rack runs it in, or none
// where no installed effect does that job (such a module is left out of
// both sides of a comparison). The cab's yardstick is zita-convolver's
// single uniform level with the cab's default response, in the caller's
// thread. Beside them, the named peers other comparisons quote.
//
// The costs that chose them (ms of CPU per second of a bass riff, 256-frame
// blocks, flush-to-zero set): gate: SWH gate 0.34, LSP gate 1.0, ZamGate
// 5.1; comp (stereo): SWH sc4 0.81, x42 darc 1.23, Calf 2.1, ZamCompX2 2.9,
// LSP 4.9; eq: LSP para x16 0.29, SWH triple para 0.48, x42 fil4 1.6;
// chorus (stereo): Calf MultiChorus 4.2 (the SWH chorus is mono); delay
// (stereo): SWH LCR delay 0.30, Calf VintageDelay 1.08; reverb: SWH plate
// (mono in) 1.46, Calf Reverb 3.8; room: SWH gverb (mono in) 2.3, Calf
// Reverb 3.8; limiter: SWH fast look-ahead 0.36, x42 dpl 0.59, LSP 0.91;
// expander (stereo): SWH se4 0.17, Ardour a-exp about 2.5 times se4
// (0.35 and 0.88 in one later, busier run), LSP 1.7; stereo image: SWH matrix spatialiser 0.12,
// Calf StereoTools 1.9; preamp: SWH valve 0.69 (a tube stage without the
// tone stack, unusable, see below), ZamTube 40.
//
// Cheaper peers passed over because they do less of the job: SWH se4 works
// out its expansion gain once every four samples and glides between (its
// gain ratio on a steady input moves in steps of four), where the expander
// computes a gain every sample (with hysteresis and hold on top), as a-exp
// does; SWH gverb takes one input channel, where the acoustic room runs
// both sides through their own pre-delays, reflections and diffusers into
// its network (the rack runs it stereo), as Calf's Reverb takes two. Both
// stay among the named peers.
#include <algorithm>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "bench/fx/lv2_peer.hpp"
#include "bench/fx/zita_uniform.hpp"
#include "fx-core/cabinet/cabinet_ir.hpp"
#include "fx-core/cabinet/response.hpp"
#include "rumble-kiln-engine/domain/catalogue/module_catalogue.hpp"

namespace bench {

using engine::domain::catalogue::ModuleKind;

enum class PeerLayout {
  kMid,          // one mono instance on (l + r) / 2, output to both sides
  kMidToStereo,  // one mono-in, stereo-out instance on (l + r) / 2
  kStereo,       // one stereo instance
  kMonoPair,     // one mono instance per side
  kConvolver,    // zita's uniform level on (l + r) / 2 with the cab's response
};

struct PeerSetting {
  const char* symbol;
  float value;
};

struct PeerPlugin {
  const char* name;  // a counter's suffix
  const char* uri;   // unused by kConvolver
  PeerLayout layout;
  std::vector<PeerSetting> settings;  // where the peer's defaults do nothing the module does
};

struct ModulePeer {
  ModuleKind kind;
  PeerPlugin peer;
  const char* no_fair_peer = nullptr;  // why, when the kind has none (peer unused)
};

// One fair peer per module kind, in ModuleKind order.
inline const std::vector<ModulePeer>& fair_peers() {
  static const std::vector<ModulePeer> table = {
      {ModuleKind::kGate, {"swh", "http://plugin.org.uk/swh-plugins/gate", PeerLayout::kMid, {}}},
      // Threshold, ratio, attack, release and knee as the module's
      // defaults (its defaults compress nothing).
      {ModuleKind::kComp,
       {"swh",
        "http://plugin.org.uk/swh-plugins/sc4",
        PeerLayout::kStereo,
        {{"threshold", -20}, {"ratio", 4}, {"attack", 10}, {"release", 120}, {"knee", 6}}}},
      {ModuleKind::kDrive,
       {},
       "no installed saturator oversamples a mono signal with tone controls (Calf's "
       "Saturator runs stereo only, the SWH ones neither oversample nor shape tone)"},
      // All 16 bands are off by default; five on, as the module's five
      // sections (high-pass 32 Hz, shelves at 60 Hz and 4 kHz, bells at
      // 250 and 900 Hz), each one biquad (the "APO" filter mode).
      {ModuleKind::kEq,
       {"lsp",
        "http://lsp-plug.in/plugins/lv2/para_equalizer_x16_mono",
        PeerLayout::kMid,
        {{"ft_0", 2},
         {"fm_0", 6},
         {"f_0", 32},
         {"ft_1", 5},
         {"fm_1", 6},
         {"f_1", 60},
         {"ft_2", 1},
         {"fm_2", 6},
         {"f_2", 250},
         {"ft_3", 1},
         {"fm_3", 6},
         {"f_3", 900},
         {"ft_4", 3},
         {"fm_4", 6},
         {"f_4", 4000}}}},
      {ModuleKind::kOctave, {}, "no installed effect adds octave voices (x42 fat1 corrects pitch)"},
      {ModuleKind::kChorus, {"calf", "http://calf.sourceforge.net/plugins/MultiChorus", PeerLayout::kStereo, {}}},
      {ModuleKind::kCab, {"zita", "", PeerLayout::kConvolver, {}}},
      // Damped repeats: feedback on, half wet.
      {ModuleKind::kDelay,
       {"swh", "http://plugin.org.uk/swh-plugins/lcrDelay", PeerLayout::kStereo, {{"feedback", 40}, {"wet", 0.5f}}}},
      {ModuleKind::kReverb, {"swh", "http://plugin.org.uk/swh-plugins/plate", PeerLayout::kMidToStereo, {}}},
      {ModuleKind::kEnvelope, {"calf", "http://calf.sourceforge.net/plugins/EnvelopeFilter", PeerLayout::kStereo, {}}},
      {ModuleKind::kPreamp,
       {},
       "ZamTube models a tube circuit, about 30 times the job; the SWH valve, the one "
       "plain tube stage, starts from unset state and runs away to 1e29 on the riff"},
      {ModuleKind::kLimiter,
       {"swh", "http://plugin.org.uk/swh-plugins/fastLookaheadLimiter", PeerLayout::kStereo, {{"limit", -12}}}},
      // Every band is off by default; the module is one dynamic bell.
      {ModuleKind::kDynamicEq, {"zam", "urn:zamaudio:ZamDynamicEQ", PeerLayout::kMonoPair, {{"togglepeak", 1}}}},
      // Threshold, ratio, knee, attack and release as the module's
      // defaults.
      {ModuleKind::kExpander,
       {"ardour",
        "urn:ardour:a-exp#stereo",
        PeerLayout::kStereo,
        {{"thr", -40}, {"rat", 3}, {"kn", 6}, {"att", 0.8f}, {"rel", 90}}}},
      {ModuleKind::kAcousticRoom, {"calf", "http://calf.sourceforge.net/plugins/Reverb", PeerLayout::kStereo, {}}},
      {ModuleKind::kStereoImage,
       {"swh", "http://plugin.org.uk/swh-plugins/matrixSpatialiser", PeerLayout::kStereo, {{"width", 100}}}},
  };
  return table;
}

// The master output stage's true-peak mode against true-peak limiters.
// The mode's reconstructor interpolates eight phases over 129 taps, for two
// signals per channel (the part that keeps the older block's gain and the
// part that takes the next one's), 4128 multiply-adds a frame, and its
// meters four phases over 25 taps per channel, 200 more. LSP's limiter
// runs its sidechain at the same factor, eight times ("Half x8(3L)",
// its longer filter); the four-times setting the comparison used before
// does half the oversampling. x42's dpl, the other yardstick, has one
// fixed form: four times, three phases of 48 taps on one signal per
// channel, 288 multiply-adds a frame, a fourteenth of ours; it stays as
// the cheap end of what true-peak limiting costs, not as a peer doing the
// same work.
inline const std::vector<PeerPlugin>& true_peak_peers() {
  static const std::vector<PeerPlugin> peers = {
      {"x42", "http://gareus.org/oss/lv2/dpl#stereo", PeerLayout::kStereo, {{"truepeak", 1}}},
      {"lsp", "http://lsp-plug.in/plugins/lv2/limiter_stereo", PeerLayout::kStereo, {{"ovs", 10}}},
  };
  return peers;
}

inline const ModulePeer& fair_peer(ModuleKind kind) { return fair_peers()[static_cast<std::size_t>(kind)]; }

// The cab module's default response.
inline std::vector<float> cabinet_response(std::uint32_t rate) {
  namespace cab = fx_core::cabinet;
  return cab::average_impulse_responses(cab::build_cabinet_ir(cab::CabinetVoicing::kFifteen, rate));
}

// One peer on stereo blocks of `block` frames, in its layout.
class PeerStage {
 public:
  PeerStage(const PeerPlugin& peer, std::uint32_t rate, std::size_t block)
      : peer_(peer), block_(block), mid_(block), out_l_(block), out_r_(block) {
    if (peer.layout == PeerLayout::kConvolver) {
      zita_ = std::make_unique<ZitaUniform>(cabinet_response(rate), block);
      return;
    }
    const int count = peer.layout == PeerLayout::kMonoPair ? 2 : 1;
    for (int i = 0; i < count; ++i) {
      auto p = std::make_unique<Lv2Peer>(peer.uri, rate, static_cast<std::uint32_t>(block));
      if (!p->ok()) {
        error_ = std::string("peer not installed: ") + peer.uri;
        return;
      }
      for (const PeerSetting& s : peer.settings) {
        if (!p->set(s.symbol, s.value)) {
          error_ = std::string("no control ") + s.symbol + " on " + peer.uri;
          return;
        }
      }
      instances_.push_back(std::move(p));
    }
  }

  // Empty when the peer is up.
  const std::string& error() const { return error_; }
  std::string label() const {
    return peer_.layout == PeerLayout::kConvolver ? std::string("zita-convolver uniform") : std::string(peer_.uri);
  }

  // One block in place on both sides.
  void process(float* left, float* right) {
    const auto n = static_cast<std::uint32_t>(block_);
    switch (peer_.layout) {
      case PeerLayout::kMid:
      case PeerLayout::kConvolver:
        for (std::size_t i = 0; i < block_; ++i) mid_[i] = (left[i] + right[i]) / 2.0f;
        process_mono(mid_.data());
        std::copy_n(mid_.data(), block_, left);
        std::copy_n(mid_.data(), block_, right);
        break;
      case PeerLayout::kMidToStereo: {
        for (std::size_t i = 0; i < block_; ++i) mid_[i] = (left[i] + right[i]) / 2.0f;
        const float* in[1] = {mid_.data()};
        float* out[2] = {left, right};
        instances_[0]->run(in, out, n);
        break;
      }
      case PeerLayout::kStereo: {
        const float* in[2] = {left, right};
        float* out[2] = {out_l_.data(), out_r_.data()};
        instances_[0]->run(in, out, n);
        std::copy_n(out_l_.data(), block_, left);
        std::copy_n(out_r_.data(), block_, right);
        break;
      }
      case PeerLayout::kMonoPair: {
        const float* in_l[1] = {left};
        const float* in_r[1] = {right};
        float* out_l[1] = {out_l_.data()};
        float* out_r[1] = {out_r_.data()};
        instances_[0]->run(in_l, out_l, n);
        instances_[1]->run(in_r, out_r, n);
        std::copy_n(out_l_.data(), block_, left);
        std::copy_n(out_r_.data(), block_, right);
        break;
      }
    }
  }

  // One block of one channel in place (the mono layouts only).
  void process_mono(float* x) {
    if (zita_) {
      zita_->process(x, block_);
      return;
    }
    const float* in[1] = {x};
    float* out[1] = {out_l_.data()};
    instances_[0]->run(in, out, static_cast<std::uint32_t>(block_));
    std::copy_n(out_l_.data(), block_, x);
  }

 private:
  const PeerPlugin& peer_;
  std::size_t block_;
  std::unique_ptr<ZitaUniform> zita_;
  std::vector<std::unique_ptr<Lv2Peer>> instances_;
  std::vector<float> mid_, out_l_, out_r_;
  std::string error_;
};

}  // namespace bench
