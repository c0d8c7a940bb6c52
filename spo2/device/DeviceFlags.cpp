/*
 * Each flag is a function-local static byte, so every caller shares one address;
 * ResetDeviceStateFlags writes the starting values back but leaves the IsOldProtocolDevice byte as
 * it is.
 */
#include "spo2/device/DeviceFlags.h"

unsigned char* GetNewProtocolFlag()
{
    static unsigned char flag = 0;
    return &flag;
}

unsigned char* GetSegmentDataFlag()
{
    static unsigned char flag = 1;
    return &flag;
}

unsigned char* GetDeviceVariantFlag()
{
    static unsigned char flag = 0;
    return &flag;
}

unsigned char* GetBleDongleFlag()
{
    static unsigned char flag = 0;
    return &flag;
}

unsigned char* IsOldProtocolDevice()
{
    static unsigned char flag = 0;
    return &flag;
}

void ResetDeviceStateFlags()
{
    *GetNewProtocolFlag() = 0;
    *GetSegmentDataFlag() = 1;
    *GetDeviceVariantFlag() = 0;
    *GetBleDongleFlag() = 0;
}
