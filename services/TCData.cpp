/*
 * Builds training-computer records, marks the one record that stands for a local folder, and
 * formats device ids for display.
 */
#include "TCData.h"

namespace VantorLib {

const quint64 LOCAL_DEVICE_DEVICEID = 0xFFFFFFFEull;

TCData::TCData(quint64 deviceId, const QString& name, const QString& model, bool linkValid, const QString& type,
               const QString& bootloader, const QString& platform, const QString& firmware, const QString& color,
               const QString& design, CPStateFlag tcState)
    : _deviceId(deviceId),
      _name(name),
      _model(model),
      _linkValid(linkValid),
      _type(type),
      _bootloader(bootloader),
      _platform(platform),
      _firmware(firmware),
      _color(color),
      _design(design),
      _tcState(tcState)
{
}

TCData TCData::localDevice(const QString& rootPath)
{
    // The folder path becomes the record's name; the link counts as valid and the state is
    // TC_NOT_FOUND.
    return TCData(LOCAL_DEVICE_DEVICEID, rootPath, QStringLiteral("LocalTC"), true, QStringLiteral("Local"), QString(),
                  QString(), QString(), QString(), QString(), TC_NOT_FOUND);
}

bool TCData::operator==(const TCData& other) const
{
    return _deviceId == other._deviceId;
}

bool TCData::isLocalDevice() const
{
    return _deviceId == LOCAL_DEVICE_DEVICEID;
}

QString TCData::deviceIdAsHexString() const
{
    // Upper-case hexadecimal, padded with zeros to 8 digits: id 0x1A2B gives "00001A2B". An id
    // longer than 8 digits is kept whole, never cut.
    return QString::number(_deviceId, 16).toUpper().rightJustified(8, QLatin1Char('0'));
}

}  // namespace VantorLib
