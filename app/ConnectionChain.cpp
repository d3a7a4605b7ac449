/*
 * Tracks only whether every connection so far succeeded; after one fails, later calls connect
 * nothing.
 */
#include "ConnectionChain.h"

ConnectionChain& ConnectionChain::connect(const QObject* sender, const char* signal, const QObject* receiver,
                                          const char* method)
{
    if (_ok)
        _ok = bool(QObject::connect(sender, signal, receiver, method));
    return *this;
}
