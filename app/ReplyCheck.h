#pragma once
#include <QNetworkReply>
#include <QString>
#include <QStringList>

// The verdict on one finished web reply: is it a failure that the user must
// be shown in the offline error dialog, and if so with which translation
// text id, which dialog buttons and which page script. One check serves the
// content-server client (forContentServer) and the page bridge with its web
// view (forPageBridge); they differ only in the base address and in the
// addresses exempted from a failure.
//
// What it decides, in this order (text comparisons are case-sensitive):
// - good: an address beginning with "qrc:", or one that does not contain
//   the base address (an empty base address is contained in every address);
//   the replies of other servers are judged by the pages themselves;
// - good: HTTP status 302, 304 or 1 to 300; status 0 without network error;
// - otherwise a failure code and text id come from the HTTP status when it
//   is above 300, else from the network error (a transport failure), by
//   fixed tables. A status from 301 to 1000 or a network error that the
//   tables do not know logs "No error defined for this code. req error: "
//   with the error's name (networkErrorName) and keeps "error_message_408";
//   such a RemoteHostClosedError for an image (".png", ".jpg", ".gif" after
//   the first character) is good. Statuses 1002 to 1004 and above 1005 keep
//   "error_message_408" without the log line;
// - good after all: a failure code above 300 for an address holding one of
//   the exempt markers after its first character; a 503 or 504 for an
//   address holding "/login/sso" after its first character;
// - else the failure: the text id is appended to the list, the buttons
//   become "syncagain" plus "networksettings" (codes 305 and 407, the proxy
//   failures) or plus "close", and the script "App.syncMain.errorCase();".
//
// A plain value; any thread. The check itself cannot fail.
class ReplyCheck {
public:
    // exemptMarkers: parts of an address (after its first character) that
    // make a failure with a code above 300 count as good.
    ReplyCheck(const QString& baseAddress, const QStringList& exemptMarkers);

    // The content-server client's check: base "contentbaseurl"; images and
    // translations exempt.
    static ReplyCheck forContentServer(const QString& contentBaseAddress);
    // The page bridge's check: base "contenturl"; images, translations and
    // ".json" files exempt.
    static ReplyCheck forPageBridge(const QString& contentAddress);

    // True: good, the outputs untouched. False: one text id appended to
    // returnMessageIds, retDlgButtons and retExecutedScript replaced.
    // httpStatusCode is 0 for a reply without HTTP status; httpReasonPhrase
    // plays no part.
    bool isGoodNetworkReply(int httpStatusCode, const QString& httpReasonPhrase,
                            QNetworkReply::NetworkError replyError, QStringList& returnMessageIds,
                            QString& retDlgButtons, QString& retExecutedScript, const QString& replyUrl) const;

    const QString& baseAddress() const { return _baseAddress; }

private:
    struct Failure {
        int code = 0;
        QString textId;
        bool knownToTables = true;
    };

    static Failure failureOf(int httpStatusCode, QNetworkReply::NetworkError replyError);
    bool isExempt(const Failure& failure, QNetworkReply::NetworkError replyError, const QString& replyUrl) const;

    QString _baseAddress;
    QStringList _exemptMarkers;
};
