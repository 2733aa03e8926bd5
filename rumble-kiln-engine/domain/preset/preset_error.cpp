/*
 * Renders a preset error as English in two lengths: the full sentence, picked by visiting the
 * variant, and a shorter text that drops the file path for invalid JSON and input/output failures
 * and otherwise falls back on the full one.
 */
#include "rumble-kiln-engine/domain/preset/preset_error.hpp"

#include <fmt/format.h>

namespace engine::domain::preset {
namespace {

// Merges several lambdas into one callable by inheriting their call operators, so overload
// resolution picks the lambda for the alternative held.
template <class... F>
struct Overloaded : F... {
  using F::operator()...;
};
template <class... F>
Overloaded(F...) -> Overloaded<F...>;

}  // namespace

std::string fmt_preset_error(const PresetError& error) {
  // Every alternative needs a matching lambda or the visit does not compile. All must return
  // std::string, hence the explicit conversion of the fixed sentence.
  return std::visit(
      Overloaded{
          [](const UnknownModule& e) { return fmt::format("unknown rack module `{}`", e.module_id); },
          [](const UndeclaredControl& e) {
            return fmt::format("module `{}` declares no control `{}`", e.module_id, e.control_key);
          },
          [](const PresetSchemaMismatch& e) {
            return fmt::format("rack preset schema version {} is not supported (expected {})", e.found, e.expected);
          },
          [](const SettingsSchemaMismatch& e) {
            return fmt::format("settings schema version {} is not supported (expected {})", e.found, e.expected);
          },
          [](const InvalidJson& e) {
            return fmt::format("the file is not valid rack JSON: `{}`: {}", e.path, e.message);
          },
          [](const FactoryNameClash&) { return std::string("Choose a name other than a factory preset name."); },
          [](const IoFailure& e) { return fmt::format("could not {} `{}`: {}", e.action, e.path, e.message); },
      },
      error);
}

std::string preset_error_message(const PresetError& error) {
  if (const auto* e = std::get_if<InvalidJson>(&error)) {
    return fmt::format("not valid preset JSON: {}", e->message);
  }
  if (const auto* e = std::get_if<IoFailure>(&error)) return e->message;
  return fmt_preset_error(error);
}

}  // namespace engine::domain::preset
