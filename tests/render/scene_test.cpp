// The scene graph: transforms against glm, lazy propagation through the update lists, the tree
// operations, drawables and their transforms, and collection into the render queue.
#include "lumtar/render/scene.h"

#include "lumtar/render/renderqueue.h"
#include "support/glmoracle.h"
#include "support/recordingdrawable.h"

#include <gtest/gtest.h>

#include <functional>
#include <glm/gtc/matrix_transform.hpp>

using namespace lumtar;
using test::RecordingDrawable;
using test::toGlm;

namespace {

// A node's local transform on the glm side.
struct GlmNode {
    // Defaults are the identity pose: no offset, the identity quaternion (glm takes w first), and
    // unit scale.
    glm::vec3 position{0, 0, 0};
    glm::quat orientation{1, 0, 0, 0};
    glm::vec3 scale{1, 1, 1};

    glm::mat4 local() const {
        // Translation times rotation times scale, so a point is scaled, then rotated, then moved;
        // every expected world matrix below is a product of these.
        return glm::translate(glm::mat4(1), position) * glm::mat4_cast(orientation) *
               glm::scale(glm::mat4(1), scale);
    }
};

// The raw components are not a unit rotation (their squares sum to 0.95), so they are normalised
// before use.
const Quaternion turn = normalise(Quaternion(0.9f, 0.1f, -0.3f, 0.2f));
const Quaternion tilt = Quaternion::fromAxisAngle({1, 0, 0}, 0.7f);

// root -> a -> b -> c, every node with a transform of its own.
struct Chain {
    // Members are initialised in declaration order, so the scene must come before a, b and c,
    // which are created from its root.
    Scene scene;
    SceneNode* a = scene.getRoot()->createChild("a", {1, 2, 3});
    SceneNode* b = a->createChild("b", {0, -1, 4});
    SceneNode* c = b->createChild("c", {2, 0, 0});
    // The glm mirrors start with the same positions as the createChild calls; the constructor then
    // adds the rest of each pose.
    GlmNode glmA{{1, 2, 3}}, glmB{{0, -1, 4}}, glmC{{2, 0, 0}};

    // Only a and c get more than a position (a turn and a scale of 2 on a, the tilt on c), so b's
    // own pose stays a plain translation that each case then changes. The final update leaves the
    // chain clean before a case runs.
    Chain() {
        a->setTransform({1, 2, 3}, turn, {2, 2, 2});
        glmA.orientation = toGlm(turn);
        glmA.scale = {2, 2, 2};
        c->setOrientation(tilt);
        glmC.orientation = toGlm(tilt);
        scene.update();
    }
};

} // namespace

