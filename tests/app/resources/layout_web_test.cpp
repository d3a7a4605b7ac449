#include <QEventLoop>
#include <QFontDatabase>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMap>
#include <QRegularExpression>
#include <QSize>
#include <QTimer>
#include <QWebSettings>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

#include "PageLayoutCheck.h"
#include "support/web/LanguageLocale.h"
#include "support/web/ScreenshotCheck.h"
#include "SyncWindow.h"
#include "support/qt/QtPrinters.h"
#include "support/hang_limit.hpp"

// The sync window's pages as a user sees them, in the real web engine at the
// window's size, in each of the 19 languages: each main state (no device,
// syncing, done, error, offline, the three settings tabs, the settings
// without a device) is reached in script on one page load per language (the
// offline dialog on one of its own) and judged from the rendered geometry:
// no text cut off or running out of its button or into another control, no
// two controls on top of each other, each button's look on the whole button
// and its label centred and legible, each tab's and button's glyphs inside
// it, and every text of a Japanese, Chinese or Korean state drawn with
// glyphs; no box that has to scroll (a settings tab that does not fit). The
// device reports the longest version it can, which must stay whole and
// clear of the tab headers. The language list, opened with and without a
// device, stands above everything: the element at each entry's centre is
// the entry, and a click there picks its language. Each language runs in
// its locale, so the pages get the faces that fontconfig gives its users;
// a language chosen at run time gets its own faces, not the locale's. A
// state is judged once its style sheets, pictures and fonts have arrived,
// and its picture must show the state's elements and controls
// (ScreenshotCheck). The states of en, de, ru and ja are saved as pictures
// in "screenshots" beside the test program.

