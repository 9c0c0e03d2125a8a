// Game states: ordered component lists, state switches with kept components, removal during walks.
#include "lumtar/core/gamestate.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

using namespace lumtar;

namespace {
// Shared log that Recorder and State append to. SetUp clears it before each test, and the tests
// compare it whole, so the order of entries is what they check.
std::vector<std::string> events;
// Counts Recorder destructors only; State destructors log to events but leave this count alone.
int deletions = 0;

// Logs every call as "<name>.<call>".
struct Recorder : GameStateComponent {
    std::string name;
    // The three orders go straight to the base. A nonzero persistent value is what lets a
    // component move into the next state on a switch, as SwitchMovesKeptComponents shows.
    Recorder(std::string name, int updateOrder = 0, int drawOrder = 0, int persistent = 0)
        : GameStateComponent(updateOrder, drawOrder, persistent), name(std::move(name)) {}
    ~Recorder() override {
        ++deletions;
        events.push_back(name + ".deleted");
    }
    void begin() override { events.push_back(name + ".begin"); }
    void end() override { events.push_back(name + ".end"); }
    void update() override { events.push_back(name + ".update"); }
    void draw() override { events.push_back(name + ".draw"); }
    // Logs the size as "WxH" and keeps the raw pointer, so a test can check that every component
    // got the caller's own array.
    void resize(const int32_t* size) override {
        events.push_back(name + ".resize " + std::to_string(size[0]) + "x" + std::to_string(size[1]));
        sizes.push_back(size);
    }
    void focus(bool focused) override { events.push_back(name + (focused ? ".focus" : ".blur")); }
    std::vector<const int32_t*> sizes;
};

// A State shows up in its own update and draw lists. With the default keep of 0 the manager
// deletes it when it is left; with keep 1 it survives, and its deleteOnLeave is false.
struct State : GameState {
    std::string name;
    explicit State(std::string name, int keep = 0) : GameState(keep), name(std::move(name)) {}
    ~State() override { events.push_back(name + ".deleted"); }
    void begin() override { events.push_back(name + ".begin"); }
    void end() override { events.push_back(name + ".end"); }
    void update() override { events.push_back(name + ".update"); }
    void draw() override { events.push_back(name + ".draw"); }
};

struct GameStateTest : ::testing::Test {
    void SetUp() override {
        events.clear();
        deletions = 0;
    }
};

// Anything that is not a Recorder is cast to State unchecked. That holds only because these tests
// put nothing else in the lists.
std::vector<std::string> names(const std::vector<GameStateComponent*>& list) {
    std::vector<std::string> out;
    for (GameStateComponent* c : list) {
        if (auto* r = dynamic_cast<Recorder*>(c))
            out.push_back(r->name);
        else
            out.push_back(static_cast<State*>(c)->name);
    }
    return out;
}
using Names = std::vector<std::string>;
} // namespace

// Lists sort by ascending order value, and ties keep the order of addition. The update orders are
// minus-three -3, S 0, zero 0, five-a 5, five-b 5. S comes before zero because the state listed
// itself first. The draw orders are five-b -1, S 0, zero 0, five-a 1, minus-three 2.
TEST_F(GameStateTest, ListsOrderByValueThenAddition) {
    State state("S", 1);
    state.addComponent(new Recorder("five-a", 5, 1));
    state.addComponent(new Recorder("minus-three", -3, 2));
    state.addComponent(new Recorder("five-b", 5, -1));
    state.addComponent(new Recorder("zero", 0, 0));
    EXPECT_EQ(names(state.getUpdateList()), (Names{"minus-three", "S", "zero", "five-a", "five-b"}));
    EXPECT_EQ(names(state.getDrawList()), (Names{"five-b", "S", "zero", "five-a", "minus-three"}));
    // The state lists itself once, which is its single reference.
    EXPECT_EQ(state.references, 1);
    EXPECT_EQ(state.getUpdateList()[0]->owner, &state);

    events.clear();
    state.updateComponents();
    state.drawComponents();
    EXPECT_EQ(events,
              (Names{"minus-three.update", "S.update", "zero.update", "five-a.update", "five-b.update",
                     "five-b.draw", "S.draw", "zero.draw", "five-a.draw", "minus-three.draw"}));
}

