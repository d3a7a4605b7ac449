#include "JsObject.h"

// Language files to the device.

void JsObject::SLOT_copyLangsToLocal(QString, QStringList)
{
    // Comes with the language copy.
}

bool JsObject::SLOT_deleteUnwantedLangfiles(QString, QStringList)
{
    // Comes with the language copy.
    return false;
}
