#pragma once
// A region of the interface: where a widget draws, with the style it paints
// with and a stack of tags (named, typed payloads) that reaches back through
// its parents to the root of the frame. Regions live on the stack for the
// duration of one build call; a child points at its parent.
#include <cstdint>
#include <memory>
#include <vector>

#include "orvix-kit/runtime/geometry.hpp"
#include "orvix-kit/runtime/id.hpp"
#include "orvix-kit/runtime/memory.hpp"
#include "orvix-kit/runtime/painter.hpp"
#include "orvix-kit/runtime/style.hpp"

namespace orvix_kit::runtime {

class KitContext;

struct RegionTag {
  KitId name = kNoId;
  std::uint64_t payload_type = 0;
  std::shared_ptr<const void> payload;
};

class Region {
 public:
  Region(KitContext& ctx, KitId id, Rect rect, SharedStyle style, const Region* parent = nullptr)
      : ctx_(&ctx), id_(id), rect_(rect), style_(std::move(style)), parent_(parent) {}

  KitContext& ctx() const { return *ctx_; }
  KitId id() const { return id_; }
  Rect rect() const { return rect_; }
  const Region* parent() const { return parent_; }

  const KitStyle& style() const { return *style_; }
  const SharedStyle& style_ptr() const { return style_; }
  void set_style(SharedStyle style) { style_ = std::move(style); }

  // A child region: same place and style unless given, id = this id + salt.
  // The child reaches its parent's tags through a pointer, so the parent
  // must outlive it: a temporary region cannot have children (it would be
  // gone before the child's first tag lookup).
  Region child(std::string_view salt) const& { return Region(*ctx_, kit_id(id_, salt), rect_, style_, this); }
  Region child(std::string_view salt, Rect rect) const& { return Region(*ctx_, kit_id(id_, salt), rect, style_, this); }
  Region child(std::string_view salt) const&& = delete;
  Region child(std::string_view salt, Rect rect) const&& = delete;

  template <class T>
  void add_tag(KitId name, std::shared_ptr<const T> payload) {
    tags_.push_back(RegionTag{name, kit_type_key<T>(), std::move(payload)});
  }
  const std::vector<RegionTag>& tags() const { return tags_; }

  // The nearest payload of the given type under the tag name, from this
  // region towards the root. A tag whose payload is of another type is
  // skipped.
  template <class T>
  const T* find_tag(KitId name) const {
    for (const Region* r = this; r != nullptr; r = r->parent_) {
      for (const RegionTag& t : r->tags_) {
        if (t.name == name && t.payload_type == kit_type_key<T>()) {
          return static_cast<const T*>(t.payload.get());
        }
      }
    }
    return nullptr;
  }

  // The painter of the window this region draws in.
  KitPainter painter() const;

 private:
  KitContext* ctx_;
  KitId id_;
  Rect rect_;
  SharedStyle style_;
  const Region* parent_;
  std::vector<RegionTag> tags_;
};

}  // namespace orvix_kit::runtime
