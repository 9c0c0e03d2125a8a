// The Demo state. Sections: construction and the world model's layout, the state's lifecycle,
// the update (pointer, camera, eye height, interaction, world); the interaction itself is in
// desktopinput.cpp (the mouse) and vrinput.cpp (the headset).
#include "demo.h"

#include "arena.h"
#include "creature.h"
#include "door.h"
#include "infoplate.h"
#include "inventory.h"
#include "menu.h"
#include "motion.h"
#include "npc.h"
#include "spawner.h"

#include "lumtar/animation/mesh.h"
#include "lumtar/animation/meshshapes.h"
#include "lumtar/animation/model.h"
#include "lumtar/animation/skeleton.h"
#include "lumtar/audio/audio.h"
#include "lumtar/core/game.h"
#include "lumtar/core/geometry.h"
#include "lumtar/core/input.h"
#include "lumtar/core/window.h"
#include "lumtar/editor/sceneeditor.h"
#include "lumtar/gui/button.h"
#include "lumtar/gui/console.h"
#include "lumtar/gui/root.h"
#include "lumtar/gui/slider.h"
#include "lumtar/gui/widget.h"
#include "lumtar/navigation/navmesh.h"
#include "lumtar/navigation/navpath.h"
#include "lumtar/render/camera.h"
#include "lumtar/render/drawable.h"
#include "lumtar/render/object.h"
#include "lumtar/render/scene.h"
#include "lumtar/render/scenecomponent.h"
#include "lumtar/render/skydome.h"
#include "lumtar/resource/resources.h"
#include "lumtar/script/variable.h"
#include "lumtar/vr/vrcomponent.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>

using namespace lumtar;

namespace {

// The engine's key codes of Esc, F5 (save) and F9 (load).
constexpr int EscKey = 59, SaveKey = 51, LoadKey = 55;
constexpr const char* SavePath = "state.save";
// The inventory's render queue in the headset, where it stands among the world's solid things.
constexpr int HeadsetInventoryQueue = 2;
constexpr int SkyQueue = 8;
// How far below the eye the floor is looked for, and how far the navigation mesh is searched
// for the nearest walkable point.
constexpr float FloorSearch = 10, AgentRadius = 0.2f;

bool startsWith(const char* name, const char* prefix) {
    return name && std::strncmp(name, prefix, std::strlen(prefix)) == 0;
}

// The teleport marker's disc, made once for the process.
Mesh* markerDisc() {
    static Mesh* disc = MeshShapes::createDisc(0.3f, 12);
    return disc;
}

vec3 position(const Mesh* mesh, int index) {
    const float* p = mesh->getIndexedPosition(index);
    return vec3(p[0], p[1], p[2]);
}

// The settings bound to Demo's bools, each shown by the menu's check box of its name.
struct BoolSetting {
    const char* name;
    bool Demo::*member;
};
constexpr BoolSetting BoolSettings[] = {{"death", &Demo::death},
                                        {"cursor", &Demo::cursorEnabled},
                                        {"lockcamera", &Demo::lockCamera},
                                        {"smoothturn", &Demo::smoothTurn}};

void walkLayout(const LayoutNode& node, const std::function<void(const LayoutNode&)>& visit) {
    visit(node);
    for (int i = 0; i < node.getChildCount(); ++i) walkLayout(*node.getChild(i), visit);
}

} // namespace

// ---- Construction ----

void Demo::HandModel::mapJoints(const Skeleton& bones) {
    std::fill(std::begin(jointMap), std::end(jointMap), 0);
    struct Root {
        const char* bone;
        int joint;
    };
    static constexpr Root Roots[] = {{"wrist", 1},    {"thumb1", 2}, {"index1", 6},
                                     {"middle1", 11}, {"ring1", 16}, {"little1", 21}};
    for (const Root& root : Roots) {
        const int index = bones.getBoneIndex(root.bone);
        if (index >= 0 && index < JointMapSize) jointMap[index] = root.joint;
    }
    // Bones come parents first, so each chain is numbered from its named root outwards.
    const int count = std::min(bones.getBoneCount(), JointMapSize);
    for (int i = 0; i < count; ++i) {
        const int parent = bones.getBone(i)->getParentIndex();
        if (parent >= 0 && parent < JointMapSize && jointMap[i] == 0) jointMap[i] = jointMap[parent] + 1;
    }
}

