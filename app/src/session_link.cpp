/*
 * Compiles the timeline into a playback clip and sends it to the player, at once or at the next
 * bar line when playback is running. The playback revision is read before compiling, so a stop or
 * another send in the meantime makes the send fail with AUDITION_CHANGED.
 */
#include "sorto/app/session_link.hpp"

#include <cmath>
#include <memory>

namespace sorto {
namespace {

Status compile_clip(const SessionStore& store, const PlaybackLink& playback, const Phrase& timeline,
                    PerformanceClip& out) {
  const AuditionInput input = store.audition_input();
  const double published = playback.effective_tempo();
  // Following the host uses the tempo that playback reports, but only while it is finite;
  // otherwise the session tempo is used.
  const double tempo = input.follow_host && std::isfinite(published) ? published : input.tempo;
  const auto compiled =
      compile_performance(timeline, input.performance, tempo, input.audition == Audition::Midi, input.meter);
  if (!compiled) return fail(compiled.error());
  return build_clip(*compiled, out);
}

}  // namespace

Status SessionLink::start_audition(const Phrase& timeline) {
  const std::uint64_t generation = playback.performance_revision();
  // About 60 KB: kept off the editor's stack.
  const auto package = std::make_unique<ClipPackage>();
  if (Status compiled = compile_clip(store, playback, timeline, package->clip); !compiled) return compiled;
  if (!playback.send_now(*package, generation)) return fail(messages::AUDITION_CHANGED);
  return Status::success();
}

Status SessionLink::update_audition(const Phrase& timeline) {
  // When nothing is playing there is no bar line to wait for, so the audition starts at once.
  if (!playback.playing()) return start_audition(timeline);
  const std::uint64_t generation = playback.performance_revision();
  const auto package = std::make_unique<ClipPackage>();
  if (Status compiled = compile_clip(store, playback, timeline, package->clip); !compiled) return compiled;
  if (!playback.send_at_bar_line(*package, generation)) return fail(messages::AUDITION_CHANGED);
  return Status::success();
}

}  // namespace sorto