TEST(SceneNode, TransformsAgreeWithGlm) {
    struct Case {
        const char* name;
        // Each case applies one change to node b through the engine and the same change to b's glm
        // mirror.
        std::function<void(SceneNode&)> engine;
        std::function<void(GlmNode&)> oracle;
    } cases[] = {
        {"set position",
         [](SceneNode& n) {
             n.setPosition({5, 6, 7});
         },
         [](GlmNode& g) {
             g.position = {5, 6, 7};
         }},
        {"set position twice",
         [](SceneNode& n) {
             n.setPosition({5, 6, 7});
             n.setPosition({-1, 0, 2});
         },
         [](GlmNode& g) {
             g.position = {-1, 0, 2};
         }},
        {"set orientation", [](SceneNode& n) { n.setOrientation(turn); },
         [](GlmNode& g) { g.orientation = toGlm(turn); }},
        {"set scale",
         [](SceneNode& n) {
             n.setScale({1, 2, 3});
         },
         [](GlmNode& g) {
             g.scale = {1, 2, 3};
         }},
        {"set uniform scale", [](SceneNode& n) { n.setUniformScale(0.5f); },
         [](GlmNode& g) { g.scale = glm::vec3(0.5f); }},
        {"set pose",
         [](SceneNode& n) {
             n.setPose({3, 3, 3}, tilt);
         },
         [](GlmNode& g) {
             g.position = {3, 3, 3};
             g.orientation = toGlm(tilt);
         }},
        {"set transform",
         [](SceneNode& n) {
             n.setTransform({1, 0, 1}, turn, {2, 1, 1});
         },
         [](GlmNode& g) {
             g = {{1, 0, 1}, toGlm(turn), {2, 1, 1}};
         }},
        {"move",
         [](SceneNode& n) {
             n.move({1, 1, -1});
         },
         [](GlmNode& g) { g.position += glm::vec3(1, 1, -1); }},
        {"move along its own axes",
         [](SceneNode& n) {
             n.setOrientation(turn);
             n.moveLocal({0, 0, -2});
         },
         [](GlmNode& g) {
             g.orientation = toGlm(turn);
             g.position += g.orientation * glm::vec3(0, 0, -2);
         }},
        {"rotate in its own frame",
         [](SceneNode& n) {
             n.setOrientation(turn);
             n.rotate(tilt);
         },
         [](GlmNode& g) { g.orientation = toGlm(turn) * toGlm(tilt); }},
        {"set from a matrix, keeping the scale",
         [](SceneNode& n) {
             n.setScale({3, 3, 3});
             const glm::mat4 m =
                 glm::translate(glm::mat4(1), glm::vec3(4, 5, 6)) * glm::mat4_cast(toGlm(turn));
             n.setFromMatrix(Matrix(glm::value_ptr(m)));
         },
         [](GlmNode& g) {
             g = {{4, 5, 6}, toGlm(turn), {3, 3, 3}};
         }},
    };
    // Each case runs twice on a fresh chain: once propagated by Scene::update and once by asking b
    // and c for their world transforms.
    for (const Case& c : cases) {
        for (bool onDemand : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (onDemand ? ", on demand" : ", by the update"));
            Chain chain;
            c.engine(*chain.b);
            c.oracle(chain.glmB);
            if (onDemand) {
                // Bringing b up to date marks c changed, so c follows on its own request.
                chain.b->getWorldTransform();
                chain.c->getWorldTransform();
            } else {
                chain.scene.update();
            }
            // The root's pose is never set here, so b's world matrix is a's local matrix times
            // b's.
            const glm::mat4 worldB = chain.glmA.local() * chain.glmB.local();
            test::expectMatrixNear(chain.b->getDerivedTransform(), worldB, 1e-5f);
            test::expectMatrixNear(chain.c->getDerivedTransform(), worldB * chain.glmC.local(), 1e-5f);
            // a is checked as well, to show that a change on b leaves its parent's matrix alone.
            test::expectMatrixNear(chain.a->getDerivedTransform(), chain.glmA.local(), 1e-5f);
        }
    }
}

TEST(Scene, AChangeIsQueuedOnceAndCarriedThroughTheSubtree) {
    Chain chain;
    // Two changes in a row still queue b only once, on the list for its depth: the root is depth
    // 0, a is 1, b is 2.
    chain.b->setPosition({1, 1, 1});
    chain.b->setPosition({2, 2, 2});
    ASSERT_EQ(chain.scene.getUpdateList(2)->size(), 1u) << "queued once, at its depth";
    EXPECT_TRUE(chain.scene.getUpdateList(3)->empty()) << "its child is not queued yet";
    EXPECT_EQ(chain.b->getFlags(), SceneNode::Changed | SceneNode::Queued);
    chain.scene.update();
    // The update clears both flags on b, and also on c, to which the change was carried.
    EXPECT_EQ(chain.b->getFlags(), 0);
    EXPECT_EQ(chain.c->getFlags(), 0);
    // b's rotation and scale are identity, so its world translation is a's world matrix applied to
    // b's position (2,2,2).
    EXPECT_EQ(chain.b->getDerivedTransform().getTranslation(),
              chain.a->getDerivedTransform().transformPoint({2, 2, 2}));
    EXPECT_EQ(chain.c->getDerivedTransform().getTranslation(),
              chain.b->getDerivedTransform().transformPoint({2, 0, 0}));
    for (int depth = 0; depth < chain.scene.getUpdateListCount(); ++depth)
        EXPECT_TRUE(chain.scene.getUpdateList(depth)->empty()) << depth;

    // A cancelled update leaves the node changed but off its list.
    chain.c->move({1, 0, 0});
    // Cancelling takes c off list 3 but keeps its Changed flag.
    chain.scene.cancelUpdate(chain.c);
    EXPECT_TRUE(chain.scene.getUpdateList(3)->empty());
    EXPECT_EQ(chain.c->getFlags(), SceneNode::Changed);
}

