// The icon set into one draw list: all 230 glyphs at 20 points per pass
// (target: at most 2 ms median), against replaying the same recorded shapes
// straight into ImDrawList (the kit's own rounding, mapping and point lists
// within 2x of that), and the kit's work alone into a sink that keeps
// nothing.
#include <benchmark/benchmark.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <vector>

#include "orvix-kit/icons/icon.hpp"
#include "orvix-kit/runtime/shape_recorder.hpp"

namespace {

using orvix_kit::icons::IconId;
using orvix_kit::icons::kGlyphCount;
using orvix_kit::runtime::KitPainter;
using orvix_kit::runtime::RecordedShape;
using orvix_kit::runtime::Rect;
using orvix_kit::runtime::ShapeKind;
using orvix_kit::runtime::ShapeRecorder;
using orvix_kit::runtime::Vec2;

// Times one full pass over the glyph ids at three depths: through the kit's painter into an
// ImDrawList, as recorded shapes replayed into such a list, and through the painter into a sink
// that only counts. paint_all feeds the first and the last and fills the recorder for the second,
// so all three work from the same cells and colour. The rig supplies a freshly reset list to the
// two that draw.
constexpr orvix_kit::primitives::Colour kColour{230, 230, 235, 255};

// A Dear ImGui context with a built atlas and one draw list reset per pass.
class DrawListRig {
 public:
  // CreateContext leaves the new context current only when none was current before, and the calls
  // below act on the current one, so the rig expects to be the only context in use.
  DrawListRig() : ctx_(ImGui::CreateContext()) {
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;  // no settings file in the working folder
    io.DisplaySize = ImVec2(1024, 1024);
    // Lets a list with 16-bit indices go past 65536 vertices by starting a command with a new
    // vertex offset. NewFrame copies this into the shared list flags, so it has to be set before
    // that call.
    io.BackendFlags |= ImGuiBackendFlags_RendererHasVtxOffset;
    unsigned char* pixels = nullptr;
    int w = 0;
    int h = 0;
    // Called for its side effect of building the atlas, which NewFrame requires; the pixels
    // themselves are not used.
    io.Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
    ImGui::NewFrame();
    list_ = new ImDrawList(ImGui::GetDrawListSharedData());
  }
  // The list goes first because it points at shared data owned by the context.
  ~DrawListRig() {
    delete list_;
    ImGui::EndFrame();
    ImGui::DestroyContext(ctx_);
  }
  ImDrawList* begin_pass() {
    // The reset empties the buffers but keeps their capacity, so later passes need not grow them
    // again. It also clears the clip and texture stacks, which is why both are pushed on every
    // pass.
    list_->_ResetForNewFrame();
    list_->PushClipRectFullScreen();
    list_->PushTextureID(ImGui::GetIO().Fonts->TexID);
    return list_;
  }