Demo::Demo(gui::Root* gui, const script::Variable& definitions) : guiRoot(gui) {
    scene = new Scene();
    const float aspect = float(Game::getWidth()) / float(std::max(Game::getHeight(), 1));
    camera = new FPSCamera(90, aspect, 0.1f, 200);
    camera->lookAt(vec3(6, 1.6f, 13), vec3(6, 1.6f, 10), vec3(0, 1, 0));
    camera->setSpeed(0.1f, 0.004f);
    camera->setPitchLimits(-1.5f, 1.5f);
    camera->setUpAxis(vec3(0, 1, 0));

    Resources* resources = Resources::instance;
    CompositorGraph* graph = resources ? resources->graphs.find("Main") : nullptr;
    sceneComponent = new SceneComponent(scene, camera, graph);
    addComponent(sceneComponent);

    gui::Widget* rootWidget = gui ? gui->getRootWidget() : nullptr;
    cursorWidget = gui ? gui->getWidget("cursor") : nullptr;

    plates = new InfoPlateManager(camera, scene);
    plates->setName("plates");
    if (rootWidget) rootWidget->add(plates);

    SceneNode* worldNode = scene->getRoot()->createChild("World", vec3());
    world = new ObjectWorld(worldNode, camera, definitions);

    setupMenu(gui, definitions);

    inventory = new Inventory(plates);
    world->addObject(inventory);

    handNode = scene->getRoot()->createChild("Hand", vec3());
    if (Model* hand = holdModel("hand.lm"); hand && hand->getMeshCount() > 0)
        handNode->attachDrawable(new DrawableMesh(hand->getMesh(0), nullptr,
                                                  getSkinnedMaterial(hand->getMaterialName(0), 0, nullptr),
                                                  inventory->getRenderQueue()));

    vrSpace = scene->getRoot()->createChild("VRSpace", vec3());
    teleportTarget = scene->getRoot()->createChild("TeleportTarget", vec3());
    const char* const handModels[2] = {"lefthand.lm", "righthand.lm"};
    for (int i = 0; i < 2; ++i) {
        Model* model = holdModel(handModels[i]);
        if (!model || model->getMeshCount() == 0) continue;
        Mesh* mesh = model->getMesh(0);
        Skeleton* skeleton = model->getSkeleton();
        const unsigned weights = mesh->getSkinBuffer() ? unsigned(mesh->getWeightsPerVertex()) : 0;
        vrSpace->attachDrawable(
            new DrawableMesh(mesh, skeleton, getSkinnedMaterial(nullptr, weights, nullptr)));
        hands[i].skeleton = skeleton;
        if (skeleton) hands[i].mapJoints(*skeleton);
    }

    teleportTarget->attachDrawable(
        new DrawableMesh(markerDisc(), nullptr, getSkinnedMaterial("#ffff00", 0, nullptr)));
    teleportTarget->setVisible(false);

    scene->getRoot()->createChild("Skydome", vec3())->attachDrawable(new SkyDome(95, 16, SkyQueue));

    loadScene("siheyuan.lm", gui);
    if (navMesh) {
        follower = std::make_unique<PathFollower>(navMesh.get());
        follower->setRadius(AgentRadius);
    }
    std::printf("Game start\n");
}

Demo::~Demo() {
    // Settings still bound to this state's members keep their values as plain ones.
    const script::Variable& definitions = world->getDefinitions();
    for (const BoolSetting& setting : BoolSettings)
        if (script::Variable& value = definitions.getMember(setting.name);
            value.isBoundTo(&(this->*setting.member)))
            value.unbind();
    if (script::Variable& value = definitions.getMember("turnspeed"); value.isBoundTo(&turnSpeed))
        value.unbind();

    // The objects go first (also those still queued for adding), while the plates they wear and
    // the nodes they hang on still stand; then the world, the plates widget and the scene with
    // every drawable in it.
    world->flush();
    for (Object* object : std::vector<Object*>(world->getObjects())) world->removeObject(object, true);
    world->flush();
    delete world;
    delete plates;
    follower.reset();
    scene->getRoot()->deleteDrawables(true);
    delete scene;
    delete camera;
    navMesh.reset();
    if (Resources* resources = Resources::instance)
        for (Model* model : models) resources->models.release(model);
}

Model* Demo::holdModel(const char* name) {
    Resources* resources = Resources::instance;
    Model* model = resources ? resources->models.get(name) : nullptr;
    if (model) models.push_back(model);
    return model;
}

