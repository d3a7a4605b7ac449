#include "JsObject.h"

// Firmware download and device update, and the device's return.

bool JsObject::SLOT_downloadFirmware(QString)
{
    // Comes with the firmware update.
    return false;
}

void JsObject::SLOT_cancelFWDownload(VantorLib::CPStateFlags)
{
    // Comes with the firmware update.
}

void JsObject::SLOT_updateFirmware(QString, bool)
{
    // Comes with the firmware update.
}

void JsObject::SLOT_KFTP_installUpdate(QString, bool)
{
    // Comes with the firmware update.
}

void JsObject::SLOT_copyFirmwareData(QString)
{
    // Comes with the firmware update.
}

bool JsObject::SLOT_deleteFwUpdFiles()
{
    // Comes with the firmware update.
    return false;
}

void JsObject::SLOT_fwUpdateProgress(int, int)
{
    // Comes with the firmware update.
}

void JsObject::SLOT_fileWriteProgress(int, int)
{
    // Comes with the firmware update.
}

void JsObject::SLOT_firmwareDataCopied(VantorLib::CPStateFlags)
{
    // Comes with the firmware update.
}

void JsObject::SLOT_continueWithDevice(QString, VantorLib::CPStateFlags)
{
    // Comes with the firmware update.
}

void JsObject::SLOT_downloadProgress(qint64, qint64)
{
    // Comes with the firmware update.
}

void JsObject::SLOT_updateFirmwareReceived()
{
    // Comes with the firmware update.
}
