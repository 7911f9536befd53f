#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace sorto {

// The bytes as well-formed UTF-8: every maximal ill-formed subpart becomes one U+FFFD.
// Stops after `max_scalars` Unicode scalar values.
std::string repair_utf8(std::string_view bytes, std::size_t max_scalars);

}  // namespace sorto
