/*
 * Common base of the DANFE printers: it holds the link to the TFscNFe component, the PDF folder
 * and the formatting of codes, quantities and prices. The link runs both ways, and the setter and
 * destructor keep the two ends in step. Each print method raises an error here, so a derived class
 * overrides just those it supports. Number formatting takes its decimal places or masks from the
 * TCasasDecimais object created with the component.
 */
#include "fiscal/nfce/FscNFeDANFEClass.h"

#include "fiscal/nfce/FscNFe.h"
#include "fiscal/xml/dfeFormatoImpresso.h"
#include "platform/sys/Format.h"

#include <cmath>

TCasasDecimais::TCasasDecimais(TComponent* AOwner)
    : TComponent(AOwner)
{
    SetName(QStringLiteral("CasasDecimais"));
    SetSubComponent(true);
}

// Accepts 0 to 4 places. Anything else becomes 2 and not the nearest limit, so 5 gives 2.
void TCasasDecimais::SetqCom(int Value)
{
    FqCom = Value >= 0 && Value <= 4 ? Value : 2;
}

// Same rule as for quantities, but with up to 10 places: 11 gives 2.
void TCasasDecimais::SetvUnCom(int Value)
{
    FvUnCom = Value >= 0 && Value <= 10 ? Value : 2;
}

TFscNFeDANFEClass::TFscNFeDANFEClass(TComponent* AOwner)
    : TFscComponent(AOwner)
    , FCasasDecimais(new TCasasDecimais(this))
{
}

// Removes this object from the linked component, which would otherwise keep a pointer to a
// destroyed printer. The link is left alone if the component already uses another DANFE.
TFscNFeDANFEClass::~TFscNFeDANFEClass()
{
    if (FFscNFe && FFscNFe->DANFE() == this)
        FFscNFe->SetDANFE(nullptr);
}

TFscNFe* TFscNFeDANFEClass::FscNFe() const
{
    return FFscNFe;
}

// Null removes the link. A component of another type raises an error before anything has changed.
void TFscNFeDANFEClass::SetFscNFe(TComponent* Value)
{
    if (Value == FFscNFe.data())
        return;
    TFscNFe* novo = qobject_cast<TFscNFe*>(Value);
    if (Value && !novo)
        throw EFscDFeException(QStringLiteral("FscDANFE.NFE deve ser do tipo TFscNFe"));
    TFscNFe* antigo = FFscNFe;
    // Stored before SetDANFE is called on the new component, so a call back into this setter with
    // that same component ends at the first test.
    FFscNFe = novo;
    if (antigo && antigo->DANFE() == this)
        antigo->SetDANFE(nullptr);
    if (novo && novo->DANFE() != this)
        novo->SetDANFE(this);
}

// The result is either empty or ends in a slash, so callers can append a file name directly.
QString TFscNFeDANFEClass::PathPDF() const
{
    const QString p = FPathPDF.trimmed();
    return p.isEmpty() || p.endsWith(QLatin1Char('/')) ? p : p + QLatin1Char('/');
}

void TFscNFeDANFEClass::SetPathPDF(const QString& Value)
{
    const QString p = Value.trimmed();
    // A blank value is ignored and the previous folder stays in force.
    if (p.isEmpty())
        return;
    FPathPDF = p.endsWith(QLatin1Char('/')) ? p : p + QLatin1Char('/');
}

// metaObject() gives the class at run time, so the message names the derived printer that lacks
// the operation.
void TFscNFeDANFEClass::NaoImplementado(const QString& Operacao) const
{
    throw EFscDFeException(
        Operacao + QStringLiteral(" não implementado em: ") + QString::fromLatin1(metaObject()->className()));
}

