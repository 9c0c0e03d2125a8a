#pragma once
// The editors' list panes grow with their rows. An expanded gui::CollapsePane's client stretches
// with the pane both ways, which keeps the pane's own autosize from ever changing its size; the
// panels that fill such a pane row by row fit it to what its client's layout needs instead.

#include "lumtar/gui/layout.h"
#include "lumtar/gui/tabbedpane.h"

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

} // namespace editor
