#pragma once

#include "editor_state.hpp"
#include "sorto/story.hpp"

namespace sorto::editor {

// Replaces the session's motifs, blocks and next id by the demo's, keeping every setting; the
// welcome screen's "Load the demo" and the bin's "Demo" on an empty bin.
void load_demo(Current& work, EditorState& state);

}  // namespace sorto::editor
