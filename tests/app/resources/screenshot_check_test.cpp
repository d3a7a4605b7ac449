#include <QImage>
#include <QSize>
#include <gtest/gtest.h>

#include "PageLayoutCheck.h"
#include "SyncWindow.h"
#include "support/qt/QtPrinters.h"
#include "support/web/ScreenshotCheck.h"

// The screenshot check fails on the pictures a user would call wrong: the
// offline dialog (its header, device picture and instruction text) and its
// settings' General tab (the help buttons and the language drop-down's
// arrow), taken once their style sheets, pictures and fonts have arrived,
// then spoilt in the page in one way at a time; and its wait knows a style
// sheet that is still on its way.

namespace {

const QStringList kShown = {"#index_header", "#devImg", "#pageInstrText"};
const QStringList kSettingsShown = {"#tabheaders", "#quickHelpGeneral", "#dd .dd_arrow", "#globalhelp"};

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
    const auto spoilEach = [&](const QList<Spoilt>& spoilt, const QStringList& shown) {
        for (const Spoilt& page : spoilt) {
            SCOPED_TRACE(page.how);
            w.run(page.spoil);
            // What the page loads anew is sure to come (a loaded machine may take its time); the element,
            // waited for at most a short while after that, never shows again.
            ASSERT_TRUE(ScreenshotCheck::waitForLoaded(w.page));
            EXPECT_EQ(ScreenshotCheck::take(w.page, render, shown, 300).problems, page.problems);
            w.run(page.undo);
            EXPECT_EQ(ScreenshotCheck::take(w.page, render, shown).problems, QStringList()) << "undone";
        }
    };
    spoilEach(spoilt, kShown);

    // The settings' General tab: the controls drawn as pictures.
    w.run("App.Common.showHideSettings(); showTabIndex(0);");
    ASSERT_EQ(ScreenshotCheck::take(w.page, render, kSettingsShown).problems, QStringList()) << "the settings as they are";
    spoilEach({
        {"the tab's help button without its picture", "$('#quickHelpGeneral').css('background-image', 'none');",
         "$('#quickHelpGeneral').css('background-image', '');", {"#quickHelpGeneral is blank in the picture"}},
        {"the footer's help button without its picture", "$('#globalhelp').css('background-image', 'none');",
         "$('#globalhelp').css('background-image', '');", {"#globalhelp is blank in the picture"}},
        {"the drop-down's arrow without its picture", "$('#dd .dd_arrow').css('background-image', 'none');",
         "$('#dd .dd_arrow').css('background-image', '');", {"#dd .dd_arrow is blank in the picture"}},
        {"the drop-down's arrow removed", "window.arrow = $('#dd .dd_arrow').detach();",
         "window.arrow.insertAfter('#currentLang');", {"#dd .dd_arrow is not in the picture"}},
    }, kSettingsShown);
    w.run("App.Common.showHideSettings();");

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
