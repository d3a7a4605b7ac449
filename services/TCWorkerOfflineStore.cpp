// The offline file store of the offline-storage worker. Not available yet:
// each request answers its failure with NOT_IMPLEMENTED at once, so that no
// caller waits for an answer.
#include "TCWorker.h"

namespace VantorLib {

namespace {

const CPStateFlags kOfflineNotBuilt = FILE_OPERATION_FAILED | NOT_IMPLEMENTED;

}  // namespace

void TCWorker::SLOT_readOfflineFile(QString)
{
    emit SIGNAL_offLineFileRead(QByteArray(), kOfflineNotBuilt);
}

void TCWorker::SLOT_writeOfflineFile(QString, QByteArray)
{
    emit SIGNAL_offLineFileWrote(kOfflineNotBuilt);
}

void TCWorker::SLOT_isOfflineFile(QString)
{
    emit SIGNAL_offLineFileExists(kOfflineNotBuilt);
}

}  // namespace VantorLib
