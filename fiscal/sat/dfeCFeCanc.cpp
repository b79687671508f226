/*
 * Holds the life of a cancellation document: clearing, copying, writing through TCFeCancW and
 * reading through TCFeCancR. Clear resets infCFe, ide and Emit and then runs ClearSessao, which by
 * itself keeps infCFe, the device's identification and the emitter for the next cancellation.
 */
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
    LimparDocumento();
    ide.ClearSessao();
    Dest = TDest();
    Total = TTotal();
    InfAdic.obsFisco.Clear();
    signature.Clear();
}

QByteArray TCFeCanc::Escrever(bool ApenasTagsAplicacao)
{
    TCFeCancW w(this);
    AplicarOpcoes(w.Gerador.Opcoes);
    w.GerarXml(ApenasTagsAplicacao);
    return w.Gerador.ArquivoFormatoXML;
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
    AssignDocumento(Source);
}

void TCFeCanc::Ler(const QByteArray& Xml)
{
    TCFeCanc lido;
    // Without this copy the last Assign would put a fresh document's options over this one's. When
    // LerXml raises, that Assign is not reached and lido goes away with its half-read content.
    lido.Assign(*this);
    TCFeCancR r(&lido);
    r.Leitor.Arquivo = Xml;
    r.LerXml();
    Assign(lido);
}

} // namespace dfeCFeCanc
