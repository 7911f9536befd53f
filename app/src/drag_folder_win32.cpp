/*
 * Finds the drag folder under the user's temporary folder on Windows and creates it with any
 * missing parents, naming the path in any failure.
 */
#include <filesystem>
#include <string>
#include <system_error>

#include "drag_folder.hpp"
#include "sorto/app/files.hpp"
#include "sorto/text.hpp"

namespace sorto::platform {

// The user's temporary folder is private to the user on Windows already.
Result<std::string> make_private_folder(std::string_view name) {
  std::error_code error;
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path(error) / std::filesystem::path(name);
  const std::u8string text = folder.u8string();
  const std::string path(text.begin(), text.end());
  // The path text is built before the error check, so that even a failure message can name it.
  if (error) return fail(fill(messages::CANNOT_CREATE, path, error.message()));
  std::filesystem::create_directories(folder, error);
  if (error) return fail(fill(messages::CANNOT_CREATE, path, error.message()));
  return path;
}

}  // namespace sorto::platform
