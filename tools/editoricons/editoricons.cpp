// Draws the editor's icon sheets: editoricons <output folder> writes "editoricons.png" (the
// toolbar's 16 x 16 icons), "asseticons.png" (the asset browser's 64 x 64 tiles) and "audio.png"
// (the audio editor's 16 x 16 icons) there. The engine compiles them into the program, so this
// runs before the engine is built and stands alone: its own small rasteriser and PNG writer over
// zlib.

#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

struct Colour {
    uint8_t r, g, b, a;
};

class Sheet {
public:
    Sheet(int width, int height) : width(width), height(height), pixels(size_t(width) * height * 4, 0) {}

    void set(int x, int y, Colour c) {
        if (x < 0 || y < 0 || x >= width || y >= height) return;
        uint8_t* p = &pixels[(size_t(y) * width + x) * 4];
        p[0] = c.r, p[1] = c.g, p[2] = c.b, p[3] = c.a;
    }
    // Every pixel whose centre lies inside.
    template <typename Inside> void fill(int x0, int y0, int x1, int y1, Colour c, Inside inside) {
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x)
                if (inside(float(x) + 0.5f, float(y) + 0.5f)) set(x, y, c);
    }
    void rect(int x, int y, int w, int h, Colour c) {
        fill(x, y, x + w, y + h, c, [](float, float) { return true; });
    }
    void disc(float cx, float cy, float radius, Colour c) {
        fill(int(cx - radius), int(cy - radius), int(cx + radius) + 1, int(cy + radius) + 1, c,
             [=](float x, float y) { return (x - cx) * (x - cx) + (y - cy) * (y - cy) <= radius * radius; });
    }
    void ring(float cx, float cy, float outer, float inner, Colour c) {
        fill(int(cx - outer), int(cy - outer), int(cx + outer) + 1, int(cy + outer) + 1, c,
             [=](float x, float y) {
                 const float d = (x - cx) * (x - cx) + (y - cy) * (y - cy);
                 return d <= outer * outer && d >= inner * inner;
             });
    }
    // A convex polygon, corners in either turning order.
    void polygon(std::vector<std::pair<float, float>> corners, Colour c) {
        float x0 = 1e9f, y0 = 1e9f, x1 = -1e9f, y1 = -1e9f;
        for (auto [x, y] : corners)
            x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
        fill(int(x0), int(y0), int(x1) + 1, int(y1) + 1, c, [&](float x, float y) {
            int sign = 0;
            for (size_t i = 0; i < corners.size(); ++i) {
                auto [ax, ay] = corners[i];
                auto [bx, by] = corners[(i + 1) % corners.size()];
                const float side = (bx - ax) * (y - ay) - (by - ay) * (x - ax);
                const int s = side > 0 ? 1 : side < 0 ? -1 : 0;
                if (s != 0 && sign != 0 && s != sign) return false;
                if (s != 0) sign = s;
            }
            return true;
        });
    }
    // A segment of the given thickness.
    void line(float ax, float ay, float bx, float by, float thickness, Colour c) {
        const float dx = bx - ax, dy = by - ay, length = std::sqrt(dx * dx + dy * dy);
        const float nx = -dy / length * thickness / 2, ny = dx / length * thickness / 2;
        polygon({{ax + nx, ay + ny}, {bx + nx, by + ny}, {bx - nx, by - ny}, {ax - nx, ay - ny}}, c);
    }

    bool save(const std::string& path) const;

private:
    int width, height;
    std::vector<uint8_t> pixels;
};

void putBig(std::string& out, uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) out += char(value >> shift & 0xFF);
}

void chunk(std::string& out, const char* type, const std::string& data) {
    putBig(out, uint32_t(data.size()));
    const std::string body = type + data;
    out += body;
    putBig(out, uint32_t(crc32(0, reinterpret_cast<const Bytef*>(body.data()), uInt(body.size()))));
}

bool Sheet::save(const std::string& path) const {
    std::string rows;
    for (int y = 0; y < height; ++y) {
        rows += '\0';
        rows.append(reinterpret_cast<const char*>(&pixels[size_t(y) * width * 4]), size_t(width) * 4);
    }
    uLongf packedSize = compressBound(uLong(rows.size()));
    std::string packed(packedSize, '\0');
    if (compress2(reinterpret_cast<Bytef*>(packed.data()), &packedSize,
                  reinterpret_cast<const Bytef*>(rows.data()), uLong(rows.size()), 9) != Z_OK)
        return false;
    packed.resize(packedSize);

    std::string header;
    putBig(header, uint32_t(width));
    putBig(header, uint32_t(height));
    header += std::string("\x08\x06\x00\x00\x00", 5); // 8-bit RGBA, no interlace
    std::string file = "\x89PNG\r\n\x1a\n";
    chunk(file, "IHDR", header);
    chunk(file, "IDAT", packed);
    chunk(file, "IEND", "");
    FILE* out = std::fopen(path.c_str(), "wb");
    if (!out) return false;
    const bool written = std::fwrite(file.data(), 1, file.size(), out) == file.size();
    return std::fclose(out) == 0 && written;
}

