#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QObject>
#include <QTest>
#include <QThread>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "store/BackgroundJob.h"
#include "tests/support/Gate.h"

namespace {

// Runs the event loop until the condition holds or a generous time passed.
bool waitUntil(const std::function<bool()>& condition) { return QTest::qWaitFor(condition, 20000); }

// Work that tells how far it has come, waits at a gate, and then goes on
// until it is cancelled or fails as asked.
store::BackgroundJob::Work heldWork(Gate& gate, bool& sawCancel, bool fail = false) {
    return [&gate, &sawCancel, fail](const store::Progress& progress) {
        progress(3, 10);
        gate.pass();
        if (fail) throw std::runtime_error("读取失败");
        while (progress(5, 10)) QThread::msleep(1);
        sawCancel = true;
        throw store::Cancelled();
    };
}

}  // namespace

TEST(BackgroundJob, TellsItsEndOnTheStartingThreadWithWhatTheWorkThrew) {
    QObject receiver;
    for (const bool fail : {false, true}) {
        SCOPED_TRACE(fail);
        Gate gate;
        bool sawCancel = false;
        bool ended = false;
        bool endedHere = false;
        store::BackgroundJob job(heldWork(gate, sawCancel, fail), &receiver, [&] {
            ended = true;
            endedHere = QThread::currentThread() == receiver.thread();
        });
        ASSERT_TRUE(waitUntil([&] { return gate.reached(); }));
        EXPECT_EQ(job.done(), 3);
        EXPECT_EQ(job.total(), 10);
        EXPECT_FALSE(job.finished());
        job.cancel();
        gate.open();
        ASSERT_TRUE(waitUntil([&] { return ended; }));
        EXPECT_TRUE(endedHere);
        EXPECT_TRUE(job.finished());
        EXPECT_EQ(sawCancel, !fail);
        try {
            std::rethrow_exception(job.error());
        } catch (const store::Cancelled&) {
            EXPECT_FALSE(fail);
        } catch (const std::runtime_error& e) {
            EXPECT_TRUE(fail);
            EXPECT_EQ(std::string(e.what()), "读取失败");
        }
    }
}

TEST(BackgroundJob, AJobGoneBeforeItsEndIsDeliveredTellsNothing) {
    QObject receiver;
    bool ended = false;
    {
        store::BackgroundJob job([](const store::Progress&) {}, &receiver, [&] { ended = true; });
        job.wait();
        EXPECT_TRUE(job.finished());
        EXPECT_FALSE(job.error());
    }
    QCoreApplication::processEvents();
    EXPECT_FALSE(ended);
}

TEST(LatestJob, OnlyTheNewestWorksEndIsToldAndDroppedWorkIsCancelled) {
    Gate first, second;
    bool firstSawCancel = false, thirdSawCancel = false;
    std::vector<std::string> told;
    store::LatestJob latest;
    latest.start(heldWork(first, firstSawCancel),
                 [&](const std::exception_ptr&) { told.push_back("first"); });
    ASSERT_TRUE(waitUntil([&] { return first.reached(); }));
    latest.start(
        [&second](const store::Progress& progress) {
            second.pass();
            progress(1, 1);
        },
        [&](const std::exception_ptr& error) {
            told.push_back(error ? "second failed" : "second");
        });
    ASSERT_TRUE(latest.running());
    first.open();
    second.open();
    ASSERT_TRUE(waitUntil([&] { return !latest.running(); }));
    QCoreApplication::processEvents();
    EXPECT_EQ(told, std::vector<std::string>{"second"});

    // Dropped work runs to its end without anyone waiting; dropAndWait does.
    Gate third;
    latest.start(heldWork(third, thirdSawCancel),
                 [&](const std::exception_ptr&) { told.push_back("third"); });
    ASSERT_TRUE(waitUntil([&] { return third.reached(); }));
    latest.drop();
    EXPECT_FALSE(latest.running());
    third.open();
    latest.dropAndWait();
    EXPECT_TRUE(firstSawCancel);
    EXPECT_TRUE(thirdSawCancel);
    QCoreApplication::processEvents();
    EXPECT_EQ(told, std::vector<std::string>{"second"});
}
