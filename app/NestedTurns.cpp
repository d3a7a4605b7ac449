/*
 * Counts nested event-loop turns in a static depth and keeps deletions asked for meanwhile as
 * guarded pointers, posting them only when the depth returns to zero.
 */
#include "NestedTurns.h"

#include <QCoreApplication>

int NestedTurns::_depth = 0;
QList<QPointer<QObject>> NestedTurns::_held;

void NestedTurns::processEvents()
{
    ++_depth;
    QCoreApplication::processEvents();
    if (--_depth == 0)
        postHeld();
}

void NestedTurns::deleteLater(QObject* object)
{
    if (!object)
        return;
    if (isTurning())
        _held.append(object);
    else
        object->deleteLater();
}

void NestedTurns::postHeld()
{
    const QList<QPointer<QObject>> held = std::move(_held);
    _held.clear();
    // A QPointer reads null once its object is destroyed while held, so such entries are skipped.
    for (const QPointer<QObject>& object : held)
        if (object)
            object->deleteLater();
}
