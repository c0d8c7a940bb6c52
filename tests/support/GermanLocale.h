// A locale with German numbers (decimal comma) for tests of locale-independent number
// handling, built once per test program from the system's locale sources into a
// temporary folder, so no installed locale is needed.
#pragma once

#include <string>

// The name to hand to setlocale ("de_DE"), or empty when it cannot be built.
std::string GermanLocale();
