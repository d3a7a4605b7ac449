#include <QClipboard>
#include <QCursor>
#include <QFile>
#include <QGuiApplication>
#include <QRegularExpression>
#include <QScreen>
#include <QTemporaryDir>
#include <QWebFrame>
#include <gmock/gmock.h>

#include "Common.h"
#include "PageMetrics.h"
#include "PageServer.h"
#include "Viewer.h"
#include "WebView.h"
#include "WindowWaits.h"
#include "support/qt/LogCapture.h"
#include "support/qt/QtPrinters.h"
#include "support/web/StandinProcess.h"

using VantorLayout::Viewer;
using VantorLayout::WebView;
using namespace VantorGlobals::SyncState;

namespace {

QSize screenSize()
{
    return QGuiApplication::primaryScreen()->geometry().size();
}

// A page whose "#mainpage" has the given style, with minW() and minH()
// returning the given script values (none: the functions are missing).
QByteArray sizedPage(const QString& mainpageStyle, const QString& minW, const QString& minH)
{
    QString html = "<html><head><script src=\"qrc:///resources/lib/jquery-2.0.3.min.js\"></script><script>";
    if (!minW.isEmpty())
        html += "function minW() { return " + minW + "; } function minH() { return " + minH + "; }";
    html += "</script><style>body { margin: 0; } #mainpage { display: block; }</style></head><body>";
    if (!mainpageStyle.isNull())
        html += "<div id=\"mainpage\" style=\"" + mainpageStyle + "\">content</div>";
    return (html + "</body></html>").toUtf8();
}

class ViewerTest : public testing::Test {
protected:
    // Loads html into view as a local page.
    void load(WebView& view, const QByteArray& html)
    {
        const QUrl page = writePage(dir.filePath(QString("page%1.html").arg(++pages)), html);
        ASSERT_TRUE(loadAndWait(&view, page));
    }

    QTemporaryDir dir;
    int pages = 0;
    Viewer viewer;
};

const QString kStandard = "width:600px;height:500px;margin-top:5px;padding-top:10px";

}  // namespace

