/*
 * Works out the addresses of the help pages from settings with built-in fallbacks, and opens pages
 * through a replaceable function. The guide and FAQ fallbacks are built from the current site, so
 * changing the site setting moves them too unless they have their own.
 */
#include "MakerPages.h"

#include <QDesktopServices>

#include "UserDefaults.h"

namespace platform {

namespace {

QUrl under(const QUrl& site, const QString& path) {
    QUrl url = site;
    // Trailing slashes go first, so "/app/" plus "/guide" gives "/app/guide" without a doubled
    // slash.
    QString base = url.path();
    while (base.endsWith(QLatin1Char('/'))) base.chop(1);
    url.setPath(base + path);
    return url;
}

MakerPages::Opener browser() {
    return [](const QUrl& url) { QDesktopServices::openUrl(url); };
}

MakerPages::Opener& opener() {
    static MakerPages::Opener current = browser();
    return current;
}

}  // namespace

void MakerPages::open(const QUrl& url) {
    opener()(url);
}

void MakerPages::setOpener(Opener replacement) {
    opener() = replacement ? std::move(replacement) : browser();
}

bool MakerPages::acceptable(const QUrl& url) {
    return url.isValid() && url.scheme() == QLatin1String("https") && !url.host().isEmpty();
}

QUrl MakerPages::setting(const char* key, const QString& fallback) const {
    const QUrl url(UserDefaults::standard().stringValue(QString::fromLatin1(key), fallback),
                   QUrl::StrictMode);
    // Strict parsing makes a malformed setting invalid, so it ends in the fallback too.
    return acceptable(url) ? url : QUrl(fallback);
}

QUrl MakerPages::site() const {
    return setting("MakerSite", defaultSite_);
}

QUrl MakerPages::guide() const {
    return setting("GuideAddress", under(site(), QStringLiteral("/guide")).toString());
}

QUrl MakerPages::faq() const {
    return setting("FAQAddress", under(site(), QStringLiteral("/faq")).toString());
}

QUrl MakerPages::support() const {
    return under(site(), QStringLiteral("/support"));
}

}  // namespace platform
