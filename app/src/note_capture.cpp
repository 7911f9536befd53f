/*
 * Carries played notes from a ring buffer to a recording, guarded by a small state machine: arm
 * moves Idle to Armed and starts a new take, start moves Armed to Recording, end or finish move to
 * Finished, and clear returns Finished to Idle. push is the ring's writer and receive its reader,
 * and receive keeps only notes tagged with the current take.
 */
#include "sorto/app/note_capture.hpp"

namespace sorto {
namespace {

bool move_state(std::atomic<CaptureState>& state, CaptureState from, CaptureState to) {
  return state.compare_exchange_strong(from, to, std::memory_order_acq_rel);
}

}  // namespace

bool NoteCapture::arm(std::uint8_t bars, Tick chosen_grid) {
  if (state() != CaptureState::Idle) return false;
  received.clear();
  grid = chosen_grid;
  bars_.store(bars, std::memory_order_relaxed);
  position_.store(0, std::memory_order_relaxed);
  // The take is bumped before the state changes, so notes left in the ring from an older take no
  // longer match in receive.
  take_.fetch_add(1, std::memory_order_release);
  state_.store(CaptureState::Armed, std::memory_order_release);
  return true;
}

void NoteCapture::finish() {
  if (!move_state(state_, CaptureState::Recording, CaptureState::Finished))
    move_state(state_, CaptureState::Armed, CaptureState::Finished);
}

void NoteCapture::clear() {
  receive();
  received.clear();
  move_state(state_, CaptureState::Finished, CaptureState::Idle);
}

void NoteCapture::receive() {
  const std::uint32_t current = take();
  std::size_t tail = tail_.load(std::memory_order_relaxed);
  const std::size_t head = head_.load(std::memory_order_acquire);
  for (; tail != head; ++tail) {
    const CapturedNote& note = ring_[tail % CAPTURE_CAPACITY];
    if (note.take == current) received.push_back(note);
  }
  tail_.store(tail, std::memory_order_release);
}

bool NoteCapture::start(std::uint32_t started, double samples_to_ticks) {
  if (started != take()) return false;
  overflow_.store(0, std::memory_order_relaxed);
  position_.store(0, std::memory_order_relaxed);
  ticks_per_sample_.store(samples_to_ticks, std::memory_order_release);
  return move_state(state_, CaptureState::Armed, CaptureState::Recording);
}

void NoteCapture::push(const CapturedNote& note) {
  const std::size_t head = head_.load(std::memory_order_relaxed);
  // head and tail only grow, so their difference is the fill level; a full ring counts the note as
  // overflow instead of overwriting an unread one.
  if (head - tail_.load(std::memory_order_acquire) >= CAPTURE_CAPACITY) {
    overflow_.fetch_add(1, std::memory_order_relaxed);
    return;
  }
  ring_[head % CAPTURE_CAPACITY] = note;
  head_.store(head + 1, std::memory_order_release);
}

void NoteCapture::end() { move_state(state_, CaptureState::Recording, CaptureState::Finished); }

}  // namespace sorto
