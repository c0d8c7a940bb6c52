/*
 * Searches for, pairs, binds and removes Bluetooth devices on Linux by combining raw HCI and
 * RFCOMM kernel calls with BlueZ's D-Bus API. FindDevices joins a live inquiry with what the
 * daemon remembers. PairDevice first makes sure the daemon has a device object, then registers a
 * BlueZPairingAgent to answer PIN requests and waits for Pair in a local event loop.
 * BindSerialPort and RemoveDevice find RFCOMM nodes through the serial nodes scanned under the
 * root given at construction. Each message about a missing bus, event loop or right goes to the
 * log at most once, under a mutex.
 */
#include "platform/BlueZBackEnd.h"

#include "platform/BlueZAgent.h"
#include "platform/BluetoothAddress.h"
#include "platform/Descriptor.h"
#include "platform/SerialNodes.h"

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusPendingCall>
#include <QDBusPendingCallWatcher>
#include <QDBusReply>
#include <QDBusVariant>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QMap>
#include <QThread>
#include <QTimer>

#include <bluetooth/bluetooth.h>
#include <bluetooth/hci.h>
#include <bluetooth/hci_lib.h>
#include <bluetooth/rfcomm.h>

#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>

using InterfaceProperties = QMap<QString, QVariantMap>;
using ManagedObjects = QMap<QDBusObjectPath, InterfaceProperties>;
// The map types are declared to Qt's meta-type system so QDBusReply can demarshal the
// ObjectManager reply into them.
Q_DECLARE_METATYPE(InterfaceProperties)
Q_DECLARE_METATYPE(ManagedObjects)

