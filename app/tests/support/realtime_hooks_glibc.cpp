// The counters' platform side for Linux with glibc: replaces the C allocation functions and
// interposes the pthread lock and wait functions, so every caller in the process is seen.
#include <dlfcn.h>
#include <pthread.h>
#include <semaphore.h>

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <ctime>

#include "realtime_hooks.hpp"

extern "C" {
// glibc's own allocator entry points; the replacements below call these, not malloc, so they never
// recurse into themselves.
void* __libc_malloc(std::size_t size);
void* __libc_calloc(std::size_t count, std::size_t size);
void* __libc_realloc(void* pointer, std::size_t size);
void* __libc_memalign(std::size_t alignment, std::size_t size);
void __libc_free(void* pointer);
}

namespace {

// Every new thread starts unflagged, so only threads that call flag_thread(true) are counted.
thread_local bool on_audio_thread = false;

// The real function behind an interposed one, looked up on first use.
template <class Function>
Function next_symbol(std::atomic<Function>& cache, const char* name) {
  // Relaxed order is enough: threads that race here all store the same address that dlsym
  // returned.
  Function function = cache.load(std::memory_order_relaxed);
  if (function == nullptr) {
    // RTLD_NEXT finds the next definition after this object, the one the interposed function
    // wraps, not the wrapper itself.
    function = reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
    cache.store(function, std::memory_order_relaxed);
  }
  return function;
}

}  // namespace

namespace sorto::realtime::hooks {

bool on_flagged_thread() { return on_audio_thread; }
void flag_thread(bool on) { on_audio_thread = on; }

// The raw functions go to __libc_* directly, so an operator new that has already counted once is
// not counted a second time through malloc.
void* raw_allocate(std::size_t size) { return __libc_malloc(size); }
void* raw_allocate_aligned(std::size_t size, std::size_t alignment) {
  return __libc_memalign(alignment, size);
}
void raw_free(void* pointer) { __libc_free(pointer); }
void raw_free_aligned(void* pointer) { __libc_free(pointer); }

}  // namespace sorto::realtime::hooks

using sorto::realtime::hooks::count_allocation;
using sorto::realtime::hooks::count_free;
using sorto::realtime::hooks::count_lock;

extern "C" {

// Replaces malloc for the whole process; count_allocation adds to the total only on a flagged
// thread.
void* malloc(std::size_t size) noexcept {
  count_allocation();
  return __libc_malloc(size);
}
void* calloc(std::size_t n, std::size_t size) noexcept {
  count_allocation();
  return __libc_calloc(n, size);
}
// Every realloc counts as one allocation, even when it shrinks or moves nothing.
void* realloc(void* pointer, std::size_t size) noexcept {
  count_allocation();
  return __libc_realloc(pointer, size);
}
void* memalign(std::size_t alignment, std::size_t size) noexcept {
  count_allocation();
  return __libc_memalign(alignment, size);
}
void* aligned_alloc(std::size_t alignment, std::size_t size) noexcept {
  count_allocation();
  return __libc_memalign(alignment, size);
}
// On failure it returns ENOMEM and leaves *out as it was.
int posix_memalign(void** out, std::size_t alignment, std::size_t size) noexcept {
  count_allocation();
  void* pointer = __libc_memalign(alignment, size);
  if (pointer == nullptr) return ENOMEM;
  *out = pointer;
  return 0;
}
// free(nullptr) is not counted, matching release in the counters file.
void free(void* pointer) noexcept {
  if (pointer != nullptr) count_free();
  __libc_free(pointer);
}

// `parameters` ends the way glibc declares each function: the locks are noexcept, the waits (which
// are cancellation points) are not.
#define SORTO_INTERPOSE(name, Signature, parameters, arguments) \
  int name parameters {                                         \
    static std::atomic<Signature> real{nullptr};                \
    count_lock();                                               \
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

// Each expansion defines the function with its own cached pointer to the real one; the count comes
// before forwarding, so a failed trylock still counts as a lock call.
SORTO_INTERPOSE(pthread_mutex_lock, MutexCall, (pthread_mutex_t * m) noexcept, (m))
SORTO_INTERPOSE(pthread_mutex_trylock, MutexCall, (pthread_mutex_t * m) noexcept, (m))
SORTO_INTERPOSE(pthread_mutex_timedlock, MutexTimedCall, (pthread_mutex_t * m, const timespec* t) noexcept,
                (m, t))
SORTO_INTERPOSE(pthread_rwlock_rdlock, RwlockCall, (pthread_rwlock_t * l) noexcept, (l))
SORTO_INTERPOSE(pthread_rwlock_wrlock, RwlockCall, (pthread_rwlock_t * l) noexcept, (l))
SORTO_INTERPOSE(pthread_rwlock_tryrdlock, RwlockCall, (pthread_rwlock_t * l) noexcept, (l))
SORTO_INTERPOSE(pthread_rwlock_trywrlock, RwlockCall, (pthread_rwlock_t * l) noexcept, (l))
SORTO_INTERPOSE(pthread_rwlock_timedrdlock, RwlockTimedCall,
                (pthread_rwlock_t * l, const timespec* t) noexcept, (l, t))
SORTO_INTERPOSE(pthread_rwlock_timedwrlock, RwlockTimedCall,
                (pthread_rwlock_t * l, const timespec* t) noexcept, (l, t))
SORTO_INTERPOSE(pthread_spin_lock, SpinCall, (pthread_spinlock_t * s) noexcept, (s))
SORTO_INTERPOSE(pthread_cond_wait, CondWaitCall, (pthread_cond_t * c, pthread_mutex_t* m), (c, m))
SORTO_INTERPOSE(pthread_cond_timedwait, CondTimedWaitCall,
                (pthread_cond_t * c, pthread_mutex_t* m, const timespec* t), (c, m, t))
SORTO_INTERPOSE(sem_wait, SemCall, (sem_t * s), (s))
SORTO_INTERPOSE(sem_timedwait, SemTimedCall, (sem_t * s, const timespec* t), (s, t))

#undef SORTO_INTERPOSE

}  // extern "C"
