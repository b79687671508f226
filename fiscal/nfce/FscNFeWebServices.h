#pragma once
// The NF-e web services: the frame every NF-e service shares (table lookup by model, state,
// environment and emission form; SOAP header up to layout 3.10; the component's status while a
// call runs), the service status query, the batch sending with its polling, and the container
// through which the component reaches them.

#include "fiscal/nfce/FscDFeWebService.h"
#include "fiscal/nfce/FscNFe.h"
#include "fiscal/nfce/dfePedidosNFe.h"
#include "fiscal/nfce/dfeRetornosNFe.h"
#include "fiscal/xml/dfeAuxiliar.h"

#include <memory>

class TNotasFiscais;
class NotaFiscal;

class TNFeWebService : public TDFeWebService {
public:
    explicit TNFeWebService(TFscNFe* AOwner);

    void Clear() override;
    // A service with no error text of its own reports the reason alone.
    void GerarException(const QString& Msg, const std::exception* E = nullptr) override;
    TStatusFscNFe Status() const { return FPStatus; }
    TLayOut Layout() const { return FPLayout; }

protected:
    void InicializarServico() override;
    void DefinirURL() override;
    QString GerarVersaoDadosSoap() override;
    void FinalizarServico() override;
    // The answer element's content: at 4.00 nfeResultMsg, up to 3.10 the names given.
    QByteArray ConteudoResposta(const QStringList& Elementos) const;
    // That content kept as the answer (FPRetWS) and, an escaped document turned back into XML,
    // read into the answer's model; the text read.
    template <class TRetorno> QByteArray LerResposta(const QStringList& Elementos, TRetorno& Retorno)
    {
        const QByteArray texto = RespostaDecodificada(Elementos);
        Retorno.Leitor.Arquivo = texto;
        Retorno.LerXml();
        return texto;
    }
    QByteArray RespostaDecodificada(const QStringList& Elementos);
    // The address of this service's layout in one section of the table, from the version given;
    // the version settled on becomes the service's.
    void LerEnderecoServico(const QString& Prefixo, const QString& Secao, TdfeTipoAmbiente Ambiente, double Versao);
    bool Versao400() const;
    QString UrlWsdl400(const QString& Servico, const QString& Operacao);

    TFscNFe* FPFscNFe;
    TStatusFscNFe FPStatus = stIdle;
    TLayOut FPLayout = LayNfeStatusServico;
    TConfiguracoesNFe* FPConfiguracoesNFe;
};

class TNFeStatusServico : public TNFeWebService {
public:
    using TNFeWebService::TNFeWebService;
    void Clear() override;

    QString versao;
    TdfeTipoAmbiente tpAmb = taHomologacao;
    QString verAplic;
    int cStat = 0;
    QString xMotivo;
    int cUF = 0;
    TDateTime dhRecbto;
    int TMed = 0;
    TDateTime dhRetorno;
    QString xObs;

    // The adjusted wait before the first receipt query never goes past this (ms).
    static constexpr quint32 kMaxAguardarConsultaRet = 120000;

protected:
    void DefinirServicoEAction() override;
    void DefinirDadosMsg() override;
    bool TratarResposta() override;
    QString GerarMsgLog() override;
    QString GerarMsgErro(const std::exception&) override;
};

class TNFeRecepcao : public TNFeWebService {
public:
    TNFeRecepcao(TFscNFe* AOwner, TNotasFiscais* ANotasFiscais);
    void Clear() override;

    QString Lote() const { return FLote.trimmed(); }
    void SetLote(const QString& Value) { FLote = Value; }
    bool Sincrono = false;
    QString Recibo() const { return FRecibo.trimmed(); }

    QString versao;
    TdfeTipoAmbiente TpAmb = taHomologacao;
    QString verAplic;
    int cStat = 0;
    int cUF = 0;
    QString xMotivo;
    TDateTime dhRecbto;
    int TMed = 0;
    std::unique_ptr<dfeNFe::TretEnvNFe> NFeRetorno = std::make_unique<dfeNFe::TretEnvNFe>();
    std::unique_ptr<dfeNFe::TRetConsSitNFe> NFeRetornoSincrono = std::make_unique<dfeNFe::TRetConsSitNFe>();

