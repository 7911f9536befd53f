/*
 * Compares two session snapshots: one test says whether generation inputs changed, the other
 * whether playback output changes.
 */
#include "sorto/session_changes.hpp"

#include <algorithm>

namespace sorto {

// Motif and block lists must match in length and order. A block's join, options and choice, and a
// motif's name, are not compared.
bool generation_inputs_differ(const Current& a, const Current& b) {
  if (!(a.settings == b.settings) || !(a.harmony == b.harmony)) return true;
  const auto same_motif = [](const Motif& x, const Motif& y) { return x.id == y.id && x.phrase == y.phrase; };
  if (!std::equal(a.motifs.begin(), a.motifs.end(), b.motifs.begin(), b.motifs.end(), same_motif))
    return true;
  const auto same_block = [](const Block& x, const Block& y) {
    return x.id == y.id && x.motif == y.motif && x.role == y.role && x.bars == y.bars && x.take == y.take &&
           x.kept == y.kept;
  };
  return !std::equal(a.blocks.begin(), a.blocks.end(), b.blocks.begin(), b.blocks.end(), same_block);
}

// Tempo, follow_host and looping are not compared.
bool sound_relevant_change(const Current& before, const Current& after) {
  const PerformanceSettings& a = before.performance;
  const PerformanceSettings& b = after.performance;
  return before.settings.meter != after.settings.meter || a.mode != b.mode ||
         a.compensated_export != b.compensated_export || a.voices != b.voices ||
         before.audition != after.audition;
}

}  // namespace sorto
