/*
 * Runs the recorder's connect sequence on the device thread. Each step resets the reply event,
 * sends one report through context.link and waits up to kReplyMs for a reply. Reply contents are
 * read afterwards from the CDevicePageState shared under stateLock. IdentifyDevice chains
 * information, an optional version request, the time challenge, clock, settings read, an optional
 * settings write and the record list. The first failure returns a language key and a digit naming
 * the failing part, which FailureText joins into one text. Wired recorders are acknowledged after
 * answered requests; BLE ones are not.
 */
#include "ecg/device/ConnectSequence.h"

#include "common/base/Clock.h"
#include "ecg/device/Handshake.h"
#include "ecg/shell/AppState.h"
#include "ecg/shell/LanguageTable.h"
#include "ecg/shell/Settings.h"

#include <chrono>
#include <ctime>

namespace {

constexpr int kReplyMs = 1000;
constexpr int kInformationTries = 5;

// Resets the reply event, then sends.
bool Request(DeviceContext& context, const Report& report)
{
    // The reset comes before the send so that a reply arriving between send and wait still counts,
    // while one left over from earlier does not.
    context.link.ResetReply();
    return context.link.SendReport(report);
}

template <typename F>
auto Locked(DeviceContext& context, F f)
{
    std::lock_guard lock(context.stateLock);
    return f(context.state);
}

IdentifyResult Failure(const wchar_t* key, int digit)
{
    return IdentifyResult{false, key, digit};
}

// One request and its reply: the failing step's digit (send, then wait), or 0.
int Exchange(DeviceContext& context, const Report& report, int sendDigit, int waitDigit)
{
    if (!Request(context, report)) {
        return sendDigit;
    }
    return context.link.WaitReply(kReplyMs) ? 0 : waitDigit;
}

ReportTime Broken(const std::tm& tm, int millisecond)
{
    // tm_year counts from 1900 and tm_mon from 0, so tm_mon 0 becomes month 1.
    return ReportTime{tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, millisecond,
                      tm.tm_wday};
}

ReportTime LocalNow()
{
    return Broken(Clock::LocalTime(Clock::Now()), 0);
}

ReportTime UtcNow()
{
    const Clock::TimePoint now = Clock::Now();
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    std::tm tm{};
    gmtime_r(&seconds, &tm);
    // The remainder is negative before the epoch; adding 1000 keeps it in 0..999, e.g. -250
    // becomes 750.
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
    return Broken(tm, static_cast<int>(ms < 0 ? ms + 1000 : ms));
}

} // namespace

std::wstring FailureText(const IdentifyResult& result)
{
    // IdentifyDevice returns a default result, with no key, when an acknowledgement cannot be
    // sent, so it gets no text.
    if (result.failureKey.empty()) {
        return {};
    }
    std::wstring text = GetLanguageText(result.failureKey);
    if (result.digit != 0) {
        text += std::to_wstring(result.digit);
    }
    return text;
}

bool AckReply(DeviceContext& context)
{
    // BLE recorders take no acknowledgement, so nothing is sent.
    if (Locked(context, [](CDevicePageState& s) { return IsBleRecorder(s); })) {
        return true;
    }
    return context.link.SendReport(BuildAck());
}

bool TimeChallenge(DeviceContext& context)
{
    const Report challenge = BuildTimeChallenge(UtcNow());
    std::array<uint8_t, 8> bytes{};
    // Bytes 2 to 9 of the challenge are scrambled with the key from the settings file into the
    // answer expected back; the key copy is zeroed at once.
    std::copy(challenge.begin() + 2, challenge.begin() + 10, bytes.begin());
    std::array<uint8_t, 8> expected{};
    QByteArray key = ReadHandshakeKey(SettingsFilePath(TheApp().m_strExeDir));
    const bool keyed = HandshakeScramble(bytes, expected, key);
    key.fill(0);
    if (!keyed) {
        return false;
    }
    Locked(context, [](CDevicePageState& s) {
        // Cleared first so that an answer from an earlier challenge cannot match.
        s.m_challengeAnswer.fill(0);
        return 0;
    });
    // A failed send is not checked here; it surfaces as a missed reply.
    Request(context, challenge);
    if (!context.link.WaitReply(kReplyMs)) {
        return false;
    }
    const std::array<uint8_t, 8> answer = Locked(context, [](CDevicePageState& s) { return s.m_challengeAnswer; });
    for (size_t i = 0; i < answer.size(); ++i) {
        // Only the low seven bits of each byte are compared.
        if ((answer[i] & 0x7F) != (expected[i] & 0x7F)) {
            return false;
        }
    }
    return true;
}

