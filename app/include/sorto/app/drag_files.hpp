#pragma once

#include <chrono>
#include <filesystem>
#include <string>
#include <string_view>

#include "sorto/result.hpp"

namespace sorto {

// MIDI files dragged out of the editor live in a folder of ours, one per user, so that a host
// can read them after the drop; files older than a day are removed when a new drag starts.
inline constexpr std::chrono::hours DRAG_FILE_LIFETIME{24};

// The per-user folder for dragged files, created when missing (only its owner may enter it).
Result<std::string> drag_folder();

// A file name a producer recognises, made safe for every file system: path separators, control
// characters and the characters Windows refuses become spaces, runs of spaces collapse.
std::string drag_file_stem(std::string_view text);

// Writes `bytes` as "<stem>.mid" in `folder`, or "<stem> 2.mid", "<stem> 3.mid"… when that name is
// taken: nothing is ever overwritten. Returns the path written.
Result<std::string> write_drag_file(const std::string& folder, std::string_view stem, std::string_view bytes);

// Removes the regular files of `folder` last written before `now` − DRAG_FILE_LIFETIME.
void remove_old_drag_files(const std::string& folder, std::filesystem::file_time_type now);

}  // namespace sorto
