/*
 * These tests check the open and save panels, both with scripted answers and with real dialogs on
 * the screen. A request describes the panel, a completion receives the result, and a save panel
 * can also hand out a control through which an accessory changes the type and the file name. The
 * real panels are driven like a user would, by finding their widgets, typing and clicking, and
 * events are then handled until the completion arrives. The shared rule is that the chosen filter
 * decides the extension, before any question about replacing a file.
 */
#include <gtest/gtest.h>

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <memory>
#include <optional>

#include "Panels.h"
#include "WaitFor.h"
#include "WidgetGrab.h"
#include "WindowTest.h"

using platform::FileFilter;
using platform::PanelControl;
using platform::PanelRequest;
using platform::PanelResult;
using platform::Panels;
using platform::ScriptedPanels;

namespace {

// The position in this list is the filter number used throughout: 0 is JPEG, 1 is TIFF, 2 is JPEG
// 2000. The first extension of each entry is the one put on a name, so TIFF gives "tiff" and not
// "tif"; the others are accepted when already typed.
std::vector<FileFilter> saveFilters() {
    return {{QStringLiteral("JPEG"), {QStringLiteral("jpg"), QStringLiteral("jpeg")}},
            {QStringLiteral("TIFF"), {QStringLiteral("tiff"), QStringLiteral("tif")}},
            {QStringLiteral("JPEG 2000"), {QStringLiteral("jp2")}}};
}

struct PanelsTest : WindowTest {
    // Waits for the dialog to show, as it may appear after the call that opens it. The result can
    // be null, so callers check it before use.
    QFileDialog* openDialog() { return uitest::waitForVisibleChild<QFileDialog>(window.get()); }
};

}  // namespace

TEST_F(PanelsTest, ScriptedOpenPanelRecordsAndAnswers) {
    ScriptedPanels panels;
    panels.choose({QStringLiteral("/tmp/a.jpg"), QStringLiteral("/tmp/b.jpg")});
    PanelRequest request;
    request.window = window.get();
    request.multipleSelection = true;
    request.filters = {{QStringLiteral("Photos"), {QStringLiteral("jpg")}}};
    std::optional<PanelResult> got;
    Panels::open(request, [&](const PanelResult& r) { got = r; });
    // The completion must not run inside open() even when the answer is known beforehand, so
    // callers see the same order as with a real panel.
    EXPECT_FALSE(got.has_value());
    ASSERT_TRUE(uitest::waitFor([&] { return got.has_value(); }));
    EXPECT_TRUE(got->accepted);
    EXPECT_EQ(got->paths.size(), 2);
    ASSERT_EQ(panels.count(), 1);
    EXPECT_EQ(panels.last().kind, PanelRequest::Kind::Open);
    EXPECT_TRUE(panels.last().multipleSelection);

    // Unscripted: cancelled.
    got.reset();
    // The one scripted answer has been used up, so the same request now counts as cancelled.
    Panels::open(request, [&](const PanelResult& r) { got = r; });
    ASSERT_TRUE(uitest::waitFor([&] { return got.has_value(); }));
    EXPECT_FALSE(got->accepted);
    EXPECT_TRUE(got->paths.isEmpty());
}

TEST_F(PanelsTest, ScriptedSavePanelLetsTheAccessoryChooseTheType) {
    ScriptedPanels panels;
    panels.choose({QStringLiteral("/tmp/pano.tiff")});
    PanelRequest request;
    request.window = window.get();
    request.fileName = QStringLiteral("pano.jpg");
    request.filters = saveFilters();
    QString nameAfterChoice;
    // This form blocks until there is a result, so the callback and the local it writes to by
    // reference are still in place when it runs.
    const PanelResult result = Panels::saveAndWait(request, [&](PanelControl* control) {
        // Choosing TIFF swaps the extension of the suggested name at once: pano.jpg becomes
        // pano.tiff.
        control->selectFilter(1);
        nameAfterChoice = control->fileName();
    });
    EXPECT_TRUE(result.accepted);
    EXPECT_EQ(result.filter, 1);
    EXPECT_EQ(nameAfterChoice, QStringLiteral("pano.tiff"));
    EXPECT_EQ(panels.lastSelectedFilter(), 1);
    EXPECT_EQ(panels.last().kind, PanelRequest::Kind::Save);
}

