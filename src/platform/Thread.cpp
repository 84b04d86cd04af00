#include "platform/Thread.h"

#include <QCoreApplication>
#include <QThread>

#include <condition_variable>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <set>

namespace {

struct Request {
    std::function<void()> fn;
    bool running = false;
    bool done = false;
    std::exception_ptr error;
};

// One lock and one condition for the queue of synchronized calls, the
// shutdown flag and the finished flags of the threads: a GUI thread waiting
// in WaitFor wakes both for a new call and for the end of the thread.
struct SyncState {
    std::mutex mutex;
    std::condition_variable changed;
    std::deque<std::shared_ptr<Request>> pending;
    bool shuttingDown = false;
    bool hooksInstalled = false;
    // Threads whose Execute has not yet returned; their objects are alive.
    std::set<TThread*> running;
    // Threads past Execute that are still freeing their object: no longer
    // in `running`, so nobody terminates an object being deleted.
    int ending = 0;
};

thread_local TThread* currentThread = nullptr;

// Never destroyed: free-on-terminate threads may still end while the process
// runs its exit handlers.
SyncState& Sync()
{
    static SyncState* state = new SyncState;
    return *state;
}

void MarkShuttingDown()
{
    std::lock_guard lock(Sync().mutex);
    Sync().shuttingDown = true;
    Sync().pending.clear();
    Sync().changed.notify_all();
}

// Needs syncMutex held.
void InstallShutdownHooks(QCoreApplication* app)
{
    if (Sync().hooksInstalled)
        return;
    Sync().hooksInstalled = true;
    QObject::connect(app, &QCoreApplication::aboutToQuit, &MarkShuttingDown);
    // Runs at the start of the application object's destruction, also when
    // the event loop never ran.
    qAddPostRoutine(&MarkShuttingDown);
}

void EnsureShutdownHooks()
{
    if (QCoreApplication* app = QCoreApplication::instance()) {
        std::lock_guard lock(Sync().mutex);
        InstallShutdownHooks(app);
    }
}

// On the GUI thread: runs the queued calls of the workers.
void RunPending()
{
    for (;;) {
        std::shared_ptr<Request> request;
        {
            std::lock_guard lock(Sync().mutex);
            if (Sync().pending.empty() || Sync().shuttingDown)
                return;
            request = Sync().pending.front();
            Sync().pending.pop_front();
            request->running = true;
        }
        try {
            request->fn();
        } catch (...) {
            request->error = std::current_exception();
        }
        {
            std::lock_guard lock(Sync().mutex);
            request->running = false;
            request->done = true;
        }
        Sync().changed.notify_all();
    }
}

class TAnonymousThread final : public TThread {
public:
    explicit TAnonymousThread(std::function<void()> fn) : TThread(true), fn(std::move(fn))
    {
        FreeOnTerminate = true;
        AfterConstruction();
    }

protected:
    void Execute() override { fn(); }

private:
    std::function<void()> fn;
};

}

TThread::TThread(bool createSuspended) : createSuspended(createSuspended)
{
    EnsureShutdownHooks();
}

TThread::~TThread()
{
    // Only reached for a thread deleted while running, which the rules above
    // forbid; joining at least keeps std::thread from ending the process.
    if (thread.joinable()) {
        Terminate();
        WaitFor();
    }
}

void TThread::AfterConstruction()
{
    if (!createSuspended)
        Start();
}

void TThread::Start()
{
    if (started.exchange(true))
        return;
    EnsureShutdownHooks();
    {
        std::lock_guard lock(Sync().mutex);
        Sync().running.insert(this);
    }
    // Decided before the thread runs: a free-on-terminate thread may delete
    // this object before the next line.
    const bool freeOnTerminate = FreeOnTerminate;
    std::thread worker(&TThread::Run, this, freeOnTerminate);
    if (freeOnTerminate)
        worker.detach();
    else
        thread = std::move(worker);
}

