/*
 * Checks the two renderings of a preset error: the full display text from fmt_preset_error and the
 * shorter one from preset_error_message. Each table row holds an error with both expected strings,
 * and a single loop compares them exactly. The two differ only for InvalidJson and IoFailure, the
 * errors that carry a path.
 */
#include "rumble-kiln-engine/domain/preset/preset_error.hpp"

#include <gtest/gtest.h>

namespace {

using namespace engine::domain::preset;

TEST(PresetError, display_texts_and_short_messages) {
  struct Case {
    PresetError error;
    const char* text;
    // The message leaves out the path: InvalidJson keeps its reason behind a shorter prefix,
    // IoFailure keeps nothing but the system's reason.
    const char* message;
  } cases[] = {
      {UnknownModule{"fuzz"}, "unknown rack module `fuzz`", "unknown rack module `fuzz`"},
      {UndeclaredControl{"comp", "tone"}, "module `comp` declares no control `tone`",
       "module `comp` declares no control `tone`"},
      {PresetSchemaMismatch{2, 1}, "rack preset schema version 2 is not supported (expected 1)",
       "rack preset schema version 2 is not supported (expected 1)"},
      {SettingsSchemaMismatch{7, 3}, "settings schema version 7 is not supported (expected 3)",
       "settings schema version 7 is not supported (expected 3)"},
      {InvalidJson{"/bank/A.rkpreset.json", "missing key `master`"},
       "the file is not valid rack JSON: `/bank/A.rkpreset.json`: missing key `master`",
       "not valid preset JSON: missing key `master`"},
      {FactoryNameClash{}, "Choose a name other than a factory preset name.",
       "Choose a name other than a factory preset name."},
      {IoFailure{"lock", "/bank/.bank.lock", "Permission denied"},
       "could not lock `/bank/.bank.lock`: Permission denied", "Permission denied"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(fmt_preset_error(c.error), c.text);
    EXPECT_EQ(preset_error_message(c.error), c.message);
  }
}

}  // namespace
