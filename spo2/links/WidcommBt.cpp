/*
 * Loads a Bluetooth stack library at run time, takes its function table and runs one search cycle
 * for each GetDevices call. An inquiry collects the devices that answer into m_devices. A
 * background thread then visits each record: it runs a serial-port service discovery, bonds the
 * device and finds or creates a COM port association, whose number goes to m_comPorts. The stack
 * calls back through the extern "C" functions, which forward to the object given as context; these
 * callbacks can start the thread early or when the inquiry completes. The table, the ports, the
 * PIN and the flags are shared under m_mutex, and m_changed wakes whoever waits on a flag.
 */
#include "spo2/links/WidcommBt.h"

#include "common/text/CodePage.h"
#include "common/files/Log.h"
#include "common/files/Paths.h"
#include "spo2/app/UnicodeIniFile.h"

#include <dlfcn.h>

#include <algorithm>
#include <cstring>

namespace {

constexpr const wchar_t* BluetoothSection = L"Bluetooth";
constexpr const wchar_t* SecondStackLibraryKey = L"SecondStackLibrary";
constexpr const wchar_t* TargetDeviceKey = L"SDKSampleTargetDevice";

// 00001101-0000-1000-8000-00805F9B34FB, the serial-port service class.
constexpr std::array<uint8_t, 16> SerialPortServiceClass = {0x00, 0x00, 0x11, 0x01, 0x00, 0x00, 0x10, 0x00,
                                                            0x80, 0x00, 0x00, 0x80, 0x5F, 0x9B, 0x34, 0xFB};

// Returns the value of one hexadecimal digit in either case, or -1 for any other character, which
// ends ParseHexDigits.
int HexDigit(wchar_t c)
{
    if (c >= L'0' && c <= L'9') {
        return c - L'0';
    }
    if (c >= L'A' && c <= L'F') {
        return c - L'A' + 10;
    }
    if (c >= L'a' && c <= L'f') {
        return c - L'a' + 10;
    }
    return -1;
}

// The hexadecimal digits from the start, up to the first other character.
unsigned ParseHexDigits(std::wstring_view text)
{
    // Example: "1A:7D" reads 1 then A, giving 0x1A, and stops at the colon; an empty view or a
    // leading non-digit gives 0.
    unsigned value = 0;
    for (const wchar_t c : text) {
        const int digit = HexDigit(c);
        if (digit < 0) {
            break;
        }
        value = value * 16u + static_cast<unsigned>(digit);
    }
    return value;
}

// The stack's callbacks get back the context that Load put into m_notifications, which is the
// CWidcommBt itself, and turn the int32 flags into bool.
extern "C" void WidcommOnInquiryResponse(void* context, const uint8_t* address, const uint8_t* deviceClass,
                                         const char* name, int32_t connected)
{
    static_cast<CWidcommBt*>(context)->OnInquiryResponse(address, deviceClass, name, connected != 0);
}

extern "C" void WidcommOnInquiryDone(void* context, int32_t success, int32_t responses)
{
    static_cast<CWidcommBt*>(context)->OnInquiryDone(success != 0, responses);
}

extern "C" void WidcommOnServiceDiscoveryDone(void* context)
{
    static_cast<CWidcommBt*>(context)->OnServiceDiscoveryDone();
}

extern "C" int32_t WidcommOnPinEvent(void* context, int32_t kind, uint32_t number)
{
    return static_cast<CWidcommBt*>(context)->OnPinEvent(kind, number);
}

std::string ReadVersion(void (*read)(char*, int32_t))
{
    // The buffer starts zeroed, so when no reader is given the result is an empty string.
    char text[100] = {};
    if (read != nullptr) {
        read(text, static_cast<int32_t>(sizeof text));
    }
    // Forcing the last byte to zero makes the string constructor stop inside the buffer even if
    // the stack filled all 100 bytes without a terminator.
    text[sizeof text - 1] = '\0';
    return text;
}

} // namespace

