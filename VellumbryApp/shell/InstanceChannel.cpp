#include "InstanceChannel.h"

#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QDeadlineTimer>
#include <QLocalSocket>
#include <QThread>

#include <cerrno>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace vellumbry::app {

namespace {

const QByteArray mark = QByteArrayLiteral("vellumbry-instance-1\n");
constexpr int waitLimit = 3000; // milliseconds a start waits for the running instance

// Held while a start looks for the running instance and, finding none, makes the socket, so that
// of two starts at once one makes it and the other finds it. An advisory lock on a file that
// stays empty: nothing is written or synced to disk on the way to the first window, and the
// system drops the lock when its holder ends, however it ends. A start that waited `waitLimit`
// in vain goes on without it.
class StartLock {
public:
    explicit StartLock(const QString& path)
        : descriptor_(::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600))
    {
        if (descriptor_ < 0)
            return;
        const QDeadlineTimer deadline(waitLimit);
        while (::flock(descriptor_, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK && !deadline.hasExpired())
            QThread::msleep(5);
    }
    ~StartLock()
    {
        if (descriptor_ >= 0)
            ::close(descriptor_);
    }
    StartLock(const StartLock&) = delete;
    StartLock& operator=(const StartLock&) = delete;

private:
    int descriptor_;
};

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
    const StartLock lock(socketPath_ + QStringLiteral(".lock"));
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
