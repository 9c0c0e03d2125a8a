#pragma once
// The class properties a widget's initialise reads: attribute name to text value, looked up with
// get(name, fallback). The values belong to whoever filled the map (the gui file reader points
// them into its XML elements) and live only during the call; a widget copies what it keeps.

#include "lumtar/core/hashmap.h"

namespace gui {

class PropertyMap : public lumtar::HashMap<const char*> {};

} // namespace gui
