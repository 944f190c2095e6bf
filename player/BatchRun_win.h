// The batch run's Windows half: its wait on this thread's message queue.
#pragma once

#include <cstdint>

#include "player/BatchRun.h"
#include "player/ModWait_win.h"

namespace tesmora {

// The batch run's wait on this thread's message queue.
class PumpingBatchWait final : public BatchWait {
  public:
    void ProcessMessages() override { ProcessPendingMessages(); }
    void Wait(std::int32_t ms) override { PumpingWait(ms); }
};

}  // namespace tesmora
