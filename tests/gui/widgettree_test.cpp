// The widget tree: parts and public children, indices and searches, the root's focus, hover and
// named widgets, cloning templates, and widget lifetimes.
#include "lumtar/gui/propertymap.h"
#include "lumtar/gui/root.h"
#include "lumtar/gui/widget.h"

#include "support/capture.h"
#include "support/guitree.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace lumtar::test;

namespace {

// Records the changes its children report.
class Recorder : public gui::Widget {
public:
    void onChildChanged(gui::Widget* child) override {
        told.push_back(*child->getName() ? child->getName() : "-");
        Widget::onChildChanged(child);
    }
    std::vector<std::string> told;
};

struct WidgetTree : ::testing::Test {
    gui::Root root{400, 300};
    gui::Widget* top() { return root.getRootWidget(); }
};

} // namespace

// A framed widget: parts "_title" and "_client"; public children land in "_client". A plain
// widget with two parts of its own keeps its public children after them.
TEST_F(WidgetTree, PartsAreHiddenFromPublicIndicesAndSearches) {
    gui::Widget* frame = makeFramed("frame", {0, 0, 100, 80});
    top()->add(frame);
    gui::Widget* title = frame->getTemplateWidget("_title");
    gui::Widget* client = frame->getTemplateWidget("_client");
    ASSERT_NE(client, nullptr);
    EXPECT_EQ(frame->getClient(), client);
    gui::Widget* a = addChild(frame, "a", {0, 0, 10, 10});
    gui::Widget* b = addChild(frame, "b", {0, 0, 10, 10});

    gui::Widget* plain = addChild(top(), "plain", {0, 0, 50, 50});
    gui::Widget* p1 = addPart(plain, "_p1", {0, 0, 5, 5});
    gui::Widget* p2 = addPart(plain, "_p2", {0, 0, 5, 5});
    gui::Widget* x = addChild(plain, "x", {0, 0, 5, 5});
    gui::Widget* late = makeWidget("_late", {0, 0, 5, 5});
    late->setInternal();
    plain->add(late, 99); // a part goes among the parts, whatever the index
    EXPECT_EQ(plain->getPartCount(), 3);

    struct Case {
        const char* name;
        gui::Widget* widget;
        int index, partIndex;
        gui::Widget *logicalParent, *directParent;
    } cases[] = {
        {"title", title, 0, 0, frame, frame},  {"client", client, 1, 1, frame, frame},
        {"a", a, 0, -1, frame, client},        {"b", b, 1, -1, frame, client},
        {"p1", p1, 0, 0, plain, plain},        {"p2", p2, 1, 1, plain, plain},
        {"late", late, 2, 2, plain, plain},    {"x", x, 0, -1, plain, plain},
        {"frame", frame, 0, -1, top(), top()}, {"root widget", top(), -1, -1, nullptr, nullptr},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.widget->getIndex(), c.index) << c.name;
        EXPECT_EQ(c.widget->getPartIndex(), c.partIndex) << c.name;
        EXPECT_EQ(c.widget->getParent(), c.logicalParent) << c.name;
        EXPECT_EQ(c.widget->getParent(true), c.directParent) << c.name;
    }

    EXPECT_EQ(frame->getWidget(0), a);
    EXPECT_EQ(frame->getWidget(1), b);
    EXPECT_EQ(frame->getWidget(2), nullptr);
    EXPECT_EQ(frame->getWidget(-1), nullptr);
    EXPECT_EQ(plain->getWidget(0), x);
    EXPECT_EQ(plain->getWidget(1), nullptr);

    EXPECT_EQ(top()->findWidget("b"), b);
    EXPECT_EQ(top()->findWidget("_title"), nullptr);
    EXPECT_EQ(top()->findWidget("_p2"), nullptr);
    EXPECT_EQ(frame->getTemplateWidget("a"), nullptr);
    EXPECT_EQ(plain->getTemplateWidget("x"), nullptr);
    EXPECT_EQ(plain->getTemplateWidget("_late"), late);
    EXPECT_EQ(root.getWidget("b"), b);
    EXPECT_EQ(root.getWidget("_title"), nullptr);
}