int CompareVersionTexts(std::string_view a, std::string_view b)
{
    // Splits the text at each dot and reads the leading decimal digits of each part, so "1a2"
    // gives 1, an empty part gives 0 and "" gives the single number 0.
    const auto numbers = [](std::string_view text) {
        std::vector<unsigned long long> parts;
        size_t k = 0;
        // The loop runs once past the last dot: "1." ends with k at 2 and gives [1, 0].
        while (k <= text.size()) {
            const size_t end = std::min(text.find('.', k), text.size());
            unsigned long long value = 0;
            for (size_t i = k; i < end && text[i] >= '0' && text[i] <= '9'; ++i) {
                value = value * 10 + static_cast<unsigned long long>(text[i] - '0');
            }
            parts.push_back(value);
            k = end + 1;
        }
        return parts;
    };
    const std::vector<unsigned long long> x = numbers(a);
    const std::vector<unsigned long long> y = numbers(b);
    // Missing numbers count as 0, so "1.0" equals "1". Example: "10.0" against "6.1.0.1506" gives
    // [10,0] and [6,1,0,1506]; 10 > 6 at the first number returns 1.
    for (size_t k = 0; k < std::max(x.size(), y.size()); ++k) {
        const unsigned long long p = k < x.size() ? x[k] : 0;
        const unsigned long long q = k < y.size() ? y[k] : 0;
        if (p != q) {
            return p < q ? -1 : 1;
        }
    }
    return 0;
}

// Owns the dlopen handle, so the library is closed when the object that loaded it is destroyed.
struct CWidcommBt::Library {
    void* handle = nullptr;
    ~Library()
    {
        if (handle != nullptr) {
            dlclose(handle);
        }
    }
};

CWidcommBt::CWidcommBt()
{
    std::wstring path;
    GetSpO2Ini().GetValue(BluetoothSection, SecondStackLibraryKey, path);
    Load(path);
}

CWidcommBt::CWidcommBt(const std::wstring& libraryPath)
{
    Load(libraryPath);
}

void CWidcommBt::Load(const std::wstring& libraryPath)
{
    // The service class is set before any return, so it is filled even when no library loads.
    m_sppClass = SerialPortServiceClass;
    m_library = std::make_unique<Library>();
    if (!libraryPath.empty()) {
        m_library->handle = dlopen(Paths::Resolve(libraryPath).string().c_str(), RTLD_NOW | RTLD_LOCAL);
    }
    if (m_library->handle != nullptr) {
        const auto entry = reinterpret_cast<WidcommGetStackApi_t>(dlsym(m_library->handle, "WidcommGetStackApi"));
        const WidcommStackApi* api = entry != nullptr ? entry() : nullptr;
        // The table is taken only if it reports at least the size this code knows, so every entry
        // read through m_api lies inside it; otherwise m_api stays null and StackReady is false.
        if (api != nullptr && api->size >= sizeof(WidcommStackApi)) {
            m_api = api;
        }
    }
    if (m_api == nullptr) {
        return;
    }
    m_stackVersion = ReadVersion(m_api->StackVersion);
    m_interfaceVersion = ReadVersion(m_api->InterfaceVersion);
    m_notifications = WidcommNotifications{this, &WidcommOnInquiryResponse, &WidcommOnInquiryDone,
                                           &WidcommOnServiceDiscoveryDone};
    // From here the stack may call the four notification functions at any time, with this object
    // as context.
    m_api->SetNotifications(&m_notifications);
}

CWidcommBt::~CWidcommBt()
{
    if (m_api != nullptr) {
        // Notifications are turned off first, because they dereference the context as this object.
        m_api->SetNotifications(nullptr);
    }
    {
        // The thread is only asked to stop under the lock; it is joined after the lock is
        // released, since the thread needs m_mutex to finish.
        std::unique_lock<std::mutex> lock(m_mutex);
        AskThreadToStop(lock);
    }
    // The thread reads the table and the events until it ends.
    if (m_thread.joinable()) {
        m_thread.join();
    }
}

