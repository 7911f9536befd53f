/*
 * Builds the names, without extension, of files dragged out of the window, by filling fixed
 * patterns with a tempo, a role and option number, or a motif name.
 */
#include "logic/drag_names.hpp"

#include <cstdint>
#include <cstdio>

#include "sorto/text.hpp"

namespace sorto::editor {

std::string story_drag_stem(double tempo) {
  // The tempo as the session field shows it, without a trailing ".0".
  char shown[32];
  std::snprintf(shown, sizeof shown, "%.1f", tempo);
  std::string text(shown);
  // E.g. 120 prints as "120.0" and becomes "120"; 97.5 stays "97.5".
  if (text.size() > 2 && text.compare(text.size() - 2, 2, ".0") == 0) text.resize(text.size() - 2);
  return fill("Sorto story {} BPM", text);
}

std::string option_drag_stem(Role role, std::size_t number) {
  return fill("Sorto {} option {}", ROLE_NAMES[static_cast<std::size_t>(role)],
              static_cast<std::uint64_t>(number));
}

std::string motif_drag_stem(std::string_view motif_name) { return fill("Sorto motif {}", motif_name); }

}  // namespace sorto::editor