// Breadth first: a match near the top wins over one found earlier in depth. A widget without a
// name matches "" and a null name.
TEST_F(WidgetTree, SearchesGoBreadthFirst) {
    gui::Widget* first = addChild(top(), "first", {0, 0, 10, 10});
    gui::Widget* deep = addChild(first, "target", {0, 0, 10, 10});
    gui::Widget* shallow = addChild(top(), "target", {0, 0, 10, 10});
    EXPECT_EQ(top()->findWidget("target"), shallow);
    EXPECT_EQ(first->findWidget("target"), deep);
    EXPECT_EQ(top()->findWidget(""), nullptr);
    gui::Widget* nameless = addChild(deep, nullptr, {0, 0, 1, 1});
    EXPECT_EQ(top()->findWidget(""), nameless);
    EXPECT_EQ(top()->findWidget(nullptr), nameless);

    // Parts of parts are searched through each part's client.
    gui::Widget* holder = addChild(top(), "holder", {0, 0, 10, 10});
    gui::Widget* outer = addPart(holder, "_outer", {0, 0, 10, 10});
    gui::Widget* inner = addPart(outer, "_inner", {0, 0, 10, 10});
    gui::Widget* sibling = addPart(holder, "_inner", {0, 0, 10, 10});
    EXPECT_EQ(holder->getTemplateWidget("_inner"), sibling);
    EXPECT_EQ(outer->getTemplateWidget("_inner"), inner);
}

TEST_F(WidgetTree, ChangesGoToTheLogicalParent) {
    Recorder* frame = new Recorder();
    frame->setName("frame");
    frame->setSize(100, 80);
    addPart(frame, "_client", {2, 2, 96, 76}, "lrtb");
    frame->initialise(&root, gui::PropertyMap());
    top()->add(frame);
    gui::Widget* child = addChild(frame, "child", {0, 0, 10, 10});
    frame->told.clear();

    child->setPosition(5, 5);
    child->setSize(20, 20);
    frame->getClient()->setSize(90, 70);
    EXPECT_EQ(frame->told, (std::vector<std::string>{"child", "child", "_client"}));

    // Unchanged geometry tells nobody.
    child->setPosition(5, 5);
    child->setSize(20, 20);
    EXPECT_EQ(frame->told.size(), 3u);
}

// A template clone binds its own "_client": children added to the copy land there, not in the
// template.
TEST_F(WidgetTree, ACloneOfATemplateBindsItsClient) {
    gui::Widget* source = makeFramed("dialog", {5, 6, 100, 80});
    source->setTip("tip");
    source->setColour(0x80FF0000);
    source->setUserData(42);
    addPart(source->getClient(), "content", {1, 1, 30, 10}, "r");
    source->markInternal();
    std::unique_ptr<gui::Widget> keep(source);

    std::unique_ptr<gui::Widget> copy(source->clone());
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(describeTree(copy.get()), describeTree(source));
    EXPECT_EQ(describeTree(copy.get()), "*dialog 5,6 100x80\n"
                                        "  *_title 2,2 96x10\n"
                                        "  *_client 2,12 96x66\n"
                                        "    *content 1,1 30x10\n");
    gui::Widget* client = copy->getTemplateWidget("_client");
    ASSERT_NE(client, nullptr);
    EXPECT_EQ(copy->getClient(), client);
    EXPECT_NE(client, source->getClient());
    EXPECT_EQ(client->getParent(true), copy.get());
    EXPECT_EQ(client->getPartCount(), 1);
    EXPECT_STREQ(copy->getTip(), "tip");
    EXPECT_EQ(copy->getColour(), 0x80FF0000u);
    EXPECT_TRUE(copy->getUserData().empty());
    EXPECT_FALSE(copy->isLayoutPaused());
    EXPECT_EQ(copy->getRoot(), nullptr);
    EXPECT_EQ(copy->getParent(true), nullptr);

    gui::Widget* added = addChild(copy.get(), "added", {0, 0, 5, 5});
    EXPECT_EQ(added->getParent(true), client);
    EXPECT_EQ(copy->getWidget(0), added); // the template's content is internal
    EXPECT_EQ(source->getClient()->getChildren().size(), 1u);

    // The clone's anchors follow its size like the template's.
    copy->setSize(120, 90);
    EXPECT_EQ(client->getRect(), gui::Rect(2, 12, 116, 76));
    EXPECT_EQ(client->getTemplateWidget("content"), client->getChildren()[0]);
    EXPECT_EQ(client->getChildren()[0]->getRect(), gui::Rect(21, 1, 30, 10));
}

