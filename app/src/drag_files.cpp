/*
 * Turns text into a file name stem, writes drag files under the first free name in the drag
 * folder, and removes files older than DRAG_FILE_LIFETIME. Paths pass through u8string, so UTF-8
 * names stay intact on every platform.
 */
#include "sorto/app/drag_files.hpp"

#include <filesystem>
#include <system_error>

#include "drag_folder.hpp"
#include "sorto/app/files.hpp"
#include "sorto/text.hpp"

namespace sorto {
namespace {

// Names beyond this many attempts are not worth trying: the folder is full of one name.
constexpr int MAX_NAME_ATTEMPTS = 1000;

bool refused_in_names(unsigned char c) {
  return c < 0x20 || c == 0x7F || c == '/' || c == '\\' || c == ':' || c == '*' || c == '?' || c == '"' ||
         c == '<' || c == '>' || c == '|';
}

std::filesystem::path utf8_path(const std::string& text) {
  return std::filesystem::path(std::u8string(text.begin(), text.end()));
}

std::string utf8_text(const std::filesystem::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

}  // namespace

// Refused characters become spaces, runs of spaces collapse to one, and leading spaces are
// dropped: "a:/b" gives "a", then "a ", skips the second space, then "a b".
std::string drag_file_stem(std::string_view text) {
  std::string stem;
  for (const char c : text) {
    const char kept = refused_in_names(static_cast<unsigned char>(c)) ? ' ' : c;
    if (kept == ' ' && (stem.empty() || stem.back() == ' ')) continue;
    stem += kept;
  }
  // Windows drops trailing dots and spaces from names.
  while (!stem.empty() && (stem.back() == ' ' || stem.back() == '.')) stem.pop_back();
  // Text with nothing usable left, such as "" or "...", falls back to a fixed stem.
  return stem.empty() ? std::string("Sorto") : stem;
}

Result<std::string> write_drag_file(const std::string& folder, std::string_view stem,
                                    std::string_view bytes) {
  const std::string safe = drag_file_stem(stem);
  for (int attempt = 1; attempt <= MAX_NAME_ATTEMPTS; ++attempt) {
    // The candidate names run "x.mid", "x 2.mid", "x 3.mid" and so on, up to the attempt limit.
    const std::string name = attempt == 1 ? safe + ".mid" : fill("{} {}.mid", safe, attempt);
    const std::string path = utf8_text(utf8_path(folder) / utf8_path(name));
    std::error_code error;
    if (std::filesystem::exists(utf8_path(path), error)) continue;
    const Status written = write_new_file(path, bytes);
    if (written.ok()) return path;
    // Another drag may have taken the name between the look and the write: try the next one.
    if (std::filesystem::exists(utf8_path(path), error)) continue;
    // A write that fails while the name is still free is a real failure and keeps its own message.
    return fail(written.error());
  }
  // Once every name is taken, the error names the first candidate path and gives the file-exists
  // message.
  const std::string first = utf8_text(utf8_path(folder) / utf8_path(safe + ".mid"));
  return fail(fill(messages::CANNOT_CREATE, first, std::make_error_code(std::errc::file_exists).message()));
}

void remove_old_drag_files(const std::string& folder, std::filesystem::file_time_type now) {
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(utf8_path(folder), error)) {
    std::error_code entry_error;
    if (!entry.is_regular_file(entry_error)) continue;
    const auto written = entry.last_write_time(entry_error);
    if (entry_error) continue;
    // Entries that are not regular files, or whose time cannot be read, are skipped; a failed
    // remove is ignored, and a folder that cannot be listed removes nothing.
    if (written < now - DRAG_FILE_LIFETIME) std::filesystem::remove(entry.path(), entry_error);
  }
}

Result<std::string> drag_folder() { return platform::make_private_folder("sorto-drag"); }

}  // namespace sorto