namespace {

// The window's content size: minW() by minH(), which the start page's frame fills.
const QSize kWindowSize(551, 430);
const QStringList kLanguages = {"cs", "da", "de", "en", "es", "fi", "fr", "id", "it", "ja",
                                "ko", "nl", "no", "pl", "pt", "ru", "sv", "tr", "zh_CN"};
const QStringList kPictured = {"en", "de", "ru", "ja"};
// What each kind of state must show in its picture: its texts and the
// controls drawn as pictures (the help buttons, the drop-down's arrow).
const QStringList kDeviceState = {"#index_header", "#devImg", "#globalhelp"};
const QStringList kSettingsState = {"#tabheaders", ".settingsTab", "#globalhelp"};
const QStringList kGeneralTab = kSettingsState + QStringList{"#quickHelpGeneral", "#dd .dd_arrow"};
const QStringList kNetworkTab = kSettingsState + QStringList{"#quickHelpNetwork"};
const QStringList kOpenList = kGeneralTab + QStringList{"#langSelection"};
// The longest version a device can report: three 32-bit numbers.
const QString kLongestVersion = QStringLiteral("4294967295.4294967295.4294967295");
// The controls whose labels must keep their glyphs inside them.
const QString kLabelled = QStringLiteral(".tabheader, .button");
const QRegularExpression kCjk(QStringLiteral("[\\x{2E80}-\\x{9FFF}\\x{AC00}-\\x{D7AF}\\x{FF00}-\\x{FFEF}]"));
// A text's line box that its glyphs cover less than this is blank.
constexpr double kLeastInk = 0.03;

// Runs the event loop until done() holds, judged again on each repaint of
// the page (a picture or font arriving repaints it), at most the hang limit; its last answer.
bool waitForPage(WebPageProbe& page, const std::function<bool()>& done)
{
    QEventLoop loop;
    QTimer limit;
    limit.setSingleShot(true);
    QObject::connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
    QObject::connect(&page, &QWebPage::repaintRequested, &loop, &QEventLoop::quit, Qt::QueuedConnection);
    limit.start(test_limits::kHangLimitMs);
    // A new picture may begin to load just after the others have arrived.
    while (!done() && limit.isActive())
        loop.exec();
    return done();
}

bool waitForPage(WebPageProbe& page, const QString& script)
{
    return waitForPage(page, [&] { return page.evaluate(script).toBool(); });
}

// Whether the header is drawn in the condensed header face that the
// resources carry: the header names it first, and a text set in it (with a
// monospace fallback) measures unlike the same text in monospace, so the
// face has arrived. (Its width against the body's face depends on the face
// that the locale gives the body.)
bool headerInItsOwnFace(WebPageProbe& page)
{
    return waitForPage(page,
                       "(function () {"
                       "  if (!/^[\"']?Corvane Header Cond/.test($('#pageHeader').css('font-family'))) return false;"
                       "  var own = $('<span>HEADER FACE</span>').css('font-family', '\"Corvane Header Cond\", monospace')"
                       "    .appendTo('#pageHeader');"
                       "  var fallback = $('<span>HEADER FACE</span>').css('font-family', 'monospace').appendTo('#pageHeader');"
                       "  var differ = own.width() !== fallback.width();"
                       "  own.remove(); fallback.remove();"
                       "  return differ;"
                       "})()");
}

// Each entry of the open language list brought into the list's view: the
// entries where another element (one painted over the list, or nothing at
// the window's edge) is found at the entry's centre or at the centre of its
// name, where a user clicks; each problem names the entry, the point and
// what is there.
const char* const kListHitTest = R"JS(
(function () {
  var list = document.getElementById('langSelection');
  var entries = list.querySelectorAll('li');
  if (!entries.length) return JSON.stringify(['the list has no entries']);
  function middle(rect) { return [(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2]; }
  var problems = [];
  Array.prototype.forEach.call(entries, function (entry) {
    list.scrollTop = entry.offsetTop - (list.clientHeight - entry.offsetHeight) / 2;
    [middle(entry.getBoundingClientRect()), middle(entry.firstElementChild.getBoundingClientRect())].forEach(function (at) {
      var top = document.elementFromPoint(at[0], at[1]);
      if (!top || !(top === entry || entry.contains(top)))
        problems.push(entry.getAttribute('lang') + ' at ' + Math.round(at[0]) + ',' + Math.round(at[1]) + ' shows ' +
          (top ? (top.id ? '#' + top.id : top.tagName + '.' + top.className) : 'nothing'));
    });
  });
  list.scrollTop = 0;
  return JSON.stringify(problems);
})()
)JS";

// Clicks, as a user would, the element at the centre of the name of the
// list's entry for the language (the list open and the entry brought into
// its view).
const char* const kClickEntry = R"JS(
(function (code) {
  var list = document.getElementById('langSelection');
  var entry = list.querySelector('li[lang="' + code + '"]');
  list.scrollTop = entry.offsetTop - (list.clientHeight - entry.offsetHeight) / 2;
  var name = entry.firstElementChild.getBoundingClientRect();
  var top = document.elementFromPoint((name.left + name.right) / 2, (name.top + name.bottom) / 2);
  if (top) top.click();
  return top ? (top.id || top.tagName) : '';
})
)JS";

class LayoutWebTest : public ::testing::TestWithParam<QString>
{
protected:
    static void TearDownTestSuite()
    {
        delete _standins;
        _standins = nullptr;
    }

    void SetUp() override
    {
        // The test runs in the language's locale: the faces a user of it sees.
        _elsewhere = LanguageLocale::runElsewhereUnlessCurrent(startLanguage());
        if (_elsewhere)
            return;
        // Started once, by the first test that runs here.
        if (!_standins) {
            _standins = new StandinProcess;
            _started = _standins->start();
        }
        ASSERT_TRUE(_started) << _standins->error().toStdString();
    }

    // The language the window starts in, whose locale the test runs in.
    virtual QString startLanguage() const { return GetParam(); }
    // The language whose texts the judged states show.
    virtual QString shownLanguage() const { return GetParam(); }

