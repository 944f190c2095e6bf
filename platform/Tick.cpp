#include "platform/Tick.h"

namespace tesmora {

std::uint64_t ExtendTick(std::uint64_t last, std::uint32_t now) {
    // Unsigned arithmetic is modulo 2^32: a wrap between the two readings
    // still gives the milliseconds that passed.
    return last + static_cast<std::uint32_t>(now - static_cast<std::uint32_t>(last));
}

}  // namespace tesmora
