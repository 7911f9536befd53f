#include <benchmark/benchmark.h>

#include "fixtures.hpp"
#include "sorto/story.hpp"

namespace sorto::bench {
namespace {

// Each iteration refreshes a fresh copy, so every block that is not kept is generated again;
// the copy is part of the time, as it is for the editor's working copy.
void refresh(benchmark::State& state, const Current& session) {
  for (auto _ : state) {
    Current copy = session;
    refresh_blocks(copy);
    benchmark::DoNotOptimize(copy);
  }
}

void refresh_demo(benchmark::State& state) { refresh(state, demo_session()); }
void refresh_dense(benchmark::State& state) { refresh(state, dense_session()); }

BENCHMARK(refresh_demo)->Unit(benchmark::kMicrosecond);
BENCHMARK(refresh_dense)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace sorto::bench
