// What a program says when it could not hold its program folder at its start
// (Paths::HoldProgramFolder): nothing in that folder can be trusted then, its language files
// neither, so the words are built into the programs in every language they ship.
#pragma once

#include "common/files/Paths.h"

#include <string>
#include <string_view>

// Why the program does not start and what to do, in the language a name starts with as the
// programs name their languages and language files ("French", "French.lng", ".\\chinese.ini",
// "Chinese_Simplified.lng"; letter case aside); English for any other name.
std::wstring UnheldProgramFolderText(const Paths::ProgramFolderHold& hold, std::wstring_view language);
