/*
 * Holds the session behind a shared mutex with a revision counter: readers take shared locks, and
 * each commit validates first, then swaps in the new session, mirrors it to playback and bumps the
 * revision. commit fails when another commit landed after expected_revision was read;
 * commit_restored replaces the session whatever the revision and always stops playback.
 */
#include "sorto/app/session_store.hpp"

#include <mutex>
#include <utility>

#include "sorto/session_changes.hpp"
#include "sorto/session_json.hpp"

namespace sorto {
namespace {

Status check_session(const Current& session) {
  if (session.version != SESSION_VERSION) return fail(messages::SESSION_VERSION);
  return validate_session(session);
}

}  // namespace

SessionStore::SessionStore(PlaybackLink& playback) : playback_(playback), session_(default_session()) {
  playback_.mirror_session(session_);
}

SessionSnapshot SessionStore::snapshot() const {
  std::shared_lock lock(session_mutex_);
  return {session_revision_, session_};
}

std::uint64_t SessionStore::session_revision() const {
  std::shared_lock lock(session_mutex_);
  return session_revision_;
}

AuditionInput SessionStore::audition_input() const {
  std::shared_lock lock(session_mutex_);
  return {session_.performance, session_.settings.meter, session_.audition, session_.tempo,
          session_.follow_host};
}

Status SessionStore::commit(std::uint64_t expected_revision, Current next) {
  // Validation runs before the lock is taken, which keeps the exclusive section short.
  if (Status checked = check_session(next); !checked) return checked;
  std::unique_lock lock(session_mutex_);
  if (session_revision_ != expected_revision) return fail(messages::SESSION_CHANGED);
  // Playback is stopped only when sound_relevant_change reports a difference.
  if (sound_relevant_change(session_, next)) playback_.stop();
  // The old session leaves through `next`, so it is freed after the lock is released.
  std::swap(session_, next);
  playback_.mirror_session(session_);
  ++session_revision_;
  return Status::success();
}

Status SessionStore::commit_restored(Current next) {
  if (Status checked = check_session(next); !checked) return checked;
  playback_.stop();
  std::unique_lock lock(session_mutex_);
  std::swap(session_, next);
  playback_.mirror_session(session_);
  ++session_revision_;
  return Status::success();
}

}  // namespace sorto
