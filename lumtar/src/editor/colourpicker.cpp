// The colour picker: its shared image, its parts and their drags.
//
// Colours are kept as red, green, blue and alpha; the wheel and the strips show hue, saturation
// and value, converted both ways by the six-sector rule the wheel's pixels are drawn with.

#include "lumtar/editor/colourpicker.h"
#include "lumtar/gui/iconlist.h"
#include "lumtar/gui/image.h"
#include "lumtar/gui/propertymap.h"
#include "lumtar/gui/renderer.h"
#include "lumtar/gui/root.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace gui {

namespace {

using Colour = lumtar::Colour;

// Builds a colour picker widget from one shared image holding a hue and saturation wheel, a value
// ramp, an alpha ramp and a checker. The image is drawn once per root and registered there.
// initialise cuts the parts out of that image as child images. setColour tints the parts and
// places three markers from the stored colour, and refreshLayout resizes the parts before calling
// setColour again. Presses and moves on the wheel or the strips turn the pointer position into a
// new colour, which changed stores and reports through eventChanged. The wheel's pixels and the
// marker placement use one angle rule, so a colour lands where it was picked.
constexpr float TwoPi = 6.28318530717f;

struct Hsv {
    float hue = 0, saturation = 0, value = 0;
};

// Hue in [0, 1) from the angle of a point seen from the centre: 0 straight down (+y), growing
// toward +x.
float hueAt(float dx, float dy) {
    // atan2 takes dx first, so the angle is measured from +y. Dividing by 2π gives -0.5..0.5, and
    // subtracting the floor wraps negatives: dx = 1, dy = 0 gives 0.25, and dx = -1, dy = 0 gives
    // -0.25, which becomes 0.75.
    float hue = std::atan2(dx, dy) / TwoPi;
    return hue - std::floor(hue);
}

Hsv toHsv(const Colour& colour) {
    // Value is the largest channel and delta the spread. Saturation is delta over value, and any
    // grey (delta 0) keeps saturation 0 and hue 0.
    float value = std::max({colour.r, colour.g, colour.b});
    float delta = value - std::min({colour.r, colour.g, colour.b});
    Hsv hsv{0, delta > 0 ? delta / value : 0, value};
    if (delta > 0) {
        // The largest channel picks the sector pair: red gives -1..1, green 1..3 and blue 3..5.
        // For (1, 0.5, 0) red is largest, so hue = 0.5 / 1 = 0.5, then 0.5 / 6 ≈ 0.083.
        float hue = colour.r == value   ? (colour.g - colour.b) / delta
                    : colour.g == value ? (colour.b - colour.r) / delta + 2
                                        : (colour.r - colour.g) / delta + 4;
        hue /= 6;
        // Wraps a negative result: (1, 0, 0.5) gives -0.5 / 6 ≈ -0.083, then 0.917.
        hsv.hue = hue - std::floor(hue);
    }
    return hsv;
}

// Red, green and blue of a hue, saturation and value; grey for no saturation.
Colour fromHsv(float hue, float saturation, float value, float alpha = 1) {
    if (saturation <= 0) return {value, value, value, alpha};
    // For hue 0.083, 6 × hue = 0.5, so sector is 0 and f is 0.5. With saturation 1 and value 1, t
    // = 0.5 and the result is (1, 0.5, 0), the inverse of toHsv.
    float sector = std::floor(6 * hue);
    float f = 6 * hue - sector;
    float p = value * (1 - saturation), q = value * (1 - saturation * f),
          t = value * (1 - (1 - f) * saturation);
    // The modulo folds hue 1, which is sector 6, back into sector 0, so both ends of the wheel
    // give red.
    switch (int(sector) % 6) {
    case 0:
        return {value, t, p, alpha};
    case 1:
        return {q, value, p, alpha};
    case 2:
        return {p, value, t, alpha};
    case 3:
        return {p, q, value, alpha};
    case 4:
        return {t, p, value, alpha};
    default:
        return {value, p, q, alpha};
    }
}

// Clamps, then truncates: 0.5 becomes 127 and 1 becomes 255.
uint8_t byte(float unit) { return uint8_t(std::clamp(unit, 0.0f, 1.0f) * 255); }

// An opaque widget colour that multiplies its icon.
uint32_t tint(float r, float g, float b) {
    return 0xFF000000u | uint32_t(byte(r)) << 16 | uint32_t(byte(g)) << 8 | byte(b);
}

// 1 - y / extent within 0..1; 1 for a part without extent.
float fromTop(int y, int extent) {
    // For extent 80, y = 20 gives 0.75. The clamp holds drags above the part at 1 and below it at
    // 0.
    return extent > 0 ? std::clamp(1 - float(y) / float(extent), 0.0f, 1.0f) : 1.0f;
}

} // namespace

