/*
 * Tests TThread, a worker class driven by overriding Execute. It covers construction with or
 * without suspension, Synchronize calls that run on the GUI thread while the worker waits, and
 * termination requests. It also covers objects that free themselves, interrupt callbacks used by
 * StopAll, and dropping reports once the application shuts down. The test thread is the GUI
 * thread, so its waits must let queued synchronized calls run.
 */
#include "platform/Exception.h"
#include "platform/Thread.h"

#include <QCoreApplication>
#include <QProcess>
#include <QThread>
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <future>

#include <sys/socket.h>
#include <unistd.h>

namespace {

// A worker in the program's style: fields set by the constructor, started at
// once unless created suspended.
class TCopyWorker final : public TThread {
public:
    // AfterConstruction comes last, after text and out are set;
    // ExecuteFindsTheFieldsOfTheFinishedObject expects Execute to see them.
    TCopyWorker(QString text, QString& out, bool CreateSuspended)
        : TThread(CreateSuspended), text(std::move(text)), out(out)
    {
        AfterConstruction();
    }

protected:
    void Execute() override { out = text; }

private:
    QString text;
    // Refers to the caller's string, which must outlive the worker's Execute.
    QString& out;
};

class TLambdaWorker final : public TThread {
public:
    TLambdaWorker(std::function<void(TThread&)> job, bool freeOnTerminate,
                  std::promise<std::thread::id>* destroyed = nullptr)
        : TThread(false), job(std::move(job)), destroyed(destroyed)
    {
        // Set before AfterConstruction, which starts a worker that is not suspended.
        FreeOnTerminate = freeOnTerminate;
        AfterConstruction();
    }

