/*
 * Checks the compiled Qt resource collection under ":/resources": the files it holds, each listed
 * image's pixel size, the paths opened directly, the two animations' frame counts and
 * distinctness, and the translation languages. images() and kLanguages feed expectedTree(). The
 * collection test compares that tree in both directions against a walk of the resources, and
 * images() also drives the size test. Every test reads the one registered collection.
 */
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QImage>
#include <QRegularExpression>
#include <QSet>
#include <gtest/gtest.h>

#include "support/qt/QtPrinters.h"

// Declared here and not through a header; it is the registration function Qt's resource compiler
// generates for this collection, and the first test calls it a second time.
int qInitResources_vantorclientresources();

namespace {

// Kept sorted because the language test sorts the codes it finds and compares whole lists; each of
// the 19 codes adds one translations file in expectedTree().
const QStringList kLanguages = {"cs", "da", "de", "en", "es", "fi", "fr", "id", "it", "ja",
                                "ko", "nl", "no", "pl", "pt", "ru", "sv", "tr", "zh_CN"};

// One expected image: name is relative to img/ and is a raw pointer, so its text must outlive
// every copy of the list.
struct Image {
    const char* name;
    int width;
    int height;
};

// Every image of the tree with its size in pixels (the two icon containers apart).
QList<Image> images()
{
    QList<Image> list = {
        {"corvane.png", 128, 128},        {"corvane_16.png", 16, 16},        {"kelvo_logo.png", 113, 50},
        {"generic.png", 136, 136},        {"comp.png", 180, 108},            {"usb1_unplugged.png", 40, 20},
        {"usb1_plugged.png", 40, 20},     {"usb2_unplugged.png", 60, 20},    {"usb2_plugged.png", 60, 20},
        {"usb_wire.png", 50, 20},         {"butt-settings_norm.png", 30, 30}, {"butt-settings_hit.png", 30, 30},
        {"butt-q_norm.png", 30, 30},      {"butt-q_hit.png", 30, 30},        {"chkboxcheck.png", 12, 12},
        {"radiocheck.png", 12, 12},       {"dd_blk.png", 39, 30},            {"dd_wht.png", 39, 30},
        {"dd_wht_on.png", 44, 34},        {"state_syncok_32.png", 32, 31},   {"state_syncerror_32.png", 32, 31},
        {"state_syncinfo_32.png", 32, 31}, {"butt-i_norm.png", 30, 30},      {"butt-i_hit.png", 30, 30},
        {"quickhelp.png", 12, 12},        {"quickhelp_on.png", 12, 12},      {"connect_device.png", 373, 150},
        {"connected_device.png", 373, 150}, {"state_syncok_16.png", 16, 16}, {"state_syncerror_16.png", 16, 16},
        {"state_syncinfo_16.png", 16, 16},
    };
    // Static so the generated byte arrays outlive the returned list, whose entries keep only raw
    // pointers into them; each call to images() appends a further 26 names.
    static QList<QByteArray> names;  // keeps the generated names alive
    // Ten frames of each sync animation, numbered from 0: the 32-pixel frames are 32 by 31 like
    // the other 32-pixel state icons, and the 16-pixel ones are 16 by 16.
    for (int n = 0; n < 10; ++n) {
        names.append(QByteArray("state_syncon_32_") + QByteArray::number(n) + ".png");
        list.append({names.last().constData(), 32, 31});
        names.append(QByteArray("state_syncon_16_") + QByteArray::number(n) + ".png");
        list.append({names.last().constData(), 16, 16});
    }
    // The six waiting frames sit in the img/waiting/ subfolder, so their names carry that folder.
    for (int n = 0; n < 6; ++n) {
        names.append(QByteArray("waiting/waiting_") + QByteArray::number(n) + ".png");
        list.append({names.last().constData(), 20, 20});
    }
    return list;
}

QSet<QString> expectedTree()
{
    // The two icon containers are listed only here, so the size test never loads them as images.
    QSet<QString> tree = {"ui/index.html", "ui/progress.html", "ui/devicelist.html", "ui/settings.html",
                          "ui/quickhelp.html", "run.js", "common.js", "endpoint.js", "lib/jquery-2.0.3.min.js",
                          "ui/css/styles.css", "ui/css/fonts.css", "ui/css/fonts_asia.css", "ui/css/fonts_mav.css",
                          "img/corvane.icns", "img/corvane.ico"};
    for (const QString& code : kLanguages)
        tree.insert("tr/translations_" + code + ".json");
    for (const char* ext : {"otf", "ttf", "eot", "woff", "svg", "css"})
        tree.insert(QString("ui/css/webfonts/nimbus-sans-novus-cond-bold.") + ext);
    for (const Image& image : images())
        tree.insert(QString("img/") + image.name);
    // 15 fixed entries + 19 translations + 6 font files + 57 images (31 listed plus 26 generated)
    // = 97, the size the collection test checks; a duplicate name would silently shrink the set.
    return tree;
}

// The native animations' frame rule: frame n of ":/resources/img/<name>.png"
// is "<name>_<n>.png", counted from 0 until one is missing.
int animationFrames(const QString& still)
{
    // ":/resources/img/state_syncon_32.png" becomes "state_syncon_32.png" here and
    // "state_syncon_32" after the next line.
    QString name = still.mid(QString(":/resources/img/").size());
    // A .gif still is accepted too, but frames are always looked for as .png.
    name.remove(QRegularExpression("\\.(gif|png)$"));
    int n = 0;
    // Stops at the first gap, so frames after a missing one are never counted; with no frame 0 the
    // result is 0.
    while (QFile::exists(":/resources/img/" + name + "_" + QString::number(n) + ".png"))
        ++n;
    return n;
}

QStringList sorted(const QSet<QString>& set)
{
    // QSet order is unspecified; sorting gives the failure messages a stable order.
    QStringList list = set.values();
    list.sort();
    return list;
}

}  // namespace

