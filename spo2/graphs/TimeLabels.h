// The texts and steps of time axes: the elapsed-time labels that the live view and the report
// pages write under their trend graphs, and the tick step of a time window.
#pragma once

#include <string>

// "hh:mm:ss" below a day, "+hh:mm:ss" within the second day, "d+hh:mm:ss" from two days on.
// A negative count of seconds reads as 0.
std::wstring FormatElapsedTime(int seconds);

// The tick step in seconds for a time axis spanning that many seconds: 10 up to a minute, 60
// up to 20 minutes, 300 up to an hour, 1800 beyond.
int GetTimeTickStep(int seconds);
