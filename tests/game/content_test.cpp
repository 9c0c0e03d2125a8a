// The game's data pack as the build writes it into data/: every model loads cleanly with the
// meshes, bones and clips the game asks for, the creatures' clips carry the markers and the root
// motion the game relies on, the world's layout gives what the world build makes of it, its floor
// takes a walker everywhere it has to go, and the generator repeats itself byte for byte.

#include "lumtar/animation/animation.h"
#include "lumtar/animation/animationbank.h"
#include "lumtar/animation/animationcontroller.h"
#include "lumtar/animation/mesh.h"
#include "lumtar/animation/model.h"
#include "lumtar/animation/modelreader.h"
#include "lumtar/animation/skeleton.h"
#include "lumtar/core/geometry.h"
#include "lumtar/navigation/navpath.h"
#include "lumtar/render/object.h"
#include "lumtar/script/expression.h"
#include "lumtar/script/variable.h"
#include "lumtar/script/variablename.h"

#include "game/pack.h"
#include "support/capture.h"
#include "support/navwalk.h"
#include "support/tempdir.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

using namespace lumtar;
namespace fs = std::filesystem;

namespace {

using test::DataDir;

vec3 position(const Mesh& mesh, int index) {
    const float* p = mesh.getIndexedPosition(index);
    return {p[0], p[1], p[2]};
}

// The action bank the object code makes for a model: "root" moving along -Y, clips marked idle
// added as "Idle", clips marked move kept by speed.
std::unique_ptr<AnimationBank> makeBank(const Model& model) {
    auto bank = std::make_unique<AnimationBank>("root", vec3(0, -1, 0));
    addModelAnimations(bank.get(), &model);
    return bank;
}

const char* const CreatureModels[] = {"cinderpup.lm", "brookling.lm", "pebbleback.lm", "zephyrkit.lm",
                                      "sproutle.lm"};

const char* const HandBones[] = {"wrist",  "thumb1",  "thumb2",  "thumb3",  "index1",  "index2", "index3",
                                 "index4", "middle1", "middle2", "middle3", "middle4", "ring1",  "ring2",
                                 "ring3",  "ring4",   "little1", "little2", "little3", "little4"};

} // namespace

TEST(Content, EveryModelLoadsWithoutAMessageWithItsMeshesBonesAndClips) {
    struct Case {
        std::string file;
        std::vector<std::string> meshes;
        std::vector<const char*> bones;
        std::vector<const char*> clips;
    };
    std::vector<Case> cases = {
        {"siheyuan.lm", {"Courtyard", "Navigation", "GateLeaf", "HallLeaf"}, {}, {}},
        {"human.lm",
         {"Human", "Hair1", "Hair2", "Hat1"},
         {"root", "head", "eye.L", "eye.R"},
         {"Idle", "Walk", "Blink"}},
        {"hand.lm", {"Hand"}, {}, {}},
        {"lefthand.lm", {"LeftHand"}, {std::begin(HandBones), std::end(HandBones)}, {}},
        {"righthand.lm", {"RightHand"}, {std::begin(HandBones), std::end(HandBones)}, {}},
        {"inventory.lm", {"Tray", "Pads"}, {}, {}},
    };
    for (std::string creature : CreatureModels)
        cases.push_back({creature,
                         {creature.substr(0, creature.size() - 3)},
                         {"root", "body", "head", "tail"},
                         {"Idle", "Walk", "Attack", "Flinch", "Down"}});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        std::string output;
        std::unique_ptr<Model> model = test::loadPackModel(c.file.c_str(), &output);
        ASSERT_TRUE(model);
        EXPECT_EQ(output, "");
        for (const std::string& mesh : c.meshes) EXPECT_GE(model->getMeshIndex(mesh.c_str()), 0) << mesh;
        Skeleton* skeleton = model->getSkeleton();
        EXPECT_EQ(skeleton != nullptr, !c.bones.empty());
        for (const char* bone : c.bones)
            EXPECT_NE(skeleton ? skeleton->getBone(bone) : nullptr, nullptr) << bone;
        EXPECT_EQ(model->getAnimationCount(), int(c.clips.size()));
        for (const char* clip : c.clips) EXPECT_NE(model->getAnimation(clip), nullptr) << clip;

        for (int m = 0; m < model->getMeshCount(); ++m) {
            const Mesh* mesh = model->getMesh(m);
            SCOPED_TRACE(model->getMeshName(m));
            ASSERT_GT(mesh->getIndexCount(), 0);
            EXPECT_EQ(mesh->getIndexCount() % 3, 0);
            for (int i = 0; i < mesh->getIndexCount(); ++i) {
                const uint16_t* index = static_cast<const uint16_t*>(mesh->getIndexBuffer()->data) + i;
                ASSERT_LT(int(*index), mesh->getVertexCount());
            }
            // A model with a skeleton is drawn skinned: every mesh has weights on its bones.
            if (skeleton) {
                EXPECT_GT(mesh->getWeightsPerVertex(), 0);
                EXPECT_NE(mesh->getSkinBuffer(), nullptr);
            }
        }
    }
}

