// One running Tarvisso per user: a second launch hands its photo paths to the running instance
// over a local socket and quits, as the desktop's open-files request would.
#pragma once

#include <QLocalServer>
#include <QObject>
#include <QString>
#include <QStringList>

class APInstanceHandover : public QObject {
    Q_OBJECT
  public:
    // socketName: a full path for the socket; empty uses the per-user default.
    explicit APInstanceHandover(QString socketName = QString(), QObject* parent = nullptr);
    ~APInstanceHandover() override;

    // The per-user socket: in the user's runtime folder, else named after the user.
    static QString defaultSocketName();

    // Sends the paths (made absolute against this process's folder) to a running instance.
    // True when one took them: this process should then quit.
    bool handOver(const QStringList& paths, int timeoutMs = 2000);

    // Becomes the running instance. A socket left behind by a crashed instance is replaced.
    bool listen();
    bool isListening() const { return server_.isListening(); }
    const QString& socketName() const { return name_; }

  signals:
    // The paths a later launch handed over (possibly none: that launch only asks to be seen).
    void filesReceived(const QStringList& paths);

  private:
    void acceptConnections();

    QString name_;
    QLocalServer server_;
};
