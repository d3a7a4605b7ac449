/*
 * Tests the fake connection provider that stands in for the real one in application tests. It must
 * keep the signatures that string-based connections look up by name. It answers requests for
 * devices without a worker at once with a failure, and holds requests of registered devices for
 * the test to answer. It emits device events from a thread of its own so they reach the GUI thread
 * queued. Every request, answered or not, is recorded in requests() with its slot name and
 * arguments, and each test builds its own provider so nothing carries over.
 */
#include <QSignalSpy>
#include <QThread>
#include <gmock/gmock.h>

#include "Common.h"
#include "support/app/FakeConnectionProvider.h"
#include "support/qt/QtPrinters.h"
#include "support/qt/QueuedSignalSpy.h"

using namespace VantorLib;

namespace {

// The one device every test uses; the tests compare only its deviceId, and registering that id
// turns immediate answers into held requests.
const TCData kDevice(0x1234ABCD, "Unit", "Kelvo Z910", true, "HID", "", "", "", "", "", OK);

}  // namespace

// The names and types as the application's string-based connections spell them.
TEST(fake_connection_provider_test, declares_the_providers_signals_and_slots_by_name)
{
    // Each signature uses namespace-qualified types as the SIGNAL() and SLOT() strings do; a
    // renamed method or changed argument type makes indexOfMethod return -1, and the failing
    // signature is printed with the expectation.
    const char* const declared[] = {
        "SIGNAL_TCAppeared(VantorLib::TCData)",
        "SIGNAL_TCDataReceived(VantorLib::TCData,VantorLib::CPStateFlags)",
        "SIGNAL_fileRead(VantorLib::TCData,QByteArray,VantorLib::CPStateFlags)",
        "SIGNAL_currentUserDataReceived(VantorLib::TCData,QString,quint32,quint64,VantorLib::CPStateFlags)",
        "SIGNAL_offLineFileRead(QByteArray,VantorLib::CPStateFlags)",
        "SIGNAL_entriesReceived(VantorLib::TCData,VantorLib::TCEntryItem,VantorLib::CPStateFlags)",
        "SIGNAL_tcTimesGet(VantorLib::TCData,QDateTime,QDateTime,VantorLib::CPStateFlags)",
        "SIGNAL_fwUpdateProgress(int,int,VantorLib::CPStateFlags)",
        "SIGNAL_KFTP_installUpdateComplete(VantorLib::TCData,VantorLib::CPStateFlags)",
        "SIGNAL_Removed_Dorvik()",
        "SLOT_getTCData(quint64)",
        "SLOT_writeOfflineFileToTC(VantorLib::TCData,QString,QString,QByteArray)",
        "SLOT_getDailySubdirectoriesWithoutFile(VantorLib::TCData,QString,QString)",
        "SLOT_getCalendarEntries(VantorLib::TCData,QString,QString,QString)",
        "SLOT_setTCTimes(VantorLib::TCData,QDateTime,bool,QDateTime,qint32)",
        "SLOT_generateChallengeToken(VantorLib::TCData,quint32,QByteArray)",
        "SLOT_cleanupDisk(VantorLib::TCData,quint64)",
        "SLOT_removeEntries(VantorLib::TCData,QStringList)",
        "SLOT_writeOfflineFile(QString,QByteArray)",
    };
    const QMetaObject& meta = FakeConnectionProvider::staticMetaObject;
    // normalizedSignature brings each spelling to the form the meta-object stores, so spacing
    // alone cannot fail the lookup; indexOfMethod searches signals and slots alike, inherited ones
    // included.
    for (const char* signature : declared)
        EXPECT_GE(meta.indexOfMethod(QMetaObject::normalizedSignature(signature)), 0) << signature;
}