ColourPicker::ColourPicker() = default;

ColourPicker::ColourPicker(Root* root, int width, int height) : Widget(width, height) {
    if (root) setRoot(root);
    initialise(root, PropertyMap());
}

ColourPicker::~ColourPicker() { eventChanged.release(); }

IconList* ColourPicker::createImages(Root* root, int a) {
    Renderer* renderer = root ? root->getRenderer() : nullptr;
    if (!renderer || a <= 0) return nullptr;
    // The image is the wheel's a × a square plus three columns w = a / 8 wide. For a = 128, w = 16
    // and the image is 176 × 128 pixels of four bytes each, all zero to start.
    const int w = a / 8, width = a + 3 * w;
    std::vector<uint8_t> pixels(size_t(width) * size_t(a) * 4, 0);
    auto put = [&](int x, int y, uint8_t r, uint8_t g, uint8_t b, uint8_t alpha) {
        uint8_t* p = &pixels[(size_t(y) * size_t(width) + size_t(x)) * 4];
        p[0] = r, p[1] = g, p[2] = b, p[3] = alpha;
    };
    const float c = float(a) / 2;
    for (int y = 0; y < a; ++y) {
        for (int x = 0; x < a; ++x) {
            float dx = float(x) - c, dy = float(y) - c, r2 = dx * dx + dy * dy;
            // Pixels outside the circle of radius c stay zero, so they are transparent.
            if (r2 > c * c) continue;
            float s = std::min(std::sqrt(r2) / c, 1.0f);
            // Every pixel is drawn at full value; setColour darkens the whole wheel by tinting it
            // grey. The centre pixel, at distance 0, is white.
            Colour rgb = s <= 0 ? Colour(1, 1, 1) : fromHsv(hueAt(dx, dy), s, 1);
            put(x, y, uint8_t(rgb.r * 255), uint8_t(rgb.g * 255), uint8_t(rgb.b * 255), 255);
        }
        // Each ramp runs from 255 at the top row down toward 0 at the bottom, in the same
        // direction that fromTop reads a drag.
        uint8_t ramp = uint8_t((1 - float(y) / float(a)) * 255);
        for (int m = 0; m < w; ++m) {
            put(a + m, y, ramp, ramp, ramp, 255);
            // The alpha column is white with the ramp as its alpha, so its tint shows the colour
            // fading out. The third column is a checker of 4 × 4 pixel squares in two greys, which
            // shows through it.
            put(a + w + m, y, 255, 255, 255, ramp);
            uint8_t grey = ((m / 4) + (y / 4)) % 2 == 0 ? 0x60 : 0xA0;
            put(a + 2 * w + m, y, grey, grey, grey, 255);
        }
    }
    auto* list = new IconList();
    list->setImage(renderer->addImage("colourpicker", width, a, 4, pixels.data()));
    list->addIcon("wheel", {0, 0, a, a});
    list->addIcon("value", {a + 1, 1, w - 2, a - 2});
    list->addIcon("alpha", {a + 1 + w, 1, w - 2, a - 2});
    list->addIcon("checker", {a + 1 + 2 * w, 1, w - 2, a - 2});
    // The dot is the top-left inner pixel of the value column, which is near white, so a marker
    // tinted through it shows close to its set colour.
    list->addIcon("dot", {a + 1, 1, 1, 1});
    // Later pickers on the same root find this list and reuse the image instead of drawing it
    // again.
    root->addIconList("colourpicker", list);
    return list;
}

