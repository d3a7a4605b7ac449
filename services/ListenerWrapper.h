#pragma once
#include <QObject>

namespace VantorLib {

class KV2Listener;

// Stops and deletes the listener when it is destroyed (on the GUI thread, at
// shut-down): stopping detaches the listener from the device library and
// waits for it; the last listener also stops the drivers and the library's
// threads.
class ListenerWrapper : public QObject {
    Q_OBJECT
public:
    ListenerWrapper(VantorLib::KV2Listener* listener, QObject* parent);
    ~ListenerWrapper() override;

private:
    KV2Listener* _listener;
};

}  // namespace VantorLib
