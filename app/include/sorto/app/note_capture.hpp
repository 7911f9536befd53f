#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "sorto/phrase.hpp"

namespace sorto {

// One note-on or note-off from the note input while a capture runs.
struct CapturedNote {
  std::uint64_t sample = 0;  // since the capture started
  std::uint32_t take = 0;    // the capture it belongs to
  std::uint8_t key = 0;
  std::uint8_t velocity = 0;  // 0 for a note-off

  bool operator==(const CapturedNote&) const = default;
};

// Room for 512 notes between two editor frames, twice a motif's note limit.
inline constexpr std::size_t CAPTURE_CAPACITY = 1024;

enum class CaptureState : std::uint8_t {
  Idle,
  Armed,      // waiting for its start: the next block, or the host's next bar line
  Recording,  // notes go into the buffer
  Finished,   // waits for the editor to make a motif of it
};

// A capture of the note input, shared by the editor (arms, finishes, takes the notes) and the
// audio thread (starts, records, ends a timed capture). It lives with the instance, so a capture
// goes on while the editor window is closed and waits for it to open again.
//
// The notes travel through a single-producer, single-consumer ring: the audio thread pushes,
// the editor pops; a full ring drops the note and counts it. Every note carries its take, so a
// note pushed after the editor finished a take is never mistaken for one of the next.
class NoteCapture {
 public:
  NoteCapture() = default;
  NoteCapture(const NoteCapture&) = delete;
  NoteCapture& operator=(const NoteCapture&) = delete;

  CaptureState state() const { return state_.load(std::memory_order_acquire); }
  std::uint32_t take() const { return take_.load(std::memory_order_acquire); }

  // Editor: a new take that ends after `bars` bars, or when finished with 0; `grid` in ticks (1:
  // unquantized) is kept for the editor that takes it in. False while another take runs.
  bool arm(std::uint8_t bars, Tick grid);
  // Editor: ends the take now (also one still waiting for its start).
  void finish();
  // Editor: the finished take was taken in; the next may be armed.
  void clear();
  // Editor: moves the take's waiting notes into `received`; notes of older takes are dropped.
  void receive();

  // Audio thread: take `started` begins now at `samples_to_ticks` ticks per sample; false when
  // the editor finished it first.
  bool start(std::uint32_t started, double samples_to_ticks);
  void push(const CapturedNote& note);
  void publish_position(std::uint64_t samples) { position_.store(samples, std::memory_order_relaxed); }
  // Every block: whether an armed take waits for the host's next bar line (the session follows
  // the host and the host plays) rather than starting with the next block.
  void publish_waits_for_bar_line(bool waits) { waits_for_bar_line_.store(waits, std::memory_order_relaxed); }
  // A timed take reached its length.
  void end();

  // Either side: what the audio thread published.
  std::uint8_t bars() const { return bars_.load(std::memory_order_relaxed); }
  double ticks_per_sample() const { return ticks_per_sample_.load(std::memory_order_acquire); }
  std::uint64_t position() const { return position_.load(std::memory_order_relaxed); }
  std::uint64_t overflow() const { return overflow_.load(std::memory_order_relaxed); }
  bool waits_for_bar_line() const { return waits_for_bar_line_.load(std::memory_order_relaxed); }

  // Editor only: the take's notes taken out of the ring so far, and its grid.
  std::vector<CapturedNote> received;
  Tick grid = 1;

 private:
  std::array<CapturedNote, CAPTURE_CAPACITY> ring_{};
  std::atomic<std::size_t> head_{0};  // next slot to write; the audio thread's
  std::atomic<std::size_t> tail_{0};  // next slot to read; the editor's

  std::atomic<CaptureState> state_{CaptureState::Idle};
  std::atomic<std::uint32_t> take_{0};
  std::atomic<std::uint8_t> bars_{0};
  std::atomic<double> ticks_per_sample_{0.0};
  std::atomic<std::uint64_t> position_{0};
  std::atomic<std::uint64_t> overflow_{0};
  std::atomic<bool> waits_for_bar_line_{false};

  static_assert(std::atomic<CaptureState>::is_always_lock_free);
  static_assert(std::atomic<std::size_t>::is_always_lock_free);
};

}  // namespace sorto
