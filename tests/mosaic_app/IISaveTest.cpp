// Saving the mosaic: the accessory's values, the writer for each type (read back), the save
// panel's road and the unsaved-changes question.
#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>
#include <optional>

#include "Alerts.h"
#include "IIMosaicSaver.h"
#include "IISaveViewController.h"
#include "ImageReader.h"
#include "Panels.h"
#include "Strings.h"
#include "WaitFor.h"

using namespace peltrane;

namespace {

// Opaque red on the left half, fully transparent (masked) on the right.
QImage maskedMosaic(int w = 40, int h = 30) {
    QImage image(w, h, QImage::Format_ARGB32);
    // A new QImage holds undefined pixels, so the right half has to be cleared explicitly; the
    // loop below paints only x < w / 2.
    image.fill(Qt::transparent);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w / 2; ++x) image.setPixelColor(x, y, QColor(200, 30, 40));
    return image;
}

std::string local(const QString& path) {
    return QFile::encodeName(path).toStdString();
}

// Gives up to n first bytes, or nothing when the file can't be opened, so a missing file shows up
// as a failed comparison with the expected signature.
QByteArray head(const QString& path, int n) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.read(n) : QByteArray();
}

}  // namespace

// The tab index follows the type: 0 for PNG, 1 for JPEG, 2 for TIFF. Type, quality and compression
// are all moved away from their defaults first, so that reset() has something to put back.
TEST(IISaveViewController, StartsAndResetsToPng) {
    IISaveViewController save;
    EXPECT_EQ(save.saveType(), QStringLiteral("public.png"));
    save.setSaveType(QStringLiteral("public.jpeg"));
    save.setSaveQuality(0.4);
    EXPECT_EQ(save.saveTab(), 1);
    save.setSaveType(QStringLiteral("public.tiff"));
    save.setSaveCompression(5);
    EXPECT_EQ(save.saveTab(), 2);
    save.reset();
    EXPECT_EQ(save.saveType(), QStringLiteral("public.png"));
    EXPECT_EQ(save.saveTab(), 0);
    EXPECT_DOUBLE_EQ(save.saveQuality(), 0.9);
    EXPECT_EQ(save.saveCompression(), 1);
    // Stops the test before the index 2 below would read past a shorter list.
    ASSERT_EQ(IISaveViewController::saveTypes().size(), 3u);
    EXPECT_EQ(IISaveViewController::saveTypes()[2].localized, QStringLiteral("TIFF"));
}

TEST(IISaveViewController, CompressionAndQualityAreChecked) {
    IISaveViewController save;
    // Only 1, 5 and 32773 are kept; other values read as 1. The 7 comes right after 32773, which
    // shows that a refused value goes back to 1 and doesn't leave the previous one in place.
    const std::pair<int, int> compressions[] = {{1, 1}, {5, 5},  {32773, 32773}, {7, 1},
                                                {0, 1}, {-5, 1}, {32774, 1}};
    for (auto [given, read] : compressions) {
        save.setSaveCompression(given);
        EXPECT_EQ(save.saveCompression(), read) << given;
        // The options handed to the writer must carry the checked value, not the one given.
        EXPECT_EQ(save.writeOptions().tiffCompression, read) << given;
    }
    // Quality is limited to the range 0 to 1, so -1 becomes 0 and 3 becomes 1, unlike a bad
    // compression, which falls back to its default.
    const std::pair<double, double> qualities[] = {{0.5, 0.5}, {-1, 0}, {3, 1}, {1, 1}};
    for (auto [given, kept] : qualities) {
        save.setSaveQuality(given);
        EXPECT_DOUBLE_EQ(save.saveQuality(), kept) << given;
    }
}

TEST(IISaveViewController, AccessoryFollowsTheValues) {
    IISaveViewController save;
    // The view is fetched before the type changes, so the tab has to follow a later change and not
    // only start out right.
    QWidget* view = save.view();
    ASSERT_NE(view, nullptr);
    save.setSaveType(QStringLiteral("public.tiff"));
    auto* tabs = view->findChild<QStackedWidget*>();
    ASSERT_NE(tabs, nullptr);
    EXPECT_EQ(tabs->currentIndex(), 2);
}

