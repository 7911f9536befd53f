/*
 * Times generate_options on the demo session's first motif, once for each role, so the cost of
 * each role's variation can be compared.
 */
#include <benchmark/benchmark.h>

#include "sorto/story.hpp"
#include "sorto/variation.hpp"

namespace sorto::bench {
namespace {

// The demo motif in a two-bar block at the start of the storyboard.
void generate_demo_options(benchmark::State& state, Role role) {
  const Current demo = demo_session();
  const Phrase& motif = demo.motifs.front().phrase;
  for (auto _ : state) {
    // A fresh options set each iteration; DoNotOptimize keeps the otherwise unused result from
    // being dropped.
    auto options = generate_options(motif, role, 2, 0, false, 0, demo.settings, demo.harmony);
    benchmark::DoNotOptimize(options);
  }
}

BENCHMARK_CAPTURE(generate_demo_options, Statement, Role::Statement)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(generate_demo_options, Answer, Role::Answer)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(generate_demo_options, Departure, Role::Departure)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(generate_demo_options, Return, Role::Return)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(generate_demo_options, Rest, Role::Rest)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace sorto::bench
