// Game objects and the object world without drawing: the object's script value and identity,
// the world's change queue as a table of steps, objects deleted in and out of the queue, and
// picking the nearest hit.
#include "lumtar/render/object.h"

#include "lumtar/script/expression.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

using namespace lumtar;

namespace {

// An object that logs its hooks and, when given a distance, is hit there by every ray.
class Probe : public Object {
public:
    // Gives Probe its own type identity, which is what lets cast<Probe> find it and getTypeName
    // report "Probe" in the first test.
    LUMTAR_OBJECT_TYPE(Probe, Object)

    Probe(const char* name, std::vector<std::string>& log) : Object(script::Variable(), name), log(log) {}
    // The "deleted" line is how Worlds::deleted learns that the world or the scene already deleted
    // this probe, so the fixture does not delete it a second time.
    ~Probe() override { log.push_back(std::string("deleted ") + getName()); }

    // onAdded runs after the log line, so a hook may queue further world changes from inside the
    // add; the hooks test uses this to add b while a is being added.
    void addedToWorld() override {
        log.push_back(std::string("added ") + getName());
        if (onAdded) onAdded();
    }
    void removedFromWorld() override { log.push_back(std::string("removed ") + getName()); }
    // dt is truncated to an int for the log, so world.update(1) logs as "update a 1".
    void update(float dt) override {
        log.push_back(std::string("update ") + getName() + " " + std::to_string(int(dt)));
    }
    // The incoming distance acts as an upper bound: a hit at or beyond it is refused; otherwise
    // distance is lowered to hitAt and detail[0] gets the type. With a bound of 10, behind's 12 is
    // refused and near's 3 is accepted.
    bool intersect(const Ray& ray, float radius, float& distance, float detail[3]) override {
        (void)ray, (void)radius;
        if (hitAt < 0 || hitAt >= distance) return false;
        distance = hitAt;
        detail[0] = float(getType());
        return true;
    }

    // One log is shared by every probe of a fixture, so hooks of different objects interleave in a
    // single ordered list; the probes must not outlive it.
    std::vector<std::string>& log;
    // Negative means the probe is never hit.
    float hitAt = -1;
    std::function<void()> onAdded;
};

// Joins names with single spaces and yields "" for no objects, matching case strings such as "a
// b".
std::string names(const std::vector<Object*>& objects) {
    std::string text;
    for (const Object* object : objects) text += std::string(text.empty() ? "" : " ") + object->getName();
    return text;
}

// Joins log lines with ", " so a whole sequence compares as one string.
std::string joined(const std::vector<std::string>& log) {
    std::string text;
    for (const std::string& line : log) text += (text.empty() ? "" : ", ") + line;
    return text;
}

// A world under a node of a scene, and objects a, b and c that the test deletes unless the
// world did.
struct Worlds {
    // The world sits on a fresh "world" child of the scene root. The probes are on the heap
    // because either the world (xa) or the test (~a) may delete them.
    Worlds() : world(scene.getRoot()->createChild("world", {}), nullptr, script::Variable()) {
        for (const char* name : {"a", "b", "c"}) probes[name] = new Probe(name, log);
    }
    // Deletes only the probes with no "deleted" line in the log.
    ~Worlds() {
        for (auto& [name, probe] : probes)
            if (!deleted(name)) delete probe;
    }
    bool deleted(const std::string& name) const {
        return std::find(log.begin(), log.end(), "deleted " + name) != log.end();
    }

    // Runs steps separated by blanks: +a add, -a remove, xa remove and delete, ea / da world
    // enable / disable, Ea / Da the object's setEnabled, ~a delete by the owner, f flush, u update.
    void run(const std::string& steps) {
        std::istringstream in(steps);
        std::string step;
        // Each step is one word: its first character picks the action and the rest names a probe.
        // "f" and "u" have no name and get a null probe; an unknown name makes probes.at throw.
        while (in >> step) {
            Probe* p = step.size() > 1 ? probes.at(step.substr(1)) : nullptr;
            switch (step[0]) {
            case '+':
                world.addObject(p);
                break;
            case '-':
                // false leaves the object alive after it leaves the world; with true (xa) the
                // world deletes it on the flush, logging "removed" before "deleted".
                world.removeObject(p, false);
                break;
            case 'x':
                world.removeObject(p, true);
                break;
            case 'e':
                // Enabling through the world and through the object's own setEnabled are both
                // applied only at a flush, as the cases "enable waits for the queue" and "then
                // applies" show.
                world.setObjectEnabled(p, true);
                break;
            case 'd':
                world.setObjectEnabled(p, false);
                break;
            case 'E':
                p->setEnabled(true);
                break;
            case 'D':
                p->setEnabled(false);
                break;
            case '~':
                // Deleting behind the world's back: the cases expect the world to drop the object
                // with no "removed" line.
                delete p;
                break;
            case 'f':
                world.flush();
                break;
            case 'u':
                world.update(1);
                break;
            default:
                // FAIL returns from run, so steps after an unknown one are not run.
                FAIL() << step;
            }
        }
    }

