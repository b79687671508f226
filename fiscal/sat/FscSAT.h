#pragma once
// The SAT component: drives the device through its library (session numbers, log, saved XML
// files, decoding of the answers) and keeps the documents the device returns.

#include "fiscal/sat/FscSATClass.h"
#include "fiscal/sat/FscSATConfig.h"
#include "fiscal/sat/FscSATDocumentos.h"
#include "fiscal/sat/FscSATResposta.h"
#include "platform/comp/Component.h"

#include <QByteArray>
#include <QIODevice>
#include <QPointer>
#include <QStringList>
#include <functional>

class TFscSATExtratoClass;
class TRUDaDozo;

using TFscSATGetChave = std::function<void(QByteArray& Chave)>;
using TFscSATGetNumeroSessao = std::function<void(int& NumeroSessao)>;
using TFscSATEvento = std::function<void(QString& ARetorno)>;
using TFscSATEventoDados = std::function<void(const QString& ADados, QString& ARetorno)>;
using TFscSATMensagem = std::function<void(int ACod, const QString& AMensagem)>;
using TFscSATCalcPathEvent = std::function<void(QString& APath, const QString& ACNPJ, TDateTime AData)>;

class TFscSAT : public TFscComponent {
    Q_OBJECT
public:
    explicit TFscSAT(TComponent* AOwner = nullptr);
    ~TFscSAT() override;

    QString About() const override { return QStringLiteral("FscSAT Ver: 0.2.0"); }

    // ---- Lifecycle and settings
    void Inicializar();
    void DesInicializar();
    bool Inicializado() const { return fsInicializado; }
    void SetInicializado(bool v);
    TFscSATModelo Modelo() const { return fsModelo; }
    void SetModelo(TFscSATModelo v);
    QString ModeloStr() const { return fsSATClass->GetModeloStr(); }
    TFscSATClass* SATClass() const { return fsSATClass; }
    const QString& NomeDLL() const { return fsNomeDLL; }
    // Trimmed; a bare folder names the default library file in it.
    void SetNomeDLL(const QString& v);
    const QString& ArqLOG() const { return fsArqLOG; }
    void SetArqLOG(const QString& v) { fsArqLOG = v; }
    TFscSATConfig* Config() const { return fsConfig; }
    TFscSATConfigArquivos* ConfigArquivos() const { return fsConfigArquivos; }
    TFscSATResposta& Resposta() { return fsResposta; }
    TFscSATStatus& Status() { return fsStatus; }
    // The network part of the last status answer (goes to the network settings object when it is in).
    const TFscSATStatusRede& RedeStatus() const { return fsRedeStatus; }
    const QString& RespostaComando() const { return fsRespostaComando; }
    int numeroSessao() const { return fsnumeroSessao; }
    QByteArray codigoDeAtivacao() const;
    QByteArray signAC() const;
    const QString& PrefixoCFe() const { return fsPrefixoCFe; }

    TFscSATExtratoClass* Extrato() const;
    // Links both ways, unlinking the previous extract.
    void SetExtrato(TFscSATExtratoClass* v);
    TRUDaDozo* MAIL() const;
    void SetMAIL(TRUDaDozo* v);

    // ---- Documents
    // The CF-e model's documents; none is held until the model is in (see FscSATDocumentos.h).
    dfeCFe::TCFe* CFe() const { return nullptr; }
    dfeCFeCanc::TCFeCanc* CFeCanc() const { return nullptr; }
    // The device's last issued CF-e (sale or test) and cancellation, as received.
    const TFscSATXMLRecebido& CFeRecebido() const { return fsCFeRecebido; }
    const TFscSATXMLRecebido& CFeCancRecebido() const { return fsCFeCancRecebido; }

    // ---- Events
    TFscSATGetChave OnGetcodigoDeAtivacao;
    TFscSATGetNumeroSessao OnGetNumeroSessao;
    TFscSATGetChave OnGetsignAC;
    TFscGravarLog OnGravarLog;
    TFscSATEventoDados OnEnviarDadosVenda;
    TFscSATEventoDados OnCancelarUltimaVenda;
    TFscSATEvento OnConsultaStatusOperacional;
    TFscSATEvento OnExtrairLogs;
    TFscSATEvento OnConsultarSAT;
    TFscSATEventoDados OnConsultarNumeroSessao;
    TFscSATMensagem OnMensagemSEFAZ;
    TFscSATCalcPathEvent OnCalcPath;

