#pragma once
#include <QByteArray>
#include <QMap>
#include <QString>
#include <string>

#include "sim/simulated_device.hpp"

// A training computer as a user brings it to a sync: its description (a
// Kelvo Z910), one user (number 0, with a master id) whose settings,
// exercises and daily activity fill its folder, each file of bytes of its
// own. What a whole sync must deliver is listed beside it.
class SampleTrainingComputer {
public:
    static constexpr quint64 kDeviceId = 0x0012ABCDull;
    // kDeviceId as the device gives it: eight hexadecimal digits ("0012ABCD").
    static std::string deviceIdText();
    // The size of an exercise's base record.
    static constexpr int kExerciseBaseBytes = 300;

    // exerciseCount exercises of two files each (a base record and
    // samples of sampleBytes bytes), on as many days as it takes.
    explicit SampleTrainingComputer(int exerciseCount = 2, int sampleBytes = 3000);

    sim::simulated_device& device() { return _device; }
    // Every file that a whole sync puts at the web service: its path below
    // the user's address there ("exercises/<day>/E/<time>/BASE.BPB", ...)
    // with its bytes.
    const QMap<QString, QByteArray>& uploads() const { return _uploads; }
    // The same files by their paths on the device.
    const QMap<QString, QByteArray>& files() const { return _files; }
    // The number of bytes of those files.
    qint64 uploadBytes() const;

private:
    void addFile(const std::string& devicePath, const QString& uploadPath, int size);

    sim::simulated_device _device;
    QMap<QString, QByteArray> _uploads;
    QMap<QString, QByteArray> _files;
    quint32 _seed = 1;
};
