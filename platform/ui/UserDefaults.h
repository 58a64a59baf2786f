// The program's user defaults: an INI file under $XDG_CONFIG_HOME/<program>/<program>.conf
// (QSettings), written and synced at once so a crash never loses a setting. Safe from any
// thread.
#pragma once

#include <QString>
#include <QVariant>
#include <memory>
#include <mutex>

class QSettings;

namespace platform {

class UserDefaults {
  public:
    // What a read does when the key is missing.
    enum class IfMissing { Keep, Write };

    // The defaults of the running program (QCoreApplication::applicationName()).
    static UserDefaults& standard();
    // Opens the standard defaults again, e.g. after XDG_CONFIG_HOME or the program changed.
    static void reloadStandard();
    // Where the standard defaults live for `program`.
    static QString pathFor(const QString& program);

    explicit UserDefaults(const QString& filePath);
    ~UserDefaults();
    UserDefaults(const UserDefaults&) = delete;
    UserDefaults& operator=(const UserDefaults&) = delete;

    QString filePath() const;
    bool contains(const QString& key) const;
    void remove(const QString& key);

    // The stored value, or `fallback` when missing or unreadable; with IfMissing::Write a
    // missing value is stored as `fallback` first.
    bool boolValue(const QString& key, bool fallback, IfMissing missing = IfMissing::Keep);
    int intValue(const QString& key, int fallback, IfMissing missing = IfMissing::Keep);
    double doubleValue(const QString& key, double fallback, IfMissing missing = IfMissing::Keep);
    QString stringValue(const QString& key, const QString& fallback,
                        IfMissing missing = IfMissing::Keep);

    void setBool(const QString& key, bool value);
    void setInt(const QString& key, int value);
    void setDouble(const QString& key, double value);
    void setString(const QString& key, const QString& value);

  private:
    QVariant read(const QString& key, const QVariant& fallback, IfMissing missing);
    void write(const QString& key, const QVariant& value);

    mutable std::mutex mutex_;
    std::unique_ptr<QSettings> settings_;
};

}  // namespace platform
