#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace sorto::window {

// A file:// URI for an absolute path: every byte but the unreserved characters and '/' is
// percent-escaped (UTF-8 names as their bytes).
std::string file_uri(std::string_view path);

// The local path a file:// URI names ("file:///…" or "file://localhost/…"), escapes decoded;
// none for other schemes, other hosts and broken escapes.
std::optional<std::string> path_of_file_uri(std::string_view uri);

// The path of the first MIDI file (by its name) in a text/uri-list: one URI a line, lines ending
// in CR LF (or LF), '#' starting a comment.
std::optional<std::string> first_midi_file(std::string_view uri_list);

}  // namespace sorto::window
