#pragma once
// Demo: the game's one game state. It builds the world (scene, first-person camera, scene
// component, object world, info plates, menu, hand models, teleport marker and sky dome), turns
// the layout nodes of the world model into game objects, and each update walks the camera over the
// navigation mesh, frames a running battle, keeps the eye above the floor and steps the world.
// It draws nothing itself: its scene component draws the world.
//
// The state owns its scene (and every node and drawable in it), its camera, navigation mesh and
// object world; the plates widget it adds to the main gui root goes with it too, so that a
// second Demo (a restart) starts from a clean root.

#include "lumtar/core/gamestate.h"
#include "lumtar/core/math.h"

#include "watch.h"

#include <memory>
#include <vector>

namespace gui {
class Root;
class Widget;
} // namespace gui

namespace script {
class Variable;
class VariableName;
} // namespace script

namespace lumtar {
struct Ray;
class FPSCamera;
class LayoutNode;
class Mesh;
class Model;
class NavMesh;
class ObjectWorld;
class PathFollower;
class Scene;
class SceneComponent;
class SceneNode;
class Skeleton;
} // namespace lumtar

class Arena;
class Console;
class Creature;
class InfoPlateManager;
class Inventory;
class Menu;
class NPC;
class VRComponent;

class Demo : public lumtar::GameState {
public:
    // Eye heights above the floor, standing and crouched, and how fast the eye moves between them.
    static constexpr float StandingEye = 1.6f, CrouchingEye = 0.6f, EyeSpeed = 6;
    // Input actions bound at start-up: 0 to 3 move, 4 crouches, 5 frees the pointer.
    enum Action : int { Forward = 0, Back = 1, Left = 2, Right = 3, Crouch = 4, FreePointer = 5 };

    // One VR hand: the creature it holds, its model's skeleton and which OpenXR hand joint drives
    // each bone (0 for none).
    struct HandModel {
        static constexpr int JointMapSize = 20;
        // Watched: the world may delete a held creature (a restart, a stray) under the hand.
        Watch<Creature> heldCreature;
        lumtar::Skeleton* skeleton = nullptr;
        int jointMap[JointMapSize] = {};
        // The bones' joints from the skeleton: the named roots of wrist and fingers, then each
        // unmapped bone one joint further than its parent. Bones past the map are left out.
        void mapJoints(const lumtar::Skeleton& skeleton);
    };

    Demo(gui::Root* gui, const script::Variable& definitions);
    ~Demo() override;

    // The state takes the console's variable-changed notification while it is current, so that
    // the console always tells the live state, also after a restart replaced the first one.
    void begin() override;
    void end() override;
    void update() override;

    // Keeps the game in step with a setting of the definitions that changed: the music volume
    // follows "volume", the system cursor and the pointer mark follow the cursor setting, and the
    // menu's check box or slider of the setting's name shows its value.
    void applySetting(const script::VariableName& name);
    // The in-world menu from the gui root's widget "menu" (none without it), its buttons, and the
    // settings bound to the state's members with their check boxes.
    void setupMenu(gui::Root* gui, const script::Variable& definitions);

    // One update of the player's interaction: the mouse pointer on the desktop, the tracked hands
    // in the headset. Both share the hands' creatures, so switching keeps what is held.
    // The mouse is the world's but for the presses a window took, and their buttons until they
    // are let go.
    void updateDesktopInput();
    void updateVRInput(float dt);
    // Lets a creature go where the ray meets the walk mesh within 1 unit: it turns wild, loses its
    // plate, returns to queue 0 and runs away from the world's centre. False (nothing changed)
    // without a walk mesh or a hit.
    bool releaseCreature(Creature* creature, const lumtar::Ray& ray);
    // The nearest hit of a ray on the walk mesh's triangles within maxDistance; false without a
    // walk mesh or a hit.
    bool castWalkMesh(const lumtar::vec3& origin, const lumtar::vec3& direction, float maxDistance,
                      float& distance) const;

    // The saved state (savestate.cpp): the settings, the player, the characters, the spawners and
    // the busy arenas. A save replaces the file only once it is wholly written; a load restores
    // what the file holds soundly and leaves the rest as it is.
    void saveState(const char* path);
    void loadState(const char* path);

    // Builds the world from the layout nodes of a model of the resource system.
    void loadScene(const char* modelName, gui::Root* gui);

    // How far the framed view moves towards its goal in one update: 4 x dt, at most the whole way.
    static float framingStep(float dt);
    // The eye height goal's approach: from `height` towards `goal` by at most EyeSpeed x dt.
    static float approachEye(float height, float goal, float dt);

    // Whether the pointer is free of the view: action 5 held by Space, or by a right press that
    // no window took.
    bool isPointerFree() const;

