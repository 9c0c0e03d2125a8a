#pragma once
// A hand controller read through the OpenXR component's actions, as a joystick of the input:
// axes 0 to 5 the thumbstick x and y, trigger, grip and trackpad x and y (-100000 to 100000),
// buttons 0 to 5 a, b, thumbstick press, trackpad touch, trackpad press and system.
//
// It reads what the session synchronised last, so its values hold while the headset is not
// focused, and once the component's session is gone it reads nothing more.

#include "lumtar/core/joystick.h"

#include <memory>

namespace vr {
struct Actions;
}

class XRController : public lumtar::Joystick {
public:
    static constexpr int32_t AxisMaximum = 100000;

    // hand: 0 left, 1 right.
    XRController(std::shared_ptr<const vr::Actions> actions, int hand);

    // A haptic pulse on the hand: duration in nanoseconds, frequency in Hz, amplitude 0 to 1.
    void vibrate(uint32_t duration, float frequency, float amplitude) override;
    bool update() override;

    int32_t hand = 0;

private:
    std::shared_ptr<const vr::Actions> actions;
};
