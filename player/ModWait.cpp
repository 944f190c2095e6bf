/*
 * Prefixes wait failures' descriptions and converts milliseconds into timer due times.
 */
#include "player/ModWait.h"

namespace tesmora {

WaitError::WaitError(unsigned long number, std::string source, const std::string& description)
    : std::runtime_error(kWaitErrorPrefix + description),
      number_(number),
      source_(std::move(source)) {}

std::int64_t WaitDueTime(std::int32_t ms) {
    if (ms <= 0) return 0;
    // SetWaitableTimer reads a negative due time as relative, a positive one as absolute.
    return -static_cast<std::int64_t>(ms) * 10'000;
}

}  // namespace tesmora