    // The structured bindings in the tests depend on this order of members: log, scene, world,
    // probes.
    std::vector<std::string> log;
    Scene scene;
    ObjectWorld world;
    std::map<std::string, Probe*> probes;
};

} // namespace

TEST(Object, TakesItsNameFromTheDefinitionAndBindsItsPositionProperty) {
    script::Variable definition;
    definition.getOrCreateMember("name").setString("Spawn.Frog");
    definition.getOrCreateMember("kind").setString("frog");
    // With no name given, the name is read from the definition's "name" member; a name passed in
    // overrides it, as the next line shows.
    Object object(definition);
    EXPECT_STREQ(object.getName(), "Spawn.Frog");
    EXPECT_STREQ(Object(definition, "Given").getName(), "Given");

    // "data" shares the definition; "position" reads and writes the node's position.
    definition.getOrCreateMember("kind").setString("toad");
    EXPECT_STREQ(object.getProperties().getMember("data").getMember("kind").getString(), "toad");
    object.setPosition({1, 2, 3});
    script::Variable& position = object.getProperties().getMember("position");
    EXPECT_EQ(position.getMember("y").toFloat(), 2);
    // Writing a member of the bound property moves the node itself.
    position.getMember("z").convertFromFloat(7);
    EXPECT_EQ(object.getPosition(), vec3(1, 2, 7));

    // A new object starts disabled, outside any world, and refuses hits by default.
    EXPECT_FALSE(object.isEnabled());
    EXPECT_EQ(object.getWorld(), nullptr);
    EXPECT_STREQ(object.getTypeName(), "Object");
    EXPECT_FALSE(object.takeHit(1, nullptr));
    std::vector<std::string> log;
    Probe probe("p", log);
    Object* asObject = &probe;
    EXPECT_EQ(cast<Probe>(asObject), &probe);
    EXPECT_EQ(cast<Probe>(&object), nullptr);
    EXPECT_STREQ(asObject->getTypeName(), "Probe");
    // isType also holds for a base type, unlike the exact name from getTypeName.
    EXPECT_TRUE(asObject->isType(typeId<Object>()));
}

