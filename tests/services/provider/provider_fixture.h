#pragma once
#include <QCoreApplication>
#include <QEvent>
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>

#include "Common.h"
#include "ConnectionProvider.h"
#include "ConnectionProviderPrivate.h"
#include "Logger.h"
#include "TCWorker.h"
#include "device.pb.h"
#include "support/fake_connection.hpp"
#include "support/fake_driver.hpp"
#include "support/fake_drivers.hpp"
#include "support/qt/LogCapture.h"
#include "support/qt/QueuedSignalSpy.h"
#include "support/thread_count.hpp"

#define TC_APPEARED SIGNAL(SIGNAL_TCAppeared(VantorLib::TCData))
#define TC_DISAPPEARED SIGNAL(SIGNAL_TCDisappeared(VantorLib::TCData))
#define TC_DATA_RECEIVED SIGNAL(SIGNAL_TCDataReceived(VantorLib::TCData,VantorLib::CPStateFlags))
#define LOG_LINE SIGNAL(SIGNAL_logPrint(QString))

// A provider over the fake drivers (installed before the first provider
// builds the engine, so that no real driver starts), with no wait for new
// devices and no pause between the reads of an arriving device. Devices
// arrive as a driver thread publishes them: an in-memory link that the
// engine owns, holding a description record unless a test says otherwise.
//
// Every wait is bounded. Each test ends with the provider deleted, its
// threads gone and no connection or invocation of the provider refused.
class ProviderFixture : public testing::Test {
protected:
    static constexpr quint64 kDevice = 0x0A1B2C3Dull;
    using op = fake_connection::operation;

    // The provider with its private part in reach.
    class Provider : public VantorLib::ConnectionProvider {
    public:
        using ConnectionProvider::ConnectionProvider;
        VantorLib::ConnectionProviderPrivate& inside() const { return privatePart(); }
    };

    static void SetUpTestSuite()
    {
        install_fake_drivers();
        VantorLib::Common::setSettingsValue(QStringLiteral("delaynew"), QStringLiteral("0"));
    }

    ProviderFixture() : _threadsBefore(thread_count()) {}

    void TearDown() override
    {
        stopProvider();
        EXPECT_TRUE(wait_for_thread_count(_threadsBefore)) << thread_count() << " threads, " << _threadsBefore
                                                           << " before";
        // A connection, invocation or queued end that Qt refused is logged.
        for (const QString& line : log.messages())
            EXPECT_FALSE(line.startsWith(QStringLiteral(" ERROR: Could not"))) << line.toStdString();
    }

    // A new provider, with spies on its arrivals, departures and record
    // answers.
    Provider& startProvider(int deviceReadDelay = 0)
    {
        provider = std::make_unique<Provider>(nullptr, offlineRoot, deviceReadDelay);
        appeared = std::make_unique<QueuedSignalSpy>(provider.get(), TC_APPEARED);
        disappeared = std::make_unique<QueuedSignalSpy>(provider.get(), TC_DISAPPEARED);
        answered = std::make_unique<QueuedSignalSpy>(provider.get(), TC_DATA_RECEIVED);
        EXPECT_TRUE(appeared->isValid() && disappeared->isValid() && answered->isValid());
        return *provider;
    }

    // Deletes the provider and what it left to the event loop.
    void stopProvider()
    {
        provider.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // The description record of a device, serialised as the device keeps it.
    static std::string description(const std::string& model = "Elmra")
    {
        data::PbDeviceInfo info;
        setVersion(*info.mutable_bootloader_version(), 2, 10, 3);
        setVersion(*info.mutable_platform_version(), 1, 0, 0);
        setVersion(*info.mutable_device_version(), 4, 2, 17);
        info.set_model_name(model);
        info.set_product_color("black");
        info.set_product_design("M");
        return info.SerializeAsString();
    }

    // A link of a device, holding its description unless told otherwise.
    static fake_connection* newLink(bool withDescription = true)
    {
        auto* link = new fake_connection("HID", "usb-1-2");
        if (withDescription)
            link->add_file("/DEVICE.BPB", description());
        link->block_limit = std::chrono::seconds(2);
        return link;
    }

    // Publishes the link as a driver thread does; the engine owns it from
    // then on (until the device is withdrawn or the drivers stop).
    static fake_connection* publish(fake_connection* link = newLink(), quint64 id = kDevice)
    {
        fake_driver::instance()->publish(id, link);
        return link;
    }

    static void withdraw(fake_connection* link, quint64 id = kDevice)
    {
        fake_driver::instance()->withdraw(id, link);
    }

    // The registered worker of the device (null when none).
    VantorLib::TCWorker* workerOf(quint64 id = kDevice) const
    {
        return provider->inside().registered(id).first;
    }

    // The error lines logged since line `from`, without their prefix.
    QStringList errorLines(int from = 0) const
    {
        QStringList found;
        const QStringList messages = log.messages();
        for (int i = from; i < messages.size(); ++i) {
            if (messages.at(i).startsWith(QStringLiteral(" ERROR: ")))
                found.append(messages.at(i));
        }
        return found;
    }

    // Waits until an error line has been logged since line `from`.
    bool waitForErrorLine(int from = 0)
    {
        QueuedSignalSpy lines(VantorLib::Logger::instance(), LOG_LINE);
        while (errorLines(from).isEmpty()) {
            if (!lines.wait(lines.count() + 1))
                return false;
        }
        return true;
    }

    static VantorLib::TCData recordOf(const QVariantList& call)
    {
        return qvariant_cast<VantorLib::TCData>(call.value(0));
    }

    static VantorLib::CPStateFlags flagsOf(const QVariantList& call)
    {
        return qvariant_cast<VantorLib::CPStateFlags>(call.last());
    }

    LogCapture log;
    QString offlineRoot = QStringLiteral("/nonexistent-offline-root");
    std::unique_ptr<Provider> provider;
    std::unique_ptr<QueuedSignalSpy> appeared;
    std::unique_ptr<QueuedSignalSpy> disappeared;
    std::unique_ptr<QueuedSignalSpy> answered;

private:
    static void setVersion(PbVersion& version, int major, int minor, int patch)
    {
        version.set_major(major);
        version.set_minor(minor);
        version.set_patch(patch);
    }

    std::size_t _threadsBefore;
};
