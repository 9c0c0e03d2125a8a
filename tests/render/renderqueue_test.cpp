// The render queue with recording drawables: which lists a flush draws, in which order for each
// sort mode, what the automatic variables hold for each drawable, and the list operations.
#include "lumtar/render/renderqueue.h"

#include "lumtar/render/camera.h"
#include "support/recordingdrawable.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

using namespace lumtar;
using test::RecordingDrawable;

namespace {

// Three drawables in queue 5, added near, far, middle along the view of a camera at the origin
// looking down -z (a camera turned round would reverse every sorted order).
struct QueueOrder : ::testing::Test {
    // The three drawables are added before they are placed, which works because the queue keeps
    // their pointers and any sort reads each transform at flush time. Along -z from the origin the
    // depths are near 5, middle 10 and far 20, which gives "near middle far" front to back.
    void SetUp() override {
        camera.setPerspective(60, 1, 1, 100);
        for (RecordingDrawable* d : {&near, &far, &middle}) queue.add(d, 5);
        near.placeAt({1, 0, -5});
        far.placeAt({0, 3, -20});
        middle.placeAt({-2, 0, -10});
    }

    // The log is cleared first, so the returned order holds only this flush's draws. The range 0
    // to 255 takes in every queue.
    std::string flush(int mode) {
        log.clear();
        queue.flush(0, 255, mode);
        return test::drawOrder(log);
    }

    // All three drawables write to this one log, so the order of its entries is the order they
    // were drawn in.
    RecordingDrawable::Log log;
    RecordingDrawable near{"near", &log}, far{"far", &log}, middle{"middle", &log};
    Camera camera;
    RenderQueue queue;
};

} // namespace

