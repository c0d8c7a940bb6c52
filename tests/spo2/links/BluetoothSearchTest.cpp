// The Bluetooth device search over a scripted stack: which devices it keeps, which it pairs
// and with what, the one serial port per device, and the search's options and PIN.
#include "spo2/links/BthConnect.h"
#include "spo2/links/PortEnumeration.h"

#include "common/text/CodePage.h"
#include "spo2/app/Options.h"
#include "spo2/app/SettingKeys.h"
#include "spo2/app/UnicodeIniFile.h"
#include "tests/support/LogOn.h"
#include "tests/support/links/FakeBluetoothBackEnd.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace {

constexpr std::uint64_t kA = 0x001A7DDA7113ULL;
constexpr std::uint64_t kB = 0x001A7DDA7114ULL;
constexpr std::uint64_t kC = 0x001A7DDA7115ULL;
// The three addresses differ only in their last byte, so the order of `found` can be checked.
// `kUncategorised` has major class 31 in bits 8 to 12 (0x1F00 >> 8 = 0x1F), the class most
// searches here ask for.
constexpr std::uint32_t kUncategorised = 0x1F00;

// Builds a record for the fake stack's device list. It defaults to unpaired and uncategorised, so
// a test states only the name unless class or pairing matters to it.
BluetoothDeviceRecord Device(std::uint64_t address, std::wstring name, std::uint32_t classOfDevice = kUncategorised,
                             bool paired = false)
{
    return {address, std::move(name), classOfDevice, paired};
}

// Every search test gets a program folder of its own with a log folder, fresh options and
// settings, and leaves nothing behind.
class SearchTest : public ::testing::Test {
protected:
    // Options are cleared first so that `disablebt`, `scanlimit` or `btauth` set by an earlier
    // test cannot change this one's search.
    void SetUp() override
    {
        GetOptions().Clear();
        GetSpO2Ini().Parse();
    }
    void TearDown() override
    {
        GetOptions().Clear();
        GetSpO2Ini().Save();
    }
    // Captures the log text so tests can look for expected messages and check that a PIN never
    // appears in it.
    LogOn m_log;
    // Tests script `devices`, `pairOutcomes`, `bound`, `canBind` and `searchResult` before a
    // search. They then read `inquiries`, `pairings` and `bindings`, which the back end recorded
    // during it.
    FakeBluetoothBackEnd m_stack;
};

// Only the same name in the same case matches: "spo2-01" differs in case and "SpO2-012" has one
// character more. An empty name keeps every device, in the stack's order.
TEST_F(SearchTest, NameMustMatchExactly)
{
    m_stack.devices = {Device(kA, L"SpO2-01"), Device(kB, L"spo2-01"), Device(kC, L"SpO2-012")};
    std::vector<std::uint64_t> found;
    // The arguments are the name, the output list, no authentication, an empty PIN and major class
    // -1, which takes any class.
    EXPECT_TRUE(BthConnect::SearchDevice(m_stack, L"SpO2-01", found, false, L"", -1));
    EXPECT_EQ(found, std::vector<std::uint64_t>{kA});
    EXPECT_EQ(m_stack.inquiries, std::vector<int>{3}); // 3 × 1.28 s

    found.clear();
    EXPECT_TRUE(BthConnect::SearchDevice(m_stack, L"", found, false, L"", -1));
    EXPECT_EQ(found, (std::vector<std::uint64_t>{kA, kB, kC}));
}

// `majorClass` is the class asked for (-1 for any). `listed` is both whether the device ends up in
// `found` and what `SearchDevice` is expected to return.
struct ClassCase {
    std::string name;
    std::uint32_t classOfDevice;
    int majorClass;
    bool listed;
};

// Test names print the case name, not the bytes.
void PrintTo(const ClassCase& c, std::ostream* os)
{
    *os << c.name;
}

class SearchClass : public SearchTest, public ::testing::WithParamInterface<ClassCase> {};

// Worked cases: 0x0540 has 5 in bits 8 to 12, so asking for 5 lists it. 0x5A1F24 still has 0x1F
// there, so its other bits do not stop it matching 31.
TEST_P(SearchClass, MajorClassIsBits8To12)
{
    m_stack.devices = {Device(kA, L"Oximeter", GetParam().classOfDevice)};
    std::vector<std::uint64_t> found;
    EXPECT_EQ(BthConnect::SearchDevice(m_stack, L"", found, false, L"", GetParam().majorClass), GetParam().listed);
    EXPECT_EQ(found.size(), GetParam().listed ? 1u : 0u);
}

