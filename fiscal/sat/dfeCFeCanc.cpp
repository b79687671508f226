#include "fiscal/sat/dfeCFeCanc.h"

#include "fiscal/sat/dfeCFeCancR.h"
#include "fiscal/sat/dfeCFeCancW.h"

namespace dfeCFeCanc {

void TInfCFe::Clear()
{
    versao = 0;
    ID.clear();
    chCanc.clear();
}

void Tide::Clear()
{
    cUF = 0;
    modelo = 0;
    nserieSAT = 0;
    numeroCaixa = 0;
    CNPJ.clear();
    signAC.clear();
    ClearSessao();
}

void Tide::ClearSessao()
{
    cNF = 0;
    nCFe = 0;
    cDV = 0;
    SetDataHora(0);
    assinaturaQRCODE.clear();
}

void TEmit::Clear()
{
    *this = TEmit();
}

TCFeCanc::TCFeCanc()
{
    Clear();
}

TCFeCanc::~TCFeCanc() = default;

void TCFeCanc::Clear()
{
    infCFe.Clear();
    ide.Clear();
    Emit.Clear();
    ClearSessao();
}

void TCFeCanc::ClearSessao()
{
    FXMLOriginal.clear();
    NomeArquivo.clear();
    ide.ClearSessao();
    Dest = TDest();
    Total = TTotal();
    InfAdic.obsFisco.Clear();
    signature.Clear();
}

QByteArray TCFeCanc::GerarXML(bool ApenasTagsAplicacao)
{
    TCFeCancW w(this);
    w.Gerador.Opcoes.RetirarAcentos = RetirarAcentos;
    w.Gerador.Opcoes.IdentarXML = IdentarXML;
    w.Gerador.Opcoes.TamanhoIdentacao = TamanhoIdentacao;
    w.GerarXml(ApenasTagsAplicacao);
    FXMLOriginal = w.Gerador.ArquivoFormatoXML;
    return FXMLOriginal;
}

void TCFeCanc::Assign(const TCFeCanc& Source)
{
    if (&Source == this)
        return;
    infCFe = Source.infCFe;
    ide = Source.ide;
    Emit = Source.Emit;
    Dest = Source.Dest;
    Total = Source.Total;
    InfAdic = Source.InfAdic;
    signature.Assign(Source.signature);
    RetirarAcentos = Source.RetirarAcentos;
    IdentarXML = Source.IdentarXML;
    TamanhoIdentacao = Source.TamanhoIdentacao;
    NomeArquivo = Source.NomeArquivo;
    FXMLOriginal = Source.FXMLOriginal;
}

void TCFeCanc::SetXMLString(const QByteArray& AValue)
{
    // Read into a copy, so that a text that turns out bad half-way changes nothing.
    TCFeCanc lido;
    lido.Assign(*this);
    TCFeCancR r(&lido);
    r.Leitor.Arquivo = AValue;
    r.LerXml();
    Assign(lido);
    FXMLOriginal = AValue;
}

QByteArray TCFeCanc::AsXMLString()
{
    if (!FXMLOriginal.isEmpty())
        return FXMLOriginal;
    return GerarXML(false);
}

bool TCFeCanc::LoadFromFile(const QString& AFileName)
{
    SetXMLString(dfeCFe::LerArquivoXML(AFileName));
    NomeArquivo = AFileName;
    return true;
}

bool TCFeCanc::SaveToFile(const QString& AFileName)
{
    dfeCFe::GravarArquivoXML(AFileName, AsXMLString());
    NomeArquivo = AFileName;
    return true;
}

} // namespace dfeCFeCanc
