// Counts what a flagged thread allocates, frees and locks. Linked into a test binary, it replaces
// operator new and delete, and its platform file interposes the C allocation functions and the
// lock and wait functions; every call made while the current thread carries the audio flag is
// counted. Not under a sanitizer, which has its own versions of these functions.
#include "realtime_counters.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <new>
#include <shared_mutex>
#include <thread>
#include <vector>

#include "realtime_hooks.hpp"

namespace {

using namespace sorto::realtime;

std::atomic<long> allocations{0};
std::atomic<long> frees{0};
std::atomic<long> lock_calls{0};

void count(std::atomic<long>& counter) {
  if (hooks::on_flagged_thread()) counter.fetch_add(1, std::memory_order_relaxed);
}

void* allocate(std::size_t size) {
  count(allocations);
  return hooks::raw_allocate(size == 0 ? 1 : size);
}

void* allocate_aligned(std::size_t size, std::align_val_t alignment) {
  count(allocations);
  return hooks::raw_allocate_aligned(size == 0 ? 1 : size, static_cast<std::size_t>(alignment));
}

void release(void* pointer) {
  if (pointer != nullptr) count(frees);
  hooks::raw_free(pointer);
}

void release_aligned(void* pointer) {
  if (pointer != nullptr) count(frees);
  hooks::raw_free_aligned(pointer);
}

}  // namespace

namespace sorto::realtime::hooks {

void count_allocation() { count(allocations); }
void count_free() { count(frees); }
void count_lock() { count(lock_calls); }

}  // namespace sorto::realtime::hooks

void* operator new(std::size_t size) {
  if (void* pointer = allocate(size)) return pointer;
  throw std::bad_alloc();
}
void* operator new[](std::size_t size) {
  if (void* pointer = allocate(size)) return pointer;
  throw std::bad_alloc();
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return allocate(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return allocate(size); }
void* operator new(std::size_t size, std::align_val_t alignment) {
  if (void* pointer = allocate_aligned(size, alignment)) return pointer;
  throw std::bad_alloc();
}
void* operator new[](std::size_t size, std::align_val_t alignment) {
  if (void* pointer = allocate_aligned(size, alignment)) return pointer;
  throw std::bad_alloc();
}
void* operator new(std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
  return allocate_aligned(size, alignment);
}
void* operator new[](std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
  return allocate_aligned(size, alignment);
}
void operator delete(void* pointer) noexcept { release(pointer); }
void operator delete[](void* pointer) noexcept { release(pointer); }
void operator delete(void* pointer, const std::nothrow_t&) noexcept { release(pointer); }
void operator delete[](void* pointer, const std::nothrow_t&) noexcept { release(pointer); }
void operator delete(void* pointer, std::size_t) noexcept { release(pointer); }
void operator delete[](void* pointer, std::size_t) noexcept { release(pointer); }
void operator delete(void* pointer, std::align_val_t) noexcept { release_aligned(pointer); }
void operator delete[](void* pointer, std::align_val_t) noexcept { release_aligned(pointer); }
void operator delete(void* pointer, std::size_t, std::align_val_t) noexcept { release_aligned(pointer); }
void operator delete[](void* pointer, std::size_t, std::align_val_t) noexcept { release_aligned(pointer); }
void operator delete(void* pointer, std::align_val_t, const std::nothrow_t&) noexcept {
  release_aligned(pointer);
}
void operator delete[](void* pointer, std::align_val_t, const std::nothrow_t&) noexcept {
  release_aligned(pointer);
}

namespace sorto::realtime {

void mark_audio_thread(bool on) { hooks::flag_thread(on); }

Counts take_counts() { return {allocations.exchange(0), frees.exchange(0), lock_calls.exchange(0)}; }

namespace {

// The counters must see what they are meant to catch, or a zero below proves nothing.
// Where the allocations below leave their addresses, so that an optimised build keeps them.
void* volatile escaped = nullptr;

TEST(RealtimeCounters, SeeAllocationsAndLocksOnTheFlaggedThread) {
  take_counts();
  std::thread flagged([] {
    mark_audio_thread(true);
    std::mutex mutex;
    std::shared_mutex shared;
    { const std::lock_guard lock(mutex); }
    { const std::shared_lock lock(shared); }
    { const std::unique_lock lock(shared); }
    auto values = std::make_unique<std::vector<int>>(100);
    escaped = values.get();
    escaped = values->data();
    values.reset();
    void* raw = std::malloc(10);
    escaped = raw;
    std::free(raw);
    mark_audio_thread(false);
  });
  flagged.join();
  const Counts counts = take_counts();
  EXPECT_GE(counts.allocations, 3);
  EXPECT_GE(counts.frees, 3);
  EXPECT_GE(counts.locks, 3);
}

}  // namespace
}  // namespace sorto::realtime
