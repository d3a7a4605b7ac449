/*
 * Read slots that only record: each appends its name and arguments, joined by spaces, to _calls
 * and starts no read; the offline file check answers from _offlineFileExists, false by default.
 */
#include "EndpointBridge.h"

bool EndpointBridge::SLOT_hasOfflineFile(QString fileName)
{
    _calls.append("SLOT_hasOfflineFile " + fileName);
    return _offlineFileExists;
}

void EndpointBridge::SLOT_readFromLocal(QString url, QString showErrorDialog)
{
    _calls.append("SLOT_readFromLocal " + url + " " + showErrorDialog);
}

void EndpointBridge::SLOT_readOfflineFile(QString fileName, QString showErrorDialog)
{
    _calls.append("SLOT_readOfflineFile " + fileName + " " + showErrorDialog);
}

void EndpointBridge::SLOT_disconnectReadSignals()
{
    _calls.append("SLOT_disconnectReadSignals");
    // The SIGNAL() text must match the declared signature exactly; if it names no signal,
    // disconnect fails and the page's handlers stay connected.
    disconnect(this, SIGNAL(SIGNAL_fileRead(QString, QString, QString)), nullptr, nullptr);
    disconnect(this, SIGNAL(SIGNAL_fail(QString, QString, QString)), nullptr, nullptr);
}
