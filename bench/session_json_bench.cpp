/*
 * Measures how fast a large session is decoded from and encoded to its document form, reporting
 * throughput from the encoded document's size. Each benchmark encodes once before timing, and if
 * that encoding fails the run is skipped with its error.
 */
#include <benchmark/benchmark.h>

#include "fixtures.hpp"
#include "sorto/session_json.hpp"

namespace sorto::bench {
namespace {

void load_large_session(benchmark::State& state) {
  const auto document = encode_session(large_session());
  if (!document) {
    state.SkipWithError(document.error().c_str());
    return;
  }
  for (auto _ : state) {
    auto session = load_session(*document);
    benchmark::DoNotOptimize(session);
  }
  // The document size times the iteration count gives the byte throughput that Google Benchmark
  // reports per second.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * document->size()));
  state.counters["document_bytes"] = static_cast<double>(document->size());
}

void encode_large_session(benchmark::State& state) {
  const Current session = large_session();
  // This untimed first encoding supplies the size used for throughput and catches an encoding
  // error before the loop.
  const auto first = encode_session(session);
  if (!first) {
    state.SkipWithError(first.error().c_str());
    return;
  }
  for (auto _ : state) {
    auto document = encode_session(session);
    benchmark::DoNotOptimize(document);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * first->size()));
  state.counters["document_bytes"] = static_cast<double>(first->size());
}

BENCHMARK(load_large_session)->Unit(benchmark::kMillisecond);
BENCHMARK(encode_large_session)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace sorto::bench
