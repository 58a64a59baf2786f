// The canvas image model: sizes by orientation, the matrices it hands out, the multi image's
// sub-images and how notices travel, also from another thread.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QThread>
#include <memory>
#include <thread>
#include <vector>

#include "PPImage.h"
#include "PPMultiImage.h"
#include "WaitFor.h"

namespace {

// An image with pixels of a given stored size, standing in for the bitmap images.
class SizedImage : public PPImage {
  public:
    // Only the stored size is set and no picture is loaded, so the tests see what the base class
    // makes of size and orientation.
    SizedImage(int32_t width, int32_t height) { setStoredSize(width, height); }
    int draws = 0;
    QRectF drawnRect;
    // Keeps the target rectangle of the latest call and ignores the other two arguments.
    void drawInRect(const QRectF& rect, const QRectF&, bool) override {
        ++draws;
        drawnRect = rect;
    }
};

enum class Kind { Loading, Change, Properties };

struct Received {
    Kind kind;
    // Compared by address only and never followed, so it does no harm if the image has gone since.
    PPImage* image;
    bool onMainThread;
};

class Recorder : public PPImageDelegate {
  public:
    std::vector<Received> received;
    void ppImageLoadingProgress(PPImage* image) override { note(Kind::Loading, image); }
    void ppImageDidChange(PPImage* image) override { note(Kind::Change, image); }
    void ppImagePropertiesDidChange(PPImage* image) override { note(Kind::Properties, image); }

  private:
    // The thread is noted at the moment of delivery, so it tells where the delegate was called and
    // not where the notice was triggered.
    void note(Kind kind, PPImage* image) {
        received.push_back({kind, image, QThread::currentThread() == qApp->thread()});
    }
};

void expectNear(QPointF actual, QPointF expected) {
    EXPECT_NEAR(actual.x(), expected.x(), 1e-3);
    EXPECT_NEAR(actual.y(), expected.y(), 1e-3);
}

}  // namespace

TEST(CanvasImage, UprightSizeByOrientation) {
    // Runs past 8 on purpose. For 5 to 8 the stored 400 by 300 reads as 300 by 400, while 0 to 4
    // and 9 to 12 keep it. The stored width stays 400 throughout.
    for (uint32_t orientation = 0; orientation <= 12; ++orientation) {
        SizedImage image(400, 300);
        image.setCorrectOrientation(orientation);
        const bool turned = orientation >= 5 && orientation <= 8;
        EXPECT_EQ(image.width(), turned ? 300 : 400) << orientation;
        EXPECT_EQ(image.height(), turned ? 400 : 300) << orientation;
        EXPECT_EQ(image.fullWidth(), image.width());
        EXPECT_EQ(image.fullHeight(), image.height());
        EXPECT_EQ(image.storedWidth(), 400);
    }
}

// 9 and above must not swap the size of a picture drawn upright: that squeezed it.
TEST(CanvasImage, AnOrientationPastEightIsShownUpright) {
    SizedImage image(400, 300);
    image.setCorrectOrientation(9);
    // The value that was set is kept as it came, while orientation() gives the one used for
    // drawing, here 1.
    EXPECT_EQ(image.correctOrientation(), 9u);
    EXPECT_EQ(image.orientation(), 1u);
    EXPECT_EQ(image.transformationMatrix(), PP_Matrix{});
    EXPECT_EQ(image.width(), 400);
}

TEST(CanvasImage, SetCorrectOrientation) {
    SizedImage image(10, 10);
    image.setCorrectOrientation(8);
    EXPECT_EQ(image.orientation(), 8u);
    EXPECT_EQ(image.correctOrientation(), 8u);
    // 0 is remembered as the value set but does not reset the orientation in use, which stays at
    // 8. A caller that wants the picture upright again has to set 1.
    image.setCorrectOrientation(0);
    EXPECT_EQ(image.orientation(), 8u);
    EXPECT_EQ(image.correctOrientation(), 0u);
}

