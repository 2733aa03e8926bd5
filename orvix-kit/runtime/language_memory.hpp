#pragma once
// The text catalogs' view of a kit context: the active language byte
// (temporary) and the user's selection (persisted, so it survives the
// start-up clear) in kit memory, and the context's repaint request.
#include "orvix-kit/i18n/catalog_language.hpp"
#include "orvix-kit/runtime/context.hpp"

namespace orvix_kit::runtime {

class KitLanguageMemory final : public i18n::LanguageMemory {
 public:
  explicit KitLanguageMemory(KitContext& ctx) : ctx_(ctx) {}

  std::optional<std::uint8_t> load_active() override;
  void store_active(std::uint8_t value) override;
  std::optional<std::string> load_selection() override;
  void store_selection_and_active(std::string_view code, std::uint8_t active) override;
  void request_repaint() override;

 private:
  KitContext& ctx_;
};

}  // namespace orvix_kit::runtime
