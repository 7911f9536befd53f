#pragma once

#include "sorto/story.hpp"

namespace sorto {

// Which fields of the session matter to whom. A field added to the records gets its place here.

// True when the two sessions differ in anything option generation reads: the settings, the
// harmony, the motifs' ids and phrases (not their names) and the blocks' ids, motifs, roles,
// lengths, takes and kept marks. Tempo, flags, sound roles, names, joins and choices do not count.
bool generation_inputs_differ(const Current& a, const Current& b);

// True when the two sessions would not sound the same even at one tempo: meter, role mode,
// export compensation, any field of either voice, or the audition output. Tempo does not count:
// the player follows it live.
bool sound_relevant_change(const Current& before, const Current& after);

}  // namespace sorto
