// A program for the address sanitizer build only: a page's script calls a
// slot of a bridge object of ours, published in the page as the application
// publishes its bridge, and that slot either leaks on purpose or does not.
// leak_check_test.py runs both under the project's leak suppressions
// (support/web/sanitizer_options.cpp, linked here as into every application
// test program): the planted leak must be reported, though the web engine's
// frames lie below it, and the engine's own allocations that it keeps to the
// end must not be.
//
//     asan_planted_leak CASE
#include <QApplication>
#include <QEventLoop>
#include <QTimer>
#include <QWebFrame>
#include <QWebPage>

#include <cstdio>
#include <cstring>

#include "support/hang_limit.hpp"

namespace {

constexpr int kPlantedBytes = 777;

// Keeps the compiler from dropping the allocation; the pointer is lost
// right after.
char* volatile lastAllocation = nullptr;

__attribute__((noinline)) void plantedLeakInBridgeSlot()
{
    lastAllocation = new char[kPlantedBytes];
    std::memset(lastAllocation, 1, kPlantedBytes);
    lastAllocation = nullptr;
}

class Bridge : public QObject {
    Q_OBJECT
public:
    explicit Bridge(bool leaks) : _leaks(leaks) {}
    bool called = false;

public slots:
    bool SLOT_hasOfflineFile(const QString& name)
    {
        called = true;
        if (_leaks)
            plantedLeakInBridgeSlot();
        return !name.isEmpty();
    }

private:
    const bool _leaks;
};

// Loads a page whose script calls the bridge; true once the page has loaded
// and the slot was called.
bool callFromAPage(Bridge& bridge)
{
    QWebPage page;
    QObject::connect(page.mainFrame(), &QWebFrame::javaScriptWindowObjectCleared, &bridge,
                     [&page, &bridge] { page.mainFrame()->addToJavaScriptWindowObject("JSObject", &bridge); });
    QEventLoop loop;
    bool finished = false;
    bool loaded = false;
    QObject::connect(&page, &QWebPage::loadFinished, &loop, [&loop, &finished, &loaded](bool ok) {
        finished = true;
        loaded = ok;
        loop.quit();
    });
    QTimer::singleShot(test_limits::kHangLimitMs, &loop, &QEventLoop::quit);
    page.mainFrame()->setHtml(
        "<html><body><script>document.title = JSObject.SLOT_hasOfflineFile('route.gpx');</script></body></html>",
        QUrl("qrc:/"));
    if (!finished)  // a page given whole may have loaded already
        loop.exec();
    if (!finished)
        std::fprintf(stderr, "the page did not load within %d ms\n", test_limits::kHangLimitMs);
    return loaded && bridge.called && page.mainFrame()->title() == "true";
}

}  // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QString chosen = argc == 2 ? QString::fromLocal8Bit(argv[1]) : QString();
    if (chosen != "leak-in-bridge-slot" && chosen != "bridge-slot-without-leak") {
        std::fprintf(stderr, "usage: asan_planted_leak leak-in-bridge-slot|bridge-slot-without-leak\n");
        return 2;
    }
    Bridge bridge(chosen == "leak-in-bridge-slot");
    return callFromAPage(bridge) ? 0 : 1;
}

#include "planted_leak.moc"
