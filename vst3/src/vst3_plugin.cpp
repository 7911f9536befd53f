#include "vst3_plugin.hpp"

#include <array>
#include <cstdio>

#include "sorto/plugin/state_envelope.hpp"
#include "vst3_parameter.hpp"
#include "vst3_stream.hpp"
#include "vst3_vtables.hpp"
#ifdef SORTO_WITH_EDITOR
#include "vst3_view.hpp"
#endif

namespace sorto {
namespace {

struct EntryRule {
  const char* name;
  std::uint8_t states;
  bool main_thread_only = false;
};

constexpr bool MAIN_THREAD = true;

// In the order of Vst3Entry. setProcessing(false) may come after setProcessing(true) without a
// process call, and some hosts process without setProcessing: both are allowed. Hosts also stop
// processing while tearing down a plug-in they never activated (a scanner does): set_processing
// takes that stop as done.
constexpr std::array<EntryRule, VST3_ENTRY_COUNT> RULES = {{
    {"IPluginBase::initialize", lifecycle::ANY},
    {"IPluginBase::terminate", lifecycle::STARTED},
    {"IComponent::setActive", lifecycle::STARTED},
    {"IAudioProcessor::setupProcessing", lifecycle::INITIALIZED},
    {"IAudioProcessor::setProcessing", lifecycle::STARTED},
    {"IAudioProcessor::process", lifecycle::ACTIVE},
    {"IComponent::getState", lifecycle::STARTED},
    {"IComponent::setState", lifecycle::STARTED},
    {"IEditController state", lifecycle::STARTED},
    {"IEditController::setComponentHandler", lifecycle::STARTED},
    {"IEditController::createView", lifecycle::STARTED, MAIN_THREAD},
    {"IPlugView::isPlatformTypeSupported", lifecycle::STARTED, MAIN_THREAD},
    {"IPlugView::attached", lifecycle::STARTED, MAIN_THREAD},
    // Closing is always allowed, so the window and the host's handlers never outlive a late call.
    {"IPlugView::removed", lifecycle::ANY, MAIN_THREAD},
    {"IPlugView key, wheel or focus", lifecycle::STARTED, MAIN_THREAD},
    {"IPlugView::getSize", lifecycle::STARTED, MAIN_THREAD},
    {"IPlugView::onSize", lifecycle::STARTED, MAIN_THREAD},
    {"IPlugView::canResize", lifecycle::STARTED, MAIN_THREAD},
    {"IPlugView::checkSizeConstraint", lifecycle::STARTED, MAIN_THREAD},
    {"IPlugView::setFrame", lifecycle::ANY, MAIN_THREAD},
    {"IPlugViewContentScaleSupport::setContentScaleFactor", lifecycle::STARTED, MAIN_THREAD},
    {"ITimerHandler::onTimer", lifecycle::STARTED, MAIN_THREAD},
    {"IEventHandler::onFDIsSet", lifecycle::STARTED, MAIN_THREAD},
}};

// The pointer the host holds for an interface of ours.
template <class Interface>
Interface** as_interface(Vst3Face& face) {
  return reinterpret_cast<Interface**>(&face);
}

}  // namespace

// Only memory: hosts create every plug-in they scan, so no files, JSON or host calls here.
Vst3Plugin::Vst3Plugin()
    : component_{&COMPONENT_VTABLE, this},
      processor_{&PROCESSOR_VTABLE, this},
      controller_{&CONTROLLER_VTABLE, this},
      requirements_{&REQUIREMENTS_VTABLE, this},
      main_thread_(std::this_thread::get_id()),
      instance_(*this) {}

Vst3Plugin::~Vst3Plugin() { release_handler(); }

v3_result Vst3Plugin::query_interface(const v3_tuid iid, void** object) {
  if (object == nullptr) return vst3::INVALID_ARGUMENT;
  Vst3Face* face = nullptr;
  if (vst3::same_iid(iid, v3_funknown_iid) || vst3::same_iid(iid, v3_plugin_base_iid) ||
      vst3::same_iid(iid, v3_component_iid)) {
    face = &component_;
  } else if (vst3::same_iid(iid, v3_audio_processor_iid)) {
    face = &processor_;
  } else if (vst3::same_iid(iid, v3_edit_controller_iid)) {
    face = &controller_;
  } else if (vst3::same_iid(iid, v3_process_context_requirements_iid)) {
    face = &requirements_;
  }
  *object = face;
  if (face == nullptr) return vst3::NO_INTERFACE;
  ref();
  return vst3::RESULT_OK;
}

std::uint32_t Vst3Plugin::ref() { return references_.fetch_add(1, std::memory_order_relaxed) + 1; }

std::uint32_t Vst3Plugin::unref() {
  const std::uint32_t left = references_.fetch_sub(1, std::memory_order_acq_rel) - 1;
  if (left == 0) delete this;
  return left;
}

bool Vst3Plugin::admits(Vst3Entry entry) noexcept {
  if (RULES[static_cast<std::size_t>(entry)].main_thread_only && !on_main_thread()) {
    report(entry, Fault::WrongThread, "%s called outside %s", "the main thread");
    return false;
  }
  const Lifecycle state = lifecycle_.load(std::memory_order_acquire);
  if ((RULES[static_cast<std::size_t>(entry)].states & lifecycle_bit(state)) == 0) {
    refuse(entry, state);
    return false;
  }
  const bool audio_thread_entry = entry == Vst3Entry::Process || entry == Vst3Entry::SetProcessing;
  if (!audio_thread_entry && dirty_pending_.load() && on_main_thread()) mark_dirty();
  return true;
}

void Vst3Plugin::refuse(Vst3Entry entry, Lifecycle state) noexcept {
  report(entry, Fault::WrongState, "%s called while the plug-in is %s", lifecycle_name(state));
}

void Vst3Plugin::report_exception(Vst3Entry entry) noexcept {
  report(entry, Fault::Threw, "%s failed: %s", "an exception was stopped at the boundary");
}

// VST3 gives the plug-in no log of the host's: the line goes to stderr.
void Vst3Plugin::report(Vst3Entry entry, Fault fault, const char* format, const char* detail) noexcept {
  if (!reported_.first_time(static_cast<std::size_t>(entry), fault)) return;
  char line[192];
  std::snprintf(line, sizeof line, format, RULES[static_cast<std::size_t>(entry)].name, detail);
  std::fprintf(stderr, "Sorto: %s\n", line);
}

// Hosts may initialise both the component and the controller of a single-component plug-in,
// which is one object here: it starts once and terminates with the last terminate.
v3_result Vst3Plugin::initialize(v3_funknown** /*context*/) {
  if (initializations_++ > 0) return vst3::RESULT_OK;
  main_thread_ = std::this_thread::get_id();
  instance_.start();
  lifecycle_.store(Lifecycle::Initialized, std::memory_order_release);
  return vst3::RESULT_OK;
}

v3_result Vst3Plugin::terminate() {
  if (--initializations_ > 0) return vst3::RESULT_OK;
  if (lifecycle_.load() != Lifecycle::Initialized) instance_.deactivate();
  release_handler();
  lifecycle_.store(Lifecycle::Created, std::memory_order_release);
  return vst3::RESULT_OK;
}

v3_result Vst3Plugin::setup_processing(const v3_process_setup& setup) {
  sample_rate_ = setup.sample_rate;
  return vst3::RESULT_OK;
}

// The note dialect is always note events: VST3 has its own note events and no MIDI messages.
v3_result Vst3Plugin::set_active(bool active) {
  const bool is_active = lifecycle_.load() != Lifecycle::Initialized;
  if (active == is_active) return vst3::RESULT_OK;
  if (active) {
    if (!instance_.activate(sample_rate_, NoteDialect::NoteEvents)) return vst3::RESULT_FALSE;
    lifecycle_.store(Lifecycle::Active, std::memory_order_release);
  } else {
    lifecycle_.store(Lifecycle::Initialized, std::memory_order_release);
    instance_.deactivate();
  }
  return vst3::RESULT_OK;
}

// Stopping stops like a host transport stop, so the next start begins afresh.
v3_result Vst3Plugin::set_processing(bool processing) noexcept {
  const Lifecycle state = lifecycle_.load(std::memory_order_acquire);
  if (state == Lifecycle::Initialized) {
    if (!processing) return vst3::RESULT_OK;  // nothing runs that could stop
    refuse(Vst3Entry::SetProcessing, state);
    return vst3::RESULT_FALSE;
  }
  if (!processing) instance_.reset();
  lifecycle_.store(processing ? Lifecycle::Processing : Lifecycle::Active, std::memory_order_release);
  return vst3::RESULT_OK;
}

v3_result Vst3Plugin::get_state(v3_bstream** stream) {
  if (stream == nullptr) return vst3::INVALID_ARGUMENT;
  const bool written =
      instance_.save_state([stream](std::string_view text) { return vst3::write_stream(stream, text); });
  return written ? vst3::RESULT_OK : vst3::RESULT_FALSE;
}

v3_result Vst3Plugin::set_state(v3_bstream** stream) {
  if (stream == nullptr) return vst3::INVALID_ARGUMENT;
  const std::optional<std::string> text = vst3::read_stream(stream, MAX_STATE_BYTES);
  return text && instance_.load_state(*text) ? vst3::RESULT_OK : vst3::RESULT_FALSE;
}

v3_result Vst3Plugin::set_component_handler(v3_component_handler** handler) {
  release_handler();
  if (handler == nullptr) return vst3::RESULT_OK;
  handler_ = handler;
  v3_cpp_obj_ref(handler_);
  v3_component_handler2** second = nullptr;
  if (v3_cpp_obj_query_interface(handler_, v3_component_handler2_iid, &second) == vst3::RESULT_OK &&
      second != nullptr)
    handler2_ = second;
  return vst3::RESULT_OK;
}

void Vst3Plugin::release_handler() {
  if (handler2_ != nullptr) v3_cpp_obj_unref(handler2_);
  if (handler_ != nullptr) v3_cpp_obj_unref(handler_);
  handler2_ = nullptr;
  handler_ = nullptr;
}

namespace {

// The announcement of a parameter through the controller's handler, outside of process.
class HandlerSink final : public EventSink {
 public:
  explicit HandlerSink(v3_component_handler** handler) : handler_(handler) {}
  void note_on(std::uint32_t, std::uint8_t, std::uint8_t, std::uint8_t) override {}
  void note_off(std::uint32_t, std::uint8_t, std::uint8_t, std::uint8_t) override {}
  void midi(std::uint32_t, const std::array<std::uint8_t, 3>&) override {}
  void parameter_gesture_begin(std::uint32_t, std::uint32_t id) override {
    v3_cpp_obj(handler_)->begin_edit(handler_, id);
  }
  void parameter_value(std::uint32_t, std::uint32_t id, double value) override {
    v3_cpp_obj(handler_)->perform_edit(handler_, id, vst3::normalized_revision(value));
  }
  void parameter_gesture_end(std::uint32_t, std::uint32_t id) override {
    v3_cpp_obj(handler_)->end_edit(handler_, id);
  }

