#pragma once
#include <QMetaType>
#include <QString>

#include "CPStateFlags.h"

namespace VantorLib {

// The device id of the local record, which stands for a folder on the
// computer instead of a training computer.
extern const quint64 LOCAL_DEVICE_DEVICEID;

// The record of one training computer, passed by value between the
// libraries and the executable (also inside queued signals, as the meta
// type "VantorLib::TCData"). Two records are equal when their device ids
// are; nothing else is compared.
class TCData {
public:
    TCData() = default;
    TCData(quint64 deviceId, const QString& name, const QString& model, bool linkValid, const QString& type,
           const QString& bootloader, const QString& platform, const QString& firmware, const QString& color,
           const QString& design, CPStateFlag tcState);

    // The record of a local training computer: the folder at rootPath.
    static TCData localDevice(const QString& rootPath);

    bool operator==(const TCData& other) const;

    quint64 deviceId() const { return _deviceId; }
    QString name() const { return _name; }
    QString model() const { return _model; }
    bool isLinkValid() const { return _linkValid; }
    void setLinkValid(bool linkValid) { _linkValid = linkValid; }
    QString type() const { return _type; }
    QString bootloader() const { return _bootloader; }
    QString platform() const { return _platform; }
    QString firmware() const { return _firmware; }
    QString color() const { return _color; }
    QString design() const { return _design; }
    CPStateFlag tcState() const { return _tcState; }

    bool isLocalDevice() const;
    // The device id as at least 8 upper-case hexadecimal digits: the
    // device's name in log lines, folder names and page messages.
    QString deviceIdAsHexString() const;

private:
    quint64 _deviceId = 0;
    QString _name;
    QString _model;
    bool _linkValid = false;
    QString _type;
    QString _bootloader;
    QString _platform;
    QString _firmware;
    QString _color;
    QString _design;
    CPStateFlag _tcState = TC_NOT_FOUND;
};

}  // namespace VantorLib

Q_DECLARE_METATYPE(VantorLib::TCData)
