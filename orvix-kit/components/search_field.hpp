#pragma once
// The kit's search input: a one-line editor with a search glyph at the
// left, a round clear button while a query is typed and an optional small
// badge while it is empty and unfocused. The first Escape clears the query,
// the next leaves the field; neither disturbs an input-method composition in
// progress. Clearing keeps the editor's undo history, so undo brings the
// query back.
#include <optional>
#include <string>

#include "orvix-kit/components/button.hpp"
#include "orvix-kit/components/field_geometry.hpp"

namespace orvix_kit::components {

struct SearchField {
  std::optional<float> width{};  // absent: 280
  std::uint64_t id_salt = 0;
  std::string* query = nullptr;
  std::string placeholder{};
  std::string clear_label{};
  std::optional<std::string> accessible_label{};
  std::optional<std::string> badge{};
  SizeVariant size = SizeVariant::automatic;
};

struct SearchFieldResponse {
  ControlResponse response;  // the editor's; changed also when cleared
  bool cleared = false;      // cleared by Escape or by the clear button this frame
};

KitId search_field_id(const Region& region, std::uint64_t id_salt);
KitId search_field_editor_id(KitId field);

SearchFieldResponse search_field_show(const SearchField& field, Region& region);

// Empties the text as an edit of the editor (loading or creating its state),
// so that the editor's undo restores it.
void field_editor_clear_with_undo(KitId editor, std::string& text);

}  // namespace orvix_kit::components