TEST(Content, CreaturesAreTwoTenthsLongFacingPlusZWithMarkedIdleAndWalkAtThreeUnitsASecond) {
    for (const char* file : CreatureModels) {
        SCOPED_TRACE(file);
        std::unique_ptr<Model> model = test::loadPackModel(file);
        ASSERT_TRUE(model);
        Mesh* mesh = model->getMesh(0);
        BoundingBox box = mesh->calculateBounds();
        // The game scales creatures by 0.05.
        EXPECT_NEAR((box.max.z - box.min.z) * 0.05f, 0.2f, 0.025f);
        EXPECT_NEAR(box.min.y, 0, 0.01f);

        std::unique_ptr<AnimationBank> bank = makeBank(*model);
        EXPECT_NE(bank->getAction(getActionID("Idle")), nullptr);
        const AnimationBank::Action* walk = bank->findBySpeed(3);
        ASSERT_NE(walk, nullptr);
        EXPECT_STREQ(walk->clip->getName(), "Walk");
        EXPECT_NEAR(walk->speed, 3, 1e-4);
        EXPECT_TRUE(bank->isMovementCycle(walk->clip));
        for (const char* action : {"Attack", "Flinch", "Down"})
            EXPECT_NE(bank->getAction(getActionID(action)), nullptr);

        // Walking for a second takes the root 3 units forward, along the model's +z.
        AnimationController controller;
        controller.setModel(model.get(), bank.get(), true);
        controller.setMovementSpeed(3);
        for (int i = 0; i < 60; ++i) controller.update(1 / 60.0f);
        vec3 travelled(0, 0, 0);
        for (int i = 0; i < 60; ++i) {
            controller.update(1 / 60.0f);
            travelled += controller.getRootPositionDelta();
        }
        EXPECT_NEAR(travelled.x, 0, 0.01f);
        EXPECT_NEAR(travelled.y, 0, 0.01f);
        EXPECT_NEAR(travelled.z, 3, 0.05f);
    }
}

TEST(Content, HumanWalksAtTheCharactersSpeedLooksAlongItsHeadsMinusYAndBlinks) {
    std::unique_ptr<Model> model = test::loadPackModel("human.lm");
    ASSERT_TRUE(model);
    std::unique_ptr<AnimationBank> bank = makeBank(*model);
    EXPECT_NE(bank->getAction(getActionID("Idle")), nullptr);
    const AnimationBank::Action* walk = bank->findBySpeed(2);
    ASSERT_NE(walk, nullptr);
    EXPECT_NEAR(walk->speed, 2, 1e-4);
    EXPECT_NE(bank->getAction(getActionID("Blink")), nullptr);

    Skeleton& skeleton = *model->getSkeleton();
    skeleton.update();
    auto forward = [&](const char* bone, const vec3& axis) {
        return normalise(skeleton.getBone(bone)->getAbsoluteMatrix().transformDirection(axis));
    };
    auto near = [](const vec3& a, const vec3& b) { return length(a - b) < 1e-3f; };
    EXPECT_TRUE(near(forward("head", {0, -1, 0}), {0, 0, 1}));
    // The eyes gaze along their +Z, so that turns about their X and Y move the gaze.
    EXPECT_TRUE(near(forward("eye.L", {0, 0, 1}), {0, 0, 1}));
    EXPECT_TRUE(near(forward("eye.R", {0, 0, 1}), {0, 0, 1}));
    EXPECT_GT(skeleton.getBone("eye.L")->getAbsoluteMatrix()[12], 0); // the left eye on +x

    // The head's rest height fits the speech plate at 1.75 and the talk segment of 1.5.
    BoundingBox box = model->getMesh(0)->calculateBounds();
    EXPECT_NEAR(box.max.y, 1.72f, 0.05f);
    EXPECT_NEAR(box.min.y, 0, 0.01f);
}

