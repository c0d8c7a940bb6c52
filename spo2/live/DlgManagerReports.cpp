// Command completion reports: the device's command-result packets of the old protocol turned
// into WM_CMD_DONE (command, status) for the main window and back to OnCommandDone.
#include "spo2/live/DlgManager.h"

#include "spo2/app/Options.h"

namespace {

inline constexpr int NoStatus = 254;
inline constexpr uint8_t PairsDisagree = 255;
inline constexpr uint8_t Failure = 4;

bool IsPairCommand(uint8_t command)
{
    return command == 0xB1 || command == 0xB2 || command == 0xB4 || command == 0xB5;
}

} // namespace

void CDlgManager::ReportCommandResult(uint8_t command, uint8_t status)
{
    auto post = [this, command](uint8_t reported) { PostToSelf(WM_CMD_DONE, command, reported); };
    if (IsPairCommand(command)) {
        // The device answers these twice; the counter is shared, so two single replies of
        // different codes also make a pair.
        ++m_replyPairCount;
        if (m_replyPairCount != 2) {
            m_firstPairStatus = status;
            return;
        }
        if (m_firstPairStatus == status && (status == 5 || status == 0)) {
            post(status);
        } else if (m_firstPairStatus != status) {
            post(PairsDisagree);
        }
        m_replyPairCount = 0;
        m_firstPairStatus = NoStatus;
        return;
    }
    switch (command) {
    case 0x81:
        if (status == 0 || status == 5) {
            post(status);
        }
        break;
    case 0x83:
        post(status);
        break;
    case 0xA6:
        if (status == 3) {
            post(status);
        }
        break;
    case 0xAE:
        // A deletion run waits for every answer: anything but done (0), failed (4) or not
        // supported (5) ends it as a failure rather than leaving it waiting.
        post(status == 0 || status == 4 || status == 5 ? status : Failure);
        break;
    case 0xB7:
        if (status == 0 || status == 4 || status == 5) {
            post(status);
        }
        break;
    case 0xB3:
        if (IsOptionEnableSetDevUID()) {
            post(5);
        }
        break;
    case 0xB8:
        if (IsOptionFDDTCmd()) {
            post(5);
        }
        break;
    default:
        break;
    }
}
