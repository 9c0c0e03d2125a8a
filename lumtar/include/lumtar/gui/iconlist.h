#pragma once
// gui::IconList, named icons cut out of one renderer image: an icon sheet such as the editors'
// toolbar icons. Widgets draw an icon by list and index through Renderer::drawIcon. Roots keep
// their icon lists by name; gui files fill them.

#include "lumtar/gui/geometry.h"

#include <vector>

namespace gui {

class IconList {
public:
    struct Icon {
        static constexpr int NameSize = 64; // with the terminating zero; longer names are cut
        char name[NameSize];
        Rect rect; // in pixels of the image
    };

    // Appends an icon; returns its index.
    int addIcon(const char* name, const Rect& rect);
    // The first icon of that name; -1 when there is none or the name is null.
    int find(const char* name) const;
    int size() const { return int(icons.size()); }
    // Null out of range.
    const Icon* getIcon(int index) const;
    // The icon's rect; an empty rect out of range.
    const Rect& getRect(int index) const;
    // Out-of-range indices are ignored.
    void setRect(int index, const Rect& rect);
    void setName(int index, const char* name);
    void remove(int index);
    void clear() { icons.clear(); }

    // The renderer image the icons are cut from; -1 until one is set.
    int getImage() const { return image; }
    void setImage(int index) { image = index; }

private:
    std::vector<Icon> icons;
    int image = -1;
};

} // namespace gui