TEST_F(WidgetTree, NamedWidgetsFollowTheTree) {
    gui::Widget* panel = makeWidget("panel", {0, 0, 50, 50});
    gui::Widget* button = addChild(panel, "ok", {0, 0, 10, 10});
    addPart(panel, "_frame", {0, 0, 50, 50});
    EXPECT_EQ(root.getWidget("ok"), nullptr); // not attached yet

    top()->add(panel);
    EXPECT_EQ(root.getWidget("panel"), panel);
    EXPECT_EQ(root.getWidget("ok"), button);
    EXPECT_EQ(root.getWidget("_frame"), nullptr);

    button->setName("cancel");
    EXPECT_EQ(root.getWidget("ok"), nullptr);
    EXPECT_EQ(root.getWidget("cancel"), button);
    button->setName("");
    EXPECT_EQ(root.getWidget("cancel"), nullptr);
    EXPECT_STREQ(button->getName(), "");
    button->setName("ok");

    // A second widget of the same name takes the entry; the first leaving does not take it out.
    gui::Widget* other = addChild(top(), "ok", {0, 0, 10, 10});
    EXPECT_EQ(root.getWidget("ok"), other);
    EXPECT_TRUE(panel->remove(button));
    EXPECT_EQ(root.getWidget("ok"), other);
    EXPECT_EQ(button->getRoot(), nullptr);
    delete button;

    // A widget made internal after it was entered still takes its entry with it.
    other->setInternal();
    delete other;
    EXPECT_EQ(root.getWidget("ok"), nullptr);

    EXPECT_EQ(panel->deleteChildren(), 0); // the part stays
    EXPECT_EQ(panel->getChildren().size(), 1u);
    addChild(panel, "one", {0, 0, 1, 1});
    addChild(panel, "two", {0, 0, 1, 1});
    EXPECT_EQ(panel->deleteChildren(), 2);
    EXPECT_EQ(root.getWidget("one"), nullptr);
    EXPECT_EQ(root.getWidget("two"), nullptr);
    EXPECT_EQ(panel->getChildren().size(), 1u);
}

TEST_F(WidgetTree, DeletedFocusAndHoverWidgetsLeaveTheRoot) {
    gui::Widget* panel = addChild(top(), "panel", {0, 0, 50, 50});
    gui::Widget* field = addChild(panel, "field", {0, 0, 10, 10});
    gui::Widget* button = addChild(panel, "button", {0, 0, 10, 10});

    root.setFocusWidget(field);
    root.setHoverWidget(button);
    delete field;
    EXPECT_EQ(root.getFocusWidget(), nullptr);
    EXPECT_EQ(root.getHoverWidget(), button);
    delete button;
    EXPECT_EQ(root.getHoverWidget(), top());

    // Deleting an ancestor clears a focus and hover deeper in its subtree.
    gui::Widget* deep = addChild(addChild(panel, "box", {0, 0, 20, 20}), "deep", {0, 0, 5, 5});
    root.setFocusWidget(deep);
    root.setHoverWidget(deep);
    delete panel;
    EXPECT_EQ(root.getFocusWidget(), nullptr);
    EXPECT_EQ(root.getHoverWidget(), top());
    EXPECT_TRUE(top()->getChildren().empty());

    // Removing keeps the widget but it leaves the root's focus.
    gui::Widget* kept = addChild(top(), "kept", {0, 0, 5, 5});
    root.setFocusWidget(kept);
    kept->removeFromParent();
    EXPECT_EQ(root.getFocusWidget(), nullptr);
    EXPECT_EQ(kept->getParent(true), nullptr);
    delete kept;
}