TEST_F(PanelsTest, RealOpenPanelIsQtsOwnWindowModalDialogWithTheAccessory) {
    QTemporaryDir dir;
    auto accessory = std::make_unique<QLabel>(QStringLiteral("accessory"));
    // A QPointer turns null when its object is destroyed, which is how the test can tell later
    // whether the panel freed the label.
    QPointer<QLabel> watch(accessory.get());
    PanelRequest request;
    request.window = window.get();
    request.directory = dir.path();
    request.filters = {{QStringLiteral("Photos"), {QStringLiteral("jpg"), QStringLiteral("png")}}};
    request.accessory = accessory.get();
    std::optional<PanelResult> got;
    Panels::open(request, [&](const PanelResult& r) { got = r; });
    QFileDialog* dialog = openDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->testOption(QFileDialog::DontUseNativeDialog));
    EXPECT_EQ(dialog->windowModality(), Qt::WindowModal);
    // While the panel is open the accessory sits inside the dialog, which in Qt makes the dialog
    // its parent and would delete it along with the dialog unless it is taken out first.
    EXPECT_TRUE(dialog->isAncestorOf(accessory.get()));
    EXPECT_TRUE(accessory->isVisible());
    EXPECT_EQ(dialog->nameFilters().size(), 2);  // ours and "all files"
    uitest::writeGrab(dialog, QStringLiteral("panel-open"));
    dialog->reject();
    ASSERT_TRUE(uitest::waitFor([&] { return got.has_value(); }));
    EXPECT_FALSE(got->accepted);
    // The accessory is handed back, not freed with the panel.
    uitest::drainEvents();
    ASSERT_FALSE(watch.isNull());
    // Without a parent the label is owned by the unique_ptr alone; with one left, it could be
    // deleted twice.
    EXPECT_EQ(accessory->parentWidget(), nullptr);
    EXPECT_EQ(window->findChild<QFileDialog*>(), nullptr);
}

TEST_F(PanelsTest, RealSavePanelGivesThePathWithTheChosenTypesExtension) {
    QTemporaryDir dir;
    PanelRequest request;
    request.window = window.get();
    request.directory = dir.path();
    request.fileName = QStringLiteral("pano");
    request.filters = saveFilters();
    // An accessory with a format menu, as the save manager's.
    auto accessory = std::make_unique<QComboBox>();
    accessory->addItems(
        {QStringLiteral("JPEG"), QStringLiteral("TIFF"), QStringLiteral("JPEG 2000")});
    accessory->setFixedHeight(100);
    request.accessory = accessory.get();
    QPointer<PanelControl> control;
    std::optional<PanelResult> got;
    Panels::save(
        request, [&](const PanelResult& r) { got = r; },
        [&](PanelControl* c) {
            control = c;
            // The control is the context of the connection, so the connection ends when the
            // control goes. The combo box outlives the panel, and a later change must not call
            // into a deleted control.
            QObject::connect(accessory.get(), &QComboBox::currentIndexChanged, c,
                             [c](int index) { c->selectFilter(index); });
        });
    QFileDialog* dialog = openDialog();
    ASSERT_NE(dialog, nullptr);
    ASSERT_TRUE(control);
    // The name was given without an extension, and the first filter, JPEG, has already added its
    // own.
    EXPECT_EQ(control->fileName(), QStringLiteral("pano.jpg"));
    accessory->setCurrentIndex(2);  // the format menu chose JPEG 2000
    // The choice runs from the combo box signal through selectFilter(2) to the name field and, as
    // checked below, to the dialog's own filter menu.
    EXPECT_EQ(control->fileName(), QStringLiteral("pano.jp2"));
    uitest::writeGrab(dialog, QStringLiteral("panel-save"));
    EXPECT_EQ(dialog->selectedNameFilter(), QStringLiteral("JPEG 2000 (*.jp2)"));
    auto* box = dialog->findChild<QDialogButtonBox*>();
    ASSERT_NE(box, nullptr);
    QTest::mouseClick(box->button(QDialogButtonBox::Save), Qt::LeftButton);
    ASSERT_TRUE(uitest::waitFor([&] { return got.has_value(); }));
    EXPECT_TRUE(got->accepted);
    EXPECT_EQ(got->filter, 2);
    ASSERT_EQ(got->paths.size(), 1);
    EXPECT_EQ(got->paths.front(), dir.filePath(QStringLiteral("pano.jp2")));
    uitest::drainEvents();
    EXPECT_TRUE(control.isNull());  // the control goes with its panel
}

TEST_F(PanelsTest, RealPanelWhoseWindowIsDestroyedReportsCancelled) {
    std::optional<PanelResult> got;
    PanelRequest request;
    request.window = window.get();
    Panels::open(request, [&](const PanelResult& r) { got = r; });
    ASSERT_NE(openDialog(), nullptr);
    // Destroys the parent window while the panel is open. The completion still has to come, as a
    // cancel, or its caller would wait for ever.
    window.reset();
    ASSERT_TRUE(uitest::waitFor([&] { return got.has_value(); }));
    EXPECT_FALSE(got->accepted);
}

