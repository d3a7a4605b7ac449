/*
 * Parses the state number stored under a device's id and tells which states count as still
 * running.
 */
#include "StoredSyncState.h"

#include "Common.h"

using VantorLib::Common;
using namespace VantorGlobals::SyncState;

int StoredSyncState::read(quint64 deviceId)
{
    if (deviceId == 0)
        return Idle;
    const QString stored = Common::getSettingsValue(QString::number(deviceId));
    bool ok = false;
    // Example: text "2;x" yields 2, while empty text fails toInt and gives Idle.
    const int state = stored.section(QLatin1Char(';'), 0, 0).toInt(&ok, 10);
    return ok ? state : int(Idle);
}

bool StoredSyncState::isRunning(int state)
{
    return state == SyncOn || state == FwUpdateOnGoing;
}
