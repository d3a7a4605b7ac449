#include "ConfiguredStandins.h"

#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QJsonArray>
#include <QJsonObject>
#include <QUrl>

#include "Common.h"
#include "support/qt/ReplyWait.h"

namespace {

QByteArray applicationKey()
{
    return VantorLib::Common::createBasicAuth(VantorLib::Common::getSettingsValue("apploginname"),
                                              VantorLib::Common::getSettingsValue("apploginapikey"));
}

QString configuredPort(const char* key)
{
    return QString::number(QUrl(VantorLib::Common::getSettingsValue(QString::fromLatin1(key))).port());
}

}  // namespace

bool ConfiguredStandins::start(const QStringList& extra)
{
    _key = applicationKey();
    return _process.start(QStringList{"--content-port", configuredPort("contentbaseurl"), "--service-port",
                                      configuredPort("remoteurl"), "--app-key", QString::fromLatin1(_key)} +
                          extra);
}

QMap<QString, QByteArray> ConfiguredStandins::uploads() const
{
    QMap<QString, QByteArray> received;
    const QJsonArray listing = _process.control("GET", "uploads").array();
    for (const QJsonValue& each : listing) {
        const QJsonObject upload = each.toObject();
        const QString path = upload.value("path").toString();
        // Uploads outside the user's address are dropped, and each key is the path below it:
        // "/v2/users/1000/exercises/a" becomes "exercises/a".
        if (!path.startsWith(userPath()))
            continue;
        QFile file(upload.value("file").toString());
        // A file that cannot be opened is left out and so counts as missing; a later entry with
        // the same path replaces an earlier one in the map.
        if (file.open(QIODevice::ReadOnly))
            received.insert(path.mid(userPath().size()), file.readAll());
    }
    return received;
}

bool ConfiguredStandins::fail(const QString& pathBelowUser, const QString& method, int status, int count,
                              const QString& location)
{
    QJsonObject fault{{"path", userPath() + pathBelowUser}, {"method", method}, {"status", status}, {"count", count}};
    if (!location.isEmpty())
        fault.insert("location", location);
    // A null JSON answer from the control call counts as a refusal.
    return !_process.control("POST", "fault", fault).isNull();
}

bool ConfiguredStandins::put(const QString& pathBelowUser, const QByteArray& bytes, const QByteArray& contentType) const
{
    QNetworkAccessManager manager;
    manager.setProxy(QNetworkProxy::NoProxy);
    QNetworkRequest request(QUrl(_process.value("remoteurl") + "/users/1000/" + pathBelowUser));
    request.setRawHeader("Authorization", authorization());
    request.setHeader(QNetworkRequest::ContentTypeHeader, contentType);
    QNetworkReply* reply = manager.put(request, bytes);
    const bool taken = waitForFinished(*reply) && reply->error() == QNetworkReply::NoError;
    // The reply is aborted and deleted here because the manager it belongs to ends with this call.
    reply->abort();
    delete reply;
    return taken;
}
