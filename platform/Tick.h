// A 64-bit count of milliseconds kept from a 32-bit one that wraps.
#pragma once

#include <atomic>
#include <cstdint>

namespace tesmora {

// The 64-bit count that follows last when the 32-bit count reads now: last
// moved on by the milliseconds from last's low 32 bits to now, across a wrap
// of the 32-bit count (every 49.7 days) when now is below them. Right when
// now was read no earlier than the reading last came from and less than 2^32
// milliseconds after it.
std::uint64_t ExtendTick(std::uint64_t last, std::uint32_t now);

// The 64-bit count kept in count, shared by every thread, moved on by a new
// reading of the 32-bit count (read) and returned. The reading is taken after
// count was read, and taken again when another thread has moved count on in
// the meantime: a reading older than the one count came from would be taken
// for a wrap, a leap of 49.7 days.
std::uint64_t AdvanceTick(std::atomic<std::uint64_t>& count, std::uint32_t (*read)());

}  // namespace tesmora