void Demo::loadScene(const char* modelName, gui::Root* gui) {
    (void)gui; // arenas draw their plates through the plates manager
    SceneNode* worldNode = scene->getRoot()->createChild(modelName, vec3());
    Model* model = holdModel(modelName);
    if (!model || !model->getLayout()) return;

    walkLayout(*model->getLayout(), [&](const LayoutNode& node) {
        const char* name = node.getName();
        switch (node.kind) {
        case LayoutNode::Plain:
            if (startsWith(name, "Arena")) {
                auto* arena = new Arena(plates);
                arena->setPosition(node.position);
                world->addObject(arena);
                arenas.push_back(arena);
            } else if (menu && name && std::strcmp(name, "Menu") == 0) {
                menu->setPose(node.position, node.orientation);
            }
            break;
        case LayoutNode::Instance: {
            auto* character = new NPC(plates);
            character->setPose(node.position, node.orientation);
            character->generateTeam(world->getDefinitions(), NPC::parseRank(node.getProperty("rank")),
                                    node.getProperty("element"));
            world->addObject(character);
            break;
        }
        case LayoutNode::Shape:
            if (startsWith(name, "Spawn."))
                world->addObject(new Spawner(name + 6, node.position, node.orientation, node.scale, camera));
            break;
        case LayoutNode::MeshNode:
            if (startsWith(name, "Navigation")) {
                walkMesh = model->findMesh(node.getValue());
                buildNavMesh(walkMesh);
            } else if (startsWith(name, "Door")) {
                const bool nearOrigin = dot(node.position, node.position) < 64;
                world->addObject(new Door(model, node.getValue(), node.position, node.orientation, node.scale,
                                          nearOrigin));
            } else {
                addLayoutMesh(worldNode, model, node);
            }
            break;
        default:
            break;
        }
    });
    world->flush();
    for (Object* object : world->getObjects())
        if (auto* character = dynamic_cast<NPC*>(object)) character->setNavigation(navMesh.get(), walkMesh);
}

void Demo::addLayoutMesh(SceneNode* worldNode, Model* model, const LayoutNode& node) {
    SceneNode* target = worldNode;
    if (node.position != vec3(0, 0, 0) || node.orientation.w != 1) {
        target = worldNode->createChild(node.getName(), node.position);
        target->setTransform(node.position, node.orientation, node.scale);
    }
    const char* meshName = node.getValue();
    for (int i = 0; i < model->getMeshCount(); ++i) {
        // A mesh the file left unnamed is no piece a node can name.
        const char* name = model->getMeshName(i);
        if (!meshName || !name || std::strcmp(name, meshName) != 0) continue;
        Material* material = getSkinnedMaterial(model->getMaterialName(i), 0, nullptr);
        target->attachDrawable(new DrawableMesh(model->getMesh(i), nullptr, material, 0));
    }
}

void Demo::buildNavMesh(Mesh* mesh) {
    if (!mesh) return;
    navMesh = std::make_unique<NavMesh>();
    const int indices = mesh->getIndexCount() / 3 * 3;
    for (int i = 0; i < indices; i += 3) {
        const vec3 points[3] = {position(mesh, i + 2), position(mesh, i + 1), position(mesh, i)};
        navMesh->addPolygon(NavPolygon(nullptr, 3, points), true);
    }
}

// ---- Lifecycle ----

void Demo::begin() {
    vrComponent = nullptr;
    for (GameStateComponent* component : getUpdateList())
        if ((vrComponent = dynamic_cast<VRComponent*>(component))) break;
    const bool available = vrComponent && vrComponent->isAvailable();
    if (available) {
        vrComponent->scene = scene;
        vrComponent->playSpacePosition = vec3(camera->getPosition().x, floorHeight, camera->getPosition().z);
        // Turn the play space's forward (-z) onto the camera's level view direction.
        const vec3 view = camera->getDirection();
        if (std::fabs(view.x) > 1e-6f || std::fabs(view.z) > 1e-6f) {
            const float yaw = std::atan2(-view.x, -view.z);
            vrComponent->playSpaceRotation = Quaternion::fromAxisAngle(vec3(0, 1, 0), yaw);
        }
        // In the headset the tray is a thing of the world, and so are the creatures on it.
        inventory->setRenderQueue(HeadsetInventoryQueue, true);
        for (int i = 0; i < inventory->getSlotCount(); ++i)
            if (Creature* creature = inventory->get(i)) creature->setRenderQueue(0, true);
    }
    vrSpace->setVisible(available);
    if (Console* console = findConsole())
        console->eventVariableChanged =
            Delegate<void(const script::VariableName&)>(this, &Demo::applySetting);
}

