// ModWait: the wait that keeps the window responsive between the polls of a
// batch run. The error type and the due-time arithmetic are portable; the
// wait itself (ModWait_win.h) is Win32 only.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

namespace tesmora {

// The one error PumpingWait raises. Its description is "[clsWaitableTimer.Wait]"
// followed directly by the failure's own description; number is the system
// error code and source names the call that failed.
class WaitError : public std::runtime_error {
  public:
    WaitError(unsigned long number, std::string source, const std::string& description);
    unsigned long Number() const { return number_; }
    const std::string& Source() const { return source_; }

  private:
    unsigned long number_;
    std::string source_;
};

inline constexpr char kWaitErrorPrefix[] = "[clsWaitableTimer.Wait]";

// The relative due time of a wait of ms milliseconds in 100 ns units:
// -ms * 10,000, computed in 64 bits (300,000 ms gives -3,000,000,000, which
// 32 bits cannot hold). A wait of 0 ms or less is due at once (0).
std::int64_t WaitDueTime(std::int32_t ms);

}  // namespace tesmora