INSTANTIATE_TEST_SUITE_P(Table, SearchClass,
                         ::testing::Values(ClassCase{"Uncategorised", 0x1F00, 31, true},
                                           ClassCase{"PeripheralIsNotUncategorised", 0x0500, 31, false},
                                           ClassCase{"ServiceAndMinorBitsDoNotCount", 0x5A1F24, 31, true},
                                           ClassCase{"AnyClassTakesPeripherals", 0x0500, -1, true},
                                           ClassCase{"AnyClassTakesUncategorised", 0x1F00, -1, true},
                                           ClassCase{"PeripheralWanted", 0x0540, 5, true}),
                         [](const ::testing::TestParamInfo<ClassCase>& info) { return info.param.name; });

// `outcome` empty means no pairing answer is scripted. `pairingAsked` is whether the stack should
// see exactly one pairing request.
struct PairCase {
    std::string name;
    bool paired;
    bool authenticate;
    std::optional<int> outcome; // what the stack answers a pairing
    bool pairingAsked;
    bool listed;
};

void PrintTo(const PairCase& c, std::ostream* os)
{
    *os << c.name;
}

class SearchPairing : public SearchTest, public ::testing::WithParamInterface<PairCase> {};

TEST_P(SearchPairing, PairsOnlyWhatIsNotPairedWhenAsked)
{
    const PairCase& c = GetParam();
    m_stack.devices = {Device(kA, L"Oximeter", kUncategorised, c.paired)};
    if (c.outcome) {
        m_stack.pairOutcomes[kA] = *c.outcome;
    }
    std::vector<std::uint64_t> found;
    // Only a listed device is bound to a serial port, so the count of bindings follows `listed`.
    EXPECT_EQ(BthConnect::SearchDevice(m_stack, L"", found, c.authenticate, L"5903", 31), c.listed);
    ASSERT_EQ(m_stack.pairings.size(), c.pairingAsked ? 1u : 0u);
    if (c.pairingAsked) {
        EXPECT_EQ(m_stack.pairings[0].address, kA);
        EXPECT_EQ(m_stack.pairings[0].pin, "5903");
    }
    EXPECT_EQ(m_stack.bindings.size(), c.listed ? 1u : 0u);
}

// A device that is already paired is never paired again, and an unpaired one is paired only when
// authentication is asked for. Succeeded and AlreadyPaired keep the device; Refused, Failed and
// NotFound drop it, and the search then returns false.
INSTANTIATE_TEST_SUITE_P(
    Table, SearchPairing,
    ::testing::Values(PairCase{"PairedWithAuthenticationIsListedUnasked", true, true, std::nullopt, false, true},
                      PairCase{"PairedWithoutAuthenticationIsListed", true, false, std::nullopt, false, true},
                      PairCase{"UnpairedWithoutAuthenticationIsListedUnpaired", false, false, std::nullopt, false, true},
                      PairCase{"UnpairedPairingSucceeds", false, true, PairOutcome::Succeeded, true, true},
                      PairCase{"UnpairedButAlreadyPairedInTheStack", false, true, PairOutcome::AlreadyPaired, true, true},
                      PairCase{"UnpairedPairingRefused", false, true, PairOutcome::Refused, true, false},
                      PairCase{"UnpairedPairingFailsOtherwise", false, true, PairOutcome::Failed, true, false},
                      PairCase{"UnpairedUnknownToTheStack", false, true, PairOutcome::NotFound, true, false}),
    [](const ::testing::TestParamInfo<PairCase>& info) { return info.param.name; });

// Seventeen ASCII characters are 17 bytes. The unpaired device gets no pairing request and is
// dropped, while the paired one is still listed and the search returns true. The log gives the
// reason but never the PIN.
TEST_F(SearchTest, APinOverSixteenBytesIsRefusedAndNeverLogged)
{
    m_stack.devices = {Device(kA, L"Unpaired"), Device(kB, L"Paired", kUncategorised, true)};
    const std::wstring pin = L"12345678901234567"; // 17 bytes
    std::vector<std::uint64_t> found;
    EXPECT_TRUE(BthConnect::SearchDevice(m_stack, L"", found, true, pin, 31));
    EXPECT_EQ(found, std::vector<std::uint64_t>{kB});
    EXPECT_TRUE(m_stack.pairings.empty());
    const std::wstring log = m_log.Text();
    EXPECT_NE(log.find(L"longer than 16 bytes"), std::wstring::npos);
    EXPECT_EQ(log.find(pin), std::wstring::npos);
}

// Sixteen bytes is still accepted. The PIN reaches the stack as a narrow string with the same
// characters.
TEST_F(SearchTest, SixteenBytesStillPairAndThePinIsNotLogged)
{
    m_stack.devices = {Device(kA, L"Unpaired")};
    const std::wstring pin = L"0123456789abcdef";
    std::vector<std::uint64_t> found;
    EXPECT_TRUE(BthConnect::SearchDevice(m_stack, L"", found, true, pin, 31));
    ASSERT_EQ(m_stack.pairings.size(), 1u);
    EXPECT_EQ(m_stack.pairings[0].pin, "0123456789abcdef");
    EXPECT_EQ(m_log.Text().find(pin), std::wstring::npos);
}

