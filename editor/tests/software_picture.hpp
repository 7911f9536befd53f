#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct ImDrawData;

namespace sorto::editor::testing {

// A frame's draw lists painted without GL, for looking at the editor from a test: RGB pixels at
// the draw data's framebuffer scale. Triangles are filled by their centre-sampled coverage with
// the font atlas' alpha, which is all the editor's drawing needs.
struct Picture {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgb;

  std::uint32_t pixel(int x, int y) const;  // 0xRRGGBB
};

// `atlas_alpha` is the toolkit's font atlas as 8-bit alpha (GetTexDataAsAlpha8).
Picture paint(const ImDrawData& data, const std::uint8_t* atlas_alpha, int atlas_width, int atlas_height);

// Writes the picture as a PNG file; false when the file cannot be written.
bool write_png(const Picture& picture, const std::string& path);

}  // namespace sorto::editor::testing