void Demo::end() {
    if (Console* console = findConsole()) console->eventVariableChanged.release();
    saveState(SavePath);
}

bool Demo::isEditorActive() const {
    for (GameStateComponent* component : getUpdateList())
        if (auto* editor = dynamic_cast<editor::SceneEditor*>(component)) return editor->isActive();
    return false;
}

Console* Demo::findConsole() const {
    for (GameStateComponent* component : getUpdateList())
        if (auto* holder = dynamic_cast<ConsoleComponent*>(component)) return holder->getConsole();
    return nullptr;
}

void Demo::applySetting(const script::VariableName& name) {
    const script::Variable& definitions = world->getDefinitions();
    audio::setVariable("music_volume", definitions.getMember("volume").asFloat());
    if (Game::window) Game::window->setCursor(cursorEnabled ? 0 : 4);
    if (cursorWidget) cursorWidget->setVisible(cursorEnabled);

    // The menu's control of that name shows the new value; other widgets ("exit") are no controls.
    if (!menu) return;
    gui::Widget* control = menu->getRoot()->getWidget(name.toString().c_str());
    const script::Variable& setting = definitions.getPath(name);
    if (auto* box = cast<gui::Checkbox>(control))
        box->setSelected(setting.asBool());
    else if (auto* slider = cast<gui::Slider>(control))
        slider->setValue(setting.asFloat());
}

// ---- Menu ----

void Demo::setupMenu(gui::Root* gui, const script::Variable& definitions) {
    if (gui::Widget* widget = gui ? gui->getWidget("menu") : nullptr) {
        menu = new Menu(widget, vec2(1, 1), 256);
        menu->setPose(vec3(0, 1.5f, 0), Quaternion(0.7071068f, 0.7071068f, 0, 0));
        scene->getRoot()->addChild(menu);
    }
    gui::Root* controls = menu ? menu->getRoot() : nullptr;
    if (controls) {
        if (auto* exit = controls->getWidget<gui::Button>("exit"))
            exit->eventPressed = [this](gui::Button*) { changeState(nullptr); };
        if (auto* again = controls->getWidget<gui::Button>("restart"))
            again->eventPressed = [this](gui::Button*) { restartRequested = true; };
    }

    // A copy of an object shares it: the members made and bound here are the game's settings.
    script::Variable settings = definitions;
    const bool bindable = settings.isObject();
    for (const BoolSetting& setting : BoolSettings) {
        bool& value = this->*setting.member;
        if (bindable) {
            // A value the definitions hold wins over the state's default.
            const int options = settings.hasMember(setting.name) ? script::BindWriteCurrent : 0;
            settings.getOrCreateMember(setting.name).bindBool(&value, options);
        }
        if (auto* box = controls ? controls->getWidget<gui::Checkbox>(setting.name) : nullptr) {
            box->setSelected(value);
            box->eventChanged = [&value](gui::Button* sender) { value = sender->isSelected(); };
        }
    }

    if (bindable && !settings.hasMember("volume")) settings.getOrCreateMember("volume").setFloat(0.2f);
    if (auto* slider = controls ? controls->getWidget<gui::Slider>("volume") : nullptr) {
        // Starts at 0.2 whatever the definitions say; a changed or loaded setting moves it.
        slider->setValue(0.2f);
        slider->eventChanged = [this](gui::Slider* sender, const gui::Slider::Range& range) {
            script::Variable root = world->getDefinitions();
            if (!root.isObject()) return;
            root.getOrCreateMember(sender->getName()).setFloat(range.low);
            applySetting(script::VariableName(sender->getName()));
        };
    }
    // The state's speed replaces the definitions' at start; a loaded one takes effect.
    if (bindable) settings.getOrCreateMember("turnspeed").bindFloat(&turnSpeed);
}

void Demo::restart() {
    if (menu) menu->releaseWidget();
    // Back in the gui root, the menu's "cursor" check box took that name from the pointer mark;
    // the mark takes it back, so that the new state finds its mark.
    if (cursorWidget) {
        const std::string mark = cursorWidget->getName();
        cursorWidget->setName("");
        cursorWidget->setName(mark.c_str());
    }
    auto* next = new Demo(guiRoot, world->getDefinitions());
    next->floorHeight = floorHeight;
    const vec3 eye = camera->getPosition();
    next->camera->lookAt(eye, eye + camera->getDirection(), vec3(0, 1, 0));
    // The new state's binding of "turnspeed" started from its default; the setting stays.
    next->turnSpeed = turnSpeed;
    changeState(next);
}

