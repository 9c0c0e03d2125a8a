#include "lumtar/core/delegate.h"

#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace {

// Counts its destructions, to show when a delegate's target (and its captures) goes.
struct Tracker {
    explicit Tracker(int* deaths) : deaths(deaths) {}
    ~Tracker() { ++*deaths; }
    int* deaths;
};

struct Widget {};
struct Button : Widget {};

struct Panel {
    virtual ~Panel() = default;
    virtual void pressed(Button* button) { log.push_back(button ? "panel" : "panel(null)"); }
    void add(int which, Widget* list, const char* kind) {
        log.push_back(std::to_string(which) + ":" + (list == &inputs ? "inputs:" : "other:") + kind);
    }
    std::vector<std::string> log;
    Widget inputs;
};
struct SpecialPanel : Panel {
    void pressed(Button*) override { log.push_back("special"); }
};

using ButtonEvent = Delegate<void(Button*)>;

} // namespace

TEST(Delegate, UnboundDoesNothing) {
    ButtonEvent event;
    EXPECT_FALSE(event.isBound());
    event(nullptr);
    ButtonEvent copy(event);
    copy = event;
    EXPECT_FALSE(copy.isBound());
}

TEST(Delegate, BindsLambdasMembersAndStoredArguments) {
    Button button;
    Button* seen = nullptr;
    ButtonEvent lambda([&seen](Button* b) { seen = b; });
    lambda(&button);
    EXPECT_EQ(seen, &button);

    SpecialPanel panel; // a member naming a virtual function calls the object's override
    ButtonEvent member(&panel, &Panel::pressed);
    member(&button);

    // The stored values are passed whatever the press hands over.
    ButtonEvent add(&panel, &Panel::add, 0, &panel.inputs, "input");
    add(&button);
    add(nullptr);
    EXPECT_EQ(panel.log, (std::vector<std::string>{"special", "0:inputs:input", "0:inputs:input"}));

    Delegate<void(float, float)> sum([&seen](float a, float b) { seen = a + b == 3.5f ? nullptr : seen; });
    seen = &button;
    sum(1.0f, 2.5f);
    EXPECT_EQ(seen, nullptr);
}

TEST(Delegate, CopiesShareOneTargetDeletedByTheLast) {
    int deaths = 0;
    int calls = 0;
    auto* first = new ButtonEvent([t = std::make_shared<Tracker>(&deaths), &calls](Button*) { ++calls; });
    ButtonEvent second(*first);
    ButtonEvent third;
    third = second;
    delete first;
    EXPECT_EQ(deaths, 0);
    second(nullptr);
    second.release();
    EXPECT_FALSE(second.isBound());
    EXPECT_EQ(deaths, 0);
    third(nullptr);
    EXPECT_EQ(calls, 2);
    third.release();
    EXPECT_EQ(deaths, 1);
}

TEST(Delegate, ExplicitReleaseThenDestructionCountsOnce) {
    int deaths = 0;
    ButtonEvent kept([t = std::make_shared<Tracker>(&deaths)](Button*) {});
    {
        ButtonEvent copy(kept);
        copy.release(); // the destructor that follows must not let go a second time
    }
    EXPECT_EQ(deaths, 0);
    EXPECT_TRUE(kept.isBound());
}

TEST(Delegate, RebindingReleasesThePreviousTarget) {
    int oldDeaths = 0, newDeaths = 0;
    std::string last;
    ButtonEvent event([t = std::make_shared<Tracker>(&oldDeaths), &last](Button*) { last = "old"; });
    ButtonEvent sharer(event);
    event = [t = std::make_shared<Tracker>(&newDeaths), &last](Button*) { last = "new"; };
    EXPECT_EQ(oldDeaths, 0); // still held by the sharer
    event(nullptr);
    EXPECT_EQ(last, "new");
    sharer(nullptr);
    EXPECT_EQ(last, "old");
    sharer = event; // the only holder of the old target rebinds: it goes at once
    EXPECT_EQ(oldDeaths, 1);
    sharer(nullptr);
    EXPECT_EQ(last, "new");
    EXPECT_EQ(newDeaths, 0);
}

TEST(Delegate, SelfAssignmentChangesNothing) {
    int deaths = 0, calls = 0;
    ButtonEvent event([t = std::make_shared<Tracker>(&deaths), &calls](Button*) { ++calls; });
    ButtonEvent& alias = event;
    event = alias;
    event = std::move(alias);
    event(nullptr);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(deaths, 0);
    event.release();
    EXPECT_EQ(deaths, 1);
}

// Handlers that change their own delegate while they run. Each handler uses its captures after
// the change, which must still be alive until the call returns.
TEST(Delegate, HandlerMayChangeItsOwnDelegate) {
    struct Case {
        const char* name;
        std::function<void(std::unique_ptr<ButtonEvent>&)> change;
        bool boundAfter;
    } cases[] = {
        {"rebinds", [](std::unique_ptr<ButtonEvent>& self) { *self = [](Button*) {}; }, true},
        {"releases", [](std::unique_ptr<ButtonEvent>& self) { self->release(); }, false},
        {"is assigned an unbound delegate", [](std::unique_ptr<ButtonEvent>& self) { *self = ButtonEvent(); },
         false},
        {"destroys its owner", [](std::unique_ptr<ButtonEvent>& self) { self.reset(); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int deaths = 0;
        std::string seen;
        auto self = std::make_unique<ButtonEvent>();
        *self = [&c, &self, &seen, text = std::string(40, 'x'),
                 t = std::make_shared<Tracker>(&deaths)](Button*) {
            c.change(self);
            seen = text; // a capture read after the change
        };
        ButtonEvent caller(*self);
        self->release();
        *self = caller;
        caller.release();
        (*self)(nullptr);
        EXPECT_EQ(seen, std::string(40, 'x'));
        EXPECT_EQ(deaths, 1); // the handler's target went once the call returned
        EXPECT_EQ(self && self->isBound(), c.boundAfter);
    }
}