TEST(Content, HandBonesChainFromTheWristToTheTrackedJointNumbers) {
    // The joint numbers the game gives each bone: named first bones, then parent + 1.
    const std::map<std::string, int> expected = {
        {"wrist", 1},    {"thumb1", 2},   {"thumb2", 3},   {"thumb3", 4},   {"index1", 6},
        {"index2", 7},   {"index3", 8},   {"index4", 9},   {"middle1", 11}, {"middle2", 12},
        {"middle3", 13}, {"middle4", 14}, {"ring1", 16},   {"ring2", 17},   {"ring3", 18},
        {"ring4", 19},   {"little1", 21}, {"little2", 22}, {"little3", 23}, {"little4", 24}};
    for (const char* file : {"lefthand.lm", "righthand.lm"}) {
        SCOPED_TRACE(file);
        std::unique_ptr<Model> model = test::loadPackModel(file);
        ASSERT_TRUE(model);
        Skeleton& skeleton = *model->getSkeleton();
        ASSERT_EQ(skeleton.getBoneCount(), 20);
        std::vector<int> joint(20, 0);
        const std::map<std::string, int> named = {{"wrist", 1},    {"thumb1", 2}, {"index1", 6},
                                                  {"middle1", 11}, {"ring1", 16}, {"little1", 21}};
        for (int b = 0; b < 20; ++b) {
            auto it = named.find(skeleton.getBone(b)->getName());
            if (it != named.end()) joint[size_t(b)] = it->second;
        }
        for (int b = 0; b < 20; ++b)
            if (skeleton.getBone(b)->getParentIndex() >= 0 && joint[size_t(b)] == 0)
                joint[size_t(b)] = joint[size_t(skeleton.getBone(b)->getParentIndex())] + 1;
        skeleton.update();
        for (int b = 0; b < 20; ++b) {
            const Bone* bone = skeleton.getBone(b);
            EXPECT_EQ(joint[size_t(b)], expected.at(bone->getName())) << bone->getName();
            // The rest frame is the tracked joint's: -Z towards the tip, +Y out of the back.
            const Matrix& m = bone->getAbsoluteMatrix();
            EXPECT_GT(normalise(m.transformDirection({0, 1, 0})).y, 0.8f) << bone->getName();
            if (bone->getParentIndex() > 0) {
                const Matrix& p = skeleton.getBone(bone->getParentIndex())->getAbsoluteMatrix();
                vec3 along = normalise(m.getTranslation() - p.getTranslation());
                EXPECT_GT(dot(along, normalise(p.transformDirection({0, 0, -1}))), 0.9f) << bone->getName();
            }
        }
        // The thumb is on the left hand's right (+x) and the right hand's left.
        float thumbX = skeleton.getBone("thumb3")->getAbsoluteMatrix()[12];
        EXPECT_EQ(thumbX > 0, std::string(file) == "lefthand.lm");
    }
}

TEST(Content, InventoryTrayHoldsFiveSlotsInViewOfTheCamera) {
    std::unique_ptr<Model> model = test::loadPackModel("inventory.lm");
    ASSERT_TRUE(model);
    EXPECT_STREQ(model->getMeshName(0), "Tray");
    const LayoutNode* root = model->getLayout();
    ASSERT_NE(root, nullptr);
    std::vector<const LayoutNode*> slots;
    for (int i = 0; i < root->getChildCount(); ++i)
        if (root->getChild(i)->kind == LayoutNode::Plain) slots.push_back(root->getChild(i));
    ASSERT_EQ(slots.size(), 5u);
    // Each slot lies on the tray: a ray from the eye (the camera's origin) meets mesh 0 there.
    const Mesh* tray = model->getMesh(0);
    for (const LayoutNode* slot : slots) {
        EXPECT_LT(slot->position.z, -0.5f);
        EXPECT_LT(slot->position.y, 0);
        vec3 direction = normalise(slot->position);
        float nearest = 1e9f;
        for (int i = 0; i + 2 < tray->getIndexCount(); i += 3) {
            vec3 a = position(*tray, i), b = position(*tray, i + 1), c = position(*tray, i + 2);
            float t;
            if (intersectRayTriangle({0, 0, 0}, direction, a, b, c, t)) nearest = std::min(nearest, t);
        }
        EXPECT_NEAR(nearest, length(slot->position), 0.01f) << slot->getName();
    }
}

