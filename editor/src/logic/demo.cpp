/*
 * Moves the demo's motifs, blocks and next id into the working copy and rebuilds the blocks; the
 * session's settings stay.
 */
#include "logic/demo.hpp"

#include <string_view>
#include <utility>

namespace sorto::editor {
namespace {

constexpr std::string_view DEMO_STATUS = "Demo loaded: one motif told as an arc. Press Play.";

}  // namespace

void load_demo(Current& work, EditorState& state) {
  Current demo = demo_session();
  work.motifs = std::move(demo.motifs);
  work.blocks = std::move(demo.blocks);
  work.next_id = demo.next_id;
  refresh_blocks(work);
  // Cleared because the old selection may name motifs or blocks that were replaced.
  state.selection = NoSelection{};
  state.set_status(DEMO_STATUS);
}

}  // namespace sorto::editor
