#pragma once
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSslError>
#include <QString>
#include <QStringList>

#include "ReplyCheck.h"

class QNetworkAccessManager;
class QNetworkReply;
struct ReplyFacts;

// The dialog page of SIGNAL_showOfflineDialog: "ui/progress.html".
extern const QString __progressHtmlFile2;

// The content-server client: asks the content server which version of the
// web content is current and where it lies ("<contentbaseurl>/contentserver/
// latest_version.json"), and answers each SLOT_Version() with exactly one
// signal: the version and path, a failure (a good reply without a version),
// or the offline error dialog to show (a reply that fails the reply check,
// ReplyCheck::forContentServer).
//
// - The content base address is the setting "contentbaseurl", read once by
//   the constructor. Its manager is a ServiceKeyGuard: an address that is
//   neither https nor loopback is never asked, the request fails as a
//   refused connection.
// - Each request is bounded by the setting "nwreqtimer" (seconds; 60 when
//   it is not a positive number): a server that does not answer in time is
//   aborted, which the check shows as "error_message_504".
// - Certificate errors are never ignored (CertificateErrorPolicy): such a
//   reply fails as "error_message_sslhandshakefailed".
// - A new SLOT_Version() while a reply is outstanding abandons that reply
//   (aborted, released, never answered); each reply is handled once, by the
//   reply that finished.
//
// GUI thread only; everything runs from the event queue. The network access
// manager is made on the first request (with the application proxy in
// force then) and kept; it and its replies are deleted with the client,
// which then emits nothing more.
class ContentServer : public QObject {
    Q_OBJECT
public:
    explicit ContentServer(QObject* parent = nullptr);
    // With a given content base address in place of the setting.
    ContentServer(const QString& contentBaseAddress, QObject* parent);

public slots:
    void SLOT_Version();

signals:
    void SIGNAL_versionSuccess(QString version, QString path);
    void SIGNAL_versionFailed(QString xmlObj, QString errorCode, QString errorMessage);
    void SIGNAL_showOfflineDialog(QString dialogUrl, QStringList contentTextIds = QStringList(),
                                  QString dialogButtons = QString(), QString executeScript = QString());

private slots:
    void SLOT_handleSslErrors(QNetworkReply* reply, QList<QSslError> errors);
    void SLOT_downloadFileReceived();
    void SLOT_requestTimedOut();

private:
    QString versionAddress() const;
    QNetworkAccessManager* createManager();
    void sendRequest();
    void armTimeout(QNetworkReply* reply);
    void abandonCurrentReply();
    void release(QNetworkReply* reply);
    void answer(const ReplyFacts& reply, const QByteArray& body);
    void answerVersion(const QByteArray& body, int httpStatus);
    void failVersion(int httpStatus, const QString& message);

    QString _contentBaseAddress;
    ReplyCheck _check;
    QNetworkAccessManager* _manager = nullptr;
    QPointer<QNetworkReply> _currentReply;
};
