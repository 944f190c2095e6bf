// A 64-bit count of milliseconds kept from a 32-bit one that wraps.
#pragma once

#include <cstdint>

namespace tesmora {

// The 64-bit count that follows last when the 32-bit count reads now: last
// moved on by the milliseconds from last's low 32 bits to now, across a wrap
// of the 32-bit count (every 49.7 days) when now is below them. Right when
// now was read no earlier than the reading last came from and less than 2^32
// milliseconds after it.
std::uint64_t ExtendTick(std::uint64_t last, std::uint32_t now);

}  // namespace tesmora
