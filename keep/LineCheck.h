// The check each record of the kept file carries: the CRC-32C (Castagnoli)
// of its line. A CRC finds every change of one bit, of two, and any run of
// changed bits up to 32 long; this polynomial is the one storage uses (iSCSI,
// ext4's metadata, SQLite's WAL has its own) because processors compute it
// in one instruction (SSE4.2): eight bytes a step where the processor has
// it, so that checking a file of a million rows costs a few hundredths of
// its reading. Elsewhere eight tables do eight bytes a step in software.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace tesmora::kept {

std::uint32_t LineCheck(std::string_view bytes);

// For the tests and the benchmarks: the software path even where the
// processor has the instruction.
void ForceSoftwareLineCheck(bool on);

}  // namespace tesmora::kept
