/*
 * Apple's call names only the calling thread, so it takes no thread argument.
 */
#include <pthread.h>

#include "platform_thread.hpp"

namespace sorto::platform {

void name_this_thread(const char* name) {
#if defined(__APPLE__)
  pthread_setname_np(name);
#else
  pthread_setname_np(pthread_self(), name);
#endif
}

}  // namespace sorto::platform
