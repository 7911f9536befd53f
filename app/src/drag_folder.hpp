#pragma once

#include <string>
#include <string_view>

#include "sorto/result.hpp"

namespace sorto::platform {

// A folder of the current user's own under the system's temporary folder, created when missing.
// An existing folder of that name is used only when it is a real folder owned by this user and
// closed to others, so nobody else can plant or read files in it.
Result<std::string> make_private_folder(std::string_view name);

}  // namespace sorto::platform