// Writes one masked picture in each type and compression and checks signature, size, resolution,
// colour and mask on the file read back.
TEST(IIWriteMosaic, EachTypeReadsBack) {
    QTemporaryDir dir;
    const QImage mosaic = maskedMosaic();
    struct Case {
        const char* name;
        IIWriteOptions options;
        QByteArray magic;
    };
    // Each options triple is type, quality and TIFF compression. The last row passes 7 straight to
    // the writer, without the check in the save controller, and must still give a readable file.
    const Case cases[] = {
        {"m.png", {QStringLiteral("public.png"), 0.9, 1}, QByteArray("\x89PNG", 4)},
        {"m.jpg", {QStringLiteral("public.jpeg"), 0.5, 1}, QByteArray("\xFF\xD8", 2)},
        {"m1.tif", {QStringLiteral("public.tiff"), 0.9, 1}, QByteArray("II", 2)},
        {"m5.tif", {QStringLiteral("public.tiff"), 0.9, 5}, QByteArray("II", 2)},
        {"m32773.tif", {QStringLiteral("public.tiff"), 0.9, 32773}, QByteArray("II", 2)},
        {"m7.tif", {QStringLiteral("public.tiff"), 0.9, 7}, QByteArray("II", 2)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir.filePath(QString::fromLatin1(c.name));
        ASSERT_TRUE(IIWriteMosaic(mosaic, path, c.options));
        const QByteArray magic = head(path, c.magic.size());
        // A TIFF file may start with II or MM, depending on its byte order. The II in the table
        // therefore only marks the case as TIFF.
        if (c.magic == "II") {
            EXPECT_TRUE(magic == "II" || magic == "MM");
        } else {
            EXPECT_EQ(magic, c.magic);
        }
        const auto read = imageio::ReadImageRgba(local(path));
        ASSERT_TRUE(read.Ok()) << read.error.message;
        EXPECT_EQ(read.image.width, 40);
        EXPECT_EQ(read.image.height, 30);
        // Each of the files has to state 72 dpi, whatever its type.
        EXPECT_DOUBLE_EQ(read.properties.dpiX, 72.0);
        // The colours meet at x = 20. Points 5 and 35 lie well away from that edge, where JPEG
        // compression mixes neighbouring pixels; the tolerance of 6 allows for the remaining loss
        // at quality 0.5.
        const uint8_t* left = read.image.At(5, 10);
        const uint8_t* right = read.image.At(35, 10);
        EXPECT_NEAR(left[0], 200, 6);
        EXPECT_NEAR(left[1], 30, 6);
        if (c.options.type == QStringLiteral("public.png")) {
            EXPECT_EQ(left[3], 255);
            EXPECT_EQ(right[3], 0);  // the mask stays transparent
        } else {
            // No alpha in the file: masked areas come out white, never black.
            for (int ch = 0; ch < 3; ++ch) EXPECT_GE(right[ch], 250);
        }
    }
    // Nothing to write, or nowhere to write it.
    EXPECT_FALSE(IIWriteMosaic(QImage(), dir.filePath(QStringLiteral("none.png")), {}));
    // The writer doesn't create missing folders on the way; it reports false.
    EXPECT_FALSE(IIWriteMosaic(mosaic, dir.filePath(QStringLiteral("no/such/dir/x.png")), {}));
}

// A single flat colour compresses very well, so both compressed files must come out under a
// quarter of the size written with value 1. A writer that ignored the setting would give three
// files of about the same size and fail.
TEST(IIWriteMosaic, TiffCompressionsDiffer) {
    QTemporaryDir dir;
    QImage flat(200, 200, QImage::Format_ARGB32);
    flat.fill(QColor(128, 128, 128));
    qint64 sizes[3] = {};
    const int tags[3] = {1, 5, 32773};
    for (int i = 0; i < 3; ++i) {
        const QString path = dir.filePath(QStringLiteral("t%1.tif").arg(tags[i]));
        ASSERT_TRUE(IIWriteMosaic(flat, path, {QStringLiteral("public.tiff"), 0.9, tags[i]}));
        sizes[i] = QFileInfo(path).size();
    }
    EXPECT_LT(sizes[1], sizes[0] / 4);
    EXPECT_LT(sizes[2], sizes[0] / 4);
}

// Runs the save panel with scripted answers and compares the reported result, the file and the
// alerts. The filter is the index of the chosen type, 0 for PNG and 1 for JPEG, and it decides the
// format even when the typed name says otherwise.
TEST(IISaveMosaicAs, WritesTheChosenTypeAndMarksNothingOnCancel) {
    QTemporaryDir dir;
    platform::ScriptedPanels panels;
    platform::ScriptedAlerts alerts;
    IISaveViewController save;
    save.setSaveType(QStringLiteral("public.jpeg"));
    const QImage mosaic = maskedMosaic();

    struct Case {
        bool choose;
        QString name;
        int filter;
        IISaveResult result;
        QByteArray magic;
    };
    const Case cases[] = {
        {false, {}, -1, IISaveResult::Cancelled, {}},
        {true, QStringLiteral("a.png"), 0, IISaveResult::Written, QByteArray("\x89PNG", 4)},
        {true, QStringLiteral("b.jpg"), 1, IISaveResult::Written, QByteArray("\xFF\xD8", 2)},
        // The panel puts the chosen type's extension on the name: c.png holds PNG.
        {true, QStringLiteral("c.jpeg"), 0, IISaveResult::Written, QByteArray("\x89PNG", 4)},
        {true, QStringLiteral("no/such/d.png"), 0, IISaveResult::Failed, {}},
        // A bare name gets the chosen type's extension.
        {true, QStringLiteral("e"), 1, IISaveResult::Written, QByteArray("\xFF\xD8", 2)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        // The alerts object lives through all the passes. Without this, the alert of the failed
        // write would still be counted in the pass after it.
        alerts.clear();
        if (c.choose) {
            panels.choose({dir.filePath(c.name)}, c.filter);
        } else {
            panels.cancel();
        }
        // Stays empty until the callback runs, which tells "no answer yet" from each of the
        // results. The callback writes to this local, so the pass has to wait for it before
        // leaving the scope.
        std::optional<IISaveResult> got;
        IISaveMosaicAs(nullptr, &save, mosaic, [&got](IISaveResult r) { got = r; });
        ASSERT_TRUE(uitest::waitFor([&got] { return got.has_value(); }));
        EXPECT_EQ(*got, c.result);
        // Every panel starts from PNG and offers the three types.
        EXPECT_EQ(panels.last().filters.size(), 3u);
        EXPECT_EQ(panels.last().kind, platform::PanelRequest::Kind::Save);
        if (c.result == IISaveResult::Written) {
            // The name expected on disk: e gains .jpg, c.jpeg becomes c.png, and the others
            // already have the right extension.
            const QString written = c.name == QStringLiteral("e")        ? QStringLiteral("e.jpg")
                                    : c.name == QStringLiteral("c.jpeg") ? QStringLiteral("c.png")
                                                                         : c.name;
            EXPECT_EQ(head(dir.filePath(written), c.magic.size()), c.magic);
        }
        // Only a failed write tells the user something; cancelling is silent.
        EXPECT_EQ(alerts.count(), c.result == IISaveResult::Failed ? 1 : 0);
    }
}

TEST(IISaveMosaicAs, TheFileWrittenIsTheOneThePanelNamed) {
    // The panel asks about replacing the file it names, with the chosen type's extension on;
    // what it answers is what is written, and nothing else is touched.
    QTemporaryDir dir;
    IISaveViewController save;
    struct Case {
        const char* typed;
        int filter;
        const char* written;
        QByteArray magic;
    };
    // An extension of another type is replaced, so beach.jpg saved as PNG becomes beach.png. One
    // that already fits is kept: beach.tif stays .tif, while the bare name gets .tiff. In that
    // last row none of the three prepared files may change.
    const Case cases[] = {
        {"beach", 0, "beach.png", QByteArray("\x89PNG", 4)},
        {"beach.jpg", 0, "beach.png", QByteArray("\x89PNG", 4)},
        {"beach.png", 1, "beach.jpg", QByteArray("\xFF\xD8", 2)},
        {"beach.tif", 2, "beach.tif", QByteArray("II", 2)},
        {"beach", 2, "beach.tiff", QByteArray("II", 2)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        // The files are filled again in each pass, because the pass before may have replaced one.
        // The text matches none of the signatures, so finding a signature later proves that the
        // file was overwritten.
        for (const char* name : {"beach.png", "beach.jpg", "beach.tif"}) {
            QFile f(dir.filePath(QString::fromLatin1(name)));
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write("keep");
        }
        platform::ScriptedPanels panels;
        platform::ScriptedAlerts alerts;
        panels.choose({dir.filePath(QString::fromLatin1(c.typed))}, c.filter);
        std::optional<IISaveResult> got;
        IISaveMosaicAs(nullptr, &save, maskedMosaic(), [&got](IISaveResult r) { got = r; });
        ASSERT_TRUE(uitest::waitFor([&got] { return got.has_value(); }));
        EXPECT_EQ(*got, IISaveResult::Written);
        EXPECT_EQ(alerts.count(), 0) << "the panel asked already";
        EXPECT_EQ(head(dir.filePath(QString::fromLatin1(c.written)), c.magic.size()), c.magic);
        for (const char* name : {"beach.png", "beach.jpg", "beach.tif"}) {
            if (QString::fromLatin1(name) != QString::fromLatin1(c.written)) {
                EXPECT_EQ(head(dir.filePath(QString::fromLatin1(name)), 4), QByteArray("keep"))
                    << name;
            }
        }
        // The bare name must not be left behind as a file next to the one with the extension.
        EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("beach"))));
    }
}