    // A window in the test's language with effects off (every fade and
    // slide at its end at once), its page and settings panel loaded.
    std::unique_ptr<SyncWindow> openWindow(bool offline)
    {
        auto window = std::make_unique<SyncWindow>(*_standins);
        window->page.setViewportSize(kWindowSize);
        window->bridge.settings.insert("language", startLanguage());
        window->bridge.variables.insert("tcfirmware", kLongestVersion);
        window->bridge.variables.insert("avllangcodes", kLanguages.join(','));
        window->bridge.startScript = SyncWindow::idlePhases() + "jQuery.fx.off = true;";
        if (offline) {
            window->bridge.offlineDialog = true;
            window->bridge.offlineFileName = "ui/progress.html";
            window->bridge.contentTextIds = QStringList{"error_message_408"};
            window->bridge.dialogButtons = "errorDlgValues.buttons.syncagain=1;errorDlgValues.buttons.close=1;";
            window->bridge.executeScript = "App.syncMain.errorCase();";
        }
        return window;
    }

    // Judges the window's page in a state, once its style sheets, pictures
    // and fonts have arrived, and keeps its picture, which must show the
    // state's elements.
    void judge(SyncWindow& window, const QString& state, const QStringList& shown)
    {
        SCOPED_TRACE(("language " + GetParam() + ", state " + state).toStdString());
        const ScreenshotCheck::Taken taken =
            ScreenshotCheck::take(window.page, [&] { return PageLayoutCheck::render(window.page); }, shown);
        EXPECT_EQ(taken.problems, QStringList());
        EXPECT_EQ(window.page.scriptErrors(), QStringList());
        const PageLayoutCheck::Result found = PageLayoutCheck::inspect(window.page);
        EXPECT_EQ(found.problems, QStringList());
        EXPECT_EQ(PageLayoutCheck::glyphsOutside(window.page, kLabelled), QStringList());
        const QImage& picture = taken.picture;
        judgeGlyphs(found, picture);
        if (kPictured.contains(startLanguage())) {
            EXPECT_TRUE(PageLayoutCheck::savePicture(picture, QString(GetParam()).replace('>', "-to-") + "-" + state));
        }
    }

    // In an Asian language the header and buttons are written in its
    // script; each of those texts must leave ink in its box.
    void judgeGlyphs(const PageLayoutCheck::Result& found, const QImage& picture)
    {
        if (!QStringList({"ja", "ko", "zh_CN"}).contains(shownLanguage()))
            return;
        int written = 0;
        for (const PageLayoutCheck::ShownText& text : found.texts) {
            if (!text.text.contains(kCjk))
                continue;
            ++written;
            EXPECT_GE(ScreenshotCheck::inkShare(picture, text.box), kLeastInk)
                << "blank: \"" << text.text.toStdString() << "\"";
        }
        EXPECT_GT(written, 0) << "no text in the language's script is shown";
    }

    // The language list, opened in the General tab: every entry can be
    // clicked and a click picks its language, never a control under the
    // list; its picture is kept.
    void judgeLanguageList(SyncWindow& w, const QString& state)
    {
        SCOPED_TRACE(("language " + GetParam() + ", state " + state).toStdString());
        w.run("document.getElementById('dd').click();");
        ASSERT_TRUE(w.js("$('#dd').hasClass('active') && $('#langSelection').is(':visible')").toBool());
        const QStringList codes = w.js("$('#langSelection li').map(function () { return $(this).attr('lang'); })"
                                       ".get().join(',')").toString().split(',', Qt::SkipEmptyParts);
        EXPECT_EQ(codes.size(), kLanguages.size() - 1);
        QStringList hidden;
        for (const QJsonValue& entry : QJsonDocument::fromJson(w.js(kListHitTest).toString().toUtf8()).array())
            hidden << entry.toString();
        EXPECT_EQ(hidden, QStringList()) << "entries another element covers";
        const ScreenshotCheck::Taken taken =
            ScreenshotCheck::take(w.page, [&] { return PageLayoutCheck::render(w.page); }, kOpenList);
        EXPECT_EQ(taken.problems, QStringList());
        if (kPictured.contains(GetParam())) {
            EXPECT_TRUE(PageLayoutCheck::savePicture(taken.picture, GetParam() + "-" + state));
        }
        const QString shownBefore = w.js("$('#currentLang').attr('lang')").toString();
        const QStringList callsBefore = w.bridge.calls();
        for (const QString& code : codes) {
            if (!w.js("$('#dd').hasClass('active')").toBool())
                w.run("document.getElementById('dd').click();");
            w.js(QString::fromUtf8(kClickEntry) + "('" + code + "')");
            EXPECT_EQ(w.js("$('#currentLang').attr('lang')").toString(), code) << "a click on " << code.toStdString();
            EXPECT_FALSE(w.js("$('#dd').hasClass('active')").toBool()) << "the list stays open after " << code.toStdString();
        }
        EXPECT_EQ(w.bridge.calls(), callsBefore) << "a click on the list reached the page's controls";
        // The list as it was: the setting's language shown, the list closed.
        w.run("initLangList(); $('.wrapper-dropdown').removeClass('active');");
        EXPECT_EQ(w.js("$('#currentLang').attr('lang')").toString(), shownBefore);
    }

