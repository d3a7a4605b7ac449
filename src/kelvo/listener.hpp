#pragma once
#include <string>

namespace kelvo {
class battery_status;
class session;

// Learns of devices from the library. Every callback runs on a thread of its
// own (never the engine's or a driver's), so callbacks for different devices
// and events run at the same time. The four notification callbacks come only
// after the device's first established() has returned.
//
// A listener must be stopped before it is destroyed.
class listener {
public:
    listener() = default;
    listener(listener const&) = delete;
    listener& operator=(listener const&) = delete;
    // Does not detach the listener.
    virtual ~listener();

    // A device arrived, a further link of it was added, or the listener was
    // started while the device was present.
    virtual void established(kelvo::session& s) = 0;
    // Not reported by this library.
    virtual void rerouted(kelvo::session& s) = 0;
    // A link was lost; when the session has no link left, the device is gone
    // and the session is deleted after this call.
    virtual void disconnected(kelvo::session& s) = 0;
    virtual void idling(kelvo::session& s);
    virtual void battery_status(kelvo::session& s, kelvo::battery_status const& status);
    virtual void sync_required(kelvo::session& s);
    virtual void notification_received(kelvo::session& s, int id, std::string const& data);

    // Attaches the listener; the first one started also starts the drivers.
    void start();
    // Detaches it. Returns once no callback of this listener runs or will
    // start; the last one also stops the drivers and the library's threads.
    void stop();
    // Whether the listener is attached, as seen after every earlier start()
    // and stop().
    bool running() const;
};

}  // namespace kelvo
