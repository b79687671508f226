/*
 * Turns the SAT device's answer lines into typed values. An answer is first split on "|" into a
 * list and its shared fields; when it is a status answer, that same list can go on to the status
 * reader, which picks its fields by fixed position. Unreadable numbers become 0 and absent
 * positions become empty text, so a short answer still parses. Both classes reset themselves
 * before reading, so nothing from an earlier answer survives.
 */
#include "fiscal/sat/FscSATResposta.h"

#include "fiscal/xml/dfeAuxiliar.h"
#include "fiscal/xml/dfeConversao.h"

#include <QDate>
#include <QTime>

namespace {

// Gives 0 for empty, non-numeric or overflowing text, so a caller cannot tell an unreadable field
// from a real zero.
int ParaInteiro(const QString& s)
{
    bool ok = false;
    const int v = s.trimmed().toInt(&ok);
    return ok ? v : 0;
}

// Positional tables: the text of ordinal k at position k.
const QStringList kStatusLan = { QStringLiteral("CONECTADO"), QStringLiteral("NAO_CONECTADO") };
const QStringList kNivelBateria = { QStringLiteral("ALTO"), QStringLiteral("MEDIO"), QStringLiteral("BAIXO") };
// The order must follow TFscSATEstadoOperacao, because LerResposta casts a numeric state straight
// to the enumeration: "3" and "BLOQUEIO_AUTONOMO" both mean opBLOQUEIO_AUTONOMO.
const QStringList kEstadoOperacao
    = { QStringLiteral("DESBLOQUEADO"), QStringLiteral("BLOQUEIO_SEFAZ"), QStringLiteral("BLOQUEIO_CONTRIBUINTE"),
          QStringLiteral("BLOQUEIO_AUTONOMO"), QStringLiteral("BLOQUEIO_DESATIVACAO") };

} // namespace

void TFscSATResposta::Clear()
{
    fcodigoDeErro = 0;
    fnumeroSessao = 0;
    fcodigoDeRetorno = 0;
    fmensagemRetorno.clear();
    fcodigoSEFAZ = 0;
    fmensagemSEFAZ.clear();
    fRetornoLst.clear();
    fRetornoStr.clear();
}

void TFscSATResposta::SetRetornoStr(const QString& value)
{
    Clear();
    fRetornoStr = value;
    // Every field between two separators is one entry, empty ones included; quotes are plain text.
    fRetornoLst = value.split(QLatin1Char('|'));
    const qsizetype n = fRetornoLst.size();
    if (n >= 2) {
        fnumeroSessao = ParaInteiro(fRetornoLst[0]);
        fcodigoDeRetorno = ParaInteiro(fRetornoLst[1]);
    }
    // k is where the message starts. The error code is optional and is recognised only as exactly
    // four digits in the third field; without it the message itself sits there and k stays 2.
    qsizetype k = 2;
    if (n >= 3) {
        const QString e = fRetornoLst[2].trimmed();
        if (e.size() == 4 && ValidarDigitos(e)) {
            fcodigoDeErro = e.toInt();
            k = 3;
        }
    }
    // The message, the SEFAZ code and the SEFAZ message must all exist: at least five fields
    // without an error code, six with one. The numbers read above are kept even when this test
    // fails.
    if (n > k + 2) {
        fmensagemRetorno = fRetornoLst[k];
        fcodigoSEFAZ = ParaInteiro(fRetornoLst[k + 1]);
        fmensagemSEFAZ = fRetornoLst[k + 2];
    } else {
        // A short or unexpected line: the whole of it is the message, as received.
        fmensagemRetorno = value;
    }
}

// The three enumerations go back to their ordinal 0, so a status that has read no answer looks
// unlocked, connected and with a high battery.
void TFscSATStatus::Clear()
{
    fCERT_EMISSAO = 0;
    fCERT_VENCIMENTO = 0;
    fDH_ATUAL = 0;
    fDH_CFe = 0;
    fDH_ULTIMA = 0;
    fESTADO_OPERACAO = opDESBLOQUEADO;
    fLAN_MAC.clear();
    fLISTA_FINAL.clear();
    fLISTA_INICIAL.clear();
    fMT_TOTAL.clear();
    fMT_USADA.clear();
    fNIVEL_BATERIA = batALTO;
    fNSERIE.clear();
    fSTATUS_LAN = lanCONECTADO;
    fULTIMO_CFe.clear();
    fVER_LAYOUT.clear();
    fVER_SB.clear();
}

QString TFscSATStatus::StatusLanToStr(TFscSATStatusLan t)
{
    return EnumeradoIndiceToStr(int(t), kStatusLan);
}

