// Joysticks through SDL's joystick API: detection and polling.
#include "lumtar/core/input.h"
#include "lumtar/core/joystick.h"

#include <SDL.h>
#include <cstdio>
#include <cstring>

namespace lumtar {

namespace {
// SDL's hat position as a direction in hundredths of a degree clockwise from forward.
uint32_t hatAngle(Uint8 hat) {
    // Eight single directions, 4500 apart clockwise from up; right-down (SDL_HAT_RIGHT |
    // SDL_HAT_DOWN) gives 13500.
    switch (hat) {
    case SDL_HAT_UP:
        return 0;
    case SDL_HAT_RIGHTUP:
        return 4500;
    case SDL_HAT_RIGHT:
        return 9000;
    case SDL_HAT_RIGHTDOWN:
        return 13500;
    case SDL_HAT_DOWN:
        return 18000;
    case SDL_HAT_LEFTDOWN:
        return 22500;
    case SDL_HAT_LEFT:
        return 27000;
    case SDL_HAT_LEFTUP:
        return 31500;
    default:
        // Centred and any other bit mix give 65535, the same value update passes when the device
        // has no hat.
        return 65535;
    }
}
} // namespace

Joystick::~Joystick() {
    if (device) SDL_JoystickClose(static_cast<SDL_Joystick*>(device));
}

bool Joystick::update() {
    auto* joystick = static_cast<SDL_Joystick*>(device);
    if (!joystick) return true;
    // Refreshes SDL's state for every open joystick, so the reads below see this poll's values.
    SDL_JoystickUpdate();
    // A detached device keeps its last axis and button values and still reports success.
    if (!SDL_JoystickGetAttached(joystick)) return true;
    for (int i = 0; i < axisCount; ++i) values[i] = SDL_JoystickGetAxis(joystick, i);
    uint32_t bits = 0;
    for (int b = 0; b < buttonCount; ++b)
        if (SDL_JoystickGetButton(joystick, b)) bits |= 1u << b;
    // Each set bit marks a button that went down or up since the last poll: 0b0101 before and
    // 0b0110 now give 0b0011.
    changedBits = buttonBits ^ bits;
    buttonBits = bits;
    setHatFromAngle(SDL_JoystickNumHats(joystick) > 0 ? hatAngle(SDL_JoystickGetHat(joystick, 0)) : 65535);
    return true;
}

int Input::detectJoysticks() {
    // The joystick subsystem starts on first use; if it cannot start, the count of joysticks
    // already listed is returned.
    if (!SDL_WasInit(SDL_INIT_JOYSTICK) && SDL_InitSubSystem(SDL_INIT_JOYSTICK) != 0)
        return int(joysticks.size());
    const int count = SDL_NumJoysticks();
    for (int id = 0; id < count; ++id) {
        SDL_Joystick* device = SDL_JoystickOpen(id);
        if (!device) continue; // nothing answers at this id
        auto* joystick = new Joystick(SDL_JoystickNumAxes(device), SDL_JoystickNumButtons(device));
        joystick->systemId = id;
        joystick->device = device;
        if (const char* name = SDL_JoystickName(device))
            std::strncpy(joystick->name, name, sizeof joystick->name - 1);
        std::printf("Joystick %s: %d axes, %d buttons\n", joystick->name, joystick->axisCount,
                    joystick->buttonCount);
        for (int i = 0; i < joystick->axisCount; ++i) {
            const int32_t min = -32768, max = 32767;
            joystick->ranges[2 * i] = min;
            joystick->ranges[2 * i + 1] = max;
            // SDL's axes span -32768 to 32767, and the start value (-32768 + 32767) / 2 truncates
            // to 0.
            joystick->values[i] = (min + max) / 2;
            std::printf("%d: %d (%d - %d)\n", i, joystick->values[i], min, max);
        }
        addJoystick(joystick, -1);
    }
    return int(joysticks.size());
}

} // namespace lumtar
