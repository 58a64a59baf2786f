// A list of canvas images that shows its current one; the view is handed one of these. It
// passes on the notices of its current sub-image as its own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "PPImage.h"

class PPMultiImage : public PPImage, public PPImageDelegate {
  public:
    PPMultiImage() = default;
    ~PPMultiImage() override;

    // Appends the image (owned from now on) and becomes its delegate.
    void addSubImage(std::unique_ptr<PPImage> image);
    // Destroys every sub-image; notices they posted and that have not arrived are dropped.
    void removeAllSubImages();
    void freeData() override;

    // The sub-image at the current index, or nullptr when there is none.
    PPImage* currentSubImage() const;
    int64_t currentIndex() const { return m_currentIndex; }
    std::size_t subImageCount() const { return m_subImages.size(); }

    // Those of the current sub-image; 0 with no sub-image.
    int32_t width() const override;
    int32_t height() const override;
    int32_t fullWidth() const override;
    int32_t fullHeight() const override;

    // Passed unchanged to the current sub-image; nothing drawn without one.
    void drawInRect(const QRectF& rect, const QRectF& bounds, bool lowQuality) override;

    // A notice of the current sub-image is sent on as this image's own; others are dropped.
    void ppImageLoadingProgress(PPImage* image) override;
    void ppImageDidChange(PPImage* image) override;
    void ppImagePropertiesDidChange(PPImage* image) override;

  private:
    bool isCurrent(const PPImage* image) const;

    std::vector<std::unique_ptr<PPImage>> m_subImages;
    int64_t m_currentIndex = 0;
};