// Width and height are the larger of "#mainpage" and minW()/minH(), plus
// top margin and padding on each side; the window cannot be resized.
TEST_F(ViewerTest, window_size_comes_from_the_page)
{
    const struct {
        const char* what;
        QString style;
        QString minW, minH;
        QSize size;
    } cases[] = {
        {"block larger than minimum", kStandard, "551", "430", {630, 530}},
        {"minimum wider than block", kStandard, "700", "430", {730, 530}},
        {"minimum taller than block", kStandard, "551", "520", {630, 550}},
        // A zero width falls back to the DOM sizes and the inline margin,
        // which as "10px" is no number and counts 0.
        {"zero width", "width:0;height:200px;padding-left:120px;margin-top:10px", "0", "0", {120, 200}},
        {"no functions, no block", QString(), "", "", {550, 430}},
        {"minimum not a number", "width:200px;height:100px", "'wide'", "'tall'", {200, 100}},
        {"zero sizes everywhere", "width:0;height:0", "0", "0", {550, 430}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        WebView view;
        load(view, sizedPage(c.style, c.minW, c.minH));
        viewer.SLOT_resizeView(&view);
        EXPECT_EQ(view.size(), c.size);
        EXPECT_EQ(view.minimumSize(), c.size);
        EXPECT_EQ(view.maximumSize(), c.size);
    }
}

// One axis after the other, from the current position; a window wider than
// the screen ends at x = screen width - window width, below 0.
TEST_F(ViewerTest, window_is_kept_on_the_default_screen)
{
    const QSize screen = screenSize();
    const QSize size(630, 530);
    ASSERT_GE(screen.width(), size.width());
    ASSERT_GE(screen.height(), size.height());
    const struct {
        QPoint start;
        QPoint end;
    } cases[] = {
        {{-50, 20}, {0, 20}},
        {{10, -40}, {10, 0}},
        {{screen.width() - 100, 10}, {screen.width() - size.width(), 10}},
        {{10, screen.height() - 100}, {10, screen.height() - size.height()}},
        {{-5, screen.height()}, {0, screen.height() - size.height()}},
        {{20, 30}, {20, 30}},
    };
    WebView view;
    load(view, sizedPage(kStandard, "551", "430"));
    for (const auto& c : cases) {
        view.move(c.start);
        viewer.SLOT_resizeView(&view);
        ASSERT_EQ(view.size(), size);
        EXPECT_EQ(view.pos(), c.end) << c.start.x() << "," << c.start.y();
    }

    WebView wide;
    load(wide, sizedPage(kStandard, QString::number(screen.width() + 200), "430"));
    wide.move(40, 40);
    viewer.SLOT_resizeView(&wide);
    EXPECT_EQ(wide.pos(), QPoint(screen.width() - (screen.width() + 230), 40));
    viewer.SLOT_resizeView(nullptr);
}

TEST_F(ViewerTest, a_hidden_window_opens_at_the_top_right_and_a_shown_one_stays)
{
    WebView view;
    load(view, sizedPage(kStandard, "551", "430"));
    viewer.SLOT_showDialog(&view);
    ASSERT_TRUE(waitUntilShown(&view));
    EXPECT_EQ(viewer.syncView(), &view);
    EXPECT_EQ(view.size(), QSize(630, 530));
    EXPECT_EQ(view.pos(), QPoint(screenSize().width() - 630 - 30, 35));

    view.move(60, 40);
    viewer.SLOT_showDialog(&view);
    EXPECT_EQ(view.pos(), QPoint(60, 40));

    viewer.SLOT_putOnTop(&view);
    EXPECT_TRUE(view.windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_TRUE(view.isVisible());
    viewer.SLOT_putOnTop(nullptr);
    EXPECT_FALSE(view.windowFlags() & Qt::WindowStaysOnTopHint);

    viewer.SLOT_putOnTop(&view);
    viewer.SLOT_showDialog(nullptr);
    EXPECT_FALSE(view.isVisible());
    EXPECT_FALSE(view.windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_EQ(viewer.syncView(), &view);
}

TEST_F(ViewerTest, without_a_sync_window_hiding_and_scripts_do_nothing)
{
    viewer.SLOT_showDialog(nullptr);
    viewer.SLOT_putOnTop(nullptr);
    viewer.SLOT_evaluateJS("window.ran = true;");
    viewer.SLOT_clicked("window.ran = true;");
    EXPECT_EQ(viewer.syncView(), nullptr);
    EXPECT_EQ(viewer.quickView(), nullptr);
}

// The sync view belongs to the page bridge: once deleted, it is forgotten.
TEST_F(ViewerTest, a_deleted_sync_window_is_not_used_again)
{
    auto* view = new WebView;
    viewer.SLOT_showDialog(view);
    delete view;
    EXPECT_EQ(viewer.syncView(), nullptr);
    viewer.SLOT_showDialog(nullptr);
    viewer.SLOT_evaluateJS("1");
}

TEST_F(ViewerTest, quick_dialog_is_placed_by_its_type)
{
    WebView view;
    load(view, sizedPage(kStandard, "551", "430"));
    view.move(100, 60);
    viewer.SLOT_showDialog(&view);
    ASSERT_TRUE(waitUntilShown(&view));
    const struct {
        DialogType type;
        QPoint position;
        bool onTop;
    } cases[] = {
        {PromptDialog, view.pos() + QPoint(20, 50), true},
        {QuickHelpDialog, QCursor::pos(), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.type));
        viewer.SLOT_showQuickDialog(SyncDialog, c.type, "<html><body></body></html>", "");
        EXPECT_EQ(viewer.quickView()->pos(), c.position);
        EXPECT_EQ(bool(viewer.quickView()->windowFlags() & Qt::WindowStaysOnTopHint), c.onTop);
        EXPECT_FALSE(viewer.quickView()->isVisible());
    }
}

// The built-in quick dialog page, offline: its JSObject is the window
// object, its script runs once it is ready, and its Yes button reaches the
// main page through SLOT_clicked.
TEST_F(ViewerTest, quick_dialog_calls_back_into_the_main_page)
{
    WebView main;
    load(main, sizedPage(kStandard, "551", "430") +
                   "<script>function quickClicked(id) { window.answer = id; }</script>");
    viewer.SLOT_showDialog(&main);

    QFile file(":/resources/ui/quickhelp.html");
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString content = QString::fromUtf8(file.readAll()).replace("[TEXT]", "Reset the device?");
    VantorLib::Common::setSettingsValue("language", "fi");
    LogCapture log;
    viewer.SLOT_showQuickDialog(OfflineDialog, QuickHelpDialog, content, "window.scriptRan = 1; changeLayout(1);");
    WebView* quick = viewer.quickView();
    ASSERT_NE(quick, nullptr);
    ASSERT_TRUE(waitUntilShown(quick));
    QWebFrame* frame = quick->page()->mainFrame();

    EXPECT_EQ(frame->url(), QUrl("qrc:/resources/ui/"));
    EXPECT_EQ(frame->evaluateJavaScript("window.scriptRan").toInt(), 1);
    EXPECT_TRUE(frame->evaluateJavaScript("$('#mainpage').hasClass('mainpage_quickhelp')").toBool());
    EXPECT_THAT(log.messages(), testing::Contains(QString(" Set dialog layout.")));
    EXPECT_GE(quick->width(), 300);
    EXPECT_GE(quick->height(), 200);
    EXPECT_EQ(quick->minimumSize(), quick->maximumSize());
    EXPECT_TRUE(frame->evaluateJavaScript("JSObject.SLOT_isOfflineDialog()").toBool());
    EXPECT_EQ(frame->evaluateJavaScript("JSObject.SLOT_loadAppSetting('language')").toString(), "fi");
    EXPECT_EQ(frame->evaluateJavaScript("JSObject.SLOT_loadAppSetting('apploginapikey')").toString(), "");
    frame->evaluateJavaScript("JSObject.SLOT_copyToClipboard('copied from the dialog')");
    EXPECT_EQ(QGuiApplication::clipboard()->text(QClipboard::Clipboard), "copied from the dialog");

    frame->evaluateJavaScript("$('#button_yes').click()");
    EXPECT_EQ(main.page()->mainFrame()->evaluateJavaScript("window.answer").toString(), "button_yes");
    EXPECT_FALSE(quick->isVisible());
    VantorLib::Common::setSettingsValue("language", "");
}

// Online, the dialog's base is "<contenturl>/ui/"; a page the dialog is
// sent to anywhere else finds no JSObject.
TEST_F(ViewerTest, quick_dialog_online_and_a_page_elsewhere_without_the_bridge)
{
    PageServer server;
    server.addPage("/elsewhere.html",
                   "<html><body><script>document.title = typeof JSObject;</script></body></html>");
    const QString content = "<html><body><div id=\"mainpage\" style=\"width:320px;height:210px\">hi</div>"
                            "<script>document.title = typeof JSObject; JSObject.SLOT_quickDlgReady();</script>"
                            "</body></html>";
    viewer.SLOT_showQuickDialog(SyncDialog, PromptDialog, content, "");
    WebView* quick = viewer.quickView();
    ASSERT_TRUE(waitUntilShown(quick));
    QWebFrame* frame = quick->page()->mainFrame();
    EXPECT_EQ(frame->url(), QUrl(VantorLib::Common::getSettingsValue("contenturl") + "/ui/"));
    EXPECT_EQ(frame->title(), "object");
    EXPECT_FALSE(viewer.SLOT_isOfflineDialog());

    // The second dialog sends itself elsewhere once it has loaded.
    LogCapture log;
    const QUrl elsewhere = server.url("/elsewhere.html");
    const QString leave = "<html><body><script>window.addEventListener('load', function () { location.href = '" +
                          elsewhere.toString() + "'; });</script></body></html>";
    ASSERT_TRUE(navigateAndWait(quick, elsewhere, [&] { viewer.SLOT_showQuickDialog(SyncDialog, PromptDialog, leave, ""); }));
    EXPECT_EQ(frame->title(), "undefined");
    EXPECT_EQ(log.messages().filter("it does not get JSObject.").size(), 1);
}

// A host whose certificate is not trusted shows nothing in the quick dialog.
TEST_F(ViewerTest, quick_dialog_never_accepts_a_certificate_error)
{
    StandinProcess standins;
    ASSERT_TRUE(standins.start({"--tls"})) << standins.error().toStdString();
    const QString address = standins.value("contenturl") + "/ui/quickhelp.html";
    ASSERT_TRUE(address.startsWith("https://"));

    viewer.SLOT_showQuickDialog(SyncDialog, QuickHelpDialog, "<html><body></body></html>", "");
    WebView* quick = viewer.quickView();
    LogCapture log;
    EXPECT_FALSE(loadAndWait(quick, QUrl(address)));
    EXPECT_EQ(log.messages().filter(QRegularExpression("^Certificate not trusted for 127\\.0\\.0\\.1 ")).size(), 1);
    EXPECT_EQ(quick->page()->mainFrame()->evaluateJavaScript("typeof JSObject").toString(), "undefined");
}
