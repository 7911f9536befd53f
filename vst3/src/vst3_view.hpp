#pragma once

#include <atomic>
#include <cstdint>

#include "sorto/vst3/interfaces.hpp"

namespace sorto {

class EditorWindow;
class Vst3Plugin;
class Vst3View;

// One interface of the view object: the host's pointer points here, at the vtable pointer.
struct Vst3ViewFace {
  const void* vtable;
  Vst3View* owner;
};

// The editor as a VST3 host sees it: IPlugView with content scaling, around the instance's
// editor window, and the timer and event handlers the host's run loop calls on Linux.
//
// The view holds a reference on the plug-in, so the instance and its window stay while the host
// keeps the view. The editor window is made when the view is (its size is asked before
// attaching), opened in attached and closed in removed; a call after removed that needs it makes
// it again. Host's main thread only.
class Vst3View {
 public:
  // With one reference, the caller's.
  explicit Vst3View(Vst3Plugin& plugin);
  ~Vst3View();
  Vst3View(const Vst3View&) = delete;
  Vst3View& operator=(const Vst3View&) = delete;

  static Vst3View* from(void* face) {
    return face != nullptr ? static_cast<Vst3ViewFace*>(face)->owner : nullptr;
  }
  Vst3Plugin& plugin() { return plugin_; }
  v3_plugin_view** view_interface() { return reinterpret_cast<v3_plugin_view**>(&view_); }

  v3_result query_interface(const v3_tuid iid, void** object);
  std::uint32_t ref();
  std::uint32_t unref();

  v3_result attached(void* parent, const char* platform_type);
  v3_result removed();
  v3_result get_size(v3_view_rect& rect);
  v3_result on_size(const v3_view_rect& rect);
  v3_result check_size_constraint(v3_view_rect& rect);
  v3_result set_frame(v3_plugin_frame** frame);
  v3_result set_content_scale(float factor);
  void on_timer();
  void on_fd(int fd);

  // The editor window asks for this size in pixels: the host's frame resizes the view.
  void request_resize(std::uint32_t width, std::uint32_t height);

 private:
  // The editor window, made anew when removed closed it; null when the window system refuses.
  EditorWindow* window();
  // Leaves the host's run loop and closes the window.
  void close() noexcept;

  Vst3Plugin& plugin_;
  Vst3ViewFace view_;
  Vst3ViewFace scale_;
  Vst3ViewFace timer_;
  Vst3ViewFace events_;
  std::atomic<std::uint32_t> references_{1};

  // The host's frame, which the host keeps alive from setFrame until setFrame(nullptr), as the
  // format has it; the run loop asked of it in attached, with our reference.
  v3_plugin_frame** frame_ = nullptr;
  v3_run_loop** run_loop_ = nullptr;
  bool timer_registered_ = false;
  int watched_fd_ = -1;
  bool attached_ = false;
};

// The view for `name` ("editor", the only one): null when the plug-in has a view already or the
// window system refuses.
v3_plugin_view** create_editor_view(Vst3Plugin& plugin, const char* name);

}  // namespace sorto