    // The device's version in the settings' status line: all of it shown,
    // beside the status text and above the tab headers.
    void judgeDeviceVersion(SyncWindow& w)
    {
        EXPECT_EQ(w.js("$('.tcVerInfo').text()").toString(), kLongestVersion);
        const QString box = w.js("(function () {"
                                 "  var range = document.createRange();"
                                 "  range.selectNodeContents($('.tcVerInfo')[0]);"
                                 "  var text = range.getBoundingClientRect();"
                                 "  var tabs = $('#tabheaders')[0].getBoundingClientRect();"
                                 "  var status = $('#settings_tcStatus')[0].getBoundingClientRect();"
                                 "  return [Math.floor(text.bottom - tabs.top), Math.ceil(window.innerWidth - text.right),"
                                 "          Math.ceil(text.left - status.right), Math.ceil(text.width)].join(',');"
                                 "})()").toString();
        const QStringList gaps = box.split(',');
        ASSERT_EQ(gaps.size(), 4) << box.toStdString();
        EXPECT_LE(gaps[0].toInt(), 0) << "the version's last line reaches this far into the tab headers";
        EXPECT_GE(gaps[1].toInt(), 0) << "the version runs this far past the window's edge";
        EXPECT_GE(gaps[2].toInt(), 0) << "the version runs into the status text";
        EXPECT_GT(gaps[3].toInt(), 100) << "the version is not drawn on one line";
    }

    // Whether the test ran in a child process with the language's locale.
    bool _elsewhere = false;
    static StandinProcess* _standins;
    static bool _started;
};

StandinProcess* LayoutWebTest::_standins = nullptr;
bool LayoutWebTest::_started = false;

std::string languageName(const testing::TestParamInfo<QString>& info)
{
    return info.param.toStdString();
}

}  // namespace

