// Text rows of a listbox drawn on a real context: each row's text in the skin's font, a selected
// row under a faint fill of the text colour, a row without text only its fill, and nothing below
// the list. The fixed font's glyphs are white bars 7 wide and 16 high, 8 apart.
#include "lumtar/core/gl.h"
#include "lumtar/gui/listbox.h"
#include "lumtar/gui/propertymap.h"
#include "lumtar/gui/root.h"

#include "support/glcontext.h"
#include "support/guicanvas.h"
#include "support/skinnedroot.h"

#include <gtest/gtest.h>

#include <string>

using namespace lumtar;
using namespace lumtar::test;

TEST(ListboxDrawing, TextRowsAndTheSelection) {
    LUMTAR_REQUIRE_GL();
    SkinnedRoot gui(32, 64, true);
    GuiCanvas canvas(32, 64);

    // A list 40 high over rows 16 high: "a", "bb", one holding an int, "c" below the list.
    auto* list = new gui::Listbox();
    list->setSkin(gui.addSkin("clear", {0x00000000})); // draws no background of its own
    gui.root.getRootWidget()->add(list);
    list->initialise(&gui.root, gui::PropertyMap());
    list->setSize(32, 40);
    list->addItem("a", 0);
    list->addItem("bb", 0);
    gui::ListItem number;
    number.setValue(0, gui::Any(7));
    list->addItem(number);
    list->addItem("c", 0);
    list->select(2);
    ASSERT_EQ(list->getItemHeight(), 16);

    canvas.clear();
    gui.root.draw({32, 64});
    const Legend legend{{White, 'W'}, {0xFF303030, 's'}};
    EXPECT_PICTURE(canvas, gui::Rect(0, 0, 18, 1), legend, "WWWWWWW...........\n");
    EXPECT_PICTURE(canvas, gui::Rect(0, 16, 18, 1), legend, "WWWWWWW.WWWWWWW...\n");

    // The selected row without text: only its fill, the text colour at alpha 0x30, cut at the
    // list's bottom edge; the row below is not drawn.
    for (const Point at : {Point(1, 33), Point(30, 39)}) {
        const uint32_t pixel = canvas.pixel(at.x, at.y);
        for (int shift : {0, 8, 16})
            EXPECT_NEAR(int((pixel >> shift) & 0xFF), 0x30, 2) << at.x << "," << at.y;
    }
    std::string nothing;
    for (int row = 40; row < 64; ++row) nothing += "..................\n";
    EXPECT_PICTURE(canvas, gui::Rect(0, 40, 18, 24), legend, nothing);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}
