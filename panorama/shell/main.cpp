// Tarvisso's entry: one running instance per user; photos named on the command line (or handed
// over by a later launch) are the desktop's open-files request.
#include <QApplication>
#include <QFileInfo>
#include <QSessionManager>
#include <QUrl>

#include "APInstanceHandover.h"
#include "APTheme.h"
#include "AppDelegate.h"
#include "IIProgramSettings.h"
#include "Strings.h"
#include "ZQVWindowController.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("tarvisso"));
    QApplication::setApplicationDisplayName(QStringLiteral("Tarvisso"));
    QApplication::setDesktopFileName(QStringLiteral("tarvisso"));

    // Absolute paths: a running instance that takes them over has another working folder.
    QStringList photos;
    for (const QString& arg : QApplication::arguments().mid(1)) {
        if (arg.startsWith(QLatin1Char('-'))) continue;
        const QUrl url(arg);
        photos << QFileInfo(url.isLocalFile() ? url.toLocalFile() : arg).absoluteFilePath();
    }

    APInstanceHandover handover;
    if (handover.handOver(photos)) return 0;
    handover.listen();

    platform::Strings::useProgram(QStringLiteral("tarvisso"));
    IIProgramSettings::setCurrent(IIProgramSettings::tarvisso());
    APApplyTheme(app);

    AppDelegate delegate;
    ZQVWindowController window;
    delegate.setWindowController(&window);
    QObject::connect(&handover, &APInstanceHandover::filesReceived, &delegate,
                     &AppDelegate::openFiles);
    QObject::connect(&app, &QGuiApplication::commitDataRequest, &delegate,
                     [&delegate](QSessionManager& session) {
                         const bool interact = session.allowsInteraction();
                         if (!delegate.commitData(interact)) session.cancel();
                         if (interact) session.release();
                     });

    delegate.applicationDidFinishLaunching();
    delegate.openFiles(photos);
    return app.exec();
}
