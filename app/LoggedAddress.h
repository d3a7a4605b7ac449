#pragma once
#include <QString>
#include <QUrl>

// An address as the log shows it: scheme, host, port and path as they are
// (the log lines need them), without user name and password, every value of
// its query replaced by the mask (AddressMask's rule, which the log applies
// to every address in every line), without fragment. An address that cannot
// be read at all shows as such, not as its text; no address as nothing.
// Static, any thread.
class LoggedAddress {
public:
    static QString of(const QUrl& url);
    // The text read tolerantly, as the application reads addresses.
    static QString of(const QString& address);
};
