// What the page hands over and its controls: selection, Next, style buttons, zoom, group box,
// removal.
#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QFile>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QSlider>
#include <QTest>

#include "APImageBrowserModel.h"
#include "APImageBrowserView.h"
#include "APSettings.h"
#include "Notifications.h"
#include "SLStateButton.h"
#include "SelectionFixture.h"
#include "UserDefaults.h"

using namespace selectiontest;

namespace {

// Adds a page filled with four known photos and a helper that cuts paths down to file names, since
// the fixture folder differs from run to run.
class PageHandover : public SelectionTest {
  protected:
    // Four photos p1..p4 in capture order, of different sizes.
    void loadFour(APMediaSelectionViewController& page) {
        // The files are handed over out of order. The second argument of jpeg sets the capture
        // order, and the last two give each photo its own size, so that a size paired with the
        // wrong path shows up.
        ASSERT_TRUE(importAndWait(page, {jpeg("p3.jpg", 30, 80, 60), jpeg("p1.jpg", 10, 64, 48),
                                         jpeg("p4.jpg", 40, 48, 64), jpeg("p2.jpg", 20, 72, 48)}));
        ASSERT_EQ(titles(page), QStringList({"p1.jpg", "p2.jpg", "p3.jpg", "p4.jpg"}));
    }
    static QStringList names(const QStringList& paths) {
        QStringList out;
        for (const QString& p : paths) out << QFileInfo(p).fileName();
        return out;
    }
};

// Counts the stitch requests the page posts.
struct StitchRequests {
    // Identifies this registration. The callback captures this, so the counter must stay where it
    // was built; the QObject member already rules out copies.
    QObject observer;
    int count = 0;
    StitchRequests() {
        platform::Notifications::center().addObserver(&observer, platform::kStitchingNotification,
                                                      [this](const platform::Notification& n) {
                                                          // The request carries no sender object, and a
                                                          // listener must not count on one.
                                                          EXPECT_EQ(n.object, nullptr);
                                                          ++count;
                                                      });
    }
};

}  // namespace

TEST_F(PageHandover, SelectedPhotosComeInGridOrderWithTheirSizes) {
    APMediaSelectionViewController page;
    loadFour(page);
    // The rows are added one by one in the order 3, 0, 2, as true extends the selection. The
    // result must still come in grid order.
    for (int row : {3, 0, 2}) page.setSelectionIndexes({row}, true);
    EXPECT_EQ(page.getSelectionIndexes(), QList<int>({0, 2, 3}));
    QStringList paths;
    std::vector<QSize> sizes;
    QString why;
    ASSERT_TRUE(page.getSelectedPhotos(paths, sizes, &why));
    EXPECT_EQ(names(paths), QStringList({"p1.jpg", "p3.jpg", "p4.jpg"}));
    // sizes runs parallel to paths: entry 1 belongs to p3.jpg, which was written as 80 by 60.
    EXPECT_EQ(sizes, std::vector<QSize>({{64, 48}, {80, 60}, {48, 64}}));
    EXPECT_TRUE(why.isEmpty());

    page.setSelectionIndexes({}, false);
    // An empty selection counts as success and empties both lists, which still held three photos.
    // The reason argument may be left out.
    ASSERT_TRUE(page.getSelectedPhotos(paths, sizes));
    EXPECT_TRUE(paths.isEmpty());
    EXPECT_TRUE(sizes.empty());
}

// One way in which a selected photo can be unusable by the time it is handed over.
struct RefusalCase {
    const char* name;
    bool deleteFile;  // else the file is no readable image
    // Identifier of the message expected; its text takes the file name as an argument.
    const char* key;
};

void PrintTo(const RefusalCase& c, std::ostream* os) {
    *os << c.name;
}

// Joins the page helpers with the table, so the body runs once for each kind of refusal.
class PageRefusals : public PageHandover, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(PageRefusals, ASelectedPhotoThatCannotBeStitchedStopsTheHandOverWithItsName) {
    const RefusalCase& c = GetParam();
    const QString good = jpeg("good.jpg", 1);
    const QString bad = path("bad.jpg");
    if (c.deleteFile)
        jpeg("bad.jpg", 2);
    else
        WriteText(bad, "this is no JPEG");
    // Dates the file behind good.jpg, so that bad.jpg is expected at row 1 in both cases.
    SetModified(bad, base().addSecs(120));