void CWidcommBt::AskThreadToStop(std::unique_lock<std::mutex>& lock)
{
    // Setting m_discoveryDone wakes the thread out of its discovery wait at once. The
    // acknowledgement is only given after that wait, so if the thread is elsewhere the 100 ms wait
    // simply runs out.
    if (m_threadRunning) {
        m_stop = true;
        m_discoveryDone = true;
        m_changed.notify_all();
        WaitFlag(lock, m_stopAcknowledged, std::chrono::milliseconds(StopAckShortMs));
    }
}

bool CWidcommBt::StackReady() const
{
    return m_api != nullptr && m_api->IsStackReady() != 0;
}

void CWidcommBt::StopInquiry()
{
    if (m_api != nullptr) {
        m_api->StopInquiry();
    }
}

// The caller must hold m_mutex through lock; the wait releases it while sleeping. The result says
// whether the flag was set before the limit. The flag is cleared either way, so each later wait
// needs a fresh set.
bool CWidcommBt::WaitFlag(std::unique_lock<std::mutex>& lock, bool& flag, std::chrono::milliseconds limit)
{
    const bool set = m_changed.wait_for(lock, limit, [&flag] { return flag; });
    flag = false;
    return set;
}

void CWidcommBt::SetPin(const std::wstring& pin)
{
    // Example: "1234" becomes four bytes stored in m_pin[0..3], and the zeros after them terminate
    // it. Sixteen or more bytes leave m_pin all zero, which means no PIN.
    std::string bytes = CodePage::WideToAnsi(pin);
    std::lock_guard<std::mutex> lock(m_mutex);
    m_pin.fill('\0');
    // The stack takes the PIN with its terminating zero in 16 bytes; a longer one would pair
    // with a different PIN, so none is stored.
    if (bytes.size() >= m_pin.size()) {
        WriteLog(L"The Bluetooth PIN is longer than 15 bytes: it is not used for pairing.");
    } else {
        std::copy(bytes.begin(), bytes.end(), m_pin.begin());
    }
    // The converted copy is wiped before it is freed.
    std::fill(bytes.begin(), bytes.end(), '\0');
}

void CWidcommBt::JoinEndedThread()
{
    std::thread old;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // A running thread is left alone. A finished one is moved out and joined, so m_thread is
        // empty before a new std::thread is assigned to it; assigning over a joinable std::thread
        // calls std::terminate.
        if (m_threadRunning) {
            return;
        }
        old = std::move(m_thread);
    }
    if (old.joinable()) {
        old.join();
    }
}

void CWidcommBt::GetDevices(std::vector<WidcommDeviceRecord>& list)
{
    // With no ready stack this returns before clearing, so list keeps what it held.
    if (!StackReady()) {
        return;
    }
    // A thread that a stop cut short ends before the next cycle starts.
    {
        std::thread old;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            // The join happens outside the lock because the ending thread takes m_mutex in its
            // last step.
            old = std::move(m_thread);
        }
        if (old.joinable()) {
            old.join();
        }
    }
    list.clear();
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // m_stop left true by an earlier Stop is cleared here, so a new cycle can run.
        m_comPorts.clear();
        m_stop = false;
        m_cycleEnded = false;
        m_discoveryRunning = false;
    }
    StopInquiry();
    // Any result other than 1 is a failed start: no cycle runs, and list stays empty.
    if (m_api->StartInquiry() != 1) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_cycleEnded = true;
        return;
    }
    std::unique_lock<std::mutex> lock(m_mutex);
    // Usually OnInquiryDone starts the thread, and the thread's end sets m_cycleEnded well before
    // the limit. After a timeout the discovery is started here unless a notification already
    // started it, and the second wait has no limit.
    if (!WaitFlag(lock, m_cycleEnded, m_inquiryLimit)) {
        // The inquiry never completed: the devices that answered are visited all the same.
        if (!m_discoveryRunning) {
            m_discoveryRunning = true;
            // StartDiscoveryCycle takes m_mutex itself, and std::mutex is not recursive.
            lock.unlock();
            StartDiscoveryCycle();
            lock.lock();
        }
        m_changed.wait(lock, [this] { return m_cycleEnded; });
        m_cycleEnded = false;
    }
    // After a Stop the table has been cleared and list is left empty.
    if (!m_stop) {
        list = m_devices;
    }
    lock.unlock();
    // Read after the cycle, so a changed setting applies from the next cycle.
    ReadTargetDevice();
}

