// Host-side state owned by this subsystem (part of kx::Interp).
#pragma once
#include <cstdint>

namespace kx {

struct VarState {
};

}  // namespace kx