namespace {

const QString kBlueZ = QStringLiteral("org.bluez");
const QString kAdapterInterface = QStringLiteral("org.bluez.Adapter1");
const QString kDeviceInterface = QStringLiteral("org.bluez.Device1");
const QString kPropertiesInterface = QStringLiteral("org.freedesktop.DBus.Properties");
const QString kAgentPath = QStringLiteral("/spo2/pairing_agent");
// Pairing waits for the device and, with legacy pairing, for its PIN exchange.
constexpr int kPairTimeoutMs = 60000;
// How long a device the daemon does not know yet may take to show up in a discovery.
constexpr int kDeviceAppearMs = 10000;
// Reading one device's name over the air.
constexpr int kRemoteNameMs = 2000;

void RegisterTypes()
{
    // A function-local static, so the two registrations run once, on the first call, even with
    // callers on several threads.
    static const bool registered = [] {
        qDBusRegisterMetaType<InterfaceProperties>();
        qDBusRegisterMetaType<ManagedObjects>();
        return true;
    }();
    (void)registered;
}

QString AdapterPath(int devId)
{
    // Adapter index 0 gives /org/bluez/hci0.
    return QStringLiteral("/org/bluez/hci%1").arg(devId);
}

QString DevicePath(int devId, std::uint64_t address)
{
    // The address text has each colon turned into an underscore and is appended after "dev_" under
    // the adapter's path.
    return AdapterPath(devId) + QStringLiteral("/dev_") +
           QString::fromStdString(BluetoothAddressText(address)).replace(QLatin1Char(':'), QLatin1Char('_'));
}

// Everything the daemon remembers about devices, by address.
std::map<std::uint64_t, BluetoothDeviceRecord> KnownDevices(QDBusConnection& bus)
{
    std::map<std::uint64_t, BluetoothDeviceRecord> known;
    RegisterTypes();
    QDBusMessage call = QDBusMessage::createMethodCall(kBlueZ, QStringLiteral("/"),
                                                       QStringLiteral("org.freedesktop.DBus.ObjectManager"),
                                                       QStringLiteral("GetManagedObjects"));
    // One blocking call returns every object the daemon manages, with its interfaces' properties.
    QDBusReply<ManagedObjects> reply = bus.call(call);
    // With no daemon or a refused call the map stays empty, and FindDevices goes on with the
    // inquiry alone.
    if (!reply.isValid()) {
        return known;
    }
    const ManagedObjects objects = reply.value();
    for (auto it = objects.cbegin(); it != objects.cend(); ++it) {
        // Only objects with a Device1 interface are devices; others are skipped, as are devices
        // whose Address text does not parse.
        const auto device = it.value().find(kDeviceInterface);
        if (device == it.value().cend()) {
            continue;
        }
        const QVariantMap& properties = device.value();
        const auto address = ParseBluetoothAddress(properties.value(QStringLiteral("Address")).toString().toStdString());
        if (!address) {
            continue;
        }
        BluetoothDeviceRecord record;
        record.address = *address;
        record.name = properties.value(QStringLiteral("Name")).toString().toStdWString();
        record.classOfDevice = properties.value(QStringLiteral("Class")).toUInt();
        record.paired = properties.value(QStringLiteral("Paired")).toBool();
        // Missing properties convert to empty, 0 or false; a later object with the same address
        // replaces an earlier one.
        known[record.address] = record;
    }
    return known;
}

std::optional<QVariant> DeviceProperty(QDBusConnection& bus, const QString& devicePath, const QString& name)
{
    QDBusMessage call = QDBusMessage::createMethodCall(kBlueZ, devicePath, kPropertiesInterface, QStringLiteral("Get"));
    call << kDeviceInterface << name;
    QDBusReply<QDBusVariant> reply = bus.call(call);
    // nullopt for any error reply, such as no object at that path, so a present value also shows
    // the object exists.
    if (!reply.isValid()) {
        return std::nullopt;
    }
    return reply.value().variant();
}

bool CallAdapter(QDBusConnection& bus, int devId, const QString& method, const QVariantList& arguments = {})
{
    QDBusMessage call = QDBusMessage::createMethodCall(kBlueZ, AdapterPath(devId), kAdapterInterface, method);
    call.setArguments(arguments);
    // True only for a normal reply; an error reply or a timeout gives false.
    return bus.call(call).type() == QDBusMessage::ReplyMessage;
}

// The daemon only pairs devices it has an object for; one found by our own inquiry may
// not have one yet. Ask for it directly, else let a discovery find it.
bool EnsureDeviceObject(QDBusConnection& bus, int devId, std::uint64_t address, const QString& devicePath)
{
    if (DeviceProperty(bus, devicePath, QStringLiteral("Address"))) {
        return true;
    }
    QVariantMap filter;
    filter.insert(QStringLiteral("Address"), QString::fromStdString(BluetoothAddressText(address)));
    // ConnectDevice with an Address filter asks the daemon to create the object directly; the
    // property is read again rather than trusting the call's success alone.
    if (CallAdapter(bus, devId, QStringLiteral("ConnectDevice"), {filter}) &&
        DeviceProperty(bus, devicePath, QStringLiteral("Address"))) {
        return true;
    }
    // Fallback: a discovery runs for up to kDeviceAppearMs, polled every 250 ms, and is stopped
    // whether or not the device turned up. The calling thread blocks meanwhile.
    CallAdapter(bus, devId, QStringLiteral("StartDiscovery"));
    QElapsedTimer waited;
    waited.start();
    bool found = false;
    while (!found && waited.elapsed() < kDeviceAppearMs) {
        QThread::msleep(250);
        found = DeviceProperty(bus, devicePath, QStringLiteral("Address")).has_value();
    }
    CallAdapter(bus, devId, QStringLiteral("StopDiscovery"));
    return found;
}

int OutcomeOfPairError(const QString& name)
{
    // AlreadyExists counts as already paired, any Authentication error as refused, a missing
    // object as not found, and anything else as failed.
    if (name == QLatin1String("org.bluez.Error.AlreadyExists")) {
        return PairOutcome::AlreadyPaired;
    }
    if (name.startsWith(QLatin1String("org.bluez.Error.Authentication"))) {
        return PairOutcome::Refused;
    }
    if (name == QLatin1String("org.bluez.Error.DoesNotExist") ||
        name == QLatin1String("org.freedesktop.DBus.Error.UnknownObject")) {
        return PairOutcome::NotFound;
    }
    return PairOutcome::Failed;
}

// The RFCOMM tty ioctls go through a raw RFCOMM socket.
int RfcommControlSocket()
{
    // Close-on-exec keeps the socket out of child processes; a result of -1 is checked by callers
    // through Descriptor::Get.
    return ::socket(AF_BLUETOOTH, SOCK_RAW | SOCK_CLOEXEC, BTPROTO_RFCOMM);
}

} // namespace