    lumtar::FPSCamera* getCamera() const { return camera; }
    lumtar::Scene* getScene() const { return scene; }
    lumtar::ObjectWorld* getWorld() const { return world; }
    InfoPlateManager* getPlates() const { return plates; }
    Inventory* getInventory() const { return inventory; }
    lumtar::NavMesh* getNavMesh() const { return navMesh.get(); }
    lumtar::Mesh* getWalkMesh() const { return walkMesh; }
    lumtar::PathFollower* getFollower() const { return follower.get(); }
    lumtar::SceneComponent* getSceneComponent() const { return sceneComponent; }
    // Null when the gui has no widget "menu".
    Menu* getMenu() const { return menu; }
    float getFloorHeight() const { return floorHeight; }
    const HandModel& getHand(int index) const { return hands[index]; }
    HandModel& getHand(int index) { return hands[index]; }

    gui::Widget* cursorWidget = nullptr;
    bool cursorEnabled = true;
    lumtar::Point cursorPosition;
    VRComponent* vrComponent = nullptr;
    lumtar::SceneNode* handNode = nullptr;
    lumtar::SceneNode* vrSpace = nullptr;
    lumtar::SceneNode* teleportTarget = nullptr;
    // The arena whose battle the camera frames; null when walking.
    Arena* focusArena = nullptr;
    // The arenas in the order the layout made them: an arena's index is its number in saves.
    std::vector<Arena*> arenas;
    // The creature a VR hand has just let go: not caught again until both hands are more than
    // 0.2 away from it.
    Watch<Creature> thrownCreature;
    bool death = false;
    bool lockCamera = true;
    bool smoothTurn = false;
    float turnSpeed = 4.0f;

private:
    // A new Demo over the same gui and definitions, standing where this one's camera stands,
    // with the menu widget handed on; this state switches to it.
    void restart();
    // The console of the state's components, or null.
    Console* findConsole() const;
    // Whether the first scene editor among the state's components is shown: then the pointer is
    // the editors' arrow and the camera takes the keyboard only.
    bool isEditorActive() const;
    // Sorts the update's mouse buttons between the windows and the world, change by change: a
    // press a window took (as the components before this state marked it) stays the window's
    // until its button is let go; any other press is the world's, wherever the pointer goes after
    // it.
    void sortButtons();
    void updatePointer(bool pointerFree);
    void updateCamera(bool editorActive, bool pointerFree);
    // Eases the camera towards the framing of the battle and lets it go when the player moves or
    // the battle is over.
    void frameArena(float dt);
    void keepEyeHeight(float dt, float heightBefore);
    // The tray at the left hand in the headset, else at the camera, shown while the pointer is free.
    void placeInventory(bool pointerFree);
    // A pose of the VR component in its play space.
    lumtar::vec3 posePosition(int n) const;
    lumtar::Quaternion poseRotation(int n) const;
    // A mesh node of the layout: its drawables under the world node or a child of it.
    void addLayoutMesh(lumtar::SceneNode* worldNode, lumtar::Model* model, const lumtar::LayoutNode& node);
    // The world model's "Navigation" mesh as the navigation mesh: every triangle one polygon.
    void buildNavMesh(lumtar::Mesh* mesh);
    // Parts of a load: the camera, inventory and hands from the player record; every running
    // battle ended, its creatures back with their owners; one character's record.
    void restorePlayer(const script::Variable& player);
    void endBattles(bool inventoryRestored);
    void readCharacter(NPC& character, const script::Variable& record);
    // A model of the resource system, held until the state goes.
    lumtar::Model* holdModel(const char* name);

    lumtar::FPSCamera* camera = nullptr;
    lumtar::Scene* scene = nullptr;
    lumtar::SceneComponent* sceneComponent = nullptr;
    lumtar::ObjectWorld* world = nullptr;
    InfoPlateManager* plates = nullptr;
    Inventory* inventory = nullptr;
    HandModel hands[2];
    std::unique_ptr<lumtar::NavMesh> navMesh;
    lumtar::Mesh* walkMesh = nullptr;
    float floorHeight = 0;
    std::unique_ptr<lumtar::PathFollower> follower;
    std::vector<lumtar::Model*> models;
    gui::Root* guiRoot = nullptr;
    Menu* menu = nullptr; // a node of the scene
    // The mouse buttons whose press a window took (the GUI's, the editors'), until they are let
    // go: the world sees neither that press nor its release.
    int windowButtons = 0;
    // The buttons the world pressed in this update, and for each button change of the update the
    // buttons then held that are the world's.
    int worldPressed = 0;
    std::vector<int> worldChanges;
    // Asked for by the menu's button, inside the menu's own mouse dispatch; done by the next
    // update, once that dispatch is through.
    bool restartRequested = false;
};
