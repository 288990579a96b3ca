// The turns of the copy backs of jobs on several threads: a job copies
// back once every job before it has settled, and after an ending signal
// the jobs that still copy back are the first ones, as in a serial run
// that the signal ends at one input; a job waiting on another thread is
// woken when its turn is decided; what the jobs keep until their turn.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <future>

#include "engine/ordered_output.h"
#include "fake_system.h"

namespace vx {
namespace {

struct Jobs {
    fake::CapturedStream out, err;
    InputOrder order{OutputSink{&out.stream(), &err.stream(), &out.stream(), nullptr}, false, false};
    JobOutput j0{order, order.next_index()}, j1{order, order.next_index()}, j2{order, order.next_index()},
        j3{order, order.next_index()};
    Jobs() { order.add({&j0, &j1, &j2, &j3}); }
};

TEST(InputOrder, AJobTakesItsTurnOnceEveryJobBeforeItSettled) {
    Jobs t;
    t.order.settle(t.j0);
    t.order.settle(t.j1);
    EXPECT_TRUE(t.order.wait_for_turn(t.j0));
    EXPECT_TRUE(t.order.wait_for_turn(t.j1));
    EXPECT_TRUE(t.order.wait_for_turn(t.j2));  // its own settling is not waited for
}

TEST(InputOrder, AfterABreakTheTurnsTakenAreThoseOfTheFirstJobs) {
    Jobs t;
    // Jobs 1 and 2 settled and wait; job 0 is still at work when the
    // signal comes.
    t.order.settle(t.j1);
    t.order.settle(t.j2);
    t.order.break_now();
    EXPECT_FALSE(t.order.wait_for_turn(t.j2));
    // Job 0 settles afterwards (it was inside the break window) and copies
    // back; every job from the first that gave up its turn gives it up,
    // although all before them have settled now.
    t.order.settle(t.j0);
    EXPECT_TRUE(t.order.wait_for_turn(t.j0));
    EXPECT_TRUE(t.order.wait_for_turn(t.j1));
    EXPECT_FALSE(t.order.wait_for_turn(t.j2));
    t.order.settle(t.j3);
    EXPECT_FALSE(t.order.wait_for_turn(t.j3));
}

// A job that already waits for its turn on another thread is woken by
// what gives it its turn or takes it away, and by nothing before: the
// settling of a job ahead of one still at work wakes no one.
TEST(InputOrder, AJobWaitingForItsTurnIsWokenByWhatDecidesIt) {
    struct Case {
        const char* what;
        std::function<void(Jobs&)> decide;
        bool turn;
    };
    const Case cases[] = {
        {"the jobs before it settle, the later one first",
         [](Jobs& t) {
             t.order.settle(t.j1);
             t.order.settle(t.j0);
         },
         true},
        {"an ending signal", [](Jobs& t) { t.order.break_now(); }, false},
        {"the run ends after a job before it", [](Jobs& t) { t.order.end_after(0); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Jobs t;
        std::future<bool> turn = std::async(std::launch::async, [&] { return t.order.wait_for_turn(t.j2); });
        t.order.settle(t.j1);
        EXPECT_EQ(turn.wait_for(std::chrono::milliseconds(20)), std::future_status::timeout);
        c.decide(t);
        EXPECT_EQ(turn.get(), c.turn);
    }
}

// What the jobs over keep until their turn is counted, so that the run
// takes fewer inputs while it holds much, and is counted no more once it
// is written out, in order.
TEST(InputOrder, WhatJobsOverKeepCountsUntilItIsWrittenOut) {
    Jobs t;
    t.j2.sink().output->write("c\n");
    t.order.finish(t.j2, std::nullopt);
    const std::size_t kept = t.order.kept_now();
    EXPECT_GT(kept, 0u);
    t.j1.sink().output->write("b\n");
    EXPECT_EQ(t.order.kept_now(), kept);  // a job at work is not counted
    t.order.finish(t.j1, std::nullopt);
    EXPECT_GT(t.order.kept_now(), kept);
    t.j0.sink().output->write("a\n");  // at the head: straight through
    t.order.finish(t.j0, std::nullopt);
    EXPECT_EQ(t.order.kept_now(), 0u);
    EXPECT_EQ(t.out.text(), "a\nb\nc\n");
    t.order.finish(t.j3, std::nullopt);
    EXPECT_EQ(t.order.kept_now(), 0u);
}

}  // namespace
}  // namespace vx
