#include "MakerPages.h"

#include "UserDefaults.h"

namespace platform {

namespace {

QUrl under(const QUrl& site, const QString& path) {
    QUrl url = site;
    QString base = url.path();
    while (base.endsWith(QLatin1Char('/'))) base.chop(1);
    url.setPath(base + path);
    return url;
}

}  // namespace

bool MakerPages::acceptable(const QUrl& url) {
    return url.isValid() && url.scheme() == QLatin1String("https") && !url.host().isEmpty();
}

QUrl MakerPages::setting(const char* key, const QString& fallback) const {
    const QUrl url(UserDefaults::standard().stringValue(QString::fromLatin1(key), fallback),
                   QUrl::StrictMode);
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
