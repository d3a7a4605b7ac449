#pragma once
#include <QtGlobal>

#include "VantorGlobals.h"

// The sync state last stored for a device in the settings store, as the
// application controller writes it: "<state>;<UTC time>" under the device
// id in decimal digits.
class StoredSyncState {
public:
    // The number before the first ";". Device id 0, nothing stored, or a
    // text that is not a whole number in base 10 give Idle (0).
    static int read(quint64 deviceId);

    // SyncOn or FwUpdateOnGoing: the device is not started again.
    static bool isRunning(int state);
};