TEST(Scene, ANodeOutsideTheSceneIsComputedOnDemandAndQueuedWhenAdded) {
    Scene scene;
    SceneNode parent("parent");
    SceneNode* child = parent.createChild("child", {0, 1, 0});
    parent.setPosition({5, 0, 0});
    // parent has no scene, so the change only marks child Changed and queues nothing.
    EXPECT_EQ(child->getFlags(), SceneNode::Changed) << "changed but not queued: no scene";
    // parent is the top of its own tree, so its world transform is the stored identity and not the
    // new position (5,0,0).
    EXPECT_EQ(parent.getWorldTransform().getTranslation(), vec3(0, 0, 0))
        << "a root answers its stored matrix";
    parent.removeChild(child);
    SceneNode* holder = scene.getRoot()->createChild("holder", {0, 0, 0});
    // holder sits at depth 1, so child lands at depth 2 and, still Changed, is queued in the scene
    // it joins.
    holder->addChild(child);
    EXPECT_EQ(child->getScene(), &scene);
    EXPECT_EQ(child->getDepth(), 2u);
    EXPECT_EQ(child->getFlags(), SceneNode::Changed | SceneNode::Queued);
    holder->setPosition({0, 0, 7});
    scene.update();
    // holder's (0,0,7) plus child's own (0,1,0) gives (0,1,7).
    EXPECT_EQ(child->getDerivedTransform().getTranslation(), vec3(0, 1, 7));
    // Below a free parent the world matrix still comes through the parents.
    SceneNode free("free");
    SceneNode* inner = free.createChild("inner", {1, 0, 0});
    SceneNode* innermost = inner->createChild("innermost", {0, 0, 1});
    inner->setUniformScale(2);
    // inner is at (1,0,0) with scale 2, so innermost's (0,0,1) becomes (0,0,2) and then (1,0,2);
    // free itself stays at the origin.
    EXPECT_EQ(innermost->getWorldTransform().getTranslation(), vec3(1, 0, 2));
    // Computing innermost on demand also brought inner up to date, clearing its flags.
    EXPECT_EQ(inner->getFlags(), 0);
}

TEST(Scene, TheRootTakesItsOwnMatrixOnlyInTheUpdate) {
    Scene scene;
    SceneNode* root = scene.getRoot();
    EXPECT_STREQ(root->getName(), "SceneRoot");
    root->setPosition({1, 2, 3});
    // Before the update the root still answers its old matrix, not (1,2,3).
    EXPECT_EQ(root->getWorldTransform().getTranslation(), vec3(0, 0, 0));
    scene.update();
    EXPECT_EQ(root->getDerivedTransform().getTranslation(), vec3(1, 2, 3));
    EXPECT_EQ(root->getParent(), nullptr);
}

TEST(Scene, ANodeQueuedTwiceAndDeletedIsNotReadAgain) {
    // Brought up to date on demand while queued, then changed again: two entries on its list.
    Chain chain;
    chain.c->setPosition({0, 0, 1});
    // The on-demand read clears c's flags while its first entry is still on list 3, so the next
    // change queues it a second time.
    chain.c->getWorldTransform();
    chain.c->setPosition({0, 0, 2});
    ASSERT_EQ(chain.scene.getUpdateList(3)->size(), 2u);
    delete chain.c;
    // Deleting c must remove both of its entries, not just one.
    EXPECT_TRUE(chain.scene.getUpdateList(3)->empty());
    chain.scene.update(); // reads freed memory if an entry was left (AddressSanitizer)
    EXPECT_EQ(chain.b->getChildCount(), 0);
}

TEST(Scene, DeletingChildrenTakesTheirSubtreesOffTheUpdateLists) {
    Chain chain;
    chain.c->setPosition({0, 0, 1});
    chain.b->setPosition({0, 0, 1});
    // c and b were queued at depths 3 and 2; deleting a takes its whole subtree, and every list
    // must come out empty.
    chain.scene.getRoot()->deleteChildren(false);
    for (int depth = 0; depth < chain.scene.getUpdateListCount(); ++depth)
        EXPECT_TRUE(chain.scene.getUpdateList(depth)->empty()) << depth;
    chain.scene.update();
    EXPECT_EQ(chain.scene.getRoot()->getChildCount(), 0);
}

