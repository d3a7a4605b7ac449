// Qt's hand-offs between threads, shown to the thread sanitizer: linked into
// every Qt program of the thread sanitizer build (tests/CMakeLists.txt).
//
// Debian's Qt is not built for the sanitizer: the lock of a thread's posted
// event queue is a futex inside libQt5Core, which the sanitizer cannot see,
// so a slot run by a queued call, a destructor run by deleteLater or a queued
// functor would look unordered with what the posting thread did before it
// posted. Here every such event carries that order itself: the posting
// thread releases on the event's address once the event is complete, and
// the receiving thread acquires on it just before the event is delivered
// (QInternal's event-notify callback, which Qt runs for every event it
// delivers). Races between code of ours on both sides stay visible, in a
// slot or destructor run this way as anywhere else.
//
// Where the event is made: the calls that post one are entered from outside
// libQt5Core (a signal emitted, QMetaObject::invokeMethod, QTimer::singleShot,
// deleteLater, postEvent), and each is a "posting window" of the calling
// thread: Qt's signal-spy callbacks bracket every emission, and the other
// calls are interposed here (Qt's internal calls bind inside the library,
// but every call from our code or another Qt library reaches these
// definitions). The events allocated inside a window (picked by their size:
// a queued call's event or a deferred deletion's) are pending until the
// thread has finished them: a queued call's arguments are copied (by our
// copy constructors, for our types) after its event is allocated, so the
// release comes when the thread wakes the receiving thread's event loop (Qt
// does that right after queueing the event) or leaves the window. A thread
// delivering a pending event first waits the few instructions until it is
// released.
//
// QtConcurrent tasks and their futures: a task is made by the calling thread
// and run by a pool thread, its result is stored under the future's lock and
// read under it, and the last holder of a future frees its results. Qt's
// inline code (compiled into our programs) enters libQt5Core for each step:
// the caller reports the future started once the task is made, the pool
// thread asks whether it was cancelled before it runs the task, results are
// stored and read under QMutex::lock()/unlock(), and a holder letting go
// drops the future's count. Those calls are interposed here and carry the
// order on the future's lock: a QMutex locked or unlocked by code outside
// libQt5Core is a lock the sanitizer sees.
//
// Hand-offs that stay unseen: QThread::wait(), and the connections' slot
// objects that Qt frees; tests/tsan.supp names them.
//
// This file is built without the sanitizer's instrumentation: its
// bookkeeping must not order threads by itself (its lock is a spin lock the
// sanitizer does not see) nor be reported.
#include <QCoreApplication>
#include <QEvent>
#include <QFutureInterfaceBase>
#include <QMutex>
#include <QObject>
#include <QThread>
#include <QTimer>

#include <dlfcn.h>
#include <sched.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <unordered_map>


extern "C" {
void __tsan_acquire(void* address);
void __tsan_release(void* address);
void __tsan_ignore_thread_begin();
void __tsan_ignore_thread_end();
size_t __sanitizer_get_allocated_size(const volatile void* pointer);
int __sanitizer_install_malloc_and_free_hooks(void (*malloc_hook)(const volatile void*, size_t),
                                              void (*free_hook)(const volatile void*));
}

// Qt's signal-spy hooks (declared in a private header of Qt's).
struct QSignalSpyCallbackSet {
    using BeginCallback = void (*)(QObject* caller, int signalOrMethodIndex, void** argv);
    using EndCallback = void (*)(QObject* caller, int signalOrMethodIndex);
    BeginCallback signal_begin_callback;
    BeginCallback slot_begin_callback;
    EndCallback signal_end_callback;
    EndCallback slot_end_callback;
};
Q_CORE_EXPORT void qt_register_signal_spy_callbacks(QSignalSpyCallbackSet* callbackSet);
extern "C" {
struct _GMainContext;
void g_main_context_wakeup(_GMainContext* context);
int eventfd_write(int descriptor, unsigned long value);
}

