#include <QEventLoop>
#include <QSize>
#include <QTimer>
#include <QWebFrame>
#include <gtest/gtest.h>
#include <memory>

#include "FakePageBridge.h"
#include "FakeQuickViewer.h"
#include "PageLayoutCheck.h"
#include "PageMetrics.h"
#include "support/qt/QtPrinters.h"
#include "support/web/LanguageLocale.h"
#include "support/web/ScreenshotCheck.h"
#include "support/web/WebPageProbe.h"
#include "support/hang_limit.hpp"

// The common library in the real web engine: texts from the device shown as
// text, and the quick dialog, which a sync window's page asks for and which
// is shown the way the window shows it (the markup with the built-in "ui/"
// folder as base address, the pending script run when the page reports
// ready).

namespace {

const QUrl kUiBase(QStringLiteral("qrc:/resources/ui/"));

// A sync window's page: jQuery, the common library, the texts of the
// setting "language" (English when it has none) and a content endpoint that
// reads the built-in copies.
const char* const kMainPage = R"(<!DOCTYPE html>
<html><head><meta charset="UTF-8">
<script>var App = {};</script>
<script src="../lib/jquery-2.0.3.min.js"></script>
<script src="../common.js"></script>
</head><body><script>
dialogTypes = {'PromptDialog':'0','QuickHelpDialog':'1'};
App.syncMain = {
  i18n: App.Common.createLocObject(JSObject.resourceText('tr/translations_' +
    (JSObject.SLOT_loadAppSetting('language') || 'en') + '.json')),
  eContent: { read: function (p, caller, success) { success(JSObject.resourceText(p), 'success', {}); } },
  errorCase: function () {}
};
$(function () { JSObject.pageReady(); });
</script></body></html>)";

// Shows markup as the application's views do and waits, with a limit, for
// the sender's ready signal.
template <class Sender, class Signal>
bool showMarkup(WebPageProbe& page, const QString& html, Sender* sender, Signal readySignal)
{
    QEventLoop loop;
    QTimer limit;
    limit.setSingleShot(true);
    bool ready = false;
    const auto done = QObject::connect(sender, readySignal, &loop, [&] {
        ready = true;
        loop.quit();
    });
    QObject::connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
    limit.start(test_limits::kHangLimitMs);
    page.mainFrame()->setHtml(html, kUiBase);
    if (!ready)
        loop.exec();
    QObject::disconnect(done);
    return ready;
}

class CommonLibraryTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        _mainPage.publish("JSObject", &_bridge);
        ASSERT_TRUE(showMarkup(_mainPage, kMainPage, &_bridge, &FakePageBridge::SIGNAL_pageReady));
        ASSERT_EQ(_mainPage.scriptErrors(), QStringList());
    }

    // Runs the request in the sync window's page and opens the quick dialog
    // it asked for.
    void openQuickDialog(const QString& request, const QString& language)
    {
        _mainPage.evaluate(request);
        ASSERT_EQ(_bridge.quickDialogs.size(), 1) << _mainPage.consoleLines().join("\n").toStdString();
        _viewer = std::make_unique<FakeQuickViewer>(&_quickPage, language);
        _viewer->setScript(_bridge.quickDialogs.first().script);
        // Wider than either layout, so that the layout's own limits show.
        _quickPage.setViewportSize(QSize(800, 400));
        _quickPage.publish("JSObject", _viewer.get());
        ASSERT_TRUE(showMarkup(_quickPage, _bridge.quickDialogs.first().html, _viewer.get(),
                               &FakeQuickViewer::SIGNAL_ready));
        ASSERT_EQ(_quickPage.scriptErrors(), QStringList());
        ASSERT_EQ(_quickPage.failedRequests(), QStringList());
    }

    QVariant quick(const QString& script) { return _quickPage.evaluate(script); }

    QString shownButtons()
    {
        return quick("$('.button:visible').map(function () { return this.id; }).get().join(',')").toString();
    }

    FakePageBridge _bridge;
    WebPageProbe _mainPage;
    WebPageProbe _quickPage;
    std::unique_ptr<FakeQuickViewer> _viewer;
};

}  // namespace