TEST(Scene, ADeepChainGrowsTheUpdateLists) {
    Scene scene;
    const int lists = scene.getUpdateListCount();
    SceneNode* top = new SceneNode("top");
    SceneNode* node = top;
    // The chain is built outside the scene, below top, with lists + 5 links of (1,0,0) each.
    for (int i = 0; i < lists + 5; ++i) node = node->createChild("link", {1, 0, 0});
    scene.getRoot()->addChild(top);
    // top joins at depth 1, so the last link sits at depth lists + 6, beyond the lists that
    // existed; the expected count afterwards is lists + 10.
    EXPECT_EQ(node->getDepth(), uint64_t(lists + 6));
    EXPECT_EQ(scene.getUpdateListCount(), lists + 10);
    scene.update();
    // Each link adds (1,0,0), so the last one ends at x = lists + 5.
    EXPECT_EQ(node->getDerivedTransform().getTranslation(), vec3(float(lists + 5), 0, 0));
}

TEST(SceneNode, ChildrenAddRemoveAndFind) {
    Scene scene;
    SceneNode* root = scene.getRoot();
    SceneNode* a = root->createChild("a", {0, 0, 0});
    SceneNode* b = root->createChild("b", {0, 0, 0});
    // A null name is stored as the empty string.
    SceneNode* unnamed = root->createChild(nullptr, {0, 0, 0});
    SceneNode* grandchild = a->createChild("g", {0, 0, 0});

    // a is already root's child, so the order a, b, unnamed is unchanged.
    root->addChild(a); // already its child: nothing moves
    EXPECT_EQ(root->getChild(0), a);
    EXPECT_EQ(root->findChild("b"), b);
    EXPECT_EQ(root->findChild("g"), nullptr) << "direct children only";
    // The empty name does not match unnamed, even though getName returns "" for it.
    EXPECT_EQ(root->findChild(""), nullptr) << "a node without a name has none";
    EXPECT_STREQ(unnamed->getName(), "");
    EXPECT_EQ(root->getChild(3), nullptr);
    // Indices past either end give null rather than failing.
    EXPECT_EQ(root->getChild(-1), nullptr);

    // removeChild acts only on direct children: it returns false and grandchild keeps its parent.
    EXPECT_FALSE(root->removeChild(grandchild));
    EXPECT_EQ(grandchild->getParent(), a);
    EXPECT_TRUE(root->removeChild(a));
    // The order was a, b, unnamed; removing a moves unnamed, the last child, into slot 0.
    EXPECT_EQ(root->getChild(0), unnamed) << "the last child takes the gap";
    EXPECT_EQ(a->getParent(), nullptr);
    EXPECT_EQ(a->getScene(), nullptr);
    // The detached a is a root outside any scene, at depth 0.
    EXPECT_EQ(a->getDepth(), 0u);
    EXPECT_EQ(grandchild->getScene(), nullptr) << "the subtree leaves the scene with it";
    // With no parent left, removeFromParent returns false.
    EXPECT_FALSE(a->removeFromParent());

    b->addChild(a); // back in, below another parent
    // b is at depth 1, so a is at 2 and grandchild at 3, and both rejoin the scene.
    EXPECT_EQ(grandchild->getDepth(), 3u);
    EXPECT_EQ(grandchild->getScene(), &scene);
    // addChild takes a from b without an explicit remove.
    unnamed->addChild(a); // moved from b
    EXPECT_EQ(b->getChildCount(), 0);
    EXPECT_EQ(a->getParent(), unnamed);

    b->setVisible(false);
    unnamed->setVisible(false);
    // grandchild's ancestors are a and unnamed, and unnamed is hidden; b's hidden flag plays no
    // part because a is no longer below b.
    EXPECT_FALSE(grandchild->areParentsVisible());
    unnamed->setVisible(true);
    EXPECT_TRUE(grandchild->areParentsVisible());
    grandchild->setVisible(false);
    EXPECT_TRUE(grandchild->areParentsVisible()) << "its own flag is not asked";
}