namespace {

// --- Pending events: allocated in a posting window, not yet released ---

thread_local int windowDepth = 0;
// At least the number of this thread's pending events (frees elsewhere may
// leave it higher).
thread_local int pendingHere = 0;
thread_local bool inBookkeeping = false;
thread_local bool measuring = false;
thread_local size_t measuredSize = 0;
// Its address names the thread in the table.
thread_local char threadToken;

std::size_t metaCallEventSize = 0;
constexpr std::size_t deferredDeleteEventSize = sizeof(QDeferredDeleteEvent);

struct PointerHash {
    std::size_t operator()(const volatile void* pointer) const
    {
        return std::hash<std::uintptr_t>()(reinterpret_cast<std::uintptr_t>(pointer));
    }
};
using PendingTable = std::unordered_map<const volatile void*, const char*, PointerHash>;

class SpinLock {
public:
    void lock()
    {
        while (_held.test_and_set(std::memory_order_acquire))
            sched_yield();
    }
    void unlock() { _held.clear(std::memory_order_release); }

private:
    std::atomic_flag _held = ATOMIC_FLAG_INIT;
};

SpinLock tableLock;
std::atomic<int> pendingCount{0};

PendingTable& table()
{
    static PendingTable* const instance = new PendingTable;  // outlives every thread
    return *instance;
}

// Our own allocations (the table's nodes) are not events, and the
// sanitizer does not record them: the table's lock is not one it sees.
class Bookkeeping {
public:
    Bookkeeping() : _outer(!inBookkeeping)
    {
        if (!_outer)
            return;
        inBookkeeping = true;
        __tsan_ignore_thread_begin();
    }
    ~Bookkeeping()
    {
        if (!_outer)
            return;
        __tsan_ignore_thread_end();
        inBookkeeping = false;
    }
    bool outer() const { return _outer; }

private:
    const bool _outer;
};

bool isEventSize(std::size_t size)
{
    return (size == metaCallEventSize && size != 0) || size == deferredDeleteEventSize;
}

void rememberAllocation(const volatile void* pointer, std::size_t size)
{
    if (windowDepth == 0 || inBookkeeping)
        return;
    if (measuring) {
        if (measuredSize == 0)
            measuredSize = size;
        return;
    }
    if (!isEventSize(size))
        return;
    Bookkeeping bookkeeping;
    tableLock.lock();
    table()[pointer] = &threadToken;
    tableLock.unlock();
    ++pendingHere;
    pendingCount.fetch_add(1, std::memory_order_relaxed);
}

// A block freed before its window ended was no event of that window (or a
// discarded one): forgotten, whichever thread frees it, so that a later
// event at its address does not wait for the window.
void forgetAllocation(const volatile void* pointer)
{
    if (pendingCount.load(std::memory_order_relaxed) == 0 || inBookkeeping)
        return;
    if (!isEventSize(__sanitizer_get_allocated_size(const_cast<const void*>(pointer))))
        return;
    Bookkeeping bookkeeping;
    tableLock.lock();
    const auto found = table().find(pointer);
    const bool pending = found != table().end();
    if (pending)
        table().erase(found);
    tableLock.unlock();
    if (pending)
        pendingCount.fetch_sub(1, std::memory_order_relaxed);
}

// Releases every event this thread allocated in its window so far: what the
// thread did before is ordered before their delivery.
void releasePending()
{
    if (pendingHere == 0 || inBookkeeping)
        return;
    Bookkeeping bookkeeping;
    int released = 0;
    tableLock.lock();
    for (auto entry = table().begin(); entry != table().end();) {
        if (entry->second != &threadToken) {
            ++entry;
            continue;
        }
        __tsan_release(const_cast<void*>(entry->first));
        entry = table().erase(entry);
        ++released;
    }
    tableLock.unlock();
    pendingHere = 0;
    pendingCount.fetch_sub(released, std::memory_order_relaxed);
}

bool pendingElsewhere(const void* event)
{
    tableLock.lock();
    const auto found = table().find(event);
    const bool elsewhere = found != table().end() && found->second != &threadToken;
    tableLock.unlock();
    return elsewhere;
}

// The posting thread is between queueing the event and waking this thread,
// where it is never blocked. A thread that queued an event for a thread
// that had no event loop yet wakes nothing: when it then waits for the call
// (a blocking queued call, as Qt's D-Bus thread gets at its start), or its
// window was left open by a sender deleted during its own signal, the event
// is delivered without waiting longer than this (what it hands over is then
// not ordered, which only Qt's own handlers have met so far).
constexpr auto kReleaseWait = std::chrono::milliseconds(500);

void awaitRelease(const QEvent* event)
{
    if (pendingCount.load(std::memory_order_relaxed) == 0)
        return;
    Bookkeeping bookkeeping;
    const auto deadline = std::chrono::steady_clock::now() + kReleaseWait;
    while (pendingElsewhere(event) && std::chrono::steady_clock::now() < deadline)
        sched_yield();
}

class PostingWindow {
public:
    PostingWindow() { ++windowDepth; }
    ~PostingWindow()
    {
        if (--windowDepth == 0)
            releasePending();
    }
};

// A queued functor's slot object is freed by whichever thread drops the
// last reference to it (Qt's count): the receiving thread after the call,
// or the calling thread, when the call was quicker, right after posting.
// That free on the calling thread is not recorded (nothing else of ours
// runs there: the call's own accesses happen on the receiving thread).
class IgnoredSlotObjectRelease {
public:
    IgnoredSlotObjectRelease() { __tsan_ignore_thread_begin(); }
    ~IgnoredSlotObjectRelease() { __tsan_ignore_thread_end(); }
};

bool queuedElsewhere(const QObject* object, Qt::ConnectionType type)
{
    return type == Qt::QueuedConnection ||
           (type == Qt::AutoConnection && object && object->thread() != QThread::currentThread());
}

// --- Hooks ---

bool beforeDelivery(void** data)
{
    auto* event = static_cast<QEvent*>(data[1]);
    awaitRelease(event);
    __tsan_acquire(event);
    return false;  // Qt delivers the event as usual
}

void signalBegins(QObject*, int, void**)
{
    ++windowDepth;
}

void signalEnds(QObject*, int)
{
    // Qt skips this when the sender was deleted by a slot: the window then
    // stays open, which only costs time.
    if (windowDepth > 0 && --windowDepth == 0)
        releasePending();
}

template <class Function>
Function real(const char* symbol)
{
    void* const found = dlsym(RTLD_NEXT, symbol);
    if (!found) {
        std::fprintf(stderr, "qt_hand_offs: %s not found\n", symbol);
        std::abort();
    }
    return reinterpret_cast<Function>(found);
}

// The size of a queued call's event (a class private to Qt): the first
// allocation of a queued functor call.
void measureQueuedCallEvent()
{
    QObject probe;
    QThread::currentThread();  // the thread's data exists before measuring
    measuring = true;
    QMetaObject::invokeMethod(&probe, [] {}, Qt::QueuedConnection);  // a window of its own, below
    measuring = false;
    metaCallEventSize = measuredSize;
    // The probe's destructor discards the queued call.
}

bool install()
{
    static QSignalSpyCallbackSet callbacks = {signalBegins, nullptr, signalEnds, nullptr};
    __sanitizer_install_malloc_and_free_hooks(rememberAllocation, forgetAllocation);
    measureQueuedCallEvent();
    QInternal::registerCallback(QInternal::EventNotifyCallback, beforeDelivery);
    qt_register_signal_spy_callbacks(&callbacks);
    return true;
}

[[maybe_unused]] const bool installed = install();

}  // namespace

