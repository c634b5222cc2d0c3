/*
 * Keeps expanded memory in one vector, created on first use; a resize can move it, invalidating
 * pointers from At.
 */
#include "platform/ems.h"

#include <new>

namespace kx::platform {

bool ExpandedStore::Resize(uint32_t bytes) {
  try {
    bytes_.resize(bytes);
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

void ExpandedStore::Release() { std::vector<uint8_t>().swap(bytes_); }

ExpandedStore& Ems() {
  static ExpandedStore store;
  return store;
}

}  // namespace kx::platform
