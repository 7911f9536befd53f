/*
 * Holds the per-entry rule table and the checks behind ClapPlugin::admits. Each Entry indexes a
 * rule naming the thread CLAP allows, the lifecycle states it may come in as a bit set, and
 * whether the editor must be open or closed. admits reads the lifecycle with acquire and checks
 * the thread in debug builds only. It then checks the state and then the editor, refusing on the
 * first mismatch. report logs each entry and fault once, to the host's log or else to stderr.
 */
#include "entry_guard.hpp"

#include <array>
#include <cstdio>

namespace sorto {
namespace {

// The thread CLAP lets call a function.
enum class CallThread : std::uint8_t { Main, Audio, AudioWhileActiveElseMain, Any };

// The lifecycle states a function may come in, as a set.
using lifecycle::ACTIVE;
using lifecycle::CREATED;
using lifecycle::INITIALIZED;
using lifecycle::PROCESSING;
using lifecycle::STARTED;
constexpr std::uint8_t ANY_STATE = lifecycle::ANY;

// Whether the editor window must be open, or closed, for a gui function.
enum class EditorNeed : std::uint8_t { Either, Created, NotCreated };

// states is a mask of lifecycle_bit values; a state is allowed when its bit is set.
struct EntryRule {
  const char* name;
  CallThread thread;
  std::uint8_t states;
  EditorNeed editor = EditorNeed::Either;
};

// In the order of Entry. Hosts call get_extension before init, and set_scale, can_resize and
// get_resize_hints before creating the window; all of that is allowed.
constexpr std::array<EntryRule, ENTRY_COUNT> RULES = {{
    {"clap_plugin.init", CallThread::Main, CREATED},
    {"clap_plugin.destroy", CallThread::Main, ANY_STATE},
    {"clap_plugin.activate", CallThread::Main, INITIALIZED},
    {"clap_plugin.deactivate", CallThread::Main, ACTIVE},
    {"clap_plugin.start_processing", CallThread::Audio, lifecycle_bit(Lifecycle::Active)},
    {"clap_plugin.stop_processing", CallThread::Audio, PROCESSING},
    {"clap_plugin.reset", CallThread::Audio, ACTIVE},
    {"clap_plugin.process", CallThread::Audio, ACTIVE},
    {"clap_plugin.get_extension", CallThread::Any, ANY_STATE},
    {"clap_plugin.on_main_thread", CallThread::Main, STARTED},
    {"clap_plugin_audio_ports.count", CallThread::Main, STARTED},
    {"clap_plugin_audio_ports.get", CallThread::Main, STARTED},
    {"clap_plugin_audio_ports_config.count", CallThread::Main, STARTED},
    {"clap_plugin_audio_ports_config.get", CallThread::Main, STARTED},
    {"clap_plugin_audio_ports_config.select", CallThread::Main, INITIALIZED},
    {"clap_plugin_note_ports.count", CallThread::Main, STARTED},
    {"clap_plugin_note_ports.get", CallThread::Main, STARTED},
    {"clap_plugin_params.count", CallThread::Main, STARTED},
    {"clap_plugin_params.get_info", CallThread::Main, STARTED},
    {"clap_plugin_params.get_value", CallThread::Main, STARTED},
    {"clap_plugin_params.value_to_text", CallThread::Main, STARTED},
    {"clap_plugin_params.text_to_value", CallThread::Main, STARTED},
    {"clap_plugin_params.flush", CallThread::AudioWhileActiveElseMain, STARTED},
    {"clap_plugin_state.save", CallThread::Main, STARTED},
    {"clap_plugin_state.load", CallThread::Main, STARTED},
    {"clap_plugin_gui.is_api_supported", CallThread::Main, STARTED},
    {"clap_plugin_gui.get_preferred_api", CallThread::Main, STARTED},
    {"clap_plugin_gui.create", CallThread::Main, STARTED, EditorNeed::NotCreated},
    {"clap_plugin_gui.destroy", CallThread::Main, STARTED, EditorNeed::Created},
    {"clap_plugin_gui.set_scale", CallThread::Main, STARTED},
    {"clap_plugin_gui.get_size", CallThread::Main, STARTED, EditorNeed::Created},
    {"clap_plugin_gui.can_resize", CallThread::Main, STARTED},
    {"clap_plugin_gui.get_resize_hints", CallThread::Main, STARTED},
    {"clap_plugin_gui.adjust_size", CallThread::Main, STARTED, EditorNeed::Created},
    {"clap_plugin_gui.set_size", CallThread::Main, STARTED, EditorNeed::Created},
    {"clap_plugin_gui.set_parent", CallThread::Main, STARTED, EditorNeed::Created},
    {"clap_plugin_gui.set_transient", CallThread::Main, STARTED, EditorNeed::Created},
    {"clap_plugin_gui.suggest_title", CallThread::Main, STARTED, EditorNeed::Created},
    {"clap_plugin_gui.show", CallThread::Main, STARTED, EditorNeed::Created},
    {"clap_plugin_gui.hide", CallThread::Main, STARTED, EditorNeed::Created},
    {"clap_plugin_timer_support.on_timer", CallThread::Main, STARTED},
    {"clap_plugin_posix_fd_support.on_fd", CallThread::Main, STARTED},
}};

// Indexes by Entry's numeric value, so RULES must list its ENTRY_COUNT rules in Entry's order, or
// an entry gets another's rule.
const EntryRule& rule_of(Entry entry) { return RULES[static_cast<std::size_t>(entry)]; }

// Used only in debug builds. AudioWhileActiveElseMain is resolved before this is called, so the
// default covers only Any.
[[maybe_unused]] const char* thread_name(CallThread thread) {
  switch (thread) {
    case CallThread::Main:
      return "the main thread";
    case CallThread::Audio:
      return "the audio thread";
    default:
      return "any thread";
  }
}

}  // namespace

bool ClapPlugin::admits(Entry entry) noexcept {
  const EntryRule& rule = rule_of(entry);
  const Lifecycle state = lifecycle_.load(std::memory_order_acquire);
#ifndef NDEBUG
  CallThread thread = rule.thread;
  if (thread == CallThread::AudioWhileActiveElseMain)
    thread = (ACTIVE & lifecycle_bit(state)) != 0 ? CallThread::Audio : CallThread::Main;
  // Without the host's thread check, an audio-thread call is not checked: only the host knows
  // its audio thread.
  const bool right_thread =
      thread == CallThread::Main ? on_host_main_thread()
      : thread == CallThread::Audio
          ? host_.thread_check == nullptr || host_.thread_check->is_audio_thread(host_.host)
          : true;
  if (!right_thread) {
    // The rule's name fills the first %s, as in "clap_plugin.process called outside the audio
    // thread".
    report(entry, Fault::WrongThread, "%s called outside %s", thread_name(thread));
    return false;
  }
#endif
  // Bit test: start_processing's set holds only Active's bit, so a call while Processing or
  // Initialized is refused.
  if ((rule.states & lifecycle_bit(state)) == 0) {
    report(entry, Fault::WrongState, "%s called while the plug-in is %s", lifecycle_name(state));
    return false;
  }
  if (rule.editor != EditorNeed::Either) {
    const EditorWindow* window = instance_.editor_window();
    // A missing editor window counts as not created, so gui.create passes and the Created-only
    // calls are refused.
    const bool created = window != nullptr && window->is_created();
    if (created != (rule.editor == EditorNeed::Created)) {
      report(entry, Fault::WrongState, "%s called while the editor is %s",
             created ? "created" : "not created");
      return false;
    }
  }
  return true;
}

void ClapPlugin::report_exception(Entry entry) noexcept {
  report(entry, Fault::Threw, "%s failed: %s", "an exception was stopped at the boundary");
}

// Builds the line in place, so a report from the audio thread allocates nothing of ours.
void ClapPlugin::report(Entry entry, Fault fault, const char* format, const char* detail) noexcept {
  // Only the first occurrence of each entry and fault is logged, so a host repeating a bad call
  // every block produces one line.
  if (!reported_.first_time(static_cast<std::size_t>(entry), fault)) return;
  char line[192];
  // snprintf truncates longer text to fit the 192-byte buffer, terminator included.
  std::snprintf(line, sizeof line, format, rule_of(entry).name, detail);
  // A stopped exception is the plug-in's own fault; a wrong thread or state is blamed on the host.
  const std::int32_t severity =
      fault == Fault::Threw ? clap::LOG_PLUGIN_MISBEHAVING : clap::LOG_HOST_MISBEHAVING;
  if (host_.log != nullptr) {
    host_.log->log(host_.host, severity, line);
  } else {
    std::fprintf(stderr, "Sorto: %s\n", line);
  }
}

}  // namespace sorto