BlueZBackEnd::BlueZBackEnd(std::function<void(const std::wstring&)> log, std::filesystem::path sysRoot)
    : m_log(std::move(log)), m_sysRoot(std::move(sysRoot))
{
}

void BlueZBackEnd::LogOnce(bool& told, const std::wstring& text)
{
    // The mutex makes testing and setting the flag one step, so two threads never log the same
    // message twice. The flag is set even when no log function was given.
    std::lock_guard<std::mutex> guard(m_logMutex);
    if (!told && m_log) {
        m_log(text);
    }
    told = true;
}

BluetoothSearchResult BlueZBackEnd::FindDevices(int inquiryUnits, std::vector<BluetoothDeviceRecord>& devices)
{
    devices.clear();
    // hci_get_route(nullptr) picks the first available local adapter; a negative id means none is
    // up.
    const int devId = ::hci_get_route(nullptr);
    if (devId < 0) {
        return BluetoothSearchResult::NoAdapter;
    }
    const Descriptor hci(::hci_open_dev(devId));
    if (hci.Get() < 0) {
        // EAFNOSUPPORT means the kernel has no Bluetooth socket support, so it is reported as no
        // adapter rather than as a failure.
        return errno == EAFNOSUPPORT ? BluetoothSearchResult::NoAdapter : BluetoothSearchResult::Failed;
    }

    std::map<std::uint64_t, BluetoothDeviceRecord> known;
    QDBusConnection bus = QDBusConnection::systemBus();
    // Without the system bus the inquiry still runs, just with no remembered names or paired
    // flags.
    if (bus.isConnected()) {
        known = KnownDevices(bus);
    } else {
        LogOnce(m_toldNoBus, L"Bluetooth: no connection to the system bus, so no remembered devices and no pairing");
    }

    inquiry_info* found = nullptr;
    // At most 255 responses are taken. IREQ_CACHE_FLUSH discards results cached from earlier
    // inquiries, so only devices answering now are listed. The library allocates found with
    // malloc.
    const int count = ::hci_inquiry(devId, inquiryUnits, 255, nullptr, &found, IREQ_CACHE_FLUSH);
    // Freed on every return below, including the failure one.
    std::unique_ptr<inquiry_info, decltype(&std::free)> holder(found, &std::free);
    if (count < 0) {
        return BluetoothSearchResult::Failed;
    }
    for (int i = 0; i < count; ++i) {
        const inquiry_info& info = found[i];
        BluetoothDeviceRecord record;
        record.address = ValueFromBdAddr(info.bdaddr);
        // Class of device arrives as three bytes, lowest first: {0x0C, 0x01, 0x1F} gives 0x1F010C.
        record.classOfDevice = static_cast<std::uint32_t>(info.dev_class[0]) |
                               static_cast<std::uint32_t>(info.dev_class[1]) << 8 |
                               static_cast<std::uint32_t>(info.dev_class[2]) << 16;
        const auto remembered = known.find(record.address);
        if (remembered != known.end()) {
            record.name = remembered->second.name;
            record.paired = remembered->second.paired;
            // Erasing the entry keeps the closing loop from appending the same device a second
            // time.
            known.erase(remembered);
        }
        if (record.name.empty()) {
            // The read passes one byte less than the buffer, so the last byte stays zero as the
            // terminator.
            char name[249] = {};
            // Only a device with no name from the daemon is asked over the air, and each such read
            // can take up to kRemoteNameMs.
            if (::hci_read_remote_name(hci.Get(), &info.bdaddr, sizeof name - 1, name, kRemoteNameMs) == 0) {
                record.name = QString::fromUtf8(name).toStdWString();
            }
        }
        // An inquiry may report one address more than once; only its first record is kept.
        bool seen = false;
        for (const auto& listed : devices) {
            seen = seen || listed.address == record.address;
        }
        if (!seen) {
            devices.push_back(std::move(record));
        }
    }
    // Remembered devices that are out of range or not discoverable come last.
    for (auto& [address, record] : known) {
        // These carry only what the daemon knows: name, class and paired flag.
        devices.push_back(record);
    }
    return BluetoothSearchResult::Done;
}

