// One picture of an image list (the tiles of step 2, the mask shapes of the settings panel):
// a file path, which is also the item's identity, and whether the user may select it.
#pragma once

#include <QString>

namespace peltrane {

class IIImageItem {
  public:
    IIImageItem() = default;
    explicit IIImageItem(QString path, bool selectable = true)
        : m_imagePath(std::move(path)), m_isSelectable(selectable) {}

    const QString& imagePath() const { return m_imagePath; }
    void setImagePath(const QString& path) { m_imagePath = path; }
    // The list loads the thumbnail from this path.
    const QString& imageRepresentation() const { return m_imagePath; }
    const QString& imageUID() const { return m_imagePath; }
    // The file name without its extension.
    QString imageTitle() const;
    bool isSelectable() const { return m_isSelectable; }
    void setIsSelectable(bool selectable) { m_isSelectable = selectable; }

    bool operator==(const IIImageItem& other) const = default;

  private:
    QString m_imagePath;
    bool m_isSelectable = true;
};

}  // namespace peltrane
