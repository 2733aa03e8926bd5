/*
 * Implements the untyped half of kit memory and its conversion to and from JSON text. The header's
 * templates reach entries through find, slot, erase and erase_type, each working on an id paired
 * with a type key. persisted_json writes the persisted entries through their PersistTraits, and
 * load_persisted_json puts them back through the same traits, ignoring what does not fit. Both
 * work on text only; persisted_changed_ records that the text would now differ.
 */
#include "orvix-kit/runtime/memory.hpp"

#include <nlohmann/json.hpp>

#include "base/json_depth.hpp"

#include <charconv>
#include <cmath>
#include <limits>

namespace orvix_kit::runtime {
namespace {

using Json = nlohmann::json;

constexpr int kFileVersion = 1;

std::optional<Json> parse(std::string_view text) {
  // With exceptions turned off, malformed text yields a discarded value, which becomes an empty
  // optional.
  Json j = Json::parse(text, nullptr, false);
  if (j.is_discarded()) return std::nullopt;
  return j;
}

// Pads to 16 lowercase hex digits, so 0x2a becomes 000000000000002a. The fixed width is what
// id_from_text demands, and it makes text order equal numeric order when the entries are sorted.
std::string id_text(KitId id) {
  char buf[17];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, id, 16);
  (void)ec;
  std::string s(buf, end);
  return std::string(16 - s.size(), '0') + s;
}

std::optional<KitId> id_from_text(std::string_view s) {
  if (s.size() != 16) return std::nullopt;
  KitId id = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), id, 16);
  // from_chars stops at the first character that is not a hex digit, so the end test is needed to
  // refuse partly valid text. kNoId is refused because it stands for no id.
  if (ec != std::errc() || end != s.data() + s.size() || id == kNoId) return std::nullopt;
  return id;
}

template <class T>
std::optional<T> integer_from(std::string_view text) {
  auto j = parse(text);
  // Negative numbers and fractions are refused here, and the limit below stops narrowing from
  // wrapping: for std::uint8_t, 255 loads and 256 gives nothing.
  if (!j || !j->is_number_unsigned()) return std::nullopt;
  const auto v = j->get<std::uint64_t>();
  if (v > std::numeric_limits<T>::max()) return std::nullopt;
  return static_cast<T>(v);
}

template <class T>
std::optional<T> real_from(std::string_view text) {
  auto j = parse(text);
  // Integers are accepted too, so a value written as 1 loads as 1.0.
  if (!j || !j->is_number()) return std::nullopt;
  const double v = j->get<double>();
  if (!std::isfinite(v)) return std::nullopt;
  return static_cast<T>(v);
}

}  // namespace

std::string PersistTraits<bool>::to_json(const bool& v) { return v ? "true" : "false"; }
std::optional<bool> PersistTraits<bool>::from_json(std::string_view text) {
  auto j = parse(text);
  if (!j || !j->is_boolean()) return std::nullopt;
  return j->get<bool>();
}
std::string PersistTraits<std::uint8_t>::to_json(const std::uint8_t& v) { return std::to_string(v); }
std::optional<std::uint8_t> PersistTraits<std::uint8_t>::from_json(std::string_view text) {
  return integer_from<std::uint8_t>(text);
}
std::string PersistTraits<std::uint64_t>::to_json(const std::uint64_t& v) { return std::to_string(v); }
std::optional<std::uint64_t> PersistTraits<std::uint64_t>::from_json(std::string_view text) {
  return integer_from<std::uint64_t>(text);
}
// JSON has no NaN or infinity; the library would write null, which real_from refuses, so 0 is
// written instead.
std::string PersistTraits<float>::to_json(const float& v) { return Json(std::isfinite(v) ? v : 0.0f).dump(); }
std::optional<float> PersistTraits<float>::from_json(std::string_view text) { return real_from<float>(text); }
std::string PersistTraits<double>::to_json(const double& v) { return Json(std::isfinite(v) ? v : 0.0).dump(); }
std::optional<double> PersistTraits<double>::from_json(std::string_view text) { return real_from<double>(text); }
std::string PersistTraits<std::string>::to_json(const std::string& v) {
  // The replace handler substitutes invalid UTF-8, where the default handler would throw.
  return Json(v).dump(-1, ' ', false, Json::error_handler_t::replace);
}
std::optional<std::string> PersistTraits<std::string>::from_json(std::string_view text) {
  auto j = parse(text);
  if (!j || !j->is_string()) return std::nullopt;
  return j->get<std::string>();
}

