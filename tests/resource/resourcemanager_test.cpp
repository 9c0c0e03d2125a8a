// Resource managers over a small resource type and a loader that counts what it is asked, so each
// test shows when resources are made and destroyed; ASan shows any use after a wrong destroy.

#include "lumtar/resource/resourcemanager.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

using lumtar::ResourceLoader;
using lumtar::ResourceManager;

namespace {

// version starts at 1 and goes up by one on each reload, which shows that a reload changed the
// same object in place.
struct Thing {
    explicit Thing(std::string name) : name(std::move(name)) {}
    std::string name;
    int version = 1;
};

// The loader records the name of every load, reload and destroy in order, so tests can check when
// and how often the manager called it.
class CountingLoader : public ResourceLoader<Thing> {
public:
    Thing* load(const char* name, ResourceManager<Thing>* manager) override {
        loads.push_back(name);
        // With onLoad set, the failing set is ignored. Without it, a name in failing loads as
        // null.
        if (onLoad) return onLoad(name, manager);
        return failing.count(name) ? nullptr : new Thing(name);
    }
    bool reload(const char* name, Thing* thing, ResourceManager<Thing>*) override {
        reloads.push_back(name);
        ++thing->version;
        return true;
    }
    void destroy(Thing* thing) override {
        destroyed.push_back(thing->name);
        // The destroy is recorded before the delete, so a second destroy of the same object shows
        // up in destroyed as well as under ASan.
        delete thing;
    }

    std::vector<std::string> loads, reloads, destroyed;
    std::set<std::string> failing;
    // Takes the place of the plain load when set.
    Thing* (*onLoad)(const char* name, ResourceManager<Thing>* manager) = nullptr;
};

// A manager with a counting default loader it owns, and a view of that loader.
struct Store {
    // The manager takes ownership of the loader and deletes it when a new one is set. loader is
    // only a view of it.
    Store() : loader(new CountingLoader) { manager.setLoader(loader); }
    int count(const char* name) const {
        const auto* entry = manager.getEntry(name);
        // An unbound name counts as 0. A failed one returns the manager's Failed value.
        return entry ? entry->count : 0;
    }
    ResourceManager<Thing> manager;
    CountingLoader* loader;
};

} // namespace

TEST(ResourceManager, NullAndEmptyNamesNeverLoad) {
    Store store;
    EXPECT_EQ(store.manager.get(nullptr), nullptr);
    EXPECT_EQ(store.manager.get(""), nullptr);
    EXPECT_EQ(store.manager.find(nullptr), nullptr);
    EXPECT_TRUE(store.loader->loads.empty());

    // Something stored under the empty name is found, but get still never reaches it.
    Thing* unnamed = new Thing("unnamed");
    // The arguments are name, resource, loader and count. Here the resource is held only by the
    // name's single reference.
    store.manager.add("", unnamed, nullptr, 1);
    EXPECT_EQ(store.manager.find(""), unnamed);
    EXPECT_EQ(store.manager.get(""), nullptr);
    EXPECT_FALSE(store.manager.release(unnamed));
    // Binding a null name rebinds the empty one. This drops "unnamed", whose only reference was
    // its name, so it is destroyed.
    store.manager.add(nullptr, new Thing("null"), nullptr, 1); // a null name is the empty one
    EXPECT_EQ(store.manager.find("")->name, "null");
    EXPECT_EQ(store.loader->destroyed, std::vector<std::string>{"unnamed"});
    EXPECT_TRUE(store.loader->loads.empty());
}