TEST(ObjectWorld, AppliesQueuedChangesOnlyWhenFlushedInQueueOrder) {
    // Each case is a step string and the expected world afterwards. In "the gap of a removal is
    // filled from the end", removing a from a b c moves c into a's slot, giving "c b".
    struct Case {
        const char* name;
        const char* steps;
        const char* objects; // the world's objects afterwards
        const char* active;  // its enabled ones
        const char* log;
    } cases[] = {
        {"nothing before the flush", "+a Ea +b", "", "", ""},
        {"enabled before being added", "Ea +a +b f", "a b", "a", "added a, added b"},
        {"added twice, added once", "+a +a f +a f", "a", "", "added a"},
        {"added and removed in one update", "+a -a u", "", "", "added a, removed a"},
        {"enable waits for the queue", "+a f Ea", "a", "", "added a"},
        {"then applies", "+a f Ea f", "a", "a", "added a"},
        {"the same value queues nothing", "+a f Ea Ea f Da Da f", "a", "", "added a"},
        {"enabled objects update in enabling order", "+a +b +c f eb ea f u", "a b c", "b a",
         "added a, added b, added c, update b 1, update a 1"},
        {"a removed object keeps its flag", "+a ea f -a f +a f", "a", "a", "added a, removed a, added a"},
        {"the gap of a removal is filled from the end", "+a +b +c f -a f", "c b", "",
         "added a, added b, added c, removed a"},
        {"enable outside the world does nothing", "ea f", "", "", ""},
        {"removed and deleted", "+a +b f xa f", "b", "", "added a, added b, removed a, deleted a"},
        {"queued twice for deletion, deleted once", "+a f xa xa f", "", "", "added a, removed a, deleted a"},
        {"deleted by its owner in the world", "+a +b ea eb f ~a u", "b", "b",
         "added a, added b, deleted a, update b 1"},
        {"deleted by its owner while queued", "+a ea ~a f", "", "", "deleted a"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh fixture per case, so no object or log line leaks between cases.
        Worlds fresh;
        fresh.run(c.steps);
        EXPECT_EQ(names(fresh.world.getObjects()), c.objects);
        EXPECT_EQ(names(fresh.world.getActiveObjects()), c.active);
        EXPECT_EQ(joined(fresh.log), c.log);
        // Every object left in the world points back at it and hangs directly under the world
        // node.
        for (const Object* object : fresh.world.getObjects()) {
            EXPECT_EQ(object->getWorld(), &fresh.world);
            EXPECT_EQ(object->getParent(), fresh.world.getWorldNode());
        }
    }
}

TEST(ObjectWorld, NestedObjectsKeepTheirPlaceAndOthersMoveBelowTheWorldNode) {
    Worlds w;
    // Binds the fixture's members by reference, in their declaration order.
    auto& [log, scene, world, probes] = w;
    SceneNode* room = world.getWorldNode()->createChild("room", {});
    // a is already nested inside the world node before it is added; b hangs under a node outside
    // the world.
    room->addChild(probes["a"]);
    SceneNode* elsewhere = scene.getRoot()->createChild("elsewhere", {});
    elsewhere->addChild(probes["b"]);
    w.run("+a +b f");
    EXPECT_EQ(probes["a"]->getParent(), room);
    EXPECT_EQ(probes["b"]->getParent(), world.getWorldNode());
    // A nested object stays where it is when it leaves; a direct child is let go.
    w.run("-a -b f");
    EXPECT_EQ(probes["a"]->getParent(), room);
    // The direct child is detached entirely, while the nested one keeps its room but leaves the
    // world.
    EXPECT_EQ(probes["b"]->getParent(), nullptr);
    EXPECT_EQ(probes["a"]->getWorld(), nullptr);
}

TEST(ObjectWorld, HooksMayQueueChangesThatTheSameFlushApplies) {
    Worlds w;
    auto& [log, scene, world, probes] = w;
    // The hook queues b's addition during the flush that adds a; the same flush applies it, so a
    // single "f" adds both.
    probes["a"]->onAdded = [&] { world.addObject(probes["b"]); };
    w.run("+a f");
    EXPECT_EQ(names(world.getObjects()), "a b");
    EXPECT_EQ(joined(log), "added a, added b");
}

TEST(ObjectWorld, ObjectsDeletedWithTheSceneLeaveTheWorld) {
    Worlds w;
    auto& [log, scene, world, probes] = w;
    w.run("+a +b ea f");
    // The objects leave the world immediately, before any flush, so the following update finds
    // nothing and logs no update lines.
    scene.getRoot()->deleteChildren(false);
    EXPECT_EQ(names(world.getObjects()), "");
    EXPECT_EQ(names(world.getActiveObjects()), "");
    world.update(1);
    EXPECT_EQ(joined(log), "added a, added b, deleted a, deleted b");
}

namespace {

// A world whose own geometry is hit at a set distance.
class Terrain : public ObjectWorld {
public:
    using ObjectWorld::ObjectWorld;
    bool raycastWorld(uint64_t mask, const Ray& ray, float radius, float maxDistance,
                      PickResult& result) override {
        (void)mask, (void)ray, (void)radius;
        // Unlike Probe's strict test, a ground hit exactly at maxDistance still counts.
        if (groundAt < 0 || groundAt > maxDistance) return false;
        result.distance = groundAt;
        return true;
    }
    float groundAt = -1;
};

} // namespace

TEST(ObjectWorldPick, FindsTheNearestHitOfTheMaskedTypes) {
    struct Case {
        const char* name;
        // Bit n of the mask admits objects of type n, so 1u << 2 admits only far. The bit-63 case
        // expects the type-31 probe to be picked.
        uint64_t mask;
        float ground;       // the world's own hit, -1 for none
        // An empty name expects result.object to be null, because the hit came from raycastWorld.
        const char* picked; // "" for a hit of the world, null for no hit
        float distance;
    } cases[] = {
        {"the nearer of two", ~0ull, -1, "near", 3},
        {"mask 0 finds nothing", 0, -1, nullptr, 0},
        {"only the far one's type", 1u << 2, -1, "far", 5},
        {"type 31 is the sign bit widened", 1ull << 63, -1, "signed", 7},
        {"the ground in front of every object", ~0ull, 2, "", 2},
        {"an object in front of the ground", ~0ull, 4, "near", 3},
        {"the ground alone when the mask hides the objects", 0, 4, "", 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> log;
        SceneNode node;
        Terrain world(&node, nullptr, script::Variable());
        world.groundAt = c.ground;
        Probe far("far", log), near("near", log), behind("behind", log), sign("signed", log);
        Object plain(script::Variable(), "plain"); // keeps the default intersect: never picked
        // The comma operator sets both the type and the hit distance in one statement.
        far.setType(2), far.hitAt = 5;
        near.setType(1), near.hitAt = 3;
        behind.setType(1), behind.hitAt = 12; // past the maximum distance
        sign.setType(31), sign.hitAt = 7;
        for (Object* object : std::vector<Object*>{&far, &plain, &near, &behind, &sign})
            world.addObject(object);
        world.flush();

        const Ray ray{{1, 2, 3}, {0, 0, -1}};
        // The ray starts at (1,2,3) and points down -z; radius 0.5, maximum distance 10.
        ObjectWorld::PickResult result = world.pick(c.mask, ray, 0.5f, 10);
        EXPECT_EQ(result.hit, c.picked != nullptr);
        if (!c.picked) continue;
        EXPECT_EQ(result.object ? result.object->getName() : "", std::string(c.picked));
        EXPECT_EQ(result.distance, c.distance);
        // The point is the origin moved along the direction by the distance: near's 3 gives
        // (1,2,0).
        EXPECT_EQ(result.point, vec3(1, 2, 3 - c.distance));
        if (result.object) {
            // detail[0] holds the type written by the picked object's intersect, so the detail
            // belongs to the winning hit.
            EXPECT_EQ(result.detail[0], float(result.object->getType()));
        }
        // Iterates over a copy of the object list and flushes afterwards, so the stack probes
        // leave the world before the scope ends.
        for (Object* object : std::vector<Object*>(world.getObjects())) world.removeObject(object, false);
        world.flush();
    }
}
