#include "platform/SingleInstance.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>
#include <QStandardPaths>
#include <QStringDecoder>
#include <QThread>
#include <QtEndian>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/types.h>
#include <unistd.h>

namespace {

template <typename T>
void Append(QByteArray& out, T value)
{
    char bytes[sizeof(T)];
    qToLittleEndian(value, bytes);
    out.append(bytes, sizeof(T));
}

template <typename T>
T Read(const char* at)
{
    return qFromLittleEndian<T>(at);
}

// Only processes of our own user may talk to the running copy, and a copy sends only to a
// server of its own user: on either end the peer's credentials are the kernel's.
bool IsSameUser(const QLocalSocket& socket)
{
    ucred peer{};
    socklen_t size = sizeof peer;
    if (::getsockopt(static_cast<int>(socket.socketDescriptor()), SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0) {
        return false;
    }
    return peer.uid == ::getuid();
}

} // namespace

namespace InstanceRecord {

QByteArray Encode(const InstanceMessage& message)
{
    const QByteArray text = QString::fromStdWString(message.text).toUtf8();
    QByteArray out;
    Append<std::uint32_t>(out, static_cast<std::uint32_t>(kHeaderSize - 4 + text.size()));
    Append<std::uint32_t>(out, message.id);
    Append<std::uint64_t>(out, message.wParam);
    Append<std::int64_t>(out, message.lParam);
    out.append(text);
    return out;
}

Result Decode(QByteArray& buffer, InstanceMessage& message)
{
    if (buffer.size() < 4) {
        return Result::Incomplete;
    }
    const auto body = Read<std::uint32_t>(buffer.constData());
    if (body < kHeaderSize - 4 || body > kMaxBodySize) {
        return Result::Malformed;
    }
    if (static_cast<std::uint64_t>(buffer.size()) < 4u + body) {
        return Result::Incomplete;
    }
    const char* p = buffer.constData() + 4;
    message.id = Read<std::uint32_t>(p);
    message.wParam = Read<std::uint64_t>(p + 4);
    message.lParam = Read<std::int64_t>(p + 12);
    QStringDecoder utf8(QStringDecoder::Utf8, QStringConverter::Flag::Stateless);
    const QString text = utf8(QByteArrayView(p + 20, static_cast<qsizetype>(body - (kHeaderSize - 4))));
    message.text = text.toStdWString();
    buffer.remove(0, static_cast<qsizetype>(4 + body));
    return utf8.hasError() ? Result::Malformed : Result::Complete;
}

} // namespace InstanceRecord

QString InstanceClaim::LockFilePath(const QString& serverName)
{
    const QString file = serverName + QStringLiteral(".lock");
    if (QDir::isAbsolutePath(serverName)) {
        return file;
    }
    // Qt makes the runtime folder (owner only) when the session has none.
    const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    return QDir(runtime.isEmpty() ? QDir::tempPath() : runtime).filePath(file);
}

InstanceClaim::InstanceClaim(const QString& serverName, int waitMs)
{
    const QByteArray path = QFile::encodeName(LockFilePath(serverName));
    m_fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY, 0600);
    if (m_fd < 0) {
        m_fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY);
    }
    int result = -1;
    int lockError = 0;
    if (m_fd >= 0) {
        QElapsedTimer waited;
        waited.start();
        for (;;) {
            do {
                result = ::flock(m_fd, LOCK_EX | LOCK_NB);
            } while (result != 0 && errno == EINTR);
            lockError = result == 0 ? 0 : errno;
            if (result == 0 || lockError != EWOULDBLOCK || waited.elapsed() >= waitMs) {
                break;
            }
            QThread::msleep(50);
        }
    }
    if (result == 0) {
        m_held = true;
        return;
    }
    const bool takenByAnother = m_fd >= 0 && lockError == EWOULDBLOCK;
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
    m_held = !takenByAnother && !SingleInstance::IsRunning(serverName);
}

InstanceClaim::~InstanceClaim()
{
    if (m_fd >= 0) {
        ::close(m_fd); // releases the lock; the file stays for the next copy
    }
}