    APMediaSelectionViewController page;
    ASSERT_TRUE(importAndWait(page, {good, bad}));
    ASSERT_EQ(titles(page), QStringList({"good.jpg", "bad.jpg"}));
    // Deleted only after the import, so the page already holds a record for a file that is gone.
    if (c.deleteFile) {
        ASSERT_TRUE(QFile::remove(bad));
    }
    page.setSelectionIndexes({0, 1}, false);

    // Marker values: a refused hand-over must leave both lists as they were, not partly filled
    // with the good photo.
    QStringList paths{"untouched"};
    std::vector<QSize> sizes{{1, 1}};
    QString why;
    EXPECT_FALSE(page.getSelectedPhotos(paths, sizes, &why));
    EXPECT_EQ(paths, QStringList({"untouched"}));
    EXPECT_EQ(sizes, std::vector<QSize>({{1, 1}}));
    EXPECT_EQ(why, platform::IDS(c.key).arg("bad.jpg"));
    // Not covered by the comparison above: if the message had no place for an argument, both sides
    // there would be equal and the name would be absent.
    EXPECT_TRUE(why.contains("bad.jpg"));

    // Without that photo the hand-over goes through, though the page was never drawn and so no
    // thumbnail has loaded: the records decide, not the grid.
    page.setSelectionIndexes({0}, false);
    EXPECT_TRUE(page.getSelectedPhotos(paths, sizes, &why));
    EXPECT_EQ(names(paths), QStringList({"good.jpg"}));
}

INSTANTIATE_TEST_SUITE_P(Cases, PageRefusals,
                         ::testing::Values(RefusalCase{"Unreadable", false, "IDS_PHOTO_UNREADABLE"},
                                           RefusalCase{"Deleted", true, "IDS_PHOTO_MISSING"}),
                         [](const ::testing::TestParamInfo<RefusalCase>& param) {
                             // The case name becomes part of the test name, so it may hold only
                             // letters, digits and underscores.
                             return param.param.name;
                         });

TEST_F(PageHandover, TheSelectionFollowsItsPhotosWhenAnOlderBatchSortsInFront) {
    APMediaSelectionViewController page;
    ASSERT_TRUE(
        importAndWait(page, {jpeg("mid1.jpg", 50), jpeg("mid2.jpg", 60), jpeg("mid3.jpg", 70)}));
    page.setSelectionIndexes({1, 2}, false);
    // Two older photos sort in front, so the selected rows 1 and 2 must become 3 and 4. A page
    // that kept bare row numbers would now hand over old2.jpg and mid1.jpg.
    ASSERT_TRUE(importAndWait(page, {jpeg("old1.jpg", 1), jpeg("old2.jpg", 2)}));
    ASSERT_EQ(titles(page),
              QStringList({"old1.jpg", "old2.jpg", "mid1.jpg", "mid2.jpg", "mid3.jpg"}));
    EXPECT_EQ(page.getSelectionIndexes(), QList<int>({3, 4}));
    QStringList paths;
    std::vector<QSize> sizes;
    ASSERT_TRUE(page.getSelectedPhotos(paths, sizes));
    EXPECT_EQ(names(paths), QStringList({"mid2.jpg", "mid3.jpg"}));
    // Two photos are still selected after the sort, so Next must not have been switched off along
    // the way.
    EXPECT_TRUE(page.stitchButn()->isEnabled());
}