// Walks through the three buttons of the question and the outcome of the panel that Save opens,
// and checks which answer reaches the caller and whether a file was written.
TEST(IIAskUnsaved, AnswersFollowTheButtons) {
    QTemporaryDir dir;
    // The question and its buttons take their texts from this table, and the comparisons below
    // need them to be known.
    platform::Strings::setTable({{"IDS_SAVE", "Save"},
                                 {"IDS_CANCEL", "Cancel"},
                                 {"IDS_DONT_SAVE", "Don't Save"},
                                 {"IDS_SAVE_WARNING", "Do you want to save the mosaic?"}});
    IISaveViewController save;
    const QImage mosaic = maskedMosaic();
    struct Case {
        int button;
        bool panelOk;
        IIUnsavedAnswer answer;
    };
    // Buttons count from 0: Save, Cancel, Don't Save. In the second row Save is pressed but the
    // panel gives no file, which must count as Stay, or the mosaic would be lost without having
    // been saved.
    const Case cases[] = {
        {0, true, IIUnsavedAnswer::Saved},
        {0, false, IIUnsavedAnswer::Stay},
        {1, false, IIUnsavedAnswer::Stay},
        {2, false, IIUnsavedAnswer::Discarded},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(n);
        platform::ScriptedPanels panels;
        platform::ScriptedAlerts alerts;
        alerts.answer(c.button);
        // The counter moves on here, so each pass has its own file name, q0.png to q3.png, and
        // can't find a file written by an earlier one.
        const QString path = dir.filePath(QStringLiteral("q%1.png").arg(n++));
        if (c.panelOk) panels.choose({path}, 0);
        std::optional<IIUnsavedAnswer> got;
        IIAskUnsaved(nullptr, &save, mosaic, [&got](IIUnsavedAnswer a) { got = a; });
        ASSERT_TRUE(uitest::waitFor([&got] { return got.has_value(); }));
        EXPECT_EQ(*got, c.answer);
        ASSERT_EQ(alerts.count(), 1);
        EXPECT_EQ(alerts.last().message, QStringLiteral("Do you want to save the mosaic?"));
        EXPECT_EQ(alerts.last().buttons,
                  (QStringList{QStringLiteral("Save"), QStringLiteral("Cancel"),
                               QStringLiteral("Don't Save")}));
        EXPECT_EQ(QFileInfo::exists(path), c.answer == IIUnsavedAnswer::Saved);
    }
    platform::Strings::clear();
}

// The callback receives true when the page may be left. Without unsaved changes it must get true
// with no question at all; otherwise Cancel gives false and Don't Save gives true.
TEST(IILeaveMosaic, BackAsksOnlyWithAnUnsavedMosaic) {
    IISaveViewController save;
    const QImage mosaic = maskedMosaic();
    struct Case {
        bool unsaved;
        int button;  // -1: no question expected
        bool leave;
    };
    const Case cases[] = {{false, -1, true}, {true, 1, false}, {true, 2, true}};
    for (const Case& c : cases) {
        platform::ScriptedAlerts alerts;
        platform::ScriptedPanels panels;
        // With -1 no answer is scripted, and the count below confirms that no question was put.
        if (c.button >= 0) alerts.answer(c.button);
        std::optional<bool> left;
        IILeaveMosaic(nullptr, &save, mosaic, c.unsaved, [&left](bool l) { left = l; });
        ASSERT_TRUE(uitest::waitFor([&left] { return left.has_value(); }));
        EXPECT_EQ(*left, c.leave);
        EXPECT_EQ(alerts.count(), c.button >= 0 ? 1 : 0);
    }
}
