// Making a case's derived sample files without freezing the window: the files are written on
// a worker thread while the user-interface thread goes on painting and running its timers;
// the user's clicks and keys wait until the files are there.
#pragma once

#include "ecg/review/EcgFiles.h"

// DeriveCaseFiles off the user-interface thread when there is something to write; returns
// when it is done. Without an application object (a tool) it simply runs here.
DeriveResult DeriveCaseFilesInBackground(const CaseSampleFiles& files, DeriveFailure* failure = nullptr);
