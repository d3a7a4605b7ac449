/*
 * Serves the application's settings from three sources: the built-in XML config read into
 * _settingsDom, the hosts table in _hostsConf, and the per-user SettingsStore. Every getter and
 * setter first runs loadSettings, which fills the first two only on its first call. Host keys are
 * answered from the hosts table alone. Other keys take the stored value when there is one, and the
 * XML node's text otherwise. Writes skip read-only keys and the service-password key, and each
 * accepted write raises _settingsRevision.
 */
#include "Common.h"

#include <QCoreApplication>
#include <QDebug>
#include <QFile>

#include "HostsTable.h"
#include "Logger.h"
#include "SettingsStore.h"

namespace VantorLib {

const QString __organizationName = QStringLiteral("Kelvo");
const QString __organizationDomain = QStringLiteral("kelvo.example");
const QString __applicationName = QStringLiteral("KelvoCorvane");
const QString __hostsFileName = QStringLiteral("hosts.conf");
const QString __CONTENTURL = QStringLiteral("contenturl");
const QString __CONTENTBASEURL = QStringLiteral("contentbaseurl");
const QString __CONTENTURL_INTERNAL = QStringLiteral("contenturl_internal");
const QString __CONTENTVERSION = QStringLiteral("contentversion");
const QString __REMOTEURL = QStringLiteral("remoteurl");
const QString __ZEMRAURL = QStringLiteral("zemraurl");
const QString __ZEMRALOGINNAME = QStringLiteral("zemraloginname");
const QString __ZEMRALOGINPASS = QStringLiteral("zemraloginpass");
const QString __APPLOGINAPIKEY = QStringLiteral("apploginapikey");

const int __DEVICE_READ_DELAY = 1000;
std::atomic<int> __totalFileCount{0};
std::atomic<int> __fileCopyProgress{0};

QDomDocument Common::_settingsDom;
QHash<QString, QString> Common::_hostsConf;
QString Common::_hostsFolder;
std::once_flag Common::_settingsInitialized;
std::atomic<quint64> Common::_settingsRevision{0};

namespace {

const QString kBuiltInConfig = QStringLiteral(":/resources/config.xml");

}  // namespace

Common::Common() = default;

void Common::loadSettings()
{
    // This runs once per process, so setHostsFolder takes effect only if it is called before the
    // first settings access, and a failed load is never retried.
    std::call_once(_settingsInitialized, [] {
        initRunConfig(_settingsDom, kBuiltInConfig);
        initHostConfig();
    });
}

bool Common::initRunConfig(QDomDocument& document, const QString& fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray bytes = file.readAll();
    file.close();
    QString message;
    int line = 0;
    int column = 0;
    if (document.setContent(QString::fromUtf8(bytes.constData()), false, &message, &line, &column))
        return true;
    // Only the position and the parser's message: the document may hold secrets.
    qWarning().noquote() << "Error while parsing the config.xml, line:" << line << ", col:" << column
                         << ", message: " + message;
    return false;
}

bool Common::initHostConfig()
{
    // With no folder set, the hosts table is looked for next to the executable.
    return HostsTable::load(_hostsFolder.isEmpty() ? QCoreApplication::applicationDirPath() : _hostsFolder,
                            _hostsConf);
}

void Common::setHostsFolder(const QString& folder)
{
    _hostsFolder = folder;
}

QDomElement Common::getNode(const QDomDocument& document, const QString& tagName)
{
    const QDomNodeList nodes = document.elementsByTagName(tagName);
    // A tag that is missing or appears more than once gives a null element, whose text is empty.
    if (nodes.count() != 1)
        return QDomElement();
    return nodes.at(0).toElement();
}

QString Common::getNodeValue(const QDomDocument& document, const QString& tagName)
{
    return getNode(document, tagName).text();
}

bool Common::isHostKey(const QString& key)
{
    static const QStringList hostKeys{__CONTENTURL, __CONTENTURL_INTERNAL, __CONTENTBASEURL, __REMOTEURL,
                                      __ZEMRAURL, __ZEMRALOGINNAME, __ZEMRALOGINPASS, __APPLOGINAPIKEY};
    return hostKeys.contains(key);
}

QString Common::hostValue(const QString& key)
{
    // An internal content address in the hosts table takes the place of the public one.
    if (key == __CONTENTURL && _hostsConf.contains(__CONTENTURL_INTERNAL))
        return _hostsConf.value(__CONTENTURL_INTERNAL);
    return _hostsConf.value(key);
}

void Common::ensureApplicationNames()
{
    static std::mutex namesMutex;
    // The lock keeps the check and the three setters together across threads; if any one of the
    // names is empty, all three are set.
    std::lock_guard<std::mutex> lock(namesMutex);
    if (!QCoreApplication::organizationName().isEmpty() && !QCoreApplication::organizationDomain().isEmpty()
        && !QCoreApplication::applicationName().isEmpty())
        return;
    QCoreApplication::setOrganizationName(__organizationName);
    QCoreApplication::setOrganizationDomain(__organizationDomain);
    QCoreApplication::setApplicationName(__applicationName);
}

QString Common::getSettingsValue(const QString& key)
{
    loadSettings();
    if (key.isEmpty())
        return QString();
    if (isHostKey(key))
        return hostValue(key);
    ensureApplicationNames();
    const QString stored = SettingsStore::instance().value(key);
    // An empty stored value is treated as unset, so the XML default shows through.
    return stored.isEmpty() ? getNodeValue(_settingsDom, key) : stored;
}

bool Common::hasStoredSetting(const QString& key)
{
    loadSettings();
    // Host keys never come from the store, so they never count as stored.
    if (key.isEmpty() || isHostKey(key))
        return false;
    ensureApplicationNames();
    return !SettingsStore::instance().value(key).isEmpty();
}

// A key is read-only when its single XML node carries type="readonly"; a key whose node is missing
// or duplicated is never read-only on that ground.
bool Common::isWriteProtected(const QString& key)
{
    // The service password is never read back from the store: keep it out.
    return getNode(_settingsDom, key).attribute(QStringLiteral("type")) == QLatin1String("readonly")
        || key == __ZEMRALOGINPASS;
}

void Common::setSettingsValue(const QString& key, const QString& value)
{
    loadSettings();
    if (key.isEmpty())
        return;
    ensureApplicationNames();
    if (isWriteProtected(key)) {
        Logger::write(QStringLiteral("Could not save sensitive information: ") + key);
        return;
    }
    // The revision rises only when the store reports the write as done, so readers can compare
    // revisions to see that something changed.
    if (SettingsStore::instance().setValue(key, value))
        ++_settingsRevision;
}

quint64 Common::settingsRevision()
{
    return _settingsRevision.load();
}

}  // namespace VantorLib
