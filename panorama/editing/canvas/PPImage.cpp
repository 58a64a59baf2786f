/*
 * Derives an image's upright size and matrices from its stored size and display orientation, and
 * carries its change notices to the delegate. The three trigger calls meet in trigger(), which
 * calls deliver() directly or queues it for the main thread. The delegate is read only in
 * deliver(), so worker threads never touch that pointer.
 */
#include "PPImage.h"

#include <QCoreApplication>
#include <QThread>

namespace {

QThread* mainThread() {
    QCoreApplication* app = QCoreApplication::instance();
    return app ? app->thread() : nullptr;
}

}  // namespace

PPImage::PPImage() {
    // Posted notices run in the thread of their context object: keep it the main thread even
    // for an image a worker made.
    QThread* main = mainThread();
    if (main && QThread::currentThread() != main) moveToThread(main);
}

PPImage::~PPImage() = default;

int32_t PPImage::width() const {
    return PP_OrientationSwapsSize(m_orientation) ? m_height : m_width;
}

int32_t PPImage::height() const {
    return PP_OrientationSwapsSize(m_orientation) ? m_width : m_height;
}

int32_t PPImage::fullWidth() const {
    return width();
}

int32_t PPImage::fullHeight() const {
    return height();
}

// The raw value is kept while the display value is normalised: 12 is recorded as 12 but shown as
// 1. With 0 the display orientation stays as it was.
void PPImage::setCorrectOrientation(uint32_t orientation) {
    m_correctOrientation = orientation;
    if (orientation != 0) m_orientation = PP_NormalizedOrientation(orientation);
}

PP_Matrix PPImage::transformationMatrix() const {
    return PP_OrientationMatrix(m_orientation, static_cast<float>(m_width),
                                static_cast<float>(m_height));
}

PP_Matrix PPImage::transformationMatrixInRect(const QRectF& rect) const {
    PP_Matrix onto;
    // If the mapping cannot be made, onto keeps its identity default and the product below is the
    // orientation matrix alone.
    if (width() > 0 && height() > 0)
        (void)PP_MatrixFromRectToRect(QRectF(0, 0, width(), height()), rect, onto);
    // Orientation comes first, then the fit: with orientation 6, a stored 400 by 300 image and
    // rect (0, 0, 150, 200), stored (0, 0) becomes (300, 0) and then (150, 0).
    return PP_MatrixConcat(onto, transformationMatrix());
}

void PPImage::triggerLoadingAction() {
    trigger(Notice::Loading);
}

void PPImage::triggerChangeAction() {
    trigger(Notice::Change);
}

void PPImage::triggerPropertyChangeAction() {
    trigger(Notice::Properties);
}

void PPImage::freeData() {}

void PPImage::drawInRect(const QRectF& rect, const QRectF& bounds, bool lowQuality) {
    (void)rect;
    (void)bounds;
    (void)lowQuality;
}

void PPImage::setStoredSize(int32_t width, int32_t height) {
    m_width = width;
    m_height = height;
}

void PPImage::trigger(Notice notice) {
    QThread* main = mainThread();
    // Without an application object there is no main thread to post to, so the notice is delivered
    // in the calling thread.
    if (!main || QThread::currentThread() == main) {
        deliver(notice);
        return;
    }
    // The image is the context: a notice still queued when it is destroyed is dropped with it.
    QMetaObject::invokeMethod(
        this, [this, notice] { deliver(notice); }, Qt::QueuedConnection);
}

void PPImage::deliver(Notice notice) {
    PPImageDelegate* delegate = m_delegate;
    if (!delegate) return;
    switch (notice) {
        case Notice::Loading:
            delegate->ppImageLoadingProgress(this);
            break;
        case Notice::Change:
            delegate->ppImageDidChange(this);
            break;
        case Notice::Properties:
            delegate->ppImagePropertiesDidChange(this);
            break;
    }
}
