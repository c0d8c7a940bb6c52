#include "platform/BlueZAgent.h"

#include "platform/BluetoothBackEnd.h"

#include <cstring>

BlueZPairingAgent::BlueZPairingAgent(QString devicePath, QByteArray pin)
    : m_devicePath(std::move(devicePath)), m_pin(std::move(pin))
{
}

BlueZPairingAgent::~BlueZPairingAgent()
{
    // The PIN is a secret: leave no copy of it in freed memory.
    if (!m_pin.isEmpty()) {
        std::memset(m_pin.data(), 0, static_cast<size_t>(m_pin.size()));
    }
}

bool BlueZPairingAgent::IsTarget(const QDBusObjectPath& device) const
{
    return device.path() == m_devicePath;
}

void BlueZPairingAgent::Refuse()
{
    ++m_refusals;
    if (calledFromDBus()) {
        sendErrorReply(QStringLiteral("org.bluez.Error.Rejected"), QStringLiteral("refused"));
    }
}

void BlueZPairingAgent::Release() {}

QString BlueZPairingAgent::RequestPinCode(const QDBusObjectPath& device)
{
    if (!IsTarget(device) || m_pin.isEmpty() || static_cast<size_t>(m_pin.size()) > kMaxBluetoothPinBytes) {
        Refuse();
        return {};
    }
    return QString::fromUtf8(m_pin);
}

void BlueZPairingAgent::DisplayPinCode(const QDBusObjectPath& device, const QString&)
{
    // Only the device being paired may show us a PIN; nobody is there to read it anyway.
    if (!IsTarget(device)) {
        Refuse();
    }
}

quint32 BlueZPairingAgent::RequestPasskey(const QDBusObjectPath& device)
{
    // A passkey is a number of up to six digits; a PIN of that form serves as one.
    bool digitsOnly = !m_pin.isEmpty() && m_pin.size() <= 6;
    for (char c : m_pin) {
        digitsOnly = digitsOnly && c >= '0' && c <= '9';
    }
    if (!IsTarget(device) || !digitsOnly) {
        Refuse();
        return 0;
    }
    return static_cast<quint32>(m_pin.toUInt());
}

void BlueZPairingAgent::DisplayPasskey(const QDBusObjectPath&, quint32, quint16) {}

void BlueZPairingAgent::RequestConfirmation(const QDBusObjectPath& device, quint32)
{
    // Devices without a keyboard pair by confirmation; only the one we chose is accepted.
    if (!IsTarget(device)) {
        Refuse();
    }
}

void BlueZPairingAgent::RequestAuthorization(const QDBusObjectPath& device)
{
    if (!IsTarget(device)) {
        Refuse();
    }
}

void BlueZPairingAgent::AuthorizeService(const QDBusObjectPath& device, const QString&)
{
    if (!IsTarget(device)) {
        Refuse();
    }
}

void BlueZPairingAgent::Cancel() {}
