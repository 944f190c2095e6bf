// Milliseconds since the system started, in 64 bits, on every Windows the
// program starts on.
#pragma once

#include <cstdint>

namespace tesmora {

// GetTickCount64 where the system has it (Vista and later), looked up when
// first needed, so that the program does not import it and still starts on
// Windows XP; elsewhere TickCount64FromWrappingTick. Every 64-bit tick of the
// programs goes through here, that of the static thread library included
// (Tick_win.cpp).
std::uint64_t TickCount64();

// The 32-bit GetTickCount with its wraps counted, for a system without
// GetTickCount64: one count for the whole process, moved on by every call
// from any thread. A wrap goes uncounted only when no call at all comes for
// 49.7 days.
std::uint64_t TickCount64FromWrappingTick();

}  // namespace tesmora