    static constexpr int kTamanhoMaximo = 512000;

protected:
    void DefinirURL() override;
    void DefinirServicoEAction() override;
    void DefinirDadosMsg() override;
    bool TratarResposta() override;
    QString GerarMsgLog() override;
    QString GerarPrefixoArquivo() override;

private:
    bool LeituraSincrona() const;
    TNotasFiscais* FNotasFiscais;
    QString FLote;
    QString FRecibo;
};

class TNFeRetRecepcao : public TNFeWebService {
public:
    TNFeRetRecepcao(TFscNFe* AOwner, TNotasFiscais* ANotasFiscais);
    void Clear() override;
    // The polling run: the first wait, then queries while the batch is in process.
    bool Executar();

    QString Recibo() const { return FRecibo.trimmed(); }
    void SetRecibo(const QString& Value) { FRecibo = Value; }
    QString Protocolo, ChaveNFe;
    QString versao;
    TdfeTipoAmbiente TpAmb = taHomologacao;
    QString verAplic;
    int cStat = 0;
    int cUF = 0;
    QString xMotivo;
    int cMsg = 0;
    QString xMsg;
    std::unique_ptr<dfeNFe::TRetConsReciNFe> NFeRetorno = std::make_unique<dfeNFe::TRetConsReciNFe>();

protected:
    void DefinirURL() override;
    void DefinirServicoEAction() override;
    void DefinirDadosMsg() override;
    bool TratarResposta() override;
    void FinalizarServico() override { }
    QString GerarMsgLog() override;
    QString GerarPrefixoArquivo() override { return Recibo(); }
    // After an answer 104: each protocol merged into the note it names.
    bool ProcessarProtocolos();

private:
    TNotasFiscais* FNotasFiscais;
    QString FRecibo;
};

class TNFeConsulta : public TNFeWebService {
public:
    TNFeConsulta(TFscNFe* AOwner, TNotasFiscais* ANotasFiscais);
    void Clear() override;

    const QString& NFeChave() const { return FNFeChave; }
    // Validated once per change; stored as digits.
    void SetNFeChave(const QString& Value);

    QString Protocolo;
    TDateTime DhRecbto;
    QString XMotivo;
    QString versao;
    TdfeTipoAmbiente TpAmb = taHomologacao;
    QString verAplic;
    int cStat = 0;
    int cUF = 0;
    QByteArray RetNFeDFe;
    std::unique_ptr<dfeNFe::TProcNFe> protNFe = std::make_unique<dfeNFe::TProcNFe>();
    std::unique_ptr<dfeNFe::TRetCancNFe> retCancNFe = std::make_unique<dfeNFe::TRetCancNFe>();
    std::vector<dfeNFe::TRetEventoNFeCollectionItem> procEventoNFe;

protected:
    void DefinirURL() override;
    void DefinirServicoEAction() override;
    QString GerarUFSoap() override;
    void DefinirDadosMsg() override;
    bool TratarResposta() override;
    void SalvarResposta() override;
    QString GerarMsgLog() override;
    QString GerarPrefixoArquivo() override { return FNFeChave; }

private:
    void AtualizarNota(
        NotaFiscal& Nota, const dfeNFe::TRetConsSitNFe& Resposta, const QByteArray& Texto, bool Resultado);
    TNotasFiscais* FNotasFiscais;
    QString FNFeChave;
    bool FOutraChave = false;
};

class TNFeInutilizacao : public TNFeWebService {
public:
    using TNFeWebService::TNFeWebService;
    void Clear() override;

    QString CNPJ;
    int Modelo = 0;
    int Serie = 0;
    int Ano = 0;
    int NumeroInicial = 0;
    int NumeroFinal = 0;
    const QString& Justificativa() const { return FJustificativa; }
    // Trimmed; blank or under 15 characters raises.
    void SetJustificativa(const QString& Value);