// The name typed into the real save panel gets the chosen type's extension before Qt's own
// overwrite question: the question is about the file that would be written.
TEST_F(PanelsTest, RealSavePanelNamesTheTypesFileBeforeAskingToReplaceIt) {
    struct Case {
        const char* typed;
        int filter;
        const char* asked;  // the existing file the question names; empty: no question
        const char* path;   // the answer's file name
    };
    // Both pano.jpg and pano.tif exist. Typing "pano.tif" with JPEG chosen asks about pano.jpg,
    // the file that would be replaced. Typing "pano.jpg" with JPEG 2000 chosen asks nothing, as
    // pano.jp2 is new. "pano.TIFF" is kept as typed, since its extension already belongs to the
    // TIFF filter in another case.
    const Case cases[] = {
        {"pano", 0, "pano.jpg", "pano.jpg"},
        {"pano.tif", 0, "pano.jpg", "pano.jpg"},
        {"pano.jpg", 2, "", "pano.jp2"},
        {"pano.TIFF", 1, "", "pano.TIFF"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        // Each case gets a new folder, so the two existing files are the same at the start of
        // every round.
        QTemporaryDir dir;
        for (const char* name : {"pano.jpg", "pano.tif"}) {
            QFile f(dir.filePath(QString::fromLatin1(name)));
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        }
        PanelRequest request;
        request.window = window.get();
        request.directory = dir.path();
        request.filters = saveFilters();
        std::optional<PanelResult> got;
        QPointer<PanelControl> control;
        Panels::save(
            request, [&](const PanelResult& r) { got = r; }, [&](PanelControl* p) { control = p; });
        QFileDialog* dialog = openDialog();
        ASSERT_NE(dialog, nullptr);
        ASSERT_TRUE(control);
        // The filter is chosen before the text is set, because choosing one can rewrite the name.
        // The text then reaches Save exactly as typed.
        control->selectFilter(c.filter);
        auto* edit = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        ASSERT_NE(edit, nullptr);
        edit->setFocus();
        edit->setText(QString::fromLatin1(c.typed));
        auto* box = dialog->findChild<QDialogButtonBox*>();
        ASSERT_NE(box, nullptr);
        const bool asks = *c.asked != '\0';
        // Qt's question runs its own loop inside Save: a timer answers it, No first (the
        // panel stays), then Yes.
        QStringList questions;
        // The timer's handler holds this by reference, so changing it later to Yes changes the
        // next answer without a new connection.
        QMessageBox::StandardButton answer = QMessageBox::No;
        QTimer answerer;
        QObject::connect(&answerer, &QTimer::timeout, dialog, [&] {
            for (QMessageBox* question : dialog->findChildren<QMessageBox*>()) {
                // Boxes that are no longer on screen may still be children of the dialog; passing
                // over them keeps one question from being counted twice.
                if (!question->isVisible()) continue;
                questions << question->text();
                question->button(answer)->click();
            }
        });
        answerer.start(10);
        // click() returns after the question has been answered, since its loop runs inside the
        // call. The list of questions is therefore complete on the next line.
        box->button(QDialogButtonBox::Save)->click();
        if (asks) {
            ASSERT_EQ(questions.size(), 1);
            EXPECT_TRUE(questions.front().contains(QString::fromLatin1(c.asked)))
                << questions.front().toStdString();
            // Handles whatever is still pending first, so that a completion sent by mistake after
            // No would be seen by the check below.
            uitest::drainEvents();
            EXPECT_FALSE(got.has_value());
            EXPECT_TRUE(dialog->isVisible());
            answer = QMessageBox::Yes;
            box->button(QDialogButtonBox::Save)->click();
            // The refused name isn't remembered as accepted: the second Save asks again, which
            // makes two questions in all.
            EXPECT_EQ(questions.size(), 2);
        } else {
            EXPECT_TRUE(questions.isEmpty());
        }
        ASSERT_TRUE(uitest::waitFor([&] { return got.has_value(); }));
        EXPECT_TRUE(got->accepted);
        EXPECT_EQ(got->filter, c.filter);
        ASSERT_EQ(got->paths.size(), 1);
        EXPECT_EQ(got->paths.front(), dir.filePath(QString::fromLatin1(c.path)));
        // Lets the finished panel's remaining events run here, before the next case opens its own.
        uitest::drainEvents();
    }
}

TEST(PanelsRule, TheChosenFiltersExtensionGoesOnTheName) {
    struct Case {
        const char* name;
        int filter;
        const char* named;
    };
    // A known extension of another type is replaced, so pano.jpg becomes pano.jp2, while an ending
    // no filter knows is part of the name, so pano.v2 becomes pano.v2.jpg. An extension the filter
    // already has keeps its case. A dot in a folder name doesn't count, and filter -1, no choice,
    // leaves the name alone.
    for (const Case& c :
         {Case{"/tmp/pano", 1, "/tmp/pano.tiff"}, Case{"/tmp/pano.jpg", 2, "/tmp/pano.jp2"},
          Case{"/tmp/pano.JPEG", 0, "/tmp/pano.JPEG"}, Case{"/tmp/pano.v2", 0, "/tmp/pano.v2.jpg"},
          Case{"/tmp/a.b/pano", 0, "/tmp/a.b/pano.jpg"}, Case{"/tmp/pano", -1, "/tmp/pano"},
          Case{"", 0, ""}}) {
        EXPECT_EQ(Panels::withFilterExtension(QString::fromLatin1(c.name), saveFilters(), c.filter),
                  QString::fromLatin1(c.named))
            << c.name;
    }
}