TEST_P(LayoutWebTest, every_main_state_fits_the_window_and_shows_its_texts)
{
    if (_elsewhere)
        return;
    std::unique_ptr<SyncWindow> window = openWindow(false);
    SyncWindow& w = *window;
    ASSERT_TRUE(w.open());
    ASSERT_TRUE(w.waitForCall("SLOT_changeSyncState(4)")) << w.page.consoleLines().join("\n").toStdString();
    ASSERT_TRUE(w.waitForConsole("-D Settings page load: success"));
    // The Asian style sheet writes the headers in the body's face; every
    // other language has the header face, loaded before the states are judged.
    const bool asianSheet = GetParam() == "ja" || GetParam() == "zh_CN";
    EXPECT_EQ(w.js("$('#cv_fonts').attr('href')").toString(),
              asianSheet ? "../ui/css/fonts_asia.css" : "../ui/css/fonts.css");
    if (!asianSheet) {
        EXPECT_TRUE(headerInItsOwnFace(w.page));
    }

    w.run("updateProgressbarStatus('x', 1, 4, 50, 0);");
    judge(w, "1-syncing", kDeviceState);

    w.run("App.syncMain.syncReady();");
    judge(w, "2-done", kDeviceState);

    w.run("App.Common.parseRemoteReply(305); App.syncMain.errorCase();");
    judge(w, "3-error", kDeviceState);

    w.run("App.Common.showHideSettings(); showTabIndex(0);");
    // The device's version comes once the page has looked up the device's picture.
    EXPECT_TRUE(waitForPage(w.page, "$('.tcVerInfo').text() !== ''")) << "no version with a device";
    judge(w, "5-settings-general", kGeneralTab);
    judgeDeviceVersion(w);
    judgeLanguageList(w, "5-language-list");
    w.run("showTabIndex(1); document.getElementById('rbManualProxy').click();");
    judge(w, "6-settings-network", kNetworkTab);
    w.run("showTabIndex(2);");
    judge(w, "7-settings-about", kSettingsState);
    w.run("App.Common.showHideSettings();");

    // The window's device goes: the device list asks for one.
    for (const char* key : {"tcdeviceid", "tcstatus", "currentuserdir", "tcmodel", "tcfullmodel"})
        w.bridge.variables.insert(key, QString());
    w.run("App.syncMain.eContent.read(App.syncMain.url_devicelist, App.syncMain, App.syncMain.showDialog,"
         " App.syncMain.errorCase, 'text/html');");
    ASSERT_TRUE(w.waitForCall("SLOT_reannounceTCs()"));
    judge(w, "0-no-device", kDeviceState);
    // Without a device the device buttons are disabled.
    w.run("App.Common.showHideSettings(); showTabIndex(0);");
    // The device's version goes with it, once the page has looked up the picture it shows instead.
    EXPECT_TRUE(waitForPage(w.page, "$('.tcVerInfo').text() === ''")) << "a version without a device";
    judge(w, "8-settings-no-device", kGeneralTab);
    judgeLanguageList(w, "8-language-list-no-device");

    std::unique_ptr<SyncWindow> offline = openWindow(true);
    ASSERT_TRUE(offline->open("qrc:/resources/ui/index.html"));
    ASSERT_TRUE(offline->waitForCall("SLOT_stopSync(false)"));
    judge(*offline, "4-offline", {"#index_header", "#devImg", "#pageInstrText"});
}

INSTANTIATE_TEST_SUITE_P(Languages, LayoutWebTest, ::testing::ValuesIn(kLanguages), languageName);

