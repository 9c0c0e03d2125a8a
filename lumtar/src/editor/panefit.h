#pragma once
// The editors' list panes grow with their rows. An expanded gui::CollapsePane's client stretches
// with the pane both ways, which keeps the pane's own autosize from ever changing its size; the
// panels that fill such a pane row by row fit it to what its client's layout needs instead, and
// tell the number of rows in the pane's "info" label.

#include "lumtar/gui/label.h"
#include "lumtar/gui/layout.h"
#include "lumtar/gui/tabbedpane.h"

#include <cstdio>

namespace editor {

// Makes an expanded collapse pane with a separate, laid-out client as tall as its rows need;
// anything else stays as it is.
inline void fitPane(gui::Widget* widget) {
    auto* pane = cast<gui::CollapsePane>(widget);
    if (!pane || !pane->isExpanded()) return;
    gui::Widget* client = pane->getClient();
    gui::Layout* layout = client->getLayout();
    if (client == pane || !layout) return;
    const int inner = layout->getMinimumSize(client, lumtar::Point()).y;
    pane->setSize(pane->getWidth(), inner + pane->getHeight() - client->getHeight());
}

// The rows of a list pane: its public children.
inline int rowCount(const gui::Widget* list) {
    int count = 0;
    while (list && list->getWidget(count)) ++count;
    return count;
}

// The list pane's "info" label reads "Empty", "1 Item" or "<n> Items".
inline void showRowCount(gui::Widget* list) {
    auto* info = list ? list->getTemplateWidget<gui::Label>("info") : nullptr;
    if (!info) return;
    const int count = rowCount(list);
    char text[32];
    if (count == 0)
        std::snprintf(text, sizeof text, "Empty");
    else if (count == 1)
        std::snprintf(text, sizeof text, "1 Item");
    else
        std::snprintf(text, sizeof text, "%d Items", count);
    info->setCaption(text);
}

} // namespace editor
