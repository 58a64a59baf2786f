/*
 * Answers size and drawing requests with the sub-image at the current index. Without one it falls
 * back to the base class sizes and draws nothing. Being the delegate of the images added to it, it
 * compares the sender of a notice with the current sub-image before sending the notice on.
 */
#include "PPMultiImage.h"

#include <utility>

PPMultiImage::~PPMultiImage() = default;

void PPMultiImage::addSubImage(std::unique_ptr<PPImage> image) {
    // Null is refused, so the list holds no null entry and a null currentSubImage() means the
    // index is out of range.
    if (!image) return;
    image->setDelegate(this);
    m_subImages.push_back(std::move(image));
}

void PPMultiImage::removeAllSubImages() {
    m_subImages.clear();
}

void PPMultiImage::freeData() {
    removeAllSubImages();
}

PPImage* PPMultiImage::currentSubImage() const {
    if (m_currentIndex < 0 || static_cast<std::size_t>(m_currentIndex) >= m_subImages.size())
        return nullptr;
    return m_subImages[static_cast<std::size_t>(m_currentIndex)].get();
}

int32_t PPMultiImage::width() const {
    PPImage* current = currentSubImage();
    return current ? current->width() : PPImage::width();
}

int32_t PPMultiImage::height() const {
    PPImage* current = currentSubImage();
    return current ? current->height() : PPImage::height();
}

int32_t PPMultiImage::fullWidth() const {
    PPImage* current = currentSubImage();
    return current ? current->fullWidth() : PPImage::fullWidth();
}

int32_t PPMultiImage::fullHeight() const {
    PPImage* current = currentSubImage();
    return current ? current->fullHeight() : PPImage::fullHeight();
}

void PPMultiImage::drawInRect(const QRectF& rect, const QRectF& bounds, bool lowQuality) {
    if (PPImage* current = currentSubImage()) current->drawInRect(rect, bounds, lowQuality);
}

void PPMultiImage::ppImageLoadingProgress(PPImage* image) {
    if (isCurrent(image)) triggerLoadingAction();
}

void PPMultiImage::ppImageDidChange(PPImage* image) {
    if (isCurrent(image)) triggerChangeAction();
}

void PPMultiImage::ppImagePropertiesDidChange(PPImage* image) {
    if (isCurrent(image)) triggerPropertyChangeAction();
}

bool PPMultiImage::isCurrent(const PPImage* image) const {
    // The null test matters when the list is empty: currentSubImage() is then null and would equal
    // a null image.
    return image && image == currentSubImage();
}