TEST(ResourceManager, AFailedNameLoadsOnceAndStaysFailed) {
    Store store;
    store.loader->failing = {"missing.png"};
    // The first get tries the loader and marks the name Failed. The second returns null without
    // asking the loader again.
    EXPECT_EQ(store.manager.get("missing.png"), nullptr);
    EXPECT_EQ(store.manager.get("missing.png"), nullptr);
    EXPECT_EQ(store.manager.find("missing.png"), nullptr);
    EXPECT_FALSE(store.manager.reload("missing.png"));
    EXPECT_EQ(store.loader->loads, std::vector<std::string>{"missing.png"});
    EXPECT_EQ(store.count("missing.png"), ResourceManager<Thing>::Failed);

    // Adding the name anew replaces the failed entry.
    Thing* made = new Thing("made");
    // add replaces a Failed entry just as it would a loaded one.
    store.manager.add("missing.png", made, nullptr, 1);
    EXPECT_EQ(store.manager.get("missing.png"), made);
    EXPECT_EQ(store.loader->loads.size(), 1u);
}

TEST(ResourceManager, CountsReferencesOfNamesAndCallers) {
    Store store;
    Thing* rock = store.manager.get("rock.lm");
    ASSERT_NE(rock, nullptr);
    // get counts one reference for the name and one for the caller. A later get or find adds one
    // more each, giving 4.
    EXPECT_EQ(store.count("rock.lm"), 2) << "the name's reference and the caller's";
    EXPECT_EQ(store.manager.get("rock.lm"), rock);
    EXPECT_EQ(store.manager.find("rock.lm"), rock);
    EXPECT_EQ(store.count("rock.lm"), 4);
    EXPECT_EQ(store.loader->loads.size(), 1u);

    // release returns false while references remain. These two releases take the count from 4 to
    // 2.
    EXPECT_FALSE(store.manager.release(rock));
    EXPECT_FALSE(store.manager.release(rock));
    EXPECT_EQ(store.count("rock.lm"), 2);
    auto* entry = store.manager.getEntry("rock.lm");
    // An unforced drop removes one reference, taking 2 to 1, and returns false because the
    // resource is still held.
    EXPECT_FALSE(store.manager.drop(entry, false));
    EXPECT_EQ(store.count("rock.lm"), 1);
    EXPECT_TRUE(store.loader->destroyed.empty());

    // Forced, the entry gives up everything; the name stays bound and loads again when asked.
    EXPECT_TRUE(store.manager.drop(entry, true));
    EXPECT_EQ(store.loader->destroyed, std::vector<std::string>{"rock.lm"});
    EXPECT_EQ(entry->resource, nullptr);
    EXPECT_TRUE(store.manager.drop(entry, false)) << "nothing left to release";
    Thing* again = store.manager.get("rock.lm");
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(store.loader->loads.size(), 2u);
    EXPECT_FALSE(store.manager.release(nullptr));
}

TEST(ResourceManager, TwoNamesShareOneEntry) {
    Store store;
    Thing* stone = new Thing("stone");
    store.manager.add("stone", stone, nullptr, 1);
    // A resource the manager already holds joins that resource's entry under the new name. The
    // loader and count given here are ignored, and the count rises by one, from 1 to 2.
    store.manager.add("materials/stone.mat", stone, store.loader, 7); // joins; loader and count unused
    EXPECT_EQ(store.manager.getEntry("stone"), store.manager.getEntry("materials/stone.mat"));
    EXPECT_EQ(store.count("stone"), 2);
    EXPECT_EQ(store.manager.get("materials/stone.mat"), stone);
    EXPECT_EQ(store.manager.get("stone"), stone);
    EXPECT_EQ(store.count("materials/stone.mat"), 4);
    EXPECT_FALSE(store.manager.reload("stone")) << "added without a loader";
    // Adding the same name with the same resource again leaves the count at 4.
    store.manager.add("stone", stone, nullptr, 1); // already so
    EXPECT_EQ(store.count("stone"), 4);
    EXPECT_EQ(store.manager.size(), 2u);

    std::string first;
    // getName answers with the first of the resource's names met in iteration order.
    for (const auto& pair : store.manager)
        if (first.empty()) first = pair.key;
    EXPECT_EQ(store.manager.getName(stone), first);
    EXPECT_EQ(store.manager.getName(nullptr), nullptr);

    // Binding one of the names anew leaves the resource to the other.
    store.manager.add("stone", new Thing("granite"), nullptr, 1);
    EXPECT_EQ(store.manager.find("materials/stone.mat"), stone);
    EXPECT_STREQ(store.manager.getName(stone), "materials/stone.mat");

    store.manager.clear();
    // clear destroys a resource bound under two names only once.
    std::multiset<std::string> destroyed(store.loader->destroyed.begin(), store.loader->destroyed.end());
    EXPECT_EQ(destroyed, (std::multiset<std::string>{"granite", "stone"})) << "each destroyed once";
    EXPECT_EQ(store.manager.size(), 0u);
    EXPECT_EQ(store.manager.find("stone"), nullptr);
}

