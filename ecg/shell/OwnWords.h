// Talvix's words, in the language in force, for what the layers below it say in English: the
// refusals of the way below shared folders, and a missing private runtime folder.
#pragma once

#include "platform/SingleInstance.h"

// SystemErrorText words the way's refusals and the common system errors from Talvix's language
// table from now on.
void UseTalvixWordsForFileRefusals();

// A missing private runtime folder in the words of Talvix's language table (English where it
// holds none: no language file loaded).
RuntimeFolderWords TalvixRuntimeFolderWords();