TEST_F(GameStateTest, SwitchMovesKeptComponents) {
    GameStateManager manager;
    State* first = new State("A");
    auto* kept = new Recorder("kept", -20, 60, 1);
    first->addComponent(kept);
    first->addComponent(new Recorder("local", 10, 10));
    manager.setState(first);
    EXPECT_EQ(first->manager, &manager);
    // The first update begins every component, in update order (kept -20, A 0, local 10), and then
    // runs the update pass.
    manager.update();
    EXPECT_EQ(events,
              (Names{"kept.begin", "A.begin", "local.begin", "kept.update", "A.update", "local.update"}));
    EXPECT_EQ(manager.current, first);

    events.clear();
    State* second = new State("B");
    // changeState only records the next state. The switch itself happens on the next
    // manager.update().
    first->changeState(second);
    EXPECT_EQ(manager.next, second);
    manager.update();
    // The old state's components end, then the new state begins. The kept component is among them
    // and begins again. Only then are A and its local component deleted, followed by the update
    // pass. kept is never deleted because B now holds its one reference.
    EXPECT_EQ(events, (Names{"kept.end", "A.end", "local.end", "kept.begin", "B.begin", "A.deleted",
                             "local.deleted", "kept.update", "B.update"}));
    EXPECT_EQ(kept->owner, second);
    EXPECT_EQ(kept->references, 1);
    EXPECT_EQ(manager.current, second);
    EXPECT_EQ(manager.previous, nullptr); // the deleted state left the manager

    // Clearing the next state ends and deletes the current one, with no update pass.
    events.clear();
    // With no next state, update ends B and deletes it along with kept, whose last reference was
    // in B.
    manager.clearNextState();
    manager.update();
    EXPECT_EQ(events, (Names{"kept.end", "B.end", "B.deleted", "kept.deleted"}));
    EXPECT_FALSE(manager.hasState());
    events.clear();
    // With no current state, each of these four calls does nothing at all.
    manager.update();
    manager.draw();
    int32_t size[2] = {1, 2};
    manager.resize(size);
    manager.focus(false);
    EXPECT_TRUE(events.empty());
}

// Switching A to B and back to A (both kept alive by their owner) must not list the kept component
// twice in A, which would update and draw it twice per frame.
TEST_F(GameStateTest, SwitchingBackDoesNotListKeptComponentTwice) {
    GameStateManager manager;
    State a("A", 1), b("B", 1);
    auto* kept = new Recorder("kept", -5, 5, 1);
    a.addComponent(kept);
    manager.setState(&a);
    manager.update();
    a.changeState(&b);
    manager.update();
    // Both states list kept now, and neither is deleted because each has keep 1.
    EXPECT_EQ(kept->references, 2);
    b.changeState(&a);
    events.clear();
    manager.update();
    EXPECT_EQ(events, (Names{"kept.end", "B.end", "kept.begin", "A.begin", "kept.update", "A.update"}));
    EXPECT_EQ(names(a.getUpdateList()), (Names{"kept", "A"}));
    EXPECT_EQ(kept->references, 2);
    EXPECT_EQ(manager.previous, &b);
    // Ends the current state so that the manager points at neither stack state when a and b are
    // destroyed.
    manager.clearNextState();
    manager.update();
    EXPECT_EQ(manager.current, nullptr);
}

TEST_F(GameStateTest, RemoveComponent) {
    State state("S", 1);
    auto* c = new Recorder("c", 1, 1);
    state.addComponent(c);
    // The same pointer is listed twice. Each removal drops one entry and one reference, and the
    // component is deleted only when the count reaches zero.
    state.addComponent(c); // listed twice, two references
    EXPECT_EQ(c->references, 2);
    state.removeComponent(c);
    EXPECT_EQ(c->references, 1);
    EXPECT_EQ(deletions, 0);
    state.removeComponent(c);
    EXPECT_EQ(deletions, 1);
    Recorder stranger("stranger");
    state.removeComponent(&stranger); // not listed: nothing
    EXPECT_EQ(stranger.references, 0);

    // The state itself leaves its own lists without being deleted.
    state.removeComponent(&state);
    EXPECT_EQ(state.references, 0);
    EXPECT_TRUE(state.getUpdateList().empty());
    EXPECT_TRUE(state.getDrawList().empty());
}

