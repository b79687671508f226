// The texts of the pump controllers, of any content: the first byte picks which (ControlTech
// status, display, configuration or dispensing text; Companytec meter text), the rest is the
// text as UTF-16 (ControlTech) or 8-bit (Companytec).
#include "FuzzSupport.h"
#include "fuel/uDmPosto.h"
#include "fuel/uFuncoesKerbavin.h"

#include <cmath>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const QByteArray bytes = FuzzBytes(data + 1, size - 1);
    const QString texto = QString::fromUtf16(
        reinterpret_cast<const char16_t*>(bytes.constData()), bytes.size() / qsizetype(sizeof(char16_t)));
    namespace kb = uFuncoesKerbavin;
    RefusalIsFine([&] {
        switch (data[0] % 5) {
        case 0:
            if (kb::AbastecimentosAguardando(texto) < 0)
                std::abort();
            break;
        case 1: {
            QString q, p;
            double litros = -1;
            kb::LeDisplay(texto, q, p, litros);
            if (!std::isfinite(litros) || litros < 0 || q.size() != 8 || p.size() != 8)
                std::abort();
            break;
        }
        case 2:
            for (int b : kb::BicosDaConfiguracao(texto, data[0] & 8))
                if (b <= 0 || b > 99)
                    std::abort();
            break;
        case 3: {
            uFuncoesPosto::TAbastecimentoCBC a;
            int numero = -1;
            if (kb::LeRegistroControlTech(texto, a, numero)
                && (numero < 0 || a.Bico.size() != 2 || !std::isfinite(a.Litros) || !std::isfinite(a.PrecoUnit)
                    || !std::isfinite(a.Encerrante) || a.Litros < 0))
                std::abort();
            break;
        }
        default: {
            const double v = TDmPosto::ValorEncerrante(QString::fromLatin1(bytes));
            if (!std::isfinite(v) || v < 0)
                std::abort();
        }
        }
    });
    return 0;
}
