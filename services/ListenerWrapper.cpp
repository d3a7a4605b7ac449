/*
 * Owns the listener: its destructor stops it and only then deletes it, with each step noted in the
 * debug output.
 */
#include "ListenerWrapper.h"

#include <QDebug>

#include "KV2Listener.h"

namespace VantorLib {

ListenerWrapper::ListenerWrapper(KV2Listener* listener, QObject* parent)
    : QObject(parent), _listener(listener)
{
}

ListenerWrapper::~ListenerWrapper()
{
    qDebug() << "About to stop listener...";
    if (_listener)
        _listener->stop();
    qDebug() << "Listener stopped";
    delete _listener;
    qDebug() << "deleted";
}

}  // namespace VantorLib
