#pragma once
#include <QNetworkRequest>
#include <QString>

// The rule every request of the application and its pages passes before it
// leaves (ServiceKeyGuard): why a request may not leave, or an empty text
// when it may.
// - The application's own pages (qrc:, data:, file: on this computer) may.
// - A web address must be https, or http of this computer, and plain
//   (isHttpsOrLoopback); no other scheme leaves.
// - No header name or value may hold CR or LF: a page passes content types,
//   accept and encoding values, and a line break there would add headers of
//   its own to the request.
// Static, any thread.
class RequestRefusal {
public:
    static QString reasonFor(const QNetworkRequest& request);
    // The address as the log shows it: without user name, password, query
    // and fragment.
    static QString shownAddress(const QUrl& url);

private:
    static QString addressReason(const QUrl& url);
    static bool isOwnPage(const QUrl& url);
    static bool breaksHeaderLine(const QNetworkRequest& request);
};
