/*
 * Collects the text that QObject::dumpObjectInfo writes through Qt's message handler and turns it
 * into two lists of links: those the object sends and those it receives. The constructor points a
 * shared line buffer at a local list, installs a collecting handler, restores the previous
 * handler, clears the buffer, and only then parses. The counting methods match each link's peer
 * against a class name with an exact-prefix check.
 */
#include "ConnectionDump.h"

#include <QObject>
#include <QStringList>

#include <mutex>

namespace {

std::mutex dumpMutex;
// Non-null only while the constructor dumps, and read or changed only under dumpMutex.
QStringList* dumpLines = nullptr;

// Other threads may write debug lines meanwhile: only the dump's own
// lines are kept.
void collect(QtMsgType, const QMessageLogContext&, const QString& message)
{
    std::lock_guard<std::mutex> lock(dumpMutex);
    if (dumpLines && (message.startsWith(QLatin1String("OBJECT ")) || message.startsWith(QLatin1String("  "))))
        dumpLines->append(message);
}

bool isOf(const QString& peer, const QString& peerClass)
{
    // The peer must be the class name plus "::" with no further "::" after it. So
    // "JsObject::unnamed" is of "JsObject", but "VantorLayout::WebView::unnamed" is not of
    // "VantorLayout", because its rest "WebView::unnamed" still holds "::".
    return peer.startsWith(peerClass + QLatin1String("::")) &&
           !peer.mid(peerClass.size() + 2).contains(QLatin1String("::"));
}

}  // namespace

ConnectionDump::ConnectionDump(const QObject* object)
{
    QStringList lines;
    {
        std::lock_guard<std::mutex> lock(dumpMutex);
        dumpLines = &lines;
    }
    // The buffer is set before the handler goes in, so no dump line is dropped.
    const QtMessageHandler previous = qInstallMessageHandler(collect);
    object->dumpObjectInfo();
    qInstallMessageHandler(previous);
    {
        std::lock_guard<std::mutex> lock(dumpMutex);
        dumpLines = nullptr;
    }
    parse(lines);
}

void ConnectionDump::parse(const QStringList& lines)
{
    bool in = false;
    QString signal;
    for (const QString& line : lines) {
        const QString text = line.trimmed();
        // Lines before "SIGNALS IN" are outgoing links and later ones are incoming; the signal
        // comes from the last "signal: " line.
        if (text == QLatin1String("SIGNALS IN")) {
            in = true;
        } else if (text.startsWith(QLatin1String("signal: "))) {
            signal = text.mid(8);
        } else if (text.startsWith(QLatin1String("--> ")) || text.startsWith(QLatin1String("<-- "))) {
            const QString link = text.mid(4);
            const int space = link.indexOf(QLatin1Char(' '));
            // For example, "--> JsObject::unnamed SLOT_quit()" gives peer "JsObject::unnamed" and
            // method "SLOT_quit()". Incoming links get an empty signal. With no space, left(-1)
            // and mid(0) both return the whole text.
            const Link parsed{in ? QString() : signal, link.left(space), link.mid(space + 1)};
            (in ? _incoming : _outgoing).append(parsed);
        }
    }
}

int ConnectionDump::outgoingTo(const QString& peerClass) const
{
    return int(std::count_if(_outgoing.begin(), _outgoing.end(),
                             [&](const Link& link) { return isOf(link.peer, peerClass); }));
}

int ConnectionDump::incomingFrom(const QString& peerClass) const
{
    return int(std::count_if(_incoming.begin(), _incoming.end(),
                             [&](const Link& link) { return isOf(link.peer, peerClass); }));
}

int ConnectionDump::count(const QString& signal, const QString& peerClass, const QString& method) const
{
    return int(std::count_if(_outgoing.begin(), _outgoing.end(), [&](const Link& link) {
        return link.signal == signal && isOf(link.peer, peerClass) && link.method == method;
    }));
}
