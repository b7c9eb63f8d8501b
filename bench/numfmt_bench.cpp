// The cost of the text a number shows through its format: a few codes that workbooks use often, each parsed once,
// rendering a spread of values (numbers of every size and sign for the number codes, serials with a time of day
// for the dates). A search renders one of these per number cell whose format can show the keyword's characters.
// Run build/bench/numfmt_bench [benchmark flags].
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "engine/numfmt/number_format.h"

namespace {

using tavrin::FromUtf8;
using tavrin::Text;
using tavrin::engine::BuiltInFormatCode;
using tavrin::engine::NumberFormat;

struct Code {
  const char* code;
  bool date;
};

constexpr Code kCodes[] = {
    {"#,##0.00", false}, {"0.0%", false},     {"yyyy/m/d", true}, {"[$-411]ggge年m月d日", true},
    {"# ?/?", false},    {"0.00E+00", false}, {"General", false},  // what a search renders for most number cells
};

constexpr int kValues = 1024;

std::vector<double> Values(bool date) {
  std::vector<double> values;
  uint64_t state = 88172645463325252u;
  for (int i = 0; i < kValues; ++i) {
    state ^= state << 13, state ^= state >> 7, state ^= state << 17;
    const double unit = static_cast<double>(state >> 11) / 9007199254740992.0;  // [0, 1)
    if (date) {
      values.push_back(20000 + unit * 30000);  // 1954 to 2036, with a time of day
    } else {
      // From thousandths to hundreds of millions, a fifth of them negative.
      double v = unit * 1e6;
      for (int k = 0; k < i % 9; ++k) v /= 10;
      values.push_back(i % 5 == 0 ? -v : v * 100);
    }
  }
  return values;
}

void RenderNumbers(benchmark::State& state) {
  const Code& c = kCodes[state.range(0)];
  const NumberFormat format = NumberFormat::Parse(FromUtf8(c.code));
  const std::vector<double> values = Values(c.date);
  Text out;
  int64_t shown = 0;
  for (auto _ : state) {
    for (const double v : values) {
      shown += format.RenderNumber(v, false, out) ? 1 : 0;
      benchmark::DoNotOptimize(out.data());
    }
  }
  if (shown != state.iterations() * kValues) state.SkipWithError("a value was not rendered");
  state.SetLabel(c.code);
  state.SetItemsProcessed(state.iterations() * kValues);
}
BENCHMARK(RenderNumbers)->DenseRange(0, static_cast<int>(std::size(kCodes)) - 1);

// Parsing is once per format of a workbook; this keeps the layout found at parse time from costing much there.
void ParseBuiltInCodes(benchmark::State& state) {
  std::vector<Text> codes;
  for (uint32_t id = 0; id < 60; ++id) {
    if (!BuiltInFormatCode(id).empty()) codes.emplace_back(BuiltInFormatCode(id));
  }
  for (const Code& c : kCodes) codes.push_back(FromUtf8(c.code));
  for (auto _ : state) {
    for (const Text& code : codes) benchmark::DoNotOptimize(NumberFormat::Parse(code));
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(codes.size()));
}
BENCHMARK(ParseBuiltInCodes);

}  // namespace

BENCHMARK_MAIN();
