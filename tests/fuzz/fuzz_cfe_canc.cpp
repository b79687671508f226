// A CF-e cancellation as the device or a file gives it, read and written back.
#include "FuzzSupport.h"
#include "fiscal/sat/dfeCFeCanc.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    RefusalIsFine([&] {
        dfeCFeCanc::TCFeCanc canc;
        canc.SetXMLString(FuzzBytes(data, size));
        canc.GerarXML(false);
    });
    return 0;
}
