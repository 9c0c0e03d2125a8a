/*
 * Opens the test runtime library once per process and binds each control function listed in
 * LUMTAR_XR_CONTROL to a member through dlsym. Only when every symbol resolved does it point
 * XR_RUNTIME_JSON at the manifest and mark itself open. The list helpers call a control function
 * twice: first with no buffer to learn the count, then with a buffer of exactly that size.
 */
#include "support/xrruntime.h"

#include <cstdlib>
#include <dlfcn.h>

namespace lumtar::test {

XrRuntime& XrRuntime::get() {
    // A function-local static, built on the first call only; every later call sees the same open
    // flag or error text.
    static XrRuntime runtime;
    return runtime;
}

XrRuntime::XrRuntime() {
    // Never closed: the loader opens the same library by the same path and shares its state.
    void* library = dlopen(LUMTAR_XR_RUNTIME_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        failure = dlerror();
        return;
    }
// A missing symbol leaves its member null and appends its C name to failure, so one message names
// every missing function.
#define LUMTAR_XR_RESOLVE(member, function)                                                                  \
    member = reinterpret_cast<decltype(member)>(dlsym(library, #function));                                  \
    if (!member) failure += " " #function;
    LUMTAR_XR_CONTROL(LUMTAR_XR_RESOLVE)
#undef LUMTAR_XR_RESOLVE
    if (!failure.empty()) {
        failure = "missing control functions:" + failure;
        return;
    }
    setenv("XR_RUNTIME_JSON", LUMTAR_XR_RUNTIME_JSON, 1);
    open = true;
}

SDLWindow& xrWindow() {
    static SDLWindow* made = [] {
        auto* created = new SDLWindow(160, 120, false, 32, 24, 0);
        created->create();
        return created;
    }();
    return *made;
}

std::vector<std::string> XrRuntime::calledFunctions(uint32_t first) const {
    // The first call only counts the records, and the second fills them. Records before `first`
    // are dropped, and only the function names are kept.
    std::vector<XrTestCall> records(calls(0, nullptr, 0));
    calls(0, records.data(), uint32_t(records.size()));
    std::vector<std::string> names;
    for (size_t i = first; i < records.size(); ++i) names.push_back(records[i].function);
    return names;
}

std::vector<XrTestBinding> XrRuntime::bindings(const char* profile) const {
    std::vector<XrTestBinding> list(suggestedBindings(profile, nullptr, 0));
    suggestedBindings(profile, list.data(), uint32_t(list.size()));
    return list;
}

std::vector<XrTestHaptic> XrRuntime::hapticPulses() const {
    std::vector<XrTestHaptic> list(haptics(nullptr, 0));
    haptics(list.data(), uint32_t(list.size()));
    return list;
}

std::vector<XrSwapchain> XrRuntime::liveSwapchains() const {
    std::vector<XrSwapchain> list(swapchains(nullptr, 0));
    swapchains(list.data(), uint32_t(list.size()));
    return list;
}

} // namespace lumtar::test
