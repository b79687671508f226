// An order whose closing stopped between the device and the database: the device is asked what
// became of the order's session before anything is sent again.

#include "app/uDmFsc.h"
#include "app/uDmPelgrum.h"
#include "app/uLibrary.h"
#include "fiscal/sat/FscSAT.h"
#include "platform/db/SQLConnection.h"
#include "platform/db/SQLQuery.h"
#include "platform/sys/Exceptions.h"

namespace {

QString L(const char* s)
{
    return QString::fromUtf8(s);
}

// The device's answer when it holds no record of the session.
constexpr int kSessaoNaoExiste = 11003;

} // namespace

TDmPelgrum::TVendaSAT TDmPelgrum::VerificaVendaSATEmitida(int pIDPedido)
{
    QString chave;
    int sessao = 0;
    {
        TSQLQuery qry;
        qry.SetSQLConnection(gConexao);
        qry.SQL().Add(L("select p.chave_nfe, p.numerosessao from pedido p where p.id = :pID"));
        qry.ParamByName(L("pID"))->SetAsInteger(pIDPedido);
        qry.Open();
        if (qry.Eof())
            throw Exception(L("Pedido %1 não localizado.").arg(pIDPedido));
        chave = qry.Fields(0)->AsString().trimmed();
        sessao = qry.Fields(1)->IsNull() ? 0 : qry.Fields(1)->AsInteger();
    }
    if (!chave.isEmpty())
        return TVendaSAT::Emitida;
    if (sessao <= 0)
        return TVendaSAT::NaoEmitida;

    TFscSAT* sat = DmFsc ? DmFsc->FscSAT1 : nullptr;
    if (!sat)
        throw Exception(L("O SAT não está configurado neste terminal."));
    sat->ConsultarNumeroSessao(sessao);
    const TFscSATResposta& r = sat->Resposta();
    const int codigo = r.codigoDeRetorno();
    if (codigo == 6000) {
        const QString chaveEmitida = sat->CFe()->infCFe.ID;
        Grava_DadosSAT(pIDPedido, chaveEmitida, r.codigoSEFAZ(), sessao);
        GravaArquivoXML(chaveEmitida.toUtf8(), sat->RespostaComando().toUtf8());
        return TVendaSAT::Recuperada;
    }
    // The session was never answered by the device, or it answered with a refused sale.
    if (codigo == kSessaoNaoExiste || (codigo > 6000 && codigo < 7000))
        return TVendaSAT::NaoEmitida;
    throw Exception(L("Não foi possível saber se a venda da sessão %1 foi emitida pelo SAT. A venda não será enviada "
                      "novamente.\r\nMessagem do retorno: %2")
                        .arg(sessao)
                        .arg(r.mensagemRetorno()));
}
