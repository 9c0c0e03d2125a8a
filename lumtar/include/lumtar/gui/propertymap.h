#pragma once
// The class properties a widget's initialise reads: attribute name to text value, looked up with
// get(name, fallback). The values belong to whoever filled the map (the gui file reader points
// them into its XML elements) and live only during the call; a widget copies what it keeps.

#include "lumtar/core/hashmap.h"

namespace gui {

class PropertyMap : public lumtar::HashMap<const char*> {
public:
    // The property's text; null when the map has none of that name.
    const char* getText(const char* name) const;
    // The property as a decimal integer, read as atoi does and saturated to 32 bits; the fallback
    // when absent.
    int getInt(const char* name, int fallback) const;
    // The property as a decimal number; the fallback when absent or not a finite number, so that
    // no file can put an infinity or a NaN into a widget's arithmetic.
    float getFloat(const char* name, float fallback) const;
};

} // namespace gui
