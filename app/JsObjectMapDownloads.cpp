#include "JsObject.h"

// Map file downloads into the device's offline folder.

bool JsObject::SLOT_downloadFile(QString, QString, QString, QString, QString)
{
    // Comes with the map downloads.
    return false;
}

void JsObject::SLOT_cancelFileDownload(VantorLib::CPStateFlags)
{
    // Comes with the map downloads.
}

void JsObject::SLOT_fileDownloadProgress(qint64, qint64)
{
    // Comes with the map downloads.
}

void JsObject::SLOT_downloadReadyRead()
{
    // Comes with the map downloads.
}

void JsObject::SLOT_downloadFileReceived()
{
    // Comes with the map downloads.
}

// The page changed its layout: the window fits itself to it again.
void JsObject::SLOT_resizeme()
{
    emit SIGNAL_resizeView(webView());
}
