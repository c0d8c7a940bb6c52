// SpO2's main window. For now an empty window: it marks the running copy of the program
// (the single-instance server), lays out the data folders and the SpO2.ini sections, and
// receives the messages other processes send to the running copy.
#pragma once

#include "platform/SingleInstance.h"

#include <QDialog>
#include <QString>

class CDlgSpO2Main : public QDialog {
public:
    // The window property that marks the running copy, and the environment variable
    // that names another server (so tests never meet a copy the user runs).
    static constexpr const char* kInstanceProperty = "tolvek_ble_spo2";
    static constexpr const char* kInstanceNameVariable = "SPO2_INSTANCE_NAME";
    // The server name of the running copy: per user.
    static QString InstanceName();

    explicit CDlgSpO2Main(QWidget* parent = nullptr);

    // True while this window serves the single-instance name.
    bool IsInstanceServed() const { return m_instance.IsListening(); }

    // Closing writes the changed settings back.
    void done(int result) override;

private:
    // Window creation: the mark that start-up's single-instance test looks for.
    void OnCreate();
    // Dialog initialisation: folders, settings sections, texts.
    void OnInitDialog();
    // Connect (WM_USER+6) and open-file (WM_USER+7) requests from other processes; the
    // window has no views to hand them to yet, so they are accepted and dropped.
    void OnInstanceMessage(const InstanceMessage& message);

    SingleInstance m_instance;
};
