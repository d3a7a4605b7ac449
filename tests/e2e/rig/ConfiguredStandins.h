#pragma once
#include <QByteArray>
#include <QMap>
#include <QString>
#include <QStringList>

#include "support/web/StandinProcess.h"

// The loopback stand-ins of the content server and web service where the
// application's configuration (its hosts.conf) expects them: on the ports
// of "contentbaseurl" and "remoteurl", accepting the application's own key.
// GUI thread only; every wait is bounded.
class ConfiguredStandins {
public:
    // The web service's address of the signed-in user, as its login reply gives it.
    static QString userPath() { return QStringLiteral("/v2/users/1000/"); }

    // Starts them with extra arguments (see the stand-ins' README); false,
    // with error() telling why, when they did not start in time.
    bool start(const QStringList& extra = {});
    void stop() { _process.stop(); }
    QString error() const { return _process.error(); }
    // The Authorization header value the web service takes from the
    // application, as given to the stand-ins at start().
    QByteArray authorization() const { return "Basic " + _key; }
    StandinProcess& process() { return _process; }
    const StandinProcess& process() const { return _process; }

    // What the web service received under the user's address, by the path
    // below it (the last upload of each path), read back from the files the
    // stand-in kept.
    QMap<QString, QByteArray> uploads() const;
    // Puts bytes under the user's address at the web service, as the
    // service's own data for the user; false when it was not taken.
    bool put(const QString& pathBelowUser, const QByteArray& bytes, const QByteArray& contentType) const;
    // The next count requests of method to the path below the user's
    // address are answered with status, with location as the Location
    // header when one is given. False when the fault was refused.
    bool fail(const QString& pathBelowUser, const QString& method, int status, int count = 1,
              const QString& location = QString());

private:
    StandinProcess _process;
    QByteArray _key;
};
