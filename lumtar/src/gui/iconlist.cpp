// gui::IconList: named icon rectangles of one image.

#include "lumtar/gui/iconlist.h"

#include <cstring>

namespace gui {

namespace {

// Copies at most NameSize - 1 bytes and always ends the field with a zero, since strncpy leaves a
// truncated copy unterminated; a null name is stored as empty.
void copyName(char (&field)[IconList::Icon::NameSize], const char* name) {
    std::strncpy(field, name ? name : "", sizeof field - 1);
    field[sizeof field - 1] = 0;
}

} // namespace

// Duplicate names are accepted; the returned index is the icon's position, which a later removal
// of an earlier icon shifts down by one.
int IconList::addIcon(const char* name, const Rect& rect) {
    Icon& icon = icons.emplace_back();
    copyName(icon.name, name);
    icon.rect = rect;
    return int(icons.size()) - 1;
}

// Linear search; with duplicate names the first, lowest index wins.
int IconList::find(const char* name) const {
    if (!name) return -1;
    for (size_t i = 0; i < icons.size(); ++i)
        if (std::strcmp(icons[i].name, name) == 0) return int(i);
    return -1;
}

const IconList::Icon* IconList::getIcon(int index) const {
    return index >= 0 && index < size() ? &icons[size_t(index)] : nullptr;
}

const Rect& IconList::getRect(int index) const {
    // An out-of-range index yields this shared empty rect, so the returned reference stays valid.
    static const Rect none;
    const Icon* icon = getIcon(index);
    return icon ? icon->rect : none;
}

void IconList::setRect(int index, const Rect& rect) {
    if (index >= 0 && index < size()) icons[size_t(index)].rect = rect;
}

void IconList::setName(int index, const char* name) {
    if (index >= 0 && index < size()) copyName(icons[size_t(index)].name, name);
}

void IconList::remove(int index) {
    if (index >= 0 && index < size()) icons.erase(icons.begin() + index);
}

} // namespace gui
