#pragma once
#include <QString>

// Where files that a page names may lie on this computer. Every receiver
// that writes, reads or tests a local file for a page goes through these
// rules; the page can name any text and fire any signal of its bridge, so
// nothing it hands over is trusted as a path.
//
// - Offline files: below the device's offline folder
//   (Common::getDeviceOfflineDataPath, created when missing).
// - Application-folder files: below QCoreApplication::applicationDirPath().
// - Firmware packages: below the firmware folder of one device,
//   Common::getFWUpdateDataPath(<id>), the id being 1 to 16 hexadecimal
//   digits (PageNames::isDeviceId).
//
// A name is joined to its folder with "/" and cleaned (QDir::cleanPath);
// the result must lie strictly below the folder as the system would open
// it, links followed (VantorLib::ConfinedPath). The path functions answer
// the cleaned path, or the empty text when the name leaves its folder.
//
// Static functions of the text and the file system; any thread.
class LocalFileRules {
public:
    static QString offlineFile(quint64 deviceId, const QString& name);
    static QString applicationFolderFile(const QString& name);
    static bool isFirmwarePackagePath(const QString& path);

private:
    static QString below(const QString& folder, const QString& name);
};
