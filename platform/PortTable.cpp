/*
 * Keeps the number-to-key table. Attach swaps in a store's valid entries. Register and NumberOf
 * first turn a node into its key with KeyOf, which scans the by-id folder before the mutex is
 * taken, then look the key up with FindLocked under the mutex; Register then claims the lowest
 * free number and writes it through to the store. NodeOf follows a stored key back to the node it
 * leads to now. Every read and change of m_entries and m_store happens under m_mutex, while the
 * file system work of KeyOf and NodeOf's final lookup runs outside it.
 */
#include "platform/PortTable.h"

#include <algorithm>
#include <system_error>
#include <vector>

namespace {

// The node a path leads to, with links followed; the path itself when it cannot be resolved.
std::filesystem::path Canonical(const std::filesystem::path& path)
{
    std::error_code ec;
    std::filesystem::path canonical = std::filesystem::canonical(path, ec);
    // A node that no longer exists fails canonical(), so it is compared by its normal form:
    // "/dev//ttyUSB0" and "/dev/ttyUSB0" still match.
    return ec ? path.lexically_normal() : canonical;
}

} // namespace

PortTable::PortTable(std::filesystem::path byIdFolder) : m_byIdFolder(std::move(byIdFolder)) {}

void PortTable::Attach(std::unique_ptr<Store> store)
{
    // Entries are gathered before the lock, so Load runs without holding the mutex. A number of 0
    // or 300, or an empty key (the store's "forgotten" mark), is dropped.
    std::map<int, std::string> entries;
    if (store) {
        for (auto& [number, key] : store->Load()) {
            if (number >= MinPort && number <= MaxPort && !key.empty()) {
                entries[number] = key;
            }
        }
    }
    // A null store leaves the table empty, and later changes are kept in memory only.
    std::lock_guard lock(m_mutex);
    m_entries = std::move(entries);
    m_store = std::move(store);
}

std::string PortTable::KeyOf(const std::string& node) const
{
    if (node.empty()) {
        return {};
    }
    const std::filesystem::path target = Canonical(node);
    std::error_code ec;
    std::vector<std::filesystem::path> links;
    // Any error, a missing by-id folder among them, ends the scan; with no links found, the node's
    // own path becomes the key.
    for (std::filesystem::directory_iterator it(m_byIdFolder, ec), end; !ec && it != end; it.increment(ec)) {
        if (it->is_symlink(ec) && Canonical(it->path()) == target) {
            links.push_back(it->path());
        }
    }
    if (links.empty()) {
        // The node is returned as given, not in canonical form; FindLocked's second pass still
        // matches other spellings of it.
        return node;
    }
    // A device with several interfaces has several links: the first name is the stable choice.
    return std::min_element(links.begin(), links.end())->string();
}

// Caller must hold m_mutex. 0 means "not found", which no entry can hold since numbers start at 1.
int PortTable::FindLocked(const std::string& node, const std::string& key) const
{
    // A by-id key match comes first, so a replugged device keeps its number even under a new node.
    for (const auto& [number, stored] : m_entries) {
        if (stored == key) {
            return number;
        }
    }
    // An entry that names the node directly (by hand, or from before the device had a link).
    const std::filesystem::path target = Canonical(node);
    for (const auto& [number, stored] : m_entries) {
        if (stored == node || Canonical(stored) == target) {
            return number;
        }
    }
    return 0;
}

int PortTable::Register(const std::string& node)
{
    if (node.empty()) {
        return 0;
    }
    const std::string key = KeyOf(node);
    std::lock_guard lock(m_mutex);
    // A node already known keeps its number; nothing is written to the store.
    if (const int found = FindLocked(node, key)) {
        return found;
    }
    // Lowest free number: with entries {1, 2, 4}, the node gets 3.
    for (int number = MinPort; number <= MaxPort; ++number) {
        if (!m_entries.count(number)) {
            m_entries[number] = key;
            if (m_store) {
                m_store->Save(number, key);
            }
            return number;
        }
    }
    // All 255 numbers are taken: nothing is added or saved.
    return 0;
}

int PortTable::NumberOf(const std::string& node) const
{
    if (node.empty()) {
        return 0;
    }
    const std::string key = KeyOf(node);
    std::lock_guard lock(m_mutex);
    return FindLocked(node, key);
}

std::string PortTable::NodeOf(int number) const
{
    std::string key;
    {
        std::lock_guard lock(m_mutex);
        const auto found = m_entries.find(number);
        if (found == m_entries.end()) {
            return {};
        }
        key = found->second;
    }
    std::error_code ec;
    // A key that is a live link, by-id or not, is followed to the node it points at now.
    if (std::filesystem::is_symlink(key, ec)) {
        const std::filesystem::path node = std::filesystem::canonical(key, ec);
        return ec ? std::string() : node.string();
    }
    // A by-id link that has gone: its device is not plugged in.
    if (std::filesystem::path(key).parent_path() == m_byIdFolder) {
        return {};
    }
    // A plain path key comes back as stored, whether or not the node exists.
    return key;
}

void PortTable::Remove(int number)
{
    std::lock_guard lock(m_mutex);
    // Only a number that had an entry writes the empty key to the store.
    if (m_entries.erase(number) && m_store) {
        m_store->Save(number, {});
    }
}

std::map<int, std::string> PortTable::Entries() const
{
    std::lock_guard lock(m_mutex);
    // A copy made under the lock, so the caller gets a consistent snapshot.
    return m_entries;
}

bool PortTable::IsSerialNodeName(const std::string& node)
{
    const std::string name = std::filesystem::path(node).filename().string();
    for (const char* prefix : {"ttyUSB", "ttyACM", "rfcomm", "ttyS"}) {
        const std::string p = prefix;
        // The prefix must be followed by at least one character, all of them digits: "ttyUSB0"
        // passes, "ttyUSB" and "ttyS1a" do not. Folders in the path are ignored.
        if (name.size() > p.size() && name.compare(0, p.size(), p) == 0
            && std::all_of(name.begin() + static_cast<long>(p.size()), name.end(), [](char c) { return c >= '0' && c <= '9'; })) {
            return true;
        }
    }
    return false;
}

PortTable& GetPortTable()
{
    // Built on first call with the default by-id folder, and holding no store.
    static PortTable table;
    return table;
}