    QString ID;
    QString Protocolo;
    QString versao;
    TdfeTipoAmbiente TpAmb = taHomologacao;
    QString verAplic;
    int cStat = 0;
    QString xMotivo;
    int cUF = 0;
    TDateTime dhRecbto;
    QString NomeArquivo;
    QByteArray XML_ProcInutNFe;

protected:
    void DefinirURL() override;
    void DefinirServicoEAction() override;
    void DefinirDadosMsg() override;
    bool TratarResposta() override;
    void SalvarEnvio() override;
    void SalvarResposta() override;
    QString GerarMsgLog() override;
    QString GerarPrefixoArquivo() override { return SomenteDigitosID(); }

private:
    QString SomenteDigitosID() const;
    QString PastaInutilizacao();
    QString FJustificativa;
};

class TNFeEnvEvento : public TNFeWebService {
public:
    TNFeEnvEvento(TFscNFe* AOwner, dfeNFe::TEventoNFe* AEvento);
    void Clear() override;

    int idLote = 0;
    int cStat = 0;
    QString xMotivo;
    TdfeTipoAmbiente TpAmb = taHomologacao;
    QString CNPJ;
    std::unique_ptr<dfeNFe::TRetEventoNFe> EventoRetorno = std::make_unique<dfeNFe::TRetEventoNFe>();

protected:
    void DefinirURL() override;
    void DefinirServicoEAction() override;
    void DefinirDadosMsg() override;
    bool TratarResposta() override;
    void SalvarEnvio() override;
    void SalvarResposta() override;
    QString GerarMsgLog() override;
    QString GerarPrefixoArquivo() override { return QString::number(idLote); }

private:
    QString PastaEvento(const QString& Cnpj);
    void Salvar(const QString& Sufixo, const QByteArray& Dados, const QByteArray& Soap);
    dfeNFe::TEventoNFe* FEvento;
};

// The sending and polling services share how they pick their endpoint and how a protocol is
// merged into its note.
namespace nfeservicos {
// A receipt names saved files: only the 15 digits of the layout are taken.
bool ReciboValido(const QString& Recibo);
// Merges one protocol into the note it names (digest check, nfeProc, storing). Raises on a
// digest that does not match.
void MesclarProtocolo(
    TFscNFe* FscNFe, NotaFiscal& Nota, const dfeNFe::TProtNFeCollectionItem& Prot, const QString& Versao);
// The note's signed XML and a protNFe element as one nfeProc, which becomes the note's XML;
// false, the note unchanged, when its XML holds no whole signed note.
bool EnvolverProtocolo(NotaFiscal& Nota, const QByteArray& XMLprotNFe, const QString& Versao);
// A processed note is stored over its own file, and under its computed name when that differs.
void GravarNotaProcessada(TFscNFe* FscNFe, NotaFiscal& Nota);
// The address table's section: the contingency authority of the emission form, else the state.
QString Secao(TConfiguracoesNFe* c, int cUF);
} // namespace nfeservicos

class TWebServices {
public:
    explicit TWebServices(TFscNFe* AOwner);
    ~TWebServices();
    TWebServices(const TWebServices&) = delete;
    TWebServices& operator=(const TWebServices&) = delete;

    TNFeStatusServico& StatusServico() { return *FStatusServico; }
    TNFeRecepcao& Enviar() { return *FEnviar; }
    TNFeRetRecepcao& Retorno() { return *FRetorno; }
    TNFeConsulta& Consulta() { return *FConsulta; }
    TNFeInutilizacao& Inutilizacao() { return *FInutilizacao; }
    TNFeEnvEvento& EnvEvento() { return *FEnvEvento; }

    bool Envia(int ALote, bool ASincrono = false);
    bool Envia(const QString& ALote, bool ASincrono = false);
    // Raises on an invalid CNPJ or justification and on any answer but 102.
    bool Inutiliza(const QString& CNPJ, const QString& AJustificativa, int Ano, int Modelo, int Serie,
        int NumeroInicial, int NumeroFinal);

private:
    std::unique_ptr<TNFeStatusServico> FStatusServico;
    std::unique_ptr<TNFeRecepcao> FEnviar;
    std::unique_ptr<TNFeRetRecepcao> FRetorno;
    std::unique_ptr<TNFeConsulta> FConsulta;
    std::unique_ptr<TNFeInutilizacao> FInutilizacao;
    std::unique_ptr<TNFeEnvEvento> FEnvEvento;
};
