// The SAT network settings read from XML and written back.
#include "FuzzSupport.h"
#include "fiscal/sat/dfeRede.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    RefusalIsFine([&] {
        dfeRede::TRede rede;
        rede.SetXMLString(FuzzBytes(data, size));
        rede.GetXMLString();
    });
    return 0;
}
