// The simulated SAT device's reading of a sale and of a cancellation as the application sends
// them: test equipment held to the program's standard, so any text is a document or a refusal
// with its reason, never a crash.
#include "FuzzSupport.h"
#include "sim/sat/satsim_venda.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string dados(reinterpret_cast<const char*>(data), size);
    satsim::Emissor emissor;
    emissor.cUF = "35";
    emissor.CNPJ = "11111111111111";
    emissor.nserieSAT = "900004019";
    emissor.tpAmb = "2";
    emissor.xNome = "EMPRESA";
    emissor.xMun = "SAO PAULO";
    emissor.CEP = "01001000";
    emissor.signCNPJs = "1619932300019411111111111111";
    emissor.cNF = "123456";
    const int64_t momento = 1796025600; // 2026-12-01 09:00 UTC
    satsim::Emitida venda = satsim::EmitirCFe(dados, emissor, 1, momento);
    if (venda.ok == venda.xml.empty() || (!venda.ok && venda.reason.empty() && venda.code == 10))
        __builtin_trap(); // a document, or a refusal that says why
    if (venda.ok) {
        // The same text as a cancellation request of the sale just issued.
        satsim::EmitirCancelamento(venda.chave, dados, venda.xml, emissor, 2, momento + 60);
    }
    return 0;
}