TFscSATStatusLan TFscSATStatus::StrToStatusLan(bool& ok, const QString& s)
{
    return TFscSATStatusLan(StrToEnumeradoIndice(ok, s, kStatusLan));
}

QString TFscSATStatus::NivelBateriaToStr(TFscSATNivelBateria t)
{
    return EnumeradoIndiceToStr(int(t), kNivelBateria);
}

TFscSATNivelBateria TFscSATStatus::StrToNivelBateria(bool& ok, const QString& s)
{
    return TFscSATNivelBateria(StrToEnumeradoIndice(ok, s, kNivelBateria));
}

QString TFscSATStatus::EstadoOperacaoToStr(TFscSATEstadoOperacao t)
{
    return EnumeradoIndiceToStr(int(t), kEstadoOperacao);
}

TFscSATEstadoOperacao TFscSATStatus::StrToEstadoOperacao(bool& ok, const QString& s)
{
    return TFscSATEstadoOperacao(StrToEnumeradoIndice(ok, s, kEstadoOperacao));
}

TDateTime TFscSATStatus::DataDaResposta(const QString& text)
{
    const QString s = text.trimmed();
    // Positions past the end yield empty text and so 0: "20240131" gives that day at midnight,
    // while an empty text gives month 0, an invalid date, and the result is 0.
    auto parte = [&s](int from, int len) { return ParaInteiro(s.mid(from, len)); };
    const QDate d(parte(0, 4), parte(4, 2), parte(6, 2));
    const QTime t(parte(8, 2), parte(10, 2), parte(12, 2));
    if (!d.isValid() || !t.isValid())
        return 0;
    return TDateTime::FromQDateTime(QDateTime(d, t));
}

void TFscSATStatus::LerResposta(const QStringList& campos, TFscSATStatusRede& rede)
{
    const qsizetype n = campos.size();
    // Positions count from the start of the whole answer, session number included, so the list
    // must be passed uncut.
    auto campo = [&campos, n](qsizetype i) { return i < n ? campos[i] : QString(); };
    rede.tipoLan = campo(6);
    rede.lanIP = campo(7);
    rede.lanMask = campo(9);
    rede.lanGW = campo(10);
    rede.lanDNS1 = campo(11);
    rede.lanDNS2 = campo(12);

    Clear();
    bool ok = false;
    fNSERIE = campo(5);
    fLAN_MAC = campo(8);
    fSTATUS_LAN = StrToStatusLan(ok, campo(13));
    fNIVEL_BATERIA = StrToNivelBateria(ok, campo(14));
    fMT_TOTAL = campo(15);
    fMT_USADA = campo(16);
    fDH_ATUAL = DataDaResposta(campo(17));
    fVER_SB = campo(18);
    fVER_LAYOUT = campo(19);
    fULTIMO_CFe = campo(20);
    fLISTA_INICIAL = campo(21);
    // The final list is an optional field that shifts all that follow. With 28 fields it is at 22,
    // the dates at 23 to 26 and the state at 27; with 27 fields the dates start at 22 and the
    // state is at 26.
    qsizetype j = 22;
    if (n >= 28) {
        fLISTA_FINAL = campo(22);
        j = 23;
    }
    fDH_CFe = DataDaResposta(campo(j));
    fDH_ULTIMA = DataDaResposta(campo(j + 1));
    fCERT_EMISSAO = DataDaResposta(campo(j + 2));
    fCERT_VENCIMENTO = DataDaResposta(campo(j + 3));
    // A number is the state's ordinal; one outside the enumeration counts as an unknown text,
    // never as a value the enumeration does not hold.
    const QString estado = campo(j + 4).trimmed();
    bool numero = false;
    // A digit string too long for an int leaves numero false; without that flag the 0 returned by
    // toInt would pass for opDESBLOQUEADO.
    const int ordinal = ValidarDigitos(estado) ? estado.toInt(&numero) : -1;
    if (numero && ordinal >= 0 && ordinal <= int(opBLOQUEIO_DESATIVACAO))
        fESTADO_OPERACAO = TFscSATEstadoOperacao(ordinal);
    else
        fESTADO_OPERACAO = StrToEstadoOperacao(ok, estado);
}

QString FscSATMsg::NaoImplementado(const QString& operacao, const QString& modelo)
{
    // The two-argument arg replaces both markers in one pass, so a "%2" inside the operation's
    // name stays as text.
    return QStringLiteral("Procedure: %1 \r\n não implementada para o SAT: %2\r\n\r\nAjude no desenvolvimento do "
                          "FscSAT. \r\nRelate o caso ao suporte do Tivenco, com a mensagem acima.")
        .arg(operacao, modelo);
}
