#include "JsObject.h"

// Application self-update download.

bool JsObject::SLOT_updateCorvane(QString, QString, QStringList)
{
    // Comes with the self-update download.
    return false;
}

void JsObject::startLoadingFile()
{
    // Comes with the self-update download.
}

void JsObject::SLOT_corvaneUpdateFirmwareReceived(QNetworkReply*)
{
    // Comes with the self-update download.
}

void JsObject::SLOT_qxInstallerSaved()
{
    // Comes with the self-update download.
}
