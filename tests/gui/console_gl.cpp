// The console's band drawn on a real context: it hangs from the top of the window with the input
// line at its bottom edge and the newest output lines above it, and draws nothing while closed.
#include "lumtar/gui/console.h"

#include "support/capture.h"
#include "support/fakeinput.h"
#include "support/fixedfont.h"
#include "support/glcontext.h"
#include "support/guicanvas.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

using namespace lumtar;
using namespace lumtar::test;

namespace {

constexpr int ScanBackquote = 0x29;

TEST(ConsoleDrawing, TheBandShowsTheInputLineAndTheNewestLines) {
    LUMTAR_REQUIRE_GL();
    FakeInput fake(64, 64);
    GuiCanvas canvas(64, 64);
    CaptureStdout log;
    std::unique_ptr<gui::Font> font = makeFixedFont(16, 8, 16, true);
    Console console(font.get(), Point(64, 48), 32);

    canvas.clear(Green);
    console.draw();
    EXPECT_EQ(canvas.pixel(3, 8), Green); // closed

    fake.next();
    fake.press(ScanBackquote);
    console.update();
    for (int i = 0; i < 2; ++i) {
        fake.next();
        console.update();
    }
    ASSERT_EQ(console.getHeight(), 48);
    console.print("oldest\nolder\n new\n");
    canvas.clear(Green);
    console.draw();
    // Rows 8 (older), 24 (" new", a blank first), 40 (the prompt "] " and the caret at 16) on the
    // band's shade, 56 below the band.
    const std::string rows = canvas.picture(gui::Rect(0, 8, 20, 1), primaries) +
                             canvas.picture(gui::Rect(0, 24, 20, 1), primaries) +
                             canvas.picture(gui::Rect(0, 40, 20, 1), primaries) +
                             canvas.picture(gui::Rect(0, 56, 20, 1), primaries);
    EXPECT_EQ(rows, "WWWWWWW?WWWWWWW?WWWW\n"
                    "????????WWWWWWW?WWWW\n"
                    "WWWWWWW?????????W???\n"
                    "GGGGGGGGGGGGGGGGGGGG\n");
}

} // namespace
