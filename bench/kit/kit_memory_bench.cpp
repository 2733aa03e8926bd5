// Kit memory against a plain hash map (target: load + store of a 16-byte
// record within 3x), and the per-frame theme install when nothing changed
// (target: under 1 us).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <unordered_map>

#include "orvix-kit/runtime/context.hpp"
#include "orvix-kit/runtime/memory.hpp"
#include "orvix-kit/theme/tokens.hpp"

namespace {

using namespace orvix_kit::runtime;

// Times a load, change and store of one small record through KitMemory and through
// std::unordered_map, with ids derived the same way and visited in the same order, so the
// container is what differs. The two theme benchmarks apply a theme once before their loops, so
// the timed calls repeat an install or a lookup on a region that already has it.
struct Record16 {
  double time = 0.0;
  float value = 0.0f;
  std::uint32_t frame = 0;
};

// Must stay a power of two, because the loops wrap their index with kIds - 1 as a mask: 63 & 63 is
// 63 and 64 & 63 is 0.
constexpr int kIds = 64;

void BM_KitMemoryRecordLoadStore(benchmark::State& state) {
  KitMemory memory;
  KitId ids[kIds];
  for (int i = 0; i < kIds; ++i) {
    ids[i] = kit_id(kit_id("bench"), static_cast<std::uint64_t>(i));
    memory.store(ids[i], Record16{});
    memory.store(ids[i], true);  // a second type under the same id
  }
  int i = 0;
  for (auto _ : state) {
    const KitId id = ids[i++ & (kIds - 1)];
    Record16 r = memory.load_or(id, Record16{});
    r.frame += 1;
    memory.store(id, r);
    benchmark::DoNotOptimize(r);
  }
}
BENCHMARK(BM_KitMemoryRecordLoadStore);

void BM_UnorderedMapRecordLoadStore(benchmark::State& state) {
  std::unordered_map<std::uint64_t, Record16> map;
  std::uint64_t ids[kIds];
  for (int i = 0; i < kIds; ++i) {
    ids[i] = kit_id(kit_id("bench"), static_cast<std::uint64_t>(i));
    map[ids[i]] = Record16{};
  }
  int i = 0;
  for (auto _ : state) {
    const std::uint64_t id = ids[i++ & (kIds - 1)];
    const auto it = map.find(id);
    Record16 r = it == map.end() ? Record16{} : it->second;
    r.frame += 1;
    // Looks the key up a second time instead of writing through the iterator, which mirrors the
    // separate load and store calls on KitMemory.
    map.insert_or_assign(id, r);
    benchmark::DoNotOptimize(r);
  }
}
BENCHMARK(BM_UnorderedMapRecordLoadStore);

void BM_ThemeInstallUnchanged(benchmark::State& state) {
  KitContext ctx;
  Region root(ctx, kit_id("root"), Rect{{0, 0}, {800, 600}}, ctx.current_style());
  // The first install happens outside the loop, so each timed call passes the same value again.
  orvix_kit::theme::apply_appearance_theme(0x02020001, root);
  for (auto _ : state) {
    auto tokens = orvix_kit::theme::apply_appearance_theme(0x02020001, root);
    benchmark::DoNotOptimize(tokens);
  }
}
BENCHMARK(BM_ThemeInstallUnchanged);

void BM_ThemeTokenLookup(benchmark::State& state) {
  KitContext ctx;
  Region root(ctx, kit_id("root"), Rect{{0, 0}, {800, 600}}, ctx.current_style());
  // Gives the lookup an applied theme to find; the install itself is not timed.
  orvix_kit::theme::apply_appearance_theme(0x02020001, root);
  for (auto _ : state) {
    auto tokens = orvix_kit::theme::current_theme_tokens(root);
    benchmark::DoNotOptimize(tokens);
  }
}
BENCHMARK(BM_ThemeTokenLookup);

}  // namespace
