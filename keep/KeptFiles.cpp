#include "keep/KeptFiles.h"

#include <mutex>
#include <utility>

namespace tesmora::kept {

namespace {

std::mutex& HookLock() {
    static std::mutex m;
    return m;
}

FaultHook& Hook() {
    static FaultHook hook;
    return hook;
}

}  // namespace

void SetFaultHook(FaultHook hook) {
    std::lock_guard<std::mutex> lk(HookLock());
    Hook() = std::move(hook);
}

std::string Fault(FileOp op, const std::string& path) {
    FaultHook hook;
    {
        std::lock_guard<std::mutex> lk(HookLock());
        if (!Hook()) return {};
        hook = Hook();
    }
    // Called outside the lock: a hook that holds its caller holds nobody else.
    return hook(op, path);
}

}  // namespace tesmora::kept
