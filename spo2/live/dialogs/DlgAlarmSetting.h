// The alarm settings dialog (Alarm Setting): SpO2 and PR limits, the pause of the alarm
// sound and the alarm sound file. The caller fills and reads the five numbers; the dialog
// itself stores only the sound file's path.
#pragma once

#include "platform/dialogs/TemplateDialog.h"
#include "spo2/live/AlarmInput.h"

#include <functional>
#include <string>

class CDlgAlarmSetting : public TemplateDialog {
public:
    static constexpr int IDC_GROUP_SPO2 = 1080;
    static constexpr int IDC_STATIC_SPO2_UPPER = 1045;
    static constexpr int IDC_STATIC_SPO2_LOWER = 1046;
    static constexpr int IDC_EDIT_SPO2_UPPER = 1042;
    static constexpr int IDC_EDIT_SPO2_LOWER = 1043;
    static constexpr int IDC_CHECK_SPO2_SWITCH = 1040;
    static constexpr int IDC_COMBO_SPO2_LEVEL = 1041;
    static constexpr int IDC_GROUP_PR = 1081;
    static constexpr int IDC_STATIC_PR_UPPER = 1047;
    static constexpr int IDC_STATIC_PR_LOWER = 1048;
    static constexpr int IDC_EDIT_PR_UPPER = 1051;
    static constexpr int IDC_EDIT_PR_LOWER = 1052;
    static constexpr int IDC_CHECK_PR_SWITCH = 1049;
    static constexpr int IDC_COMBO_PR_LEVEL = 1050;
    static constexpr int IDC_GROUP_SOUND = 1111;
    static constexpr int IDC_EDIT_SOUND_PATH = 1096;
    static constexpr int IDC_BUTTON_BROWSE = 1095;
    static constexpr int IDC_STATIC_PAUSE = 1165;
    static constexpr int IDC_EDIT_PAUSE = 1102;

    explicit CDlgAlarmSetting(QWidget* parent = nullptr);

    // The five numbers, the caller's before DoModal and the dialog's after OK.
    AlarmSettingValues values;
    // The sound file path from OK on.
    const std::wstring& GetSoundPath() const { return values.soundPath; }

    // The file chooser of the "..." button; tests put their own in (it returns the chosen
    // path, or nothing for Cancel).
    using SoundFileChooser = std::function<std::wstring(QWidget* parent, const QString& folder, const QString& filter)>;
    void SetFileChooser(SoundFileChooser chooser) { m_chooser = std::move(chooser); }

    void OnBrowseSound();

protected:
    bool OnInitDialog() override;
    void OnOK() override;

private:
    void ArrangeControls();

    SoundFileChooser m_chooser;
};
