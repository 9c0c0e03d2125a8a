#pragma once
// Menu: a widget tree shown on a quad standing in the world, so that it works the same with a
// mouse pointer and with a fingertip in the headset. The node renders its widget through a gui
// root of its own into a texture, and turns pointer rays into that root's mouse events.
//
// The quad is a 1 x 1 plane in the node's XZ plane, scaled to (-width, 1, -height) units. Its
// texture is drawn again while the pointer is over a widget and once more after it leaves; the
// node is shown only while the pointer's ray starts near it.
//
// The widget is the menu's while the menu stands (it goes with it); releaseWidget hands it back
// to the gui root it came from, whose renderer the menu's root shares.

#include "lumtar/core/math.h"
#include "lumtar/render/scene.h"

#include <memory>

namespace gui {
class Root;
class Widget;
} // namespace gui

namespace lumtar {
struct Ray;
class FrameBuffer;
class Material;
class Mesh;
} // namespace lumtar

class Menu : public lumtar::SceneNode {
public:
    // Squared distance from the menu within which a ray's origin shows it (about 1.22 units).
    static constexpr float ShowDistanceSquared = 1.5f;

    // Takes the widget (resized to the texture) into a root of its own; the texture is the size
    // in units times the pixels per unit, each side rounded down and then up to an even number.
    Menu(gui::Widget* widget, const lumtar::vec2& size, float pixelsPerUnit);
    ~Menu() override;

    // One update of the pointer: shows or hides the menu by the ray's origin, hands the point the
    // ray meets on the quad to the menu's root with the buttons (never the wheel) and redraws the
    // texture when it must.
    void handlePointer(const lumtar::Ray& ray, int buttons, int wheel);
    // Gives the widget back to the root widget of the gui root it came from.
    void releaseWidget();

    // The texture pixel (y from the top) where the ray meets the quad's plane, for a quad of the
    // world matrix and a texture of the size; false when the ray misses the plane (parallel or
    // pointing away). Points off the quad come out off the texture, held within a pixel of it
    // (and so within int range however far the ray meets the plane).
    static bool pixelAt(const lumtar::Matrix& world, lumtar::Point textureSize, const lumtar::Ray& ray,
                        lumtar::Point& pixel);

    gui::Root* getRoot() const { return root; }
    gui::Root* getSourceRoot() const { return sourceRoot; }
    // Null once released.
    gui::Widget* getWidget() const { return widget; }
    lumtar::FrameBuffer* getFrameBuffer() const { return frameBuffer.get(); }
    lumtar::Point getTextureSize() const;
    bool isDirty() const { return dirty; }

private:
    // The menu's root into its frame buffer, the screen bound again afterwards.
    void redraw();

    gui::Root* sourceRoot = nullptr;
    gui::Root* root = nullptr; // owned, with the widgets it holds
    std::unique_ptr<lumtar::FrameBuffer> frameBuffer;
    bool dirty = true;
    gui::Widget* widget = nullptr;
    lumtar::Mesh* quad = nullptr;               // one reference
    std::unique_ptr<lumtar::Material> material; // a copy of "object.mat" showing the texture
};