    int GerarnumeroSessao();
    void DoLog(const QString& AString);

    // ---- Device commands: each returns the decoded answer and leaves Resposta parsed
    QString AssociarAssinatura(const QByteArray& CNPJvalue, const QByteArray& assinaturaCNPJs);
    QString AtivarSAT(int subComando, const QByteArray& CNPJ, int cUF);
    QString AtualizarSoftwareSAT();
    QString BloquearSAT();
    QString CancelarUltimaVenda(const QByteArray& chave, const QByteArray& dadosCancelamento);
    QString ComunicarCertificadoICPBRASIL(const QByteArray& certificado);
    QString ConfigurarInterfaceDeRede(const QByteArray& dadosConfiguracao);
    QString ConsultarNumeroSessao(int cNumeroDeSessao);
    QString ConsultarSAT();
    QString ConsultarStatusOperacional();
    QString DesbloquearSAT();
    QString EnviarDadosVenda(const QByteArray& dadosVenda);
    void ExtrairLogs(const QString& NomeArquivo);
    void ExtrairLogs(QStringList& AStringList);
    void ExtrairLogs(QIODevice& AStream);
    QString TesteFimAFim(const QByteArray& dadosVenda);
    QString TrocarCodigoDeAtivacao(
        const QByteArray& codigoDeAtivacaoOuEmergencia, int opcao, const QByteArray& novoCodigo);

    // ---- Files and output
    QString CalcCFeNomeArq(
        const QString& Pasta, const QString& NomeArquivo = QString(), const QString& Sufixo = QString());
    QString CalcCFeCancNomeArq(
        const QString& Pasta, const QString& NomeArquivo = QString(), const QString& Sufixo = QString());
    void ImprimirExtrato();
    void ImprimirExtratoResumido();
    void ImprimirExtratoCancelamento();
    void EnviarEmail(const QString& sPara, const QString& sAssunto, const QString& NomeArq,
        const QStringList* sMensagem, const QStringList* sCC, const QStringList* Anexos, QIODevice* StreamCFe);
    void EnviarEmail(const QString& sPara, const QString& sAssunto, const QStringList* sMensagem,
        const QStringList* sCC, const QStringList* Anexos);

    // The data sent to the device: valid UTF-8 with its declaration (see the .cpp).
    static QByteArray AjustarUTF8(const QByteArray& dados);

private:
    void VerificarInicializado() const;
    void IniciaComando();
    QString FinalizaComando(const QByteArray& resposta);
    QString Decodificar(const QByteArray& bytes) const;
    QByteArray Codificar(const QString& texto) const;
    void DecodificaRetorno6000();
    void DecodificaRetorno7000();
    // A document the device issued: decoded, read and saved; a failure after issuing keeps what
    // was received and reports it.
    void ReceberDocumento(int entrada, TFscSATXMLRecebido& doc, bool salvar, const QString& pasta,
        const QString& sufixo, bool cancelamento, const QString& textoLog);
    void VerificarExtrato(bool cancelamento) const;
    void GravarEnvio(const QString& arquivo, const QByteArray& dados, const QString& textoLog);
    QString NomeArquivoDocumento(const QString& Pasta, const QString& NomeArquivo, const QString& Sufixo,
        const QString& prefixo, const QString& id, const QString& cnpj, TDateTime data);
    QString DataHoraArquivo() const;
    QString SessaoArquivo() const;

    TFscSATXMLRecebido fsCFeRecebido;
    TFscSATXMLRecebido fsCFeCancRecebido;
    // The cancellation being sent: the key it names and the cancelled sale's moment.
    QString fsChCancEnvio;
    TDateTime fsDataCancEnvio;
    int fsnumeroSessao = 0;
    QString fsNomeDLL;
    QString fsPrefixoCFe;
    TFscSATResposta fsResposta;
    QString fsRespostaComando;
    TFscSATClass* fsSATClass = nullptr; // owned (child)
    QPointer<TFscSATExtratoClass> fsExtrato;
    QPointer<TRUDaDozo> FMAIL;
    QString fsArqLOG;
    QString fsComandoLog;
    bool fsInicializado = false;
    TFscSATModelo fsModelo = satNenhum;
    TFscSATConfig* fsConfig = nullptr; // owned (child)
    TFscSATConfigArquivos* fsConfigArquivos = nullptr; // owned (child)
    TFscSATStatusRede fsRedeStatus;
    TFscSATStatus fsStatus;
};
