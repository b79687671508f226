// The SAT device's answer line and, for the status command, the fields of its status.
#include "FuzzSupport.h"
#include "fiscal/sat/FscSATResposta.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString linha = QString::fromUtf8(FuzzBytes(data, size));
    RefusalIsFine([&] {
        TFscSATResposta resposta;
        resposta.SetRetornoStr(linha);
        TFscSATStatus status;
        TFscSATStatusRede rede;
        status.LerResposta(resposta.RetornoLst(), rede);
        TFscSATStatus::DataDaResposta(linha);
    });
    return 0;
}
