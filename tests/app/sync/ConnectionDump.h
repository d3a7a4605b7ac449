#pragma once
#include <QList>
#include <QString>

class QObject;

// The signal and slot connections of one object, as Qt itself lists them
// (QObject::dumpObjectInfo): those it sends (its signal to a peer's
// method) and those it receives (a peer's signal to its method). A peer is
// written "Class::objectName" ("unnamed" without a name). GUI thread.
class ConnectionDump {
public:
    struct Link {
        QString signal;  // outgoing only
        QString peer;
        QString method;  // the peer's method (outgoing), or this object's own (incoming)
    };

    explicit ConnectionDump(const QObject* object);

    QList<Link> outgoing() const { return _outgoing; }
    QList<Link> incoming() const { return _incoming; }
    int outgoingTo(const QString& peerClass) const;
    int incomingFrom(const QString& peerClass) const;
    // Outgoing connections of signal to method of a peer of peerClass.
    int count(const QString& signal, const QString& peerClass, const QString& method) const;

private:
    void parse(const QStringList& lines);

    QList<Link> _outgoing;
    QList<Link> _incoming;
};