constexpr Colour White{245, 245, 245, 255}, Grey{150, 150, 160, 255}, Dark{60, 64, 72, 255};
constexpr Colour Amber{230, 180, 90, 255}, AmberDark{190, 140, 60, 255}, Blue{90, 150, 230, 255};
constexpr Colour Green{110, 190, 110, 255}, Red{220, 90, 80, 255}, Sky{120, 180, 235, 255};

// The toolbar sheet, 64 x 96: "browser" (0, 48), "compositor" (16, 48), "scene" (32, 48),
// "renderdoc" (48, 48) and "audio" (0, 32), 16 x 16 each; the layout viewer's "node" (0, 0) and
// "drawable" (16, 0) and its gizmo buttons "move" (0, 16), "rotate" (16, 16), "scale" (32, 16),
// "global" (48, 16), "parent" (32, 0) and "local" (48, 0).
Sheet drawEditorIcons() {
    Sheet sheet(64, 96);
    // node: a dot with two branches
    sheet.disc(4, 4, 2.5f, White);
    sheet.line(4, 4, 12, 4, 1.2f, Grey);
    sheet.line(4, 4, 4, 12, 1.2f, Grey);
    sheet.disc(12, 12, 2.5f, Grey);
    // drawable: a triangle
    sheet.polygon({{24, 2}, {30, 14}, {18, 14}}, Blue);
    // parent: a big box holding a small one
    sheet.rect(33, 2, 12, 12, Grey);
    sheet.rect(38, 7, 5, 5, White);
    // local: axes turned with the object
    sheet.line(50, 12, 60, 6, 1.5f, Red);
    sheet.line(50, 12, 54, 2, 1.5f, Green);
    // move: two crossed arrows
    sheet.line(2, 24, 14, 24, 1.5f, White);
    sheet.line(8, 18, 8, 30, 1.5f, White);
    sheet.polygon({{14.5f, 24}, {11, 21}, {11, 27}}, White);
    sheet.polygon({{8, 17.5f}, {5, 21}, {11, 21}}, White);
    // rotate: a ring with an arrowhead
    sheet.ring(24, 24, 6, 4.5f, White);
    sheet.polygon({{27, 16}, {31, 19}, {26, 21}}, White);
    // scale: a box on an axis
    sheet.line(34, 30, 44, 20, 1.5f, White);
    sheet.rect(42, 17, 5, 5, White);
    // global: a globe
    sheet.ring(56, 24, 6.5f, 5.5f, Blue);
    sheet.rect(50, 23, 12, 1, Blue);
    sheet.rect(55, 18, 1, 12, Blue);
    // browser: four tiles
    for (int i = 0; i < 4; ++i) sheet.rect(1 + (i % 2) * 8, 49 + (i / 2) * 8, 6, 6, i == 0 ? Amber : White);
    // compositor: two boxes joined by a link
    sheet.rect(17, 50, 5, 5, Blue);
    sheet.rect(26, 57, 5, 5, Blue);
    sheet.line(21.5f, 52.5f, 27.5f, 59.5f, 1.5f, White);
    // scene: a cube seen from a corner
    sheet.polygon({{40, 50}, {46, 53}, {40, 56}, {34, 53}}, White);
    sheet.polygon({{34, 53}, {40, 56}, {40, 63}, {34, 60}}, Grey);
    sheet.polygon({{40, 56}, {46, 53}, {46, 60}, {40, 63}}, Dark);
    // renderdoc: a ring with a dot
    sheet.ring(56, 56, 7, 5, Red);
    sheet.disc(56, 56, 2, Red);
    // audio: a note
    sheet.disc(5, 43, 3, White);
    sheet.rect(7, 34, 2, 9, White);
    sheet.line(8, 34.5f, 13, 37, 2, White);
    return sheet;
}

