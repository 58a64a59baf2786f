#include "IIPeltraneSteps.h"

#include <QApplication>
#include <QLabel>
#include <QPalette>
#include <QStyleFactory>
#include <QVBoxLayout>

#include "IIMainWindow.h"

namespace peltrane {

IIPeltraneSteps::IIPeltraneSteps(IIMainWindow* window) : QObject(window), window_(window) {
    for (int i = 0; i < 3; ++i) {
        auto* page = new QWidget;
        auto* layout = new QVBoxLayout(page);
        layout->addWidget(new QLabel(page));
        pages_[i] = page;
    }
    IIMosaicStep mosaic;
    mosaic.view = pages_[IIStepMosaic];
    window->setStepControllers(pages_[IIStepBackground], pages_[IIStepTiles], mosaic);
}

IIPeltraneSteps::~IIPeltraneSteps() = default;

void IIApplyTheme(QApplication& app) {
    app.setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    QPalette p;
    const QColor window = QColor::fromRgbF(0.16f, 0.16f, 0.16f);
    const QColor text(224, 224, 224);
    const QColor muted(128, 128, 128);
    p.setColor(QPalette::Window, window);
    p.setColor(QPalette::WindowText, text);
    p.setColor(QPalette::Base, QColor(30, 30, 30));
    p.setColor(QPalette::AlternateBase, QColor(38, 38, 38));
    p.setColor(QPalette::Text, text);
    p.setColor(QPalette::Button, QColor(56, 56, 56));
    p.setColor(QPalette::ButtonText, text);
    p.setColor(QPalette::PlaceholderText, muted);
    p.setColor(QPalette::Highlight, QColor(59, 130, 214));
    p.setColor(QPalette::HighlightedText, Qt::white);
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        p.setColor(QPalette::Disabled, role, muted);
    app.setPalette(p);
}

}  // namespace peltrane
