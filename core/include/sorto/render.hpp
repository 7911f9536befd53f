#pragma once

#include <string_view>

#include "sorto/phrase.hpp"
#include "sorto/result.hpp"
#include "sorto/story.hpp"

namespace sorto {

// The storyboard as one monophonic timeline, joins applied at the seams.
Result<Phrase> render_storyboard(const Current& session);

namespace messages {
inline constexpr std::string_view NO_BLOCKS = "Add blocks to the storyboard first.";
inline constexpr std::string_view SILENT_STORY = "The storyboard is silent. Add a block with notes.";
}  // namespace messages

}  // namespace sorto
