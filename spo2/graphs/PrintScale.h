// The print scale: how much larger fonts, pens and margins are drawn on the printer than on
// screen. 1.0 at start; the printing code sets it for each page and nothing resets it. Each
// thread has its own, so a report drawn on a job's thread leaves the review's alone.
#pragma once

double& GetPrintScale();

// The pen width of every trend-graph and axis drawing: 1 on screen, the print scale
// truncated to an int when printing.
int GetScaleIf(bool print);