// `kA` already has a port in `bound`, so only `kB` gets a new binding. `found` is not cleared
// between the two searches, so the second search appends to it.
TEST_F(SearchTest, EachDeviceGetsOneSerialPort)
{
    m_stack.devices = {Device(kA, L"Has a port"), Device(kB, L"Needs a port")};
    m_stack.bound["/dev/rfcomm7"] = kA;
    std::vector<std::uint64_t> found;
    EXPECT_TRUE(BthConnect::SearchDevice(m_stack, L"", found, false, L"", 31));
    EXPECT_EQ(m_stack.bindings, std::vector<std::uint64_t>{kB});
    // A second search finds both bound.
    EXPECT_TRUE(BthConnect::SearchDevice(m_stack, L"", found, false, L"", 31));
    EXPECT_EQ(m_stack.bindings, std::vector<std::uint64_t>{kB});
    EXPECT_EQ(found, (std::vector<std::uint64_t>{kA, kB, kA, kB}));
}

// Binding fails here (`canBind` is false), yet the device is kept and the search reports success.
TEST_F(SearchTest, ADeviceWithoutAPortIsStillListed)
{
    m_stack.devices = {Device(kA, L"Oximeter")};
    m_stack.canBind = false;
    std::vector<std::uint64_t> found;
    EXPECT_TRUE(BthConnect::SearchDevice(m_stack, L"", found, false, L"", 31));
    EXPECT_EQ(found, std::vector<std::uint64_t>{kA});
}

// The no-Bluetooth notice is reset first. NoAdapter makes the search return false with nothing
// found or paired, and the log names the failing call and says there is no Bluetooth.
TEST_F(SearchTest, NoAdapterIsAClearNoBluetoothResult)
{
    ResetNoBluetoothNotice();
    m_stack.searchResult = BluetoothSearchResult::NoAdapter;
    std::vector<std::uint64_t> found;
    EXPECT_FALSE(BthConnect::SearchDevice(m_stack, L"", found, true, L"5903", 31));
    EXPECT_TRUE(found.empty());
    EXPECT_TRUE(m_stack.pairings.empty());
    const std::wstring log = m_log.Text();
    EXPECT_NE(log.find(L"BthConnect::SearchDevice   BluetoothFindFirstDevice"), std::wstring::npos);
    EXPECT_NE(log.find(L"no Bluetooth"), std::wstring::npos);
}

// The scripted device is ignored because the search itself fails; the result is false and the
// failing call is logged.
TEST_F(SearchTest, ASearchThatCannotRunFindsNothing)
{
    m_stack.searchResult = BluetoothSearchResult::Failed;
    m_stack.devices = {Device(kA, L"Oximeter")};
    std::vector<std::uint64_t> found;
    EXPECT_FALSE(BthConnect::SearchDevice(m_stack, L"", found, false, L"", 31));
    EXPECT_NE(m_log.Text().find(L"BthConnect::SearchDevice   BluetoothFindFirstDevice"), std::wstring::npos);
}

// --- the search the Connect Device dialog runs ------------------------------------------

TEST_F(SearchTest, DisabledBluetoothSearchesNothing)
{
    // `disablebt` set to "true" stops the search before any inquiry. It still empties `found`,
    // which held `kC` beforehand.
    GetOptions().Set(L"disablebt", L"true");
    m_stack.devices = {Device(kA, L"Oximeter")};
    std::vector<std::uint64_t> found{kC};
    EXPECT_FALSE(SearchMsBluetoothDevices(m_stack, found));
    EXPECT_TRUE(found.empty());
    EXPECT_TRUE(m_stack.inquiries.empty());
}

// `options` are set before the search; `found` and `pins` are the expected results, in order.
struct OptionCase {
    std::string name;
    std::vector<std::pair<std::wstring, std::wstring>> options;
    std::vector<std::uint64_t> found;
    std::vector<std::string> pins; // the PINs pairings were asked with
};

void PrintTo(const OptionCase& c, std::ostream* os)
{
    *os << c.name;
}

class SearchOptions : public SearchTest, public ::testing::WithParamInterface<OptionCase> {};

