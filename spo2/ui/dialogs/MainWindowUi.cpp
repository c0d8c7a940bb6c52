/*
 * Implements the main window's dialog interface with the program's real modal dialogs, hidden in
 * an anonymous namespace and reached only through MakeProgramMainWindowUi. Each method builds its
 * dialog on the stack, runs it modally and copies the answers into plain values (a ConnectChoice,
 * an optional string or output references), so no caller keeps a dialog. A cancel comes back as
 * the dialog's end code, as IDCANCEL or as an empty optional. Links is not overridden, so the live
 * view uses the program's transports.
 */
#include "spo2/ui/dialogs/MainWindowUi.h"

#include "common/files/Paths.h"
#include "platform/DialogCodes.h"
#include "platform/dialogs/FileChooser.h"
#include "spo2/app/dialogs/DlgLngInfo.h"
#include "spo2/recording/dialogs/DlgUserHisFile.h"
#include "spo2/recording/dialogs/DlgUserInfo.h"
#include "spo2/recording/dialogs/UserInfoFill.h"
#include "spo2/review/dialogs/ReviewDialogs.h"
#include "spo2/ui/dialogs/DlgInput.h"
#include "spo2/ui/dialogs/DlgScanCom.h"

namespace {

class ProgramMainWindowUi : public MainWindowUi {
public:
    // Only an IDOK result fills the rest of the choice. On any other end code the fields keep
    // their defaults, so result must be checked before they are read.
    ConnectChoice RunConnectDialog(QWidget* parent) override
    {
        CDlgScanCom dialog(parent);
        ConnectChoice choice;
        choice.result = dialog.DoModal();
        if (choice.result != IDOK) {
            return choice;
        }
        choice.code = dialog.GetConnectCode();
        choice.storedDataOnly = dialog.GetStoredDataOnly();
        choice.bluetoothComPort = dialog.IsBthComSelected();
        choice.hidSelected = dialog.IsHidSelected();
        choice.hidPath = dialog.GetHidPath();
        choice.streamBaud = dialog.GetStreamBaud();
        // The address field is passed to GetBthAddress together with the chosen code, and its
        // boolean return becomes hasBluetoothAddress.
        choice.hasBluetoothAddress = dialog.GetBthAddress(choice.code, choice.bluetoothAddress);
        choice.donglePort = dialog.GetDonglePort();
        choice.dongleAddress = dialog.GetDongleAddress();
        choice.dongleNotify = dialog.GetDongleNotifyText();
        choice.dongleSendPrefix = dialog.GetDongleSendPrefix();
        return choice;
    }

    std::optional<std::wstring> ChooseRecordingFile(QWidget* parent, const std::wstring& initialFolder,
                                                    const std::wstring& filter) override
    {
        // The program folder as it is named now: after a rename, its old name may be another's.
        FileChooser dialog(parent, QString(),
                           QString::fromStdWString(Paths::ToWide(Paths::NamedNow(Paths::Resolve(initialFolder)))),
                           FileDialogFilter(filter));
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        dialog.setFileMode(QFileDialog::ExistingFile);
        // Forces Qt's own widget dialog instead of the platform's native one.
        dialog.setOption(QFileDialog::DontUseNativeDialog, true);
        // A dialog accepted with nothing selected also counts as cancelled. Only the first
        // accepted path is returned.
        if (dialog.exec() != QDialog::Accepted || dialog.Accepted().isEmpty()) {
            return std::nullopt;
        }
        return dialog.Accepted().constFirst().toStdWString();
    }

    int RunUserFileQuery(const std::wstring& excluded, std::wstring& chosenName) override
    {
        // The query runs without a parent. chosenName is overwritten whatever the end code is, so
        // on a cancel it may still hold a name.
        CDlgUserHisFile dialog(excluded);
        const int result = dialog.DoModal();
        chosenName = dialog.GetSelectedName();
        return result;
    }

    int SelectLanguage() override { return ::SelectLanguage(); }

    int RunUserInfo(QWidget* parent, SpO2UserInfo& user, std::wstring& fileName) override
    {
        CDlgUserInfo dialog(parent);
        // Mode 0 is the plain mode. The dialog is prefilled from user, and user changes only when
        // the dialog ends with OK.
        dialog.SetMode(0);
        FillUserInfoDialog(dialog, user);
        if (dialog.DoModal() != IDOK) {
            // Any end code other than IDOK is reported as IDCANCEL, and user and fileName are left
            // untouched.
            return IDCANCEL;
        }
        TakeUserInfoDialog(dialog, user);
        fileName = dialog.GetFileName();
        return IDOK;
    }

    std::optional<std::wstring> AskDeviceUniqueId(QWidget* parent, const std::wstring& current) override
    {
        // The dialog is built from current, and the unique_ptr frees it on either return.
        std::unique_ptr<CDlgInput> dialog = MakeDeviceUniqueIdDialog(parent, current);
        if (dialog->DoModal() != IDOK) {
            return std::nullopt;
        }
        return dialog->GetText();
    }
};

} // namespace

// Each call returns a new, independent instance that the caller owns.
std::unique_ptr<MainWindowUi> MakeProgramMainWindowUi()
{
    return std::make_unique<ProgramMainWindowUi>();
}
