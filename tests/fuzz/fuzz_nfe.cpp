// An NF-e or NFC-e as a supplier's file, a stored note or the authority's answer gives it, read
// and written back.
#include "FuzzSupport.h"
#include "fiscal/nfce/dfeNFe.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    RefusalIsFine([&] {
        dfeNFe::TNFe nfe;
        nfe.SetXMLString(FuzzBytes(data, size));
        nfe.GerarXML(false);
    });
    return 0;
}