int ListRecords(DeviceContext& context, bool finalAck)
{
    struct Start {
        bool ble;
        int filter;
    };
    // List and count are cleared, and the recorder kind and filter read, under one lock.
    const Start start = Locked(context, [](CDevicePageState& s) {
        s.m_records.clear();
        s.m_nRecordCount = 0;
        return Start{IsBleRecorder(s), s.m_nListFilter};
    });
    if (const int digit = Exchange(context, start.ble ? BuildBleRecordCount() : BuildWiredRecordCount(start.filter), 1, 2)) {
        return digit;
    }
    const int count = Locked(context, [](CDevicePageState& s) { return s.m_nRecordCount; });
    for (int i = 0; i < count; ++i) {
        // BLE requests each header and flags the first; a wired recorder sends its next header on
        // each acknowledgement. Header steps use digits 3 and 4.
        const Report request = start.ble ? BuildBleHeaderRequest(i == 0, start.filter) : BuildAck();
        if (const int digit = Exchange(context, request, 3, 4)) {
            return digit;
        }
    }
    // A failed final acknowledgement gives 3, the same digit as a failed header send.
    if (!start.ble && finalAck && !AckReply(context)) {
        return 3;
    }
    return 0;
}

IdentifyResult IdentifyDevice(DeviceContext& context, int forceUserMode)
{
    if (!context.link.IsOpen()) {
        return Failure(L"IDC_TXT_0016", 0);
    }
    context.view.ShowStatusText(GetLanguageText(L"IDC_TXT_0017"));
    Locked(context, [](CDevicePageState& s) {
        s.m_szDeviceName.clear();
        s.m_strFirmwareVersion.clear();
        return 0;
    });

    // Information: a late reply to one try may end the wait of the next.
    bool answered = false;
    // At most five tries of a second each; a failed send ends at once with digit 1, and five
    // unanswered tries give 2.
    for (int attempt = 0; attempt < kInformationTries && !answered; ++attempt) {
        if (!Request(context, BuildInfoRequest())) {
            return Failure(L"IDC_TXT_0019", 1);
        }
        answered = context.link.WaitReply(kReplyMs);
    }
    if (!answered) {
        return Failure(L"IDC_TXT_0019", 2);
    }
    if (!AckReply(context)) {
        return {};
    }
    context.view.ShowStatusText(GetLanguageText(L"IDC_TXT_0020"));

    const bool ble = Locked(context, [](CDevicePageState& s) { return IsBleRecorder(s); });
    if (ble) {
        if (const int digit = Exchange(context, BuildBleVersionRequest(), 3, 4)) {
            return Failure(L"IDC_TXT_0019", digit);
        }
    }

    // Only recorders with heart-rate limits are challenged; a failure reports the same key as a
    // closed link.
    if (Locked(context, [](CDevicePageState& s) { return HasHeartRateLimits(s); }) && !TimeChallenge(context)) {
        return Failure(L"IDC_TXT_0016", 0);
    }

    const ReportTime now = LocalNow();
    if (const int digit = Exchange(context, ble ? BuildBleClock(now) : BuildWiredClock(now), 1, 2)) {
        return Failure(L"IDC_TXT_0021", digit);
    }
    if (!AckReply(context)) {
        return {};
    }

    if (const int digit = Exchange(context, ble ? BuildBleSettingsRead() : BuildWiredSettingsRead(), 1, 2)) {
        return Failure(L"IDC_TXT_0022", digit);
    }
    if (!AckReply(context)) {
        return {};
    }

    // Outside production mode the settings are written back: fdaByte is true whenever m_nAnalyze
    // is not 1, and anti-alias and the reserved setting are set to 1 before the report is built.
    if (TheApp().m_bProduction == 0) {
        const bool fdaByte = TheApp().m_nAnalyze != 1;
        const Report write = Locked(context, [&](CDevicePageState& s) {
            if (forceUserMode != 0) {
                s.m_bUserMode = 1;
            }
            s.m_bAntiAlias = 1;
            s.m_nReservedSetting = 1;
            return ble ? BuildBleSettingsWrite(s, fdaByte) : BuildWiredSettingsWrite(s, fdaByte, true);
        });
        if (const int digit = Exchange(context, write, 1, 2)) {
            return Failure(L"IDC_TXT_0024", digit);
        }
        if (!AckReply(context)) {
            return {};
        }
    }

    // Wired lists are acknowledged below rather than by ListRecords, so a failed final
    // acknowledgement gives the keyless result instead of digit 3.
    if (const int digit = ListRecords(context, false)) {
        return Failure(L"IDC_TXT_0023", digit);
    }
    if (!ble && !AckReply(context)) {
        return {};
    }
    return IdentifyResult{true, {}, 0};
}
