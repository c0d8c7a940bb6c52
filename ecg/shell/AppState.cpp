#include "ecg/shell/AppState.h"

#include <cassert>

namespace {
CEcgAppState*& Instance()
{
    static CEcgAppState* instance = nullptr;
    return instance;
}
} // namespace

CEcgAppState::CEcgAppState()
{
    Instance() = this;
}

CEcgAppState::~CEcgAppState()
{
    if (Instance() == this) {
        Instance() = nullptr;
    }
}

CEcgAppState& TheApp()
{
    assert(Instance());
    return *Instance();
}

unsigned RegisterWindowMessage(const std::wstring& name)
{
    // FNV-1a over the characters: stable from run to run and process to process.
    std::uint32_t hash = 2166136261u;
    for (const wchar_t c : name) {
        hash = (hash ^ static_cast<std::uint32_t>(c)) * 16777619u;
    }
    return 0xC000u + hash % 0x4000u;
}
