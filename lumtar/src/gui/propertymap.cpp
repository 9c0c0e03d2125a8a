// Reading the class properties of a gui file widget.

#include "lumtar/gui/propertymap.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>

namespace gui {

// A null name returns null without a lookup, and a missing property returns null too; getInt and
// getFloat turn that null into their fallback.
const char* PropertyMap::getText(const char* name) const {
    if (!name) return nullptr;
    return get(name, static_cast<const char*>(nullptr));
}

int PropertyMap::getInt(const char* name, int fallback) const {
    const char* text = getText(name);
    if (!text) return fallback;
    // Text with no leading digits parses as 0, not the fallback; the clamp on the next line turns
    // "5000000000" into INT32_MAX.
    const long long value = std::strtoll(text, nullptr, 10);
    return value > INT32_MAX ? INT32_MAX : value < INT32_MIN ? INT32_MIN : int(value);
}

float PropertyMap::getFloat(const char* name, float fallback) const {
    const char* text = getText(name);
    if (!text) return fallback;
    const float value = float(std::strtod(text, nullptr));
    return std::isfinite(value) ? value : fallback;
}

} // namespace gui