    ~TLambdaWorker() override
    {
        // Reports the thread that ran the destructor, so tests can see where a free-on-terminate
        // object was deleted.
        if (destroyed != nullptr)
            destroyed->set_value(std::this_thread::get_id());
    }

protected:
    void Execute() override { job(*this); }

private:
    std::function<void(TThread&)> job;
    // Optional and not owned; the promise must outlive the worker.
    std::promise<std::thread::id>* destroyed;
};

TEST(ThreadTest, ExecuteFindsTheFieldsOfTheFinishedObject)
{
    QString out;
    TCopyWorker worker("dbName", out, false);
    worker.WaitFor();
    EXPECT_EQ(out, "dbName");
    EXPECT_TRUE(worker.Finished());
}

TEST(ThreadTest, SuspendedThreadRunsOnlyAfterStart)
{
    QString out;
    TCopyWorker worker("late", out, true);
    EXPECT_FALSE(worker.Finished());
    EXPECT_EQ(out, "") << "nothing ran before Start";
    worker.Start();
    worker.WaitFor();
    EXPECT_EQ(out, "late");
}

TEST(ThreadTest, SynchronizeRunsOnTheGuiThreadAndWaits)
{
    QThread* gui = QCoreApplication::instance()->thread();
    bool ranOnGui = false;
    int seenAfterReturn = 0;
    TLambdaWorker worker(
        [&](TThread&) {
            int value = 0;
            TThread::Synchronize([&] {
                ranOnGui = QThread::currentThread() == gui;
                value = 42;
            });
            seenAfterReturn = value;
        },
        false);
    // The GUI thread waits here while the worker's Synchronize needs it, so WaitFor must run the
    // queued call or both would stay blocked.
    worker.WaitFor();
    EXPECT_TRUE(ranOnGui);
    // Seeing 42 after the call returns shows that Synchronize held the worker until the GUI thread
    // had run it.
    EXPECT_EQ(seenAfterReturn, 42) << "the worker went on only after the call ran";
}

TEST(ThreadTest, SynchronizeOnTheGuiThreadRunsInline)
{
    bool ran = false;
    // Called from the GUI thread itself, the function runs at once.
    TThread::Synchronize([&] { ran = true; });
    EXPECT_TRUE(ran);
}

TEST(ThreadTest, ManySynchronizedReportsWhileTheGuiThreadWaits)
{
    // A plain int: reaching 400, two workers times 200, relies on each increment running on the
    // GUI thread.
    int total = 0;
    TLambdaWorker first(
        [&](TThread&) {
            for (int i = 0; i < 200; ++i)
                TThread::Synchronize([&] { ++total; });
        },
        false);
    TLambdaWorker second(
        [&](TThread&) {
            for (int i = 0; i < 200; ++i)
                TThread::Synchronize([&] { ++total; });
        },
        false);
    first.WaitFor();
    second.WaitFor();
    EXPECT_EQ(total, 400);
}

TEST(ThreadTest, ExceptionOfASynchronizedCallReachesTheWorker)
{
    QString caught;
    TLambdaWorker worker(
        [&](TThread&) {
            try {
                // The exception thrown on the GUI thread is rethrown in the worker with its
                // message intact.
                TThread::Synchronize([] { throw Exception("Field 'x' not found"); });
            } catch (const Exception& error) {
                caught = error.Message();
            }
        },
        false);
    worker.WaitFor();
    EXPECT_EQ(caught, "Field 'x' not found");
}

TEST(ThreadTest, ExceptionLeavingExecuteEndsTheThreadSilently)
{
    TLambdaWorker worker([](TThread&) { throw Exception("lost"); }, false);
    // WaitFor returns normally and the escaped exception is not passed on.
    worker.WaitFor();
    EXPECT_TRUE(worker.Finished());
}

TEST(ThreadTest, TerminateIsARequestThatExecuteReads)
{
    std::atomic<bool> looping{false};
    TLambdaWorker worker(
        [&](TThread& self) {
            looping = true;
            while (!self.Terminated())
                std::this_thread::yield();
        },
        false);
    // Waits until Execute is in its loop, so the check below sees a running thread.
    while (!looping)
        std::this_thread::yield();
    EXPECT_FALSE(worker.Finished());
    // Terminate only sets the flag that the loop polls; the thread ends when Execute returns.
    worker.Terminate();
    worker.WaitFor();
    EXPECT_TRUE(worker.Terminated());
}

TEST(ThreadTest, FreeOnTerminateDeletesTheObjectOnItsOwnThread)
{
    std::promise<std::thread::id> destroyed;
    std::promise<std::thread::id> ranOn;
    // Never deleted here: with FreeOnTerminate the worker deletes itself after Execute, and the
    // two promises report which thread ran each step.
    new TLambdaWorker([&](TThread&) { ranOn.set_value(std::this_thread::get_id()); }, true, &destroyed);
    const std::thread::id worker = ranOn.get_future().get();
    EXPECT_EQ(destroyed.get_future().get(), worker);
    EXPECT_NE(worker, std::this_thread::get_id());
}

TEST(ThreadTest, FreeOnTerminateAlsoAfterAnException)
{
    std::promise<std::thread::id> destroyed;
    new TLambdaWorker([](TThread&) { throw Exception("lost"); }, true, &destroyed);
    // The worker is freed on its own thread even when Execute ends by an exception.
    EXPECT_NE(destroyed.get_future().get(), std::this_thread::get_id());
}

TEST(ThreadTest, AnonymousThreadIsSuspendedAndFreesItself)
{
    std::promise<QString> result;
    TThread* thread = TThread::CreateAnonymousThread([&] {
        QString text;
        TThread::Synchronize([&] { text = "server clock"; });
        result.set_value(text);
    });
    // The anonymous thread starts suspended and frees itself, so the test does not touch it after
    // Start.
    EXPECT_TRUE(thread->FreeOnTerminate);
    EXPECT_FALSE(thread->Finished());
    thread->Start();
    std::future<QString> done = result.get_future();
    // The worker's call needs the GUI thread: keep it running while waiting.
    while (done.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_EQ(done.get(), "server clock");
}

// A blocking call of the kind jobs make: a read on one end of a socket pair
// that only ends when the socket is shut down.
class BlockingRead {
public:
    BlockingRead() { EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, ends), 0); }
    ~BlockingRead()
    {
        close(ends[0]);
        close(ends[1]);
    }
    BlockingRead(const BlockingRead&) = delete;
    BlockingRead& operator=(const BlockingRead&) = delete;

