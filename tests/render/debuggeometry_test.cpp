// Debug line figures without drawing: the vertices each figure adds.
#include "lumtar/render/debuggeometry.h"

#include "support/capture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

using namespace lumtar;

namespace {

// Reads the position of vertex i as a vec3; i has to be below the number of vertices added so far,
// since the index goes straight into getVertices().
vec3 at(const DebugLines& lines, int i) {
    const float* p = lines.getVertices()[size_t(i)].position;
    return {p[0], p[1], p[2]};
}

// Compares component by component within 1e-5, for points that come from sines and cosines and so
// would fail an exact vec3 comparison.
void expectNear(const vec3& a, const vec3& b) {
    EXPECT_NEAR(a.x, b.x, 1e-5f);
    EXPECT_NEAR(a.y, b.y, 1e-5f);
    EXPECT_NEAR(a.z, b.z, 1e-5f);
}

} // namespace

// Each figure is counted in vertices, two per segment. For example, a strip through 4 points is 3
// segments, so 6 vertices. A strip of 1 point has no segment, so 0. A circle of 8 is 8 segments,
// so 16. Every box form draws 12 edges, so 24. Arcs add one segment per step they are given, and
// none when the two arms point the same way.
TEST(DebugLines, EachFigureAddsItsSegments) {
    const vec3 points[4] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
    const float bounds[6] = {0, 0, 0, 1, 2, 3};
    const Quaternion turn = Quaternion::fromAxisAngle({0, 1, 0}, 0.5f);
    const Matrix moved = Matrix::translation({5, 0, 0});
    struct Case {
        const char* name;
        std::function<void(DebugLines&)> draw;
        int vertices;
    } cases[] = {
        {"line",
         [](DebugLines& l) {
             l.line({0, 0, 0}, {1, 1, 1}, 1);
         },
         2},
        {"ray",
         [](DebugLines& l) {
             l.ray({0, 0, 0}, {1, 1, 1}, 1);
         },
         2},
        {"lines", [&](DebugLines& l) { l.lines(4, points, 1); }, 4},
        {"strip of 4", [&](DebugLines& l) { l.lineStrip(4, points, 1); }, 6},
        {"strip of 1", [&](DebugLines& l) { l.lineStrip(1, points, 1); }, 0},
        {"marker",
         [](DebugLines& l) {
             l.marker({0, 0, 0}, 1, 1);
         },
         6},
        {"rotation cross",
         [&](DebugLines& l) {
             l.rotationCross({0, 0, 0}, turn, 1);
         },
         6},
        {"axes", [&](DebugLines& l) { l.axes(moved, 2); }, 6},
        {"circle of 8",
         [](DebugLines& l) {
             l.circle({0, 0, 0}, {0, 1, 0}, 2, 8, 1);
         },
         16},
        {"box from bounds", [&](DebugLines& l) { l.box(bounds, 1); }, 24},
        {"box under a matrix", [&](DebugLines& l) { l.box(bounds, moved, 1); }, 24},
        {"box turned and moved", [&](DebugLines& l) { l.box(bounds, vec3(1, 0, 0), turn, 1); }, 24},
        {"box of half extents", [](DebugLines& l) { l.box(vec3(1, 1, 1), vec3(0, 0, 0), 1); }, 24},
        {"turned box of half extents", [&](DebugLines& l) { l.box(vec3(1, 1, 1), vec3(0, 0, 0), turn, 1); },
         24},
        {"box of half extents under a matrix", [&](DebugLines& l) { l.box(vec3(1, 1, 1), moved, 1); }, 24},
        {"arc of 2",
         [](DebugLines& l) {
             l.arc({0, 0, 0}, {1, 0, 0}, {0, 1, 0}, 2, 1);
         },
         2},
        {"arc of 5",
         [](DebugLines& l) {
             l.arc({0, 0, 0}, {1, 0, 0}, {0, 2, 0}, 5, 1);
         },
         10},
        {"arc half way round",
         [](DebugLines& l) {
             l.arc({0, 0, 0}, {1, 0, 0}, {-1, 0, 0}, 4, 1);
         },
         8},
        {"arc without a turn",
         [](DebugLines& l) {
             l.arc({0, 0, 0}, {1, 0, 0}, {2, 0, 0}, 4, 1);
         },
         0},
        {"arrow",
         [](DebugLines& l) {
             l.arrow({0, 0, 0}, {0, 0, 5}, 1);
         },
         10},
        {"capsule",
         [](DebugLines& l) {
             l.capsule({0, 0, 0}, {0, 2, 0}, 1, 8, 1, 0);
         },
         40},
        {"capsule with caps",
         [](DebugLines& l) {
             l.capsule({0, 0, 0}, {0, 2, 0}, 1, 16, 1, 1);
         },
         136},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets fresh lines with no manager, so vertices collect in getVertices() and the
        // test runs with no GL context.
        DebugLines lines(nullptr, DebugLines::Frame, false);
        c.draw(lines);
        EXPECT_EQ(int(lines.getVertices().size()), c.vertices);
    }
}

