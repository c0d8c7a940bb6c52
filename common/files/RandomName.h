// A part of a file name no one can foresee: where another user may take a name first in a
// folder both write, the next name tried is one they cannot have taken ahead.
#pragma once

#include <string>

// Six lower-case letters and digits from the system's random source.
std::wstring RandomNamePart();
