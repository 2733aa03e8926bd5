#pragma once
// The kit's search matching: the query trimmed of Unicode white space and
// lower-cased (Unicode), then a plain substring of the lower-cased label or,
// failing that, of the secondary text. No accent folding, no fuzzy matching.
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace orvix_kit::components {

struct PreparedQuery {
  std::string text;  // trimmed and lower-cased UTF-8
};

struct SearchItem {
  std::string_view label;
  std::optional<std::string_view> secondary;
};

std::string unicode_lower(std::string_view utf8);
std::string unicode_upper(std::string_view utf8);
PreparedQuery prepare_search_query(std::string_view query);
bool search_item_matches(const PreparedQuery& query, const SearchItem& item);
std::vector<std::pair<std::size_t, SearchItem>> collect_search_matches(const PreparedQuery& query,
                                                                       std::span<const SearchItem> items);

}  // namespace orvix_kit::components