void ColourPicker::initialise(const Root* constRoot, const PropertyMap& properties) {
    Widget::initialise(constRoot, properties);
    // A child at index 0 means the parts are already built. Without a root there is no image to
    // cut them from.
    if (getWidget(0) || !constRoot) return;
    // The root that builds the picker is its own; the shared image is registered there.
    Root* owner = const_cast<Root*>(constRoot);
    IconList* list = owner->getIconList("colourpicker");
    // A missing list, or one whose image handle is not positive, is drawn afresh.
    if (!list || list->getImage() <= 0) list = createImages(owner, WheelSize);
    if (!list) return;

    // Strips are d = h / 8 + 4 wide with 4-pixel gaps. For h = 80, d = 14, so the value strip sits
    // at x = 84 and the alpha strip at x = 98.
    const int h = getHeight(), d = h / 8 + 4;
    auto part = [&](Widget* parent, const char* icon, int x, int y, int width, int height) {
        auto* image = new Image(list, icon);
        image->setSize(width, height);
        parent->add(image, x, y);
        return image;
    };
    pauseLayout();
    wheel = part(this, "wheel", 0, 0, h, h);
    valueStrip = part(this, "value", h + 4, 0, d, h);
    // The alpha strip shows the checker, and the alpha ramp lies over it as a child anchored to
    // fill it.
    alphaStrip = part(this, "checker", h + d + 8, 0, d, h);
    alphaImage = part(alphaStrip, "alpha", 0, 0, d, h);
    alphaImage->setAnchor("tlrb");
    // The markers only show: a press on one reaches the part below.
    wheelMarker = part(wheel, "dot", 0, 0, 3, 3);
    valueMarker = part(valueStrip, "dot", 0, 0, d, 1);
    alphaMarker = part(alphaStrip, "dot", 0, 0, d, 1);
    for (Image* marker : {wheelMarker, valueMarker, alphaMarker}) marker->setTangible(0);
    valueMarker->setAnchor("tlr");
    alphaMarker->setAnchor("tlr");
    // The ramp covers the whole checker, so it must also pass presses through to the alpha strip's
    // handler.
    alphaImage->setTangible(0);
    resumeLayout();

    using Drag = Delegate<void(Widget*, const Point&, int)>;
    // Press and move share one handler, so a click picks at once and a held drag keeps picking.
    wheel->eventMouseDown = wheel->eventMouseMove = Drag(this, &ColourPicker::dragWheel);
    valueStrip->eventMouseDown = valueStrip->eventMouseMove = Drag(this, &ColourPicker::dragValue);
    alphaStrip->eventMouseDown = alphaStrip->eventMouseMove = Drag(this, &ColourPicker::dragAlpha);
    // Starts at opaque white, which also places the markers.
    setColour({1, 1, 1, 1});
}

void ColourPicker::setColour(const Colour& newColour) {
    colour = newColour;
    // Before the parts are built, only the colour is stored.
    if (!wheel) return;
    Hsv hsv = toHsv(colour);
    // The wheel is drawn at full value, so a grey tint shows the current brightness: value 0.5
    // tints it 0xFF7F7F7F.
    wheel->setColour(tint(hsv.value, hsv.value, hsv.value));
    Colour pure = fromHsv(hsv.hue, hsv.saturation, 1);
    // The grey ramp tinted by the hue at full value shows every brightness of the current hue and
    // saturation.
    valueStrip->setColour(tint(pure.r, pure.g, pure.b));
    alphaImage->setColour(tint(colour.r, colour.g, colour.b));
    // A marker sits at the height that fromTop reads: value 0.75 on an 80-pixel strip puts it at y
    // = 20.
    valueMarker->setPosition(0, int(float(valueStrip->getHeight()) * (1 - hsv.value)));
    alphaMarker->setPosition(0, int(float(alphaStrip->getHeight()) * (1 - colour.a)));
    float w = float(wheel->getWidth()), h = float(wheel->getHeight());
    // The inverse of hueAt: x follows the sine and y the cosine of the hue angle, scaled by
    // saturation to half the wheel size. The -1 centres the 3 × 3 dot.
    wheelMarker->setPosition(int(std::sin(TwoPi * hsv.hue) * hsv.saturation * w * 0.5f + w * 0.5f) - 1,
                             int(std::cos(TwoPi * hsv.hue) * hsv.saturation * h * 0.5f + h * 0.5f) - 1);
    // Markers are white on dark colours and black on light ones.
    uint32_t marker = hsv.value < 0.5f ? 0xFFFFFFFFu : 0xFF000000u;
    for (Image* m : {wheelMarker, valueMarker, alphaMarker}) m->setColour(marker);
    invalidate();
}