TEST(ResourceManager, AReplacedResourceLivesWhileItIsHeld) {
    struct Case {
        const char* name;
        bool releasedFirst; // the holder hands it back before the manager is cleared
    };
    for (const Case& c : {Case{"released", true}, Case{"cleared", false}}) {
        Store store;
        Thing* loaded = store.manager.get("wall.mat"); // a scene object holds it
        ASSERT_NE(loaded, nullptr);
        // A resource file then defines a material of the same name.
        Thing* defined = new Thing("defined");
        // Binding a new resource over a name still held elsewhere unbinds the old one, so getName
        // gives null. It does not destroy it.
        store.manager.add("wall.mat", defined, nullptr, 1);
        EXPECT_EQ(store.manager.get("wall.mat"), defined) << c.name;
        EXPECT_TRUE(store.loader->destroyed.empty()) << c.name;
        EXPECT_EQ(loaded->name, "wall.mat") << c.name; // still alive for its holder
        EXPECT_EQ(store.manager.getName(loaded), nullptr) << c.name;

        if (c.releasedFirst) {
            // Releasing the holder's last reference returns true and destroys the orphaned
            // resource at once.
            EXPECT_TRUE(store.manager.release(loaded)) << c.name;
            EXPECT_EQ(store.loader->destroyed, std::vector<std::string>{"wall.mat"}) << c.name;
        }
        store.manager.clear();
        // In the cleared case, clear also destroys the orphan that is still held, so both cases
        // end with two destroys.
        EXPECT_EQ(store.loader->destroyed.size(), 2u) << c.name;
    }
}

TEST(ResourceManager, AReplacedResourceNobodyHoldsIsDestroyedAtOnce) {
    Store store;
    store.manager.add("wall.mat", new Thing("first"), nullptr, 1);
    // Nothing but the name held "first", so replacing it destroys it straight away.
    store.manager.add("wall.mat", new Thing("second"), nullptr, 1);
    EXPECT_EQ(store.loader->destroyed, std::vector<std::string>{"first"});
    EXPECT_EQ(store.manager.find("wall.mat")->name, "second");
}

TEST(ResourceManager, ALoadThatAsksForItsOwnNameGetsNull) {
    Store store;
    store.loader->onLoad = [](const char* name, ResourceManager<Thing>* manager) {
        // During its own load a name gives null from get, so this loader cannot recurse into
        // itself and builds the Thing instead.
        Thing* base = manager->get(name); // a material extending itself
        return base ? nullptr : new Thing(name);
    };
    Thing* made = store.manager.get("self.mat");
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(store.loader->loads.size(), 1u);
    // The count is 2, for the name and the caller. The nested get did not add a reference.
    EXPECT_EQ(store.count("self.mat"), 2);
}

TEST(ResourceManager, ALoaderMayAnswerAResourceStoredUnderAnotherName) {
    // A material file that lists materials stores them by their own names and answers the first.
    Store store;
    store.loader->onLoad = [](const char*, ResourceManager<Thing>* manager) {
        // brick is bound with count 1, and walls.mat then joins brick's entry. The count reaches
        // 3: brick's name, walls.mat's name and the caller.
        manager->add("brick", new Thing("brick"), nullptr, 1);
        return manager->find("brick");
    };
    Thing* brick = store.manager.get("walls.mat");
    ASSERT_NE(brick, nullptr);
    EXPECT_EQ(store.manager.getEntry("walls.mat"), store.manager.getEntry("brick"));
    EXPECT_EQ(store.count("brick"), 3) << "two names and the caller";
    EXPECT_EQ(store.manager.get("brick"), brick);
    EXPECT_EQ(store.loader->loads.size(), 1u);
}

