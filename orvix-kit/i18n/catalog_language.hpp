#pragma once
// The ten interface languages, the active language and the user's choice of
// it, and the start-up choice from that choice or the locale environment.
//
// The two language values live in the GUI toolkit's per-context memory,
// which belongs to the kit runtime. This library reaches it only through
// `LanguageMemory` (below); the runtime implements that interface over its
// kit memory for one context and passes it in. GUI thread only.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvix_kit::i18n {

// Stored as one byte; the value is the index of the language's tables.
enum class CatalogLanguage : std::uint8_t {
  kEn = 0,  // also the fallback of every lookup
  kZhCn = 1,
  kZhHant = 2,
  kJa = 3,
  kKo = 4,
  kDe = 5,
  kFr = 6,
  kEs = 7,
  kPt = 8,
  kRu = 9,
  kNone = 10,  // nothing stored or nothing recognised; read as English
};

inline constexpr std::size_t kCatalogLanguageCount = 10;  // without kNone

// "en", "zh-CN", "zh-Hant", "ja", "ko", "de", "fr", "es", "pt", "ru"; kNone
// (and any out-of-range value) reads as English and gives "en".
std::string_view language_code(CatalogLanguage language);

// The language of a one-byte stored value, or nothing when it is not 0..9.
std::optional<CatalogLanguage> language_from_byte(std::uint8_t value);

// Memory keys of the two values.
inline constexpr std::string_view kActiveLanguageKey = "orvix.language.active";
inline constexpr std::string_view kLanguageSelectionKey = "orvix.language.selection";

// Seam to the kit runtime: one toolkit context's memory for the two language
// values, plus its repaint request. Each call is one access of the memory
// under the context's lock (the runtime takes it); the selection is read
// under the write lock, since a persisted value may first have to be turned
// from its stored form into a text.
class LanguageMemory {
 public:
  virtual ~LanguageMemory() = default;
  // kActiveLanguageKey: a temporary one-byte entry. Nothing when no entry is
  // stored under the key or it is stored as another type.
  virtual std::optional<std::uint8_t> load_active() = 0;
  virtual void store_active(std::uint8_t value) = 0;
  // kLanguageSelectionKey: a persisted text entry (it survives the start-up
  // clear of the memory). Nothing when absent or stored as another type.
  virtual std::optional<std::string> load_selection() = 0;
  // Stores the selection text (persisted) and the active byte (temporary)
  // under one write of the memory.
  virtual void store_selection_and_active(std::string_view code, std::uint8_t active) = 0;
  // Asks for a new frame so that a language change shows at once.
  virtual void request_repaint() = 0;
};

// Active language; kNone when nothing is stored or the stored value is not a
// one-byte language value.
CatalogLanguage active_language_get(LanguageMemory& memory);
// Stores the language as active and requests a repaint.
void active_language_set(LanguageMemory& memory, CatalogLanguage language);

// The stored selection code, or nothing.
std::optional<std::string> language_selection_get(LanguageMemory& memory);
// Stores the language's code as the selection and the language as the active
// one under one write, then requests a repaint.
void language_selection_set(LanguageMemory& memory, CatalogLanguage language);

// True when the active language's code begins with "zh" (zh-CN, zh-Hant);
// no active language reads as English and gives false.
bool ui_language_is_chinese(LanguageMemory& memory);

// A locale string ("de_DE.UTF-8", "zh-Hant-TW", "C") to its language, or
// kNone when it is not recognised.
CatalogLanguage parse_locale_language(std::string_view locale);

// Reads one environment variable: its bytes, or nothing when unset.
using EnvironmentReader = std::function<std::optional<std::string>(std::string_view name)>;
// The process environment.
EnvironmentReader process_environment();

// Locale tags from LANGUAGE (split at ":"), LC_ALL, LC_MESSAGES and LANG, in
// that order: each cut before its first "." or "@" with "_" made "-", and
// byte-equal repeats dropped. Values that are not valid UTF-8 count as unset.
std::vector<std::string> system_language_list(const EnvironmentReader& environment = process_environment());

// The language of the first entry that parses, else kNone.
CatalogLanguage first_supported_locale_language(const std::vector<std::string>& locales);

// The start-up choice: a stored selection that parses, else the first
// supported locale of the environment, else English; stored as the active
// language (which requests a repaint).
void language_init_from_system(LanguageMemory& memory, const EnvironmentReader& environment = process_environment());

}  // namespace orvix_kit::i18n
