/*
 * Pixel probes for a captured RGB image: exact and tolerant colour counts, horizontal runs of
 * equal pixels, blending, and layout finders built on those runs. Every scan clamps its area to
 * the image bounds, so an area may overhang the edges. find_card_strips and find_demo_button scan
 * rows of central_area, the strip between the fixed side panels, and read the runs runs_in_row
 * returns.
 */
#include "image_probes.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace sorto::testing {
namespace {

constexpr Rgb BUTTON_IDLE = {35, 38, 43};
constexpr int LEFT_PANEL = 214;
constexpr int RIGHT_PANEL = 296;

}  // namespace

Found find_color(const Image& image, Rgb color, Box area) {
  Found found;
  // The box starts inside out, so the first matching pixel sets all four edges; with no match it
  // stays inside out and count stays 0.
  found.box = Box{area.right, area.bottom, area.left, area.top};
  for (int y = std::max(area.top, 0); y < std::min(area.bottom, image.height); ++y) {
    for (int x = std::max(area.left, 0); x < std::min(area.right, image.width); ++x) {
      if (image.at(x, y) != color) continue;
      ++found.count;
      found.box.left = std::min(found.box.left, x);
      found.box.top = std::min(found.box.top, y);
      // Right and bottom are exclusive, so a single pixel at (5, 7) gives the box 5..6 by 7..8.
      found.box.right = std::max(found.box.right, x + 1);
      found.box.bottom = std::max(found.box.bottom, y + 1);
    }
  }
  return found;
}

bool near(Rgb a, Rgb b, int tolerance) {
  return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance &&
         std::abs(a.b - b.b) <= tolerance;
}

bool shows_accent_mark(const Image& image) {
  // Checks only the top-left 80 by 60 corner.
  return image.width > 0 && find_color(image, ACCENT, Box{0, 0, 80, 60}).count > 0;
}

int count_near(const Image& image, Rgb color, int tolerance, Box area) {
  int count = 0;
  for (int y = std::max(area.top, 0); y < std::min(area.bottom, image.height); ++y) {
    for (int x = std::max(area.left, 0); x < std::min(area.right, image.width); ++x) {
      if (near(image.at(x, y), color, tolerance)) ++count;
    }
  }
  return count;
}

Rgb mix(Rgb over, Rgb color, double alpha) {
  const auto channel = [alpha](int below, int above) {
    // Rounds to the nearest level, so blending 200 over 0 at alpha 0.5 gives 100.
    return static_cast<std::uint8_t>(std::lround(below + (above - below) * alpha));
  };
  return Rgb{channel(over.r, color.r), channel(over.g, color.g), channel(over.b, color.b)};
}

std::vector<Run> runs_in_row(const Image& image, int y, int left, int right) {
  std::vector<Run> runs;
  for (int x = std::max(left, 0); x < std::min(right, image.width); ++x) {
    const Rgb pixel = image.at(x, y);
    // A run grows only while pixels match its colour exactly; any change starts a new run at x.
    if (!runs.empty() && runs.back().color == pixel) {
      ++runs.back().length;
    } else {
      runs.push_back(Run{pixel, x, 1});
    }
  }
  return runs;
}

// Example: an image 1000 wide gives a central area from 214 to 704.
Box central_area(const Image& image) { return Box{LEFT_PANEL, 0, image.width - RIGHT_PANEL, image.height}; }

CardStrips find_card_strips(const Image& image, std::span<const Rgb> colors, std::size_t count) {
  const Box central = central_area(image);
  for (int y = 0; y < image.height / 3; ++y) {
    std::vector<Run> found;
    for (const Run& run : runs_in_row(image, y, central.left, central.right)) {
      if (run.length >= 40 && std::find(colors.begin(), colors.end(), run.color) != colors.end()) {
        found.push_back(run);
      }
    }
    // Only a row with exactly `count` qualifying runs counts; more or fewer keeps the search
    // going.
    if (found.size() == count) return CardStrips{y, found};
  }
  return {};
}

std::optional<Box> find_demo_button(const Image& image) {
  const Box central = central_area(image);
  std::optional<Box> button;
  for (int y = image.height / 4; y < image.height * 3 / 4; ++y) {
    for (const Run& run : runs_in_row(image, y, central.left, central.right)) {
      if (run.color != BUTTON_IDLE || run.length < 60) continue;
      // The first run of at least 60 idle pixels fixes the box's left, top and right.
      if (!button) button = Box{run.start, y, run.start + run.length, y + 1};
      // Later runs grow the box downward only if they start at the same left edge.
      if (run.start == button->left) button->bottom = y + 1;
    }
  }
  return button;
}

}  // namespace sorto::testing
