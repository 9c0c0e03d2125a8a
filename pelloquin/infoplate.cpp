/*
 * Keeps info plates over points of the world, either as gui widgets placed at their projected
 * screen points or as quads in the scene. InfoPlateManager::addPlate makes each plate's widget,
 * and with a scene node also an InfoPlateDrawable attached to that node. Once per update the
 * manager's update hides or shows each plate, moves its widget or drawable, and reorders its own
 * children by depth. The drawable draws through the camera the widget that update placed, mapped
 * into the world by widgetToWorld. The plate records, the manager and the node point at one
 * another, so each side clears the other's pointers before it goes.
 */
#include "infoplate.h"

#include "lumtar/gui/root.h"
#include "lumtar/render/camera.h"
#include "lumtar/render/renderstate.h"
#include "lumtar/render/scene.h"

#include <algorithm>
#include <cmath>

using lumtar::Matrix;
using lumtar::vec3;

// The node of the plate drawables, below the scene root. The scene deletes its nodes with it; the
// node then tells its manager, which stops drawing in the world.
class InfoPlateManager::PlateNode : public lumtar::SceneNode {
public:
    explicit PlateNode(InfoPlateManager* manager) : SceneNode("InfoPlates"), manager(manager) {}
    ~PlateNode() override {
        // Later calls see a null node, so they make no drawables and detach nothing from the
        // deleted node.
        if (manager) manager->node = nullptr;
    }
    InfoPlateManager* manager;
};

// ---- InfoPlate ----

void InfoPlate::release() {
    // A plate already removed or orphaned has no manager; its widget is still deleted, and
    // deleting a null widget does nothing.
    if (manager) manager->removePlate(this);
    delete widget;
    widget = nullptr;
}

// ---- InfoPlateManager ----

InfoPlateManager::InfoPlateManager(lumtar::Camera* camera, lumtar::Scene* scene) : camera(camera) {
    setTangible(0);
    if (scene) {
        node = new PlateNode(this);
        scene->getRoot()->addChild(node);
        setVisible(false);
    }
}

// The base class deletes the plate widgets as children; the plates forget them.
InfoPlateManager::~InfoPlateManager() {
    for (InfoPlate* plate : plateList) {
        if (plate->drawable) {
            // Detached before it is deleted, so the node keeps no pointer to a freed drawable.
            if (node) node->detachDrawable(plate->drawable);
            delete plate->drawable;
            plate->drawable = nullptr;
        }
        plate->manager = nullptr;
        plate->widget = nullptr;
    }
    if (node) {
        // Cleared first, so the node's destructor does not write back into this manager while it
        // is being destroyed.
        node->manager = nullptr;
        delete node;
    }
}

lumtar::SceneNode* InfoPlateManager::getNode() const { return node; }

InfoPlate* InfoPlateManager::addPlate(const char* templateName, float maxDistance, float scale) {
    InfoPlate* plate = new InfoPlate();
    plate->manager = this;
    // Kept squared so update can compare it with dot(d, d) without a square root.
    plate->maxDistanceSquared = maxDistance * maxDistance;
    plate->scale = scale;
    if (gui::Root* guiRoot = getRoot()) {
        plate->widget = guiRoot->createWidget(templateName, "Widget", nullptr, false);
        if (plate->widget) {
            add(plate->widget);
            plate->widget->setVisible(false);
        }
    }
    plateList.push_back(plate);
    if (node) {
        plate->drawable = new InfoPlateDrawable(plate, this);
        plate->drawable->setRenderQueue(PlateQueue);
        node->attachDrawable(plate->drawable);
        plate->drawable->setTransformSource(nullptr);
    }
    return plate;
}

void InfoPlateManager::removePlate(InfoPlate* plate) {
    auto it = std::find(plateList.begin(), plateList.end(), plate);
    if (it == plateList.end()) return;
    *it = plateList.back();
    plateList.pop_back();
    if (plate->drawable) {
        if (node) node->detachDrawable(plate->drawable);
        delete plate->drawable;
        plate->drawable = nullptr;
    }
    plate->manager = nullptr;
}

