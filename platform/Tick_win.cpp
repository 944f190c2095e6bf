#include "platform/Tick_win.h"

#include <windows.h>

#include <atomic>

#include "platform/Tick.h"

namespace tesmora {

namespace {

using TickFunction = ULONGLONG(WINAPI*)();

// Constant-initialised, without the guard of a function-local static: the
// guard may wait in the thread library, which comes back here for its tick.
// 1 stands for "looked up, not there".
std::atomic<std::uintptr_t> g_systemTick{0};
// The last count TickCount64FromWrappingTick gave.
std::atomic<std::uint64_t> g_wrappingTick{0};

TickFunction SystemTick() {
    std::uintptr_t found = g_systemTick.load(std::memory_order_acquire);
    if (found == 0) {
        const FARPROC proc = GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "GetTickCount64");
        found = proc ? reinterpret_cast<std::uintptr_t>(proc) : 1;
        g_systemTick.store(found, std::memory_order_release);
    }
    return found == 1 ? nullptr : reinterpret_cast<TickFunction>(found);
}

}  // namespace

std::uint64_t TickCount64() {
    if (const TickFunction tick = SystemTick()) return tick();
    return TickCount64FromWrappingTick();
}

std::uint64_t TickCount64FromWrappingTick() {
    return AdvanceTick(g_wrappingTick, [] { return static_cast<std::uint32_t>(GetTickCount()); });
}

}  // namespace tesmora

// The static thread library (winpthreads) calls GetTickCount64 for its timed
// waits through the import slot the system fills; defining that slot here,
// as a pointer to TickCount64, keeps kernel32's GetTickCount64 out of the
// import table (which Windows XP would refuse to load) for the library and
// for any caller of GetTickCount64 itself. The linker takes a slot from
// kernel32's import library only when no object has defined it yet, and this
// object is linked into every program before the system's libraries: the
// build asks for tesmora_tick_slot (platform/CMakeLists.txt), which pulls it
// in before the thread library is read.
namespace {
ULONGLONG WINAPI TickForTheImportSlot() { return tesmora::TickCount64(); }
}  // namespace

#if defined(_WIN64)
#define TESMORA_TICK_SLOT "__imp_GetTickCount64"
#else
#define TESMORA_TICK_SLOT "__imp__GetTickCount64@0"
#endif
extern "C" {
extern ULONGLONG(WINAPI* const tesmoraGetTickCount64Slot)() __asm__(TESMORA_TICK_SLOT);
ULONGLONG(WINAPI* const tesmoraGetTickCount64Slot)() = &TickForTheImportSlot;
extern const char tesmoraTickSlotAnchor __asm__("tesmora_tick_slot");
const char tesmoraTickSlotAnchor = 0;
}