// ---- Update ----

float Demo::framingStep(float dt) { return std::min(4 * dt, 1.0f); }

void Demo::frameArena(float dt) {
    const Matrix& frame = focusArena->getWorldTransform();
    const vec3 eyeGoal = frame.transformPoint(vec3(0.8f, 0.7f, 0));
    const vec3 lookGoal = frame.transformPoint(vec3(-0.2f, 0, 0));
    const float f = framingStep(dt);
    const vec3 position = camera->getPosition();
    const vec3 eye = eyeGoal * f + position * (1 - f);
    const vec3 look = lookGoal * f + (position + camera->getDirection()) * (1 - f);
    camera->lookAt(eye, look, vec3(0, 1, 0));
    const Input* input = Game::input;
    const bool moving = input && (input->isActionDown(Forward) || input->isActionDown(Back) ||
                                  input->isActionDown(Left) || input->isActionDown(Right));
    if (moving || focusArena->state == ArenaState::Idle || focusArena->state == ArenaState::Finished)
        focusArena = nullptr;
}

float Demo::approachEye(float height, float goal, float dt) {
    const float step = EyeSpeed * dt;
    return height < goal ? std::min(height + step, goal) : std::max(height - step, goal);
}

void Demo::update() {
    Game* game = Game::getInstance();
    const float dt = game ? game->getFrameTime() : 0;

    if (Game::isKeyPressed(EscKey)) {
        changeState(nullptr);
    } else if (restartRequested) {
        // This state is done with: the new one takes over at the switch.
        restartRequested = false;
        restart();
        return;
    }

    sortButtons();
    const bool editorActive = isEditorActive();
    const bool pointerFree = isPointerFree();
    updatePointer(pointerFree);

    const float heightBefore = camera->getPosition().y - floorHeight;
    updateCamera(editorActive, pointerFree);

    // The framed view of a battle looks from above the board, off the walkable floor: only a
    // walking camera keeps to the navigation mesh.
    if (follower && !focusArena) {
        NavLocation resolved;
        if (follower->resolveLocation(resolved, NavLocation(camera->getPosition()), AgentRadius, FloorSearch))
            camera->setPosition(resolved.position());
    }

    if (focusArena)
        frameArena(dt);
    else
        keepEyeHeight(dt, heightBefore);

    // The headset's hands while it has the player, else the mouse.
    if (vrComponent && vrComponent->isFocused())
        updateVRInput(dt);
    else
        updateDesktopInput();
    camera->updateFrustum();
    world->update(dt);
    placeInventory(pointerFree);
    plates->update();
    audio::setListenerPosition(camera->getPosition());
    if (Game::isKeyPressed(SaveKey)) saveState(SavePath);
    if (Game::isKeyPressed(LoadKey)) loadState(SavePath);
}

void Demo::placeInventory(bool pointerFree) {
    if (vrComponent && vrComponent->isFocused()) {
        const vec3 head =
            vrComponent->playSpacePosition + rotate(vrComponent->playSpaceRotation, posePosition(0));
        const vec3 hand =
            vrComponent->playSpacePosition + rotate(vrComponent->playSpaceRotation, posePosition(1));
        const vec3 headZ = rotate(vrComponent->playSpaceRotation * poseRotation(0), vec3(0, 0, 1));
        inventory->setVisible(true);
        inventory->followHand(hand, head, headZ);
    } else {
        inventory->setVisible(pointerFree);
        inventory->followCamera(*camera);
    }
}

vec3 Demo::posePosition(int n) const {
    const float* pose = vrComponent->getPose(n);
    return vec3(pose[4], pose[5], pose[6]);
}

Quaternion Demo::poseRotation(int n) const {
    const float* pose = vrComponent->getPose(n);
    return Quaternion(pose[0], pose[1], pose[2], pose[3]);
}

void Demo::sortButtons() {
    worldPressed = 0;
    worldChanges.clear();
    const Input* input = Game::input;
    if (!input) return;
    const std::vector<Input::ButtonChange>& changes = input->getButtonChanges();
    for (size_t i = 0; i < changes.size(); ++i) {
        const Input::ButtonChange& change = changes[i];
        const int taken = change.pressed & getPressesTaken(i);
        windowButtons = (windowButtons & change.buttons & ~change.pressed) | taken;
        worldPressed |= change.pressed & ~taken;
        worldChanges.push_back(change.buttons & ~windowButtons);
    }
    windowButtons &= input->mouse->buttons;
}