 private:
  v3_component_handler** handler_;
};

}  // namespace

// While active, the next process call hands the announcement to the host as an output parameter
// change; otherwise the controller's handler takes it now.
void Vst3Plugin::request_parameter_flush() {
  if (lifecycle_.load() != Lifecycle::Initialized || handler_ == nullptr || !on_main_thread()) return;
  HandlerSink sink(handler_);
  instance_.flush_parameters(sink);
}

void Vst3Plugin::parameter_values_changed() {
  if (handler_ != nullptr && on_main_thread())
    v3_cpp_obj(handler_)->restart_component(handler_, V3_RESTART_PARAM_VALUES_CHANGED);
}

// The handler takes the mark on the main thread only: from elsewhere it waits for the next call
// the host makes there.
void Vst3Plugin::mark_dirty() {
  if (handler2_ == nullptr) return;
  if (on_main_thread()) {
    dirty_pending_.store(false);
    v3_cpp_obj(handler2_)->set_dirty(handler2_, 1);
  } else {
    dirty_pending_.store(true);
  }
}

void Vst3Plugin::request_resize([[maybe_unused]] std::uint32_t width, [[maybe_unused]] std::uint32_t height) {
#ifdef SORTO_WITH_EDITOR
  if (view_ != nullptr) view_->request_resize(width, height);
#endif
}

// A note for developers, in debug builds only.
void Vst3Plugin::debug_log([[maybe_unused]] const char* message) {
#ifndef NDEBUG
  std::fprintf(stderr, "Sorto: %s\n", message);
#endif
}

v3_result create_plugin(const v3_tuid iid, void** object) {
  if (object == nullptr) return vst3::INVALID_ARGUMENT;
  *object = nullptr;
  Vst3Plugin* plugin = nullptr;
  try {
    plugin = new Vst3Plugin();
  } catch (...) {
    return vst3::OUT_OF_MEMORY;
  }
  const v3_result found = plugin->query_interface(iid, object);
  plugin->unref();  // the caller's reference is the one the query took, if any
  return found;
}

}  // namespace sorto