// The queue modes in this table are 0 unsorted, 1 front to back, 2 back to front and 3 skipped. A
// skipped queue is drawn only when the flush names its own mode. Without a camera, no mode
// reorders the list.
TEST_F(QueueOrder, FlushModesAgainstEachQueueMode) {
    struct Case {
        const char* name;
        int queueMode;
        int flushMode;
        bool camera;
        const char* order;
    } cases[] = {
        {"insertion order", 0, RenderQueue::SortNone, true, "near far middle"},
        {"front to back", 0, RenderQueue::SortFrontToBack, true, "near middle far"},
        {"back to front", 0, RenderQueue::SortBackToFront, true, "far middle near"},
        {"the queue's own unsorted mode", 0, RenderQueue::SortByQueue, true, "near far middle"},
        {"the queue's own front to back", 1, RenderQueue::SortByQueue, true, "near middle far"},
        {"the queue's own back to front", 2, RenderQueue::SortByQueue, true, "far middle near"},
        {"a skipped queue under its own mode", 3, RenderQueue::SortByQueue, true, ""},
        {"a skipped queue under a flush's own mode", 3, RenderQueue::SortBackToFront, true,
         "far middle near"},
        {"a skipped queue drawn unsorted", 3, RenderQueue::SortNone, true, "near far middle"},
        {"front to back without a camera", 0, RenderQueue::SortFrontToBack, false, "near far middle"},
        {"the queue's back to front without a camera", 2, RenderQueue::SortByQueue, false, "near far middle"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The same starting order each time: sorting reorders the list in place.
        queue.clear();
        for (RecordingDrawable* d : {&near, &far, &middle}) queue.add(d, 5);
        queue.setSortMode(5, c.queueMode);
        // A null camera is what turns every sort into insertion order in the last two cases.
        queue.getState().setCamera(c.camera ? &camera : nullptr);
        EXPECT_EQ(flush(c.flushMode), c.order);
    }
}

// Depth is measured along +x from x = 4, so near is -3, far is -4 and middle is -6. Front to back
// this is middle, far, near, and the negative depths show that everything behind the camera still
// sorts.
TEST_F(QueueOrder, SortsAlongTheLookDirectionFromTheCameraPosition) {
    // Looking along +x from x = 4: only x matters, and what lies behind the camera comes first.
    camera.lookAt({4, 0, 0}, {10, 0, 0}, {0, 1, 0});
    queue.getState().setCamera(&camera);
    EXPECT_EQ(flush(RenderQueue::SortFrontToBack), "middle far near");
    EXPECT_EQ(flush(RenderQueue::SortBackToFront), "near far middle");
}

// The back-to-front flush reorders the list, and the later unsorted flush simply draws that stored
// order.
TEST_F(QueueOrder, SortingIsKeptAndTheQueueIsNotEmptied) {
    queue.getState().setCamera(&camera);
    EXPECT_EQ(flush(RenderQueue::SortBackToFront), "far middle near");
    EXPECT_EQ(flush(RenderQueue::SortNone), "far middle near");
    EXPECT_EQ(queue.getQueue(5).size(), 3u);
}

// The custom value is set only on far, which is drawn second in insertion order. This checks that
// the first and third drawables read zeros.
TEST_F(QueueOrder, EachDrawableSeesItsOwnTransformAndCustomValue) {
    const float custom[4] = {7, 0, 0, 0};
    far.setCustom(custom);
    flush(RenderQueue::SortNone);
    // ASSERT rather than EXPECT, because the checks below index log[0] to log[2].
    ASSERT_EQ(log.size(), 3u);
    EXPECT_EQ(log[0].translation, vec3(1, 0, -5));
    EXPECT_EQ(log[1].translation, vec3(0, 3, -20));
    EXPECT_EQ(log[2].translation, vec3(-2, 0, -10));
    EXPECT_EQ(log[0].custom0, 0) << "no custom value reads as zeros";
    EXPECT_EQ(log[1].custom0, 7);
    EXPECT_EQ(log[2].custom0, 0) << "the previous drawable's value does not linger";
}

TEST(RenderQueue, FlushesItsRangeOfQueuesInQueueOrder) {
    RecordingDrawable::Log log;
    RecordingDrawable first("q0", &log), middle("q7", &log), last("q255", &log), wrapped("q44", &log);
    RenderQueue queue;
    // The drawables are added out of queue order, so the expected orders show that a flush walks
    // queue numbers and not the order of adding.
    queue.add(&last, 255);
    queue.add(&middle, 7);
    queue.add(&first, 0);
    // 300 - 256 = 44, so "q44" sorts between q7 and q255.
    queue.add(&wrapped, 300); // queue numbers wrap at 256, as a drawable's index does
    struct Case {
        const char* name;
        int first, last;
        const char* order;
    } cases[] = {
        {"every queue", 0, 255, "q0 q7 q44 q255"},
        {"a range", 1, 44, "q7 q44"},
        {"one queue", 255, 255, "q255"},
        {"first after last", 8, 7, ""},
        {"a range past both ends", -5, 1000, "q0 q7 q44 q255"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        log.clear();
        queue.flush(c.first, c.last, RenderQueue::SortByQueue);
        EXPECT_EQ(test::drawOrder(log), c.order);
    }
}

// Removing b from [a, b, c, d] moves the last entry, d, into b's slot, which gives [a, d, c].
// Removing a drawable that was never added, or removing from the wrong queue, leaves the list
// unchanged.
TEST(RenderQueue, RemoveMovesTheLastEntryAndClearEmptiesEveryQueue) {
    RecordingDrawable a("a"), b("b"), c("c"), d("d"), stranger("stranger");
    RenderQueue queue;
    for (RecordingDrawable* drawable : {&a, &b, &c, &d}) queue.add(drawable, 3);
    queue.remove(&b, 3);
    queue.remove(&stranger, 3);
    queue.remove(&a, 4);
    EXPECT_EQ(queue.getQueue(3), (std::vector<Drawable*>{&a, &d, &c}));
    queue.add(&a, 200);
    queue.clear();
    EXPECT_TRUE(queue.getQueue(3).empty());
    EXPECT_TRUE(queue.getQueue(200).empty());
}

// Queues 256 and -1 lie outside 0 to 255, so those sets are dropped, and reading 256 gives the
// default, SortNone.
TEST(RenderQueue, SortModesStartUnsortedAndIgnoreQueuesOutOfRange) {
    RenderQueue queue;
    queue.setSortMode(9, RenderQueue::SortBackToFront);
    queue.setSortMode(256, RenderQueue::SortFrontToBack);
    queue.setSortMode(-1, RenderQueue::SortFrontToBack);
    EXPECT_EQ(queue.getSortMode(9), RenderQueue::SortBackToFront);
    EXPECT_EQ(queue.getSortMode(0), RenderQueue::SortNone);
    EXPECT_EQ(queue.getSortMode(255), RenderQueue::SortNone);
    EXPECT_EQ(queue.getSortMode(256), RenderQueue::SortNone);
}

TEST(RenderQueue, SortsAThousandDrawablesByDistance) {
    // Many drawables, several at one distance and one at a position that is not a number: the
    // order is by distance, ties in any order, the NaN last.
    Camera camera;
    RenderQueue queue;
    queue.getState().setCamera(&camera);
    std::vector<std::unique_ptr<RecordingDrawable>> drawables;
    for (int i = 0; i < 1000; ++i) {
        drawables.push_back(std::make_unique<RecordingDrawable>("d"));
        // x is i % 7 and the depth is (i * 7919) % 101, which lies between 0 and 100. That puts
        // 1000 drawables on at most 101 depths, so ties are certain.
        drawables.back()->placeAt({float(i % 7), 0, -float((i * 7919) % 101)});
        queue.add(drawables.back().get(), 0);
    }
    // Drawable 500's depth is NaN, and the test expects the sort to put it last without disturbing
    // the rest.
    drawables[500]->placeAt({0, 0, std::nanf("")});
    queue.sort(0, RenderQueue::SortFrontToBack);
    const std::vector<Drawable*>& sorted = queue.getQueue(0);
    ASSERT_EQ(sorted.size(), 1000u);
    EXPECT_EQ(sorted.back(), drawables[500].get());
    // The loop stops before the last entry, the NaN, because any comparison with NaN would fail.
    // Element 14 of the transform is read as the translation's z, so its negation is the depth.
    for (size_t i = 1; i + 1 < sorted.size(); ++i)
        ASSERT_GE(-sorted[i]->getTransform().m[14], -sorted[i - 1]->getTransform().m[14]) << i;
}
