// The editor's view: IPlugView and its content scaling over the instance's editor window, driven
// on Linux by the host's run loop as the gui extension's window is by the host's timer and fd.
#include "vst3_view.hpp"

#include <cstdio>
#include <string_view>

#include "sorto/plugin/editor_window.hpp"
#include "vst3_plugin.hpp"

namespace sorto {
namespace {

// Besides a null name, this is the only view name create_editor_view answers.
constexpr std::string_view EDITOR_VIEW = "editor";

// Runs `call` on the view behind `self` past the plug-in's guard for `entry`.
template <class Call>
v3_result guarded(void* self, Vst3Entry entry, v3_result failure, Call&& call) noexcept {
  // A face that yields no view gets `failure` without reaching the plug-in. Otherwise the
  // plug-in's run_guarded decides whether the entry runs, so view entries follow the same
  // lifecycle rules and exception reporting as the plug-in's own.
  Vst3View* view = Vst3View::from(self);
  if (view == nullptr) return failure;
  return run_guarded(&view->plugin(), entry, failure, [view, &call](Vst3Plugin&) { return call(*view); });
}

bool is_platform_type(const char* type) {
  return type != nullptr && std::string_view(type) == V3_VIEW_PLATFORM_TYPE_NATIVE;
}

// These three reach the view directly, outside the plug-in's guard. UNKNOWN shares them among all
// four faces, so every face counts into the one view's references.
v3_result V3_API query_interface(void* self, const v3_tuid iid, void** object) {
  return Vst3View::from(self)->query_interface(iid, object);
}
std::uint32_t V3_API ref(void* self) { return Vst3View::from(self)->ref(); }
std::uint32_t V3_API unref(void* self) { return Vst3View::from(self)->unref(); }
constexpr v3_funknown UNKNOWN = {query_interface, ref, unref};

v3_result V3_API is_platform_type_supported(void* self, const char* type) {
  return guarded(self, Vst3Entry::ViewPlatformType, vst3::RESULT_FALSE, [type](Vst3View&) {
    return is_platform_type(type) ? vst3::RESULT_TRUE : vst3::RESULT_FALSE;
  });
}
v3_result V3_API attached(void* self, void* parent, const char* type) {
  return guarded(self, Vst3Entry::ViewAttached, vst3::RESULT_FALSE,
                 [parent, type](Vst3View& view) { return view.attached(parent, type); });
}
v3_result V3_API removed(void* self) {
  return guarded(self, Vst3Entry::ViewRemoved, vst3::RESULT_FALSE,
                 [](Vst3View& view) { return view.removed(); });
}

// The editor reads its input from its own window: nothing the host forwards is handled.
v3_result not_handled(void* self) {
  return guarded(self, Vst3Entry::ViewInput, vst3::RESULT_FALSE,
                 [](Vst3View&) { return vst3::RESULT_FALSE; });
}
// Each input callback still passes the guard, so a refused or faulting entry is logged like any
// other.
v3_result V3_API on_wheel(void* self, float) { return not_handled(self); }
v3_result V3_API on_key(void* self, std::int16_t, std::int16_t, std::int16_t) { return not_handled(self); }
v3_result V3_API on_focus(void* self, v3_bool) { return not_handled(self); }

v3_result V3_API get_size(void* self, v3_view_rect* rect) {
  return guarded(self, Vst3Entry::ViewGetSize, vst3::RESULT_FALSE, [rect](Vst3View& view) {
    return rect != nullptr ? view.get_size(*rect) : vst3::INVALID_ARGUMENT;
  });
}
v3_result V3_API on_size(void* self, v3_view_rect* rect) {
  return guarded(self, Vst3Entry::ViewOnSize, vst3::RESULT_FALSE, [rect](Vst3View& view) {
    return rect != nullptr ? view.on_size(*rect) : vst3::INVALID_ARGUMENT;
  });
}
v3_result V3_API set_frame(void* self, v3_plugin_frame** frame) {
  return guarded(self, Vst3Entry::ViewSetFrame, vst3::RESULT_FALSE,
                 [frame](Vst3View& view) { return view.set_frame(frame); });
}
v3_result V3_API can_resize(void* self) {
  return guarded(self, Vst3Entry::ViewCanResize, vst3::RESULT_FALSE,
                 [](Vst3View&) { return vst3::RESULT_TRUE; });
}
v3_result V3_API check_size_constraint(void* self, v3_view_rect* rect) {
  return guarded(self, Vst3Entry::ViewCheckSize, vst3::RESULT_FALSE, [rect](Vst3View& view) {
    return rect != nullptr ? view.check_size_constraint(*rect) : vst3::INVALID_ARGUMENT;
  });
}
v3_result V3_API set_content_scale_factor(void* self, float factor) {
  return guarded(self, Vst3Entry::ViewContentScale, vst3::RESULT_FALSE,
                 [factor](Vst3View& view) { return view.set_content_scale(factor); });
}
void V3_API on_timer(void* self) {
  guarded(self, Vst3Entry::ViewTimer, vst3::RESULT_FALSE, [](Vst3View& view) {
    view.on_timer();
    return vst3::RESULT_OK;
  });
}
void V3_API on_fd_is_set(void* self, int fd) {
  guarded(self, Vst3Entry::ViewEventFd, vst3::RESULT_FALSE, [fd](Vst3View& view) {
    view.on_fd(fd);
    return vst3::RESULT_OK;
  });
}

// The entries follow IPlugView's method order; on_key fills both the key-down and key-up slots,
// which share one signature.
constexpr vst3::ViewVtable VIEW = {
    UNKNOWN,
    {is_platform_type_supported, attached, removed, on_wheel, on_key, on_key, get_size, on_size, on_focus,
     set_frame, can_resize, check_size_constraint},
};
constexpr vst3::ContentScaleVtable CONTENT_SCALE = {UNKNOWN, {set_content_scale_factor}};
constexpr vst3::TimerHandlerVtable TIMER_HANDLER = {UNKNOWN, {on_timer}};
constexpr vst3::EventHandlerVtable EVENT_HANDLER = {UNKNOWN, {on_fd_is_set}};

// Gives the span between two edges, or 0 when `to` does not exceed `from`. The subtraction is done
// in 64 bits, so edges of -2147483648 and 2147483647 give 4294967295 without overflow. Left 10,
// right 410 gives 400; left 50, right 20 gives 0.
std::uint32_t extent(std::int32_t from, std::int32_t to) {
  return to > from ? static_cast<std::uint32_t>(static_cast<std::int64_t>(to) - from) : 0;
}

}  // namespace

// Each face points at its vtable and back at this view, which is how Vst3View::from finds it.
Vst3View::Vst3View(Vst3Plugin& plugin)
    : plugin_(plugin),
      view_{&VIEW, this},
      scale_{&CONTENT_SCALE, this},
      timer_{&TIMER_HANDLER, this},
      events_{&EVENT_HANDLER, this} {
  // The plug-in is kept alive for as long as the view is. It is also told of the view, which lets
  // the window's resize requests and create_editor_view's one-view rule find it.
  plugin_.ref();
  plugin_.set_view(this);
}

// The plug-in's reference goes last: it may take the plug-in with it.
Vst3View::~Vst3View() {
  close();
  // The window is destroyed even if the view was never attached, because create_editor_view
  // already made it through get_size.
  if (EditorWindow* window = plugin_.instance().editor_window()) window->destroy();
  plugin_.set_view(nullptr);
  plugin_.unref();
}

// FUnknown and IPlugView answer with the same face. An unknown iid stores null in `object` before
// NO_INTERFACE is returned.
v3_result Vst3View::query_interface(const v3_tuid iid, void** object) {
  if (object == nullptr) return vst3::INVALID_ARGUMENT;
  Vst3ViewFace* face = nullptr;
  if (vst3::same_iid(iid, v3_funknown_iid) || vst3::same_iid(iid, v3_plugin_view_iid)) {
    face = &view_;
  } else if (vst3::same_iid(iid, v3_plugin_view_content_scale_iid)) {
    face = &scale_;
  } else if (vst3::same_iid(iid, v3_timer_handler_iid)) {
    face = &timer_;
  } else if (vst3::same_iid(iid, v3_event_handler_iid)) {
    face = &events_;
  }
  *object = face;
  if (face == nullptr) return vst3::NO_INTERFACE;
  ref();
  return vst3::RESULT_OK;
}

std::uint32_t Vst3View::ref() { return references_.fetch_add(1, std::memory_order_relaxed) + 1; }

std::uint32_t Vst3View::unref() {
  // acq_rel makes the thread that drops the last reference see every write made before other
  // releases, before it deletes the view.
  const std::uint32_t left = references_.fetch_sub(1, std::memory_order_acq_rel) - 1;
  if (left == 0) delete this;
  return left;
}

// Makes the editor window on first need. Returns null when the instance has no editor window or
// creating it fails.
EditorWindow* Vst3View::window() {
  EditorWindow* window = plugin_.instance().editor_window();
  if (window == nullptr || (!window->is_created() && !window->create())) return nullptr;
  return window;
}

// The window opens in the host's and, where the shell needs it, the host's run loop drives it:
// without one nothing would, so the view is refused as the gui extension is without a timer.
v3_result Vst3View::attached(void* parent, const char* platform_type) {
  // Attaching a second time without removed in between is refused.
  if (attached_ || parent == nullptr || !is_platform_type(platform_type)) return vst3::RESULT_FALSE;
  EditorWindow* window = this->window();
  if (window == nullptr) return vst3::RESULT_FALSE;
  // The run loop comes only from a frame the host set through setFrame before attaching. The
  // reference the query adds is given back by close.
  if (frame_ != nullptr) {
    v3_run_loop** loop = nullptr;
    if (v3_cpp_obj_query_interface(frame_, v3_run_loop_iid, &loop) == vst3::RESULT_OK && loop != nullptr)
      run_loop_ = loop;
  }
  if (EditorWindow::NEEDS_HOST_TIMER && run_loop_ == nullptr) {
    std::fprintf(stderr,
                 "Sorto: IPlugView::attached: the host offers no run loop (IRunLoop) to drive the editor\n");
    return vst3::RESULT_FALSE;
  }
  try {
    // attached_ is set before any step that can fail, so that close() on each failure path also
    // destroys the window.
    attached_ = true;
    if (run_loop_ != nullptr) {
      timer_registered_ =
          v3_cpp_obj(run_loop_)->register_timer(run_loop_, reinterpret_cast<v3_timer_handler**>(&timer_),
                                                EditorWindow::timer_period_ms()) == vst3::RESULT_OK;
    }
    if (EditorWindow::NEEDS_HOST_TIMER && !timer_registered_) {
      close();
      return vst3::RESULT_FALSE;
    }
    if (!window->set_parent(reinterpret_cast<window::NativeParent>(parent)) || !window->show()) {
      close();
      return vst3::RESULT_FALSE;
    }
    // A window with no event fd, or a run loop that refuses the handler, leaves the timer as the
    // only driver.
    const int fd = window->event_fd();
    if (run_loop_ != nullptr && fd >= 0 &&
        v3_cpp_obj(run_loop_)->register_event_handler(
            run_loop_, reinterpret_cast<v3_event_handler**>(&events_), fd) == vst3::RESULT_OK) {
      watched_fd_ = fd;
    }
    return vst3::RESULT_OK;
  } catch (...) {
    close();  // whatever the failed attach left half made
    throw;
  }
}

v3_result Vst3View::removed() {
  if (!attached_) return vst3::RESULT_FALSE;
  close();
  return vst3::RESULT_OK;
}

// Closing ends a resize the run loop has not seen settle.
void Vst3View::close() noexcept {
  // Handlers are unregistered before the run loop's reference is released, because the unregister
  // calls still go through that loop.
  if (run_loop_ != nullptr) {
    if (watched_fd_ >= 0)
      v3_cpp_obj(run_loop_)->unregister_event_handler(run_loop_,
                                                      reinterpret_cast<v3_event_handler**>(&events_));
    if (timer_registered_)
      v3_cpp_obj(run_loop_)->unregister_timer(run_loop_, reinterpret_cast<v3_timer_handler**>(&timer_));
    v3_cpp_obj_unref(run_loop_);
  }
  // The fields are reset even without a run loop, so the view can attach again afterwards.
  run_loop_ = nullptr;
  watched_fd_ = -1;
  timer_registered_ = false;
  // The window is destroyed only after a successful attach began; the destructor destroys it
  // regardless.
  if (attached_) {
    if (EditorWindow* window = plugin_.instance().editor_window()) window->destroy();
  }
  attached_ = false;
}

// The size is reported at the origin, as width by height in pixels from the window.
v3_result Vst3View::get_size(v3_view_rect& rect) {
  EditorWindow* window = this->window();
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  if (window == nullptr || !window->get_size(width, height)) return vst3::RESULT_FALSE;
  rect = v3_view_rect{0, 0, static_cast<std::int32_t>(width), static_cast<std::int32_t>(height)};
  return vst3::RESULT_OK;
}

// Outside the editor's limits the window takes the nearest size it can.
v3_result Vst3View::on_size(const v3_view_rect& rect) {
  EditorWindow* window = this->window();
  if (window == nullptr) return vst3::RESULT_FALSE;
  // An inverted rect gives 0 for that side, which set_size then limits as it does any other size.
  window->set_size(extent(rect.left, rect.right), extent(rect.top, rect.bottom));
  return vst3::RESULT_OK;
}

// adjust_size may change the asked size. The rect keeps its left and top edges and moves right and
// bottom to match: if 100 by 50 at {10, 20} became 200 by 150, right would be 210 and bottom 170.
v3_result Vst3View::check_size_constraint(v3_view_rect& rect) {
  EditorWindow* window = this->window();
  std::uint32_t width = extent(rect.left, rect.right);
  std::uint32_t height = extent(rect.top, rect.bottom);
  if (window == nullptr || !window->adjust_size(width, height)) return vst3::RESULT_FALSE;
  rect.right = static_cast<std::int32_t>(rect.left + static_cast<std::int64_t>(width));
  rect.bottom = static_cast<std::int32_t>(rect.top + static_cast<std::int64_t>(height));
  return vst3::RESULT_OK;
}

v3_result Vst3View::set_frame(v3_plugin_frame** frame) {
  // The frame is stored without taking a reference. A null frame stops resize requests and leaves
  // a later attach without a run loop.
  frame_ = frame;
  return vst3::RESULT_OK;
}

v3_result Vst3View::set_content_scale(float factor) {
  // Unlike the other calls, a scale change never creates the window.
  EditorWindow* window = plugin_.instance().editor_window();
  return window != nullptr && window->set_scale(factor) ? vst3::RESULT_OK : vst3::RESULT_FALSE;
}

void Vst3View::on_timer() {
  // attached_ is true only between a successful attach and close, and in that span the window
  // exists.
  if (attached_) plugin_.instance().editor_window()->on_timer();
}

void Vst3View::on_fd(int fd) {
  if (attached_ && fd == watched_fd_) plugin_.instance().editor_window()->on_event_fd();
}

void Vst3View::request_resize(std::uint32_t width, std::uint32_t height) {
  // Before setFrame, a resize the editor asks for goes nowhere.
  if (frame_ == nullptr) return;
  v3_view_rect rect{0, 0, static_cast<std::int32_t>(width), static_cast<std::int32_t>(height)};
  v3_cpp_obj(frame_)->resize_view(frame_, view_interface(), &rect);
}

v3_plugin_view** create_editor_view(Vst3Plugin& plugin, const char* name) {
  // A null name is taken to mean the editor.
  if (name != nullptr && std::string_view(name) != EDITOR_VIEW) return nullptr;
  // Only one view may live at a time, and none is made for an instance without an editor window.
  if (plugin.view() != nullptr || plugin.instance().editor_window() == nullptr) return nullptr;
  auto* view = new Vst3View(plugin);
  v3_plugin_view** face = view->view_interface();
  // The window is made now, so that the host asks a view that can open for its size.
  v3_view_rect size{};
  // If the window cannot be made or measured, unref releases the new view, whose destructor gives
  // back the plug-in's reference. On success the returned face hands the view's reference to the
  // host.
  if (view->get_size(size) != vst3::RESULT_OK) {
    view->unref();
    return nullptr;
  }
  return face;
}

}  // namespace sorto