// --- The posting calls, entered from outside libQt5Core ---

bool QMetaObject::invokeMethodImpl(QObject* object, QtPrivate::QSlotObjectBase* slot, Qt::ConnectionType type,
                                   void* ret)
{
    static const auto call = real<bool (*)(QObject*, QtPrivate::QSlotObjectBase*, Qt::ConnectionType, void*)>(
        "_ZN11QMetaObject16invokeMethodImplEP7QObjectPN9QtPrivate15QSlotObjectBaseEN2Qt14ConnectionTypeEPv");
    PostingWindow window;
    if (!queuedElsewhere(object, type))
        return call(object, slot, type, ret);
    IgnoredSlotObjectRelease ignored;
    return call(object, slot, type, ret);
}

bool QMetaObject::invokeMethod(QObject* object, const char* member, Qt::ConnectionType type,
                               QGenericReturnArgument ret, QGenericArgument a0, QGenericArgument a1,
                               QGenericArgument a2, QGenericArgument a3, QGenericArgument a4, QGenericArgument a5,
                               QGenericArgument a6, QGenericArgument a7, QGenericArgument a8, QGenericArgument a9)
{
    static const auto call =
        real<bool (*)(QObject*, const char*, Qt::ConnectionType, QGenericReturnArgument, QGenericArgument,
                      QGenericArgument, QGenericArgument, QGenericArgument, QGenericArgument, QGenericArgument,
                      QGenericArgument, QGenericArgument, QGenericArgument, QGenericArgument)>(
            "_ZN11QMetaObject12invokeMethodEP7QObjectPKcN2Qt14ConnectionTypeE22QGenericReturnArgument"
            "16QGenericArgumentS7_S7_S7_S7_S7_S7_S7_S7_S7_");
    PostingWindow window;
    return call(object, member, type, ret, a0, a1, a2, a3, a4, a5, a6, a7, a8, a9);
}

