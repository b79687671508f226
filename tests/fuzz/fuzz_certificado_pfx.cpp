// The PKCS#12 certificate file the user picks, with the password the settings hold: any bytes
// are a loaded certificate or a refusal.
#include "FuzzSupport.h"
#include "fiscal/nfce/FscDFeCertificado.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes = FuzzBytes(data, size);
    RefusalIsFine([&] {
        for (const QByteArray& senha : { QByteArray("1234"), QByteArray() }) {
            TDFeCertificadoX509 c;
            if (c.LerPFX(bytes, senha)) {
                // What the program reads of a loaded one.
                (void)c.CertificadoDER();
                (void)c.ChavePrivadaDER();
            }
        }
        TDFeCertificadoX509 x;
        x.LerX509(bytes);
    });
    return 0;
}
