/*
 * Checks the path's tail against each extension, lowering only ASCII capitals in the path, so
 * "Song.MID" matches.
 */
#include "midi_file_name.hpp"

#include <array>

namespace sorto::window {

bool is_midi_file_name(std::string_view path) {
  constexpr std::array<std::string_view, 2> EXTENSIONS = {".mid", ".midi"};
  for (const std::string_view extension : EXTENSIONS) {
    // A path no longer than the extension, such as ".mid" alone, has no name before it and never
    // matches.
    if (path.size() <= extension.size()) continue;
    const std::string_view tail = path.substr(path.size() - extension.size());
    bool same = true;
    for (std::size_t i = 0; i < tail.size(); ++i) {
      const char c = tail[i];
      same = same && (c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c) == extension[i];
    }
    if (same) return true;
  }
  return false;
}

}  // namespace sorto::window