// With no options the class is 31, so the peripheral `kB` (major class 5) is left out.
TEST_P(SearchOptions, ClassAndPinComeFromTheOptions)
{
    for (const auto& [key, value] : GetParam().options) {
        GetOptions().Set(key, value);
    }
    m_stack.devices = {Device(kA, L"Uncategorised"), Device(kB, L"Peripheral", 0x0500)};
    std::vector<std::uint64_t> found;
    SearchMsBluetoothDevices(m_stack, found);
    EXPECT_EQ(found, GetParam().found);
    std::vector<std::string> pins;
    for (const auto& pairing : m_stack.pairings) {
        pins.push_back(pairing.pin);
    }
    EXPECT_EQ(pins, GetParam().pins);
}

// `scanlimit` turns into any-class only as lowercase "none"; "None" keeps the default class.
// `btauth` "[none]" skips pairing, and `disablebt` "TRUE" does not disable the search.
INSTANTIATE_TEST_SUITE_P(
    Table, SearchOptions,
    ::testing::Values(OptionCase{"DefaultsUncategorisedWithTheBuiltInPin", {}, {kA}, {"5903"}},
                      OptionCase{"ScanLimitNoneTakesEveryClass", {{L"scanlimit", L"none"}}, {kA, kB}, {"5903", "5903"}},
                      OptionCase{"ScanLimitOtherwiseKeepsTheClass", {{L"scanlimit", L"None"}}, {kA}, {"5903"}},
                      OptionCase{"BtAuthNoneDoesNotPair", {{L"btauth", L"[none]"}}, {kA}, {}},
                      OptionCase{"BtAuthTextIsThePin", {{L"btauth", L"1234"}}, {kA}, {"1234"}},
                      OptionCase{"DisableBtOtherThanTrueSearches", {{L"disablebt", L"TRUE"}}, {kA}, {"5903"}}),
    [](const ::testing::TestParamInfo<OptionCase>& info) { return info.param.name; });

// `option` is the `btauth` option and `stored` the settings value, each absent when empty. `pair`
// is the expected return and `pin` the expected PIN.
struct PinCase {
    std::string name;
    std::optional<std::wstring> option;
    std::optional<std::wstring> stored;
    bool pair;
    std::wstring pin;
};

void PrintTo(const PinCase& c, std::ostream* os)
{
    *os << c.name;
}

class BluetoothPin : public SearchTest, public ::testing::WithParamInterface<PinCase> {};

TEST_P(BluetoothPin, OptionThenSettingThenBuiltIn)
{
    const PinCase& c = GetParam();
    if (c.option) {
        GetOptions().Set(L"btauth", *c.option);
    }
    if (c.stored) {
        GetSpO2Ini().AddSection(IniName::General);
        GetSpO2Ini().SetValue(IniName::General, IniName::BtAuth, *c.stored, true);
    }
    // The PIN starts non-empty to show that `GetBluetoothPin` overwrites it in every case, down to
    // an empty string when no pairing is wanted.
    std::wstring pin = L"left over";
    EXPECT_EQ(GetBluetoothPin(pin), c.pair);
    EXPECT_EQ(pin, c.pin);
}

// Precedence: a non-empty option wins, and "[none]" there means no pairing with an empty PIN. An
// empty or missing option falls back to the settings. Empty or missing settings give the built-in
// PIN, and "[none]" stored in the settings is taken literally as a PIN.
INSTANTIATE_TEST_SUITE_P(
    Table, BluetoothPin,
    ::testing::Values(PinCase{"OptionNoneMeansNoPairing", L"[none]", L"4321", false, L""},
                      PinCase{"OptionTextIsThePin", L"1234", L"4321", true, L"1234"},
                      PinCase{"SettingsValueWithoutOption", std::nullopt, L"4321", true, L"4321"},
                      PinCase{"EmptySettingsGiveTheBuiltInPin", std::nullopt, L"", true, L"5903"},
                      PinCase{"NoSettingGivesTheBuiltInPin", std::nullopt, std::nullopt, true, L"5903"},
                      PinCase{"EmptyOptionFallsBackToTheSettings", L"", L"4321", true, L"4321"},
                      PinCase{"NoneInTheSettingsIsAPinLikeAnyOther", std::nullopt, L"[none]", true, L"[none]"}),
    [](const ::testing::TestParamInfo<PinCase>& info) { return info.param.name; });

// With no options the class is 31. `scanlimit` "none" turns it into -1 (any class), and the search
// is disabled only once `disablebt` is "true".
TEST_F(SearchTest, ScanLimitNoneMeansAnyClass)
{
    EXPECT_EQ(BluetoothSearchMajorClass(), 31);
    GetOptions().Set(L"scanlimit", L"none");
    EXPECT_EQ(BluetoothSearchMajorClass(), -1);
    EXPECT_FALSE(IsBluetoothSearchDisabled());
    GetOptions().Set(L"disablebt", L"true");
    EXPECT_TRUE(IsBluetoothSearchDisabled());
}

} // namespace
