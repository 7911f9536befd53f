#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "logic/box.hpp"

namespace sorto::editor {

// The labelled items of the last frame with their rectangles, so that scripted input (tests,
// screenshots) can find a button by its text instead of by a position that moves with the layout.
class ItemLog {
 public:
  // The window an item was drawn in: its visible inside (without scroll bars), whether it
  // scrolls vertically (content may then lie above or below it), and its identity.
  struct Panel {
    Box inside;
    bool scrolls = false;
    unsigned int id = 0;
  };
  struct Item {
    std::string label;
    Box box;
    bool enabled = true;
    Panel panel;
  };

  void clear() {
    items_.clear();
    scope_.clear();
  }
  void add(std::string_view label, Box box, bool enabled, Panel panel) {
    items_.push_back({scope_ + std::string(label), box, enabled, panel});
  }
  // Items logged until the scope ends are named "scope/label" (a menu's entries, say).
  void enter(std::string_view scope) { scope_ = std::string(scope) + "/"; }
  void leave() { scope_.clear(); }
  // The n-th item (0-based) with this label, in drawing order.
  std::optional<Item> find(std::string_view label, std::size_t n = 0) const;
  const std::vector<Item>& items() const { return items_; }

 private:
  std::vector<Item> items_;
  std::string scope_;
};

// Records the last toolkit item under `label` when the frame keeps a log.
void log_item(std::string_view label, bool enabled = true);
// Records a drawn shape that reacts to clicks, such as a note of a roll.
void log_box(std::string_view label, const Box& box);

// Names the items logged during its life "scope/label".
class LogScope {
 public:
  explicit LogScope(std::string_view scope);
  ~LogScope();
  LogScope(const LogScope&) = delete;
  LogScope& operator=(const LogScope&) = delete;
};

}  // namespace sorto::editor
