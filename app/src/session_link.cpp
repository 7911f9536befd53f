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
  double tempo = 140.0;
  bool follow_host = false;
};

}  // namespace

bool sound_relevant_change(const Current& before, const Current& after) {
  const PerformanceSettings& a = before.performance;
  const PerformanceSettings& b = after.performance;
  return before.settings.meter != after.settings.meter || a.mode != b.mode ||
         a.compensated_export != b.compensated_export || a.voices != b.voices ||
         before.audition != after.audition;
}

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
  const double published = effective_tempo.load(std::memory_order_relaxed);
  const double tempo = input.follow_host && std::isfinite(published) ? published : input.tempo;
  const auto compiled =
      compile_performance(timeline, input.performance, tempo, input.audition == Audition::Midi, input.meter);
  if (!compiled) return fail(compiled.error());
  return build_clip(*compiled, out);
}

Status SessionLink::start_audition(const Phrase& timeline) {
  std::uint64_t revision = performance_revision.load(std::memory_order_acquire);
  // About 60 KB: kept off the editor's stack.
  const auto package = std::make_unique<ClipPackage>();
  if (Status compiled = compile_clip(timeline, package->clip); !compiled) return compiled;
  if (!performance_revision.compare_exchange_strong(revision, revision + 1, std::memory_order_acq_rel)) {
    return fail(messages::AUDITION_CHANGED);
  }
  switch_pending.store(false, std::memory_order_relaxed);
  playing.store(false, std::memory_order_relaxed);
  package->revision = revision + 1;
  package->mode = SwitchMode::Immediate;
  mailbox.push(*package);
  return Status::success();
}

Status SessionLink::update_audition(const Phrase& timeline) {
  if (!playing.load(std::memory_order_relaxed)) return start_audition(timeline);
  const std::uint64_t revision = performance_revision.load(std::memory_order_acquire);
  const auto package = std::make_unique<ClipPackage>();
  if (Status compiled = compile_clip(timeline, package->clip); !compiled) return compiled;
  if (performance_revision.load(std::memory_order_acquire) != revision)
    return fail(messages::AUDITION_CHANGED);
  switch_pending.store(true, std::memory_order_relaxed);
  package->revision = revision;
  package->mode = SwitchMode::AtBarLine;
  mailbox.push(*package);
  return Status::success();
}

void SessionLink::stop_audition() { stop_playback(); }

void SessionLink::stop_playback() {
  performance_revision.fetch_add(1, std::memory_order_acq_rel);
  switch_pending.store(false, std::memory_order_relaxed);
  playing.store(false, std::memory_order_relaxed);
}

void SessionLink::publish_mirrors(const Current& session) {
  tempo_mirror.store(session.tempo, std::memory_order_relaxed);
  bar_length_mirror.store(bar_ticks(session.settings.meter), std::memory_order_relaxed);
  follow_host_mirror.store(session.follow_host, std::memory_order_relaxed);
  audition_mirror.store(session.audition == Audition::Midi, std::memory_order_relaxed);
  looping_mirror.store(session.looping, std::memory_order_relaxed);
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
  operation_busy.store(false, std::memory_order_release);
  return taken;
}

bool SessionLink::try_begin_operation() {
  bool idle = false;
  return operation_busy.compare_exchange_strong(idle, true, std::memory_order_acq_rel);
}

void SessionLink::end_operation() { operation_busy.store(false, std::memory_order_release); }

}  // namespace sorto
