#pragma once
// The error of voice files and of the voice bank: one value per failure, each
// with its finished English sentence. The settings-schema and factory-name
// variants are produced by the application's settings and bank code, which
// shares this type.

#include <cstdint>
#include <string>
#include <variant>

namespace engine::domain::preset {

struct UnknownModule {
  std::string module_id;
  bool operator==(const UnknownModule&) const = default;
};

struct UndeclaredControl {
  std::string module_id;
  std::string control_key;
  bool operator==(const UndeclaredControl&) const = default;
};

struct PresetSchemaMismatch {
  std::uint32_t found;
  std::uint32_t expected;
  bool operator==(const PresetSchemaMismatch&) const = default;
};

struct SettingsSchemaMismatch {
  std::uint32_t found;
  std::uint32_t expected;
  bool operator==(const SettingsSchemaMismatch&) const = default;
};

// A file that is not a well-formed document: the file's path and the JSON
// reader's message.
struct InvalidJson {
  std::string path;
  std::string message;
  bool operator==(const InvalidJson&) const = default;
};

struct FactoryNameClash {
  bool operator==(const FactoryNameClash&) const = default;
};

// A failed file operation: a short verb chosen by the caller ("save", "open",
// "lock", ...), the path and the system's message.
struct IoFailure {
  std::string action;
  std::string path;
  std::string message;
  bool operator==(const IoFailure&) const = default;
};

using PresetError = std::variant<UnknownModule, UndeclaredControl, PresetSchemaMismatch, SettingsSchemaMismatch,
                                 InvalidJson, FactoryNameClash, IoFailure>;

// The display text of an error.
std::string fmt_preset_error(const PresetError& error);

// A short message for status lines and toasts: the invalid-JSON variant
// without its path, the i/o failure as the system's message alone, every
// other variant as its display text.
std::string preset_error_message(const PresetError& error);

}  // namespace engine::domain::preset