int BlueZBackEnd::PairDevice(std::uint64_t address, const std::string& pin)
{
    const int devId = ::hci_get_route(nullptr);
    if (devId < 0) {
        return PairOutcome::Failed;
    }
    QDBusConnection bus = QDBusConnection::systemBus();
    if (!bus.isConnected()) {
        LogOnce(m_toldNoBus, L"Bluetooth: no connection to the system bus, so no remembered devices and no pairing");
        return PairOutcome::Failed;
    }
    // The agent's answers arrive as events on this thread: without an application object
    // there is no event loop to receive them.
    if (QCoreApplication::instance() == nullptr) {
        LogOnce(m_toldNoEventLoop, L"Bluetooth: pairing needs the application's event loop");
        return PairOutcome::Failed;
    }
    const QString devicePath = DevicePath(devId, address);
    // A device the daemon cannot be made to know is reported as not found before any agent exists.
    if (!EnsureDeviceObject(bus, devId, address, devicePath)) {
        return PairOutcome::NotFound;
    }
    // A failed read of Paired counts as not paired, and pairing goes ahead.
    if (DeviceProperty(bus, devicePath, QStringLiteral("Paired")).value_or(false).toBool()) {
        return PairOutcome::AlreadyPaired;
    }

    // The agent lives in this stack frame. It is unregistered from the daemon and from the bus
    // before the function returns, so no call reaches it afterwards.
    BlueZPairingAgent agent(devicePath, QByteArray::fromStdString(pin));
    if (!bus.registerObject(kAgentPath, &agent, QDBusConnection::ExportAllSlots)) {
        return PairOutcome::Failed;
    }
    QDBusMessage registerAgent = QDBusMessage::createMethodCall(
        kBlueZ, QStringLiteral("/org/bluez"), QStringLiteral("org.bluez.AgentManager1"), QStringLiteral("RegisterAgent"));
    // KeyboardDisplay lets the daemon send PIN, passkey and confirmation requests to the agent
    // alike.
    registerAgent << QVariant::fromValue(QDBusObjectPath(kAgentPath)) << QStringLiteral("KeyboardDisplay");
    // If the daemon refuses the agent, Pair is still tried; only a registered agent is
    // unregistered below.
    const bool agentRegistered = bus.call(registerAgent).type() == QDBusMessage::ReplyMessage;

    QDBusMessage pair = QDBusMessage::createMethodCall(kBlueZ, devicePath, kDeviceInterface, QStringLiteral("Pair"));
    // The call is asynchronous, so this thread's event loop stays free to deliver the agent's
    // D-Bus calls while the daemon waits on them. The call gives up after kPairTimeoutMs.
    QDBusPendingCall pending = bus.asyncCall(pair, kPairTimeoutMs);
    QDBusPendingCallWatcher watcher(pending);
    QEventLoop loop;
    QObject::connect(&watcher, &QDBusPendingCallWatcher::finished, &loop, &QEventLoop::quit);
    // The local loop is skipped when the reply is already in.
    if (!pending.isFinished()) {
        loop.exec();
    }
    int outcome = PairOutcome::Succeeded;
    if (pending.isError()) {
        outcome = OutcomeOfPairError(pending.error().name());
    }

    if (agentRegistered) {
        QDBusMessage unregisterAgent =
            QDBusMessage::createMethodCall(kBlueZ, QStringLiteral("/org/bluez"), QStringLiteral("org.bluez.AgentManager1"),
                                           QStringLiteral("UnregisterAgent"));
        unregisterAgent << QVariant::fromValue(QDBusObjectPath(kAgentPath));
        bus.call(unregisterAgent);
    }
    // Done for every outcome, after the daemon has been told to drop the agent.
    bus.unregisterObject(kAgentPath);

    if (outcome == PairOutcome::Succeeded) {
        // A paired oximeter connects without asking anyone again.
        QDBusMessage trust = QDBusMessage::createMethodCall(kBlueZ, devicePath, kPropertiesInterface, QStringLiteral("Set"));
        trust << kDeviceInterface << QStringLiteral("Trusted") << QVariant::fromValue(QDBusVariant(true));
        // The reply is not checked; a failed trust still leaves the outcome Succeeded.
        bus.call(trust);
    }
    return outcome;
}

