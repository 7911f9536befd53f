// The counters' platform side for Windows with mingw-w64. The test binary is linked statically
// with --wrap for the C allocation functions and the winpthread lock and wait functions, so each
// call from the binary, the C++ runtime and libgcc included, goes through the counting versions
// below. std::mutex, std::shared_mutex and std::condition_variable all lock through winpthread.
// Not seen: allocations made inside the C runtime DLL itself and direct calls of Windows' own
// synchronisation functions, which nothing on the audio path makes.
#include <malloc.h>
#include <pthread.h>
#include <semaphore.h>
#include <windows.h>

#include <atomic>
#include <cstddef>
#include <ctime>

#include "realtime_hooks.hpp"

extern "C" {
void* __real_malloc(std::size_t size);
void* __real_calloc(std::size_t count, std::size_t size);
void* __real_realloc(void* pointer, std::size_t size);
void __real_free(void* pointer);
}

namespace {

// The flagged thread's id (0 is no thread). Thread-local variables are no use here: mingw-w64
// emulates them with storage it allocates on first use, which would call back into the counters.
std::atomic<DWORD> flagged_thread{0};

}  // namespace

namespace sorto::realtime::hooks {

bool on_flagged_thread() {
  const DWORD flagged = flagged_thread.load(std::memory_order_relaxed);
  return flagged != 0 && flagged == GetCurrentThreadId();
}
void flag_thread(bool on) { flagged_thread.store(on ? GetCurrentThreadId() : 0, std::memory_order_relaxed); }

void* raw_allocate(std::size_t size) { return __real_malloc(size); }
void* raw_allocate_aligned(std::size_t size, std::size_t alignment) {
  return _aligned_malloc(size, alignment);
}
void raw_free(void* pointer) { __real_free(pointer); }
void raw_free_aligned(void* pointer) { _aligned_free(pointer); }

}  // namespace sorto::realtime::hooks

using sorto::realtime::hooks::count_allocation;
using sorto::realtime::hooks::count_free;
using sorto::realtime::hooks::count_lock;

extern "C" {

void* __wrap_malloc(std::size_t size) {
  count_allocation();
  return __real_malloc(size);
}
void* __wrap_calloc(std::size_t n, std::size_t size) {
  count_allocation();
  return __real_calloc(n, size);
}
void* __wrap_realloc(void* pointer, std::size_t size) {
  count_allocation();
  return __real_realloc(pointer, size);
}
void __wrap_free(void* pointer) {
  if (pointer != nullptr) count_free();
  __real_free(pointer);
}

#define SORTO_WRAP(name, parameters, arguments) \
  int __real_##name parameters;                 \
  int __wrap_##name parameters {                \
    count_lock();                               \
    return __real_##name arguments;             \
  }

SORTO_WRAP(pthread_mutex_lock, (pthread_mutex_t * m), (m))
SORTO_WRAP(pthread_mutex_trylock, (pthread_mutex_t * m), (m))
SORTO_WRAP(pthread_mutex_timedlock, (pthread_mutex_t * m, const timespec* t), (m, t))
SORTO_WRAP(pthread_rwlock_rdlock, (pthread_rwlock_t * l), (l))
SORTO_WRAP(pthread_rwlock_wrlock, (pthread_rwlock_t * l), (l))
SORTO_WRAP(pthread_rwlock_tryrdlock, (pthread_rwlock_t * l), (l))
SORTO_WRAP(pthread_rwlock_trywrlock, (pthread_rwlock_t * l), (l))
SORTO_WRAP(pthread_rwlock_timedrdlock, (pthread_rwlock_t * l, const timespec* t), (l, t))
SORTO_WRAP(pthread_rwlock_timedwrlock, (pthread_rwlock_t * l, const timespec* t), (l, t))
SORTO_WRAP(pthread_spin_lock, (pthread_spinlock_t * s), (s))
SORTO_WRAP(pthread_cond_wait, (pthread_cond_t * c, pthread_mutex_t* m), (c, m))
SORTO_WRAP(pthread_cond_timedwait, (pthread_cond_t * c, pthread_mutex_t* m, const timespec* t), (c, m, t))
SORTO_WRAP(sem_wait, (sem_t * s), (s))
SORTO_WRAP(sem_timedwait, (sem_t * s, const timespec* t), (s, t))

#undef SORTO_WRAP

}  // extern "C"