    // Blocks until Break(); false when anything was read instead.
    bool Wait()
    {
        char byte = 0;
        // read returns 0 at end of stream, which shutdown causes. A byte read gives 1 and a
        // failure gives -1, and both count as false.
        return read(ends[0], &byte, 1) == 0;
    }
    // Shutting down the reading end wakes the read blocked in Wait.
    void Break() { shutdown(ends[0], SHUT_RDWR); }

private:
    int ends[2] = {-1, -1};
};

// Owned and free-on-terminate threads blocked in a call are woken by their
// interrupts and waited for, a free-on-terminate object until it is freed;
// their reports still reach the GUI thread while it waits.
TEST(ThreadStopAll, InterruptsBlockedThreadsAndWaitsForThemToEnd)
{
    BlockingRead ownedCall, freedCall;
    std::atomic<int> waiting{0};
    std::atomic<bool> freedObjectGone{false};
    int reports = 0;
    const auto job = [&](BlockingRead& call) {
        // While the scope lives, the interrupt for this thread calls Break on its socket.
        const TThread::InterruptScope scope([&call] { call.Break(); });
        // Counted before Wait, so the loop below knows both threads are about to block.
        ++waiting;
        // Each woken thread reports while the GUI thread is inside StopAll, so reports reaching 2
        // shows that StopAll runs queued calls as it waits.
        if (call.Wait())
            TThread::Synchronize([&] { ++reports; });
    };
    TLambdaWorker owned([&](TThread&) { job(ownedCall); }, false);

    class TFreed final : public TThread {
    public:
        TFreed(std::function<void()> job, std::atomic<bool>& gone) : TThread(false), job(std::move(job)), gone(gone)
        {
            FreeOnTerminate = true;
            AfterConstruction();
        }
        ~TFreed() override
        {
            // Slow to free: StopAll must wait for this, not only for Execute.
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            gone = true;
        }

    protected:
        void Execute() override { job(); }

    private:
        std::function<void()> job;
        std::atomic<bool>& gone;
    };
    // Not deleted here: FreeOnTerminate frees it, and its slow destructor sets freedObjectGone
    // last.
    new TFreed([&] { job(freedCall); }, freedObjectGone);

    while (waiting < 2)
        std::this_thread::yield();
    // True means every thread ended within the bound.
    EXPECT_TRUE(TThread::StopAll(std::chrono::seconds(60)));
    EXPECT_TRUE(owned.Finished());
    EXPECT_TRUE(owned.Terminated());
    EXPECT_TRUE(freedObjectGone);
    EXPECT_EQ(reports, 2);
    // owned lives on this stack, so it is waited for before it goes out of scope.
    owned.WaitFor();
}

TEST(ThreadStopAll, AlsoStopsThreadsStartedWhileItWaits)
{
    BlockingRead parentCall, childCall;
    std::atomic<bool> childEnded{false};
    TLambdaWorker parent(
        [&](TThread&) {
            {
                const TThread::InterruptScope scope([&] { parentCall.Break(); });
                parentCall.Wait();
            }
            // Stopped: starts a helper that only a second request can end.
            TThread::CreateAnonymousThread([&] {
                const TThread::InterruptScope scope([&] { childCall.Break(); });
                childCall.Wait();
                childEnded = true;
            })->Start();
        },
        false);
    // The child starts only after the first interrupt, so true here shows that StopAll also
    // interrupted and waited for a thread created during its wait.
    EXPECT_TRUE(TThread::StopAll(std::chrono::seconds(60)));
    EXPECT_TRUE(childEnded);
    parent.WaitFor();
}

