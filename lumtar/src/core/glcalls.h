#pragma once
// A layer over the GL entry points the engine loaded. Installed, it puts a function of its own in
// every entry point pointer, so each call the engine (or anything else calling through the
// pointers) makes is shown to an observer, with its arguments, before and after it goes on to the
// driver. Benchmarks count calls per frame and time the driver with it; tests check what a frame
// asks of GL. Nothing in the engine installs it.
//
// Main thread only, like every GL call.

#include "lumtar/core/gl.h"

#include <cstdint>

namespace lumtar {

// One argument of a call: integers and enums widened, floating-point values as doubles, pointers
// as they were passed (valid only while the observer runs).
struct GLCallArgument {
    enum Kind : uint8_t { Integer, Real, Pointer };
    Kind kind = Integer;
    union {
        int64_t integer = 0;
        double real;
        const void* pointer;
    };
};

struct GLCall {
    static constexpr int MaxArguments = 12;
    int entry = 0;              // the entry point's index (getGLEntryName)
    const char* name = nullptr; // "glDrawElements"
    int argumentCount = 0;
    GLCallArgument arguments[MaxArguments];

    int64_t integer(int i) const { return arguments[i].integer; }
    double real(int i) const { return arguments[i].real; }
    const void* pointer(int i) const { return arguments[i].pointer; }
};

class GLCallObserver {
public:
    virtual ~GLCallObserver() = default;
    // Before the driver sees the call.
    virtual void before(const GLCall& call) = 0;
    // After the driver returned.
    virtual void after(const GLCall&) {}
};

// Puts the layer over every loaded entry point, showing calls to the observer until it is
// removed. False, changing nothing, when a layer is in place already or nothing is loaded.
bool installGLCallLayer(GLCallObserver* observer);
// Gives the entry points back their driver functions.
void removeGLCallLayer();

// The entry points, in the order of LUMTAR_GL_ENTRY_POINTS.
int getGLEntryCount();
const char* getGLEntryName(int entry);
// The index of an entry point's name; -1 when the engine loads none of that name.
int findGLEntry(const char* name);

} // namespace lumtar
