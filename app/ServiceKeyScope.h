#pragma once
#include <QUrl>

// Where the application's Basic key (the session variable
// "login_api_encoded_key") may go: only to the services that the
// configuration names, and only over https (http only to this computer,
// where nothing crosses the network). An address qualifies when it is
// https or loopback http (isHttpsOrLoopback) and has the scheme, host and
// port of one of the settings "remoteurl" (web service), "contenturl"
// (content server) and "zemraurl" (login service). Pages name the
// addresses of their transfers, so without this rule a page could send the
// key to any server.
//
// Static, any thread (the settings are read at each call).
class ServiceKeyScope {
public:
    static bool allows(const QUrl& url);
    // Scheme, host and port of url, as the log names an origin: no user
    // name, path or query, so no secret.
    static QString originOf(const QUrl& url);

private:
    static bool sameOrigin(const QUrl& url, const QUrl& service);
};
