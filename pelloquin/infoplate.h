#pragma once
// Info plates: small gui widgets that hang over points of the world, such as a creature's
// element, health and stars or a character's speech.
//
// The InfoPlateManager is a widget of the main gui root (named "plates" by the game) that makes
// plates from gui templates, hides those behind the camera or beyond their distance, and keeps its
// children in depth order, the farthest first, so nearer plates are drawn over farther ones. Given
// a scene it draws each plate in the world through an InfoPlateDrawable, a quad that faces the
// camera; without one the plates are ordinary screen widgets placed at the projected points.
//
// Ownership: the manager makes a plate and lists it; the object that asked for it owns the record
// and frees it after InfoPlate::release. The manager owns the drawables and its scene node; when
// the manager goes first, its plates are left without widget or manager, and releasing them is
// harmless. When the scene goes first, the manager learns it through its node and draws on screen
// no more.

#include "lumtar/core/math.h"
#include "lumtar/gui/widget.h"
#include "lumtar/render/drawable.h"

#include <vector>

namespace lumtar {
class Camera;
class Scene;
class SceneNode;
} // namespace lumtar

class InfoPlateDrawable;
class InfoPlateManager;

struct InfoPlate {
    gui::Widget* widget = nullptr;         // cloned from the template; null when it had none
    InfoPlateDrawable* drawable = nullptr; // null in screen mode
    InfoPlateManager* manager = nullptr;   // the manager listing the plate, null once released
    lumtar::vec3 position;                 // the plate's bottom centre; written by the owner
    float depth = 0;                       // projected depth, the sort key
    float maxDistanceSquared = 0;
    float scale = 0; // a widget pixel is 0.002 x scale world units

    // Takes the plate out of its manager and deletes its widget; the owner then frees the record.
    void release();
};

class InfoPlateManager : public gui::Widget {
    LUMTAR_WIDGET_TYPE(InfoPlateManager, gui::Widget, "InfoPlateManager")

public:
    // Render queue of the plate drawables.
    static constexpr int PlateQueue = 5;

    // With a scene, a node "InfoPlates" under its root holds the drawables and the manager
    // itself stays hidden; without one the manager is shown. It never takes the mouse.
    InfoPlateManager(lumtar::Camera* camera, lumtar::Scene* scene);
    ~InfoPlateManager() override;

    // A new plate from the gui template (hidden until the next update places it). Without a
    // root, or for a template the root lacks, the plate has no widget and is never shown.
    InfoPlate* addPlate(const char* templateName, float maxDistance, float scale);
    // Takes the plate out of the list and deletes its drawable; the widget stays.
    void removePlate(InfoPlate* plate);
    // Shows, places and orders the plates; once per update, after their owners moved them.
    void update();

    lumtar::Camera* getCamera() const { return camera; }
    const std::vector<InfoPlate*>& getPlates() const { return plateList; }
    lumtar::SceneNode* getNode() const;

private:
    class PlateNode;
    friend class PlateNode;

    lumtar::Camera* camera;
    std::vector<InfoPlate*> plateList;
    PlateNode* node = nullptr;
};

// Draws one plate's widget as a quad in the world, its bottom centre on the plate's position,
// facing the camera drawn through.
class InfoPlateDrawable : public lumtar::Drawable {
public:
    InfoPlateDrawable(InfoPlate* plate, InfoPlateManager* manager);
    void draw(lumtar::RenderState& state) override;

    // The matrix from the widget's gui pixels to world units, with the camera's back axis.
    static lumtar::Matrix widgetToWorld(const InfoPlate& plate, const lumtar::vec3& back);

private:
    InfoPlate* plate;
    InfoPlateManager* manager;
};
