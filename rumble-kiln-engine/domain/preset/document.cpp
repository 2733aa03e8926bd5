/*
 * Turns a PresetDocument into JSON text and back. Writing walks the document once through
 * PrettyWriter, which tracks the depth and whether a comma is due. Reading first refuses text that
 * is nested too deeply, then lets VoiceReader fill the document straight from the text, with a
 * shape and an index-based callback for each record. The order of names in the member tables must
 * therefore match the case numbers in the reader's callbacks. A step that returns false ends the
 * read, and the message is then taken from the reader.
 */
#include "rumble-kiln-engine/domain/preset/document.hpp"

#include <array>
#include <limits>

#include <fmt/format.h>

#include "base/json_depth.hpp"
#include "rumble-kiln-engine/domain/preset/json_text.hpp"
#include "base/strict_json.hpp"

namespace engine::domain::preset {
namespace {

using fx_core::output::PeakGuardMode;
using fx_core::output::PeakGuardSettings;

// ---- writing ---------------------------------------------------------------

// Writes JSON with two spaces of indent per level. Each value starts after
// its key (or at the start of its line inside an array); the writer puts the
// commas and line breaks between members.
class PrettyWriter {
 public:
  void open(char bracket) {
    out_ += bracket;
    ++depth_;
    first_ = true;
  }
  // The depth drops before the line break, so the bracket lines up with the line that opened it.
  // An empty container gets no line break and closes at once, as in {}. first_ ends up false
  // because the closed container is itself a member of the outer one, whose next member needs a
  // comma.
  void close(char bracket) {
    --depth_;
    if (!first_) newline();
    out_ += bracket;
    first_ = false;
  }
  void key(std::string_view name) {
    member();
    append_json_string(out_, name);
    out_ += ": ";
  }
  // Call it before each array value: text, number, whole and boolean write no separator of their
  // own.
  void element() { member(); }
  void text(std::string_view value) { append_json_string(out_, value); }
  void number(float value) { append_json_f32(out_, value); }
  void whole(std::uint32_t value) { out_ += std::to_string(value); }
  void boolean(bool value) { out_ += value ? "true" : "false"; }

  // Moves the text out, so the writer is not meant to be used afterwards.
  std::string take() { return std::move(out_); }

 private:
  // The comma is written when the next member starts, not when one ends, so no trailing comma can
  // appear before a closing bracket.
  void member() {
    if (!first_) out_ += ',';
    newline();
    first_ = false;
  }
  void newline() {
    out_ += '\n';
    out_.append(static_cast<std::size_t>(depth_) * 2, ' ');
  }

  std::string out_;
  // The number of open containers, each worth two spaces of indent.
  int depth_ = 0;
  // True while the innermost open container has no member yet.
  bool first_ = true;
};

void write_guard(PrettyWriter& w, const PeakGuardSettings& guard) {
  w.open('{');
  // Only true peak is written out. A live guard is stored without a mode key, and reading it back
  // leaves the mode at the default of PeakGuardSettings.
  if (guard.mode == PeakGuardMode::kTruePeak) {
    w.key("mode");
    w.text("truePeak");
  }
  w.key("ceilingDb");
  w.number(guard.ceiling_db);
  w.key("releaseMs");
  w.number(guard.release_ms);
  w.key("holdMs");
  w.number(guard.hold_ms);
  w.key("adaptivePercent");
  w.number(guard.adaptive_percent);
  w.close('}');
}

// ---- reading ---------------------------------------------------------------

namespace sj = rk::strict_json;

// A name's position is the member number that read_document switches on: 3 is the chain, and 5,
// the master, falls to the default case. Reordering the names means renumbering the cases.
constexpr std::array<std::string_view, 6> kDocumentMembers = {"schemaVersion", "name",    "author",
                                                              "chain",         "modules", "master"};
// Runs parallel to the names above: author and chain may be missing, the other four may not.
constexpr std::array<bool, 6> kDocumentRequired = {true, true, false, false, true, true};
constexpr std::array<std::string_view, 2> kModuleMembers = {"enabled", "controls"};
constexpr std::array<bool, 2> kModuleRequired = {true, true};
constexpr std::array<std::string_view, 3> kMasterMembers = {"level_db", "limiter", "guard"};
constexpr std::array<bool, 3> kMasterRequired = {true, true, false};
constexpr std::array<std::string_view, 5> kGuardMembers = {"mode", "ceilingDb", "releaseMs", "holdMs",
                                                           "adaptivePercent"};
constexpr std::array<bool, 5> kGuardRequired = {false, false, false, false, false};
// guard_mode_word picks the mode by position in this list, and its error message names both words.
constexpr std::array<std::string_view, 2> kGuardModes = {"live", "truePeak"};

const sj::RecordShape kDocumentShape{"PresetDocument", kDocumentMembers, kDocumentRequired, kDocumentRequired};
const sj::RecordShape kModuleShape{"ModuleWire", kModuleMembers, kModuleRequired, kModuleRequired};
const sj::RecordShape kMasterShape{"MasterWire", kMasterMembers, kMasterRequired, kMasterRequired};
const sj::RecordShape kGuardShape{"PeakGuardSettings", kGuardMembers, kGuardRequired, kGuardRequired};

// The voice file's records on the strict reader. Keys a record does not know
// are passed over, so files written by other versions stay loadable; the two
// keyed maps keep the later of a key given twice.
class VoiceReader : public sj::Reader {
 public:
  using sj::Reader::Reader;

