#pragma once
#include <QNetworkReply>
#include <QString>

// How a network error appears in the log: the enumerator's own name for the
// 22 transport, proxy, content and protocol failures that the reply check
// knows ("ConnectionRefusedError" ... "ProtocolFailure"); every other value,
// NoError and RemoteHostClosedError among them, as its decimal number.
QString networkErrorName(QNetworkReply::NetworkError error);
