/*
 * Filters items by a typed query. prepare_search_query normalises the query once, and
 * search_item_matches lower-cases an item's text in the same root locale at comparison time, so
 * the two foldings must stay alike. A query that is empty after trimming matches everything.
 */
#include "orvix-kit/components/search_match.hpp"

#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

namespace orvix_kit::components {

namespace {

std::string unicode_case(std::string_view utf8, bool upper) {
  icu::UnicodeString s = icu::UnicodeString::fromUTF8(icu::StringPiece(utf8.data(), static_cast<int32_t>(utf8.size())));
  if (upper)
    s.toUpper(icu::Locale::getRoot());
  else
    s.toLower(icu::Locale::getRoot());
  std::string out;
  s.toUTF8String(out);
  return out;
}

}  // namespace

std::string unicode_lower(std::string_view utf8) { return unicode_case(utf8, false); }
std::string unicode_upper(std::string_view utf8) { return unicode_case(utf8, true); }

PreparedQuery prepare_search_query(std::string_view query) {
  icu::UnicodeString s =
      icu::UnicodeString::fromUTF8(icu::StringPiece(query.data(), static_cast<int32_t>(query.size())));
  int32_t start = 0;
  int32_t end = s.length();
  while (start < end && u_isUWhiteSpace(s.char32At(start))) start = s.moveIndex32(start, 1);
  // Steps back by whole code points, so a surrogate pair is not split. For " Ab " start is 1 and
  // end drops from 4 to 3.
  while (end > start) {
    const int32_t prev = s.moveIndex32(end, -1);
    if (!u_isUWhiteSpace(s.char32At(prev))) break;
    end = prev;
  }
  icu::UnicodeString trimmed(s, start, end - start);
  trimmed.toLower(icu::Locale::getRoot());
  PreparedQuery q;
  trimmed.toUTF8String(q.text);
  return q;
}

bool search_item_matches(const PreparedQuery& query, const SearchItem& item) {
  if (query.text.empty()) return true;
  if (unicode_lower(item.label).find(query.text) != std::string::npos) return true;
  return item.secondary && unicode_lower(*item.secondary).find(query.text) != std::string::npos;
}

// Each hit carries its index in items. The copied SearchItem holds views, so the viewed strings
// must outlive the result.
std::vector<std::pair<std::size_t, SearchItem>> collect_search_matches(const PreparedQuery& query,
                                                                       std::span<const SearchItem> items) {
  std::vector<std::pair<std::size_t, SearchItem>> out;
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (search_item_matches(query, items[i])) out.emplace_back(i, items[i]);
  }
  return out;
}

}  // namespace orvix_kit::components