  bool read_document(PresetDocument& out) {
    return read_record(
        kDocumentShape,
        [&](std::size_t member) {
          switch (member) {
            case 0: return read_u32(out.schema_version);
            case 1: return read_string(out.name);
            case 2: return read_string(out.author);
            case 3: return read_chain(out.chain);
            // read_map takes the reader for its entries as an argument, so the same code serves
            // the modules here and the float controls inside each module.
            case 4: return read_map(out.modules, [&](ModuleWire& wire) { return read_module(wire); });
            default: return read_master(out.master);
          }
        },
        sj::UnknownKeys::kSkip);
  }

 private:
  // A null chain ends up absent, just like a missing key, while [] gives a chain that is present
  // and empty.
  bool read_chain(std::optional<std::vector<std::string>>& out) {
    const int c = skip_ws();
    if (c == 'n') {
      eat();
      out.reset();
      // The n is already eaten, so the remaining letters of null are matched here.
      return ident("ull");
    }
    if (c < 0) return fail_peek(sj::kEofValue);
    if (c != '[') return invalid_type("a sequence");
    // The ids gather in a local list and reach out only once the whole array has been read, so a
    // failure part way leaves out as it was.
    std::vector<std::string> ids;
    if (!read_elements([&] {
          ids.emplace_back();
          return read_string(ids.back());
        })) {
      return false;
    }
    out = std::move(ids);
    return true;
  }

  // An object of any string keys; a key given twice keeps the later value.
  template <class Entry, class ReadEntry>
  bool read_map(std::map<std::string, Entry>& out, ReadEntry&& read_entry) {
    const int c = skip_ws();
    if (c < 0) return fail_peek(sj::kEofValue);
    if (c != '{') return invalid_type("a map");
    out.clear();
    return read_entries([&](const std::string& key) {
      // Each key starts from a fresh entry, so a repeated module key replaces the earlier module
      // whole: controls named only in the first one are gone, not merged.
      Entry entry{};
      if (!read_entry(entry)) return false;
      out.insert_or_assign(key, std::move(entry));
      return true;
    });
  }

  bool read_module(ModuleWire& out) {
    return read_record(
        kModuleShape,
        [&](std::size_t member) {
          if (member == 0) return read_bool(out.enabled);
          return read_map(out.controls, [&](float& value) { return read_f32(value); });
        },
        sj::UnknownKeys::kSkip);
  }

  bool read_master(MasterWire& out) {
    return read_record(
        kMasterShape,
        [&](std::size_t member) {
          switch (member) {
            case 0: return read_f32(out.level_db);
            case 1: return read_bool(out.limiter);
            default: {
              // Starts from the default settings, so {"ceilingDb": -1} changes the ceiling and
              // keeps the defaults for the rest. The optional is set only after the guard has been
              // read in full.
              PeakGuardSettings guard;
              if (!read_guard(guard)) return false;
              out.guard = guard;
              return true;
            }
          }
        },
        sj::UnknownKeys::kSkip);
  }

  bool read_guard(PeakGuardSettings& out) {
    return read_record(
        kGuardShape,
        [&](std::size_t member) {
          switch (member) {
            case 0: return read_guard_mode(out.mode);
            case 1: return read_f32(out.ceiling_db);
            case 2: return read_f32(out.release_ms);
            case 3: return read_f32(out.hold_ms);
            default: return read_f32(out.adaptive_percent);
          }
        },
        sj::UnknownKeys::kSkip);
  }

