#pragma once
#include <QPointer>
#include <QString>
#include <QUrl>

#include "CPStateFlags.h"
#include "DataSynchronizer.h"
#include "JsObject.h"
#include "SyncWindowTest.h"

// The devices of the tests: one and another.
inline const quint64 kDevice = 0x00C0FFEEull;
inline const QString kDeviceHex = QStringLiteral("00C0FFEE");
inline const QString kDeviceKey = QString::number(kDevice);  // its sync state's settings key
inline const quint64 kOther = 0x0B0B0B0Bull;

// The sync window fixture with what the sync start tests share: device
// records by link type and model, provider events delivered at once, the
// requests the provider got, and waits for a window's page.
class SyncStartFixture : public SyncWindowTest {
public:
    // A device record; its model and link type as given.
    static VantorLib::TCData record(quint64 deviceId, const QString& type = QStringLiteral("USB"),
                                    const QString& model = QStringLiteral("Kelvo A300"));
    // The page is waiting for deviceIdHex to come back; false when the
    // bridge does not keep a waiting device.
    static bool awaitDevice(JsObject* bridge, const QString& deviceIdHex);

protected:
    void SetUp() override;

    // Delivers every queued call already posted to this thread, such as
    // the provider's device signals raised from a thread that has ended.
    static void deliverQueued();
    // Deletes what was left to the event loop to delete.
    static void deliverDeletions();

    // The provider's device events, raised on a thread of their own and delivered.
    void appear(const VantorLib::TCData& data);
    void idle(const VantorLib::TCData& data);
    void disappear(const VantorLib::TCData& data);

    // The device ids of the user-data requests the provider got so far.
    QList<quint64> userDataRequests() const;

    // The provider's answer to a user-data request, with an OK status.
    void answerUserData(const VantorLib::TCData& data, const QString& userPath, quint32 userId, quint64 masterId);

    // Runs start and waits until the window's web view has started loading
    // url (the built-in pages go on to ask the device for files that no one
    // answers here, so their load need not finish).
    static bool waitForPage(DataSynchronizer* window, const QUrl& url, const std::function<void()>& start);
    // Gives the window's page text, so that it can show itself again.
    bool giveContent(DataSynchronizer* window);

    static QString variable(DataSynchronizer* window, const QString& name);

    static const QUrl kOfflineStartPage;
};
