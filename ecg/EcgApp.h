// Talvix's application object: prepares the process (program folder, language, settings,
// the case database, the data folder, production mode), then runs the main window modally.
#pragma once

#include "common/store/AdoDatabase.h"
#include "ecg/shell/AppState.h"
#include "platform/SingleInstance.h"

#include <optional>
#include <string>
#include <vector>

class CEcgApp : public CEcgAppState {
public:
    // The process's arguments as main received them.
    explicit CEcgApp(std::vector<std::string> arguments);

    // One copy per user: false when another copy holds the claim, or when the user has no
    // private runtime folder to take it in. A copy that the settings restart started waits
    // a few seconds for the old one to let go.
    bool ClaimInstance();
    // True when the claim failed for want of a private runtime folder: the user is to be
    // told (InitInstance does, in a box and on the standard error) and the program ends
    // with status 1. A second copy leaves quietly instead.
    bool LacksPrivateFolder() const;

    // Runs the whole program; false in every case, so the process ends when it returns.
    bool InitInstance();
    // The process's exit code: 16 after a restart, 1 without a private runtime folder, else 0.
    int ExitInstance();

    // The name of the one-copy server (TALVIX_INSTANCE_NAME overrides it).
    static QString InstanceName();

private:
    // Tells why the program cannot run without a private runtime folder, in a box and on the
    // standard error, in the language this start would load.
    void ExplainRefusal() const;

    std::vector<std::string> m_arguments;
    std::optional<InstanceClaim> m_claim;
};

// Why the case store was not opened: what the user is told (the store, the file beside it that
// kept it shut, or the folder others may write, named with why), and whether it was a folder
// others may write, in which the start writes nothing.
struct CaseStoreRefusal {
    std::wstring text;
    bool sharedFolder = false;
};

// Opens the program folder's case store (delivered with the program, never made by it) on db;
// why not when it cannot be opened, nothing when it opened.
std::optional<CaseStoreRefusal> OpenCaseStore(CADODatabase& db, const std::wstring& exeDir);
