#pragma once
#include <QByteArray>
#include <QDomDocument>
#include <QDomElement>
#include <QHash>
#include <QString>
#include <QStringList>
#include <atomic>
#include <mutex>

#include "CPStateFlags.h"

namespace VantorLib {

extern const QString __organizationName;
extern const QString __organizationDomain;
extern const QString __applicationName;
extern const QString __hostsFileName;
extern const QString __CONTENTURL;
extern const QString __CONTENTBASEURL;
extern const QString __CONTENTURL_INTERNAL;
extern const QString __CONTENTVERSION;
extern const QString __REMOTEURL;
extern const QString __ZEMRAURL;
extern const QString __ZEMRALOGINNAME;
extern const QString __ZEMRALOGINPASS;
extern const QString __APPLOGINAPIKEY;

// Milliseconds between attempts to read a new device's description.
extern const int __DEVICE_READ_DELAY;
// File counts of a running firmware or data copy.
extern std::atomic<int> __totalFileCount;
extern std::atomic<int> __fileCopyProgress;

// Static services shared by the executable and the library: settings, data
// folders, texts and waits. Nothing here throws; failures answer an empty,
// false or default result.
class Common {
public:
    Common();

    // Settings: host keys from hosts.conf only; other keys from the user's
    // settings store, else the built-in config.xml default. A value set is
    // read back at once in every thread and reaches the store's file shortly
    // after, off the calling thread (see SettingsStore).
    static QString getSettingsValue(const QString& key);
    static void setSettingsValue(const QString& key, const QString& value);
    // Goes up with every value setSettingsValue stores that the store did not
    // hold already: a reader that keeps
    // values derived from the settings rebuilds them when it has moved.
    static quint64 settingsRevision();
    // Whether the user's settings store holds a value of its own for key
    // (a choice made and saved), not only the configuration default.
    static bool hasStoredSetting(const QString& key);
    static bool initRunConfig(QDomDocument& document, const QString& fileName);
    static bool initHostConfig();
    // The folder whose hosts.conf is read in place of the executable's (a
    // program that writes its own, such as the demo). Call it before the first
    // setting is read: the host table is read once per process.
    static void setHostsFolder(const QString& folder);
    static QDomElement getNode(const QDomDocument& document, const QString& tagName);
    static QString getNodeValue(const QDomDocument& document, const QString& tagName);

    // Texts.
    static QString stringFromStateFlags(CPStateFlags flags);
    static void logStateFlags(CPStateFlags flags);
    static QByteArray createBasicAuth(const QString& user, const QString& password);
    static QString generateSecret(int length);
    static QHash<QString, QString> parseJSONFile(const QString& path);
    static QStringList getAvailableLangCodes();
    static QString getText(QHash<QString, QString>& texts, const QString& key);
    static int getTimezoneMinutes();

    // Data folders (created when missing) and local file operations.
    static QString getTempFilesDataPath();
    static QString getHomeFilesDataPath();
    static QString getLogPath();
    static QString getSelfUpdateDataPath();
    static QString getBackupDataPath();
    // The firmware-update folder, or the folder sub inside it; sub must be a
    // plain name (no path, not "." or ".."), else the result is empty.
    static QString getFWUpdateDataPath(const QString& sub = QString());
    // One device's offline folder: the setting "offlinefiledir" below the
    // temporary data folder, then the device id in lower-case hexadecimal.
    static QString getDeviceOfflineDataPath(quint64 deviceId);
    static quint64 getDirTotalSize(const QString& folder);
    static bool deleteLocalDirectory(const QString& folder);
    static QStringList extractDir(const QString& zipFile, const QString& folder);
    static bool isFilePath(const QString& path);
    static QStringList replaceUserTags(const QStringList& items, const QStringList& users);

    // Login item and waits that keep the calling thread's events running.
    static void setApplicationAutostart(const QString& name, bool on);
    static bool delay(int milliseconds);
    static bool waitIfNewDevice(quint64 deviceId);

private:
    static void loadSettings();
    static void ensureApplicationNames();
    static bool isHostKey(const QString& key);
    static QString hostValue(const QString& key);
    static bool isWriteProtected(const QString& key);

    static QDomDocument _settingsDom;
    static QHash<QString, QString> _hostsConf;
    static QString _hostsFolder;
    static std::once_flag _settingsInitialized;
    static std::atomic<quint64> _settingsRevision;
};

}  // namespace VantorLib
