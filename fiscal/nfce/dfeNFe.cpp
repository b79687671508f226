/*
 * Holds the behaviour of the note's tree that goes beyond storage: the effective version, the
 * printed fuel text, the default country, copying, writing and reading. Assign copies the document
 * base's part first and then the content, member by member. Writing hands the tree to a TNFeW.
 * Reading fills a scratch TNFe through a TNFeR, and its content is taken over only after the whole
 * text was read.
 */
#include "fiscal/nfce/dfeNFe.h"

#include "fiscal/nfce/dfeNFeR.h"
#include "fiscal/nfce/dfeNFeW.h"

namespace dfeNFe {

double TInfNFe::Versao() const
{
    return FVersao <= 0 ? 2.00 : FVersao;
}

QString TInfNFe::VersaoStr() const
{
    return QStringLiteral("versao=\"%1\"").arg(QString::number(Versao(), 'f', 2));
}

QString TveicProd::CombDescricao() const
{
    static const char* const Descricoes[] = { "01 - ALCOOL", "02 - GASOLINA", "03 - DIESEL", "04 - GASOGENIO",
        "05 - GAS METANO", "06 - ELETRICO/FONTE INTERNA", "07 - ELETRICO/FONTE EXTERNA",
        "08 - GASOL/GAS NATURAL COMBUSTIVEL", "09 - ALCOOL/GAS NATURAL COMBUSTIVEL",
        "10 - DIESEL/GAS NATURAL COMBUSTIVEL", "11 - VIDE/CAMPO/OBSERVACAO", "12 - ALCOOL/GAS NATURAL VEICULAR",
        "13 - GASOLINA/GAS NATURAL VEICULAR", "14 - DIESEL/GAS NATURAL VEICULAR", "15 - GAS NATURAL VEICULAR",
        "16 - ALCOOL/GASOLINA", "17 - GASOLINA/ALCOOL/GAS NATURAL", "18 - GASOLINA/ELETRICO" };
    bool ok = false;
    const int n = tpComb.toInt(&ok);
    // Codes count from 1 and the table from 0: "02" parses as 2 and picks entry 1, "02 -
    // GASOLINA".
    if (ok && n >= 1 && n <= 18)
        return QString::fromLatin1(Descricoes[n - 1]);
    return tpComb;
}

void TpagCollection::Clear()
{
    TColecao::Clear();
    vTroco = Currency();
}

TNFe::TNFe()
{
    Emit.EnderEmit.xPais = QStringLiteral("BRASIL");
    Emit.EnderEmit.cPais = 1058;
    Dest.EnderDest.xPais = QStringLiteral("BRASIL");
    Dest.EnderDest.cPais = 1058;
}

void TNFe::Assign(const TPersistent& Source)
{
    const auto* s = &AssignSource<TNFe>(Source);
    if (s == this)
        return;
    AssignDocumento(*s);
    AssignConteudo(*s);
}

void TNFe::AssignConteudo(const TNFe& o)
{
    const TNFe* s = &o;
    // A new member of TNFe must be added to this list too, or Assign and Ler would both drop it
    // without an error.
    infNFe = s->infNFe;
    Ide = s->Ide;
    Emit = s->Emit;
    Avulsa = s->Avulsa;
    Dest = s->Dest;
    Retirada = s->Retirada;
    Entrega = s->Entrega;
    autXML = s->autXML;
    Det = s->Det;
    Total = s->Total;
    Transp = s->Transp;
    Cobr = s->Cobr;
    pag = s->pag;
    InfAdic = s->InfAdic;
    exporta = s->exporta;
    compra = s->compra;
    cana = s->cana;
    infNFeSupl = s->infNFeSupl;
    signature.Assign(s->signature);
    procNFe.Assign(s->procNFe);
}

QByteArray TNFe::Escrever(bool)
{
    TNFeW w(this);
    AplicarOpcoes(w.Gerador.Opcoes);
    w.GerarXml();
    return w.ArquivoXML();
}

void TNFe::Ler(const QByteArray& Xml)
{
    TNFe lido;
    // The scratch note starts from the current content, so whatever the reader leaves untouched
    // survives; if LerXml throws, this object is unchanged.
    lido.AssignConteudo(*this);
    TNFeR r(&lido);
    r.Leitor.Arquivo = Xml;
    r.LerXml();
    AssignConteudo(lido);
}

} // namespace dfeNFe
