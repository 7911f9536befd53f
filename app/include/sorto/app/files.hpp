#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sorto/midi/reader.hpp"
#include "sorto/result.hpp"
#include "sorto/session_json.hpp"

namespace sorto {

// The extensions added to a written path that has none.
inline constexpr std::string_view SESSION_EXTENSION = "json";
inline constexpr std::string_view MIDI_EXTENSION = "mid";

// The files' own limits: a session document and a MIDI file are read no further than their parsers accept.
inline constexpr std::size_t SESSION_FILE_LIMIT = MAX_SESSION_BYTES;
inline constexpr std::size_t MIDI_FILE_LIMIT = MAX_MIDI_FILE_BYTES;

// The whole file, or a failure when it cannot be opened or read or holds more than
// `limit_bytes` bytes. Reading stops one byte past the limit, so a huge file costs no memory.
Result<std::string> read_limited(const std::string& path, std::size_t limit_bytes);

// Creates the file only when it does not exist yet, writes every byte and flushes it to disk.
// A file that was created but could not be written completely is removed again.
Status write_new_file(const std::string& path, std::string_view bytes);

// Creates the directory and any missing parents; an existing directory is fine.
Status make_directories(const std::string& path);

// The path with ".extension" appended when its file name has no extension. A leading dot
// marks a hidden file, not an extension: ".take" becomes ".take.json", "take.v2" stays.
std::string with_default_extension(std::string_view path, std::string_view extension);

// Where a new file asked for as `path` goes: the path as given when anything is there already (a
// file, a folder, a device, a link), so that creating it fails rather than writing beside it;
// otherwise the path with the default extension.
std::string new_file_path(std::string_view path, std::string_view extension);

// A path the user typed, as the file operations use it: an absolute one as it is, a relative one
// inside `folder` (when there is one), since the host's working folder is nothing the user knows.
std::string resolve_typed_path(std::string_view typed, std::string_view folder);

// The folder that holds `path` when it is an existing folder, else none.
std::optional<std::string> existing_folder_of(std::string_view path);

// What one command creates on disk. Unless kept, it is removed again when this object goes, files
// first, then the directories once they are empty, so a command that fails part-way leaves the
// disk as it found it. Nothing that was there before is ever removed.
class CreatedFiles {
 public:
  CreatedFiles() = default;
  CreatedFiles(const CreatedFiles&) = delete;
  CreatedFiles& operator=(const CreatedFiles&) = delete;
  ~CreatedFiles();

  // As make_directories and write_new_file, remembering what they created.
  Status make_directories(const std::string& path);
  Status write_new_file(const std::string& path, std::string_view bytes);
  // The command succeeded: everything created stays.
  void keep() { created_.clear(); }

 private:
  std::vector<std::string> created_;  // in the order of creation
};

// The limit message for `limit_bytes`, shared by files and standard input.
std::string too_large_message(std::size_t limit_bytes);

namespace messages {
inline constexpr std::string_view CANNOT_OPEN = "Cannot open {}: {}";
inline constexpr std::string_view FILE_TOO_LARGE = "File exceeds the {} MiB limit.";
inline constexpr std::string_view CANNOT_CREATE =
    "Cannot create {}: {}. Choose a new filename if it already exists.";
}  // namespace messages

}  // namespace sorto
