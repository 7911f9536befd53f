#include "sorto/app/session_link.hpp"

#include <cmath>
#include <memory>
#include <utility>

#include "sorto/session_json.hpp"

namespace sorto {
namespace {

Status check_session(const Current& session) {
  if (session.version != SESSION_VERSION) return fail(messages::SESSION_VERSION);
  return validate_session(session);
}

// What an audition compile needs from the committed session, copied under the read lock.
struct AuditionInput {
  PerformanceSettings performance;
  Meter meter;
  Audition audition = Audition::Internal;
  double tempo = DEFAULT_TEMPO;
  bool follow_host = false;
};

// True when the two sessions would not sound the same even at one tempo: meter, role mode,
// export compensation, any field of either voice, or the audition output.
bool sound_relevant_change(const Current& before, const Current& after) {
  const PerformanceSettings& a = before.performance;
  const PerformanceSettings& b = after.performance;
  return before.settings.meter != after.settings.meter || a.mode != b.mode ||
         a.compensated_export != b.compensated_export || a.voices != b.voices ||
         before.audition != after.audition;
}

}  // namespace

SessionLink::SessionLink() : session_(default_session()) { publish_mirrors(session_); }

SessionSnapshot SessionLink::snapshot() const {
  std::shared_lock lock(session_mutex_);
  return {session_revision_, session_};
}

std::uint64_t SessionLink::session_revision() const {
  std::shared_lock lock(session_mutex_);
  return session_revision_;
}

Status SessionLink::commit(std::uint64_t expected_revision, Current next) {
  if (Status checked = check_session(next); !checked) return checked;
  std::unique_lock lock(session_mutex_);
  if (session_revision_ != expected_revision) return fail(messages::SESSION_CHANGED);
  if (sound_relevant_change(session_, next)) stop_playback();
  // The old session leaves through `next`, so it is freed after the lock is released.
  std::swap(session_, next);
  publish_mirrors(session_);
  ++session_revision_;
  return Status::success();
}

Status SessionLink::commit_restored(Current next) {
  if (Status checked = check_session(next); !checked) return checked;
  stop_playback();
  std::unique_lock lock(session_mutex_);
  std::swap(session_, next);
  publish_mirrors(session_);
  ++session_revision_;
  return Status::success();
}

Status SessionLink::compile_clip(const Phrase& timeline, PerformanceClip& out) const {
  AuditionInput input;
  {
    std::shared_lock lock(session_mutex_);
    input.performance = session_.performance;
    input.meter = session_.settings.meter;
    input.audition = session_.audition;
    input.tempo = session_.tempo;
    input.follow_host = session_.follow_host;
  }
  const double published = effective_tempo();
  const double tempo = input.follow_host && std::isfinite(published) ? published : input.tempo;
  const auto compiled =
      compile_performance(timeline, input.performance, tempo, input.audition == Audition::Midi, input.meter);
  if (!compiled) return fail(compiled.error());
  return build_clip(*compiled, out);
}

Status SessionLink::start_audition(const Phrase& timeline) {
  std::uint64_t generation = performance_revision();
  // About 60 KB: kept off the editor's stack.
  const auto package = std::make_unique<ClipPackage>();
  if (Status compiled = compile_clip(timeline, package->clip); !compiled) return compiled;
  if (!performance_revision_.compare_exchange_strong(generation, generation + 1, std::memory_order_acq_rel)) {
    return fail(messages::AUDITION_CHANGED);
  }
  switch_pending_.store(false, std::memory_order_relaxed);
  playing_.store(false, std::memory_order_relaxed);
  package->generation = generation + 1;
  package->mode = SwitchMode::Immediate;
  mailbox.push(*package);
  return Status::success();
}

Status SessionLink::update_audition(const Phrase& timeline) {
  if (!playing()) return start_audition(timeline);
  const std::uint64_t generation = performance_revision();
  const auto package = std::make_unique<ClipPackage>();
  if (Status compiled = compile_clip(timeline, package->clip); !compiled) return compiled;
  if (performance_revision() != generation) return fail(messages::AUDITION_CHANGED);
  switch_pending_.store(true, std::memory_order_relaxed);
  package->generation = generation;
  package->mode = SwitchMode::AtBarLine;
  mailbox.push(*package);
  return Status::success();
}

void SessionLink::stop_audition() { stop_playback(); }

void SessionLink::stop_playback() {
  performance_revision_.fetch_add(1, std::memory_order_acq_rel);
  switch_pending_.store(false, std::memory_order_relaxed);
  playing_.store(false, std::memory_order_relaxed);
}

void SessionLink::publish_player_state(bool switch_pending, bool playing, double playhead) {
  switch_pending_.store(switch_pending, std::memory_order_relaxed);
  playing_.store(playing, std::memory_order_relaxed);
  playhead_.store(playhead, std::memory_order_relaxed);
}

void SessionLink::publish_mirrors(const Current& session) {
  tempo_mirror_.store(session.tempo, std::memory_order_relaxed);
  bar_length_mirror_.store(bar_ticks(session.settings.meter), std::memory_order_relaxed);
  follow_host_mirror_.store(session.follow_host, std::memory_order_relaxed);
  midi_output_mirror_.store(session.audition == Audition::Midi, std::memory_order_relaxed);
  looping_mirror_.store(session.looping, std::memory_order_relaxed);
}

void SessionLink::push_job_result(JobResult result, std::uint64_t launch_revision) {
  std::lock_guard lock(jobs_mutex_);
  job_results_.push_back({std::move(result), launch_revision});
}

std::optional<FinishedJob> SessionLink::take_job_result() {
  std::optional<FinishedJob> taken;
  {
    std::lock_guard lock(jobs_mutex_);
    if (job_results_.empty()) return std::nullopt;
    taken = std::move(job_results_.back());
    job_results_.pop_back();
  }
  operation_busy_.store(false, std::memory_order_release);
  return taken;
}

bool SessionLink::try_begin_operation() {
  bool idle = false;
  return operation_busy_.compare_exchange_strong(idle, true, std::memory_order_acq_rel);
}

void SessionLink::end_operation() { operation_busy_.store(false, std::memory_order_release); }

}  // namespace sorto
