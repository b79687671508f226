/*
 * Holds the CF-e document in memory: resetting it, copying it, and passing it to the XML writer
 * and reader. Data falls into two groups, the set-up that outlasts a sale and the session data
 * cleared between sales, and the Clear and ClearSessao pairs keep that split. Reading goes through
 * a temporary document whose parts are then moved into this one.
 */
#include "fiscal/sat/dfeCFe.h"

#include "fiscal/sat/dfeCFeR.h"
#include "fiscal/sat/dfeCFeW.h"
#include "fiscal/xml/dfeAuxiliar.h"
#include "platform/sys/Exceptions.h"

#include <cmath>

namespace dfeCFe {

bool VersaoAoMenos(double Versao, double Minima)
{
    // Compares whole hundredths, since a product such as 0.07 * 100 need not be exactly 7 in
    // binary floating point.
    return std::llround(Versao * 100) >= std::llround(Minima * 100);
}

QString FormatarVersao(double Versao)
{
    return QString::number(Versao, 'f', 2);
}

namespace {
// A date-time is a day count with the time as its fraction: 45000.75 splits into day 45000 and
// 0.75, which is 18:00.
double ParteDia(double v)
{
    return std::trunc(v);
}
double ParteHora(double v)
{
    return v - std::trunc(v);
}

} // namespace

QByteArray LinhasCrLf(const QByteArray& b)
{
    return LinhasComCrLf(b);
}

TDateTime TDataHoraEmissao::dEmi() const
{
    return ParteDia(FDataHora);
}

TDateTime TDataHoraEmissao::hEmi() const
{
    return ParteHora(FDataHora);
}

// Replaces the day and keeps the stored time, as SethEmi does the reverse, so the two can be set
// in either order: 45000.75 given 45010.5 becomes 45010.75.
void TDataHoraEmissao::SetdEmi(TDateTime Value)
{
    FDataHora = ParteDia(Value) + ParteHora(FDataHora);
}

void TDataHoraEmissao::SethEmi(TDateTime Value)
{
    FDataHora = ParteDia(FDataHora) + ParteHora(Value);
}

// Assigning a fresh object restores the declared defaults, so a new field needs no line here; the
// groups below do the same unless they list their fields.
void TInfCFe::Clear()
{
    *this = TInfCFe();
}

void Tide::Clear()
{
    cUF = 0;
    modelo = 0;
    nserieSAT = 0;
    tpAmb = taHomologacao;
    CNPJ.clear();
    signAC.clear();
    numeroCaixa = 0;
    ClearSessao();
}

// Clears only what belongs to one sale. A new field of this group must be reset either here or in
// Clear, depending on whether it should outlast the sale.
void Tide::ClearSessao()
{
    cNF = 0;
    nCFe = 0;
    SetDataHora(0);
    cDV = 0;
    assinaturaQRCODE.clear();
}

void TenderEmit::Clear()
{
    *this = TenderEmit();
}

void TEmit::Clear()
{
    *this = TEmit();
}

void TDest::Clear()
{
    *this = TDest();
}

void TEntrega::Clear()
{
    *this = TEntrega();
}

void TProd::Clear()
{
    *this = TProd();
}

void TICMS::Clear()
{
    *this = TICMS();
}

void TPIS::Clear()
{
    *this = TPIS();
}

void TPISST::Clear()
{
    *this = TPISST();
}

void TCOFINS::Clear()
{
    *this = TCOFINS();
}

void TCOFINSST::Clear()
{
    *this = TCOFINSST();
}

void TISSQN::Clear()
{
    *this = TISSQN();
}

void TImposto::Clear()
{
    *this = TImposto();
}

void TICMSTot::Clear()
{
    *this = TICMSTot();
}

void TISSQNtot::Clear()
{
    *this = TISSQNtot();
}

void TDescAcrEntr::Clear()
{
    *this = TDescAcrEntr();
}

void TTotal::Clear()
{
    *this = TTotal();
}

// The change amount lives beside the items, so the collection's own Clear does not reach it.
void TMPCollection::Clear()
{
    TColecao<TMPCollectionItem>::Clear();
    vTroco = Currency();
}

void TInfAdic::Clear()
{
    infCpl.clear();
    obsFisco.Clear();
}

TCFe::TCFe()
{
    Clear();
}

TCFe::~TCFe() = default;

void TCFe::Clear()
{
    infCFe.Clear();
    ide.Clear();
    Emit.Clear();
    ClearSessao();
}

// Leaves infCFe, Emit and the identification fields that Tide::ClearSessao spares, so the next
// sale starts with the same set-up.
void TCFe::ClearSessao()
{
    LimparDocumento();
    ide.ClearSessao();
    Dest.Clear();
    Entrega.Clear();
    Det.Clear();
    Total.Clear();
    Pagto.Clear();
    InfAdic.Clear();
    signature.Clear();
}

QByteArray TCFe::Escrever(bool ApenasTagsAplicacao)
{
    TCFeW w(this);
    // The options must reach the writer before GerarXml runs, as the text is taken from its
    // generator right afterwards.
    AplicarOpcoes(w.Gerador.Opcoes);
    w.Opcoes.AjustarTagNro = AjustarTagNro;
    w.GerarXml(ApenasTagsAplicacao);
    return w.Gerador.ArquivoFormatoXML;
}

void TCFe::Assign(const TCFe& Source)
{
    if (&Source == this)
        return;
    AssignDocumento(Source);
    AjustarTagNro = Source.AjustarTagNro;
    infCFe = Source.infCFe;
    ide = Source.ide;
    Emit = Source.Emit;
    Dest = Source.Dest;
    Entrega = Source.Entrega;
    Det = Source.Det;
    Total = Source.Total;
    Pagto = Source.Pagto;
    InfAdic = Source.InfAdic;
    signature.Assign(Source.signature);
}

// Moves the data groups only; this document's AjustarTagNro stays as it is. Lido's contents must
// not be relied on afterwards.
void TCFe::Assumir(TCFe& Lido)
{
    infCFe = std::move(Lido.infCFe);
    ide = std::move(Lido.ide);
    Emit = std::move(Lido.Emit);
    Dest = std::move(Lido.Dest);
    Entrega = std::move(Lido.Entrega);
    Det = std::move(Lido.Det);
    Total = std::move(Lido.Total);
    Pagto = std::move(Lido.Pagto);
    InfAdic = std::move(Lido.InfAdic);
    signature.Assign(Lido.signature);
}

void TCFe::Ler(const QByteArray& Xml)
{
    TCFe lido;
    // The reader fills a copy that starts with the current data and options. If LerXml throws,
    // Assumir is never reached and this document keeps its previous contents.
    lido.Assign(*this);
    TCFeR r(&lido);
    r.Leitor.Arquivo = Xml;
    r.LerXml();
    Assumir(lido);
}

} // namespace dfeCFe
