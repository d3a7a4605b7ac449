#pragma once
#include <QNetworkRequest>
#include <QString>

// The rule every request of the application and its pages passes before it
// leaves (ServiceKeyGuard): why a request may not leave, or an empty text
// when it may.
// - The application's own pages (qrc:, data:, file: on this computer) may.
// - A web address must be https, or http of this computer, and plain
//   (isHttpsOrLoopback); no other scheme leaves.
// - No header name or value may hold a control character (C0 but the
//   horizontal tab, DEL) or a line separator (NEL, U+2028, U+2029): a page
//   passes content types, accept and encoding values, and a line break there
//   would add headers of its own to the request, a NUL would cut the value
//   on one transfer path and not on the other, and the others read
//   differently in each server.
// Static, any thread.
class RequestRefusal {
public:
    static QString reasonFor(const QNetworkRequest& request);

private:
    static QString addressReason(const QUrl& url);
    static bool isOwnPage(const QUrl& url);
    static bool holdsControlCharacter(const QNetworkRequest& request);
    static bool isControlText(const QByteArray& text);
};