TEST_F(CommonLibraryTest, prompt_shows_its_text_and_buttons_in_the_wide_layout_and_answers_yes_and_cancel)
{
    openQuickDialog("App.Common.loadQuickDialog(App.syncMain.eOffline, App.syncMain.eContent, 'ui/quickhelp.html',"
                    " dialogTypes.PromptDialog, 'generalsettings_factoryreset_prompt',"
                    " 'App.Common.showButtons(\"yes\", \"cancel\");')",
                    "en");
    EXPECT_EQ(_bridge.quickDialogs.first().type, 0);
    EXPECT_EQ(_viewer->calls(),
              QStringList({"SLOT_loadAppSetting(language)", "SLOT_isOfflineDialog()", "SLOT_quickDlgReady()"}));
    EXPECT_TRUE(quick("$('.content').text()").toString().startsWith("Reset your Kelvo product to its factory settings?"));
    EXPECT_EQ(shownButtons(), "button_yes,button_cancel");
    EXPECT_EQ(quick("$('#button_yes .i18n').text() + ',' + $('#button_cancel .i18n').text()").toString(), "Yes,Cancel");
    EXPECT_EQ(quick("$('.buttonDefaultAction').attr('id')").toString(), "button_yes");

    EXPECT_TRUE(quick("$('#mainpage').hasClass('mainpage_prompt')").toBool());
    EXPECT_EQ(quick("getComputedStyle(document.getElementById('mainpage')).maxWidth").toString(), "551px");
    EXPECT_EQ(quick("$('#mainpage').height()").toInt(), 150);
    EXPECT_EQ(quick("$('#mainpage').width()").toInt(), 551);
    EXPECT_EQ(quick("minW() + 'x' + minH()").toString(), "300x200");
    EXPECT_EQ(quick("$('#cv_fonts').attr('href')").toString(), "../ui/css/fonts.css");

    quick("$('#button_yes').click(); $('#button_cancel').click();");
    EXPECT_EQ(_viewer->calls().mid(3), QStringList({"SLOT_clicked(quickClicked(\"button_yes\"))", "SLOT_close()"}));
}

TEST_F(CommonLibraryTest, quick_help_takes_the_narrow_layout_and_the_asian_fonts)
{
    openQuickDialog("App.Common.loadQuickDialog(App.syncMain.eOffline, App.syncMain.eContent, 'ui/quickhelp.html',"
                    " dialogTypes.QuickHelpDialog, 'generalsettings_quickhelp', '')",
                    "ja");
    EXPECT_EQ(_bridge.quickDialogs.first().type, 1);
    EXPECT_TRUE(quick("$('#mainpage').hasClass('mainpage_quickhelp')").toBool());
    EXPECT_EQ(quick("getComputedStyle(document.getElementById('mainpage')).maxWidth").toString(), "300px");
    EXPECT_EQ(quick("getComputedStyle(document.getElementById('mainpage')).textAlign").toString(), "left");
    const int width = quick("$('#mainpage').width()").toInt();
    EXPECT_GT(width, 0);
    EXPECT_LE(width, 300);
    EXPECT_EQ(shownButtons(), "");
    EXPECT_EQ(quick("$('#cv_fonts').attr('href')").toString(), "../ui/css/fonts_asia.css");
    EXPECT_TRUE(_quickPage.consoleLines().filter("-D Set dialog layout.").size() == 1);

    // The layout changes back and forth in the same page.
    EXPECT_TRUE(quick("changeLayout(0)").toBool());
    EXPECT_TRUE(quick("$('#mainpage').hasClass('mainpage_prompt') && !$('#mainpage').hasClass('mainpage_quickhelp')").toBool());
}

TEST_F(CommonLibraryTest, first_time_use_prompt_shows_the_address_as_text_and_copies_it_exactly)
{
    const QString address = QString("https://zemra.example/ftu?t=a\"b'c</script><b>bold</b>") + QChar(0x2028) + "\\end";
    _bridge.variables.insert("ftu_url", address);
    openQuickDialog("App.Common.openFTUhelp()", "en");
    EXPECT_EQ(_bridge.quickDialogs.first().type, 0);
    EXPECT_EQ(quick("$('#mainpage > p').length").toInt(), 2);
    EXPECT_TRUE(quick("$('#mainpage > p').eq(0).text()").toString().startsWith("If the internet browser doesn't open"));
    EXPECT_EQ(quick("$('#mainpage > p').eq(1).text()").toString(), address);
    EXPECT_EQ(quick("$('#mainpage b').length").toInt(), 0);
    EXPECT_EQ(shownButtons(), "button_save");
    EXPECT_EQ(quick("$('#button_save .i18n').text()").toString(), "Copy");

    quick("$('#button_save').click(); $('#button_save').click();");
    EXPECT_EQ(_viewer->calls().filter("SLOT_copyToClipboard"), QStringList({"SLOT_copyToClipboard(" + address + ")"}));
}