TEST(Content, DefinitionsHoldFiveKindsOfEveryElementAndTheSettings) {
    script::Variable root = test::packDefinitions();
    const script::Variable& creatures = root.getMember("creatures");
    ASSERT_TRUE(creatures.isObject());
    EXPECT_EQ(creatures.size(), 5u);
    std::set<std::string> elements;
    for (auto [id, kind] : creatures) {
        std::string name = script::VariableName::getText(id);
        SCOPED_TRACE(name);
        ASSERT_TRUE(kind.getMember("model").isString());
        EXPECT_TRUE(fs::exists(DataDir / kind.getMember("model").getString()));
        std::unique_ptr<Model> model = test::loadPackModel(kind.getMember("model").getString());
        ASSERT_TRUE(model);
        // A creature needs a skinned mesh for its animation controller.
        EXPECT_GT(model->getMesh(0)->getWeightsPerVertex(), 0);
        ASSERT_TRUE(kind.getMember("material").isString());
        EXPECT_TRUE(fs::exists(DataDir / kind.getMember("material").getString()));
        ASSERT_TRUE(kind.getMember("element").isString());
        elements.insert(kind.getMember("element").getString());
        EXPECT_TRUE(kind.getMember("speed").isNumber());
        EXPECT_GT(kind.getMember("speed").toFloat(), 0);
    }
    EXPECT_EQ(elements, (std::set<std::string>{"earth", "fire", "wind", "water", "life"}));
    for (const char* setting : {"cursor", "death", "lockcamera", "smoothturn"})
        EXPECT_TRUE(root.getMember(setting).isBool()) << setting;
    for (const char* setting : {"volume", "turnspeed"})
        EXPECT_TRUE(root.getMember(setting).isNumber()) << setting;
}

TEST(Content, EveryMaterialIsAColourOrAMaterialFileOfThePack) {
    for (const auto& entry : fs::directory_iterator(DataDir)) {
        std::string file = entry.path().filename().string();
        if (entry.path().extension() != ".lm") continue;
        SCOPED_TRACE(file);
        std::unique_ptr<Model> model = test::loadPackModel(file.c_str());
        ASSERT_TRUE(model);
        for (int m = 0; m < model->getMeshCount(); ++m) {
            std::string material = model->getMaterialName(m);
            if (material.empty()) continue;
            if (material[0] == '#') {
                EXPECT_EQ(material.size(), 7u) << material;
                EXPECT_EQ(material.find_first_not_of("0123456789abcdef", 1), std::string::npos) << material;
                continue;
            }
            // The engine takes any other name without ".mat" for a texture and looks for its normal
            // map beside it; the pack names material files instead (they load in the GL tests).
            EXPECT_EQ(fs::path(material).extension(), ".mat") << material;
            EXPECT_TRUE(fs::exists(DataDir / material)) << material;
        }
    }
}

// ---- The world ----

namespace {

struct Door {
    std::string name;
    vec3 position;
    Quaternion orientation;
    std::string mesh;
};

struct Character {
    vec3 home;
    int rank;
    std::string element;
};

// What the world build makes of the layout, rule by rule, the first matching rule deciding.
struct World {
    int arenas = 0, menus = 0;
    vec3 arena{0, 0, 0};
    std::vector<std::pair<std::string, const LayoutNode*>> spawners; // kind, node
    std::vector<Door> doors;
    std::vector<Character> characters;
    const Mesh* walkMesh = nullptr;
    std::vector<std::string> scenery;

