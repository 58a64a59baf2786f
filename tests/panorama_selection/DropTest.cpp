// Files dropped on the grid: only photos from outside the program, and a drop answers only
// when it took something.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>

#include "APImageBrowserView.h"
#include "SelectionFixture.h"

using namespace selectiontest;

namespace {

// One row of the drop table: the files put into the drag, whether the drop event must end up
// accepted, and the titles that must follow the already listed photo in the grid.
struct DropCase {
    const char* name;
    QStringList files;  // names in the fixture folder, "http:" for a remote address
    bool accepted;
    QStringList imported;
};

// googletest finds this through the namespace of DropCase and prints the case name in a failure
// instead of the object's bytes.
void PrintTo(const DropCase& c, std::ostream* os) {
    *os << c.name;
}

class GridDrops : public SelectionTest, public ::testing::WithParamInterface<DropCase> {
  protected:
    // The numbers rise from listed.jpg to b.jpg, which fixes the capture order, so listed.jpg
    // stays first whatever is dropped after it.
    void makeFiles() {
        jpeg("listed.jpg", 0);
        jpeg("a.jpg", 1);
        jpeg("b.jpg", 2);
        WritePng(path("shot.png"), 20, 20);
        WriteText(path("notes.txt"), "text");
        QDir(dir_.path()).mkdir("folder");
    }
    // The caller owns the returned object. Each name becomes a local URL in the fixture folder,
    // except "http:", which becomes a remote one.
    QMimeData* mime(const QStringList& files) {
        auto* data = new QMimeData;
        QList<QUrl> urls;
        for (const QString& f : files)
            urls << (f == "http:" ? QUrl("http://example.invalid/photo.jpg")
                                  : QUrl::fromLocalFile(path(f)));
        data->setUrls(urls);
        return data;
    }
};

}  // namespace

TEST_P(GridDrops, OnlyPhotosFromOutsideAreTaken) {
    const DropCase& c = GetParam();
    makeFiles();
    APMediaSelectionViewController page;
    // Gives the page one photo beforehand, so that OnlyListedPhotos drops a duplicate.
    ASSERT_TRUE(importAndWait(page, {path("listed.jpg")}));
    QWidget* target = page.photoBrowserView()->viewport();
    std::unique_ptr<QMimeData> data(mime(c.files));

    QDragEnterEvent enter(QPoint(20, 20), Qt::CopyAction, data.get(), Qt::LeftButton,
                          Qt::NoModifier);
    QCoreApplication::sendEvent(target, &enter);
    QDropEvent drop(QPointF(20, 20), Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
    // Cleared before sending, so a true afterwards was set while the event was delivered.
    drop.setAccepted(false);
    QCoreApplication::sendEvent(target, &drop);
    EXPECT_EQ(drop.isAccepted(), c.accepted);
    // The import runs on after the event returns, so the titles are complete only once loading
    // ends.
    ASSERT_TRUE(uitest::waitFor([&] { return !page.isLoading(); }));
    // mid(1) skips listed.jpg. Dropping b.jpg, notes.txt, a.jpg leaves a.jpg, b.jpg: the text is
    // passed over and the rest is in capture order.
    EXPECT_EQ(titles(page).mid(1), c.imported);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, GridDrops,
    ::testing::Values(
        DropCase{"JpegsAndText", {"b.jpg", "notes.txt", "a.jpg"}, true, {"a.jpg", "b.jpg"}},
        DropCase{"JpegAndFolder", {"folder", "a.jpg"}, true, {"a.jpg"}},
        DropCase{"OnlyPng", {"shot.png"}, false, {}},
        DropCase{"OnlyText", {"notes.txt"}, false, {}},
        DropCase{"OnlyFolder", {"folder"}, false, {}},
        DropCase{"RemoteAddress", {"http:"}, false, {}},
        DropCase{"OnlyListedPhotos", {"listed.jpg"}, false, {}}),
    [](const ::testing::TestParamInfo<DropCase>& param) { return param.param.name; });

TEST_F(SelectionTest, ADragStartedInsideTheProgramIsRefused) {
    jpeg("a.jpg", 1);
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(path("a.jpg"))});
    EXPECT_EQ(APImageBrowserView::acceptedDropPaths(&data, nullptr), QStringList({path("a.jpg")}));
    QObject insideSource;
    // The same data passed with a null source just above, so the source object alone causes the
    // refusal.
    EXPECT_TRUE(APImageBrowserView::acceptedDropPaths(&data, &insideSource).isEmpty());
    // A path given as plain text carries no URLs and so yields nothing.
    QMimeData text;
    text.setText(path("a.jpg"));
    EXPECT_TRUE(APImageBrowserView::acceptedDropPaths(&text, nullptr).isEmpty());
}
