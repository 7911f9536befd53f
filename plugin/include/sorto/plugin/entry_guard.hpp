#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>

namespace sorto {

// What every format's binding guards at its entry points: the call comes in a lifecycle state
// that allows it, and no exception crosses into the host. The format's binding knows its entries
// and their rules; this is the part that is the same in every format.

// Where a plug-in is in the life its host gives it: created, initialised, active, processing.
enum class Lifecycle : std::uint8_t { Created, Initialized, Active, Processing };

// Lifecycle states as sets, for the rules of each entry.
constexpr std::uint8_t lifecycle_bit(Lifecycle state) {
  return static_cast<std::uint8_t>(1u << static_cast<unsigned>(state));
}
namespace lifecycle {
inline constexpr std::uint8_t CREATED = lifecycle_bit(Lifecycle::Created);
inline constexpr std::uint8_t INITIALIZED = lifecycle_bit(Lifecycle::Initialized);
inline constexpr std::uint8_t ACTIVE =
    lifecycle_bit(Lifecycle::Active) | lifecycle_bit(Lifecycle::Processing);
inline constexpr std::uint8_t PROCESSING = lifecycle_bit(Lifecycle::Processing);
inline constexpr std::uint8_t STARTED = INITIALIZED | ACTIVE;  // any time after initialisation
inline constexpr std::uint8_t ANY = CREATED | STARTED;
}  // namespace lifecycle

// How the host would read the state a call came in: "inactive", "processing".
const char* lifecycle_name(Lifecycle state);

// Why a call was refused or failed.
enum class Fault : std::uint8_t { WrongThread, WrongState, Threw };

// What was reported already, so each entry logs each kind of fault once however often it comes.
// Lock-free: the audio thread reports too.
template <std::size_t EntryCount>
class FaultMemory {
 public:
  // True the first time `fault` comes for the entry numbered `entry`.
  bool first_time(std::size_t entry, Fault fault) noexcept {
    const auto flag = static_cast<std::uint8_t>(1u << static_cast<unsigned>(fault));
    return (reported_[entry].fetch_or(flag) & flag) == 0;
  }

 private:
  std::array<std::atomic<std::uint8_t>, EntryCount> reported_{};
};

// Runs `call` on the binding's plug-in object `self` when it admits `entry` now (its own rules,
// with its own report when not). Otherwise, or when `call` throws, the host gets `failure`, the
// call's documented refusal, and the binding reports the exception.
template <class Binding, class Entry, class Result, class Call>
Result run_guarded(Binding* self, Entry entry, Result failure, Call&& call) noexcept {
  if (self == nullptr || !self->admits(entry)) return failure;
  try {
    return call(*self);
  } catch (...) {
    self->report_exception(entry);
    return failure;
  }
}

}  // namespace sorto
