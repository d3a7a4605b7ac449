/*
 * A reply that never touches the network. The constructor fills in the request and queues
 * finishRefused; both that and abort go through finishWith, which finishes only once.
 */
#include "RefusedReply.h"

#include <QTimer>

RefusedReply::RefusedReply(QNetworkAccessManager::Operation operation, const QNetworkRequest& request,
                           QObject* parent)
    : QNetworkReply(parent)
{
    setOperation(operation);
    setRequest(request);
    setUrl(request.url());
    open(QIODevice::ReadOnly);
    // Deferred so that callers can connect to finished and errorOccurred after the reply is
    // returned to them.
    QTimer::singleShot(0, this, &RefusedReply::finishRefused);
}

void RefusedReply::abort()
{
    finishWith(OperationCanceledError, QStringLiteral("Operation canceled"));
}

void RefusedReply::finishRefused()
{
    finishWith(ConnectionRefusedError, QStringLiteral("Refused: the address or a header may not be sent"));
}

void RefusedReply::finishWith(NetworkError code, const QString& text)
{
    if (isFinished())
        return;
    setError(code, text);
    emit errorOccurred(code);
    setFinished(true);
    emit finished();
}