namespace {
// Removes its victim and adds a newcomer while the update list is being walked.
struct Meddler : Recorder {
    // Each pointer is used once and then reset to null, so the second walk in the test neither
    // removes nor adds again.
    GameStateComponent* victim = nullptr;
    GameStateComponent* newcomer = nullptr;
    Meddler() : Recorder("meddler", 1, 1) {}
    void update() override {
        Recorder::update();
        if (victim) owner->removeComponent(victim), victim = nullptr;
        if (newcomer) owner->addComponent(newcomer), newcomer = nullptr;
    }
};
} // namespace

// The walk order is early -1, S 0, meddler 1, late 2, after 3. The newcomer is added mid-walk with
// order 0 and does not update in that walk. Every removed component is deleted only after the
// walk, so ".deleted" comes last in each case.
TEST_F(GameStateTest, ComponentsChangingTheListDuringAWalk) {
    struct Case {
        const char* name;
        const char* victim;
        Names updates;
    } cases[] = {
        // A removed component later in the list is skipped, an earlier one does not shift the walk;
        // either is deleted once the walk is over.
        {"later victim",
         "late",
         {"early.update", "S.update", "meddler.update", "after.update", "late.deleted"}},
        {"earlier victim",
         "early",
         {"early.update", "S.update", "meddler.update", "late.update", "after.update", "early.deleted"}},
        {"itself",
         "meddler",
         {"early.update", "S.update", "meddler.update", "late.update", "after.update", "meddler.deleted"}},
    };
    for (const Case& c : cases) {
        State state("S", 1);
        auto* early = new Recorder("early", -1, -1);
        auto* meddler = new Meddler();
        auto* late = new Recorder("late", 2, 2);
        auto* after = new Recorder("after", 3, 3);
        for (GameStateComponent* x :
             {static_cast<GameStateComponent*>(early), static_cast<GameStateComponent*>(meddler),
              static_cast<GameStateComponent*>(late), static_cast<GameStateComponent*>(after)})
            state.addComponent(x);
        const std::string victim = c.victim;
        // A victim name other than "late" or "early" makes the meddler remove itself.
        meddler->victim = victim == "late"    ? static_cast<GameStateComponent*>(late)
                          : victim == "early" ? static_cast<GameStateComponent*>(early)
                                              : static_cast<GameStateComponent*>(meddler);
        meddler->newcomer = new Recorder("newcomer", 0, 0);
        events.clear();
        state.updateComponents();
        EXPECT_EQ(events, c.updates) << c.name;
        events.clear();
        state.updateComponents(); // the newcomer takes part from the next walk on
        EXPECT_NE(std::find(events.begin(), events.end(), "newcomer.update"), events.end()) << c.name;
    }
}

// b is added before a, yet a (order -1) receives resize and focus before b (order 1). The state
// itself is not a Recorder, so it logs nothing here.
TEST_F(GameStateTest, ResizeAndFocusReachEveryComponent) {
    GameStateManager manager;
    State* state = new State("S");
    auto* a = new Recorder("a", -1, 0);
    auto* b = new Recorder("b", 1, 0);
    state->addComponent(b);
    state->addComponent(a);
    manager.setState(state);
    manager.update();
    events.clear();
    int32_t size[2] = {800, 600};
    manager.resize(size);
    manager.focus(false);
    manager.focus(true);
    EXPECT_EQ(events,
              (Names{"a.resize 800x600", "b.resize 800x600", "a.blur", "b.blur", "a.focus", "b.focus"}));
    EXPECT_EQ(a->sizes[0], size); // the same pointer for everyone
    EXPECT_EQ(b->sizes[0], size);
    manager.clearNextState();
    manager.update();
}

TEST_F(GameStateTest, PausedFlagAndPreviousState) {
    GameStateManager manager;
    State a("A", 1), b("B", 1);
    EXPECT_FALSE(a.paused);
    a.setPaused(true);
    EXPECT_TRUE(a.paused);
    // Without a manager, changeState returns nullptr.
    EXPECT_EQ(a.changeState(&b), nullptr); // no manager yet
    manager.setState(&a);
    manager.update();
    a.changeState(&b);
    manager.update();
    // After the switch, b reports a as its previous state. a was not deleted because of its keep
    // of 1.
    EXPECT_EQ(b.getPreviousState(), &a);
    EXPECT_TRUE(b.deleteOnLeave == false);
    manager.clearNextState();
    manager.update();
}