TEST(SceneNode, DrawablesFollowTheNodeAndGetTheirOwnTransformBack) {
    Scene scene;
    SceneNode* node = scene.getRoot()->createChild("node", {1, 2, 3});
    SceneNode* other = scene.getRoot()->createChild("other", {4, 0, 0});
    RecordingDrawable kept("kept"), moved("moved"), borrowed("borrowed");
    node->attachDrawable(&kept);
    node->attachDrawable(&moved);
    // After the update each attached drawable reads the node's derived matrix, whose translation
    // is (1,2,3).
    scene.update();
    EXPECT_EQ(kept.getTransform().getTranslation(), vec3(1, 2, 3));
    EXPECT_TRUE(kept.hasExternalTransform());

    node->detachDrawable(&moved);
    EXPECT_FALSE(moved.hasExternalTransform());
    EXPECT_EQ(moved.getTransform(), Matrix()) << "the identity, not the node's last matrix";

    // Attached to both nodes, it reads the one it joined last; the first node lets go of it
    // without taking the other's matrix away.
    node->attachDrawable(&borrowed);
    other->attachDrawable(&borrowed);
    node->detachDrawable(&borrowed);
    // borrowed's source is still other's derived matrix after node lets go of it.
    EXPECT_EQ(borrowed.getTransformSource(), &other->getDerivedTransform());
    other->detachDrawable(&borrowed);

    node->detachDrawable(&moved); // no longer attached: nothing happens
    // Only kept is left; moved and borrowed were detached.
    EXPECT_EQ(node->getDrawableCount(), 1);
    EXPECT_EQ(node->getDrawable(0), &kept);
    EXPECT_EQ(node->getDrawable(1), nullptr);

    // The node is deleted directly, not through a parent or the scene.
    delete node;
    EXPECT_FALSE(kept.hasExternalTransform()) << "a deleted node leaves no drawable reading its matrix";
    EXPECT_EQ(kept.getTransform(), Matrix());
}

TEST(SceneNode, RenderQueuesAndDeletingDrawablesReachTheSubtree) {
    int destroyed = 0;
    Scene scene;
    SceneNode* top = scene.getRoot()->createChild("top", {0, 0, 0});
    SceneNode* below = top->createChild("below", {0, 0, 0});
    // destroyed counts deleted drawables, as the later check for 2 shows.
    auto* upper = new RecordingDrawable("upper", nullptr, &destroyed);
    auto* lower = new RecordingDrawable("lower", nullptr, &destroyed);
    top->attachDrawable(upper);
    below->attachDrawable(lower);

    // false sets only top's own drawables; true carries 40 down to below's drawable as well.
    top->setRenderQueue(12, false);
    EXPECT_EQ(upper->getRenderQueue(), 12);
    EXPECT_EQ(lower->getRenderQueue(), 0);
    top->setRenderQueue(40, true);
    EXPECT_EQ(lower->getRenderQueue(), 40);

    // true deletes the drawables too, both below's and top's own upper, which leaves top with no
    // drawables.
    top->deleteChildren(true);
    EXPECT_EQ(destroyed, 2);
    EXPECT_EQ(top->getDrawableCount(), 0);
    EXPECT_EQ(top->getChildCount(), 0);
}

