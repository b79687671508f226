#include "fiscal/sat/dfeCFe.h"

#include "fiscal/sat/dfeCFeR.h"
#include "fiscal/sat/dfeCFeW.h"
#include "fiscal/xml/dfeAuxiliar.h"
#include "platform/sys/Exceptions.h"

#include <QFile>
#include <QStringDecoder>
#include <cmath>

namespace dfeCFe {

bool VersaoAoMenos(double Versao, double Minima)
{
    return std::llround(Versao * 100) >= std::llround(Minima * 100);
}

QString FormatarVersao(double Versao)
{
    return QString::number(Versao, 'f', 2);
}

namespace {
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

QByteArray LerArquivoXML(const QString& AFileName)
{
    QFile f(AFileName);
    if (!f.open(QIODevice::ReadOnly))
        throw EInOutError(QStringLiteral("Não foi possível abrir o arquivo %1: %2").arg(AFileName, f.errorString()));
    QByteArray b = f.readAll();
    // The documents are kept as the device wrote them (UTF-8); a signature only says how to
    // read the text, so it is dropped and UTF-16 becomes UTF-8.
    if (b.startsWith("\xEF\xBB\xBF")) {
        b.remove(0, 3);
    } else if (b.startsWith("\xFF\xFE") || b.startsWith("\xFE\xFF")) {
        QStringDecoder d(b.startsWith("\xFF\xFE") ? QStringDecoder::Utf16LE : QStringDecoder::Utf16BE);
        b = QString(d(b.mid(2))).toUtf8();
    }
    return LinhasCrLf(b);
}

void GravarArquivoXML(const QString& AFileName, const QByteArray& Dados)
{
    QFile f(AFileName);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(Dados) != Dados.size() || !f.flush())
        throw EInOutError(QStringLiteral("Não foi possível gravar o arquivo %1: %2").arg(AFileName, f.errorString()));
}

TDateTime TDataHoraEmissao::dEmi() const
{
    return ParteDia(FDataHora);
}

TDateTime TDataHoraEmissao::hEmi() const
{
    return ParteHora(FDataHora);
}

void TDataHoraEmissao::SetdEmi(TDateTime Value)
{
    FDataHora = ParteDia(Value) + ParteHora(FDataHora);
}

void TDataHoraEmissao::SethEmi(TDateTime Value)
{
    FDataHora = ParteDia(FDataHora) + ParteHora(Value);
}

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

void TCFe::ClearSessao()
{
    FXMLOriginal.clear();
    NomeArquivo.clear();
    ide.ClearSessao();
    Dest.Clear();
    Entrega.Clear();
    Det.Clear();
    Total.Clear();
    Pagto.Clear();
    InfAdic.Clear();
    signature.Clear();
}

QByteArray TCFe::GerarXML(bool ApenasTagsAplicacao)
{
    TCFeW w(this);
    w.Gerador.Opcoes.RetirarAcentos = RetirarAcentos;
    w.Gerador.Opcoes.IdentarXML = IdentarXML;
    w.Gerador.Opcoes.TamanhoIdentacao = TamanhoIdentacao;
    w.Opcoes.AjustarTagNro = AjustarTagNro;
    w.GerarXml(ApenasTagsAplicacao);
    FXMLOriginal = w.Gerador.ArquivoFormatoXML;
    return FXMLOriginal;
}

void TCFe::Assign(const TCFe& Source)
{
    if (&Source == this)
        return;
    IdentarXML = Source.IdentarXML;
    RetirarAcentos = Source.RetirarAcentos;
    TamanhoIdentacao = Source.TamanhoIdentacao;
    AjustarTagNro = Source.AjustarTagNro;
    infCFe = Source.infCFe;
    ide = Source.ide;
    Emit = Source.Emit;
    Dest = Source.Dest;
    Entrega = Source.Entrega;
    Det = Source.Det;
    NomeArquivo = Source.NomeArquivo;
    Total = Source.Total;
    Pagto = Source.Pagto;
    InfAdic = Source.InfAdic;
    signature.Assign(Source.signature);
    FXMLOriginal = Source.FXMLOriginal;
}

void TCFe::Assumir(TCFe& Lido)
{
    infCFe = std::move(Lido.infCFe);
    ide = std::move(Lido.ide);
    Emit = std::move(Lido.Emit);
    Dest = std::move(Lido.Dest);
    Entrega = std::move(Lido.Entrega);
    Det = std::move(Lido.Det);
    NomeArquivo = std::move(Lido.NomeArquivo);
    Total = std::move(Lido.Total);
    Pagto = std::move(Lido.Pagto);
    InfAdic = std::move(Lido.InfAdic);
    signature.Assign(Lido.signature);
}

void TCFe::SetXMLString(const QByteArray& AValue)
{
    // Read into a copy, so that a text that turns out bad half-way changes nothing.
    TCFe lido;
    lido.Assign(*this);
    TCFeR r(&lido);
    r.Leitor.Arquivo = AValue;
    r.LerXml();
    Assumir(lido);
    FXMLOriginal = AValue;
}

QByteArray TCFe::AsXMLString()
{
    if (!FXMLOriginal.isEmpty())
        return FXMLOriginal;
    return GerarXML(false);
}

bool TCFe::LoadFromFile(const QString& AFileName)
{
    SetXMLString(LerArquivoXML(AFileName));
    NomeArquivo = AFileName;
    return true;
}

bool TCFe::SaveToFile(const QString& AFileName)
{
    GravarArquivoXML(AFileName, AsXMLString());
    NomeArquivo = AFileName;
    return true;
}

} // namespace dfeCFe
