#pragma once
// The SAT device's answers: the line split into its fields, the operational status, and the one
// error class of the SAT component family.

#include "platform/sys/DateTime.h"
#include "platform/sys/Exceptions.h"

#include <QString>
#include <QStringList>

class EFscSATErro : public Exception {
public:
    using Exception::Exception;
};

// One answer line split on "|": the fields every command shares, and the whole list for the
// fields of each command.
class TFscSATResposta {
public:
    TFscSATResposta() { Clear(); }
    void Clear();

    int codigoDeErro() const { return fcodigoDeErro; }
    int numeroSessao() const { return fnumeroSessao; }
    int codigoDeRetorno() const { return fcodigoDeRetorno; }
    const QString& mensagemRetorno() const { return fmensagemRetorno; }
    int codigoSEFAZ() const { return fcodigoSEFAZ; }
    const QString& mensagemSEFAZ() const { return fmensagemSEFAZ; }
    const QStringList& RetornoLst() const { return fRetornoLst; }
    const QString& RetornoStr() const { return fRetornoStr; }
    // Keeps the line unchanged and parses it.
    void SetRetornoStr(const QString& value);

private:
    int fcodigoDeErro = 0;
    int fnumeroSessao = 0;
    int fcodigoDeRetorno = 0;
    QString fmensagemRetorno;
    int fcodigoSEFAZ = 0;
    QString fmensagemSEFAZ;
    QStringList fRetornoLst;
    QString fRetornoStr;
};

enum TFscSATStatusLan : quint8 { lanCONECTADO, lanNAO_CONECTADO };
enum TFscSATNivelBateria : quint8 { batALTO, batMEDIO, batBAIXO };
enum TFscSATEstadoOperacao : quint8 {
    opDESBLOQUEADO,
    opBLOQUEIO_SEFAZ,
    opBLOQUEIO_CONTRIBUINTE,
    opBLOQUEIO_AUTONOMO,
    opBLOQUEIO_DESATIVACAO
};

// The network part of a status answer, as the device reports it; the component copies it into
// its network settings.
struct TFscSATStatusRede {
    QString tipoLan;
    QString lanIP;
    QString lanMask;
    QString lanGW;
    QString lanDNS1;
    QString lanDNS2;
};

// The device's operational status.
class TFscSATStatus {
public:
    TFscSATStatus() { Clear(); }
    void Clear();

    // Reads the fields of a status answer (return code 10000) split into `campos`; the network
    // part goes to `rede`.
    void LerResposta(const QStringList& campos, TFscSATStatusRede& rede);

    static QString StatusLanToStr(TFscSATStatusLan t);
    static TFscSATStatusLan StrToStatusLan(bool& ok, const QString& s);
    static QString NivelBateriaToStr(TFscSATNivelBateria t);
    static TFscSATNivelBateria StrToNivelBateria(bool& ok, const QString& s);
    static QString EstadoOperacaoToStr(TFscSATEstadoOperacao t);
    static TFscSATEstadoOperacao StrToEstadoOperacao(bool& ok, const QString& s);
    // An answer's date text AAAAMMDDhhnnss; missing or unreadable parts count as 0, an impossible
    // date or time gives 0.
    static TDateTime DataDaResposta(const QString& text);

    TDateTime CERT_EMISSAO() const { return fCERT_EMISSAO; }
    TDateTime CERT_VENCIMENTO() const { return fCERT_VENCIMENTO; }
    TDateTime DH_ATUAL() const { return fDH_ATUAL; }
    TDateTime DH_CFe() const { return fDH_CFe; }
    TDateTime DH_ULTIMA() const { return fDH_ULTIMA; }
    TFscSATEstadoOperacao ESTADO_OPERACAO() const { return fESTADO_OPERACAO; }
    const QString& LAN_MAC() const { return fLAN_MAC; }
    const QString& LISTA_FINAL() const { return fLISTA_FINAL; }
    const QString& LISTA_INICIAL() const { return fLISTA_INICIAL; }
    const QString& MT_TOTAL() const { return fMT_TOTAL; }
    const QString& MT_USADA() const { return fMT_USADA; }
    TFscSATNivelBateria NIVEL_BATERIA() const { return fNIVEL_BATERIA; }
    const QString& NSERIE() const { return fNSERIE; }
    TFscSATStatusLan STATUS_LAN() const { return fSTATUS_LAN; }
    const QString& ULTIMO_CFe() const { return fULTIMO_CFe; }
    const QString& VER_LAYOUT() const { return fVER_LAYOUT; }
    const QString& VER_SB() const { return fVER_SB; }

private:
    TDateTime fCERT_EMISSAO;
    TDateTime fCERT_VENCIMENTO;
    TDateTime fDH_ATUAL;
    TDateTime fDH_CFe;
    TDateTime fDH_ULTIMA;
    TFscSATEstadoOperacao fESTADO_OPERACAO = opDESBLOQUEADO;
    QString fLAN_MAC;
    QString fLISTA_FINAL;
    QString fLISTA_INICIAL;
    QString fMT_TOTAL;
    QString fMT_USADA;
    TFscSATNivelBateria fNIVEL_BATERIA = batALTO;
    QString fNSERIE;
    TFscSATStatusLan fSTATUS_LAN = lanCONECTADO;
    QString fULTIMO_CFe;
    QString fVER_LAYOUT;
    QString fVER_SB;
};

// The messages of EFscSATErro.
namespace FscSATMsg {
inline const QString DonoConfig = QStringLiteral("Dono de TFscSATConfig deve ser TFscSAT");
inline const QString DonoClasse = QStringLiteral("Essa Classe deve ser instanciada por TFscSAT");
inline const QString ArquivoNaoEncontrado = QStringLiteral("Arquivo não encontrado: ");
inline const QString ErroCarregarFuncao = QStringLiteral("Erro ao carregar a função: %1 na Biblioteca: %2");
inline const QString ModeloNaoDefinido = QStringLiteral("Modelo de SAT não definido");
inline const QString NaoInicializado = QStringLiteral("FscSAT não foi inicializado corretamente");
inline const QString MudarModelo = QStringLiteral("Não é possível mudar o Modelo com o SAT Inicializado");
inline const QString SemDadosVenda = QStringLiteral("Parâmetro: \"dadosVenda\" não informado");
inline const QString SemChave = QStringLiteral("Parâmetro: \"chave\" não informado");
inline const QString SemDadosCancelamento = QStringLiteral("Parâmetro: \"dadosCancelamento\" não informado");
inline const QString SemNomeLog = QStringLiteral("Nome para Arquivo de Log não especificado");
inline const QString SemExtrato = QStringLiteral("Nenhum componente \"FscSATExtrato\" associado");
inline const QString SemCFe = QStringLiteral("Nenhum CFe carregado na memória");
inline const QString SemCFeCanc = QStringLiteral("Nenhum CFeCanc ou CFe carregado na memória");
inline const QString SemMail = QStringLiteral("Componente RUDaDozo não associado");
// The operation's name and the model's text fill it.
QString NaoImplementado(const QString& operacao, const QString& modelo);
} // namespace FscSATMsg