QString SingleInstance::ServerName(const QString& property, const char* overrideVariable)
{
    if (overrideVariable) {
        const QString given = qEnvironmentVariable(overrideVariable);
        if (!given.isEmpty()) {
            return given;
        }
    }
    const QString name = QStringLiteral("%1-%2").arg(property).arg(::getuid());
    // The runtime folder belongs to the user alone; Qt makes one (owner only) when the
    // session has none, and refuses one that another user owns. Only without any does the
    // socket go to the shared temp folder, where Send still refuses a server of another user.
    const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (!runtime.isEmpty() && QFileInfo(runtime).isDir()) {
        return QDir(runtime).filePath(name);
    }
    return name;
}

bool SingleInstance::IsRunning(const QString& name, int timeoutMs)
{
    QLocalSocket socket;
    socket.connectToServer(name);
    if (!socket.waitForConnected(timeoutMs)) {
        return false;
    }
    const bool ours = IsSameUser(socket);
    socket.abort();
    return ours;
}

bool SingleInstance::Send(const QString& name, const InstanceMessage& message, int timeoutMs)
{
    QLocalSocket socket;
    socket.connectToServer(name);
    if (!socket.waitForConnected(timeoutMs)) {
        return false;
    }
    if (!IsSameUser(socket)) {
        socket.abort();
        return false;
    }
    const QByteArray record = InstanceRecord::Encode(message);
    if (socket.write(record) != record.size() || !socket.waitForBytesWritten(timeoutMs)) {
        return false;
    }
    socket.disconnectFromServer();
    if (socket.state() != QLocalSocket::UnconnectedState) {
        socket.waitForDisconnected(timeoutMs);
    }
    return true;
}

SingleInstance::SingleInstance(QString name, QObject* parent)
    : QObject(parent)
    , m_name(std::move(name))
{
}

SingleInstance::~SingleInstance() = default;

bool SingleInstance::Listen()
{
    if (IsListening()) {
        return true;
    }
    // Listening with access options replaces an existing socket file, so ask first
    // whether somebody answers on it.
    if (IsRunning(m_name, 200)) {
        return false;
    }
    m_server = std::make_unique<QLocalServer>();
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    connect(m_server.get(), &QLocalServer::newConnection, this, &SingleInstance::OnNewConnection);
    if (m_server->listen(m_name)) {
        return true;
    }
    // A socket file that nobody answers on is what a crashed copy leaves behind.
    if (m_server->serverError() == QAbstractSocket::AddressInUseError) {
        QLocalServer::removeServer(m_name);
        if (m_server->listen(m_name)) {
            return true;
        }
    }
    m_server.reset();
    return false;
}

bool SingleInstance::IsListening() const
{
    return m_server && m_server->isListening();
}

void SingleInstance::OnNewConnection()
{
    while (QLocalSocket* socket = m_server->nextPendingConnection()) {
        if (!IsSameUser(*socket)) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { OnReadyRead(socket); });
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        if (socket->bytesAvailable() > 0) {
            OnReadyRead(socket);
        }
    }
}

void SingleInstance::OnReadyRead(QLocalSocket* socket)
{
    // Each connection keeps its unfinished record in a dynamic property of its socket.
    QByteArray buffer = socket->property("pending").toByteArray();
    buffer += socket->readAll();
    for (;;) {
        InstanceMessage message;
        const auto result = InstanceRecord::Decode(buffer, message);
        if (result == InstanceRecord::Result::Incomplete) {
            break;
        }
        if (result == InstanceRecord::Result::Malformed) {
            socket->abort();
            return;
        }
        m_pending.push_back(std::move(message));
    }
    socket->setProperty("pending", buffer);
    if (!m_pending.empty() && !m_deliveryPosted) {
        m_deliveryPosted = true;
        QMetaObject::invokeMethod(this, &SingleInstance::DeliverPending, Qt::QueuedConnection);
    }
}

void SingleInstance::DeliverPending()
{
    m_deliveryPosted = false;
    // A handler may run a nested event loop, in which more messages arrive and are handed
    // over, or in which this object goes.
    const QPointer<SingleInstance> alive(this);
    while (alive && !m_pending.empty()) {
        const InstanceMessage message = std::move(m_pending.front());
        m_pending.pop_front();
        if (m_handler) {
            m_handler(message);
        }
    }
}
