#pragma once
// TNFeW: writes one NF-e or NFC-e of the document model as the national XML layout (2.00, 3.00,
// 3.10, 4.00) through TGerador. Content problems become alerts in Gerador.ListaDeAlertas; the
// document is always written to its end. Writing stores the access key in the model (Id, cDV,
// cNF) and normalises a few tax codes (ICMS CST, IPI cEnq).
//
// From layout 4.00 the document follows the published schema where the older layouts differ
// from it: one pag group with its detPag entries and one vTroco, "SEM GTIN" for a product without
// a bar code, urlChave beside qrCode, the FCP fields where the schema places them.

#include "fiscal/nfce/dfeNFe.h"
#include "fiscal/xml/dfeGerador.h"
#include "platform/sys/Persistent.h"

#include <QByteArray>
#include <QString>

namespace dfeNFe {

// The NF-e writer's own options (not the generic writer's).
class TGeradorOpcoes : public TPersistentCopy<TGeradorOpcoes> {
public:
    bool AjustarTagNro = true;
    bool GerarTagIPIparaNaoTributado = true;
    bool GerarTXTSimultaneamente = false;
    bool NormatizarMunicipios = false;
    TdfeTagAssinatura GerarTagAssinatura = taSomenteSeAssinada;
    QString PathArquivoMunicipios; // must end with a folder separator
    bool ValidarInscricoes = false;
    bool ValidarListaServicos = false;
};

class TNFeW : public TPersistent {
public:
    explicit TNFeW(TNFe* AOwner);
    TNFeW(const TNFeW&) = delete;
    TNFeW& operator=(const TNFeW&) = delete;

    TGerador Gerador;
    TNFe* NFe; // not owned
    TGeradorOpcoes Opcoes;
    bool Usar_tcDe4 = false; // rates with four decimals (layout 3.10 on)
    QString Versao; // "2.00", "3.10", "4.00"

    // The key digits followed by "-nfe.xml".
    QString ObterNomeArquivo() const;
    // Writes the whole document into Gerador.ArquivoFormatoXML; true when no alert was raised.
    bool GerarXml();
    // The text GerarXml left, as UTF-8 (the form every document leaves the program in).
    QByteArray ArquivoXML() const;

private:
    int FVer = 200; // the layout version times 100, set by GerarXml
    void Taxa(const QString& ID, const QString& TAG, int ocorrencias, Currency Valor, const QString& Descricao);
    void AlertaMaximo(const QString& ID, const QString& TAG, int Maximo, const QString& Descricao);

    void GerarInfNFe();
    void GerarIde();
    void GerarIdeNFref();
    void GerarRefNFe(int Index);
    void GerarRefNF(int Index);
    void GerarRefNFP(int Index);
    void GerarRefCTe(int Index);
    void GerarRefECF(int Index);
    void GerarEmit();
    void GerarEnderEmit();
    void GerarAvulsa();
    void GerarDest();
    void GerarEnderDest(QString& UF);
    void GerarRetirada();
    void GerarEntrega();
    void GerarAutXML();
    void AjusteExterior(int cPais, const QString& UF, const QString& xMun, int cMun, QString& UFSaida,
        QString& xMunSaida, int& cMunSaida) const;
    QString NormatizarMunicipio(const QString& xMun, const QString& UF, int cMun) const;

    void GerarDet();
    void GerarDetProd(int Index);
    void GerarDetProdNVE(int Index);
    void GerarDetProdDI(int Index);
    void GerarDetProdDIadi(int Index, int IndexDI);
    void GerarDetProdDetExport(int Index);
    void GerarDetProdRastro(int Index);
    void GerarDetProdVeicProd(int Index);
    void GerarDetProdMed(int Index);
    void GerarDetProdArma(int Index);
    void GerarDetProdComb(int Index);
    void GerarDetProdCombCIDE(int Index);
    void GerarDetProdCombEncerrante(int Index);
    void GerarDetProdCombICMSComb(int Index);
    void GerarDetProdCombICMSInter(int Index);
    void GerarDetProdCombICMSCons(int Index);
    void GerarDetImposto(int Index);
    void GerarDetImpostoICMS(int Index);
    void GerarDetImpostoIPI(int Index);
    void GerarDetImpostoII(int Index);
    void GerarDetImpostoPIS(int Index);
    void GerarDetImpostoPISST(int Index);
    void GerarDetImpostoCOFINS(int Index);
    void GerarDetImpostoCOFINSST(int Index);
    void GerarDetImpostoISSQN(int Index);
    void GerarDetImpostoICMSUFDest(int Index);
    void GerarDetImpostoDevol(int Index);

    void GerarTotal();
    void GerarTotalICMSTot();
    void GerarTotalISSQNtot();
    void GerarTotalRetTrib();
    void GerarTransp();
    void GerarTranspTransporta();
    void GerarTranspRetTransp();
    void GerarTranspVeicTransp();
    void GerarTranspReboque();
    void GerarTranspVol();
    void GerarTranspVolLacres(int Index);
    void GerarCobr();
    void GerarCobrFat();
    void GerarCobrDup();
    void GerarPag();
    void GerarInfAdic();
    void GerarInfAdicObsCont();
    void GerarInfAdicObsFisco();
    void GerarInfAdicProcRef();
    void GerarExporta();
    void GerarCompra();
    void GerarCana();
    void GerarCanaForDia();
    void GerarCanaDeduc();
    void GerarProtNFe();
};

// The texts the writer puts in the document for an item's description and the recipient's name:
// in homologation they say so in place of the note's own. Whatever prints the note shows these.
QString XProdEscrito(const TNFe& ANFe, const TProd& AProd);
QString XNomeDestEscrito(const TNFe& ANFe);

} // namespace dfeNFe