KitMemory::~KitMemory() = default;

const KitMemory::Entry* KitMemory::find(KitId id, std::uint64_t type) const {
  const auto it = entries_.find(Key{id, type});
  // An entry with null ops holds no value yet, as slot leaves a new one, and counts as absent.
  return it == entries_.end() || it->second.ops == nullptr ? nullptr : &it->second;
}

KitMemory::Entry& KitMemory::slot(KitId id, std::uint64_t type) {
  return entries_.try_emplace(Key{id, type}).first->second;
}

void KitMemory::erase(KitId id, std::uint64_t type) {
  const auto it = entries_.find(Key{id, type});
  if (it == entries_.end()) return;
  // Only losing a persisted entry alters the file's content, so removing a temporary one leaves
  // the flag alone.
  if (it->second.persisted) persisted_changed_ = true;
  entries_.erase(it);
}

void KitMemory::erase_type(std::uint64_t type) {
  for (auto it = entries_.begin(); it != entries_.end();) {
    if (it->first.type == type) {
      if (it->second.persisted) persisted_changed_ = true;
      it = entries_.erase(it);
    } else {
      ++it;
    }
  }
}

void KitMemory::clear_temporary() {
  for (auto it = entries_.begin(); it != entries_.end();) {
    it = it->second.persisted ? std::next(it) : entries_.erase(it);
  }
}

std::string KitMemory::persisted_json() const {
  Json list = Json::array();
  for (const auto& [key, entry] : entries_) {
    if (!entry.persisted || entry.ops == nullptr || entry.ops->to_json == nullptr) continue;
    // The value's text is parsed again so that it nests as a real JSON value and not as a quoted
    // string.
    auto value = parse(entry.ops->to_json(entry.value()));
    if (!value) continue;
    list.push_back(Json{{"id", id_text(key.id)}, {"type", entry.ops->persist_name}, {"value", *value}});
  }
  // A fixed order keeps the file stable between writes.
  std::sort(list.begin(), list.end(),
            [](const Json& a, const Json& b) { return std::tie(a["id"], a["type"]) < std::tie(b["id"], b["type"]); });
  Json doc{{"version", kFileVersion}, {"entries", std::move(list)}};
  return doc.dump(2, ' ', false, Json::error_handler_t::replace) + "\n";
}

void KitMemory::load_persisted_json(std::string_view text) {
  // Too deep a file is refused like a corrupt one, before the parser, the
  // walk below or a value's dump can recurse into it.
  if (rk::json_too_deep(text)) return;
  auto doc = parse(text);
  if (!doc || !doc->is_object()) return;
  const auto version = doc->find("version");
  const auto list = doc->find("entries");
  // A wrong version or shape refuses the whole document, whereas a bad item further down is
  // skipped on its own.
  if (version == doc->end() || *version != kFileVersion || list == doc->end() || !list->is_array()) {
    return;
  }
  for (const Json& item : *list) {
    if (!item.is_object() || !item.contains("id") || !item.contains("type") || !item.contains("value") ||
        !item["id"].is_string() || !item["type"].is_string()) {
      continue;
    }
    const auto id = id_from_text(item["id"].get<std::string>());
    if (!id) continue;
    const std::string type = item["type"].get<std::string>();
    const std::string value = item["value"].dump();
    // The stored type name picks the one matching restore call, and an unknown name matches none.
    // A value that does not fit its type, such as 300 under u8, is dropped. If an id and type
    // occur twice, the later item replaces the earlier.
    const auto restore = [&]<class T>(std::type_identity<T>) {
      if (type != PersistTraits<T>::kName) return;
      if (auto v = PersistTraits<T>::from_json(value)) put<T>(*id, std::move(*v), true);
    };
    restore(std::type_identity<bool>{});
    restore(std::type_identity<std::uint8_t>{});
    restore(std::type_identity<std::uint64_t>{});
    restore(std::type_identity<float>{});
    restore(std::type_identity<double>{});
    restore(std::type_identity<std::string>{});
  }
  // Memory now mirrors the text just read, so loading does not ask for a new write.
  persisted_changed_ = false;
}

}  // namespace orvix_kit::runtime
