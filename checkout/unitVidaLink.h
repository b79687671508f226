#pragma once
// TPBMVidaLink: the terminal's side of the VidaLink pharmacy-benefit programme. It talks to the
// programme's client program only through fixed-width files (Windows-1252, CR LF, positions
// counted in bytes) in a request and an answer folder: an activity test, the consultation of an
// authorisation and the report of its sale. The answer readers are pure functions over the
// file's bytes so that they can be tested and fuzzed apart from the files.

#include "checkout/uVdlnkTSolicitacao.h"
#include "platform/comp/Component.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

// State of the current exchange.
extern QString gSequenciaVidaLink; // four digits
extern QString gAutorizacaoVidaLink; // the consultation's 12 digits
extern QString gMensagemVidaLink; // the last answer's message
extern bool gAguardaRespostaVidaLink;

// ---- Answer readers

// The lines of an answer, split at LF with a CR before it dropped; a last line without LF counts.
QList<QByteArray> LinhasVidaLink(const QByteArray& Conteudo);
// Bytes De..Ate (1-based, both included) of a line in 1252; what lies past the line's end is
// missing, never read.
QString CampoVidaLink(const QByteArray& Linha, int De, int Ate);
// A money field of cents; text that is no whole number reads 0.
Currency StrToValor(const QString& Texto);
// The first line of every answer.
struct TCabecalhoVidaLink {
    QString Sequencia; // 1-4
    QString Funcao; // 5-6
    QString Codigo; // 7-8, "OK" when accepted
    QString Mensagem; // 9-48
};
TCabecalhoVidaLink LeCabecalhoVidaLink(const QByteArray& Linha);
// Fills s from a consultation answer: the header fields of its first line and one medicine per
// further non-blank line; NSU_Autorizacao emptied.
void CarregaConsultaVidaLink(const QByteArray& Conteudo, TSolicitacao& s);
// The linked receipt of a sale answer: accepted, its second line broken at each "@"; refused, the
// whole text as it came.
QStringList ComprovanteVidaLink(const QByteArray& Conteudo, bool Aceita);

class TPBMVidaLink : public TComponent {
    Q_OBJECT
public:
    // The folders default to PDV01/ENVIO and PDV01/RESPOSTA below the program's folder, where the
    // Windows client used C:\PDV01\ENVIO and C:\PDV01\RESPOSTA.
    explicit TPBMVidaLink(TComponent* AOwner = nullptr);

    QString Pasta_Envio;
    QString Pasta_Resposta;
    QString Pasta_VidaLink; // kept for the layout; no operation reads it
    QString CNPJ; // kept for the layout; no operation reads it
    TSolicitacao Solicitacao;
    // Milliseconds an exchange waits for its answer before the operator is asked whether to go
    // on waiting; the Windows client waited without limit.
    int LimiteResposta = 60 * 1000;

    // Checks that the programme answers and loads the authorisation (asked for when empty) into
    // Solicitacao; every refusal is shown.
    bool VerificaAutorizacao(QString nAutorizacao);
    // Reports the sale of Solicitacao's medicines and loads the linked receipt.
    bool ConfirmaVenda(const QString& nECF, const QString& nCupom, const QString& nAutorizacao);

    // Texto trimmed, separators removed with RetiraSeparador "S", aligned right ("D") or left
    // ("E") to Tamanho with Preenchimento; a longer text is cut and put in capitals.
    static QString AlinhaString(
        const QString& Texto, int Tamanho, QChar Alinhamento, QChar Preenchimento, QChar RetiraSeparador);
    static QString ReplicaString(const QString& Texto, int Vezes);
    static QString ExtraiNumeros(const QString& Texto);

private:
    bool EnviaTesteAtividade();
    bool EnviaConsulta();
    void GravaPedido(const QString& Arquivo, const QStringList& Linhas);
    bool ApagaArquivosResposta();
    // One look at the answer file of Tipo ("atividade", "consulta", "venda").
    bool LeArquivoResposta(const QString& Arquivo, const QString& Tipo);
    // Looks until an answer ends the wait; the operator may give up after LimiteResposta.
    bool AguardaResposta(const QString& Arquivo, const QString& Tipo);
    bool CarregaConsulta();
    QString ArquivoResposta(const QString& Arquivo) const;
};

class TDmAuxiliar;
class TFuncoesPAF;
// The start-up's PBMVidaLink1 of DmAuxiliar, its folders from the terminal file's VIDALINK_ENVIO
// and VIDALINK_RESPOSTA when set.
void CriaPBMVidaLink(TDmAuxiliar& Dm, const TFuncoesPAF& Paf);