void InfoPlateManager::update() {
    gui::Root* guiRoot = getRoot();
    // Without a gui root or a camera nothing is moved, and plates keep their last visibility and
    // places.
    if (!guiRoot || !camera) return;
    const lumtar::Point size = guiRoot->getRootWidget()->getSize();
    setSize(size.x, size.y);

    const vec3 eye = camera->getPosition();
    const vec3 back = camera->getBack();
    for (InfoPlate* plate : plateList) {
        const vec3 d = plate->position - eye;
        // back points behind the camera, so a negative dot product means the plate lies in front
        // of it.
        const bool shown = plate->widget && dot(d, back) < 0 && dot(d, d) < plate->maxDistanceSquared;
        if (plate->drawable) {
            plate->drawable->setVisible(shown);
            // The translation is set even for a hidden plate, so it is current when the plate
            // appears.
            plate->drawable->setTransform(Matrix::translation(plate->position));
        }
        if (!plate->widget) continue;
        plate->widget->setVisible(shown);
        if (!shown) continue;
        vec3 window;
        camera->project(plate->position, size.x, size.y, window);
        const lumtar::Point extent = plate->widget->getSize();
        // Turns the projected y into a gui row counted from the top. For example, a root 600 high
        // and window.y 200 give top 400; with a widget 30 high and AnchorFar, top becomes 370, so
        // the widget's bottom edge sits on the point.
        float top = float(size.y) - window.y;
        switch (verticalMode(plate->widget->getAnchor())) {
        case AnchorFar:
            top -= float(extent.y);
            break;
        case AnchorCentre:
        case AnchorStretch:
            top -= float(extent.y) / 2;
            break;
        default:
            break;
        }
        // The widget is centred horizontally on the projected x, rounded to the nearest pixel.
        plate->widget->setPosition(int(std::lround(window.x - float(extent.x) / 2)), int(std::lround(top)));
        // Only shown plates get a new depth; hidden ones keep their last one in the sort.
        plate->depth = window.z;
    }

    // Farthest first, so nearer plates are drawn later, on top. The list is nearly in order from
    // the last update, which an insertion sort takes in one pass, without allocating.
    for (size_t i = 1; i < plateList.size(); ++i) {
        InfoPlate* plate = plateList[i];
        size_t j = i;
        // Shifts larger-depth plates ahead, so depths 0.2, 0.9, 0.5 become 0.9, 0.5, 0.2.
        for (; j > 0 && plateList[j - 1]->depth < plate->depth; --j) plateList[j] = plateList[j - 1];
        plateList[j] = plate;
    }
    // The children are exactly the plate widgets unless someone moved one away; then the order
    // is left alone rather than overwrite a child that is not a plate's.
    const size_t first = size_t(partCount);
    // The children before partCount are left in place; only those after it are reordered.
    size_t widgets = 0;
    for (const InfoPlate* plate : plateList)
        widgets += plate->widget && plate->widget->getParent(true) == this;
    if (widgets != children.size() - first) return;
    size_t next = first;
    for (InfoPlate* plate : plateList)
        if (plate->widget && plate->widget->getParent(true) == this) children[next++] = plate->widget;
    invalidate();
}

// ---- InfoPlateDrawable ----

InfoPlateDrawable::InfoPlateDrawable(InfoPlate* plate, InfoPlateManager* manager)
    : plate(plate), manager(manager) {}

Matrix InfoPlateDrawable::widgetToWorld(const InfoPlate& plate, const vec3& back) {
    // At scale 1 a widget 100 pixels wide spans 0.2 world units.
    const float s = 0.002f * plate.scale;
    // Gui rows run down the screen: down is right x back, so the widget stands upright.
    const vec3 right = normalise(cross(vec3(0, 1, 0), back)) * s;
    const vec3 down = normalise(cross(right, back)) * s;
    const gui::Rect rect = plate.widget ? plate.widget->getAbsoluteRect() : gui::Rect();
    const vec3 origin =
        plate.position - right * (float(rect.x) + float(rect.width) / 2) - down * float(rect.y + rect.height);
    Matrix m;
    const vec3 columns[4] = {right, down, back, origin};
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 3; ++r) m.m[4 * c + r] = columns[c][r];
    return m;
}

void InfoPlateDrawable::draw(lumtar::RenderState& state) {
    gui::Widget* widget = plate->widget;
    if (!isVisible() || !widget || !widget->isVisible()) return;
    gui::Root* guiRoot = widget->getRoot();
    // The camera of the render state is used first, so the quad faces the camera it is drawn
    // through, with the manager's camera as a fallback.
    lumtar::Camera* camera = state.getCamera() ? state.getCamera() : manager->getCamera();
    if (!guiRoot || !camera) return;
    Matrix view;
    lumtar::multiplyMatrices(camera->getProjectionMatrix(), camera->getViewMatrix(), view);
    Matrix matrix;
    // Projection, view and widgetToWorld combined take gui pixels straight to clip space for
    // drawTransformed.
    lumtar::multiplyMatrices(view, widgetToWorld(*plate, camera->getBack()), matrix);
    state.setMaterial(nullptr);
    guiRoot->drawTransformed(matrix, widget, true);
}