std::vector<WidcommStack::Address> CWidcommBt::GetDevices()
{
    std::vector<WidcommDeviceRecord> list;
    GetDevices(list);
    std::vector<Address> addresses;
    for (const WidcommDeviceRecord& record : list) {
        addresses.push_back(record.address);
    }
    return addresses;
}

std::vector<int> CWidcommBt::GetComPorts()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_comPorts;
}

std::vector<WidcommDeviceRecord> CWidcommBt::Records() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_devices;
}

void CWidcommBt::Stop()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    // The lock is released around StopInquiry so the stack call runs without m_mutex held.
    AskThreadToStop(lock);
    lock.unlock();
    StopInquiry();
    lock.lock();
    // These wake the thread's discovery wait and a GetDevices caller blocked on the cycle's end.
    // The second, longer wait then gives the thread up to 3 s to acknowledge.
    m_discoveryDone = true;
    m_cycleEnded = true;
    m_changed.notify_all();
    if (m_threadRunning) {
        WaitFlag(lock, m_stopAcknowledged, std::chrono::milliseconds(StopAckLongMs));
    }
    // The thread copies a record before it uses it, so the table may go while it runs.
    m_devices.clear();
}

void CWidcommBt::ReadTargetDevice()
{
    // Cleared first, so a missing or malformed setting leaves no target and every answering device
    // is recorded.
    m_target.fill(0);
    std::wstring text;
    GetSpO2Ini().GetValue(BluetoothSection, TargetDeviceKey, text);
    Address address{};
    if (ParseAddressText(std::wstring_view(text).substr(0, 128), address)) {
        m_target = address;
    }
}

bool CWidcommBt::ParseAddressText(std::wstring_view text, Address& address)
{
    // Only the length is checked. Each byte is read from offset 3k up to the first non-hex
    // character, and & 0xFF keeps its last two digits. Example: "00:1A:7D:DA:71:13" at k = 1 reads
    // "1A" and gives 0x1A.
    if (text.size() != 17) {
        return false;
    }
    for (size_t k = 0; k < 6; ++k) {
        address[k] = static_cast<uint8_t>(ParseHexDigits(text.substr(3 * k)) & 0xFFu);
    }
    return true;
}

// ---- Notifications -----------------------------------------------------------------------------

void CWidcommBt::OnInquiryResponse(const uint8_t* address, const uint8_t* deviceClass, const char* name, bool)
{
    // Only uncategorised devices: the oximeters announce no major class.
    if (address == nullptr || deviceClass == nullptr || deviceClass[1] != 0x1F || deviceClass[2] != 0x00) {
        return;
    }
    Address device{};
    // Six bytes are copied from the stack's buffer, in the order the stack gives them.
    std::copy(address, address + 6, device.begin());
    const std::wstring text = name != nullptr ? CodePage::AnsiToWide(name) : std::wstring();
    bool start = false;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // OnDeviceFound runs under the lock; any start it asks for runs after the lock is
        // released, because StartDiscoveryCycle locks.
        start = OnDeviceFound(device, text);
    }
    if (start) {
        StartDiscoveryCycle();
    }
}

