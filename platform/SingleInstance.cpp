#include "platform/SingleInstance.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>
#include <QStringDecoder>
#include <QStringList>
#include <QThread>
#include <QtEndian>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <initializer_list>
#include <pwd.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>
#include <vector>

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

// The user's login name ("runtime-<user name>" is the folder's name, as Qt names it), or the
// user id when the account has none.
QString UserName(uid_t uid)
{
    passwd entry{};
    passwd* found = nullptr;
    std::vector<char> buffer(16384);
    if (::getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_name &&
        found->pw_name[0] != '\0') {
        return QString::fromLocal8Bit(found->pw_name);
    }
    return QString::number(uid);
}

QString ErrorText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// Makes the folder (owner only) when it is missing and says whether it serves as a private
// runtime folder; one that is there already is examined, never changed. When it does not
// serve, refusal says why.
bool IsPrivateFolder(const QString& path, FolderRefusal& refusal)
{
    using Reason = FolderRefusal::Reason;
    refusal = {Reason::NotAFolder, path, {}};
    if (!QDir::isAbsolutePath(path)) {
        refusal.reason = Reason::NotAbsolute;
        return false;
    }
    const QByteArray native = QFile::encodeName(path);
    if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST) {
        refusal = {Reason::CannotMake, path, ErrorText(errno)};
        return false;
    }
    // lstat: a link is refused, wherever it points.
    struct stat info {};
    if (::lstat(native.constData(), &info) != 0) {
        refusal = {Reason::CannotExamine, path, ErrorText(errno)};
        return false;
    }
    if (!S_ISDIR(info.st_mode)) {
        return false;
    }
    if (info.st_uid != ::geteuid()) {
        refusal = {Reason::OtherUsers, path, UserName(info.st_uid)};
        return false;
    }
    if ((info.st_mode & (S_IRWXG | S_IRWXO)) != 0) {
        refusal = {Reason::OpenToOthers, path, QStringLiteral("%1").arg(info.st_mode & 07777, 4, 8, QLatin1Char('0'))};
        return false;
    }
    return true;
}

// The words with each "%s" taken by the next value.
QString Fill(const QString& words, std::initializer_list<QString> values)
{
    QString text;
    auto value = values.begin();
    for (qsizetype at = 0; at < words.size(); ++at) {
        if (words[at] == QLatin1Char('%') && at + 1 < words.size() && words[at + 1] == QLatin1Char('s') &&
            value != values.end()) {
            text += *value++;
            ++at;
        } else {
            text += words[at];
        }
    }
    return text;
}

} // namespace

QString RefusalText(const std::vector<FolderRefusal>& refused, const RuntimeFolderWords& words)
{
    if (refused.empty()) {
        return words.noneFound;
    }
    QStringList texts;
    for (const FolderRefusal& refusal : refused) {
        using Reason = FolderRefusal::Reason;
        const QString& reason = refusal.reason == Reason::NotAbsolute     ? words.notAbsolute
                                : refusal.reason == Reason::CannotMake    ? words.cannotMake
                                : refusal.reason == Reason::CannotExamine ? words.cannotExamine
                                : refusal.reason == Reason::OtherUsers    ? words.otherUsers
                                : refusal.reason == Reason::OpenToOthers  ? words.openToOthers
                                                                          : words.notAFolder;
        texts << Fill(reason, {refusal.folder, refusal.detail});
    }
    return texts.join(QStringLiteral("; "));
}

RuntimeFolder PrivateRuntimeFolder()
{
    RuntimeFolder found;
    FolderRefusal refusal;
    const QString session = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!session.isEmpty()) {
        if (IsPrivateFolder(session, refusal)) {
            found.path = session;
            return found;
        }
        found.refused.push_back(refusal);
    }
    // Where Qt would put it too: the name is known to every copy of the user's, so a copy
    // finds the one that runs. Another user can take the name first; then the user has no
    // runtime folder, rather than a name in the shared folder that anybody can take.
    const QString own = QDir(QDir::tempPath()).filePath(QStringLiteral("runtime-") + UserName(::geteuid()));
    if (IsPrivateFolder(own, refusal)) {
        found = {own, {}};
        return found;
    }
    found.refused.push_back(refusal);
    return found;
}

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
    if (serverName.isEmpty()) {
        return {};
    }
    const QString file = serverName + QStringLiteral(".lock");
    if (QDir::isAbsolutePath(serverName)) {
        return file;
    }
    const QString runtime = PrivateRuntimeFolder().path;
    return runtime.isEmpty() ? QString() : QDir(runtime).filePath(file);
}

InstanceClaim::InstanceClaim(const QString& serverName, int waitMs)
{
    const QString lockPath = LockFilePath(serverName);
    if (lockPath.isEmpty()) {
        m_state = State::NoPrivateFolder;
        m_refused = PrivateRuntimeFolder().refused;
        return;
    }
    const QByteArray path = QFile::encodeName(lockPath);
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
        m_state = State::Held;
        return;
    }
    const bool takenByAnother = m_fd >= 0 && lockError == EWOULDBLOCK;
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
    m_state = !takenByAnother && !SingleInstance::IsRunning(serverName) ? State::Held : State::HeldByAnotherCopy;
}

QString InstanceClaim::Explanation(const RuntimeFolderWords& words) const
{
    return Fill(words.refused, {Problem(words)}) + QStringLiteral("\n\n") + words.advice;
}

void InstanceClaim::SayOnStandardError(const char* program, const RuntimeFolderWords& words) const
{
    std::fprintf(stderr, "%s: %s\n", program, Explanation(words).toLocal8Bit().constData());
    std::fflush(stderr);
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
    // The runtime folder belongs to the user alone, so no other user can serve the name or
    // hold the claim's lock beside it. Without one the name stays empty: no copy runs.
    const QString runtime = PrivateRuntimeFolder().path;
    if (runtime.isEmpty()) {
        return {};
    }
    return QDir(runtime).filePath(QStringLiteral("%1-%2").arg(property).arg(::getuid()));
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
