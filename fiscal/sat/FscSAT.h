#pragma once
// The SAT component: drives the device through its library (session numbers, log, saved XML
// files, decoding of the answers) and holds the current CF-e, its cancellation and the device's
// network settings.

#include "fiscal/sat/FscSATClass.h"
#include "fiscal/sat/FscSATConfig.h"
#include "fiscal/sat/FscSATResposta.h"
#include "fiscal/sat/dfeCFe.h"
#include "fiscal/sat/dfeCFeCanc.h"
#include "fiscal/sat/dfeRede.h"
#include "platform/comp/Component.h"

#include <QByteArray>
#include <QIODevice>
#include <QPointer>
#include <QStringList>
#include <functional>
#include <memory>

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
    // Sent by ConfigurarInterfaceDeRede without data; filled by a status answer.
    dfeRede::TRede* Rede() const { return fsRede.get(); }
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
    // The current CF-e: built by the host, replaced by the device's signed one on 6000 (and 9000).
    dfeCFe::TCFe* CFe() const { return fsCFe.get(); }
    // The current cancellation: built by CFe2CFeCanc, replaced by the device's on 7000.
    dfeCFeCanc::TCFeCanc* CFeCanc() const { return fsCFeCanc.get(); }
    // The decoded bytes of the last document the device issued (sale, test or cancellation), kept
    // even when they could not be read or saved.
    const QByteArray& XMLRecebido() const { return fsXMLRecebido; }

    // Clears the document (the current CF-e by default) and fills it from the settings.
    void InicializaCFe(dfeCFe::TCFe* ACFe = nullptr);
    // The cancellation of the current CF-e.
    void CFe2CFeCanc();
    void DecodificaRetorno6000();
    void DecodificaRetorno7000();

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
    // Cancels the current CF-e through CFe2CFeCanc.
    QString CancelarUltimaVenda();
    QString CancelarUltimaVenda(const QByteArray& chave, const QByteArray& dadosCancelamento);
    QString ComunicarCertificadoICPBRASIL(const QByteArray& certificado);
    // Data given is read into Rede and sent as given; without data, Rede is written and sent.
    QString ConfigurarInterfaceDeRede(const QByteArray& dadosConfiguracao = QByteArray());
    QString ConsultarNumeroSessao(int cNumeroDeSessao);
    QString ConsultarSAT();
    QString ConsultarStatusOperacional();
    QString DesbloquearSAT();
    // Sends the current CF-e's application part.
    QString EnviarDadosVenda();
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
    // A document the device issued: decoded, read and saved; a failure after issuing keeps what
    // was received and reports it.
    void ReceberDocumento(int entrada, bool cancelamento, bool salvar, const QString& pasta, const QString& sufixo,
        const QString& textoLog);
    void VerificarExtrato(bool cancelamento) const;
    void GravarEnvio(const QString& arquivo, const QByteArray& dados, const QString& textoLog);
    QString NomeArquivoDocumento(const QString& Pasta, const QString& NomeArquivo, const QString& Sufixo,
        const QString& prefixo, const QString& id, const QString& cnpj, TDateTime data);
    // The cancellation-sent file for a key: its digits name it, its moment is the sale's.
    QString NomeCancelamentoEnviado(const QString& chave);
    QString DataHoraArquivo() const;
    QString SessaoArquivo() const;

    std::unique_ptr<dfeCFe::TCFe> fsCFe;
    std::unique_ptr<dfeCFeCanc::TCFeCanc> fsCFeCanc;
    QByteArray fsXMLRecebido;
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
    std::unique_ptr<dfeRede::TRede> fsRede;
    TFscSATStatus fsStatus;
};

// While it lives, each session the device draws also goes to Observa, after the hook already set
// (which may choose the number); that hook is back when this goes out of scope. A failure in
// Observa stops the call before the device is asked.
class TSessaoSATObservada {
public:
    TSessaoSATObservada(TFscSAT& Sat, std::function<void(int NumeroSessao)> Observa)
        : FSat(Sat)
        , FAnterior(Sat.OnGetNumeroSessao)
    {
        Sat.OnGetNumeroSessao = [this, observa = std::move(Observa)](int& n) {
            if (FAnterior)
                FAnterior(n);
            observa(n);
        };
    }
    ~TSessaoSATObservada() { FSat.OnGetNumeroSessao = FAnterior; }
    TSessaoSATObservada(const TSessaoSATObservada&) = delete;
    TSessaoSATObservada& operator=(const TSessaoSATObservada&) = delete;

private:
    TFscSAT& FSat;
    const TFscSATGetNumeroSessao FAnterior;
};
