#include <QImage>
#include <QSize>
#include <gtest/gtest.h>

#include "PageLayoutCheck.h"
#include "SyncWindow.h"
#include "support/qt/QtPrinters.h"
#include "support/web/ScreenshotCheck.h"

// The screenshot check fails on the pictures a user would call wrong: the
// offline dialog (its header, device picture and instruction text), taken
// once its style sheets, pictures and fonts have arrived, then spoilt in the
// page in one way at a time; and its wait knows a style sheet that is
// still on its way.

namespace {

const QStringList kShown = {"#index_header", "#devImg", "#pageInstrText"};

struct Spoilt {
    const char* how;
    const char* spoil;
    const char* undo;
    QStringList problems;
};

}  // namespace

TEST(ScreenshotCheckTest, a_blank_picture_or_a_missing_element_fails_the_check)
{
    StandinProcess notStarted;
    SyncWindow w(notStarted);
    w.page.setViewportSize(QSize(551, 430));
    w.bridge.offlineDialog = true;
    w.bridge.offlineFileName = "ui/progress.html";
    w.bridge.contentTextIds = QStringList{"error_message_408"};
    w.bridge.startScript = "jQuery.fx.off = true;";
    w.bridge.executeScript = "App.syncMain.errorCase();";
    ASSERT_TRUE(w.open("qrc:/resources/ui/index.html"));
    ASSERT_TRUE(w.waitForCall("SLOT_stopSync(false)"));
    const auto render = [&] { return PageLayoutCheck::render(w.page); };
    ASSERT_EQ(ScreenshotCheck::take(w.page, render, kShown).problems, QStringList()) << "the page as it is";

    const QList<Spoilt> spoilt = {
        {"the page's body hidden", "$('body').css('visibility', 'hidden');", "$('body').css('visibility', '');",
         {"the picture is blank: one colour"}},
        {"the device picture gone", "window.picture = $('#devImg').css('background-image');"
         " $('#devImg').css('background-image', 'none');", "$('#devImg').css('background-image', window.picture);",
         {"#devImg is blank in the picture"}},
        {"the instruction text in the ground's colour", "$('#pageInstrText').css('color', '#ffffff');",
         "$('#pageInstrText').css('color', '');", {"#pageInstrText is blank in the picture"}},
        {"the header not shown", "$('#index_header').css('visibility', 'hidden');",
         "$('#index_header').css('visibility', '');", {"#index_header is not in the picture"}},
    };
    for (const Spoilt& page : spoilt) {
        SCOPED_TRACE(page.how);
        w.run(page.spoil);
        // Waited for at most a short while: the page never shows the element again.
        EXPECT_EQ(ScreenshotCheck::take(w.page, render, kShown, 300).problems, page.problems);
        w.run(page.undo);
        EXPECT_EQ(ScreenshotCheck::take(w.page, render, kShown).problems, QStringList()) << "undone";
    }

    // A font sheet swapped for another (as the Japanese and Chinese pages
    // do): nothing is drawn until it has arrived, and the wait knows.
    w.run("$('#cv_fonts').attr('href', '../ui/css/fonts_asia.css');");
    EXPECT_FALSE(w.js(ScreenshotCheck::loadedScript()).toBool()) << "the new sheet taken for arrived at once";
    EXPECT_TRUE(ScreenshotCheck::waitForLoaded(w.page));
    EXPECT_EQ(ScreenshotCheck::take(w.page, render, kShown, 0).problems, QStringList()) << "once it has arrived";

    EXPECT_EQ(ScreenshotCheck::problems(QImage(), w.page.mainFrame(), kShown),
              QStringList{"the picture is blank: one colour"})
        << "no picture at all";
}
