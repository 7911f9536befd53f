// Counts what a flagged thread allocates, frees and locks. Linked into a test binary, it replaces
// the allocation functions and interposes the pthread lock and wait functions; every call made
// while the current thread carries the audio flag is counted. Linux with glibc only, and not under
// a sanitizer, which has its own versions of these functions.
#include "realtime_counters.hpp"

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <semaphore.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <new>
#include <shared_mutex>
#include <thread>
#include <vector>

extern "C" {
void* __libc_malloc(std::size_t size);
void* __libc_calloc(std::size_t count, std::size_t size);
void* __libc_realloc(void* pointer, std::size_t size);
void* __libc_memalign(std::size_t alignment, std::size_t size);
void __libc_free(void* pointer);
}

namespace {

thread_local bool on_audio_thread = false;
std::atomic<long> allocations{0};
std::atomic<long> frees{0};
std::atomic<long> lock_calls{0};

void count(std::atomic<long>& counter) {
  if (on_audio_thread) counter.fetch_add(1, std::memory_order_relaxed);
}

void* allocate(std::size_t size) {
  count(allocations);
  return __libc_malloc(size == 0 ? 1 : size);
}

void* allocate_aligned(std::size_t size, std::align_val_t alignment) {
  count(allocations);
  return __libc_memalign(static_cast<std::size_t>(alignment), size == 0 ? 1 : size);
}

void release(void* pointer) {
  if (pointer != nullptr) count(frees);
  __libc_free(pointer);
}

// The real function behind an interposed one, looked up on first use.
template <class Function>
Function next_symbol(std::atomic<Function>& cache, const char* name) {
  Function function = cache.load(std::memory_order_relaxed);
  if (function == nullptr) {
    function = reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
    cache.store(function, std::memory_order_relaxed);
  }
  return function;
}

}  // namespace

extern "C" {

void* malloc(std::size_t size) noexcept {
  count(allocations);
  return __libc_malloc(size);
}
void* calloc(std::size_t n, std::size_t size) noexcept {
  count(allocations);
  return __libc_calloc(n, size);
}
void* realloc(void* pointer, std::size_t size) noexcept {
  count(allocations);
  return __libc_realloc(pointer, size);
}
void* memalign(std::size_t alignment, std::size_t size) noexcept {
  count(allocations);
  return __libc_memalign(alignment, size);
}
void* aligned_alloc(std::size_t alignment, std::size_t size) noexcept {
  count(allocations);
  return __libc_memalign(alignment, size);
}
int posix_memalign(void** out, std::size_t alignment, std::size_t size) noexcept {
  count(allocations);
  void* pointer = __libc_memalign(alignment, size);
  if (pointer == nullptr) return ENOMEM;
  *out = pointer;
  return 0;
}
void free(void* pointer) noexcept {
  if (pointer != nullptr) count(frees);
  __libc_free(pointer);
}

#define SORTO_INTERPOSE(name, Signature, parameters, arguments) \
  int name parameters noexcept {                                \
    static std::atomic<Signature> real{nullptr};                \
    count(lock_calls);                                          \
    return next_symbol(real, #name) arguments;                  \
  }

using MutexCall = int (*)(pthread_mutex_t*);
using MutexTimedCall = int (*)(pthread_mutex_t*, const timespec*);
using RwlockCall = int (*)(pthread_rwlock_t*);
using RwlockTimedCall = int (*)(pthread_rwlock_t*, const timespec*);
using SpinCall = int (*)(pthread_spinlock_t*);
using CondWaitCall = int (*)(pthread_cond_t*, pthread_mutex_t*);
using CondTimedWaitCall = int (*)(pthread_cond_t*, pthread_mutex_t*, const timespec*);
using SemCall = int (*)(sem_t*);
using SemTimedCall = int (*)(sem_t*, const timespec*);

SORTO_INTERPOSE(pthread_mutex_lock, MutexCall, (pthread_mutex_t * m), (m))
SORTO_INTERPOSE(pthread_mutex_trylock, MutexCall, (pthread_mutex_t * m), (m))
SORTO_INTERPOSE(pthread_mutex_timedlock, MutexTimedCall, (pthread_mutex_t * m, const timespec* t), (m, t))
SORTO_INTERPOSE(pthread_rwlock_rdlock, RwlockCall, (pthread_rwlock_t * l), (l))
SORTO_INTERPOSE(pthread_rwlock_wrlock, RwlockCall, (pthread_rwlock_t * l), (l))
SORTO_INTERPOSE(pthread_rwlock_tryrdlock, RwlockCall, (pthread_rwlock_t * l), (l))
SORTO_INTERPOSE(pthread_rwlock_trywrlock, RwlockCall, (pthread_rwlock_t * l), (l))
SORTO_INTERPOSE(pthread_rwlock_timedrdlock, RwlockTimedCall, (pthread_rwlock_t * l, const timespec* t),
                (l, t))
SORTO_INTERPOSE(pthread_rwlock_timedwrlock, RwlockTimedCall, (pthread_rwlock_t * l, const timespec* t),
                (l, t))
SORTO_INTERPOSE(pthread_spin_lock, SpinCall, (pthread_spinlock_t * s), (s))
SORTO_INTERPOSE(pthread_cond_wait, CondWaitCall, (pthread_cond_t * c, pthread_mutex_t* m), (c, m))
SORTO_INTERPOSE(pthread_cond_timedwait, CondTimedWaitCall,
                (pthread_cond_t * c, pthread_mutex_t* m, const timespec* t), (c, m, t))
SORTO_INTERPOSE(sem_wait, SemCall, (sem_t * s), (s))
SORTO_INTERPOSE(sem_timedwait, SemTimedCall, (sem_t * s, const timespec* t), (s, t))

#undef SORTO_INTERPOSE

}  // extern "C"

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
void operator delete(void* pointer, std::align_val_t) noexcept { release(pointer); }
void operator delete[](void* pointer, std::align_val_t) noexcept { release(pointer); }
void operator delete(void* pointer, std::size_t, std::align_val_t) noexcept { release(pointer); }
void operator delete[](void* pointer, std::size_t, std::align_val_t) noexcept { release(pointer); }
void operator delete(void* pointer, std::align_val_t, const std::nothrow_t&) noexcept { release(pointer); }
void operator delete[](void* pointer, std::align_val_t, const std::nothrow_t&) noexcept { release(pointer); }

namespace sorto::realtime {

void mark_audio_thread(bool on) { on_audio_thread = on; }

Counts take_counts() { return {allocations.exchange(0), frees.exchange(0), lock_calls.exchange(0)}; }

namespace {

// The counters must see what they are meant to catch, or a zero below proves nothing.
// Where the allocations below leave their addresses, so that an optimised build keeps them.
void* volatile escaped = nullptr;

TEST(RealtimeCounters, SeeAllocationsAndLocksOnTheFlaggedThread) {
  take_counts();
  std::thread flagged([] {
    on_audio_thread = true;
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
    on_audio_thread = false;
  });
  flagged.join();
  const Counts counts = take_counts();
  EXPECT_GE(counts.allocations, 3);
  EXPECT_GE(counts.frees, 3);
  EXPECT_GE(counts.locks, 3);
}

}  // namespace
}  // namespace sorto::realtime
