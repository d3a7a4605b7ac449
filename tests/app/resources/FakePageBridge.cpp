/*
 * Slots answer the page from the public variables and settings maps, a missing key giving an empty
 * string, and quick dialog requests are appended to quickDialogs for the test to check.
 */
#include "FakePageBridge.h"

#include <QFile>

QString FakePageBridge::SLOT_getVariable(const QString& key)
{
    return variables.value(key);
}

void FakePageBridge::SLOT_saveVariable(const QString& key, const QString& value)
{
    variables.insert(key, value);
}

QString FakePageBridge::SLOT_loadAppSetting(const QString& key)
{
    return settings.value(key);
}

// Fixed answers: never an offline dialog, and always the same system name.
bool FakePageBridge::SLOT_isOfflineDialog()
{
    return false;
}

QString FakePageBridge::SLOT_getOSVersion()
{
    return QStringLiteral("linux");
}

void FakePageBridge::SLOT_showQuickDialog(int type, const QString& html, const QString& script)
{
    quickDialogs.append({type, html, script});
}

QString FakePageBridge::resourceText(const QString& path)
{
    QFile file(":/resources/" + path);
    // A resource that cannot be opened gives an empty string, not an error.
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(file.readAll());
}

void FakePageBridge::pageReady()
{
    emit SIGNAL_pageReady();
}
