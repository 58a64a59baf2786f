/*
 * Passes a list of photo paths from one process to another over a named local socket. The sending
 * side connects, writes one framed message and hangs up; the listening side gathers the bytes of
 * each connection until the frame is whole, then emits filesReceived. Both sides share the socket
 * name and the frame layout, so the two must change together. Call handOver before listen: listen
 * removes a socket name that is in its way, on the ground that nobody answered there.
 */
#include "APInstanceHandover.h"

#include <QDataStream>
#include <QDir>
#include <QFileInfo>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QtGlobal>

namespace {
// A hand-over is one length-prefixed list; anything larger than this is not ours.
constexpr qint64 kMaxMessageBytes = 4 * 1024 * 1024;

// The frame is an eight-byte length, then the streamed list. For the single path "/a/b.jpg" the
// list takes 4 bytes of count, 4 of string length and 16 of UTF-16 text, so the length says 24 and
// the message has 32 bytes. An empty list still makes a message, with a payload of 4 bytes.
QByteArray encodePaths(const QStringList& paths) {
    QByteArray payload;
    QDataStream out(&payload, QIODevice::WriteOnly);
    out.setVersion(QDataStream::Qt_6_0);
    out << paths;
    QByteArray message;
    QDataStream framed(&message, QIODevice::WriteOnly);
    framed.setVersion(QDataStream::Qt_6_0);
    framed << static_cast<qint64>(payload.size());
    message.append(payload);
    return message;
}
}  // namespace

APInstanceHandover::APInstanceHandover(QString socketName, QObject* parent)
    : QObject(parent), name_(socketName.isEmpty() ? defaultSocketName() : std::move(socketName)) {
    // Set before listen, since the server applies its options when it starts listening.
    server_.setSocketOptions(QLocalServer::UserAccessOption);
    connect(&server_, &QLocalServer::newConnection, this, &APInstanceHandover::acceptConnections);
}

APInstanceHandover::~APInstanceHandover() {
    server_.close();
}

QString APInstanceHandover::defaultSocketName() {
    const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (!runtime.isEmpty()) return QDir(runtime).filePath(QStringLiteral("tarvisso.socket"));
    QString user = qEnvironmentVariable("USER");
    if (user.isEmpty()) user = QString::number(QDir::home().absolutePath().size());
    return QStringLiteral("tarvisso-%1").arg(user);
}

// Each of the three waits gets the whole timeout, so the default of 2000 ms can block for about 6
// seconds. True means the bytes were written; the receiver sends no answer.
bool APInstanceHandover::handOver(const QStringList& paths, int timeoutMs) {
    QLocalSocket socket;
    socket.connectToServer(name_);
    if (!socket.waitForConnected(timeoutMs)) return false;
    QStringList absolute;
    absolute.reserve(paths.size());
    // Made absolute here because the receiver may run in another working folder.
    for (const QString& path : paths) absolute << QFileInfo(path).absoluteFilePath();
    socket.write(encodePaths(absolute));
    if (!socket.waitForBytesWritten(timeoutMs)) return false;
    socket.disconnectFromServer();
    if (socket.state() != QLocalSocket::UnconnectedState) socket.waitForDisconnected(timeoutMs);
    return true;
}

bool APInstanceHandover::listen() {
    if (server_.isListening()) return true;
    if (server_.listen(name_)) return true;
    // Nobody answered on it (handOver failed first), so the socket is a leftover.
    QLocalServer::removeServer(name_);
    return server_.listen(name_);
}

void APInstanceHandover::acceptConnections() {
    while (QLocalSocket* socket = server_.nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            // One message can arrive in several pieces, so the bytes so far are kept on the socket
            // itself and parsed from the start at each readyRead.
            QByteArray buffer = socket->property("buffer").toByteArray();
            buffer.append(socket->readAll());
            if (buffer.size() > kMaxMessageBytes) {
                socket->abort();
                return;
            }
            socket->setProperty("buffer", buffer);
            QDataStream in(buffer);
            in.setVersion(QDataStream::Qt_6_0);
            qint64 size = 0;
            in >> size;
            if (in.status() != QDataStream::Ok) return;  // the length has not all arrived
            if (size < 0 || size > kMaxMessageBytes) {
                socket->abort();
                return;
            }
            // The payload is still incomplete, and the stored buffer waits for more: with 20 of 32
            // bytes here, 12 is less than 24.
            if (buffer.size() - static_cast<qint64>(sizeof(qint64)) < size) return;
            QStringList paths;
            in >> paths;
            // Emptied once the frame is whole, so a later readyRead can't deliver the same list
            // again.
            socket->setProperty("buffer", QByteArray());
            if (in.status() == QDataStream::Ok) emit filesReceived(paths);
        });
    }
}