TEST(Scene, CollectsVisibleDrawablesBreadthFirstIntoTheirQueues) {
    // The drawables outlive the scene, whose nodes give them their own transforms back.
    RecordingDrawable::Log log;
    RecordingDrawable onRoot("root", &log), onLeft("left", &log), onRight("right", &log),
        onRightHidden("right-invisible", &log), onDeep("deep", &log), onHidden("hidden", &log),
        onUnderHidden("under-hidden", &log), wrapped("wrapped", &log);
    Scene scene;
    SceneNode* root = scene.getRoot();
    SceneNode* left = root->createChild("left", {0, 0, 0});
    SceneNode* right = root->createChild("right", {0, 0, 0});
    SceneNode* deep = left->createChild("deep", {0, 0, 0});
    SceneNode* hidden = right->createChild("hidden", {0, 0, 0});
    SceneNode* underHidden = hidden->createChild("under hidden", {0, 0, 0});
    root->attachDrawable(&onRoot);
    left->attachDrawable(&onLeft);
    right->attachDrawable(&onRight);
    right->attachDrawable(&onRightHidden);
    deep->attachDrawable(&onDeep);
    hidden->attachDrawable(&onHidden);
    underHidden->attachDrawable(&onUnderHidden);
    deep->attachDrawable(&wrapped);
    // hidden hides its node and its subtree, so onHidden and onUnderHidden are never collected;
    // onRightHidden is hidden on its own while right stays visible.
    hidden->setVisible(false);
    onRightHidden.setVisible(false);
    wrapped.setRenderQueue(300);

    RenderQueue queue;
    scene.collect(queue);
    // Breadth first: root at depth 0, then left and right at depth 1, then deep at depth 2; within
    // a node, drawables keep their attach order. wrapped is on deep but goes to its own queue.
    EXPECT_EQ(queue.getQueue(0), (std::vector<Drawable*>{&onRoot, &onLeft, &onRight, &onDeep}));
    EXPECT_EQ(queue.getQueue(44), (std::vector<Drawable*>{&wrapped})) << "300 selects range 44";
    // Sorting by queue draws queue 0 before queue 44, so wrapped is drawn last.
    queue.flush(0, 255, RenderQueue::SortByQueue);
    EXPECT_EQ(test::drawOrder(log), "root left right deep wrapped");

    // A hidden root hides everything.
    queue.clear();
    root->setVisible(false);
    scene.collect(queue);
    // A hidden root leaves every queue empty.
    for (int q = 0; q < RenderQueue::QueueCount; ++q) EXPECT_TRUE(queue.getQueue(q).empty()) << q;
}

// What an observer hears: each subtree leaving once, at its top, whichever way it goes, and each
// drawable leaving a node of the scene; a node that only moves within the scene is heard of too
// (it was taken from its parent), and nothing outside the scene is.
TEST(Scene, ObserversHearOfWhatLeavesTheScene) {
    struct Heard : SceneObserver {
        // The log keeps node names, and drawables as "node:drawable".
        void nodeLeaving(SceneNode* node) override { log.push_back(node->getName()); }
        void drawableLeaving(SceneNode* node, Drawable* drawable) override {
            log.push_back(std::string(node->getName()) + ":" +
                          static_cast<RecordingDrawable*>(drawable)->name);
        }
        std::vector<std::string> log;
    } heard;
    RecordingDrawable kept("kept");
    Scene scene;
    scene.addObserver(&heard);
    // The second add is ignored; a duplicate would log every event twice.
    scene.addObserver(&heard); // once is enough
    SceneNode* a = scene.getRoot()->createChild("a", {0, 0, 0});
    a->createChild("a1", {0, 0, 0})->createChild("a2", {0, 0, 0});
    SceneNode* b = scene.getRoot()->createChild("b", {0, 0, 0});
    b->createChild("b1", {0, 0, 0});
    b->attachDrawable(&kept);
    b->attachDrawable(new RecordingDrawable("deleted"));
    SceneNode outside("outside");
    // outside is not in the scene, so detaching kept from it below is not heard.
    outside.attachDrawable(&kept);

    b->detachDrawable(&kept);
    b->deleteDrawables(false);
    outside.detachDrawable(&kept);
    // b1 moving under a is heard as b1 leaving, since it was taken from b.
    a->addChild(b->getChild(0)); // b1 moves under a
    // a1 is heard once, and a2 below it not at all.
    delete a->getChild(0);       // a1 with a2
    a->deleteChildren(false);    // b1
    // b is heard when removed from the root; deleting it afterwards, outside the scene, adds
    // nothing.
    scene.getRoot()->removeChild(b);
    delete b;
    EXPECT_EQ(heard.log, (std::vector<std::string>{"b:kept", "b:deleted", "b1", "a1", "b1", "b"}));

    scene.removeObserver(&heard);
    delete a;
    // With the observer removed, deleting a adds nothing, so the log stays at 6.
    EXPECT_EQ(heard.log.size(), 6u);
}