TEST(ThreadStopAll, GivesUpAfterTheBoundWhenAThreadIgnoresTheRequest)
{
    std::atomic<bool> release{false};
    TLambdaWorker stubborn(
        [&](TThread&) {
            while (!release)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
        },
        false);
    // The worker never reads Terminated, so StopAll returns false once 200 milliseconds pass, with
    // the request set and the thread still running.
    EXPECT_FALSE(TThread::StopAll(std::chrono::milliseconds(200)));
    EXPECT_TRUE(stubborn.Terminated());
    EXPECT_FALSE(stubborn.Finished());
    release = true;
    stubborn.WaitFor();
    // With that thread finished, nothing is left running and even a zero bound succeeds.
    EXPECT_TRUE(TThread::StopAll(std::chrono::milliseconds(0)));
}

TEST(ThreadInterruptScope, RunsOnlyWhileItLives)
{
    std::atomic<int> early{0}, ended{0}, late{0};
    std::promise<void> registered;
    std::promise<void> terminated;
    std::shared_future<void> terminatedSeen = terminated.get_future().share();
    TLambdaWorker worker(
        [&](TThread& self) {
            {
                // Destroyed at once, before any request, so its callback must never run.
                const TThread::InterruptScope gone([&] { ++ended; });
            }
            const TThread::InterruptScope scope([&] { ++early; });
            // The promises order the steps: the scope exists before Terminate, and the worker
            // continues only after Terminate was called.
            registered.set_value();
            terminatedSeen.wait();
            // Made after the request: runs at once, on this thread.
            const TThread::InterruptScope afterwards([&] { ++late; });
            EXPECT_TRUE(self.Terminated());
        },
        false);
    registered.get_future().wait();
    worker.Terminate();
    terminated.set_value();
    worker.WaitFor();
    // Terminate ran the live scope's callback once, and the scope made afterwards ran its own at
    // once.
    EXPECT_EQ(early, 1);
    EXPECT_EQ(late, 1);
    EXPECT_EQ(ended, 0);

    // Off a TThread a scope does nothing.
    bool ran = false;
    {
        const TThread::InterruptScope none([&] { ran = true; });
    }
    EXPECT_FALSE(ran);
    // The test thread is not a TThread, so Current gives null and a scope there does nothing.
    EXPECT_EQ(TThread::Current(), nullptr);
}

// Late reports after the application has quit: run in a process of its own,
// since the application cannot be brought back once it is shutting down.
TEST(ThreadTest, ReportsAfterQuitAreDroppedWithoutDeadlock)
{
    QProcess child;
    child.setProcessChannelMode(QProcess::MergedChannels);
    // Reruns this test binary with a filter that selects only the disabled child test.
    child.start(QCoreApplication::applicationFilePath(),
                {"--gtest_filter=ThreadShutdownChild.*", "--gtest_also_run_disabled_tests"});
    ASSERT_TRUE(child.waitForFinished(600000));
    const QString output = QString::fromLocal8Bit(child.readAll());
    EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
    // A zero exit code alone could also come from running no test, so the child test's OK line is
    // checked too.
    EXPECT_TRUE(output.contains("[       OK ] ThreadShutdownChild.DISABLED_DropsLateReports")) << output.toStdString();
}

// Disabled: run only as the child process of the test above.
TEST(ThreadShutdownChild, DISABLED_DropsLateReports)
{

    // The worker reports without end; the third report quits the application.
    // Its next report is then waiting when aboutToQuit comes and must return.
    std::atomic<int> ran{0};
    TLambdaWorker reporter(
        [&](TThread&) {
            while (!TThread::ApplicationShuttingDown()) {
                TThread::Synchronize([&] {
                    if (++ran == 3)
                        QCoreApplication::quit();
                });
            }
        },
        false);
    // Runs the event loop that serves the reports until the third one calls quit.
    QCoreApplication::exec();
    reporter.WaitFor();
    EXPECT_TRUE(TThread::ApplicationShuttingDown());
    const int before = ran;
    EXPECT_GE(before, 3);

    bool lateRan = false;
    // A worker that reports after shutdown: Synchronize must return without running the call, and
    // the counter stays unchanged.
    TLambdaWorker late([&](TThread&) { TThread::Synchronize([&] { lateRan = true; }); }, false);
    late.WaitFor();
    EXPECT_FALSE(lateRan);
    EXPECT_EQ(ran.load(), before);
}

}