TEST_F(PageHandover, RemovalTakesTheSelectedPhotosAndLeavesNothingSelectedPastTheEnd) {
    APMediaSelectionViewController page;
    loadFour(page);
    page.setSelectionIndexes({2, 3}, false);
    // Triggers the action directly, which works without opening the menu.
    page.removeMenuItem()->trigger();
    EXPECT_EQ(titles(page), QStringList({"p1.jpg", "p2.jpg"}));
    // The rows that were selected no longer exist, and the selection must not pass to the photos
    // that remain.
    EXPECT_TRUE(page.getSelectionIndexes().isEmpty());
    EXPECT_FALSE(page.stitchButn()->isEnabled());
    // Filled beforehand, so an empty list afterwards shows that the call cleared it.
    QStringList paths{"x"};
    std::vector<QSize> sizes{{1, 1}};
    ASSERT_TRUE(page.getSelectedPhotos(paths, sizes));
    EXPECT_TRUE(paths.isEmpty());

    // Rows past the end select nothing.
    page.setSelectionIndexes({1, 2, 3, 7}, false);
    // Two photos are left, at rows 0 and 1, so of 1, 2, 3 and 7 only 1 can be selected.
    EXPECT_EQ(page.getSelectionIndexes(), QList<int>({1}));
}

TEST_F(PageHandover, RemovalWhileABatchLoadsLeavesTheBatchAlone) {
    APMediaSelectionViewController page;
    loadFour(page);
    page.setSelectionIndexes({0}, false);
    page.importFilesArray({jpeg("new.jpg", 25)});
    // The removal has to fall within the load, or the test would show nothing about the two
    // together.
    ASSERT_TRUE(page.isLoading());
    page.removeSelected();
    // Removal works on photos already in the grid; the file still waiting must stay in the queue.
    EXPECT_EQ(page.pendingFiles().size(), 1);
    ASSERT_TRUE(uitest::waitFor([&] { return !page.isLoading(); }));
    // p1.jpg was at row 0 and is gone. new.jpg has 25 and lands between p2.jpg with 20 and p3.jpg
    // with 30.
    EXPECT_EQ(titles(page), QStringList({"p2.jpg", "new.jpg", "p3.jpg", "p4.jpg"}));
}

// Rows to select, and whether Next must then be enabled. The cases cover none, one, two and three
// photos.
struct NextCase {
    QList<int> selected;
    bool enabled;
};

// Runs the same check for each selection in the table, on a freshly loaded page every time.
class PageNext : public PageHandover, public ::testing::WithParamInterface<NextCase> {};

