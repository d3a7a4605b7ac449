#include "DataSynchronizer.h"

// Local and offline files: files written on the computer, the device's
// offline folder and the application folder.

void DataSynchronizer::SLOT_writeFWFileToAbsolutePath(QString, QByteArray)
{
    // Comes with the local and offline files.
}

void DataSynchronizer::SLOT_writeFileToAbsolutePath(QString, QString, QByteArray)
{
    // Comes with the local and offline files.
}

void DataSynchronizer::SLOT_writeOfflineFile(QString, QString)
{
    // Comes with the local and offline files.
}

void DataSynchronizer::SLOT_writeOfflineBinaryFile(QString, QByteArray)
{
    // Comes with the local and offline files.
}

void DataSynchronizer::SLOT_writeOfflineToTCFile(QString, QByteArray)
{
    // Comes with the local and offline files.
}

void DataSynchronizer::SLOT_readOfflineFile(QString)
{
    // Comes with the local and offline files.
}

void DataSynchronizer::SLOT_offlineFileWrote(VantorLib::CPStateFlags)
{
    // Comes with the local and offline files.
}

void DataSynchronizer::SLOT_offlineFileRead(QByteArray, VantorLib::CPStateFlags)
{
    // Comes with the local and offline files.
}
