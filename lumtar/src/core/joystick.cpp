// Joysticks: buttons, axes with their dead zone, and the hat.
#include "lumtar/core/joystick.h"

#include <algorithm>

namespace lumtar {

// Counts are clamped to the supported limits, and ranges holds one min,max pair per axis, two
// entries each, starting at -100..100.
Joystick::Joystick(int axes, int buttons)
    : axisCount(std::clamp(axes, 0, MaxAxes)), buttonCount(std::clamp(buttons, 0, MaxButtons)),
      ranges(size_t(axisCount) * 2), values(size_t(axisCount), 0) {
    for (int i = 0; i < axisCount; ++i) {
        ranges[2 * i] = -100;
        ranges[2 * i + 1] = 100;
    }
}

float Joystick::getAxis(int axis) const {
    if (!validAxis(axis)) return 0.0f;
    const int64_t min = ranges[2 * axis], max = ranges[2 * axis + 1], v = values[axis];
    const int64_t half = (max - min) / 2;
    // The live part is each half of the range minus the dead zone. With -100..100 and a deadZone
    // of 0.2: half 100, live 80, upper 20 and lower -20, so v 60 reads (60-20)/80 = 0.5 and v -100
    // reads -1.
    const int64_t live = int64_t(float(half) - float(half) * deadZone);
    // A range without a live part (empty, or all dead zone) reads 0 instead of dividing by zero.
    if (live <= 0) return 0.0f;
    const int64_t upper = max - live, lower = min + live;
    if (v > upper) return float(v - upper) / float(live);
    if (v < lower) return float(v - lower) / float(live);
    return 0.0f;
}

void Joystick::getAxisRanges(int n, int32_t* out) const {
    const int count = std::clamp(n, 0, axisCount);
    // out must have room for 2 x count values, and an n past axisCount copies only the axes that
    // exist.
    std::copy(ranges.begin(), ranges.begin() + 2 * count, out);
}

void Joystick::setAxisRanges(int n, const int32_t* in) {
    const int count = std::clamp(n, 0, axisCount);
    std::copy(in, in + 2 * count, ranges.begin());
}

void Joystick::setHatFromAngle(uint32_t hundredths) {
    if (hundredths > 36000) {
        hatX = hatY = 0;
        return;
    }
    // For example, 4500 gives x 1, y 1 and 13500 gives x 1, y -1, while an angle over 36000
    // centres the hat.
    hatX = hundredths == 0 || hundredths == 18000 ? 0 : hundredths < 18000 ? 1 : -1;
    hatY = hundredths == 9000 || hundredths == 27000 ? 0 : hundredths < 9000 || hundredths > 27000 ? 1 : -1;
}

} // namespace lumtar
