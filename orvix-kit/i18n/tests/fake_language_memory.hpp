#pragma once
// A toolkit context's language values held in plain fields, counting writes
// and repaint requests, for tests of the language choice.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "orvix-kit/i18n/catalog_language.hpp"

namespace orvix_kit::i18n::testing {

struct FakeLanguageMemory final : LanguageMemory {
  std::optional<std::uint8_t> active;
  std::optional<std::string> selection;
  int writes = 0;
  int repaints = 0;

  std::optional<std::uint8_t> load_active() override { return active; }
  void store_active(std::uint8_t value) override {
    active = value;
    ++writes;
  }
  std::optional<std::string> load_selection() override { return selection; }
  void store_selection_and_active(std::string_view code, std::uint8_t value) override {
    selection = std::string(code);
    active = value;
    ++writes;
  }
  void request_repaint() override { ++repaints; }
};

// An environment of fixed variables.
inline EnvironmentReader fixed_environment(std::map<std::string, std::string, std::less<>> variables) {
  return [variables = std::move(variables)](std::string_view name) -> std::optional<std::string> {
    const auto found = variables.find(name);
    if (found == variables.end()) return std::nullopt;
    return found->second;
  };
}

}  // namespace orvix_kit::i18n::testing