namespace {

// The first family of an element's font list that the web engine has, or
// "generic:" and the generic family that the list reaches without one. The
// engine draws a text in a family it lacks in the next one of the list, so
// a probe in the family followed by a generic one measures as in the generic
// one alone; a family it has measures otherwise against at least one of two
// generic ones of unlike widths.
const char* const kFirstFamilyTheEngineHas = R"JS(
(function (selector) {
  var holder = $(selector)[0];
  function width(fontList) {
    var probe = $('<span>').text('Hamburg mmmwwwiiill 0123').css({ 'font-family': fontList, 'white-space': 'nowrap' })
      .appendTo(holder);
    var measured = probe[0].getBoundingClientRect().width;
    probe.remove();
    return measured;
  }
  var generic = ['serif', 'sans-serif', 'monospace', 'cursive', 'fantasy'];
  var families = getComputedStyle(holder).fontFamily.split(',').map(function (family) {
    return family.trim().replace(/^["']|["']$/g, '');
  });
  for (var i = 0; i < families.length; ++i) {
    if (generic.indexOf(families[i]) >= 0) return 'generic:' + families[i];
    var named = '"' + families[i] + '", ';
    if (width(named + 'monospace') !== width('monospace') || width(named + 'serif') !== width('serif'))
      return families[i];
  }
  return 'generic:';
})
)JS";

// The face the engine draws the element's text in, as it resolves the
// element's font list on this machine: its first family that the engine has,
// or the face that the page's settings give the generic family ending the
// list (the locale's choice, made once per process).
QString faceOfFontList(WebPageProbe& page, const QString& selector)
{
    const QString found = page.evaluate(QString::fromUtf8(kFirstFamilyTheEngineHas) + "('" + selector + "')").toString();
    if (!found.startsWith("generic:"))
        return found;
    const QMap<QString, QWebSettings::FontFamily> generics = {
        {"serif", QWebSettings::SerifFont},     {"sans-serif", QWebSettings::SansSerifFont},
        {"monospace", QWebSettings::FixedFont}, {"cursive", QWebSettings::CursiveFont},
        {"fantasy", QWebSettings::FantasyFont}, {"", QWebSettings::StandardFont}};
    return page.settings()->fontFamily(generics.value(found.section(':', 1), QWebSettings::StandardFont));
}

// The script whose glyphs a language's texts need.
QFontDatabase::WritingSystem scriptOf(const QString& language)
{
    if (language == "ja")
        return QFontDatabase::Japanese;
    if (language.startsWith("zh"))
        return QFontDatabase::SimplifiedChinese;
    return QFontDatabase::Latin;
}

// A language chosen in the settings at run time ("from>to": the window
// starts in "from", in its locale, and the user picks "to"): its texts are
// drawn in a face of its own script, not in the faces that the locale gives
// the generic family (a Japanese locale's CJK face for German, a German
// locale's Latin face for Japanese), and its settings still fit.
class LanguageSwitchWebTest : public LayoutWebTest
{
protected:
    QString startLanguage() const override { return GetParam().section('>', 0, 0); }
    QString shownLanguage() const override { return chosenLanguage(); }
    QString chosenLanguage() const { return GetParam().section('>', 1, 1); }
};

std::string switchName(const testing::TestParamInfo<QString>& info)
{
    return QString(info.param).replace('>', "_to_").toStdString();
}

}  // namespace

TEST_P(LanguageSwitchWebTest, a_language_chosen_at_run_time_gets_its_own_faces_and_fits)
{
    if (_elsewhere)
        return;
    const QString chosen = chosenLanguage();
    std::unique_ptr<SyncWindow> window = openWindow(false);
    SyncWindow& w = *window;
    ASSERT_TRUE(w.open());
    ASSERT_TRUE(w.waitForCall("SLOT_changeSyncState(4)")) << w.page.consoleLines().join("\n").toStdString();
    ASSERT_TRUE(w.waitForConsole("-D Settings page load: success"));
    // A finished sync whose status line holds a text with values, as native code sets it.
    w.run("App.syncMain.syncReady(); App.Common.setText('progress_syncmessage', 'qxupdate_downloading', [2, 5]);");
    w.run("App.Common.showHideSettings(); showTabIndex(0); document.getElementById('dd').click();");
    w.js(QString::fromUtf8(kClickEntry) + "('" + chosen + "')");
    ASSERT_EQ(w.js("$('#currentLang').attr('lang')").toString(), chosen);
    // Closing the settings saves them and loads the chosen language.
    w.run("App.Common.showHideSettings();");
    const QString tag = QString(chosen).replace('_', '-');
    ASSERT_TRUE(waitForPage(w.page, "document.documentElement.lang === '" + tag + "'"));
    ASSERT_TRUE(ScreenshotCheck::waitForLoaded(w.page));
    const bool asianSheet = chosen == "ja" || chosen == "zh_CN";
    EXPECT_EQ(w.js("$('#cv_fonts').attr('href')").toString(),
              asianSheet ? "../ui/css/fonts_asia.css" : "../ui/css/fonts.css");

    // The status line in the chosen language with its values (its dots
    // blink), and no tag of a text anywhere.
    EXPECT_EQ(w.js("$('#progress_syncmessage [textid]').text()").toString(),
              w.js("App.Common.getText('qxupdate_downloading', [2, 5]).replace('...', '')").toString());
    EXPECT_EQ(w.js("(document.body.innerText.match(/\\[[A-Za-z_$][\\w$]*\\]/g) || []).join(' ')").toString(), "");
    judge(w, "done", kDeviceState + QStringList{"#progress_syncmessage"});

    w.run("App.Common.showHideSettings(); showTabIndex(0);");
    judge(w, "settings-general", kGeneralTab);
    // The tab's face, as the engine resolves the tab's font list here, has
    // the language's script, and a text of the language in the tab measures
    // as in that face alone: the tab is drawn in it.
    const QString face = faceOfFontList(w.page, "#generaltabdata");
    ASSERT_FALSE(face.isEmpty());
    EXPECT_TRUE(QFontDatabase().writingSystems(face).contains(scriptOf(chosen)))
        << "the tab's text is drawn in " << face.toStdString() << ", which lacks the language's script";
    const QString sample = asianSheet ? QStringLiteral("同期 Sync 0123 Hamburg") : QStringLiteral("Synchronisierung 0123 Hamburg");
    const QString measure = QStringLiteral(
        "(function (face) {"
        "  var inTab = $('<span>').text('%1').appendTo('#generaltabdata');"
        "  var inFace = $('<span>').text('%1').css('font-family', face).appendTo('#generaltabdata');"
        "  var sizes = [inTab[0].getBoundingClientRect(), inFace[0].getBoundingClientRect()].map(function (r) {"
        "    return r.width.toFixed(1) + 'x' + r.height.toFixed(1); });"
        "  inTab.remove(); inFace.remove();"
        "  return sizes.join(' ');"
        "})").arg(sample);
    const QStringList sizes = w.js(measure + "('\"" + face + "\"')").toString().split(' ');
    ASSERT_EQ(sizes.size(), 2);
    EXPECT_EQ(sizes[0], sizes[1]) << "the tab's text is not drawn in " << face.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Switches, LanguageSwitchWebTest, ::testing::Values("ja>de", "de>ja", "en>zh_CN"), switchName);

namespace {

// Pixels of the bar's track or fill in the rows from top to the image's bottom.
int barPixelsBelow(const QImage& image, int top)
{
    const QList<QColor> barColours = {QColor("#bbbbbb"), QColor("#d72648")};
    int found = 0;
    for (int y = std::max(top, 0); y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            for (const QColor& bar : barColours)
                found += std::abs(pixel.red() - bar.red()) + std::abs(pixel.green() - bar.green()) +
                                     std::abs(pixel.blue() - bar.blue()) < 24 ? 1 : 0;
        }
    return found;
}

}  // namespace

// The bar area slides between down (out of view) and up; at every point of
// the slide nothing of the bar shows below the content area, where the
// footer lies.
TEST(ProgressBarLayoutWebTest, the_bar_slides_in_from_the_contents_edge_never_below_it)
{
    StandinProcess notStarted;
    SyncWindow w(notStarted);
    w.page.setViewportSize(kWindowSize);
    w.bridge.offlineDialog = true;
    w.bridge.offlineFileName = "ui/progress.html";
    w.bridge.startScript = "jQuery.fx.off = true;";
    ASSERT_TRUE(w.open("qrc:/resources/ui/index.html"));
    ASSERT_TRUE(w.waitUntil([&] { return w.js("$('#progbord').length").toInt() == 1; }, test_limits::kHangLimitMs));
    // The footer's own pictures aside: only the bar can be drawn there.
    w.run("$('#pageFooter').css('visibility', 'hidden'); $('#progbord').show();"
         "$('#progress').css('width', $('#progbord').width());");
    const int contentBottom = w.js("Math.ceil(document.getElementById('pageContent').getBoundingClientRect().bottom)").toInt();
    ASSERT_GT(contentBottom, 300);
    ASSERT_LT(contentBottom, kWindowSize.height());

    const int barHeight = w.js("$('#progbord').height()").toInt();
    ASSERT_EQ(barHeight, 30);
    for (int bottom : {-barHeight, -barHeight * 2 / 3, -barHeight / 3, 0}) {
        w.run(QString("$('#progress_container').css('bottom', '%1px');").arg(bottom));
        const QImage picture = PageLayoutCheck::render(w.page);
        EXPECT_EQ(barPixelsBelow(picture, contentBottom), 0) << "bar area at bottom " << bottom << " px";
        if (bottom == 0) {
            EXPECT_GT(barPixelsBelow(picture, contentBottom - barHeight), 0) << "the bar is shown when up";
        }
    }
}