bool CWidcommBt::OnDeviceFound(const Address& address, const std::wstring& name)
{
    bool start = false;
    // An address with any non-zero byte is a target. Then only that device is recorded, and its
    // first answer starts the discovery without waiting for the inquiry to end.
    const bool targeted = std::any_of(m_target.begin(), m_target.end(), [](uint8_t b) { return b != 0; });
    if (targeted) {
        if (address != m_target) {
            return false;
        }
        if (!m_discoveryRunning) {
            m_discoveryRunning = true;
            start = true;
        }
    }
    for (WidcommDeviceRecord& record : m_devices) {
        if (record.address == address) {
            // A device that answers again keeps its first name unless that name was empty, so a
            // later answer can fill in the name.
            if (record.name.empty()) {
                record.name = name;
            }
            return start;
        }
    }
    // The table holds at most 49 records. A new device beyond that is dropped and starts the
    // discovery, since nothing more can be recorded.
    if (m_devices.size() >= MaxDevices) {
        if (!m_discoveryRunning) {
            m_discoveryRunning = true;
            start = true;
        }
        return start;
    }
    WidcommDeviceRecord record;
    record.address = address;
    record.name = name;
    m_devices.push_back(std::move(record));
    return start;
}

void CWidcommBt::OnInquiryDone(bool, int)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // A repeat while the discovery runs.
        if (m_discoveryRunning) {
            return;
        }
        // Set under the lock, so only the first of these triggers starts a cycle: target found,
        // table full, inquiry timeout or inquiry done.
        m_discoveryRunning = true;
    }
    StartDiscoveryCycle();
}

void CWidcommBt::OnServiceDiscoveryDone()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Wakes the discovery thread waiting on this device's service discovery.
    m_discoveryDone = true;
    m_changed.notify_all();
}

int32_t CWidcommBt::OnPinEvent(int32_t kind, uint32_t)
{
    if (kind != 0) {
        // A code to confirm or to type elsewhere: accepted without asking.
        return 1;
    }
    // The PIN is copied under the lock, so the stack call runs without m_mutex held, and the copy
    // is wiped afterwards.
    std::array<char, 16> pin{};
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        pin = m_pin;
    }
    // With no PIN stored no reply is sent, yet the event still returns 1.
    if (pin[0] != '\0') {
        m_api->PinReply(2, 15, pin.data());
    }
    pin.fill('\0');
    return 1;
}

// ---- The discovery -----------------------------------------------------------------------------

void CWidcommBt::StartDiscoveryCycle()
{
    // JoinEndedThread clears a finished thread out of m_thread before the assignment below.
    StopInquiry();
    JoinEndedThread();
    std::lock_guard<std::mutex> lock(m_mutex);
    // A second trigger that arrives while the thread runs does nothing.
    if (m_threadRunning) {
        return;
    }
    // Cleared so that an event left over from a previous device or cycle does not end the first
    // wait early.
    m_discoveryDone = false;
    m_threadRunning = true;
    m_thread = std::thread([this] { DiscoveryThread(); });
}

