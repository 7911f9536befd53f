#pragma once

// Captured pixels of the editor's window and the probes the real-window tests run on them.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace sorto::testing {

struct Rgb {
  std::uint8_t r = 0;
  std::uint8_t g = 0;
  std::uint8_t b = 0;
  bool operator==(const Rgb&) const = default;
};

struct Image {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgb;  // rows top to bottom

  Rgb at(int x, int y) const {
    const std::size_t i = (static_cast<std::size_t>(y) * width + x) * 3;
    return Rgb{rgb[i], rgb[i + 1], rgb[i + 2]};
  }
};

// The editor's palette, written out here independently of the editor's own constants.
inline constexpr Rgb ACCENT = {255, 1, 96};
inline constexpr Rgb TEXT_BRIGHT = {232, 233, 236};
inline constexpr Rgb TEXT_DIM = {140, 146, 156};
inline constexpr Rgb CARD = {25, 27, 31};
inline constexpr Rgb ROLE_COLORS[] = {{184, 192, 204}, {164, 150, 222}, {214, 168, 106}, {128, 196, 160}};
// Anti-aliased glyphs reach their colour only where a stroke covers a whole pixel.
inline constexpr int TEXT_TOLERANCE = 12;

// Rectangles and colour probes on captured pixels.
struct Box {
  int left = 0;
  int top = 0;
  int right = 0;  // exclusive
  int bottom = 0;
  int width() const { return right - left; }
  int height() const { return bottom - top; }
};

// The bounding box of the pixels of exactly `color` inside `area`, and their count.
struct Found {
  Box box;
  int count = 0;
};
Found find_color(const Image& image, Rgb color, Box area);
// Whether the header's accent mark is in its corner, as every frame of the editor paints it.
bool shows_accent_mark(const Image& image);
// Pixels within `tolerance` of `color` in each channel.
int count_near(const Image& image, Rgb color, int tolerance, Box area);
bool near(Rgb a, Rgb b, int tolerance);
// `over` with `color` blended on top at `alpha`.
Rgb mix(Rgb over, Rgb color, double alpha);

// One horizontal run of equal pixels.
struct Run {
  Rgb color;
  int start = 0;
  int length = 0;
};
std::vector<Run> runs_in_row(const Image& image, int y, int left, int right);

// The timeline's card strips: the topmost row in the upper third of the central area with
// `count` runs of at least 40 pixels in colours of `colors`; the row is -1 when there is none.
struct CardStrips {
  int row = -1;
  std::vector<Run> strips;
};
CardStrips find_card_strips(const Image& image, std::span<const Rgb> colors, std::size_t count);

// The editor's layout at scale 1: side panels of 214 and 296 points around the central area.
Box central_area(const Image& image);
// The "Load the demo" button of the welcome screen: the widest run of the idle button colour
// below the welcome texts in the central area.
std::optional<Box> find_demo_button(const Image& image);

}  // namespace sorto::testing
