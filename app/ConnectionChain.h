#pragma once
#include <QObject>

// Makes related string-based connections one after another, each only
// while every one before it succeeded, so that a chain stops at its first
// broken link (the caller writes one error line for the whole chain).
// Connections are of the automatic type.
class ConnectionChain {
public:
    ConnectionChain& connect(const QObject* sender, const char* signal, const QObject* receiver, const char* method);
    bool ok() const { return _ok; }

private:
    bool _ok = true;
};
