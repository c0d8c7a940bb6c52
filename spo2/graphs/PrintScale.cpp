#include "spo2/graphs/PrintScale.h"

double& GetPrintScale()
{
    static double scale = 1.0;
    return scale;
}

int GetScaleIf(bool print)
{
    return print ? static_cast<int>(GetPrintScale()) : 1;
}
