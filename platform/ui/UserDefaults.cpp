/*
 * Keeps settings in an INI file and offers one shared instance, created on first use. The typed
 * getters go through read() and the typed setters through write(), which hold mutex_ during the
 * access. Each stored value is synced at once, and a getter can be told to store its fallback when
 * the key is missing.
 */
#include "UserDefaults.h"

#include <QCoreApplication>
#include <QDir>
#include <QSettings>
#include <QStandardPaths>

namespace platform {

namespace {
std::mutex g_standardMutex;
std::unique_ptr<UserDefaults>& standardSlot() {
    static std::unique_ptr<UserDefaults> slot;
    return slot;
}
}  // namespace

QString UserDefaults::pathFor(const QString& program) {
    // GenericConfigLocation is $XDG_CONFIG_HOME, else ~/.config.
    const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    // A program named demo gets demo/demo.conf below the configuration folder.
    return QDir(base).filePath(program + QLatin1Char('/') + program + QStringLiteral(".conf"));
}

UserDefaults& UserDefaults::standard() {
    // Without the lock two threads could both find the slot empty and each create an instance.
    std::lock_guard lock(g_standardMutex);
    auto& slot = standardSlot();
    if (!slot) {
        // The path is fixed when the instance is created, so the application name has to be set
        // before the first call.
        QString program = QCoreApplication::applicationName();
        if (program.isEmpty()) program = QStringLiteral("tarvisso");
        slot = std::make_unique<UserDefaults>(pathFor(program));
    }
    return *slot;
}

void UserDefaults::reloadStandard() {
    // The next standard() call builds a new instance and works out the path again. References
    // obtained from standard() before this are no longer valid.
    standardSlot().reset();
}

UserDefaults::UserDefaults(const QString& filePath)
    : settings_(std::make_unique<QSettings>(filePath, QSettings::IniFormat)) {}

UserDefaults::~UserDefaults() = default;

QString UserDefaults::filePath() const {
    return settings_->fileName();
}

bool UserDefaults::contains(const QString& key) const {
    return settings_->contains(key);
}

void UserDefaults::remove(const QString& key) {
    settings_->remove(key);
    settings_->sync();
}

QVariant UserDefaults::read(const QString& key, const QVariant& fallback, IfMissing missing) {
    std::lock_guard lock(mutex_);
    // Asking contains() first tells a missing key from a stored value that happens to equal the
    // fallback.
    if (!settings_->contains(key)) {
        if (missing == IfMissing::Write) {
            settings_->setValue(key, fallback);
            settings_->sync();
        }
        return fallback;
    }
    return settings_->value(key, fallback);
}

void UserDefaults::write(const QString& key, const QVariant& value) {
    std::lock_guard lock(mutex_);
    settings_->setValue(key, value);
    settings_->sync();
}

bool UserDefaults::boolValue(const QString& key, bool fallback, IfMissing missing) {
    const QVariant v = read(key, fallback, missing);
    // INI files hold text; accept the spellings a person might type as well.
    const QString text = v.toString().trimmed().toLower();
    if (text == QLatin1String("true") || text == QLatin1String("yes") ||
        text == QLatin1String("1")) {
        return true;
    }
    if (text == QLatin1String("false") || text == QLatin1String("no") ||
        text == QLatin1String("0")) {
        return false;
    }
    // Any other text, the empty one included, gives the fallback and stays in the file unchanged.
    return fallback;
}

int UserDefaults::intValue(const QString& key, int fallback, IfMissing missing) {
    bool ok = false;
    const int value = read(key, fallback, missing).toInt(&ok);
    // Text that is not a whole number gives the fallback: a stored "12px" with fallback 5 returns
    // 5.
    return ok ? value : fallback;
}

double UserDefaults::doubleValue(const QString& key, double fallback, IfMissing missing) {
    bool ok = false;
    const double value = read(key, fallback, missing).toDouble(&ok);
    return ok ? value : fallback;
}

QString UserDefaults::stringValue(const QString& key, const QString& fallback, IfMissing missing) {
    return read(key, fallback, missing).toString();
}

void UserDefaults::setBool(const QString& key, bool value) {
    write(key, value);
}
void UserDefaults::setInt(const QString& key, int value) {
    write(key, value);
}
void UserDefaults::setDouble(const QString& key, double value) {
    write(key, value);
}
void UserDefaults::setString(const QString& key, const QString& value) {
    write(key, value);
}

}  // namespace platform
