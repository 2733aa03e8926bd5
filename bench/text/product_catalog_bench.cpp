// Product text lookups as one busy frame makes them: 300 German lookups of
// texts spread over the whole table (module names, labels, hints), and the
// value readouts of a module card's twelve knobs. Target: 300 lookups within
// 0.1 ms.
#include <benchmark/benchmark.h>

#include <string>
#include <string_view>
#include <vector>

#include "orvix-studio-kit/i18n/product_catalog.hpp"
#include "orvix-studio-kit/i18n/value_format.hpp"

namespace {

namespace i18n = orvix_studio_kit::i18n;

std::vector<std::string_view> frame_texts(std::size_t count) {
  const auto english = i18n::product_english_table();
  std::vector<std::string_view> texts;
  for (std::size_t i = 0; texts.size() < count; ++i) {
    // Walk the table with a stride so that early and late entries mix.
    texts.push_back(english[(i * 7) % english.size()].key);
  }
  return texts;
}

void BM_product_lookup_300_german(benchmark::State& state) {
  const auto texts = frame_texts(300);
  const auto catalog = i18n::product_catalog(i18n::CatalogLanguage::kDe);
  for (auto _ : state) {
    std::size_t bytes = 0;
    for (auto text : texts) {
      bytes += i18n::product_lookup_found(catalog, text).text.size();
    }
    benchmark::DoNotOptimize(bytes);
  }
}
BENCHMARK(BM_product_lookup_300_german)->Unit(benchmark::kMicrosecond);

void BM_value_readouts_12_russian(benchmark::State& state) {
  const char* readouts[] = {"-12.5 dB", "3.5:1",    "18 ms", "180 ms", "100%", "4.0 dB",
                            "20 Hz",    "20000 Hz", "0%",    "12 ms",  "Off",  "+0.50 oct"};
  const auto catalog = i18n::product_catalog(i18n::CatalogLanguage::kRu);
  for (auto _ : state) {
    for (const char* readout : readouts) {
      auto text = i18n::format_value_with_unit(catalog, readout);
      benchmark::DoNotOptimize(text);
    }
  }
}
BENCHMARK(BM_value_readouts_12_russian)->Unit(benchmark::kMicrosecond);

}  // namespace