bool Demo::isPointerFree() const {
    return Game::input && Game::input->isActionDown(FreePointer, windowButtons);
}

void Demo::updatePointer(bool pointerFree) {
    const Input* input = Game::input;
    // A minimised window has no pixels: the mark waits where it is for the window to come back.
    if (!input || Game::getWidth() <= 0 || Game::getHeight() <= 0) return;
    if (!cursorEnabled) {
        cursorPosition = Point(input->mouse->x, input->mouse->y);
    } else if (pointerFree || focusArena) {
        // The mark keeps to the window's pixels (of its size now), so that the hand coming back
        // from beyond an edge moves it at once.
        const int right = Game::getWidth() - 1, top = Game::getHeight() - 1;
        cursorPosition.x = std::clamp(cursorPosition.x + input->mouse->dx, 0, right);
        cursorPosition.y = std::clamp(cursorPosition.y + input->mouse->dy, 0, top);
    } else {
        cursorPosition = Point(Game::getWidth() / 2, Game::getHeight() / 2);
    }
    if (cursorWidget) {
        const Point size = cursorWidget->getSize();
        cursorWidget->setPosition(cursorPosition.x - size.x / 2,
                                  Game::getHeight() - cursorPosition.y - size.y / 2);
    }
}

void Demo::updateCamera(bool editorActive, bool pointerFree) {
    Window* window = Game::window;
    const bool focused = window && window->isFocused();
    int allowed = CameraBase::KeyboardInput;
    if (editorActive) {
        if (window) window->setCursor(1);
        camera->setMouseCaptured(false);
    } else {
        if (window) window->setCursor(cursorEnabled ? 0 : 4);
        const bool mayLook = focused && !focusArena;
        if (!pointerFree) {
            camera->setMouseCaptured(focused);
            if (mayLook) allowed = CameraBase::AllInput;
        } else {
            camera->setMouseCaptured(focused && cursorEnabled);
            const int worldHeld = Game::getMouseButtons() & ~windowButtons;
            if (mayLook && (worldHeld & Input::LeftButton)) allowed = CameraBase::AllInput;
        }
    }
    // What the components before this state took (the console's keys, the GUI's mouse) is not
    // the camera's.
    allowed &= ~(inputTaken & CameraBase::AllInput);
    camera->update(allowed);
}

void Demo::keepEyeHeight(float dt, float heightBefore) {
    const vec3 origin = camera->getPosition();
    if (float ground = 0; castWalkMesh(origin, vec3(0, -1, 0), FloorSearch, ground))
        floorHeight = origin.y - ground;
    const bool crouching = Game::input && Game::input->isActionDown(Crouch);
    const float height = approachEye(heightBefore, crouching ? CrouchingEye : StandingEye, dt);
    vec3 eye = camera->getPosition();
    eye.y = height + floorHeight;
    camera->setPosition(eye);
}

bool Demo::castWalkMesh(const vec3& origin, const vec3& direction, float maxDistance, float& distance) const {
    if (!walkMesh) return false;
    bool hit = false;
    const int indices = walkMesh->getIndexCount() / 3 * 3;
    for (int i = 0; i < indices; i += 3) {
        float t = 0;
        if (intersectRayTriangle(origin, direction, position(walkMesh, i), position(walkMesh, i + 1),
                                 position(walkMesh, i + 2), t) &&
            t <= maxDistance) {
            maxDistance = t;
            hit = true;
        }
    }
    if (hit) distance = maxDistance;
    return hit;
}

// ---- Interaction ----

bool Demo::releaseCreature(Creature* creature, const Ray& ray) {
    float distance = 0;
    if (!creature || !castWalkMesh(ray.origin, ray.direction, 1, distance)) return false;
    if (creature->health <= 0) creature->heal(0.001f);

    // Only the creature's turn about the vertical axis survives the throw.
    const vec3 ground = ray.origin + ray.direction * distance;
    creature->setTransform(ground, verticalTurn(creature->getOrientation()), creature->getScale());
    creature->team = 0;

    // It runs away from the world's centre, which is away from the player.
    vec3 away(ray.origin.x, 0, ray.origin.z);
    if (const float reach = std::sqrt(away.x * away.x + away.z * away.z); reach > 0) away = away / reach;
    creature->moveTo(vec3(100 * away.x, ground.y, 100 * away.z));
    creature->removeInfoPlate();
    creature->setRenderQueue(0, true);
    return true;
}
