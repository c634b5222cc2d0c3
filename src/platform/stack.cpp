#include "platform/stack.h"

#include <pthread.h>

namespace kx::platform {

uintptr_t StackFloorAddress() {
  pthread_attr_t attr;
  if (pthread_getattr_np(pthread_self(), &attr) != 0) return 0;
  void* low = nullptr;
  size_t size = 0;
  int rc = pthread_attr_getstack(&attr, &low, &size);
  pthread_attr_destroy(&attr);
  if (rc != 0 || size < 64 * 1024) return 0;
  // Room for the deepest path between two checks and for raising from there
  // (sanitizer frames are several times larger than plain ones).
  size_t reserve = size / 4 < 512 * 1024 ? size / 4 : 512 * 1024;
  return reinterpret_cast<uintptr_t>(low) + reserve;
}

const uintptr_t main_stack_floor = StackFloorAddress();

}  // namespace kx::platform