// The asset sheet, 256 x 128, 64 x 64 icons in this order: "folder", "cube", "page", "sphere",
// "sound", "image".
Sheet drawAssetIcons() {
    Sheet sheet(256, 128);
    // folder
    sheet.rect(6, 14, 22, 8, AmberDark);
    sheet.rect(6, 20, 52, 34, Amber);
    // cube
    sheet.polygon({{96, 8}, {120, 20}, {96, 32}, {72, 20}}, White);
    sheet.polygon({{72, 20}, {96, 32}, {96, 58}, {72, 46}}, Grey);
    sheet.polygon({{96, 32}, {120, 20}, {120, 46}, {96, 58}}, Dark);
    // page with a folded corner and lines
    sheet.polygon({{142, 6}, {174, 6}, {186, 18}, {186, 58}, {142, 58}}, White);
    sheet.polygon({{174, 6}, {186, 18}, {174, 18}}, Grey);
    for (int line = 0; line < 5; ++line) sheet.rect(148, 26 + line * 6, 32, 2, Grey);
    // sphere, lit from the top left
    sheet.disc(224, 32, 26, Dark);
    sheet.disc(221, 29, 22, Grey);
    sheet.disc(216, 24, 12, White);
    // sound: two waves (the right halves of rings) and a speaker
    sheet.ring(30, 96, 14, 11, White);
    sheet.ring(30, 96, 22, 19, Grey);
    sheet.rect(0, 64, 34, 64, {0, 0, 0, 0});
    sheet.rect(8, 88, 10, 16, White);
    sheet.polygon({{18, 88}, {30, 78}, {30, 114}, {18, 104}}, White);
    // image: sky, sun and hills in a frame
    sheet.rect(68, 72, 56, 48, White);
    sheet.rect(71, 75, 50, 42, Sky);
    sheet.disc(110, 85, 5, Amber);
    sheet.polygon({{71, 117}, {90, 92}, {108, 117}}, Green);
    sheet.polygon({{96, 117}, {110, 100}, {121, 112}, {121, 117}}, Green);
    return sheet;
}

// The audio editor's sheet, 64 x 48, 16 x 16 icons in rows of four: "mixer", "sound", "folder",
// "random"; "sequence", "switch", "attenuation", "variable"; "event", "delete", "play", "stop".
Sheet drawAudioIcons() {
    Sheet sheet(64, 48);
    // mixer: three faders
    for (int i = 0; i < 3; ++i) {
        sheet.rect(3 + i * 5, 2, 1, 12, Grey);
        sheet.rect(1 + i * 5, 4 + i * 3, 5, 3, White);
    }
    // sound: a speaker
    sheet.rect(18, 6, 4, 5, White);
    sheet.polygon({{22, 6}, {27, 2}, {27, 14}, {22, 11}}, White);
    sheet.line(29, 5, 30, 11, 1.2f, Grey);
    // folder
    sheet.rect(33, 3, 6, 3, AmberDark);
    sheet.rect(33, 5, 14, 9, Amber);
    // random: a die
    sheet.rect(49, 2, 12, 12, White);
    for (auto [x, y] : {std::pair{52.5f, 5.5f}, {55.5f, 8.5f}, {58.5f, 11.5f}}) sheet.disc(x, y, 1.2f, Dark);
    // sequence: three steps
    for (int i = 0; i < 3; ++i) sheet.rect(1 + i * 5, 26 - i * 4, 4, 4 + i * 4, Blue);
    // switch: a lever between two points
    sheet.disc(19, 24, 2, White);
    sheet.disc(29, 19, 2, Green);
    sheet.disc(29, 29, 2, Grey);
    sheet.line(19, 24, 29, 19, 1.5f, White);
    // attenuation: rings fading outward
    sheet.disc(40, 24, 2, White);
    sheet.ring(40, 24, 5, 4, Grey);
    sheet.ring(40, 24, 7.5f, 6.5f, Dark);
    // variable: a knob
    sheet.disc(56, 24, 6, Grey);
    sheet.line(56, 24, 59, 20, 1.5f, White);
    // event: a lightning bolt
    sheet.polygon({{8, 33}, {3, 41}, {7, 41}}, Amber);
    sheet.polygon({{7, 39}, {12, 39}, {6, 47}}, Amber);
    // delete: a cross
    sheet.line(19, 35, 29, 45, 2, Red);
    sheet.line(29, 35, 19, 45, 2, Red);
    // play: a triangle
    sheet.polygon({{36, 34}, {45, 40}, {36, 46}}, Green);
    // stop: a square
    sheet.rect(51, 35, 10, 10, Red);
    return sheet;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: editoricons <output folder>\n");
        return 2;
    }
    const std::string folder = std::string(argv[1]) + "/";
    if (!drawEditorIcons().save(folder + "editoricons.png") ||
        !drawAssetIcons().save(folder + "asseticons.png") || !drawAudioIcons().save(folder + "audio.png")) {
        std::fprintf(stderr, "editoricons: cannot write into %s\n", argv[1]);
        return 1;
    }
    return 0;
}