void QTimer::singleShotImpl(int msec, Qt::TimerType timerType, const QObject* receiver,
                            QtPrivate::QSlotObjectBase* slotObject)
{
    static const auto call = real<void (*)(int, Qt::TimerType, const QObject*, QtPrivate::QSlotObjectBase*)>(
        "_ZN6QTimer14singleShotImplEiN2Qt9TimerTypeEPK7QObjectPN9QtPrivate15QSlotObjectBaseE");
    PostingWindow window;
    if (msec != 0)
        return call(msec, timerType, receiver, slotObject);
    IgnoredSlotObjectRelease ignored;  // a queued call
    call(msec, timerType, receiver, slotObject);
}

void QTimer::singleShot(int msec, Qt::TimerType timerType, const QObject* receiver, const char* member)
{
    static const auto call = real<void (*)(int, Qt::TimerType, const QObject*, const char*)>(
        "_ZN6QTimer10singleShotEiN2Qt9TimerTypeEPK7QObjectPKc");
    PostingWindow window;
    call(msec, timerType, receiver, member);
}

void QTimer::singleShot(int msec, const QObject* receiver, const char* member)
{
    static const auto call =
        real<void (*)(int, const QObject*, const char*)>("_ZN6QTimer10singleShotEiPK7QObjectPKc");
    PostingWindow window;
    call(msec, receiver, member);
}

void QObject::deleteLater()
{
    static const auto call = real<void (*)(QObject*)>("_ZN7QObject11deleteLaterEv");
    PostingWindow window;
    call(this);
}

// The caller made the event: it is complete here.
void QCoreApplication::postEvent(QObject* receiver, QEvent* event, int priority)
{
    static const auto call =
        real<void (*)(QObject*, QEvent*, int)>("_ZN16QCoreApplication9postEventEP7QObjectP6QEventi");
    __tsan_release(event);
    call(receiver, event, priority);
}

// --- Where Qt wakes the receiving thread, right after queueing an event ---

extern "C" void g_main_context_wakeup(_GMainContext* context)
{
    static const auto call = real<void (*)(_GMainContext*)>("g_main_context_wakeup");
    releasePending();
    call(context);
}

extern "C" int eventfd_write(int descriptor, unsigned long value)
{
    static const auto call = real<int (*)(int, unsigned long)>("eventfd_write");
    releasePending();
    return call(descriptor, value);
}

// --- QtConcurrent tasks and futures, ordered on the future's lock ---

namespace {

void* futureLock(const QFutureInterfaceBase* future)
{
    static const auto lockOf =
        real<QMutex* (*)(const QFutureInterfaceBase*)>("_ZNK20QFutureInterfaceBase5mutexEv");
    return lockOf(future);
}

}  // namespace

// The caller has made the task (its function and argument copies) and hands
// it to the pool next.
void QFutureInterfaceBase::reportStarted()
{
    static const auto call = real<void (*)(QFutureInterfaceBase*)>("_ZN20QFutureInterfaceBase13reportStartedEv");
    call(this);
    __tsan_release(futureLock(this));
}

// The first thing a pool thread does with a task, before running it.
bool QFutureInterfaceBase::isCanceled() const
{
    static const auto call =
        real<bool (*)(const QFutureInterfaceBase*)>("_ZNK20QFutureInterfaceBase10isCanceledEv");
    __tsan_acquire(futureLock(this));
    return call(this);
}

// A reference count: whoever drops the last reference frees the results,
// after every other holder's reads.
bool QFutureInterfaceBase::derefT() const
{
    static const auto call = real<bool (*)(const QFutureInterfaceBase*)>("_ZNK20QFutureInterfaceBase6derefTEv");
    void* const lock = futureLock(this);
    __tsan_release(lock);
    const bool stillHeld = call(this);
    if (!stillHeld)
        __tsan_acquire(lock);
    return stillHeld;
}

void QMutex::lock() QT_MUTEX_LOCK_NOEXCEPT
{
    static const auto call = real<void (*)(QMutex*)>("_ZN6QMutex4lockEv");
    call(this);
    __tsan_acquire(this);
}

bool QMutex::tryLock(int timeout) QT_MUTEX_LOCK_NOEXCEPT
{
    static const auto call = real<bool (*)(QMutex*, int)>("_ZN6QMutex7tryLockEi");
    const bool locked = call(this, timeout);
    if (locked)
        __tsan_acquire(this);
    return locked;
}

void QMutex::unlock() noexcept
{
    static const auto call = real<void (*)(QMutex*)>("_ZN6QMutex6unlockEv");
    __tsan_release(this);
    call(this);
}