TEST(ResourceManager, ReloadsThroughTheLoaderThatMadeTheResource) {
    Store store;
    Thing* made = store.manager.get("water.glsl");
    EXPECT_TRUE(store.manager.reload("water.glsl"));
    EXPECT_EQ(made->version, 2);
    EXPECT_EQ(store.loader->reloads, std::vector<std::string>{"water.glsl"});
    // Unbound and null names cannot be reloaded, and neither calls the loader.
    EXPECT_FALSE(store.manager.reload("unbound.glsl"));
    EXPECT_FALSE(store.manager.reload(nullptr));
}

TEST(ResourceManager, DestroysByTheEntrysLoaderThenTheDefaultOneThenTheDeleter) {
    // remember has no captures, so it can reach this list only as a static.
    static std::vector<std::string> deleted;
    deleted.clear();
    auto remember = [](Thing* thing) {
        deleted.push_back(thing->name);
        delete thing;
    };
    CountingLoader own;
    {
        Store store;
        store.manager.setDeleter(remember);
        // The entry's own loader destroys this one. The entry added with no loader falls to the
        // manager's default loader, so the deleter is not used.
        store.manager.add("own", new Thing("own"), &own, 1);
        store.manager.add("added", new Thing("added"), nullptr, 1);
    }
    EXPECT_EQ(own.destroyed, std::vector<std::string>{"own"});
    EXPECT_TRUE(deleted.empty()) << "the default loader destroys what has no loader of its own";

    ResourceManager<Thing> withoutLoader; // the compositors' kind of manager
    withoutLoader.setDeleter(remember);
    withoutLoader.add("Main", new Thing("Main"), nullptr, 1);
    // With no loader, get and find of an unknown name return null and create no entry.
    EXPECT_EQ(withoutLoader.get("Other"), nullptr);
    EXPECT_EQ(withoutLoader.find("Other"), nullptr);
    EXPECT_EQ(withoutLoader.getEntry("Other"), nullptr);
    withoutLoader.clear();
    EXPECT_EQ(deleted, std::vector<std::string>{"Main"});
}

TEST(ResourceManager, ANewDefaultLoaderTakesOverTheEntriesOfTheOldOne) {
    Store store;
    store.manager.get("grass.png");
    auto* next = new CountingLoader;
    store.manager.setLoader(next); // deletes the first loader
    // The reload goes to the new loader, so entries made by the old loader were handed over to it.
    EXPECT_TRUE(store.manager.reload("grass.png"));
    store.manager.clear();
    EXPECT_EQ(next->reloads, std::vector<std::string>{"grass.png"});
    EXPECT_EQ(next->destroyed, std::vector<std::string>{"grass.png"});
}

TEST(ResourceManager, WalksItsNamesWithTheirResources) {
    Store store;
    store.loader->failing.insert("missing");
    Thing* stone = store.manager.get("stone");
    Thing* wood = store.manager.get("wood");
    EXPECT_EQ(store.manager.get("missing"), nullptr);
    store.manager.add("granite", stone, nullptr, 1);
    // Every bound name once, a failed one without a resource.
    std::multimap<std::string, const Thing*> walked;
    // A failed name is walked with a null resource. granite and stone both lead to the stone
    // resource.
    for (const auto& pair : store.manager) walked.emplace(pair.key, pair.value->resource);
    EXPECT_EQ(walked, (std::multimap<std::string, const Thing*>{
                          {"granite", stone}, {"missing", nullptr}, {"stone", stone}, {"wood", wood}}));
}