TEST_P(PageNext, NextIsEnabledFromTwoSelectedPhotosOn) {
    APMediaSelectionViewController page;
    loadFour(page);
    page.setSelectionIndexes(GetParam().selected, false);
    EXPECT_EQ(page.stitchButn()->isEnabled(), GetParam().enabled);
    EXPECT_EQ(page.stitchButn()->text(), platform::IDS("IDS_NEXT"));
    // Registered before the click, since a request posted earlier would not be counted.
    StitchRequests requests;
    page.stitchButn()->click();
    // Qt ignores click() on a disabled button, so none or one selected photo posts nothing and two
    // or more post exactly one request.
    EXPECT_EQ(requests.count, GetParam().enabled ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(Counts, PageNext,
                         ::testing::Values(NextCase{{}, false}, NextCase{{2}, false},
                                           NextCase{{0, 3}, true}, NextCase{{0, 1, 2}, true}));

TEST_F(PageHandover, ReturnPressesNextOnlyWhileThePageShowsAndNextIsEnabled) {
    QWidget window;
    window.resize(900, 600);
    // The page and its sibling are both children of the window, as in a program that swaps pages.
    // The window deletes them.
    auto* page = new APMediaSelectionViewController(&window);
    page->resize(900, 600);
    auto* other = new QWidget(&window);
    other->resize(900, 600);
    other->hide();
    loadFour(*page);
    window.show();
    // Keyboard shortcuts work only in the active window, so the key presses below would prove
    // nothing without this.
    ASSERT_TRUE(uitest::activateWindow(&window));
    StitchRequests requests;

    page->setSelectionIndexes({0}, false);
    // The key goes to the window and not to the page, so the page has to pick it up without being
    // the receiver. With one photo selected, Next is disabled and nothing is posted.
    QTest::keyClick(&window, Qt::Key_Return);
    EXPECT_EQ(requests.count, 0);

    page->setSelectionIndexes({0, 1}, false);
    QTest::keyClick(&window, Qt::Key_Return);
    EXPECT_EQ(requests.count, 1);

    // Another page lies over it and the selection page is hidden: its Next is deaf.
    page->hide();
    // Two photos are still selected and Next is still enabled, so only the hidden page can explain
    // why the count stays at 1.
    other->show();
    QTest::keyClick(&window, Qt::Key_Return);
    // Return and the keypad's Enter are separate key codes, and both must stay without effect
    // here.
    QTest::keyClick(&window, Qt::Key_Enter);
    EXPECT_EQ(requests.count, 1);

    page->show();
    other->hide();
    // The page answers again once shown, and this time to Enter, which had not yet been seen to
    // work.
    QTest::keyClick(&window, Qt::Key_Enter);
    EXPECT_EQ(requests.count, 2);
}

TEST_F(PageHandover, StyleButtonsShowTheGivenStyleAndReportOnlyChanges) {
    APMediaSelectionViewController page;
    QSignalSpy changed(&page, &APMediaSelectionViewController::stitchStyleChanged);
    // The position in this list is the style number, so the order matters: 2 is the tile style and
    // 3 the vertical one.
    const char* tips[] = {"IDS_STITCHSTYLE_H", "IDS_STITCHSTYLE_360", "IDS_STITCHSTYLE_TILE",
                          "IDS_STITCHSTYLE_V"};
    for (int32_t style = 0; style < 4; ++style) {
        auto* button = qobject_cast<SLStateButton*>(page.styleButton(style));
        ASSERT_NE(button, nullptr);
        EXPECT_EQ(button->toolTip(), platform::IDS(tips[style]));
        EXPECT_FALSE(button->toolTip().isEmpty());
        EXPECT_FALSE(button->normalImage().isNull());
        EXPECT_FALSE(button->onImage().isNull());
        // The two pictures must differ, or the style in use could not be told from the others.
        EXPECT_NE(button->normalImage().toImage(), button->onImage().toImage());
    }
    // Styles run from 0 to 3; a number past the end yields null, so callers have to check.
    EXPECT_EQ(page.styleButton(4), nullptr);
    // Collects each checked button, so a comparison also fails when two are on at once or none is.
    auto onButtons = [&] {
        QList<int32_t> on;
        for (int32_t style = 0; style < 4; ++style)
            if (page.styleButton(style)->isChecked()) on << style;
        return on;
    };
    EXPECT_EQ(onButtons(), QList<int32_t>({0}));

    // Setting the style from code moves the buttons but sends no signal; only a click that changes
    // the style does.
    page.setStitchStyle(2);
    EXPECT_EQ(page.stitchStyle(), 2);
    EXPECT_EQ(onButtons(), QList<int32_t>({2}));
    EXPECT_EQ(changed.count(), 0);

    // The one already on sends nothing and stays on.
    page.styleButton(2)->click();
    EXPECT_EQ(onButtons(), QList<int32_t>({2}));
    EXPECT_EQ(changed.count(), 0);

    page.styleButton(3)->click();
    EXPECT_EQ(onButtons(), QList<int32_t>({3}));
    EXPECT_EQ(page.stitchStyle(), 3);
    ASSERT_EQ(changed.count(), 1);
    // The signal carries the new style number.
    EXPECT_EQ(changed.at(0).at(0).toInt(), 3);
}

TEST_F(PageHandover, TheZoomIsStoredAndOpensTheNextPageAtTheSameSize) {
    // The stored value outlives a page, so one left over from another test would hide the default
    // of 50, which is a zoom of 0.5.
    platform::UserDefaults::standard().remove("PhotoBrowserViewZoomValue");
    int cellAtSmallest = 0;
    {
        APMediaSelectionViewController page;
        EXPECT_EQ(page.zoomSlider()->value(), 50);
        EXPECT_DOUBLE_EQ(page.photoBrowserView()->zoomValue(), 0.5);
        const int cellAtHalf = page.photoBrowserView()->gridSize().width();
        // The slider's ends stand for the zoom's ends: the minimum is stored as 0.0 and, further
        // down, the maximum as 1.0.
        page.zoomSlider()->setValue(page.zoomSlider()->minimum());
        EXPECT_FLOAT_EQ(APSettings::sharedAPSettings().getPhotoBrowserViewZoomValue(), 0.0f);
        cellAtSmallest = page.photoBrowserView()->gridSize().width();
        EXPECT_LT(cellAtSmallest, cellAtHalf);
    }
    APMediaSelectionViewController again;
    // A stored 0 must be told apart from no stored value, which would open the page at 50.
    EXPECT_EQ(again.zoomSlider()->value(), again.zoomSlider()->minimum());
    EXPECT_DOUBLE_EQ(again.photoBrowserView()->zoomValue(), 0.0);
    EXPECT_EQ(again.photoBrowserView()->gridSize().width(), cellAtSmallest);
    again.zoomSlider()->setValue(again.zoomSlider()->maximum());
    EXPECT_FLOAT_EQ(APSettings::sharedAPSettings().getPhotoBrowserViewZoomValue(), 1.0f);
    EXPECT_GT(again.photoBrowserView()->gridSize().width(), cellAtSmallest);
}

TEST_F(PageHandover, TheGroupBoxStoresWhatItShows) {
    APSettings& settings = APSettings::sharedAPSettings();
    // The settings object is shared, so the value is set before each page is built; a page reads
    // it when it is created.
    settings.setAutoSelectByGroup(1);
    {
        APMediaSelectionViewController page;
        EXPECT_TRUE(page.groupCheckBox()->isChecked());
    }
    settings.setAutoSelectByGroup(0);
    APMediaSelectionViewController page;
    ASSERT_FALSE(page.groupCheckBox()->isChecked());
    // The stored value changed behind the box's back: a click still stores the box's state.
    settings.setAutoSelectByGroup(1);
    // The box goes from off to on, so 1 must be stored. Code that merely flipped the stored value
    // would turn the 1 set above into 0.
    page.groupCheckBox()->click();
    EXPECT_TRUE(page.groupCheckBox()->isChecked());
    EXPECT_EQ(settings.getAutoSelectByGroup(), 1);
    page.groupCheckBox()->click();
    EXPECT_EQ(settings.getAutoSelectByGroup(), 0);
}

TEST_F(PageHandover, ARightClickOnAPhotoOffersRemove) {
    APMediaSelectionViewController page;
    page.resize(900, 600);
    loadFour(page);
    page.show();
    // The photos need a layout before visualRect can say where they are.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
    EXPECT_EQ(page.removeMenuItem()->text(), platform::IDS("IDS_REMOVE"));
    APImageBrowserView* view = page.photoBrowserView();
    QSignalSpy clicked(view, &APImageBrowserView::cellRightClicked);

    // Beside the photos: no menu.
    const QPoint empty(view->viewport()->width() - 5, view->viewport()->height() - 5);
    // The event takes the position twice, in viewport and in screen coordinates, and the two must
    // name the same point.
    QContextMenuEvent besides(QContextMenuEvent::Mouse, empty,
                              view->viewport()->mapToGlobal(empty));
    QCoreApplication::sendEvent(view->viewport(), &besides);
    EXPECT_EQ(clicked.count(), 0);

    const QPoint onThird = view->visualRect(page.photoModel()->index(2)).center();
    QContextMenuEvent on(QContextMenuEvent::Mouse, onThird, view->viewport()->mapToGlobal(onThird));
    QCoreApplication::sendEvent(view->viewport(), &on);
    ASSERT_EQ(clicked.count(), 1);
    // The signal's first argument is the row clicked, counted from 0.
    EXPECT_EQ(clicked.at(0).at(0).toInt(), 2);
    // Nothing was selected before, so the right click itself selects the photo. The remove action
    // works on the selection and would otherwise have nothing to take.
    EXPECT_EQ(page.getSelectionIndexes(), QList<int>({2}));
    // The menu need not be open yet when sendEvent returns, so its appearance is waited for.
    ASSERT_TRUE(uitest::waitFor([&] { return page.rightPopMenu()->isVisible(); }));
    // Closed first, so that no popup is left open when the action runs and the page goes away.
    page.rightPopMenu()->close();
    page.removeMenuItem()->trigger();
    EXPECT_EQ(titles(page), QStringList({"p1.jpg", "p2.jpg", "p4.jpg"}));
}