void CWidcommBt::DiscoveryThread()
{
    for (size_t k = 0;; ++k) {
        WidcommDeviceRecord device;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            // The size is read again on each pass. Devices added during the cycle are still
            // visited, and a table cleared by Stop ends the loop.
            if (k >= m_devices.size()) {
                break;
            }
            if (m_stop && k > 0) {
                continue;
            }
            // A copy is taken, so the stack calls below run without the lock while the table may
            // change.
            device = m_devices[k];
        }
        if (m_api->StartDiscovery(device.address.data(), m_sppClass.data()) != 1) {
            continue;
        }
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            // A discovery that sends no completion within m_discoveryWait (30 s by default) is
            // read all the same.
            WaitFlag(lock, m_discoveryDone, m_discoveryWait);
            if (m_stop) {
                m_stopAcknowledged = true;
                m_changed.notify_all();
                continue;
            }
        }
        std::vector<WidcommDiscoveryRecord> records(MaxDiscoveryRecords);
        // The count is clamped to 0..20, so a negative result means no records and a larger one
        // cannot read past the buffer.
        const int32_t n = std::clamp<int32_t>(
            m_api->ReadDiscoveryRecords(device.address.data(), MaxDiscoveryRecords, m_sppClass.data(), records.data()), 0,
            MaxDiscoveryRecords);
        for (int32_t r = 0; r < n; ++r) {
            WidcommDiscoveryRecord& record = records[static_cast<size_t>(r)];
            record.serviceName[sizeof record.serviceName - 1] = '\0';
            // Each record overwrites the copy, so the channel and name of the last record are the
            // ones kept.
            device.channel = record.channel;
            device.serviceName = std::string(record.serviceName, strnlen(record.serviceName, 100));
        }
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            // The result is written back only if slot k still holds this address, because Stop may
            // have cleared the table meanwhile.
            if (k < m_devices.size() && m_devices[k].address == device.address) {
                m_devices[k].channel = device.channel;
                m_devices[k].serviceName = device.serviceName;
            }
            if (m_stop) {
                continue;
            }
        }
        uint16_t port = 0;
        // No port is made for a device that has no serial-port record or that fails to bond.
        if (n > 0 && EnsureBonded(device) && GetOrCreateComPort(device.address, device.serviceName, port)) {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_comPorts.push_back(port);
        }
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    // The cycle's end clears both running flags, so the next trigger can start a thread, and wakes
    // GetDevices.
    m_discoveryRunning = false;
    m_threadRunning = false;
    m_cycleEnded = true;
    m_changed.notify_all();
}

bool CWidcommBt::EnsureBonded(const WidcommDeviceRecord& device)
{
    // IsBonded signals success with 1, while both bonding calls below signal it with 0.
    if (m_api->IsBonded(device.address.data()) == 1) {
        return true;
    }
    // Example: stack "6.1.0.1506" against interface "10.0" compares as -1 and takes the fixed-PIN
    // path. An equal or newer stack bonds with OnPinEvent answering requests as they come.
    if (CompareVersionTexts(m_stackVersion, m_interfaceVersion) >= 0) {
        return m_api->BondWithHandler(device.address.data(), &WidcommOnPinEvent, this) == 0;
    }
    std::array<char, 16> pin{};
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        pin = m_pin;
    }
    const bool bonded = m_api->BondWithPin(device.address.data(), pin.data()) == 0;
    pin.fill('\0');
    return bonded;
}

bool CWidcommBt::GetOrCreateComPort(const Address& address, const std::string& serviceName, uint16_t& port)
{
    // The stack's 100 name bytes, and a terminating zero for the creation.
    std::array<char, 101> name{};
    // The service name is cut to 100 bytes, and the rest of the buffer stays zero.
    std::copy_n(serviceName.begin(), std::min<size_t>(serviceName.size(), 100), name.begin());
    std::vector<WidcommComPortAssociation> associations(MaxAssociations);
    const int32_t count = std::clamp<int32_t>(m_api->ReadComPortAssociations(associations.data(), MaxAssociations),
                                              0, MaxAssociations);
    for (int32_t k = 0; k < count; ++k) {
        const WidcommComPortAssociation& a = associations[static_cast<size_t>(k)];
        // The name is compared byte for byte over the association's whole name field, zero padding
        // included, so only an exact match reuses a port.
        if (std::equal(address.begin(), address.end(), a.address) &&
            std::equal(m_sppClass.begin(), m_sppClass.end(), a.serviceClass) &&
            std::memcmp(name.data(), a.serviceName, sizeof a.serviceName) == 0) {
            port = a.comPort;
            return true;
        }
    }
    // Success here is a return of 1; the port is written through &port.
    return m_api->CreateComPortAssociation(address.data(), m_sppClass.data(), name.data(), 0, 1, 16, 0, &port) == 1;
}

CWidcommBt& GetWidcommBt()
{
    // Built on the first call, with thread-safe initialisation, and destroyed at program exit,
    // when its destructor stops the thread.
    static CWidcommBt stack;
    return stack;
}