TEST(DebugLines, FiguresLieWhereTheyAreAsked) {
    DebugLines lines(nullptr, DebugLines::Static, false);
    const float bounds[6] = {0, 0, 0, 1, 2, 3};
    // The bounds run from (0,0,0) to (1,2,3): the first edge starts at the low corner and the last
    // vertex is the high corner. A packed colour comes back as its three bytes in order, with
    // alpha set to 0xff.
    lines.box(bounds, 0x123456);
    EXPECT_EQ(at(lines, 0), vec3(0, 0, 0));
    EXPECT_EQ(at(lines, 1), vec3(1, 0, 0));
    EXPECT_EQ(at(lines, 23), vec3(1, 2, 3));
    const uint8_t* colour = lines.getVertices()[0].colour;
    EXPECT_EQ(std::vector<int>(colour, colour + 4), (std::vector<int>{0x12, 0x34, 0x56, 0xff}));

    // The axes run from the matrix's origin in red, green and blue.
    DebugLines axes(nullptr, DebugLines::Static, false);
    // Translated to x = 5 with length 2, the second axis ends at (5,2,0). Vertex 4 starts the
    // third axis, which is blue with no red.
    axes.axes(Matrix::translation({5, 0, 0}), 2);
    EXPECT_EQ(at(axes, 0), vec3(5, 0, 0));
    EXPECT_EQ(at(axes, 3), vec3(5, 2, 0));
    EXPECT_EQ(axes.getVertices()[4].colour[2], 0xff);
    EXPECT_EQ(axes.getVertices()[4].colour[0], 0);

    // A circle's points on its radius, in the plane across its normal, closed.
    DebugLines circle(nullptr, DebugLines::Static, false);
    // Twelve steps give 24 vertices. Each one is 2 from the centre with no z offset, because the
    // normal is z. The first and last vertices meet, so the loop is closed.
    circle.circle({1, 2, 3}, {0, 0, 1}, 2, 12, 1);
    for (int i = 0; i < 24; ++i) {
        const vec3 p = at(circle, i) - vec3(1, 2, 3);
        EXPECT_NEAR(length(p), 2, 1e-5f);
        EXPECT_NEAR(p.z, 0, 1e-5f);
    }
    expectNear(at(circle, 0), at(circle, 23));

    // An arc from c + a to c + b, blending the lengths, through the quarter turn.
    DebugLines arc(nullptr, DebugLines::Static, false);
    // Four steps give 8 vertices. The arc starts at c + a = (3,1,1) and ends at c + b = (1,5,1),
    // staying in the plane z = 1. Each segment starts where the one before it ended, which is why
    // vertex 1 equals vertex 2.
    arc.arc({1, 1, 1}, {2, 0, 0}, {0, 4, 0}, 4, 1);
    expectNear(at(arc, 0), vec3(3, 1, 1));
    expectNear(at(arc, 7), vec3(1, 5, 1));
    for (int i = 1; i < 7; ++i) EXPECT_NEAR(at(arc, i).z, 1, 1e-5f);
    expectNear(at(arc, 1), at(arc, 2));
    // A half turn still ends where it is asked.
    DebugLines half(nullptr, DebugLines::Static, false);
    // Opposite arms leave the turn's plane open, yet the arc of 6 steps still ends at b after 12
    // vertices. The radius check is looser, at 1e-4.
    half.arc({0, 0, 0}, {1, 0, 0}, {-1, 0, 0}, 6, 1);
    expectNear(at(half, 11), vec3(-1, 0, 0));
    for (int i = 0; i < 12; ++i) EXPECT_NEAR(length(at(half, i)), 1, 1e-4f);

    // The arrow's head points back from its tip.
    DebugLines arrow(nullptr, DebugLines::Static, false);
    // Vertices 2, 4, 6 and 8 sit at the tip (0,0,5), and each is paired with a point at z = 4, one
    // unit back along the shaft.
    arrow.arrow({0, 0, 0}, {0, 0, 5}, 1);
    for (int i = 2; i < 10; i += 2) {
        EXPECT_EQ(at(arrow, i), vec3(0, 0, 5));
        EXPECT_NEAR(at(arrow, i + 1).z, 4, 1e-5f);
    }
}

TEST(DebugLines, WithoutAManagerTheyAreReportedAndNeverDrawn) {
    // Needs no global manager left by another test. The one-argument constructor then prints the
    // report exactly once.
    ASSERT_EQ(DebugGeometryManager::instance, nullptr);
    test::CaptureStdout capture;
    DebugLines lines(DebugLines::Frame);
    lines.line({0, 0, 0}, {1, 0, 0}, 1);
    EXPECT_EQ(capture.stop(), "Debug Error: DebugGeometryManager does not exist\n");
}