TEST(resource_tree_test, registering_again_changes_nothing)
{
    // The call returns 1 and the files still resolve, so registering again leaves the tree as it
    // was.
    EXPECT_EQ(qInitResources_vantorclientresources(), 1);
    EXPECT_TRUE(QFile::exists(":/resources/ui/index.html"));
}

TEST(resource_tree_test, collection_holds_exactly_the_web_ui_tree)
{
    QSet<QString> found;
    // Walks files only, into every subfolder; each path is stored without the ":/resources/"
    // prefix so it matches expectedTree()'s relative names.
    QDirIterator it(":/resources", QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        found.insert(it.next().mid(QString(":/resources/").size()));
    // The services library's own collection shares the namespace.
    found.remove("config.xml");
    found.remove("hosts.conf");
    const QSet<QString> expected = expectedTree();
    // Checks the expected list itself, so an entry dropped or duplicated in the list cannot go
    // unnoticed when both set differences come out empty.
    EXPECT_EQ(expected.size(), 97);
    // Extra files and missing files are reported apart, each with its own message.
    EXPECT_EQ(sorted(found - expected), QStringList()) << "files that do not belong to the tree";
    EXPECT_EQ(sorted(expected - found), QStringList()) << "files missing from the collection";
}

TEST(resource_tree_test, every_image_has_its_size)
{
    for (const Image& image : images()) {
        // Loading through QImage also proves the file decodes; a null image fails both checks for
        // that name.
        const QImage loaded(QString(":/resources/img/") + image.name);
        EXPECT_FALSE(loaded.isNull()) << image.name;
        EXPECT_EQ(loaded.size(), QSize(image.width, image.height)) << image.name;
    }
}

TEST(resource_tree_test, native_paths_resolve_and_animations_have_their_frames)
{
    for (const char* path : {":/resources/img/corvane.png", ":/resources/img/state_syncok_32.png",
                             ":/resources/img/state_syncerror_32.png", ":/resources/img/state_syncinfo_32.png",
                             ":/resources/ui/index.html", ":/resources/ui/quickhelp.html",
                             ":/resources/tr/translations_en.json"})
        EXPECT_TRUE(QFile::exists(path)) << path;
    // The animation is carried only as numbered frames; animationFrames() derives their names from
    // this absent still.
    EXPECT_FALSE(QFile::exists(":/resources/img/state_syncon_32.png")) << "the animation's still is not carried";
    EXPECT_EQ(animationFrames(":/resources/img/state_syncon_32.png"), 10);
    // The still's path keeps the subfolder, so frames are looked up as
    // img/waiting/waiting_<n>.png.
    EXPECT_EQ(animationFrames(":/resources/img/waiting/waiting.png"), 6);
}

TEST(resource_tree_test, animation_frames_differ_from_each_other)
{
    for (const QString& base : {QString(":/resources/img/state_syncon_32_%1.png"),
                                QString(":/resources/img/waiting/waiting_%1.png")}) {
        // The frame count is chosen from the path and matches the counts the previous test
        // asserts.
        const int frames = base.contains("waiting") ? 6 : 10;
        QSet<QByteArray> distinct;
        for (int n = 0; n < frames; ++n) {
            QFile file(base.arg(n));
            ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << base.arg(n).toStdString();
            const QImage image = QImage::fromData(file.readAll());
            // Compares decoded pixels, not file bytes, so two files that encode the same picture
            // differently count as one.
            distinct.insert(QByteArray(reinterpret_cast<const char*>(image.constBits()), int(image.sizeInBytes())));
        }
        // Any two identical frames leave the set smaller than the frame count.
        EXPECT_EQ(distinct.size(), frames) << base.toStdString();
    }
}

TEST(resource_tree_test, language_list_has_nineteen_codes)
{
    QStringList codes;
    for (const QString& file : QDir(":/resources/tr").entryList({"*.json"}, QDir::Files)) {
        const QRegularExpressionMatch m = QRegularExpression("^translations_(.+)\\.json$").match(file);
        // A .json name outside the translations_<code>.json pattern counts as "en", so it would
        // show up as a second "en" in the comparison.
        codes.append(m.hasMatch() ? m.captured(1) : QStringLiteral("en"));
    }
    codes.sort();
    EXPECT_EQ(codes, kLanguages);
}
