#pragma once
// A game controller as the engine sees it: up to six axes with their raw ranges and a dead zone,
// up to 32 buttons with their changes at the last poll, and a point-of-view hat. The root class
// polls a system joystick; other controllers (the VR ones) derive from it and override update.

#include "lumtar/core/math.h"

#include <cstdint>
#include <vector>

namespace lumtar {

class Joystick {
public:
    static constexpr int MaxAxes = 6;
    static constexpr int MaxButtons = 32;

    // Axes beyond six and buttons beyond 32 are not kept.
    Joystick(int axisCount, int buttonCount);
    virtual ~Joystick();
    Joystick(const Joystick&) = delete;
    Joystick& operator=(const Joystick&) = delete;

    // A haptic pulse; nothing for a desktop controller.
    virtual void vibrate(uint32_t duration, float frequency, float amplitude) {
        (void)duration, (void)frequency, (void)amplitude;
    }
    // Polls the device; a failed poll keeps the previous state. Always true.
    virtual bool update();

    bool isButtonDown(int button) const { return validButton(button) && (buttonBits >> button & 1u); }
    // Went down or up at the last poll.
    bool isButtonPressed(int button) const {
        return validButton(button) && (buttonBits & changedBits) >> button & 1u;
    }
    bool isButtonReleased(int button) const {
        return validButton(button) && (~buttonBits & changedBits) >> button & 1u;
    }
    // -1 to 1: the middle dead-zone fraction of each half range reads 0, the rest is scaled to
    // reach exactly 1 and -1 at the ends. 0 for an axis it does not have.
    float getAxis(int axis) const;
    int getAxisRaw(int axis) const { return validAxis(axis) ? values[axis] : 0; }
    // The hat direction: x +1 right, -1 left; y +1 forward, -1 backward; (0, 0) centred.
    Point getHat() const { return Point(hatX, hatY); }
    void setDeadZone(float value) { deadZone = value; }
    // (min, max) of the first n axes, two ints each.
    void getAxisRanges(int n, int32_t* out) const;
    void setAxisRanges(int n, const int32_t* in);

    // The poll's hat from a direction in hundredths of a degree clockwise from forward; above
    // 36000 is centred.
    void setHatFromAngle(uint32_t hundredths);

    int32_t index = -1; // in the input's joystick list
    char name[128] = {};
    int32_t axisCount = 0;
    int32_t buttonCount = 0;
    std::vector<int32_t> ranges; // min, max per axis
    float deadZone = 0.1f;
    std::vector<int32_t> values; // raw positions
    uint32_t buttonBits = 0;
    uint32_t changedBits = 0;
    int32_t hatX = 0, hatY = 0;
    int32_t systemId = -1;  // the system's joystick, -1 for none
    void* device = nullptr; // the open system joystick

private:
    bool validAxis(int axis) const { return axis >= 0 && axis < axisCount; }
    static bool validButton(int button) { return button >= 0 && button < MaxButtons; }
};

} // namespace lumtar
