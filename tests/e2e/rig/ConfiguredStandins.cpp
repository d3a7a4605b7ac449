#include "ConfiguredStandins.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QUrl>

#include "Common.h"

namespace {

QString configuredPort(const char* key)
{
    return QString::number(QUrl(VantorLib::Common::getSettingsValue(QString::fromLatin1(key))).port());
}

}  // namespace

bool ConfiguredStandins::start(const QStringList& extra)
{
    const QByteArray key = VantorLib::Common::createBasicAuth(VantorLib::Common::getSettingsValue("apploginname"),
                                                             VantorLib::Common::getSettingsValue("apploginapikey"));
    return _process.start(QStringList{"--content-port", configuredPort("contentbaseurl"), "--service-port",
                                      configuredPort("remoteurl"), "--app-key", QString::fromLatin1(key)} +
                          extra);
}

QMap<QString, QByteArray> ConfiguredStandins::uploads() const
{
    QMap<QString, QByteArray> received;
    const QJsonArray listing = _process.control("GET", "uploads").array();
    for (const QJsonValue& each : listing) {
        const QJsonObject upload = each.toObject();
        const QString path = upload.value("path").toString();
        if (!path.startsWith(userPath()))
            continue;
        QFile file(upload.value("file").toString());
        if (file.open(QIODevice::ReadOnly))
            received.insert(path.mid(userPath().size()), file.readAll());
    }
    return received;
}

bool ConfiguredStandins::fail(const QString& pathBelowUser, const QString& method, int status, int count)
{
    const QJsonObject fault{{"path", userPath() + pathBelowUser}, {"method", method}, {"status", status},
                            {"count", count}};
    return !_process.control("POST", "fault", fault).isNull();
}