TEST_F(CommonLibraryTest, device_name_and_keys_with_markup_or_script_are_shown_as_text_and_never_run)
{
    const QString name = "<img src=\"x\" onerror=\"window.ran = true\">[APPNAME] & Kelvo";
    _bridge.variables.insert("tcfullmodel", name);
    _mainPage.evaluate("App.syncMain.i18n = App.Common.createLocObject(JSObject.resourceText('tr/translations_en.json'));"
                       "$('body').append('<div id=\"x\"></div><div id=\"y\"></div>');"
                       "App.Common.setText('x', 'fwupdate_updating');"
                       "App.Common.setText('y', \"constructor.constructor('window.ran = true')()\");");
    EXPECT_EQ(_mainPage.evaluate("$('#x').text()").toString(), "Updating " + name + "...");
    EXPECT_EQ(_mainPage.evaluate("document.querySelectorAll('#x *').length").toInt(), 1) << "only the text's own span";
    EXPECT_EQ(_mainPage.evaluate("$('#y').text()").toString(), "constructor.constructor('window.ran = true')()");
    EXPECT_EQ(_mainPage.evaluate("typeof window.ran").toString(), "undefined");
    EXPECT_EQ(_mainPage.scriptErrors(), QStringList());
}

namespace {

// The framework's quick dialogs in each language at the size the window
// gives them (the page's minimum or its frame, whichever is larger): their
// texts and buttons fit (PageLayoutCheck). Those of en, de, ru and ja are
// saved as pictures in "screenshots" beside the test program.
class QuickDialogLayoutTest : public CommonLibraryTest, public ::testing::WithParamInterface<QString>
{
protected:
    void SetUp() override
    {
        // In the language's locale: the faces a user of it sees.
        _elsewhere = LanguageLocale::runElsewhereUnlessCurrent(GetParam());
        if (_elsewhere)
            return;
        _bridge.settings.insert("language", GetParam());
        CommonLibraryTest::SetUp();
    }

    bool _elsewhere = false;
};

std::string languageName(const testing::TestParamInfo<QString>& info)
{
    return info.param.toStdString();
}

}  // namespace

TEST_P(QuickDialogLayoutTest, prompts_and_quick_help_fit_their_window)
{
    if (_elsewhere)
        return;
    const QString open = "App.Common.loadQuickDialog(App.syncMain.eOffline, App.syncMain.eContent, 'ui/quickhelp.html', ";
    // Name, request, and what its picture must show.
    const QList<QStringList> dialogs = {
        {"quick-reset-prompt",
         "dialogTypes.PromptDialog, 'generalsettings_factoryreset_prompt', 'App.Common.showButtons(\"yes\", \"cancel\");')",
         ".content", "#button_yes", "#button_cancel"},
        {"quick-unplug-prompt", "dialogTypes.PromptDialog, 'generalsettings_factoryreset_unplug', 'App.Common.showButtons(\"ok\");')",
         ".content", "#button_ok"},
        {"quick-network-help", "dialogTypes.QuickHelpDialog, 'networksettings_quickhelp', '')", ".content"}};
    for (const QStringList& dialog : dialogs) {
        SCOPED_TRACE(("language " + GetParam() + ", " + dialog[0]).toStdString());
        _bridge.quickDialogs.clear();
        openQuickDialog(open + dialog[1], GetParam());
        // The Japanese and Chinese font sheet replaces the page's own: the
        // engine draws nothing until it has arrived.
        ASSERT_TRUE(ScreenshotCheck::waitForLoaded(_quickPage));
        _quickPage.setViewportSize(PageMetrics::windowSize(_quickPage.mainFrame()));
        EXPECT_EQ(PageLayoutCheck::inspect(_quickPage).problems, QStringList());
        EXPECT_EQ(PageLayoutCheck::glyphsOutside(_quickPage, ".button"), QStringList());
        const ScreenshotCheck::Taken taken = ScreenshotCheck::take(
            _quickPage, [this] { return PageLayoutCheck::render(_quickPage); }, dialog.mid(2));
        EXPECT_EQ(taken.problems, QStringList());
        if (QStringList({"en", "de", "ru", "ja"}).contains(GetParam())) {
            EXPECT_TRUE(PageLayoutCheck::savePicture(taken.picture, GetParam() + "-" + dialog[0]));
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Languages, QuickDialogLayoutTest,
                         ::testing::Values("cs", "da", "de", "en", "es", "fi", "fr", "id", "it", "ja", "ko", "nl",
                                           "no", "pl", "pt", "ru", "sv", "tr", "zh_CN"),
                         languageName);