    explicit World(const Model& model) {
        std::vector<const LayoutNode*> stack = {model.getLayout()};
        while (!stack.empty()) {
            const LayoutNode* node = stack.back();
            stack.pop_back();
            for (int i = node->getChildCount() - 1; i >= 0; --i) stack.push_back(node->getChild(i));
            std::string name = node->getName() ? node->getName() : "";
            const char* value = node->getValue() ? node->getValue() : "";
            if (node->kind == LayoutNode::Plain && name.size() >= 5 && name.compare(0, 5, "Arena") == 0) {
                ++arenas;
                arena = node->position;
            } else if (node->kind == LayoutNode::Plain && name == "Menu") {
                ++menus;
            } else if (node->kind == LayoutNode::Shape && name.compare(0, 6, "Spawn.") == 0) {
                std::string rest = name.substr(6);
                spawners.push_back({rest.substr(0, rest.find('.')), node});
            } else if (node->kind == LayoutNode::MeshNode && name.size() >= 10 &&
                       name.compare(0, 10, "Navigation") == 0) {
                walkMesh = model.findMesh(value);
            } else if (node->kind == LayoutNode::MeshNode && name.compare(0, 4, "Door") == 0) {
                doors.push_back({name, node->position, node->orientation, value});
            } else if (node->kind == LayoutNode::Instance) {
                const char* rank = node->getProperty("rank");
                const char* element = node->getProperty("element");
                characters.push_back({node->position, std::atoi(rank ? rank : "0"), element ? element : ""});
            } else if (node->kind == LayoutNode::MeshNode) {
                scenery.push_back(value);
            }
        }
    }
};

// The orientation whose +Z points along a horizontal direction (the creatures' and doors' rule).
Quaternion facing(const vec3& d) {
    vec3 z = normalise(d), x = normalise(cross({0, 1, 0}, z)), y = cross(z, x);
    Matrix m;
    for (int i = 0; i < 3; ++i) {
        m[i] = x[i];
        m[4 + i] = y[i];
        m[8 + i] = z[i];
    }
    return matrixRotation(m);
}

// The navigation mesh the world build makes: every triangle, its points third, second, first.
void buildNavMesh(const Mesh& mesh, NavMesh& nav) {
    for (int i = 0; i + 2 < mesh.getIndexCount(); i += 3) {
        vec3 points[3] = {position(mesh, i + 2), position(mesh, i + 1), position(mesh, i)};
        nav.addPolygon(NavPolygon(nullptr, 3, points), true);
    }
}

// Walks a follower of radius 0.2 from `from` to `to` in steps of 0.1; true when it arrives.
bool walk(const NavMesh& nav, const vec3& from, const vec3& to) {
    return test::walkSteps(nav, from, to) >= 0;
}

} // namespace

TEST(Content, CourtyardLayoutGivesTheWorldTheGameBuilds) {
    std::unique_ptr<Model> model = test::loadPackModel("siheyuan.lm");
    ASSERT_TRUE(model);
    World world(*model);
    script::Variable root = test::packDefinitions();
    const script::Variable& creatures = root.getMember("creatures");

    EXPECT_EQ(world.arenas, 1);
    EXPECT_FLOAT_EQ(world.arena.y, 0.8f);
    EXPECT_EQ(world.menus, 1);
    ASSERT_NE(world.walkMesh, nullptr);
    for (const std::string& mesh : world.scenery) EXPECT_GE(model->getMeshIndex(mesh.c_str()), 0) << mesh;

    std::set<std::string> kinds;
    for (const auto& [kind, node] : world.spawners) {
        EXPECT_TRUE(creatures.hasMember(kind.c_str())) << kind;
        kinds.insert(kind);
        // The box is flat on the ground; what it releases stays within 20 units of the origin.
        EXPECT_EQ(node->position.y, 0);
        for (float u : {-1.0f, 1.0f})
            for (float v : {-1.0f, 1.0f})
                EXPECT_LT(length(node->position + vec3(u * node->scale.x, 0, v * node->scale.z)), 20) << kind;
    }
    EXPECT_EQ(world.spawners.size(), 7u);
    EXPECT_EQ(kinds.size(), 5u);

    ASSERT_EQ(world.characters.size(), 2u);
    std::set<std::pair<int, std::string>> masters;
    for (const Character& c : world.characters) {
        masters.insert({c.rank, c.element});
        int candidates = 0;
        for (auto [id, kind] : creatures)
            candidates += kind.getMember("element").stringEquals(c.element.c_str());
        EXPECT_GT(candidates, 0) << c.element;
    }
    EXPECT_EQ(masters, (std::set<std::pair<int, std::string>>{{0, "fire"}, {2, "water"}}));

    // Two pairs: each door has exactly one other within the square root of 5, one pair near the
    // origin (stands open) and one beyond 8 units (closes by itself).
    ASSERT_EQ(world.doors.size(), 4u);
    int nearPairs = 0;
    for (const Door& door : world.doors) {
        const Door* partner = nullptr;
        for (const Door& other : world.doors) {
            if (&other == &door) continue;
            vec3 d = other.position - door.position;
            if (dot(d, d) < 5) {
                EXPECT_EQ(partner, nullptr) << door.name;
                partner = &other;
            }
        }
        ASSERT_NE(partner, nullptr) << door.name;
        bool nearDoor = dot(door.position, door.position) < 64;
        EXPECT_EQ(nearDoor, dot(partner->position, partner->position) < 64) << door.name;
        nearPairs += nearDoor;
        // Closed, the leaf turns its +Z away from its partner and reaches along -Z to the middle
        // of the opening, where the partner's leaf meets it.
        Quaternion closed = facing(door.position - partner->position);
        const Mesh* leaf = model->findMesh(door.mesh.c_str());
        ASSERT_NE(leaf, nullptr);
        BoundingBox box = const_cast<Mesh*>(leaf)->calculateBounds();
        vec3 tip = door.position + rotate(closed, {0, 0, box.min.z});
        vec3 middle = (door.position + partner->position) * 0.5f;
        EXPECT_LT(length(tip - middle), 0.03f) << door.name;
        EXPECT_NEAR(box.max.z, 0, 0.01f) << door.name;
    }
    EXPECT_EQ(nearPairs, 2);

    // Everything within 15 units of the origin along each axis, layout and geometry alike.
    for (int m = 0; m < model->getMeshCount(); ++m) {
        BoundingBox box = model->getMesh(m)->calculateBounds();
        for (float v : {box.min.x, box.min.z, box.max.x, box.max.z}) EXPECT_LE(std::fabs(v), 15.0f);
    }
}

