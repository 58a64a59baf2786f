// Peltrane's entry: one window holding the three steps.
#include <QApplication>
#include <QSessionManager>

#include "IIAppDelegate.h"
#include "IIMainWindow.h"
#include "IIPeltraneSteps.h"
#include "IIProgramSettings.h"
#include "Strings.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("peltrane"));
    QApplication::setApplicationDisplayName(QStringLiteral("Peltrane"));
    QApplication::setDesktopFileName(QStringLiteral("peltrane"));
    platform::Strings::useProgram(QStringLiteral("peltrane"));
    IIProgramSettings::setCurrent(IIProgramSettings::peltrane());
    peltrane::IIApplyTheme(app);
    QApplication::setWindowIcon(peltrane::IIMainWindow::programIcon());

    peltrane::IIAppDelegate delegate;
    peltrane::IIMainWindow window;
    peltrane::IIPeltraneSteps steps(&window);
    // The delegate is declared before the window and the steps after it, so on return the steps go
    // first, then the window they point to, and the delegate last.
    delegate.setWindow(&window);
    QObject::connect(&app, &QGuiApplication::commitDataRequest, &delegate,
                     [&delegate](QSessionManager& session) {
                         // The answer is kept for both uses below: release() gives back only a
                         // permission that was granted, and it comes after commitData() so that
                         // the delegate can still interact with the user while it decides.
                         const bool interact = session.allowsInteraction();
                         if (!delegate.commitData(interact)) session.cancel();
                         if (interact) session.release();
                     });
    window.awakeFromNib();
    delegate.applicationDidFinishLaunching();
    return app.exec();
}
