// The maker's web pages a program's Help menu opens. The site and the guide and FAQ addresses
// are settings of the program's defaults file ("MakerSite", "GuideAddress", "FAQAddress"),
// each falling back to the program's own; the support page is "/support" under the site.
#pragma once

#include <QString>
#include <QUrl>
#include <functional>
#include <utility>

namespace platform {

class MakerPages {
  public:
    // defaultSite: the program's own site, an https address without a trailing slash.
    explicit MakerPages(QString defaultSite) : defaultSite_(std::move(defaultSite)) {}

    QUrl site() const;
    QUrl guide() const;
    QUrl faq() const;
    QUrl support() const;

    // Only a whole https address counts: a setting that names anything else (another scheme,
    // a file, a command) falls back to the default.
    static bool acceptable(const QUrl& url);

    // Opens a page in the desktop's browser; tests put a recorder in its place (none: the
    // browser again).
    using Opener = std::function<void(const QUrl&)>;
    static void open(const QUrl& url);
    static void setOpener(Opener opener);

  private:
    QUrl setting(const char* key, const QString& fallback) const;

    QString defaultSite_;
};

}  // namespace platform
