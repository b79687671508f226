// Any bytes as the answers of the status, sending (synchronous and by receipt), polling,
// situation, voiding and event services, read into the component's services and merged into a
// loaded note or a signed batch.
#include "FuzzSupport.h"
#include "fiscal/nfce/FscNFeNotasFiscais.h"
#include "fiscal/nfce/FscNFeWebServices.h"
#include "fiscal/nfce/dfePedidosNFe.h"

namespace {

// The key in the Id (the 44 digits after "NFe") is the one the situation query and both events
// below use, so an answer quoting it can refer to this note. Change it in all of those places
// together.
const QByteArray kNota
    = "<NFe xmlns=\"http://www.portalfiscal.inf.br/nfe\"><infNFe versao=\"4.00\" "
      "Id=\"NFe35261212345678000195650010000001231123456784\"><ide><cUF>35</cUF><nNF>123</nNF><mod>65</mod>"
      "</ide></infNFe><Signature xmlns=\"http://www.w3.org/2000/09/xmldsig#\"><SignedInfo><Reference URI=\"#x\">"
      "<DigestValue>AAAA</DigestValue></Reference></SignedInfo></Signature></NFe>";

// Ler stores the bytes as the service's answer and calls the reading step directly, with no call
// to a sending step. The log message is built even when TratarResposta returns false, but not when
// it throws. The structs below follow the same pattern.
struct TStatus : TNFeStatusServico {
    using TNFeStatusServico::TNFeStatusServico;
    void Ler(const QByteArray& b)
    {
        FPRetornoWS = b;
        TratarResposta();
        GerarMsgLog();
    }
};

struct TEnvio : TNFeRecepcao {
    using TNFeRecepcao::TNFeRecepcao;
    void Ler(const QByteArray& b, bool sincrono)
    {
        // Set before the answer is handled, so the same bytes can be read in either mode.
        Sincrono = sincrono;
        FPRetornoWS = b;
        TratarResposta();
        GerarMsgLog();
    }
};

struct TRetorno : TNFeRetRecepcao {
    using TNFeRetRecepcao::TNFeRetRecepcao;
    void Ler(const QByteArray& b)
    {
        FPRetornoWS = b;
        // The order matters: cStat is tested only after TratarResposta has run and returned false.
        // Protocols are therefore also processed for an answer with 104 that was not reported as a
        // success.
        if (TratarResposta() || cStat == 104)
            ProcessarProtocolos();
        GerarMsgLog();
    }
};

struct TConsultaFuzz : TNFeConsulta {
    using TNFeConsulta::TNFeConsulta;
    void Ler(const QByteArray& b)
    {
        SetNFeChave(QStringLiteral("35261212345678000195650010000001231123456784"));
        FPRetornoWS = b;
        TratarResposta();
        GerarMsgLog();
    }
};

// A signed request as the services keep it: the answer is joined to it.
const QByteArray kAssinatura = "<Signature xmlns=\"http://www.w3.org/2000/09/xmldsig#\"><SignedInfo><Reference "
                               "URI=\"#x\"><DigestValue>AAAA</DigestValue></Reference></SignedInfo><SignatureValue>"
                               "BBBB</SignatureValue><KeyInfo><X509Data><X509Certificate>CCCC</X509Certificate>"
                               "</X509Data></KeyInfo></Signature>";

struct TInutilizacaoFuzz : TNFeInutilizacao {
    using TNFeInutilizacao::TNFeInutilizacao;
    void Ler(const QByteArray& b)
    {
        ID = QStringLiteral("ID35261234567800019565001000000124000000130");
        // The request carries the same Id as the ID field, so the two agree when the answer is
        // joined to it.
        FPDadosMsg = "<inutNFe xmlns=\"http://www.portalfiscal.inf.br/nfe\" versao=\"4.00\"><infInut Id=\""
            + ID.toLatin1() + "\"><tpAmb>2</tpAmb></infInut>" + kAssinatura + "</inutNFe>";
        FPRetornoWS = b;
        TratarResposta();
        GerarMsgLog();
    }
};

struct TEventoFuzz : TNFeEnvEvento {
    using TNFeEnvEvento::TNFeEnvEvento;
    void Ler(const QByteArray& b)
    {
        idLote = 7;
        // The plain assignment starts a new request, and its idLote of 7 equals the field above.
        // The two event Ids end in 01 and 02 and must stay equal to those the entry point gives
        // the events of its batch.
        FPDadosMsg = "<envEvento xmlns=\"http://www.portalfiscal.inf.br/nfe\" versao=\"1.00\"><idLote>7</idLote>";
        for (int i = 0; i < 2; ++i)
            FPDadosMsg += "<evento versao=\"1.00\"><infEvento Id=\"ID11011135261212345678000195650010000001231123456784"
                          "0"
                + QByteArray::number(i + 1) + "\"><tpEvento>110111</tpEvento></infEvento>" + kAssinatura + "</evento>";
        FPDadosMsg += "</envEvento>";
        FPRetornoWS = b;
        TratarResposta();
        GerarMsgLog();
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The component outlives each input and is configured only once, so whatever a run leaves in
    // its notes or events must be cleared by the next.
    static TFscNFe nfe;
    static bool configurado = false;
    if (!configurado) {
        nfe.Configuracoes()->Geral()->SetModeloDF(moNFCe);
        nfe.Configuracoes()->Geral()->VersaoDF = ve400;
        nfe.Configuracoes()->Geral()->Salvar = false;
        nfe.Configuracoes()->Arquivos()->Salvar = false;
        nfe.Configuracoes()->WebServices()->AjustaAguardaConsultaRet = true;
        configurado = true;
    }
    const QByteArray texto = FuzzBytes(data, size);
    TNotasFiscais& notas = nfe.NotasFiscais();
    notas.Clear();
    RefusalIsFine([&] { notas.LoadFromString(kNota, false); });

    TStatus status(&nfe);
    // Each reading has its own guard, so a refusal by one service does not keep the others from
    // getting the same bytes.
    RefusalIsFine([&] { status.Ler(texto); });
    // Each mode gets a new service object but the same notes, so the second pass and the polling
    // below see whatever the earlier answers changed in them.
    for (bool sincrono : { true, false }) {
        TEnvio envio(&nfe, &notas);
        RefusalIsFine([&] { envio.Ler(texto, sincrono); });
    }
    TRetorno retorno(&nfe, &notas);
    RefusalIsFine([&] { retorno.Ler(texto); });

    // Loaded afresh, so the situation answer meets the original note and not one already altered
    // by the sending or polling answers.
    notas.Clear();
    RefusalIsFine([&] { notas.LoadFromString(kNota, false); });
    TConsultaFuzz consulta(&nfe, &notas);
    RefusalIsFine([&] { consulta.Ler(texto); });
    TInutilizacaoFuzz inutilizacao(&nfe);
    RefusalIsFine([&] { inutilizacao.Ler(texto); });

    // Two events of one key: the results are matched by key, type and sequence.
    dfeNFe::TEventoNFe& lote = nfe.EventoNFe();
    // The batch belongs to the static component; without this, two more events would pile up with
    // every input.
    lote.Evento.clear();
    for (int i = 0; i < 2; ++i) {
        dfeNFe::TInfEvento& e = lote.AdicionarEvento().InfEvento;
        e.Chave = QStringLiteral("35261212345678000195650010000001231123456784");
        e.TpEvento = teCancelamento;
        e.nSeqEvento = i + 1;
        // Sequence 1 gives an Id ending in 01 and sequence 2 one ending in 02; the fixed zero
        // suits only single-digit sequences.
        e.Id = QStringLiteral("ID110111") + e.Chave + QStringLiteral("0") + QString::number(i + 1);
    }
    TEventoFuzz evento(&nfe, &lote);
    RefusalIsFine([&] { evento.Ler(texto); });
    return 0;
}
