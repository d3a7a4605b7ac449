#include "JsObject.h"

// Web-service binary transfers: the binary reads and writes, the network
// managers they use and the network request timer. (The timer stop slots
// are with the page loading.)

QNetworkAccessManager* JsObject::createManager(QString)
{
    // Comes with the binary transfers.
    return nullptr;
}

void JsObject::startNWRequestTimer(QNetworkReply*)
{
    // Comes with the binary transfers.
}

void JsObject::SLOT_readBinaryFromRemote(QString, QString, QString, bool, QString)
{
    // Comes with the binary transfers.
}

void JsObject::SLOT_readBinary(QString, QString, QString)
{
    // Comes with the binary transfers.
}

void JsObject::SLOT_writeBinaryToRemote(QString, QString, QString, QString, QString, QString)
{
    // Comes with the binary transfers.
}

void JsObject::SLOT_writeBinary(QString, QString, QString, QString, QString, QString)
{
    // Comes with the binary transfers.
}

void JsObject::SLOT_readBinaryFromRemoteReplyReceived(QNetworkReply*)
{
    // Comes with the binary transfers.
}

void JsObject::SLOT_writeBinaryToRemoteReplyReceived(QNetworkReply*)
{
    // Comes with the binary transfers.
}
