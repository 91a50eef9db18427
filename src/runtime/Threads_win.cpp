/*
 * Starts threads through the C runtime and names them where Windows offers that. Start passes the
 * name and the work in one heap object, which Body owns and hands to Threads::Run.
 */
#include "runtime/Threads.h"

#include <process.h>
#include <windows.h>

#include <cerrno>
#include <memory>
#include <system_error>

#include "runtime/TextHelpers.h"

namespace qw {

namespace {

struct ThreadStart {
    std::string name;
    std::function<void()> work;
};

unsigned __stdcall Body(void* argument) {
    std::unique_ptr<ThreadStart> start(static_cast<ThreadStart*>(argument));
    Threads::Run(start->name, start->work);
    return 0;
}

}  // namespace

void Threads::Start(const std::string& name, std::function<void()> work) {
    auto start = std::make_unique<ThreadStart>(ThreadStart{name, std::move(work)});
    // The flag makes StackBytes the reserved size of the stack; without it the number would be the
    // memory committed at the start.
    const uintptr_t handle = _beginthreadex(nullptr, static_cast<unsigned>(StackBytes), Body, start.get(),
                                            STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
    if (handle == 0) {
        throw std::system_error(errno, std::generic_category(), "_beginthreadex");
    }
    // From here Body frees the object, perhaps already has, so it must not be touched again.
    start.release();
    // Closing the handle does not end the thread; it only gives up this side's reference.
    CloseHandle(reinterpret_cast<HANDLE>(handle));
}

void Threads::NameCurrent(const std::string& name) {
    // SetThreadDescription exists from Windows 10 1607 on; older systems and Wine may lack it.
    using SetDescription = HRESULT(WINAPI*)(HANDLE, PCWSTR);
    HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
    if (kernel == nullptr) {
        return;
    }
    auto set = reinterpret_cast<SetDescription>(
        reinterpret_cast<void*>(GetProcAddress(kernel, "SetThreadDescription")));
    // Looking the function up at run time lets the program load where it is absent; the thread
    // then stays unnamed.
    if (set == nullptr) {
        return;
    }
    const std::u16string wide = TextHelpers::Utf8ToUtf16(name);
    set(GetCurrentThread(), reinterpret_cast<PCWSTR>(wide.c_str()));
}

}  // namespace qw
