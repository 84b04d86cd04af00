#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

// A thread with a virtual Execute, in the manner of the workers of this
// program:
//
//   class TBackupDB final : public TThread {
//   public:
//       TBackupDB(QString dbName, ..., bool CreateSuspended)
//           : TThread(CreateSuspended), dbName(std::move(dbName)) ...
//       {
//           FreeOnTerminate = true;
//           AfterConstruction();   // always the constructor's last line
//       }
//   protected:
//       void Execute() override;
//   };
//
// Rule: the constructor of every concrete thread class ends with
// AfterConstruction(). A thread created with createSuspended false starts
// there, once the object is complete, so Execute always finds its fields set;
// one created suspended waits for Start().
//
// Execute runs on a thread of its own. An exception leaving it ends the thread
// silently. With FreeOnTerminate the object deletes itself on its own thread
// right after Execute returns (nobody may touch it after Start then);
// otherwise the owner deletes it once WaitFor has returned (Terminate first
// to ask Execute to stop early). The base destructor cannot stop Execute of
// a derived object that is already destroyed, so deleting a running thread
// is an error.
class TThread {
public:
    explicit TThread(bool createSuspended);
    virtual ~TThread();
    TThread(const TThread&) = delete;
    TThread& operator=(const TThread&) = delete;

    bool FreeOnTerminate = false;

    // Starts a thread created suspended; once only.
    void Start();
    // Asks Execute to stop: sets Terminated(), which Execute polls, and runs
    // the interrupts that Execute has registered (InterruptScope), which
    // break the call it is blocked in.
    void Terminate();
    bool Terminated() const;
    bool Finished() const;
    // Waits until Execute has returned. On the GUI thread, Synchronize calls
    // of workers keep running meanwhile, so a worker that reports through
    // Synchronize cannot deadlock the wait. Not for FreeOnTerminate threads.
    void WaitFor();

    // Runs fn on the GUI thread and waits for it; on the GUI thread itself fn
    // simply runs. From another thread, once the application is shutting
    // down (aboutToQuit has been emitted, the application object is being
    // destroyed, or there is none), it returns at once without running fn,
    // also when it was already waiting: late reports are dropped and nothing
    // waits on a GUI thread that is gone. An exception thrown by fn is thrown
    // again in the calling thread. (Static, so Execute calls it as
    // Synchronize([&] { ... }) like a member.)
    static void Synchronize(const std::function<void()>& fn);
    static bool ApplicationShuttingDown();
    static bool OnGuiThread();

    // The TThread whose Execute runs on the calling thread; null elsewhere.
    static TThread* Current();

    // Asks every running thread to stop (Terminate), also those started while
    // it waits, and waits until all have ended, free-on-terminate objects
    // freed, or `bound` has passed; true when none is left. On the GUI thread
    // the threads' Synchronize calls keep running meanwhile, until the
    // application shuts down (then they return without running).
    static bool StopAll(std::chrono::milliseconds bound);

    // While it lives, Terminate() of the thread it was made on runs
    // `interrupt` (from the terminating thread), so that a blocking call can
    // be broken: a socket shut down, a query cancelled. Made and destroyed on
    // the thread's own Execute; does nothing on a thread that is not a
    // TThread. The destructor waits for an interrupt that is running.
    class InterruptScope {
    public:
        explicit InterruptScope(std::function<void()> interrupt);
        ~InterruptScope();
        InterruptScope(const InterruptScope&) = delete;
        InterruptScope& operator=(const InterruptScope&) = delete;

    private:
        TThread* owner;
        std::function<void()> interrupt;
    };

    // A thread running fn, created suspended with FreeOnTerminate true: the
    // caller calls Start() and keeps no reference afterwards.
    static TThread* CreateAnonymousThread(std::function<void()> fn);

protected:
    virtual void Execute() = 0;
    // See the rule above.
    void AfterConstruction();

private:
    void Run(bool freeOnTerminate);

    const bool createSuspended;
    std::atomic<bool> terminated{false};
    std::mutex interruptsMutex;
    std::vector<std::function<void()>*> interrupts;
    std::atomic<bool> started{false};
    bool finished = false;   // guarded by the synchronize lock
    std::thread thread;
};
