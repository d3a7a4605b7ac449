/*
 * Builds a simulated device with fixed versions, a model, a device id and one user with master id
 * 1000, then fills a file tree under that user's folder. Each file is recorded twice: by its
 * upload path below the user's web service address, and by its device path. addFile() makes all
 * three entries from one generated byte array, so the expected uploads match what the device
 * holds.
 */
#include "SampleTrainingComputer.h"

#include <QDate>

#include "device.pb.h"
#include "user_id.pb.h"

namespace {

const std::string kUserFolder = "/U/0/";

void setVersion(PbVersion& version, int major, int minor, int patch)
{
    version.set_major(major);
    version.set_minor(minor);
    version.set_patch(patch);
}

}  // namespace

SampleTrainingComputer::SampleTrainingComputer(int exerciseCount, int sampleBytes)
{
    data::PbDeviceInfo info;
    setVersion(*info.mutable_bootloader_version(), 2, 10, 3);
    setVersion(*info.mutable_platform_version(), 1, 0, 0);
    setVersion(*info.mutable_device_version(), 4, 2, 17);
    info.set_model_name("Kelvo Z910");
    info.set_deviceid(deviceIdText());
    _device.set_device_info(info);
    data::PbUserIdentifier user;
    user.set_master_identifier(1000);
    _device.add_user(0, user);
    _device.set_current_user(0);
    // Where the sport profiles from the service go.
    _device.make_directory(kUserFolder + "SP/");

    addFile(kUserFolder + "S/UDEVSET.BPB", QStringLiteral("settings/UDEVSET.BPB"), 64);
    addFile(kUserFolder + "S/PHYSDATA.BPB", QStringLiteral("settings/PHYSDATA.BPB"), 40);
    // Exercises fill days from this first day, perDay exercises to a day.
    const QDate firstDay(2026, 11, 1);
    const int perDay = 8;
    for (int i = 0; i < exerciseCount; ++i) {
        // With perDay at 8, exercises 0 to 7 fall on the first day and exercise 8 on the next.
        const QString day = firstDay.addDays(i / perDay).toString(QStringLiteral("yyyyMMdd"));
        // Each exercise of a day gets a time folder from its index, zero-padded to six digits:
        // index 0 gives "060000", index 3 gives 60000 + 30000 = "090000".
        const QString exercise = day + QStringLiteral("/E/%1/").arg(60000 + (i % perDay) * 10000, 6, 10, QLatin1Char('0'));
        addFile(kUserFolder + exercise.toStdString() + "BASE.BPB", "exercises/" + exercise + "BASE.BPB", kExerciseBaseBytes);
        addFile(kUserFolder + exercise.toStdString() + "SAMPLES.BPB", "exercises/" + exercise + "SAMPLES.BPB",
                sampleBytes);
        // One activity file per day, added with the day's first exercise; 10 exercises span two
        // days and so give two activity files.
        if (i % perDay == 0) {
            const QString activity = day + QStringLiteral("/ACT/ASAMPL0.BPB");
            addFile(kUserFolder + activity.toStdString(), "activities/" + activity, 900);
        }
    }
}

std::string SampleTrainingComputer::deviceIdText()
{
    // Base 16, padded on the left to eight digits, then upper-cased.
    return QString::number(kDeviceId, 16).rightJustified(8, QLatin1Char('0')).toUpper().toStdString();
}

qint64 SampleTrainingComputer::uploadBytes() const
{
    qint64 total = 0;
    for (const QByteArray& bytes : _uploads)
        total += bytes.size();
    return total;
}

// Bytes of a simple generator, so that no two files are alike and every
// byte value occurs.
void SampleTrainingComputer::addFile(const std::string& devicePath, const QString& uploadPath, int size)
{
    QByteArray bytes(size, '\0');
    for (int i = 0; i < size; ++i) {
        // The linear congruential state runs on across all files, so each file continues the
        // sequence where the last one stopped; each byte is bits 16 to 23 of the new seed.
        _seed = _seed * 1103515245u + 12345u;
        bytes[i] = char(_seed >> 16);
    }
    _device.put_file(devicePath, bytes.toStdString());
    _uploads.insert(uploadPath, bytes);
    _files.insert(QString::fromStdString(devicePath), bytes);
}
