#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "sorto/editor/editor.hpp"
#include "sorto/plugin/clap_abi.hpp"
#include "sorto/plugin/parameters.hpp"

namespace sorto {

class SortoPlugin;

namespace window {
class WindowShell;
}

// The editor window as the host sees it through the gui extension: embedded only (X11 or Win32),
// sized in the window system's pixels, the persisted size kept in logical points. Host's main
// thread only; every call is safe in any order a host may make it.
class EditorGui final : public editor::EditorHost {
 public:
  explicit EditorGui(SortoPlugin& plugin);
  ~EditorGui() override;
  EditorGui(const EditorGui&) = delete;
  EditorGui& operator=(const EditorGui&) = delete;

  static bool is_api_supported(const char* api, bool is_floating);
  bool create(const char* api, bool is_floating);
  void destroy();
  bool set_scale(double scale);
  bool get_size(std::uint32_t& width, std::uint32_t& height) const;
  bool adjust_size(std::uint32_t& width, std::uint32_t& height) const;
  bool set_size(std::uint32_t width, std::uint32_t height);
  bool set_parent(const clap::Window& window);
  bool show();
  bool hide();

  void on_timer(clap::Id timer_id);
  void on_fd(int fd, std::uint32_t flags);

  // The host saved or restored the state: its project holds `size` now.
  void project_holds_size(EditorWindowState size);

  void announce_session_change() override;
  OperationRunner* operations() override;
  bool is_created() const { return shell_ != nullptr; }

 private:
  float scale() const;
  // The persisted size in points brought to the window system's pixels, and back.
  std::uint32_t to_pixels(std::uint32_t points) const;
  EditorWindowState to_points(std::uint32_t width, std::uint32_t height) const;
  void pump();
  void resize_for_scale();
  // Ends the resize once it settled by `now_seconds`, or at once when `gesture_over`, and
  // marks the host's project when the persisted size is not the one it holds.
  void settle_resize(double now_seconds, bool gesture_over);
  void close_window();

  struct PixelSize {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
  };

  SortoPlugin& plugin_;
  std::optional<double> host_scale_;
  // The size the host last set, which whole points at a fractional scale may not give back.
  std::optional<PixelSize> window_pixels_;
  std::unique_ptr<window::WindowShell> shell_;
  std::unique_ptr<editor::Editor> editor_;
  std::optional<clap::Id> timer_;
  std::optional<int> watched_fd_;
  // The persisted size as the host's project has it (saved, restored or marked), and when the
  // size last changed in a resize not yet settled.
  EditorWindowState project_size_;
  std::optional<double> resized_at_;
};

const clap::PluginGui* gui_extension();
const clap::PluginTimerSupport* timer_support_extension();
const clap::PluginPosixFdSupport* posix_fd_support_extension();

}  // namespace sorto
