// The main window's commands that start the companion programs: Z4W Data Review (the kind
// chooser, then Drevik, Talvix or a recording here), Joint Review Data (a folder, then the
// merge program) and Help (the language file's help file).
#pragma once

#include "platform/Launcher.h"
#include "spo2/live/StoredDataState.h"

#include <functional>
#include <string>

class QWidget;

// Z4W Data Review: runs the kind chooser in its review mode over the parent and starts what
// the pressed button stands for; the SpO2 button calls openHere (the main window posts its
// Open File button).
void RunZ4WDataReview(QWidget* parent, Launcher& launcher, const std::function<void()>& openHere);

// Joint Review Data: asks for a folder (starting at the current folder's "Data") and starts
// the merge program on it, handed the folder held as chosen (below the program folder reached
// from the folder held since the start). Outside the live view (view mode 1) it waits for the
// merge program to end with the parent's window disabled; the event loop keeps running
// meanwhile. False when no folder was chosen, or the folder or the program could not be had
// (said in a box, with the path and why).
bool RunJointReview(QWidget* parent, Launcher& launcher, int viewMode);

// Starts the merge program on a folder as Joint Review Data does once the folder is held:
// waiting, with the parent disabled, outside the live view. False, said in a box, when it
// could not start.
bool RunMergeTool(QWidget* parent, Launcher& launcher, const MergeFolder& folder, int viewMode);

// Help: opens the help file the language file in force names, when it is a file inside the
// program folder (in the help window where the desktop's opener fails on the manual);
// otherwise tells the user there is no help, also once the opener has failed on another file.
void RunHelp(QWidget* parent);
