#pragma once
#include <QList>
#include <QObject>
#include <QPointer>

// Turns of the event loop taken from inside an event, and the deletion of
// windows and views, which must never happen in one.
//
// A click in the quick dialog and the progress reports of a download or a
// device copy turn the event loop from inside their own event, so that the
// page repaints at once. Such a turn delivers whatever is queued, a device
// departure or a page that quits among it. Qt carries out a deferred
// deletion posted from an event that the turn delivers before the turn
// returns, so the object could go while the event beneath the turn (the
// click on its quick dialog) still runs. Deletions posted here while a turn
// runs are therefore held until the outermost turn has returned, and only
// then posted: Qt then carries them out once control is back in the event
// loop, after the event that took the turn.
//
// GUI thread only.
class NestedTurns {
public:
    // QCoreApplication::processEvents(), counted as a nested turn.
    static void processEvents();
    // object->deleteLater(), held while a nested turn runs. Every sync
    // window and web view goes this way.
    static void deleteLater(QObject* object);
    static bool isTurning() { return _depth > 0; }

private:
    static void postHeld();

    static int _depth;
    static QList<QPointer<QObject>> _held;
};