TEST(CanvasImage, TransformationMatrixInRect) {
    SizedImage image(400, 300);
    image.setCorrectOrientation(6);
    // The upright picture is 300 by 400 and the rectangle 150 by 200, so everything is halved. The
    // stored corner (0, 0) turns to (300, 0), halves to (150, 0) and moves by 10 to (160, 10).
    const PP_Matrix m = image.transformationMatrixInRect({10, 10, 150, 200});
    expectNear(PP_TransformPoint(m, {0, 0}), {160, 10});
    expectNear(PP_TransformPoint(m, {400, 300}), {10, 210});
}

// With no size there is nothing to divide by, so the identity comes back in place of infinities
// that would spread through later matrices.
TEST(CanvasImage, TransformationMatrixOfAnEmptyImageIsFinite) {
    SizedImage image(0, 0);
    const PP_Matrix m = image.transformationMatrixInRect({10, 10, 150, 200});
    EXPECT_EQ(m, PP_Matrix{});
}

// Without sub-images there is no current one, so each call has to check for null before passing
// the question on.
TEST(CanvasMultiImage, EmptyListReportsNothing) {
    PPMultiImage multi;
    EXPECT_EQ(multi.width(), 0);
    EXPECT_EQ(multi.height(), 0);
    EXPECT_EQ(multi.fullWidth(), 0);
    EXPECT_EQ(multi.currentSubImage(), nullptr);
    multi.drawInRect({0, 0, 10, 10}, {0, 0, 10, 10}, false);  // draws nothing, no crash
    EXPECT_EQ(multi.currentIndex(), 0);
}

TEST(CanvasMultiImage, ShowsItsFirstSubImage) {
    PPMultiImage multi;
    auto first = std::make_unique<SizedImage>(400, 300);
    first->setCorrectOrientation(6);
    // The raw pointer is taken before the move, because the multi image owns the sub-image from
    // then on.
    SizedImage* current = first.get();
    multi.addSubImage(std::move(first));
    multi.addSubImage(std::make_unique<SizedImage>(50, 60));
    EXPECT_EQ(multi.currentSubImage(), current);
    // Adding a sub-image also makes the multi image its delegate, and this is how its notices get
    // through.
    EXPECT_EQ(current->delegate(), &multi);
    // The size is the upright one of the current sub-image. The second, 50 by 60, has no part in
    // it.
    EXPECT_EQ(multi.width(), 300);
    EXPECT_EQ(multi.height(), 400);
    multi.drawInRect({1, 2, 3, 4}, {0, 0, 10, 10}, true);
    EXPECT_EQ(current->draws, 1);
    EXPECT_EQ(current->drawnRect, QRectF(1, 2, 3, 4));
}

TEST(CanvasMultiImage, RemoveAllSubImagesAndFreeDataEmptyTheList) {
    PPMultiImage multi;
    for (int i = 0; i < 3; ++i) multi.addSubImage(std::make_unique<SizedImage>(10, 10));
    EXPECT_EQ(multi.subImageCount(), 3u);
    multi.removeAllSubImages();
    EXPECT_EQ(multi.subImageCount(), 0u);
    EXPECT_EQ(multi.currentSubImage(), nullptr);
    // The list must be usable again after it was emptied, and freeData has to empty it just as
    // removeAllSubImages does.
    multi.addSubImage(std::make_unique<SizedImage>(10, 10));
    multi.freeData();
    EXPECT_EQ(multi.subImageCount(), 0u);
}

TEST(CanvasMultiImage, PassesOnTheCurrentSubImagesNoticesOnly) {
    PPMultiImage multi;
    Recorder view;
    multi.setDelegate(&view);
    multi.addSubImage(std::make_unique<SizedImage>(10, 10));
    multi.addSubImage(std::make_unique<SizedImage>(10, 10));
    multi.currentSubImage()->triggerLoadingAction();
    multi.currentSubImage()->triggerChangeAction();
    multi.currentSubImage()->triggerPropertyChangeAction();
    // There is no wait before this line: notices triggered on the main thread are delivered within
    // the call itself.
    ASSERT_EQ(view.received.size(), 3u);
    EXPECT_EQ(view.received[0].kind, Kind::Loading);
    EXPECT_EQ(view.received[1].kind, Kind::Change);
    EXPECT_EQ(view.received[2].kind, Kind::Properties);
    for (const Received& r : view.received) {
        // The view gets the multi image as the sender and not the sub-image, which it does not
        // know.
        EXPECT_EQ(r.image, &multi);
        EXPECT_TRUE(r.onMainThread);
    }
    // A sub-image that is not current speaks to the multi image, which drops it.
    SizedImage other(1, 1);
    // Called directly with an image that was never added, so the count must stay at 3.
    multi.ppImageDidChange(&other);
    EXPECT_EQ(view.received.size(), 3u);
}

