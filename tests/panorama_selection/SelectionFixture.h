// The shared set-up of the page tests: the program's texts, a private folder of fixture photos
// and a page that waits for its loads.
#pragma once

#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>
#include <memory>

#include "APMediaSelectionViewController.h"
#include "SelectionTestFiles.h"
#include "Strings.h"
#include "WaitFor.h"

namespace selectiontest {

class SelectionTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(platform::Strings::useProgram(QStringLiteral("tarvisso")));
        ASSERT_TRUE(dir_.isValid());
    }

    QString path(const QString& name) const { return QDir(dir_.path()).filePath(name); }

    // A JPEG captured at 2020-05-01 10:00 plus `minutes`.
    QString jpeg(const QString& name, int minutes, int width = 64, int height = 48) {
        JpegLook look;
        look.width = width;
        look.height = height;
        look.color = QColor::fromHsv((minutes * 37) % 360, 160, 200);
        look.digitized = ExifDate(base().addSecs(minutes * 60));
        WriteJpeg(path(name), look);
        return path(name);
    }
    static QDateTime base() { return QDateTime(QDate(2020, 5, 1), QTime(10, 0), Qt::LocalTime); }

    // Imports and waits for the page to be idle again.
    static bool importAndWait(APMediaSelectionViewController& page, const QStringList& paths) {
        page.importFilesArray(paths);
        return uitest::waitFor([&] { return !page.isLoading(); });
    }

    static QStringList titles(const APMediaSelectionViewController& page) {
        QStringList names;
        for (const APImageItemPtr& record : page.images()) names << record->imageTitle();
        return names;
    }

    QTemporaryDir dir_;
};

}  // namespace selectiontest
