// The pairing agent the program registers with BlueZ while it pairs one device: that
// device gets the configured PIN, every other request is refused.
#pragma once

#include <QByteArray>
#include <QDBusContext>
#include <QDBusObjectPath>
#include <QObject>
#include <QString>

class BlueZPairingAgent : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.bluez.Agent1")

public:
    // devicePath: the BlueZ object of the one device being paired. pin: UTF-8, at most
    // 16 bytes (a longer one is never handed out).
    BlueZPairingAgent(QString devicePath, QByteArray pin);
    ~BlueZPairingAgent() override;

    // Requests refused so far (other devices, or a PIN that cannot be given).
    int Refusals() const { return m_refusals; }

public Q_SLOTS:
    void Release();
    QString RequestPinCode(const QDBusObjectPath& device);
    void DisplayPinCode(const QDBusObjectPath& device, const QString& pinCode);
    quint32 RequestPasskey(const QDBusObjectPath& device);
    void DisplayPasskey(const QDBusObjectPath& device, quint32 passkey, quint16 entered);
    void RequestConfirmation(const QDBusObjectPath& device, quint32 passkey);
    void RequestAuthorization(const QDBusObjectPath& device);
    void AuthorizeService(const QDBusObjectPath& device, const QString& uuid);
    void Cancel();

private:
    bool IsTarget(const QDBusObjectPath& device) const;
    void Refuse();

    QString m_devicePath;
    QByteArray m_pin;
    int m_refusals = 0;
};
