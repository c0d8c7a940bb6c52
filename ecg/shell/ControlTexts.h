// Where the shell's controls take their language texts from ("no item", the numeric edit's
// two refusals, tooltips given by key). The program points this at its language table at
// start-up; until then every text is empty, as a missing key is.
#pragma once

#include <functional>
#include <string>

using ControlTextSource = std::function<std::wstring(const std::string& key)>;

// Installs the source (none: every text empty).
void SetControlTextSource(ControlTextSource source);
std::wstring ControlText(const std::string& key);
