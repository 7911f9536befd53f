/*
 * Paints a frame of Dear ImGui draw data into a plain RGB buffer on the CPU, so tests can look at
 * the editor without a GPU. `paint` walks every draw list and command, turns each command's clip
 * rectangle into framebuffer pixels, and fills each indexed triangle by testing pixel centres with
 * edge functions. Vertex colour and texture coordinates are blended by barycentric weights, the
 * alpha is multiplied by the font atlas sample, and the result is mixed over what is already in
 * the buffer. The buffer starts black; `pixel` reads one pixel back packed, and `write_png` passes
 * the buffer to the PNG writer.
 */
#include "software_picture.hpp"

#include <imgui.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>

#include "sorto/testing/png_writer.hpp"

namespace sorto::editor::testing {

// Anything outside the picture reads as 0, the same value as a black pixel. Pixels are stored row
// by row at three bytes each: x = 2, y = 1 in a picture 10 wide starts at byte (1 * 10 + 2) * 3 =
// 36.
std::uint32_t Picture::pixel(int x, int y) const {
  if (x < 0 || y < 0 || x >= width || y >= height) return 0;
  const std::size_t i = (static_cast<std::size_t>(y) * width + x) * 3;
  return (std::uint32_t{rgb[i]} << 16) | (std::uint32_t{rgb[i + 1]} << 8) | rgb[i + 2];
}

namespace {

struct Colour {
  float r, g, b, a;
};

// The red channel is in the lowest byte, as ImGui packs colours. Channels stay on the 0–255 scale
// so they can be written straight into the buffer, while alpha becomes 0–1 for blending:
// 0x80FF0000 gives r 0, g 0, b 255, a 128/255 ≈ 0.502.
Colour unpack(ImU32 c) {
  return {static_cast<float>(c & 0xFF), static_cast<float>((c >> 8) & 0xFF),
          static_cast<float>((c >> 16) & 0xFF), static_cast<float>((c >> 24) & 0xFF) / 255.0f};
}

// Twice the signed area of the triangle a, b, (x, y); the sign says which side of the line a→b the
// point lies on. For a = (0,0), b = (1,0) and the point (0,1) it gives 1 * 1 − 0 * 0 = 1.
float edge(const ImVec2& a, const ImVec2& b, float x, float y) {
  return (b.x - a.x) * (y - a.y) - (b.y - a.y) * (x - a.x);
}

}  // namespace

Picture paint(const ImDrawData& data, const std::uint8_t* atlas, int atlas_width, int atlas_height) {
  Picture picture;
  // Draw data is in points; multiplying by the framebuffer scale gives pixels, so at scale 2 an
  // 800-point display becomes a picture 1600 pixels wide.
  const ImVec2 scale = data.FramebufferScale;
  picture.width = static_cast<int>(std::lround(data.DisplaySize.x * scale.x));
  picture.height = static_cast<int>(std::lround(data.DisplaySize.y * scale.y));
  // Every byte starts at zero, so anything nothing draws over stays black.
  picture.rgb.assign(static_cast<std::size_t>(picture.width) * picture.height * 3, 0);

  for (int l = 0; l < data.CmdListsCount; ++l) {
    const ImDrawList& list = *data.CmdLists[l];
    for (const ImDrawCmd& command : list.CmdBuffer) {
      // Commands with a user callback carry no triangles to fill.
      if (command.UserCallback != nullptr) continue;
      // Left and top are truncated and right and bottom rounded up, so a partly covered pixel at
      // the edge stays inside the clip. At scale 2 with DisplayPos 0, a ClipRect.x of 10.6 gives
      // 21 and a ClipRect.z of 20.3 gives ceil(40.6) = 41. Each bound is then clamped to the
      // picture.
      const int clip_left = std::max(0, static_cast<int>((command.ClipRect.x - data.DisplayPos.x) * scale.x));
      const int clip_top = std::max(0, static_cast<int>((command.ClipRect.y - data.DisplayPos.y) * scale.y));
      const int clip_right = std::min(
          picture.width, static_cast<int>(std::ceil((command.ClipRect.z - data.DisplayPos.x) * scale.x)));
      const int clip_bottom = std::min(
          picture.height, static_cast<int>(std::ceil((command.ClipRect.w - data.DisplayPos.y) * scale.y)));
      // Each triangle uses three indices; the `e + 2` test stops before a last group of fewer than
      // three.
      for (unsigned int e = 0; e + 2 < command.ElemCount; e += 3) {
        std::array<ImDrawVert, 3> v;
        for (int k = 0; k < 3; ++k) {
          // Indices are relative to the command's VtxOffset, and the command's own indices start
          // at IdxOffset.
          v[k] = list.VtxBuffer[static_cast<int>(
              command.VtxOffset + list.IdxBuffer[static_cast<int>(command.IdxOffset + e + k)])];
          // The vertex is moved into the same pixel space as the clip bounds.
          v[k].pos =
              ImVec2((v[k].pos.x - data.DisplayPos.x) * scale.x, (v[k].pos.y - data.DisplayPos.y) * scale.y);
        }
        // The signed area is the divisor for the weights below. Dividing by it makes the weights
        // positive inside the triangle whichever way it winds, and triangles with almost no area
        // are skipped so the division cannot blow up.
        const float area = edge(v[0].pos, v[1].pos, v[2].pos.x, v[2].pos.y);
        if (std::fabs(area) < 1e-9f) continue;
        // The triangle's bounding box, cut down to the clip rectangle, limits the pixels that get
        // tested.
        const int left =
            std::max(clip_left, static_cast<int>(std::floor(std::min({v[0].pos.x, v[1].pos.x, v[2].pos.x}))));
        const int right =
            std::min(clip_right, static_cast<int>(std::ceil(std::max({v[0].pos.x, v[1].pos.x, v[2].pos.x}))));
        const int top =
            std::max(clip_top, static_cast<int>(std::floor(std::min({v[0].pos.y, v[1].pos.y, v[2].pos.y}))));
        const int bottom = std::min(
            clip_bottom, static_cast<int>(std::ceil(std::max({v[0].pos.y, v[1].pos.y, v[2].pos.y}))));
        for (int y = top; y < bottom; ++y) {
          for (int x = left; x < right; ++x) {
            // Each pixel is sampled once, at its centre.
            const float px = static_cast<float>(x) + 0.5f;
            const float py = static_cast<float>(y) + 0.5f;
            // The weights are normalised by the area, so the three add up to 1, and w2 is taken
            // from that sum. A pixel is filled only when all three weights are non-negative, which
            // means a centre lying exactly on an edge shared by two triangles is filled by both.
            const float w0 = edge(v[1].pos, v[2].pos, px, py) / area;
            const float w1 = edge(v[2].pos, v[0].pos, px, py) / area;
            const float w2 = 1.0f - w0 - w1;
            if (w0 < 0 || w1 < 0 || w2 < 0) continue;
            Colour c{0, 0, 0, 0};
            for (int k = 0; k < 3; ++k) {
              const float w = k == 0 ? w0 : (k == 1 ? w1 : w2);
              const Colour ck = unpack(v[k].col);
              c.r += w * ck.r;
              c.g += w * ck.g;
              c.b += w * ck.b;
              c.a += w * ck.a;
            }
            // The texture coordinates are interpolated and the nearest texel is taken by
            // truncation. The clamp keeps u = 1.0 inside the atlas: with a width of 512 it would
            // give 512, which is clamped to 511.
            const float u = w0 * v[0].uv.x + w1 * v[1].uv.x + w2 * v[2].uv.x;
            const float t = w0 * v[0].uv.y + w1 * v[1].uv.y + w2 * v[2].uv.y;
            const int tx = std::clamp(static_cast<int>(u * atlas_width), 0, atlas_width - 1);
            const int ty = std::clamp(static_cast<int>(t * atlas_height), 0, atlas_height - 1);
            // Coverage is the vertex alpha times the atlas alpha, so solid shapes that sample an
            // opaque texel keep their vertex alpha and glyphs take their shape from the atlas.
            const float alpha = c.a * static_cast<float>(atlas[ty * atlas_width + tx]) / 255.0f;
            std::uint8_t* p = &picture.rgb[(static_cast<std::size_t>(y) * picture.width + x) * 3];
            // Alpha blending over the existing pixel, rounded to the nearest byte: a pixel at 0, a
            // colour of 255 and an alpha of 0.5 give 127.5, which rounds to 128.
            p[0] = static_cast<std::uint8_t>(std::lround(p[0] + (c.r - p[0]) * alpha));
            p[1] = static_cast<std::uint8_t>(std::lround(p[1] + (c.g - p[1]) * alpha));
            p[2] = static_cast<std::uint8_t>(std::lround(p[2] + (c.b - p[2]) * alpha));
          }
        }
      }
    }
  }
  return picture;
}

// The PNG writer takes the path first and then the buffer's size and bytes.
bool write_png(const Picture& picture, const std::string& path) {
  return sorto::testing::write_png(path, picture.width, picture.height, picture.rgb);
}

}  // namespace sorto::editor::testing
