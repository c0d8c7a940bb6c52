// SpO2's words, in the language in force, for what the layers below it say in English: the
// refusals of the way below shared folders, and a missing private runtime folder.
#pragma once

#include "platform/SingleInstance.h"

// SystemErrorText words the way's refusals and the common system errors from SpO2's language
// table from now on.
void UseSpO2WordsForFileRefusals();

// A missing private runtime folder in SpO2's language table's words (English where it holds
// none yet).
RuntimeFolderWords SpO2RuntimeFolderWords();
