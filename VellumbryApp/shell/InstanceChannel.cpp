#include "InstanceChannel.h"

#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QLocalSocket>
#include <QLockFile>

namespace vellumbry::app {

namespace {

const QByteArray mark = QByteArrayLiteral("vellumbry-instance-1\n");
constexpr int waitLimit = 3000; // milliseconds a start waits for the running instance

} // namespace

InstanceChannel::InstanceChannel(QString socketPath, QObject* parent)
    : QObject(parent)
    , socketPath_(std::move(socketPath))
{
    connect(&server_, &QLocalServer::newConnection, this, &InstanceChannel::accept);
}

QString InstanceChannel::socketPath(const QString& runtimeFolder)
{
    return QDir(runtimeFolder).filePath(QStringLiteral("vellumbry/instance"));
}

QByteArray InstanceChannel::encode(const QStringList& arguments)
{
    QByteArray message = mark;
    QDataStream stream(&message, QIODevice::Append);
    stream.setVersion(QDataStream::Qt_6_4);
    stream << arguments;
    return message;
}

std::optional<QStringList> InstanceChannel::decode(const QByteArray& message)
{
    if (message.size() > messageLimit || !message.startsWith(mark))
        return std::nullopt;
    QDataStream stream(message.mid(mark.size()));
    stream.setVersion(QDataStream::Qt_6_4);
    QStringList arguments;
    stream >> arguments;
    if (stream.status() != QDataStream::Ok || !stream.atEnd())
        return std::nullopt;
    return arguments;
}

InstanceChannel::Start InstanceChannel::start(const QStringList& arguments)
{
    const QString folder = QFileInfo(socketPath_).absolutePath();
    if (!QDir().mkpath(folder)
        || !QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner)) {
        error_ = QStringLiteral("The folder %1 can\u2019t be made.").arg(folder);
        return Start::alone;
    }
    // Two starts at once: one of them makes the socket, the other finds it.
    QLockFile lock(socketPath_ + QStringLiteral(".lock"));
    lock.tryLock(waitLimit);
    if (handOver(arguments))
        return Start::handedOver;
    return listen() ? Start::listening : Start::alone;
}

bool InstanceChannel::handOver(const QStringList& arguments)
{
    QLocalSocket socket;
    socket.connectToServer(socketPath_);
    if (!socket.waitForConnected(waitLimit))
        return false;
    socket.write(encode(arguments));
    if (!socket.waitForBytesWritten(waitLimit))
        return false;
    socket.disconnectFromServer();
    if (socket.state() != QLocalSocket::UnconnectedState)
        socket.waitForDisconnected(waitLimit);
    return true;
}

bool InstanceChannel::listen()
{
    // A socket file left by an instance that ended without removing it answers nobody.
    QLocalServer::removeServer(socketPath_);
    server_.setSocketOptions(QLocalServer::UserAccessOption);
    if (server_.listen(socketPath_))
        return true;
    error_ = server_.errorString();
    return false;
}

void InstanceChannel::accept()
{
    while (QLocalSocket* socket = server_.nextPendingConnection()) {
        connect(socket, &QLocalSocket::readyRead, socket, [socket] {
            const QByteArray read = socket->property("message").toByteArray() + socket->readAll();
            if (read.size() > messageLimit) {
                socket->setProperty("dropped", true);
                socket->abort();
                return;
            }
            socket->setProperty("message", read);
        });
        connect(socket, &QLocalSocket::disconnected, this, [this, socket] {
            const QByteArray message = socket->property("message").toByteArray() + socket->readAll();
            socket->deleteLater();
            if (socket->property("dropped").toBool())
                return;
            if (const auto arguments = decode(message))
                emit received(*arguments);
        });
    }
}

} // namespace vellumbry::app
