#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "logic/box.hpp"

namespace sorto::editor {

// What a file dropped onto the window from another program becomes.
enum class DropKind : std::uint8_t { Motif, Harmony };

struct DropZone {
  Box box;
  DropKind kind = DropKind::Motif;
};

// A file dropped onto the window, waiting for the frame to find the zone under it.
struct DroppedFile {
  float x = 0;
  float y = 0;
  std::string path;
};

// A file drag from another program as the editor sees it: the zones the last frame drew, where
// the pointer is while a file is dragged over the window, and a drop not yet served.
struct FileDrop {
  std::vector<DropZone> zones;
  std::optional<std::pair<float, float>> over;
  std::optional<DroppedFile> dropped;

  // The zone at a point, the last drawn on top.
  std::optional<DropKind> kind_at(float x, float y) const;
};

// Takes files dropped inside `box` as `kind`; tints and outlines it while one is dragged over it.
void drop_zone(const Box& box, DropKind kind);

// The file dropped in this frame with the kind of the zone drawn under it, once; a drop beside
// every zone comes to nothing.
struct ZoneDrop {
  std::string path;
  DropKind kind = DropKind::Motif;
};
std::optional<ZoneDrop> take_drop();

// The last toolkit item's rectangle (a child window just ended, say), grown by `margin` on every
// side, as a drop zone.
void drop_zone_of_last_item(DropKind kind, float margin = 0);

}  // namespace sorto::editor
