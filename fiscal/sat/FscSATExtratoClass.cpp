/*
 * Prepares what a CF-e extract printer needs: which documents to print, in which layout, the QR
 * code text and the output file name. The print operations here only record the documents and the
 * layout, which descendants then read. A document not passed in is taken from the linked SAT
 * component. That link is held on both sides, so SetFscSAT() and the destructor update the
 * component as well.
 */
#include "fiscal/sat/FscSATExtratoClass.h"

#include "fiscal/sat/FscSAT.h"
#include "fiscal/sat/FscSATResposta.h"
#include "platform/sys/Currency.h"
#include "platform/sys/ProgramFolder.h"

#include <QDir>
#include <QFileInfo>
#include <cstdlib>

TFscSATExtratoClass::TFscSATExtratoClass(TComponent* AOwner)
    : TFscComponent(AOwner)
{
}

// FFscSAT is a QPointer and reads null once the component has been destroyed, so either object may
// go first.
TFscSATExtratoClass::~TFscSATExtratoClass()
{
    // The SAT component drops its link to an extract that goes away.
    if (FFscSAT && FFscSAT->Extrato() == this)
        FFscSAT->SetExtrato(nullptr);
}

TFscSAT* TFscSATExtratoClass::FscSAT() const
{
    return FFscSAT;
}

void TFscSATExtratoClass::SetFscSAT(TComponent* Value)
{
    if (Value == FFscSAT)
        return;
    // The type is checked before anything changes, so a wrong component leaves the present link
    // intact.
    TFscSAT* novo = nullptr;
    if (Value) {
        novo = qobject_cast<TFscSAT*>(Value);
        if (!novo)
            throw EFscSATErro(QStringLiteral("FscSATExtrato.SAT deve ser do tipo TFscSAT"));
    }
    // The new link is stored before either component is called, so a call back into this method
    // with the same value stops at the first test.
    TFscSAT* antigo = FFscSAT;
    FFscSAT = novo;
    if (antigo && antigo->Extrato() == this)
        antigo->SetExtrato(nullptr);
    if (novo && novo->Extrato() != this)
        novo->SetExtrato(this);
}

void TFscSATExtratoClass::ExigirFscSAT() const
{
    if (!FFscSAT)
        throw EFscSATErro(QStringLiteral("Componente FscSAT não atribuído"));
}

// A document passed in needs no SAT component; only the fallback requires the link. The pointer is
// merely borrowed and must outlive the print.
void TFscSATExtratoClass::AtribuirCFe(dfeCFe::TCFe* ACFe)
{
    if (ACFe) {
        FCFe = ACFe;
        return;
    }
    ExigirFscSAT();
    FCFe = FFscSAT->CFe();
}

void TFscSATExtratoClass::AtribuirCFeCanc(dfeCFeCanc::TCFeCanc* ACFeCanc)
{
    if (ACFeCanc) {
        FCFeCanc = ACFeCanc;
        return;
    }
    ExigirFscSAT();
    FCFeCanc = FFscSAT->CFeCanc();
}

// The layout is set last, so when no document can be found the exception leaves the previous
// layout in place.
void TFscSATExtratoClass::ImprimirExtrato(dfeCFe::TCFe* ACFe)
{
    AtribuirCFe(ACFe);
    FLayOut = lCompleto;
}

void TFscSATExtratoClass::ImprimirExtratoResumido(dfeCFe::TCFe* ACFe)
{
    AtribuirCFe(ACFe);
    FLayOut = lResumido;
}

void TFscSATExtratoClass::ImprimirExtratoCancelamento(dfeCFe::TCFe* ACFe, dfeCFeCanc::TCFeCanc* ACFeCanc)
{
    AtribuirCFe(ACFe);
    AtribuirCFeCanc(ACFeCanc);
    FLayOut = lCancelamento;
}

QString TFscSATExtratoClass::CalcularConteudoQRCode(
    const QString& ID, TDateTime dEmi_hEmi, double Valor, const QString& CNPJCPF, const QString& assinaturaQRCODE)
{
    const QString momento = dEmi_hEmi.ToQDateTime().toString(QStringLiteral("yyyyMMddHHmmss"));
    // Two decimals with a point, whatever the regional settings; no thousands separator. The value
    // goes through four decimals first, so 12.345 shows 12.35 as the decimal text reads.
    const qint64 raw = Currency(Valor).Raw();
    // Raw() counts ten-thousandths; adding half a cent away from zero before the truncating
    // division rounds both signs alike. 12.345 gives 123450, then 123500 / 100 = 1235, shown as
    // "12.35".
    const qint64 centavos = (raw >= 0 ? raw + 50 : raw - 50) / 100;
    // The sign is written separately because -5 cents divided by 100 is 0, which would lose the
    // minus of "-0.05".
    const QString valor = QStringLiteral("%1%2.%3")
                              .arg(centavos < 0 ? QStringLiteral("-") : QString())
                              .arg(std::llabs(centavos) / 100)
                              .arg(std::llabs(centavos) % 100, 2, 10, QLatin1Char('0'));
    // An empty consumer still keeps its place as two adjacent bars, so the signature is always the
    // fifth field.
    return ID + QLatin1Char('|') + momento + QLatin1Char('|') + valor + QLatin1Char('|') + CNPJCPF.trimmed()
        + QLatin1Char('|') + assinaturaQRCODE;
}

// An empty name stays empty instead of turning into the program's folder, and a name with either
// kind of separator is left as given.
QString TFscSATExtratoClass::NomeArquivo() const
{
    const QString nome = FNomeArquivo.trimmed();
    if (nome.isEmpty() || nome.contains(QLatin1Char('/')) || nome.contains(QLatin1Char('\\')))
        return nome;
    return QDir(ProgramFolder()).filePath(nome);
}
