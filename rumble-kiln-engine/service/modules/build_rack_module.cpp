#include "rumble-kiln-engine/service/modules/build_rack_module.hpp"

#include <span>

#include "rumble-kiln-engine/service/modules/time_space_modules.hpp"
#include "rumble-kiln-engine/service/modules/tone_modules.hpp"

namespace engine::service::modules {
namespace {

// The families asked in turn; add one line per family of adapters.
constexpr RackModuleFamily kFamilies[] = {
    nullptr,  // placeholder so the list is never empty
    build_time_space_module,
    build_tone_module,
};

class PassThroughModule final : public RackModule {
 public:
  explicit PassThroughModule(ChannelKind kind) : kind_(kind) {}
  ChannelKind channel_kind() const override { return kind_; }
  void apply_params(ModuleValues, const ModuleDescriptor&) override {}
  void reset() override {}

 private:
  ChannelKind kind_;
};

}  // namespace

std::unique_ptr<RackModule> build_pass_through_module(ModuleKind kind) {
  return std::make_unique<PassThroughModule>(module_channel_kind(kind));
}

std::unique_ptr<RackModule> build_rack_module(ModuleKind kind, std::size_t max_block, float sample_rate_hz) {
  for (RackModuleFamily family : kFamilies) {
    if (family == nullptr) continue;
    if (auto module = family(kind, max_block, sample_rate_hz)) return module;
  }
  return build_pass_through_module(kind);
}

}  // namespace engine::service::modules