  bool guard_mode_word(const std::string& word, PeakGuardMode& out) {
    // The words are matched exactly, including case: "truepeak" is an unknown variant.
    if (word == kGuardModes[0]) {
      out = PeakGuardMode::kLive;
    } else if (word == kGuardModes[1]) {
      out = PeakGuardMode::kTruePeak;
    } else {
      return fail(fmt::format("unknown variant `{}`, expected {}", word, sj::one_of(kGuardModes)));
    }
    return true;
  }

  // The mode word, or the one-member object with the word as its key and
  // null as its value ({"truePeak": null}).
  bool read_guard_mode(PeakGuardMode& out) {
    const int c = skip_ws();
    std::string word;
    if (c == '"') {
      eat();
      return string_body(word) && guard_mode_word(word, out);
    }
    if (c != '{') return c < 0 ? fail_peek(sj::kEofValue) : fail_peek(sj::kExpectedValue);
    // Paired with leave at the end. The failing returns in between skip leave, which does no harm
    // because a failure ends the whole read.
    if (!enter()) return false;
    bool first = true;
    const Step step = next_key(first, word);
    if (step == Step::kFailed) return false;
    // An empty object names no mode and is refused, unlike an empty guard object.
    if (step == Step::kEnd) return fail_peek(sj::kExpectedValue);
    if (!guard_mode_word(word, out) || !colon()) return false;
    // Only null may follow the word, so {"truePeak": 1} is a type error.
    if (skip_ws() != 'n') return invalid_type("unit");
    eat();
    if (!ident("ull")) return false;
    const int close = skip_ws();
    if (close < 0) return fail_peek(sj::kEofObject);
    // The brace must come right after null, so a comma introducing a second member fails here.
    if (close != '}') return fail_peek(sj::kExpectedValue);
    eat();
    leave();
    return true;
  }
};

}  // namespace

// The key order in the text is the order of these calls and, within the maps, the sorted iteration
// of std::map, so the order of insertion has no effect. Each open needs its matching close, or the
// indent of what follows is off.
std::string preset_document_json(const PresetDocument& document) {
  PrettyWriter w;
  w.open('{');
  w.key("schemaVersion");
  w.whole(document.schema_version);
  w.key("name");
  w.text(document.name);
  w.key("author");
  w.text(document.author);
  // An absent chain writes no key, while an empty one writes []; read_chain keeps the two apart.
  if (document.chain) {
    w.key("chain");
    w.open('[');
    for (const auto& id : *document.chain) {
      w.element();
      w.text(id);
    }
    w.close(']');
  }
  w.key("modules");
  w.open('{');
  for (const auto& [id, wire] : document.modules) {
    w.key(id);
    w.open('{');
    w.key("enabled");
    w.boolean(wire.enabled);
    w.key("controls");
    w.open('{');
    for (const auto& [key, value] : wire.controls) {
      w.key(key);
      w.number(value);
    }
    w.close('}');
    w.close('}');
  }
  w.close('}');
  w.key("master");
  w.open('{');
  w.key("level_db");
  w.number(document.master.level_db);
  w.key("limiter");
  w.boolean(document.master.limiter);
  // An absent guard likewise writes no key, so it reads back as absent and not as a guard spelled
  // out with default values.
  if (document.master.guard) {
    w.key("guard");
    write_guard(w, *document.master.guard);
  }
  w.close('}');
  w.close('}');
  return w.take();
}

rk::expected<PresetDocument, std::string> parse_preset_document(std::string_view text) {
  // The limit every reader of outside JSON checks first, so that a file of
  // nothing but brackets is refused for its depth whatever lies inside.
  if (const auto too_deep = rk::json_too_deep(text)) return rk::unexpected(rk::json_depth_error_text(*too_deep));
  VoiceReader reader(text);
  PresetDocument document;
  document.master = MasterWire{};
  // end is asked only after the document was read; text left over behind the closing brace refuses
  // the file as well.
  if (!reader.read_document(document) || !reader.end()) return rk::unexpected(reader.error_text());
  return document;
}

rk::expected<PresetDocument, PresetError> preset_document_from_file_text(const std::filesystem::path& path,
                                                                         std::string_view text) {
  // The path serves the error alone: no file is opened here, and a document that parses is passed
  // on unchanged.
  auto document = parse_preset_document(text);
  if (!document) {
    return rk::unexpected<PresetError>(InvalidJson{path.string(), std::move(document.error())});
  }
  return std::move(*document);
}

}  // namespace engine::domain::preset
