#include "spo2/graphs/PrintScale.h"

double& GetPrintScale()
{
    // One per thread: a report drawn off the user-interface thread scales its own pages,
    // never the review's.
    thread_local double scale = 1.0;
    return scale;
}

int GetScaleIf(bool print)
{
    return print ? static_cast<int>(GetPrintScale()) : 1;
}
