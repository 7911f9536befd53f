#pragma once

#include "sorto/story.hpp"

namespace sorto::editor {

// True when the two sessions differ in anything option generation reads: the settings, the
// harmony, the motifs' ids and phrases (not their names) and the blocks' ids, motifs, roles,
// lengths, takes and kept marks. Tempo, flags, sound roles, names, joins and choices do not count.
bool generation_inputs_differ(const Current& a, const Current& b);

}  // namespace sorto::editor
