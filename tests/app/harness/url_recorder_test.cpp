#include <QDesktopServices>
#include <QTimer>
#include <QUrl>
#include <gmock/gmock.h>

#include "support/app/UrlRecorder.h"

// What the application hands to the desktop's opener is recorded, and
// nothing is opened.
TEST(url_recorder_test, records_the_addresses_handed_to_the_desktop_opener)
{
    UrlRecorder recorder;
    const QUrl file = QUrl::fromLocalFile("/tmp/kelvo/selfupdate/Corvane.dmg");
    EXPECT_TRUE(QDesktopServices::openUrl(file));
    QTimer::singleShot(0, [] { QDesktopServices::openUrl(QUrl("https://support.kelvo.example/corvane")); });
    ASSERT_TRUE(recorder.wait(2));
    EXPECT_THAT(recorder.urls(), testing::ElementsAre(file, QUrl("https://support.kelvo.example/corvane")));
}