TEST(Content, CourtyardFloorLeadsFromTheStartToEveryYardAndFromTheHomesToTheArena) {
    std::unique_ptr<Model> model = test::loadPackModel("siheyuan.lm");
    ASSERT_TRUE(model);
    World world(*model);
    ASSERT_NE(world.walkMesh, nullptr);
    const Mesh& floor = *world.walkMesh;
    // Upward triangles: the walk mesh is ground for rays cast straight down.
    for (int i = 0; i + 2 < floor.getIndexCount(); i += 3) {
        vec3 a = position(floor, i), b = position(floor, i + 1), c = position(floor, i + 2);
        ASSERT_GT(cross(b - a, c - a).y, 0) << "triangle " << i / 3;
    }

    test::TempDir dir; // adding polygons writes "navmesh-log" in the working folder
    fs::path saved = fs::current_path();
    fs::current_path(dir.path());
    NavMesh nav;
    test::CaptureStdout capture;
    buildNavMesh(floor, nav);
    const vec3 start(6, 1.6f, 13);
    EXPECT_NE(nav.findPolygon(NavLocation(start.x, 0, start.z)), nullptr);
    for (const auto& [kind, node] : world.spawners) EXPECT_TRUE(walk(nav, start, node->position)) << kind;
    const vec3 seat = world.arena + vec3(-1, 0, 0);
    EXPECT_TRUE(walk(nav, start, seat));
    for (const Character& c : world.characters) {
        EXPECT_TRUE(walk(nav, c.home, seat)) << c.element;
        EXPECT_TRUE(walk(nav, seat, c.home)) << c.element;
    }
    EXPECT_EQ(capture.stop(), "");
    fs::current_path(saved);
}

TEST(Content, GeneratorWritesTheSameBytesEveryRunWellUnderAMegabyte) {
    test::TempDir dir;
    auto run = [&](const char* folder) {
        std::string command = std::string("\"") + GENCONTENT_PATH + "\" \"" + LUMTAR_CONTENT_DIR + "\" \"" +
                              dir.file(folder) + "\"";
        return std::system(command.c_str());
    };
    // The two runs side by side: the music takes the generator a while.
    std::future<int> firstRun = std::async(std::launch::async, run, "first");
    ASSERT_EQ(run("second"), 0);
    ASSERT_EQ(firstRun.get(), 0);
    auto files = [](const fs::path& folder) {
        std::map<std::string, std::string> result;
        for (const auto& entry : fs::recursive_directory_iterator(folder)) {
            if (!entry.is_regular_file()) continue;
            std::ifstream in(entry.path(), std::ios::binary);
            result[fs::relative(entry.path(), folder).generic_string()] =
                std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        }
        return result;
    };
    auto first = files(dir.file("first")), second = files(dir.file("second"));
    EXPECT_EQ(first.size(), second.size());
    size_t total = 0;
    for (const auto& [name, bytes] : first) {
        EXPECT_TRUE(second.count(name) && second.at(name) == bytes) << name;
        total += bytes.size();
    }
    EXPECT_LT(total, size_t(1) << 20);
    // The pack the build wrote holds the same files.
    auto built = files(DataDir);
    for (const auto& [name, bytes] : first) EXPECT_TRUE(built.count(name) && built.at(name) == bytes) << name;
}
