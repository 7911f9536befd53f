#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace sorto::testing {

// Writes 8-bit RGB pixels, rows top to bottom, as an uncompressed PNG file.
bool write_png(const std::string& path, int width, int height, const std::vector<std::uint8_t>& rgb);

}  // namespace sorto::testing
