// Expanded memory: one in-process store of bytes that grows on request, in
// place of the EMS pages of the original machine.
#pragma once
#include <cstdint>
#include <vector>

namespace kx::platform {

class ExpandedStore {
 public:
  // Grows or shrinks the allocation to `bytes` (new bytes are zero); false
  // when the host refuses the memory.
  bool Resize(uint32_t bytes);
  uint32_t Size() const { return uint32_t(bytes_.size()); }
  uint8_t* At(uint32_t addr) { return bytes_.data() + addr; }
  void Release();

 private:
  std::vector<uint8_t> bytes_;
};

ExpandedStore& Ems();

}  // namespace kx::platform