// A device without a worker is answered before the request returns, with
// the operation's failure bit and TC_NOT_FOUND.
TEST(fake_connection_provider_test, unregistered_device_is_answered_at_once)
{
    // One request per case: the slot name without its SLOT_ prefix, the answering signal as a
    // SIGNAL() string, a call of the slot, and the flags expected in the answer's last argument.
    struct Case {
        const char* request;
        const char* answer;
        std::function<void(FakeConnectionProvider&)> call;
        CPStateFlags expected;
    };
    // Each failure pairs the operation's own failure bit with TC_NOT_FOUND, and that bit differs
    // per operation; getTCData expects TC_NOT_FOUND alone.
    const Case cases[] = {
        {"readFile", SIGNAL(SIGNAL_fileRead(VantorLib::TCData,QByteArray,VantorLib::CPStateFlags)),
         [](FakeConnectionProvider& p) { p.SLOT_readFile(kDevice, "/U/0/S/PREFS.BPB"); },
         FILE_OPERATION_FAILED | TC_NOT_FOUND},
        {"setTCTimes", SIGNAL(SIGNAL_tcTimesSet(VantorLib::TCData,VantorLib::CPStateFlags)),
         [](FakeConnectionProvider& p) { p.SLOT_setTCTimes(kDevice, QDateTime(), true, QDateTime(), 60); },
         GENERAL_ERROR | TC_NOT_FOUND},
        {"doReset", SIGNAL(SIGNAL_cancelled(VantorLib::TCData,VantorLib::CPStateFlags)),
         [](FakeConnectionProvider& p) { p.SLOT_doReset(kDevice, false, true); }, FACTORYRESET_FAILED | TC_NOT_FOUND},
        {"copyFirmwareData", SIGNAL(SIGNAL_firmwareDataCopied(VantorLib::TCData,VantorLib::CPStateFlags)),
         [](FakeConnectionProvider& p) { p.SLOT_copyFirmwareData(kDevice, "fw"); }, FW_UPDATE_FAILED | TC_NOT_FOUND},
        {"getTCData", SIGNAL(SIGNAL_TCDataReceived(VantorLib::TCData,VantorLib::CPStateFlags)),
         [](FakeConnectionProvider& p) { p.SLOT_getTCData(kDevice.deviceId()); }, CPStateFlags(TC_NOT_FOUND)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.request);
        // A fresh provider per case keeps requests() to this case's single call.
        FakeConnectionProvider provider;
        QSignalSpy answers(&provider, c.answer);
        // A signal string that names no signal of the provider makes the spy invalid; without this
        // check a typo would just count zero answers.
        ASSERT_TRUE(answers.isValid());
        c.call(provider);
        // The spy counts an emission while it happens, so one answer right after the call shows it
        // was emitted before the slot returned, not later through the event loop.
        ASSERT_EQ(answers.count(), 1);
        // The flags are the last argument of every answer signal checked here, whatever precedes
        // them.
        EXPECT_EQ(answers.first().last().value<CPStateFlags>(), c.expected);
        ASSERT_EQ(provider.requests().size(), 1);
        // An answered request is still recorded, under the full slot name.
        EXPECT_EQ(provider.requests().first().slot, QStringLiteral("SLOT_") + c.request);
    }
}

TEST(fake_connection_provider_test, registered_device_gets_no_answer_until_the_test_gives_it)
{
    FakeConnectionProvider provider;
    // Registering the id is what makes the provider hold this device's requests instead of
    // answering them.
    provider.registerDevice(kDevice.deviceId());
    QSignalSpy answers(&provider, SIGNAL(SIGNAL_fileWrote(VantorLib::TCData,qint64,VantorLib::CPStateFlags)));
    provider.SLOT_writeFile(kDevice, "/U/0/S/PREFS.BPB", "bytes");
    EXPECT_EQ(answers.count(), 0);
    ASSERT_EQ(provider.requests().size(), 1);
    // Arguments are kept as variants in the slot's parameter order; the TCData one is read back
    // with value<TCData>().
    const FakeConnectionProvider::Request request = provider.requests().first();
    EXPECT_EQ(request.slot, "SLOT_writeFile");
    ASSERT_EQ(request.arguments.size(), 3);
    EXPECT_EQ(request.arguments.at(0).value<TCData>().deviceId(), kDevice.deviceId());
    EXPECT_EQ(request.arguments.at(1).toString(), "/U/0/S/PREFS.BPB");
    EXPECT_EQ(request.arguments.at(2).toByteArray(), "bytes");
}

// Device events come from a library thread and reach the GUI thread queued.
TEST(fake_connection_provider_test, device_events_are_emitted_on_another_thread_and_arrive_queued)
{
    FakeConnectionProvider provider;
    QObject receiver;  // lives on this (the GUI) thread
    QList<QThread*> receivedOn;
    QueuedSignalSpy arrivals(&provider, SIGNAL(SIGNAL_TCAppeared(VantorLib::TCData)));
    // The receiver is the context object, so the lambda runs on the receiver's thread; with the
    // signal emitted on another thread the automatic connection delivers it as a queued call.
    QObject::connect(&provider, &FakeConnectionProvider::SIGNAL_TCAppeared, &receiver,
                     [&](const TCData&) { receivedOn << QThread::currentThread(); });
    QThread* emitter = nullptr;
    // emitter is written on the emitting thread and read only after the wait has seen the arrival.
    provider.emitFromThread([&] {
        emitter = QThread::currentThread();
        emit provider.SIGNAL_TCAppeared(kDevice);
    });
    EXPECT_TRUE(receivedOn.isEmpty());  // not yet: queued
    ASSERT_TRUE(arrivals.wait(1));
    // Emitted off the GUI thread yet handled on it, which is what shows the delivery was queued.
    EXPECT_NE(emitter, QThread::currentThread());
    EXPECT_THAT(receivedOn, testing::ElementsAre(QThread::currentThread()));

    // Set up before the call so the removal, also announced from another thread, cannot be missed.
    QueuedSignalSpy removals(&provider, SIGNAL(SIGNAL_TCDisappeared(VantorLib::TCData)));
    provider.disappearFromThread(kDevice);
    ASSERT_TRUE(removals.wait(1));
    // last() is the argument list of the latest arrival; its first argument carries the removed
    // device.
    EXPECT_EQ(removals.last().value(0).value<TCData>().deviceId(), kDevice.deviceId());
}

// This program's folder holds its own hosts.conf, with loopback addresses.
TEST(fake_connection_provider_test, test_program_reads_the_hosts_conf_of_its_own_folder)
{
    EXPECT_EQ(Common::getSettingsValue("contentbaseurl"), "http://127.0.0.1:1");
    EXPECT_EQ(Common::getSettingsValue("contenturl"), "http://127.0.0.1:1/web");
}