std::string BlueZBackEnd::BindSerialPort(std::uint64_t address)
{
    // A device already bound to a port reuses that node, so repeated calls do not make more nodes.
    for (const auto& [node, bound] : BoundSerialPorts()) {
        if (bound == address) {
            return node;
        }
    }
    const Descriptor control(RfcommControlSocket());
    if (control.Get() < 0) {
        return {};
    }
    rfcomm_dev_req request{};
    // dev_id -1 lets the kernel choose the rfcomm number. The zeroed source address lets any local
    // adapter be used, and channel 1 is the remote channel asked for.
    request.dev_id = -1;
    request.flags = 0;
    request.src = bdaddr_t{};
    request.dst = BdAddrFromValue(address);
    request.channel = 1;
    // On success the ioctl returns the device number; for example, 0 yields /dev/rfcomm0.
    const int id = ::ioctl(control.Get(), RFCOMMCREATEDEV, &request);
    if (id < 0) {
        // A missing right is logged once; any failure returns an empty string.
        if (errno == EPERM || errno == EACCES) {
            LogOnce(m_toldNoBindRight,
                    L"Bluetooth: no serial port made for the device, binding one needs the CAP_NET_ADMIN capability");
        }
        return {};
    }
    return "/dev/rfcomm" + std::to_string(id);
}

std::map<std::string, std::uint64_t> BlueZBackEnd::BoundSerialPorts()
{
    std::map<std::string, std::uint64_t> bound;
    // Only RFCOMM nodes count; if two nodes share a device path, the later one wins.
    for (const SerialNode& node : ScanSerialNodes(m_sysRoot)) {
        if (node.kind == SerialNode::Kind::Rfcomm) {
            bound[node.devicePath] = node.bluetoothAddress;
        }
    }
    return bound;
}

bool BlueZBackEnd::RemoveDevice(std::uint64_t address)
{
    // Its serial nodes go first, so nothing keeps talking to a device we forget.
    for (const SerialNode& node : ScanSerialNodes(m_sysRoot)) {
        if (node.kind != SerialNode::Kind::Rfcomm || node.bluetoothAddress != address) {
            continue;
        }
        const Descriptor control(RfcommControlSocket());
        rfcomm_dev_req request{};
        // The number follows "rfcomm" in the node name, so "rfcomm3" releases device 3.
        // RFCOMM_HANGUP_NOW drops an open connection instead of waiting for it to close.
        request.dev_id = static_cast<int16_t>(std::atoi(node.name.c_str() + std::strlen("rfcomm")));
        request.flags = 1U << RFCOMM_HANGUP_NOW;
        // If the socket failed to open, the release is skipped silently and the loop goes on.
        if (control.Get() >= 0) {
            ::ioctl(control.Get(), RFCOMMRELEASEDEV, &request);
        }
    }
    const int devId = ::hci_get_route(nullptr);
    QDBusConnection bus = QDBusConnection::systemBus();
    // The released nodes stay released even when this returns false.
    if (devId < 0 || !bus.isConnected()) {
        return false;
    }
    // True only if the daemon accepted RemoveDevice for the device's object path.
    return CallAdapter(bus, devId, QStringLiteral("RemoveDevice"),
                       {QVariant::fromValue(QDBusObjectPath(DevicePath(devId, address)))});
}
