#include "JsObject.h"

// Application settings and desktop services: closing the window, the sync
// state, settings, links, the device not to sync by itself, the system, the
// quick dialog, the log file and the clipboard.

void JsObject::SLOT_close()
{
    // Comes with the settings and desktop services.
}

void JsObject::SLOT_quit()
{
    // Comes with the settings and desktop services.
}

void JsObject::SLOT_changeSyncState(int)
{
    // Comes with the settings and desktop services.
}

void JsObject::SLOT_syncIsReady()
{
    // Comes with the settings and desktop services.
}

void JsObject::SLOT_saveAppSetting(QString, QString)
{
    // Comes with the settings and desktop services.
}

QString JsObject::SLOT_loadAppSetting(QString)
{
    // Comes with the settings and desktop services.
    return QString();
}

void JsObject::SLOT_initConfigs()
{
    // Comes with the settings and desktop services.
}

bool JsObject::SLOT_openExternalLink(QString)
{
    // Comes with the settings and desktop services.
    return false;
}

void JsObject::SLOT_dontAutosyncDevice(QString)
{
    // Comes with the settings and desktop services.
}

QString JsObject::SLOT_dontAutosyncDevice()
{
    // Comes with the settings and desktop services.
    return QString();
}

QString JsObject::SLOT_getOSname()
{
    // Comes with the settings and desktop services.
    return QString();
}

QString JsObject::SLOT_getOSVersion()
{
    // Comes with the settings and desktop services.
    return QString();
}

void JsObject::SLOT_setApplicationToStartAtLogin(bool)
{
    // Comes with the settings and desktop services.
}

void JsObject::SLOT_showQuickDialog(int, QString, QString)
{
    // Comes with the settings and desktop services.
}

QString JsObject::SLOT_getLogFilePath()
{
    // Comes with the settings and desktop services.
    return QString();
}

void JsObject::SLOT_copyToClipboard(QString)
{
    // Comes with the settings and desktop services.
}
