#pragma once

#include <string>
#include <string_view>

namespace sorto::window {

// A file:// URI for an absolute path: every byte but the unreserved characters and '/' is
// percent-escaped (UTF-8 names as their bytes).
std::string file_uri(std::string_view path);

}  // namespace sorto::window