// Deleting a child of a parent outside any root takes it out of the parent, so the parent never
// deletes it again.
TEST_F(WidgetTree, DeletingAChildOfAnUnattachedParent) {
    std::unique_ptr<gui::Widget> parent(makeWidget("parent", {0, 0, 50, 50}));
    gui::Widget* child = addChild(parent.get(), "child", {0, 0, 10, 10});
    gui::Widget* other = addChild(parent.get(), "other", {0, 0, 10, 10});
    delete child;
    EXPECT_EQ(parent->getChildren(), std::vector<gui::Widget*>{other});
    EXPECT_EQ(parent->getWidget(0), other);

    // The same for a part of a widget with a separate client, attached or not.
    gui::Widget* frame = makeFramed("frame", {0, 0, 60, 60});
    parent->add(frame);
    delete frame->getTemplateWidget("_title");
    EXPECT_EQ(frame->getPartCount(), 1);
    EXPECT_EQ(describeTree(frame), "frame 0,0 60x60\n  *_client 2,12 56x46\n");
    top()->add(frame);
    delete frame->getTemplateWidget("_client");
    EXPECT_EQ(frame->getPartCount(), 0);
    EXPECT_TRUE(frame->getChildren().empty());
}

// A drop-down list is a part of its box that moves to the root widget while it is open and back
// when it closes; it must be in exactly one list at a time.
TEST_F(WidgetTree, AnInternalPartMovesToAnotherParent) {
    gui::Widget* box = makeWidget("box", {10, 10, 80, 20});
    addPart(box, "_client", {1, 1, 78, 18}, "lrtb");
    gui::Widget* list = addPart(box, "_list", {0, 20, 80, 60});
    box->initialise(&root, gui::PropertyMap());
    top()->add(box);
    addChild(top(), "after", {0, 0, 10, 10});
    ASSERT_EQ(box->getPartCount(), 2);

    top()->add(list);
    EXPECT_EQ(list->getParent(true), top());
    EXPECT_EQ(box->getPartCount(), 1);
    EXPECT_EQ(box->getTemplateWidget("_list"), nullptr);
    EXPECT_EQ(top()->getChildren().back(), list); // the root widget takes it on top
    EXPECT_EQ(list->getRoot(), &root);
    EXPECT_EQ(list->getTransform().tx, 0.0f);
    EXPECT_EQ(list->getTransform().ty, 20.0f);

    // Added back, it goes to the box's client like anything added to the box.
    box->add(list);
    EXPECT_EQ(list->getParent(true), box->getClient());
    EXPECT_EQ(box->getTemplateWidget("_list"), list);
    EXPECT_EQ(top()->getPartCount(), 0);
    EXPECT_EQ(top()->getChildren().size(), 2u);
    EXPECT_EQ(list->getTransform().tx, 11.0f);
    EXPECT_EQ(list->getTransform().ty, 31.0f);

    // Open while the box goes: the list is left to whoever holds it, here the root widget.
    top()->add(list);
    delete box;
    EXPECT_EQ(top()->getChildren().back(), list);
    EXPECT_EQ(top()->getChildren().size(), 2u);
}

// A part that is its parent's client leaves the parent its own client when it goes.
TEST_F(WidgetTree, DeletingTheClientPart) {
    gui::Widget* frame = makeFramed("frame", {0, 0, 60, 60});
    top()->add(frame);
    delete frame->getClient();
    EXPECT_EQ(frame->getClient(), frame);
    gui::Widget* child = addChild(frame, "child", {0, 0, 5, 5});
    EXPECT_EQ(child->getParent(true), frame);
    EXPECT_EQ(frame->getWidget(0), child);
}

