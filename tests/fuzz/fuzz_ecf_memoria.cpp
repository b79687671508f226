// The files of the virtual fiscal printer and scale as someone may have left them: the state file,
// the paper roll, the printer's refusal script and the scale script. A state the reader accepts must also be one the
// printer can work on: it is activated and driven through a day without any fault.
#include "FuzzSupport.h"
#include "platform/comp/FscBAL.h"
#include "platform/comp/FscECF.h"
#include "platform/sys/Clock.h"

#include <QDir>
#include <QFile>
#include <unistd.h>

namespace {
QString Pasta()
{
    static const QString caminho = QDir::tempPath() + QStringLiteral("/tivenco_fuzz_ecf_%1").arg(getpid());
    return caminho;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes = FuzzBytes(data, size);
    RefusalIsFine([&] { TFscECF::ConfereBobina(bytes); });
    RefusalIsFine([&] { TFscECF::LeRecusas(bytes); });
    RefusalIsFine([&] { TFscBAL::LeRoteiro(QString::fromUtf8(bytes)); });
    bool aceito = false;
    RefusalIsFine([&] {
        TFscECF::ConfereEstado(bytes);
        aceito = true;
    });
    if (!aceito)
        return 0;
    QDir(Pasta()).removeRecursively();
    QDir().mkpath(Pasta());
    {
        QFile f(Pasta() + QStringLiteral("/estado.json"));
        if (!f.open(QIODevice::WriteOnly))
            std::abort();
        f.write(bytes);
    }
    FreezeClock(EncodeDate(2026, 12, 10) + EncodeTime(9, 0, 0, 0));
    TFscECF ecf;
    ecf.SetPasta(Pasta());
    ecf.SetModelo(2);
    RefusalIsFine([&] {
        ecf.Ativar();
        ecf.Estado();
        ecf.Aliquotas();
        ecf.DadosUltimaReducaoZ();
        RefusalIsFine([&] { ecf.LeituraXSerial(Pasta() + QStringLiteral("/x.txt")); });
        RefusalIsFine([&] { ecf.FechaCupom(); });
        RefusalIsFine([&] { ecf.FechaNaoFiscal(); });
        RefusalIsFine([&] { ecf.CancelaNaoFiscal(); });
        RefusalIsFine([&] { ecf.CancelaCupom(); });
        RefusalIsFine([&] { ecf.LeituraX(); });
        RefusalIsFine([&] { ecf.AbreCupom(); });
        RefusalIsFine([&] { ecf.VendeItem(QStringLiteral("1"), QStringLiteral("A"), QStringLiteral("01"), 1, 1); });
        RefusalIsFine([&] { ecf.SubtotalizaCupom(); });
        RefusalIsFine([&] { ecf.EfetuaPagamento(QStringLiteral("01"), 1); });
        RefusalIsFine([&] { ecf.FechaCupom(); });
        RefusalIsFine([&] { ecf.ReducaoZ(); });
        RefusalIsFine([&] { ecf.PafMF_ArqMF_Binario(Pasta() + QStringLiteral("/mf.txt"), false); });
        RefusalIsFine([&] { ecf.LeituraMemoriaFiscal(1, 9999); });
    });
    ecf.Desativar();
    UnfreezeClock();
    QDir(Pasta()).removeRecursively();
    return 0;
}