void TFscNFeDANFEClass::ImprimirDANFE(dfeNFe::TNFe*)
{
    NaoImplementado(QStringLiteral("Imprimir"));
}
void TFscNFeDANFEClass::ImprimirDANFECancelado(dfeNFe::TNFe*)
{
    NaoImplementado(QStringLiteral("ImprimirCancelado"));
}
void TFscNFeDANFEClass::ImprimirDANFEResumido(dfeNFe::TNFe*)
{
    NaoImplementado(QStringLiteral("ImprimirResumido"));
}
void TFscNFeDANFEClass::ImprimirDANFEPDF(dfeNFe::TNFe*)
{
    NaoImplementado(QStringLiteral("ImprimirDANFEPDF"));
}
void TFscNFeDANFEClass::ImprimirDANFEResumidoPDF(dfeNFe::TNFe*)
{
    NaoImplementado(QStringLiteral("ImprimirDANFEResumidoPDF"));
}
void TFscNFeDANFEClass::ImprimirEVENTO(dfeNFe::TNFe*)
{
    NaoImplementado(QStringLiteral("Imprimir"));
}
void TFscNFeDANFEClass::ImprimirEVENTOPDF(dfeNFe::TNFe*)
{
    NaoImplementado(QStringLiteral("ImprimirPDF"));
}
void TFscNFeDANFEClass::ImprimirINUTILIZACAO(dfeNFe::TNFe*)
{
    NaoImplementado(QStringLiteral("Imprimir"));
}
void TFscNFeDANFEClass::ImprimirINUTILIZACAOPDF(dfeNFe::TNFe*)
{
    NaoImplementado(QStringLiteral("ImprimirPDF"));
}

namespace {
// The mask of a number of decimal places: ",0.00" for 2, ",0" for none.
QString MascaraCasas(int Casas)
{
    return Casas > 0 ? QStringLiteral(",0.") + QString(Casas, QLatin1Char('0')) : QStringLiteral(",0");
}

// An empty mask falls back to two decimal places.
QString AplicarMascara(double Valor, const QString& Mascara)
{
    return extrato::Dinheiro(Valor, Mascara.isEmpty() ? QStringLiteral(",0.00") : Mascara);
}
} // namespace

// Whole quantities print without decimals unless they are forced: 3 gives "3", while 2.5 goes
// through the mask.
QString TFscNFeDANFEClass::FormatQuantidade(double dValor, bool dForcarDecimais) const
{
    // The finite test is needed because infinity equals its own truncation and would pass as a
    // whole number.
    if (!dForcarDecimais && std::isfinite(dValor) && dValor == std::trunc(dValor))
        return FloatToStr(dValor);
    if (FCasasDecimais->Formato == tdetMascara)
        return AplicarMascara(dValor, FCasasDecimais->Mask_qCom);
    return AplicarMascara(dValor, MascaraCasas(FCasasDecimais->qCom()));
}

// Unlike quantities, whole prices keep their decimals, because each value goes through the mask.
QString TFscNFeDANFEClass::FormatValorUnitario(double dValor) const
{
    if (FCasasDecimais->Formato == tdetMascara)
        return AplicarMascara(dValor, FCasasDecimais->Mask_vUnCom);
    return AplicarMascara(dValor, MascaraCasas(FCasasDecimais->vUnCom()));
}

// The EAN is used only when the option is on and the item has one; otherwise the product's own
// code is printed.
QString TFscNFeDANFEClass::ManterCodigo(const QString& scEAN, const QString& scProd) const
{
    const QString ean = scEAN.trimmed();
    return UsaCodigoEanImpressao && !ean.isEmpty() ? ean : scProd.trimmed();
}

QString TFscNFeDANFEClass::ManterNomeImpresso(const QString& sXNome, const QString& sXFant) const
{
    return ImprimeNomeFantasia && !sXFant.isEmpty() ? sXFant : sXNome;
}

// Puts the taxable quantity on a second line below the commercial one, and leaves that line out
// when it is zero or negative.
QString TFscNFeDANFEClass::ManterQuantidades(double dQCom, double dQTrib) const
{
    QString r = FormatQuantidade(dQCom);
    if (dQTrib > 0)
        r += QStringLiteral("\r\n") + FormatQuantidade(dQTrib);
    return r;
}

// The second line depends on the taxable unit's text being filled, not on the quantity.
QString TFscNFeDANFEClass::ManterUnidades(const QString& sUCom, const QString& sUTrib) const
{
    QString r = sUCom.trimmed();
    if (!sUTrib.trimmed().isEmpty())
        r += QStringLiteral("\r\n") + sUTrib.trimmed();
    return r;
}

QString TFscNFeDANFEClass::ManterValoresUnitarios(double dVCom, double dVTrib) const
{
    QString r = FormatValorUnitario(dVCom);
    if (dVTrib > 0)
        r += QStringLiteral("\r\n") + FormatValorUnitario(dVTrib);
    return r;
}