void ColourPicker::setAlphaVisible(bool visible) {
    if (!alphaStrip) return;
    alphaStrip->setVisible(visible);
    refreshLayout();
}

void ColourPicker::refreshLayout() {
    if (!wheel) return;
    pauseLayout();
    const int w = getWidth(), h = std::max(getHeight(), 0);
    // The wheel is a square of the smaller of width and height, and the rest goes to the strips.
    // 100 × 80 gives an 80 square and 20 pixels left over: two 10-pixel strips, or one 20-pixel
    // value strip with the alpha strip moved to x = 100.
    const int side = std::clamp(w, 0, h);
    const int rest = std::max(w - side, 0);
    const bool alpha = alphaStrip->isVisible();
    const int strip = alpha ? rest / 2 : rest;
    wheel->setPosition(0, 0);
    wheel->setSize(side, side);
    valueStrip->setPosition(side, 0);
    valueStrip->setSize(strip, h);
    alphaStrip->setPosition(alpha ? side + rest / 2 : w, 0);
    alphaStrip->setSize(strip, h);
    // Places the markers again for the new part sizes.
    setColour(colour);
    resumeLayout(false);
    updateAutosize();
}

Point ColourPicker::getPreferredSize(Point hint) {
    if (!wheel) return {0, 0};
    Point size = wheel->getPreferredSize(hint);
    int strips = alphaStrip->isVisible() ? 2 : 1;
    // Each visible strip adds an eighth of the wheel's height.
    return {size.x + strips * (size.y / 8), size.y};
}

void ColourPicker::changed(const Colour& newColour) {
    setColour(newColour);
    eventChanged(colour);
}

void ColourPicker::dragWheel(Widget*, const Point& point, int buttons) {
    const int w = wheel->getWidth(), h = wheel->getHeight();
    // Only a buttons value of 1 picks, and a wheel without a size is left alone.
    if (buttons != 1 || w <= 0 || h <= 0) return;
    const float c = float(w) / 2;
    // dy is scaled by width over height, so a stretched wheel reads as a circle of radius c.
    const float dx = float(point.x) - c, dy = float(w) / float(h) * (float(point.y) - c);
    // Capped at 1, so a drag outside the circle picks the rim.
    const float saturation = std::min(1.0f, std::sqrt(dx * dx + dy * dy) / c);
    float value = std::max({colour.r, colour.g, colour.b});
    // The current value and alpha are kept; only hue and saturation come from the pointer.
    if (!(value > 0)) value = 0.01f; // a press on black still picks a hue
    changed(fromHsv(hueAt(dx, dy), saturation, value, colour.a));
}

void ColourPicker::dragValue(Widget*, const Point& point, int buttons) {
    if (buttons != 1) return;
    Hsv hsv = toHsv(colour);
    // Hue and saturation come back from the stored colour, so a grey stays grey while its
    // brightness changes.
    changed(fromHsv(hsv.hue, hsv.saturation, fromTop(point.y, valueStrip->getHeight()), colour.a));
}

void ColourPicker::dragAlpha(Widget*, const Point& point, int buttons) {
    if (buttons != 1) return;
    Colour next = colour;
    // Only alpha changes; red, green and blue are kept.
    next.a = fromTop(point.y, alphaStrip->getHeight());
    changed(next);
}

} // namespace gui

namespace {

// GUI files make pickers by their class name.
const bool registered = [] {
    // Runs during static initialisation and maps the class name to a factory that uses the default
    // constructor.
    gui::Root::widgetTypes()["ColourPicker"] = []() -> gui::Widget* { return new gui::ColourPicker(); };
    return true;
}();

} // namespace
