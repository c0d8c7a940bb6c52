// One running copy per user and a channel into it: a local server named after the window
// property that marked the running main window, carrying window messages from other
// processes (such as connect and open-file requests) to a handler in the running copy.
#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QLocalServer;
class QLocalSocket;

// One message as another process sends it: a window message id with its two parameters
// and an optional text (a file name, for instance).
struct InstanceMessage {
    std::uint32_t id = 0;
    std::uint64_t wParam = 0;
    std::int64_t lParam = 0;
    std::wstring text;

    bool operator==(const InstanceMessage&) const = default;
};

// The record on the wire, all numbers little-endian:
//   u32 length of what follows | u32 id | u64 wParam | i64 lParam | UTF-8 text (the rest)
namespace InstanceRecord {
inline constexpr int kHeaderSize = 4 + 4 + 8 + 8;
// A sender never needs more; a longer record marks a confused or hostile peer.
inline constexpr std::uint32_t kMaxBodySize = 64 * 1024;

QByteArray Encode(const InstanceMessage& message);

enum class Result { Complete, Incomplete, Malformed };
// Decodes the record at the front of buffer; on Complete removes it from the buffer.
Result Decode(QByteArray& buffer, InstanceMessage& message);
} // namespace InstanceRecord

// Why a folder does not serve as the user's private runtime folder.
struct FolderRefusal {
    enum class Reason { NotAbsolute, CannotMake, CannotExamine, NotAFolder, OtherUsers, OpenToOthers };
    Reason reason = Reason::NotAFolder;
    QString folder;
    QString detail; // the system's words (CannotMake, CannotExamine), the owner (OtherUsers), the mode

    bool operator==(const FolderRefusal&) const = default;
};

// The words a missing private runtime folder is told in; each "%s" takes the next value in
// order: in `refused` the folders refused and why, in a reason the folder and then its
// detail. English as they stand; each program gives its own from its language table.
struct RuntimeFolderWords {
    QString refused = QStringLiteral("The program cannot start. It keeps what lets only one copy of it run in a "
                                     "runtime folder of yours that no other user can enter, and there is none: %s.");
    QString advice = QStringLiteral("Set XDG_RUNTIME_DIR to a folder of your own with mode 0700, or have the "
                                    "folder named above removed.");
    QString notAbsolute = QStringLiteral("%s is not an absolute path");
    QString cannotMake = QStringLiteral("%s cannot be made (%s)");
    QString cannotExamine = QStringLiteral("%s cannot be examined (%s)");
    QString notAFolder = QStringLiteral("%s is not a folder");
    QString otherUsers = QStringLiteral("%s belongs to another user, %s");
    QString openToOthers = QStringLiteral("%s is open to other users (mode %s)");
    // Where no folder was even looked at.
    QString noneFound = QStringLiteral("no runtime folder of the user's alone was found");
};

// The folders refused and why, in those words, one after another.
QString RefusalText(const std::vector<FolderRefusal>& refused, const RuntimeFolderWords& words);

// The claim to be the one running copy, taken atomically at the very start: an exclusive
// lock on a file named after the server (per user, in the user's runtime folder). Two
// copies started at the same instant cannot both hold it, and a copy still in its first
// dialogs holds it as firmly as one with its main window. The lock goes with the process,
// so a copy that crashed leaves nothing behind that blocks the next start.
class InstanceClaim {
public:
    enum class State {
        Held,
        HeldByAnotherCopy,
        // No runtime folder of the user's alone to take it in (an empty server name): the
        // copy must not run, and the user must be told why (Problem).
        NoPrivateFolder,
    };

    // waitMs: how long to keep trying while another copy holds the claim (a copy that
    // restarts the program lets go of it only as it ends); 0 tries once.
    explicit InstanceClaim(const QString& serverName, int waitMs = 0);
    ~InstanceClaim();
    InstanceClaim(const InstanceClaim&) = delete;
    InstanceClaim& operator=(const InstanceClaim&) = delete;

    // Held unless another copy holds the claim or there is no private folder. Where no
    // lock file can be made at all, a copy that already serves the name is the only sign
    // of another one.
    State GetState() const { return m_state; }
    bool IsHeld() const { return m_state == State::Held; }
    bool LacksPrivateFolder() const { return m_state == State::NoPrivateFolder; }
    // With NoPrivateFolder: the folders refused and why.
    const std::vector<FolderRefusal>& Refused() const { return m_refused; }
    // The same, for the user.
    QString Problem(const RuntimeFolderWords& words = {}) const { return RefusalText(m_refused, words); }
    // With NoPrivateFolder: what the program tells the user, the problem included.
    QString Explanation(const RuntimeFolderWords& words = {}) const;
    // Explanation on the standard error as "<program>: ...", for a start from a terminal.
    void SayOnStandardError(const char* program, const RuntimeFolderWords& words = {}) const;

    // The lock file for a server name: beside the socket when the name is a path, else in
    // the user's runtime folder; empty without a name or such a folder.
    static QString LockFilePath(const QString& serverName);

private:
    int m_fd = -1;
    State m_state = State::HeldByAnotherCopy;
    std::vector<FolderRefusal> m_refused;
};

// The user's runtime folder, where the claim's lock and the socket live: the session's
// ($XDG_RUNTIME_DIR), else runtime-<user name> in the temporary folder, made owner-only by
// the first copy that needs it. A folder serves only when it is a folder itself (not a link
// to one), the user's own and closed to everybody else: in a shared temporary folder
// another user may have made that name first, and then there is none.
struct RuntimeFolder {
    QString path;                       // empty when none serves
    std::vector<FolderRefusal> refused; // then the folders refused and why

    QString Problem(const RuntimeFolderWords& words = {}) const { return RefusalText(refused, words); }
};
RuntimeFolder PrivateRuntimeFolder();

class SingleInstance : public QObject {
public:
    using Handler = std::function<void(const InstanceMessage&)>;

    // The per-user server name for a window property ("tolvek_ble_spo2"): the property
    // and the user id, in the user's private runtime folder (beside the claim's lock), which
    // no other user can enter; empty when the user has no such folder (never a fixed name
    // in a shared folder). The environment variable overrideVariable, when set and not
    // empty, names it instead (tests use it).
    static QString ServerName(const QString& property, const char* overrideVariable = nullptr);

    // True when a copy of the program, run by this user, already serves that name.
    static bool IsRunning(const QString& name, int timeoutMs = 1000);
    // Sends one message to the running copy; false when none answers, or when the server
    // on that name belongs to another user (who then receives nothing).
    static bool Send(const QString& name, const InstanceMessage& message, int timeoutMs = 1000);

    explicit SingleInstance(QString name, QObject* parent = nullptr);
    ~SingleInstance() override;

    // Starts serving the name (a socket file left behind by a copy that crashed is
    // replaced). False when the name cannot be served.
    bool Listen();
    bool IsListening() const;
    const QString& Name() const { return m_name; }

    // Messages are handed over on the thread that owns this object, in arrival order, once
    // the socket code that read them has returned: a handler may run a modal dialog while
    // its sender goes away.
    void SetHandler(Handler handler) { m_handler = std::move(handler); }

private:
    void OnNewConnection();
    void OnReadyRead(QLocalSocket* socket);
    void DeliverPending();

    QString m_name;
    Handler m_handler;
    std::unique_ptr<QLocalServer> m_server;
    // Read but not yet handed over.
    std::deque<InstanceMessage> m_pending;
    bool m_deliveryPosted = false;
};
