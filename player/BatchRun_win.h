// The batch run's Windows half: its wait on this thread's message queue.
#pragma once

#include <windows.h>

#include <cstdint>

#include "platform/Tick_win.h"
#include "player/BatchRun.h"
#include "player/ModWait_win.h"

namespace tesmora {

// The batch run's wait on this thread's message queue, and the tick count
// for its time limit.
class PumpingBatchWait final : public BatchWait {
  public:
    void ProcessMessages() override { ProcessPendingMessages(); }
    void Wait(std::int32_t ms) override { PumpingWait(ms); }
    std::int64_t NowMs() override { return static_cast<std::int64_t>(TickCount64()); }
};

}  // namespace tesmora