TEST_F(WidgetTree, AWidgetCannotBeAddedIntoItsOwnSubtree) {
    gui::Widget* frame = makeFramed("frame", {0, 0, 50, 50});
    top()->add(frame);
    gui::Widget* child = addChild(frame, "child", {0, 0, 10, 10});
    gui::Widget* grandchild = addChild(child, "grandchild", {0, 0, 5, 5});
    const std::string before = describeTree(top());

    CaptureStdout capture;
    frame->add(frame);
    child->add(frame);
    grandchild->add(child);
    frame->getClient()->add(frame);
    top()->add(top());
    frame->add(nullptr);
    const std::string message = "Error: A widget cannot be added to itself or to its descendants\n";
    EXPECT_EQ(capture.take(), message + message + message + message + message);
    EXPECT_EQ(describeTree(top()), before);
    EXPECT_EQ(child->getParent(), frame);
}

TEST_F(WidgetTree, RaiseMovesToTheEnd) {
    gui::Widget* a = addChild(top(), "a", {0, 0, 5, 5});
    gui::Widget* b = addChild(top(), "b", {0, 0, 5, 5});
    gui::Widget* c = addChild(top(), "c", {0, 0, 5, 5});
    a->raise();
    EXPECT_EQ(top()->getChildren(), (std::vector<gui::Widget*>{b, c, a}));
    a->raise();
    EXPECT_EQ(top()->getChildren(), (std::vector<gui::Widget*>{b, c, a}));
    EXPECT_EQ(a->getIndex(), 2);
}

// The same when the client sits inside another part that goes.
TEST_F(WidgetTree, DeletingThePartAroundTheClient) {
    gui::Widget* frame = makeWidget("frame", {0, 0, 60, 60});
    gui::Widget* border = addPart(frame, "_border", {0, 0, 60, 60}, "lrtb");
    addPart(border, "_client", {2, 2, 56, 56}, "lrtb");
    frame->initialise(&root, gui::PropertyMap());
    top()->add(frame);
    ASSERT_EQ(frame->getClient(), border->getChildren()[0]);
    delete border;
    EXPECT_EQ(frame->getClient(), frame);
    EXPECT_EQ(frame->getWidget(0), nullptr);
    addChild(frame, "child", {0, 0, 5, 5});
    EXPECT_EQ(frame->getWidget(0)->getParent(true), frame);
}

TEST_F(WidgetTree, TheRootWidget) {
    EXPECT_EQ(top()->getSize(), lumtar::Point(400, 300));
    EXPECT_EQ(top()->getRoot(), &root);
    EXPECT_EQ(top()->getParent(true), nullptr);
    EXPECT_EQ(top()->getTangible(), 2); // its children take the mouse, it does not
    EXPECT_EQ(top()->getFlags() & (gui::Widget::Tangible | gui::Widget::TangibleChildren),
              gui::Widget::TangibleChildren);
    EXPECT_EQ(root.getFocusWidget(), nullptr);
    EXPECT_EQ(root.getHoverWidget(), nullptr);
    EXPECT_FALSE(root.isChanged());
    addChild(top(), "child", {0, 0, 5, 5});
    EXPECT_TRUE(root.isChanged());
}

// Parts that shared the widget's skin take the new one with it; other parts and public children
// keep theirs. Skins are only compared here, never drawn.
TEST_F(WidgetTree, ASkinReachesThePartsThatSharedIt) {
    int storage[3];
    gui::Skin* old = reinterpret_cast<gui::Skin*>(&storage[0]);
    gui::Skin* own = reinterpret_cast<gui::Skin*>(&storage[1]);
    gui::Skin* fresh = reinterpret_cast<gui::Skin*>(&storage[2]);
    std::unique_ptr<gui::Widget> button(makeWidget("button", {0, 0, 50, 20}));
    gui::Widget* face = addPart(button.get(), "_face", {0, 0, 50, 20});
    gui::Widget* icon = addPart(button.get(), "_icon", {0, 0, 16, 16});
    gui::Widget* child = addChild(button.get(), "child", {0, 0, 5, 5});
    button->setSkin(old);
    EXPECT_EQ(face->getSkin(), old); // the parts had no skin, as the button had none
    icon->setSkin(own);
    child->setSkin(old);
    button->setSkin(fresh);
    EXPECT_EQ(button->getSkin(), fresh);
    EXPECT_EQ(face->getSkin(), fresh);
    EXPECT_EQ(icon->getSkin(), own);
    EXPECT_EQ(child->getSkin(), old);
}