 private:
  ImGuiContext* ctx_;
  ImDrawList* list_;
};

// Sixteen cells a row at a pitch of 24, each 20 wide, leaving a gap of 4. Id 229 is column 5, row
// 14, so its cell starts at (120, 336).
Rect cell(int id) {
  const float x = static_cast<float>(id % 16) * 24.0f;
  const float y = static_cast<float>(id / 16) * 24.0f;
  return {{x, y}, {x + 20.0f, y + 20.0f}};
}

void paint_all(const KitPainter& painter) {
  for (int id = 0; id < kGlyphCount; ++id) {
    orvix_kit::icons::paint_icon(static_cast<IconId>(id), painter, cell(id), kColour);
  }
}

void BM_IconsAllGlyphsIntoDrawList(benchmark::State& state) {
  DrawListRig rig;
  for (auto _ : state) {
    ImDrawList* list = rig.begin_pass();
    paint_all(KitPainter(list));
    benchmark::DoNotOptimize(list->VtxBuffer.Data);
  }
}
BENCHMARK(BM_IconsAllGlyphsIntoDrawList)->Unit(benchmark::kMicrosecond);

ImU32 im(orvix_kit::primitives::Colour c) { return orvix_kit::primitives::to_imgui_u32(c); }

void replay(ImDrawList* list, const std::vector<RecordedShape>& shapes) {
  for (const RecordedShape& s : shapes) {
    switch (s.kind) {
      case ShapeKind::path:
        // PathFillConvex and PathStroke both clear the path when done, so each shape starts from
        // an empty one.
        for (Vec2 p : s.points) list->PathLineTo(ImVec2(p.x, p.y));
        if (s.filled()) {
          list->PathFillConvex(im(s.fill));
        } else {
          list->PathStroke(im(s.stroke.colour), s.closed ? ImDrawFlags_Closed : ImDrawFlags_None, s.stroke.width);
        }
        break;
      case ShapeKind::circle:
        if (s.filled()) {
          list->AddCircleFilled(ImVec2(s.centre.x, s.centre.y), s.radius, im(s.fill));
        } else {
          // The 0 is the segment count, which leaves Dear ImGui to choose it from the radius.
          list->AddCircle(ImVec2(s.centre.x, s.centre.y), s.radius, im(s.stroke.colour), 0, s.stroke.width);
        }
        break;
      case ShapeKind::rect: {
        const ImVec2 a(s.rect.min.x, s.rect.min.y);
        const ImVec2 b(s.rect.max.x, s.rect.max.y);
        if (s.filled()) {
          list->AddRectFilled(a, b, im(s.fill), s.corners.nw);
        } else {
          // Moves the outline in by half the stroke width so the stroke falls inside the rect:
          // with width 2, an edge pair at 0 and 20 is passed as 1 and 19.
          const float h = s.stroke.width * 0.5f;
          list->AddRect(ImVec2(a.x + h, a.y + h), ImVec2(b.x - h, b.y - h), im(s.stroke.colour), s.corners.nw, 0,
                        s.stroke.width);
        }
        break;
      }
    }
  }
}

void BM_IconsReplayRecordedShapes(benchmark::State& state) {
  DrawListRig rig;
  ShapeRecorder rec;
  // Recorded once before the loop, so the timed part holds no painter work, only the ImDrawList
  // calls.
  paint_all(rec.painter());
  for (auto _ : state) {
    ImDrawList* list = rig.begin_pass();
    replay(list, rec.shapes());
    benchmark::DoNotOptimize(list->VtxBuffer.Data);
  }
  state.counters["shapes"] = static_cast<double>(rec.size());
}
BENCHMARK(BM_IconsReplayRecordedShapes)->Unit(benchmark::kMicrosecond);

// Takes every shape and keeps only a count: the kit's own work.
class CountingSink final : public orvix_kit::runtime::ShapeSink {
 public:
  // Adds the number of points, while a circle or rect adds one, so the total is not a count of
  // shapes.
  void path(std::span<const Vec2> points, bool, orvix_kit::runtime::Stroke, orvix_kit::primitives::Colour) override {
    count += points.size();
  }
  void circle(Vec2, float, orvix_kit::runtime::Stroke, orvix_kit::primitives::Colour) override { ++count; }
  void rect(Rect, orvix_kit::runtime::CornerRadiusF, orvix_kit::runtime::Stroke, orvix_kit::runtime::StrokeKind,
            orvix_kit::primitives::Colour) override {
    ++count;
  }
  // Runs on across passes without a reset; it only has to give the optimiser a result it cannot
  // drop.
  std::size_t count = 0;
};

void BM_IconsKitWorkOnly(benchmark::State& state) {
  CountingSink sink;
  const KitPainter painter(&sink);
  for (auto _ : state) {
    paint_all(painter);
    benchmark::DoNotOptimize(sink.count);
  }
}
BENCHMARK(BM_IconsKitWorkOnly)->Unit(benchmark::kMicrosecond);

}  // namespace
