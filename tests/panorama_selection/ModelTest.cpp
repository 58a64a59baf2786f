// The grid's model: capture-date order, and the selection riding along with its records.
#include <gtest/gtest.h>

#include <QItemSelectionModel>

#include "APImageBrowserModel.h"
#include "SelectionTestFiles.h"

using selectiontest::MakeRecord;

namespace {

// Minutes relative to 08:00 on one fixed day. Negative values work too: at(-50) is 07:10.
QDateTime at(int minutes) {
    return QDateTime(QDate(2021, 3, 4), QTime(8, 0), Qt::LocalTime).addSecs(minutes * 60);
}

QStringList paths(const APImageBrowserModel& model) {
    QStringList out;
    for (const APImageItemPtr& r : model.records()) out << r->imagePath();
    return out;
}

}  // namespace

TEST(APImageBrowserModel, SortsByCaptureDateStableWithUndatedLast) {
    APImageBrowserModel model;
    // Two batches check the sort across calls: b1 and b2 share a date and must keep the order in
    // which they were added, as must none1 and none2, which have no date.
    model.appendAndSort({MakeRecord("c", at(30)), MakeRecord("none1", QDateTime()),
                         MakeRecord("a", at(10)), MakeRecord("b1", at(20))});
    model.appendAndSort(
        {MakeRecord("b2", at(20)), MakeRecord("none2", QDateTime()), MakeRecord("first", at(0))});
    EXPECT_EQ(paths(model), QStringList({"first", "a", "b1", "b2", "c", "none1", "none2"}));
}

TEST(APImageBrowserModel, SelectionFollowsRecordsThroughASort) {
    APImageBrowserModel model;
    model.appendAndSort(
        {MakeRecord("p10", at(10)), MakeRecord("p20", at(20)), MakeRecord("p30", at(30))});
    QItemSelectionModel selection(&model);
    // A selection model holds persistent indexes. They follow their records only if the model
    // moves them along when it sorts.
    selection.select(model.index(1), QItemSelectionModel::Select);  // p20
    selection.select(model.index(2), QItemSelectionModel::Select);  // p30
    // NoUpdate moves the current index without touching the selection, so the two are checked
    // apart.
    selection.setCurrentIndex(model.index(2), QItemSelectionModel::NoUpdate);

    // An older batch sorts in front of everything.
    model.appendAndSort({MakeRecord("old1", at(-50)), MakeRecord("old2", at(-40))});
    ASSERT_EQ(paths(model), QStringList({"old1", "old2", "p10", "p20", "p30"}));
    QStringList selected;
    for (const QModelIndex& index : selection.selectedIndexes())
        selected << model.record(index.row())->imagePath();
    // selectedIndexes promises no order, so the names are sorted before comparing.
    selected.sort();
    EXPECT_EQ(selected, QStringList({"p20", "p30"}));
    // p30 was at row 2 and two older records went in front, so the current index must now be at
    // row 4.
    EXPECT_EQ(model.record(selection.currentIndex().row())->imagePath(), "p30");
}

TEST(APImageBrowserModel, RemovesRowsInAnyOrderAndIgnoresRowsPastTheEnd) {
    APImageBrowserModel model;
    model.appendAndSort({MakeRecord("a", at(1)), MakeRecord("b", at(2)), MakeRecord("c", at(3)),
                         MakeRecord("d", at(4)), MakeRecord("e", at(5))});
    // Rows 4, 3 and 1 go, leaving a and c. The repeated 1 must not take a second record, removals
    // must not shift the rows still to go, and 9 and -1 are ignored.
    model.removeRowsAt({4, 1, 3, 1, 9, -1});
    EXPECT_EQ(paths(model), QStringList({"a", "c"}));
    // c was at row 2 before, so the lookup must reflect the removal.
    EXPECT_EQ(model.rowOf(model.records()[1].get()), 1);
}

TEST(APImageBrowserModel, ShowsNameAndSizeAndNeverDragsOut) {
    APImageBrowserModel model;
    // The title is the last part of the path, and the subtitle comes from the size given to the
    // record.
    model.appendAndSort({MakeRecord("/photos/IMG_0001.JPG", at(0), 4000, 3000)});
    const QModelIndex index = model.index(0);
    EXPECT_EQ(index.data(APImageBrowserModel::TitleRole).toString(), "IMG_0001.JPG");
    EXPECT_EQ(index.data(APImageBrowserModel::SubtitleRole).toString(), "4000x3000");
    EXPECT_FALSE(model.flags(index).testFlag(Qt::ItemIsDragEnabled));
    EXPECT_TRUE(model.flags(index).testFlag(Qt::ItemIsSelectable));
}