void TThread::Run(bool freeOnTerminate)
{
    currentThread = this;
    try {
        Execute();
    } catch (...) {
        // An exception ends the thread without a report.
    }
    currentThread = nullptr;
    {
        std::lock_guard lock(Sync().mutex);
        finished = true;
        Sync().running.erase(this);
        ++Sync().ending;
    }
    Sync().changed.notify_all();
    if (freeOnTerminate)
        delete this;
    {
        std::lock_guard lock(Sync().mutex);
        --Sync().ending;
    }
    Sync().changed.notify_all();
}

void TThread::Terminate()
{
    terminated = true;
    std::lock_guard lock(interruptsMutex);
    for (const std::function<void()>* interrupt : interrupts)
        (*interrupt)();
}

TThread* TThread::Current()
{
    return currentThread;
}

bool TThread::OnGuiThread()
{
    const QCoreApplication* app = QCoreApplication::instance();
    return app != nullptr && QThread::currentThread() == app->thread();
}

bool TThread::StopAll(std::chrono::milliseconds bound)
{
    const auto deadline = std::chrono::steady_clock::now() + bound;
    const bool onGui = OnGuiThread();
    std::unique_lock lock(Sync().mutex);
    for (;;) {
        // Under the lock no thread can leave the set and free itself. Threads
        // started meanwhile (a job starting a helper) are stopped as well.
        for (TThread* thread : Sync().running)
            if (!thread->Terminated())
                thread->Terminate();
        if (Sync().running.empty() && Sync().ending == 0)
            return true;
        if (onGui && !Sync().pending.empty() && !Sync().shuttingDown) {
            lock.unlock();
            RunPending();
            lock.lock();
        } else if (Sync().changed.wait_until(lock, deadline) == std::cv_status::timeout) {
            return Sync().running.empty() && Sync().ending == 0;
        }
    }
}

TThread::InterruptScope::InterruptScope(std::function<void()> interrupt)
    : owner(TThread::Current()), interrupt(std::move(interrupt))
{
    if (owner == nullptr)
        return;
    std::lock_guard lock(owner->interruptsMutex);
    owner->interrupts.push_back(&this->interrupt);
    if (owner->terminated)
        this->interrupt();
}

TThread::InterruptScope::~InterruptScope()
{
    if (owner == nullptr)
        return;
    std::lock_guard lock(owner->interruptsMutex);
    std::erase(owner->interrupts, &interrupt);
}

bool TThread::Terminated() const
{
    return terminated;
}

bool TThread::Finished() const
{
    std::lock_guard lock(Sync().mutex);
    return finished;
}

void TThread::WaitFor()
{
    if (!started)
        return;
    const bool onGui = OnGuiThread();
    {
        std::unique_lock lock(Sync().mutex);
        while (!finished) {
            if (onGui && !Sync().pending.empty() && !Sync().shuttingDown) {
                lock.unlock();
                RunPending();
                lock.lock();
            } else {
                Sync().changed.wait(lock);
            }
        }
    }
    if (thread.joinable())
        thread.join();
}

bool TThread::ApplicationShuttingDown()
{
    std::lock_guard lock(Sync().mutex);
    return Sync().shuttingDown || QCoreApplication::instance() == nullptr;
}

void TThread::Synchronize(const std::function<void()>& fn)
{
    QCoreApplication* app = QCoreApplication::instance();
    if (app == nullptr)
        return;
    if (OnGuiThread()) {
        fn();
        return;
    }
    auto request = std::make_shared<Request>();
    request->fn = fn;
    {
        std::unique_lock lock(Sync().mutex);
        // The flag is set under this lock before the application object goes
        // away, so app is alive for the post below.
        if (Sync().shuttingDown)
            return;
        InstallShutdownHooks(app);
        Sync().pending.push_back(request);
        QMetaObject::invokeMethod(app, &RunPending, Qt::QueuedConnection);
        Sync().changed.notify_all();
        Sync().changed.wait(lock, [&] { return request->done || (Sync().shuttingDown && !request->running); });
    }
    if (request->error)
        std::rethrow_exception(request->error);
}

TThread* TThread::CreateAnonymousThread(std::function<void()> fn)
{
    return new TAnonymousThread(std::move(fn));
}
