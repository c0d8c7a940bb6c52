// What Talvix's application object holds for every page: the program and data folders, the
// case database connection, production mode and the analysis flag. One instance lives for
// the process (the application object); the pages reach it through TheApp().
#pragma once

#include "common/store/AdoDatabase.h"

#include <atomic>
#include <cstdint>
#include <string>

class CEcgAppState {
public:
    CEcgAppState();
    virtual ~CEcgAppState();
    CEcgAppState(const CEcgAppState&) = delete;
    CEcgAppState& operator=(const CEcgAppState&) = delete;

    unsigned m_uCloseMsg = 0;  // the id of "TOLVEK__HX37__CLOSE__MSG"
    std::wstring m_strExeDir;  // the program folder, ending in a separator
    std::wstring m_strDataDir; // m_strExeDir + "data/": case folders and the download buffer
    CADODatabase m_db;
    int m_bProduction = 0;
    int m_nModBleType = 0;
    // Also written by the device page's command thread.
    std::atomic<int> m_nAnalyze = 0;
};

// The application object; it must exist.
CEcgAppState& TheApp();

// A message id for a name, the same in every process (registered window messages stand in
// here): within 0xC000..0xFFFF.
unsigned RegisterWindowMessage(const std::wstring& name);
