#include "platform/Tick.h"

namespace tesmora {

std::uint64_t ExtendTick(std::uint64_t last, std::uint32_t now) {
    // Unsigned arithmetic is modulo 2^32: a wrap between the two readings
    // still gives the milliseconds that passed.
    return last + static_cast<std::uint32_t>(now - static_cast<std::uint32_t>(last));
}

std::uint64_t AdvanceTick(std::atomic<std::uint64_t>& count, std::uint32_t (*read)()) {
    std::uint64_t last = count.load(std::memory_order_acquire);
    for (;;) {
        const std::uint64_t next = ExtendTick(last, read());
        if (next == last || count.compare_exchange_weak(last, next)) return next;
    }
}

}  // namespace tesmora
