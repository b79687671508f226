#pragma once
// TCFeW: writes a TCFe as XML through TGerador, either the application's part (what the SAT
// device receives with a sale) or the full document of an issued CF-e. Content problems become
// alerts in Gerador.ListaDeAlertas; the document is always written to its end.

#include "fiscal/sat/dfeCFe.h"
#include "fiscal/xml/dfeGerador.h"

#include <QString>

namespace dfeCFe {

// The CF-e writer's own options (not the generic writer's).
class TGeradorOpcoes {
public:
    bool AjustarTagNro = true;
    bool GerarTagIPIparaNaoTributado = true;
    bool GerarTXTSimultaneamente = false;
    bool NormatizarMunicipios = false;
    TdfeTagAssinatura GerarTagAssinatura = taSomenteSeAssinada;
    QString PathArquivoMunicipios;
    bool ValidarInscricoes = false;
    bool ValidarListaServicos = false;
};

// The groups a CF-e writer keeps out of the alerts' group path (TGerador::FIgnorarTagNivel).
QString GruposForaDoCaminho();
// A document's start: the XML declaration (and a line break when indenting), no TXT form.
void IniciarDocumento(TGerador& g);
// The signature block, when Tag asks for it, after the document's groups; its reference is
// "#CFe" + Digitos.
void EscreverAssinatura(TGerador& g, TdfeTagAssinatura Tag, TSignature& Assinatura, const QString& Digitos);
// One obsFisco group; the alerts carry the group's identifier (ZA02 from layout 0.08 on, Z04 before).
void EscreverObsFiscoItem(TGerador& g, bool v08, const QString& xCampo, const QString& xTexto);

// The fiscal observations of a sale or of a cancellation: each document has its own item class.
template <class Colecao> void EscreverObsFisco(TGerador& g, const Colecao& obs, bool v08)
{
    if (obs.Count() > 10)
        g.wAlerta(v08 ? QStringLiteral("ZA01") : QStringLiteral("Z03"), QStringLiteral("obsFisco"),
            QStringLiteral("Observações de interesse do fisco"),
            QStringLiteral("Número de ocorrências maior que o máximo permitido - Máximo 10"));
    for (int i = 0; i < obs.Count(); ++i)
        EscreverObsFiscoItem(g, v08, obs.Items(i).xCampo, obs.Items(i).xTexto);
}

class TCFeW {
public:
    explicit TCFeW(TCFe* AOwner);
    TCFeW(const TCFeW&) = delete;
    TCFeW& operator=(const TCFeW&) = delete;

    bool ApenasTagsAplicacao = false;
    TGerador Gerador;
    TCFe* CFe;
    TGeradorOpcoes Opcoes;

    // True when no alert was raised. Sets the items' indRegra and, with a signature, its URI.
    bool GerarXml(bool ApenasTagsAplicacao);
    QString ObterNomeArquivo() const;

private:
    void GerarInfCFe();
    void GerarIde();
    void GerarEmit();
    void GerarEnderEmit();
    void GerarDest();
    void GerarEntrega();
    void GerarDet();
    void GerarDetProd(int i);
    void GerarDetObsFiscoDet(int i);
    void GerarDetImposto(int i);
    void GerarDetImpostoICMS(int i);
    void GerarDetImpostoISSQN(int i);
    void GerarDetImpostoPIS(int i);
    void GerarDetImpostoPISST(int i);
    void GerarDetImpostoCOFINS(int i);
    void GerarDetImpostoCOFINSST(int i);
    void GerarTotal();
    void GerarTotalICMSTot();
    void GerarTotalISSQNtot();
    void GerarTotalDescAcrEntr();
    void GerarPagto();
    void GerarInfAdic();
    void GerarInfAdicObsFisco();

    bool Completo() const { return !ApenasTagsAplicacao; }
};

} // namespace dfeCFe
