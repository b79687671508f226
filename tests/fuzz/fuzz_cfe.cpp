// A CF-e as the device or a file gives it, read and written back.
#include "FuzzSupport.h"
#include "fiscal/sat/dfeCFe.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    RefusalIsFine([&] {
        dfeCFe::TCFe cfe;
        cfe.SetXMLString(FuzzBytes(data, size));
        cfe.GerarXML(false);
    });
    return 0;
}
