// The save question and its outcome codes, answered by the scripted alerts; a Yes saves through
// a scripted writer.
#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTest>
#include <ostream>
#include <vector>

#include "APSaveManager.h"
#include "Alerts.h"
#include "RowName.h"
#include "Strings.h"

namespace {

class RecordingDelegate : public QObject, public APSaveManagerDelegate {
  public:
    // Keeps the codes in a list, so a test can check that none came as well as which one came.
    void didFinishSaved(int64_t result) override { results.push_back(result); }
    std::vector<int64_t> results;
};

class ScriptedWriter : public APSaveWriter {
  public:
    explicit ScriptedWriter(Outcome outcome) : outcome_(outcome) {}
    // The answer is queued, so the caller gets control back while the save still counts as
    // running. The queued call uses this object, so the test has to keep the writer alive until
    // the answer is in.
    void save(const QImage& image, QWidget*, std::function<void(Outcome, QString)> done) override {
        saved = image;
        QMetaObject::invokeMethod(
            qApp, [this, done] { done(outcome_, QStringLiteral("failed")); }, Qt::QueuedConnection);
    }
    QImage saved;

  private:
    Outcome outcome_;
};

QImage panorama() {
    QImage image(8, 4, QImage::Format_RGB888);
    image.fill(Qt::darkCyan);
    return image;
}

struct QuestionCase {
    const char* name;
    platform::SaveAnswer answer;
    // Matters just for a Yes; the No and Cancel rows carry a value that is not used.
    APSaveWriter::Outcome writes;  // what the scripted save does after a Yes
    int64_t reported;
    bool needSaveAfter;
    int alertsShown;  // the question, and a failure's message
};

void PrintTo(const QuestionCase& row, std::ostream* os) {
    *os << row.name;
}

class SaveQuestion : public testing::TestWithParam<QuestionCase> {
  protected:
    void SetUp() override {
        platform::Strings::setTable({{"IDS_SAVE_FILE_WARN", "Save it?"},
                                     {"IDS_YES", "Yes"},
                                     {"IDS_NO", "No"},
                                     {"IDS_CANCEL", "Cancel"}});
        // Starts as true so that a successful save can be seen to clear it and the other outcomes
        // to leave it.
        manager.setIsNeedSave(true);
        manager.setIsEnableSaveMenu(true);
    }
    void TearDown() override {
        // The manager outlives the test. Without this it would keep the scripted writer for the
        // tests that follow.
        manager.setWriter(nullptr);
        manager.setIsNeedSave(false);
        manager.setIsEnableSaveMenu(false);
        platform::Strings::clear();
    }
    APSaveManager& manager = APSaveManager::sharedAPSaveManager();
};

TEST_P(SaveQuestion, AnswerGivesItsCode) {
    const QuestionCase& c = GetParam();
    platform::ScriptedAlerts alerts;
    alerts.answer(c.answer);
    // Both answers are queued in advance. Rows without a failure message leave this one unused.
    alerts.answer(0);  // the failure message's OK
    auto writer = std::make_shared<ScriptedWriter>(c.writes);
    manager.setWriter(writer);
    RecordingDelegate delegate;
    QWidget window;

    manager.savePhoto(panorama(), &window, &delegate);
    // The question's answer arrives through the event loop, so right after the call the manager
    // must still be busy.
    EXPECT_TRUE(manager.isBusy());
    QTRY_COMPARE_WITH_TIMEOUT(delegate.results.size(), size_t{1}, 5000);
    // The failure message may follow the code, so the number of alerts is waited for and not read
    // at once.
    QTRY_COMPARE_WITH_TIMEOUT(alerts.count(), c.alertsShown, 5000);

    EXPECT_EQ(delegate.results.front(), c.reported);
    EXPECT_EQ(manager.isNeedSave(), c.needSaveAfter);
    EXPECT_TRUE(manager.isEnableSaveMenu());
    EXPECT_FALSE(manager.isBusy());
    // The first alert is the question in every row. The last one would be the failure message in
    // YesWriteFailed.
    const platform::AlertRequest& question = alerts.asked().front();
    EXPECT_EQ(question.message, "Save it?");
    EXPECT_EQ(question.buttons, QStringList({"Yes", "No", "Cancel"}));
    EXPECT_EQ(question.window, &window);
    if (c.answer == platform::SaveAnswer::Yes) {
        EXPECT_EQ(writer->saved.size(), QSize(8, 4));
    }
}

// A cancelled panel and a failed write report the same code. The number of alerts tells them
// apart: a failed write adds a message to the question and a cancelled panel does not.
INSTANTIATE_TEST_SUITE_P(
    Answers, SaveQuestion,
    testing::Values(QuestionCase{"No", platform::SaveAnswer::No, APSaveWriter::Outcome::Written,
                                 APSaveNotSaved, true, 1},
                    QuestionCase{"Cancel", platform::SaveAnswer::Cancel,
                                 APSaveWriter::Outcome::Written, APSaveCancelled, true, 1},
                    QuestionCase{"YesWritten", platform::SaveAnswer::Yes,
                                 APSaveWriter::Outcome::Written, APSaveWritten, false, 1},
                    QuestionCase{"YesPanelCancelled", platform::SaveAnswer::Yes,
                                 APSaveWriter::Outcome::Cancelled, APSaveFailed, true, 1},
                    QuestionCase{"YesWriteFailed", platform::SaveAnswer::Yes,
                                 APSaveWriter::Outcome::Failed, APSaveFailed, true, 2}),
    RowName());

TEST(SaveManager, YesWithoutAnImageStillAnswers) {
    platform::ScriptedAlerts alerts;
    alerts.answer(platform::SaveAnswer::Yes);
    RecordingDelegate delegate;
    APSaveManager& manager = APSaveManager::sharedAPSaveManager();
    // A null image cannot be saved, yet the delegate must get a code. It is also asked without a
    // window here.
    manager.savePhoto(QImage(), nullptr, &delegate);
    // A quit waiting for the answer must not wait for ever.
    QTRY_COMPARE_WITH_TIMEOUT(delegate.results.size(), size_t{1}, 5000);
    EXPECT_EQ(delegate.results.front(), APSaveFailed);
}

TEST(SaveManager, SaveCommandReportsNothingAndTurnsSavingOffWhileThePanelIsUp) {
    APSaveManager& manager = APSaveManager::sharedAPSaveManager();
    auto writer = std::make_shared<ScriptedWriter>(APSaveWriter::Outcome::Written);
    manager.setWriter(writer);
    manager.setIsNeedSave(true);
    manager.setIsEnableSaveMenu(true);
    RecordingDelegate delegate;
    manager.setDelegate(&delegate);
    // The last argument is false, and that is why the delegate set above must receive nothing.
    manager.savePotoFile(panorama(), nullptr, false);
    // Read before the event loop turns: the writer has been called but its answer is still queued.
    EXPECT_FALSE(manager.isEnableSaveMenu());
    QTRY_VERIFY_WITH_TIMEOUT(manager.isEnableSaveMenu(), 5000);
    EXPECT_FALSE(manager.isNeedSave());
    EXPECT_TRUE(delegate.results.empty());
    manager.setWriter(nullptr);
    // The delegate is a local object and the manager is not, so the manager must let go of it
    // before the test ends.
    manager.setDelegate(nullptr);
    manager.setIsEnableSaveMenu(false);
}

}  // namespace