TEST(CanvasImage, NoDelegateNoNotice) {
    SizedImage image(1, 1);
    image.triggerChangeAction();
    Recorder view;
    image.setDelegate(&view);
    // Clearing the delegate must take effect for the next trigger, or a view that has gone could
    // still be called.
    image.setDelegate(nullptr);
    image.triggerChangeAction();
    EXPECT_TRUE(view.received.empty());
}

// A notice triggered on another thread is queued for the main thread, so the worker never runs
// delegate code. Order is kept, and the notice passes through the multi image as it would on the
// main thread.
TEST(CanvasImage, ANoticeFromAWorkerArrivesOnTheMainThreadInOrderAfterTheTriggerReturns) {
    PPMultiImage multi;
    Recorder view;
    multi.setDelegate(&view);
    multi.addSubImage(std::make_unique<SizedImage>(10, 10));
    PPImage* sub = multi.currentSubImage();
    std::thread worker([sub] {
        sub->triggerLoadingAction();
        sub->triggerChangeAction();
    });
    // The main thread handles no events while it waits here, so a notice seen right after the join
    // could only have been delivered on the worker.
    worker.join();
    // Both triggers have returned, and nothing has been delivered yet.
    EXPECT_TRUE(view.received.empty());
    ASSERT_TRUE(uitest::waitFor([&] { return view.received.size() == 2; }));
    EXPECT_EQ(view.received[0].kind, Kind::Loading);
    EXPECT_EQ(view.received[1].kind, Kind::Change);
    EXPECT_TRUE(view.received[0].onMainThread);
    EXPECT_TRUE(view.received[1].onMainThread);
    EXPECT_EQ(view.received[1].image, &multi);
}

TEST(CanvasImage, AnImageMadeOnAWorkerStillNotifiesOnTheMainThread) {
    std::unique_ptr<SizedImage> image;
    // The thread that made the image has ended by the time of the trigger, so delivery must aim at
    // the main thread and not at the one the image was made on.
    std::thread worker([&image] { image = std::make_unique<SizedImage>(5, 5); });
    worker.join();
    Recorder view;
    image->setDelegate(&view);
    std::thread trigger([&image] { image->triggerPropertyChangeAction(); });
    trigger.join();
    ASSERT_TRUE(uitest::waitFor([&] { return view.received.size() == 1; }));
    EXPECT_TRUE(view.received[0].onMainThread);
}

// A notice still on its way when its image is destroyed must not reach the (former) delegate
// with a dangling image.
TEST(CanvasImage, ANoticeWhoseImageIsGoneIsDropped) {
    Recorder view;
    auto image = std::make_unique<SizedImage>(10, 10);
    image->setDelegate(&view);
    SizedImage* raw = image.get();
    std::thread worker([raw] { raw->triggerChangeAction(); });
    worker.join();
    // Destroys the image between the trigger and the delivery. The recorder is still alive, so a
    // notice that came through would be recorded.
    image.reset();
    uitest::drainEvents();
    EXPECT_TRUE(view.received.empty());
}

TEST(CanvasMultiImage, ANoticeOfARemovedSubImageIsDropped) {
    Recorder view;
    PPMultiImage multi;
    multi.setDelegate(&view);
    multi.addSubImage(std::make_unique<SizedImage>(10, 10));
    PPImage* sub = multi.currentSubImage();
    std::thread worker([sub] { sub->triggerChangeAction(); });
    worker.join();
    multi.removeAllSubImages();
    // The new sub-image becomes current and may even get the address of the removed one, so
    // comparing addresses alone could take the old notice for one of its own.
    multi.addSubImage(std::make_unique<SizedImage>(10, 10));
    uitest::drainEvents();
    EXPECT_TRUE(view.received.empty());
}
