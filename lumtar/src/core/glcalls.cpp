// The call layer over the GL entry points: one wrapper per entry point, made from its pointer
// type, that describes the call to the observer around the driver's function.
#include "core/glcalls.h"

#include <cstring>
#include <type_traits>

namespace lumtar {

namespace {

// One enumerator per entry point, in list order. The value indexes entryNames and slots and is the
// entry reported in each GLCall.
enum Entry : int {
#define LUMTAR_GL_ENTRY(type, name, fetched, version) Entry_##name,
    LUMTAR_GL_ENTRY_POINTS(LUMTAR_GL_ENTRY)
#undef LUMTAR_GL_ENTRY
        EntryCount
};

const char* const entryNames[EntryCount] = {
#define LUMTAR_GL_ENTRY(type, name, fetched, version) #name,
    LUMTAR_GL_ENTRY_POINTS(LUMTAR_GL_ENTRY)
#undef LUMTAR_GL_ENTRY
};

GLCallObserver* observer = nullptr;

// Pointers and floating-point values get their own kinds. Anything else, such as integers and
// enums, is stored as a 64-bit integer under the kind GLCallArgument starts with.
template <typename T> GLCallArgument describe(T value) {
    GLCallArgument argument;
    if constexpr (std::is_pointer_v<T>) {
        argument.kind = GLCallArgument::Pointer;
        argument.pointer = reinterpret_cast<const void*>(value);
    } else if constexpr (std::is_floating_point_v<T>) {
        argument.kind = GLCallArgument::Real;
        argument.real = double(value);
    } else {
        argument.integer = int64_t(value);
    }
    return argument;
}

// Specialised on the entry point's pointer type, so each entry gets its own wrapper and its own
// stored driver function with the same signature.
template <int Index, typename Pointer> struct Layer;

template <int Index, typename Result, typename... Arguments> struct Layer<Index, Result (*)(Arguments...)> {
    static_assert(sizeof...(Arguments) <= GLCall::MaxArguments);
    static inline Result (*driver)(Arguments...) = nullptr;

    // Describes the arguments left to right, then tells the observer before the driver is called
    // and after it returns, both times with the same description. The observer is tested at each
    // step, so with none set the call is only forwarded.
    static Result APIENTRY call(Arguments... arguments) {
        GLCall described;
        described.entry = Index;
        described.name = entryNames[Index];
        described.argumentCount = int(sizeof...(Arguments));
        int i = 0;
        ((described.arguments[i++] = describe(arguments)), ...);
        if (observer) observer->before(described);
        if constexpr (std::is_void_v<Result>) {
            driver(arguments...);
            if (observer) observer->after(described);
        } else {
            Result result = driver(arguments...);
            if (observer) observer->after(described);
            return result;
        }
    }
};

// Each entry point's pointer, its wrapper and where the wrapper keeps the driver's function.
struct Slot {
    void** pointer;
    void* wrapper;
    void** driver;
};

// Built from the same list as Entry, so slot i matches entry i.
const Slot slots[EntryCount] = {
#define LUMTAR_GL_ENTRY(type, name, fetched, version)                                                        \
    {reinterpret_cast<void**>(&name), reinterpret_cast<void*>(&Layer<Entry_##name, type>::call),             \
     reinterpret_cast<void**>(&Layer<Entry_##name, type>::driver)},
    LUMTAR_GL_ENTRY_POINTS(LUMTAR_GL_ENTRY)
#undef LUMTAR_GL_ENTRY
};

bool installed = false;

} // namespace

// Refuses when already installed or when the entry points are not loaded, as a null glCreateShader
// shows. Each current pointer is saved as the driver's function before the wrapper takes its
// place.
bool installGLCallLayer(GLCallObserver* newObserver) {
    if (installed || !glCreateShader) return false;
    for (const Slot& slot : slots) {
        *slot.driver = *slot.pointer;
        // An entry point the driver lacks stays null, as callers test for that.
        if (*slot.pointer) *slot.pointer = slot.wrapper;
    }
    observer = newObserver;
    installed = true;
    return true;
}

void removeGLCallLayer() {
    if (!installed) return;
    // Only pointers still holding the wrapper are restored; any reassigned since installing keep
    // their new value.
    for (const Slot& slot : slots)
        if (*slot.pointer == slot.wrapper) *slot.pointer = *slot.driver;
    observer = nullptr;
    installed = false;
}

int getGLEntryCount() { return EntryCount; }

const char* getGLEntryName(int entry) {
    return entry >= 0 && entry < EntryCount ? entryNames[entry] : nullptr;
}

// Linear search by exact name; a null or unknown name gives -1.
int findGLEntry(const char* name) {
    for (int i = 0; name && i < EntryCount; ++i)
        if (std::strcmp(entryNames[i], name) == 0) return i;
    return -1;
}

} // namespace lumtar
