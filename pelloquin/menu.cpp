#include "menu.h"

#include "lumtar/animation/mesh.h"
#include "lumtar/animation/meshshapes.h"
#include "lumtar/core/geometry.h"
#include "lumtar/gui/root.h"
#include "lumtar/gui/widget.h"
#include "lumtar/render/camera.h"
#include "lumtar/render/drawable.h"
#include "lumtar/render/framebuffer.h"
#include "lumtar/render/material.h"
#include "lumtar/resource/resources.h"

#include <algorithm>
#include <cmath>

using namespace lumtar;

namespace {

// A side of the texture: the pixels it covers, rounded down, then up to an even number.
int evenSide(float pixels) {
    const int side = pixels > 0 ? int(pixels) : 0;
    return side + (side & 1);
}

// "object.mat" showing the texture on both faces.
Material* textureMaterial(Texture* texture) {
    Resources* resources = Resources::instance;
    Material* base = resources ? resources->materials.get("object.mat") : nullptr;
    if (!base) return nullptr;
    Material* copy = base->clone();
    resources->materials.release(base);
    if (Pass* pass = copy->getPass(0)) {
        pass->setTexture("diffuseMap", texture);
        pass->state.cull = PassState::CullNone;
        compilePass(*pass, "object.mat");
    }
    return copy;
}

} // namespace

Menu::Menu(gui::Widget* menuWidget, const vec2& size, float pixelsPerUnit)
    : SceneNode("Menu"), widget(menuWidget) {
    const int width = evenSide(size.x * pixelsPerUnit), height = evenSide(size.y * pixelsPerUnit);
    sourceRoot = widget ? widget->getRoot() : nullptr;
    root = new gui::Root(width, height, sourceRoot ? sourceRoot->getRenderer() : nullptr);
    if (widget) {
        widget->setSize(width, height);
        root->getRootWidget()->add(widget, 0, 0);
    }

    frameBuffer = std::make_unique<FrameBuffer>(width, height);
    if (frameBuffer->framebuffer) frameBuffer->addColour(Texture::RGBA8);

    quad = MeshShapes::createPlane(vec2(1, 1), 0)->addReference();
    if (frameBuffer->colourCount > 0) material.reset(textureMaterial(&frameBuffer->colour[0].texture));
    if (material) attachDrawable(new DrawableMesh(quad, nullptr, material.get(), 0));
    setScale(vec3(-size.x, 1, -size.y));
    // Shown by the first pointer ray that starts near it, which also draws the texture.
    setVisible(false);
}

Menu::~Menu() {
    delete root;
    if (frameBuffer->colourCount > 0) frameBuffer->colour[0].texture.destroy();
    frameBuffer.reset();
    deleteDrawables(false);
    material.reset();
    quad->release();
}

Point Menu::getTextureSize() const { return Point(frameBuffer->getWidth(), frameBuffer->getHeight()); }

void Menu::releaseWidget() {
    if (!widget) return;
    if (sourceRoot)
        sourceRoot->getRootWidget()->add(widget);
    else
        widget->removeFromParent();
    widget = nullptr;
}

bool Menu::pixelAt(const Matrix& world, Point textureSize, const Ray& ray, Point& pixel) {
    const vec3 xAxis(world[0], world[1], world[2]);
    const vec3 up(world[4], world[5], world[6]);
    const vec3 zAxis(world[8], world[9], world[10]);
    const vec3 centre(world[12], world[13], world[14]);
    const float upLength = length(up);
    const float xx = dot(xAxis, xAxis), zz = dot(zAxis, zAxis);
    if (!(upLength > 0 && xx > 0 && zz > 0)) return false;
    const vec3 normal = up / upLength;
    float t = 0;
    if (!intersectRayPlane(ray.origin, ray.direction, normal, dot(normal, centre), t)) return false;
    // The quad's own coordinates, -0.5 to 0.5 across it: the axes carry its size in their length.
    const vec3 h = ray.origin + ray.direction * t - centre;
    const float u = dot(h, xAxis) / xx + 0.5f;
    const float v = 1 - (dot(h, zAxis) / zz + 0.5f);
    if (!std::isfinite(u) || !std::isfinite(v)) return false;
    // A ray meeting the plane far off the quad stays a pixel off the texture.
    const float w = float(textureSize.x), hgt = float(textureSize.y);
    pixel.x = int(std::clamp(u * w, -1.0f, w + 1));
    pixel.y = int(std::clamp(v * hgt, -1.0f, hgt + 1));
    return true;
}

void Menu::handlePointer(const Ray& ray, int buttons, int wheel) {
    (void)wheel; // the menu turns nothing with the wheel
    const Matrix& world = getWorldTransform();
    const vec3 offset = ray.origin - vec3(world[12], world[13], world[14]);
    const bool near = dot(offset, offset) <= ShowDistanceSquared;
    setVisible(near);
    if (!near) return;

    bool redrawNow = dirty;
    dirty = false;
    if (Point pixel; pixelAt(world, getTextureSize(), ray, pixel)) {
        root->mouseEvent(pixel, buttons, 0);
        // Drawn while the pointer is over a widget, and once more after it left.
        if (root->getHoverWidget()) dirty = redrawNow = true;
    }
    if (redrawNow) redraw();
}

void Menu::redraw() {
    if (!frameBuffer->framebuffer || frameBuffer->colourCount == 0) return;
    frameBuffer->bind();
    frameBuffer->clear(Colour(0, 0, 0, 0), 1);
    root->draw(Point());
    FrameBuffer::screen.bind();
}
