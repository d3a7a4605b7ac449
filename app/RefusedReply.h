#pragma once
#include <QNetworkReply>

// The reply to a request that the network layer did not let leave: it
// finishes at the next turn of the event loop, as a reply of Qt's manager
// that could not connect, with ConnectionRefusedError, no status and no
// body. Its callers already treat that as a failed transfer. abort() before
// that ends it at once with OperationCanceledError, as Qt's replies do.
// GUI thread.
class RefusedReply : public QNetworkReply {
    Q_OBJECT
public:
    RefusedReply(QNetworkAccessManager::Operation operation, const QNetworkRequest& request,
                 QObject* parent = nullptr);

    void abort() override;
    qint64 bytesAvailable() const override { return 0; }
    bool isSequential() const override { return true; }

protected:
    qint64 readData(char*, qint64) override { return -1; }

private slots:
    void finishRefused();

private:
    void finishWith(NetworkError code, const QString& text);
};
