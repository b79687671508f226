#pragma once
// Rules every fiscal document shares: states, access keys, code checks, the text filter of
// the XML writer and its inverse for the reader, and the time-zone settings.
//
// Document text (QByteArray) is UTF-8, as the writer's buffer; the QString overloads of the text
// helpers convert through it. Only the TXT form's helpers at the end deal in Windows-1252.

#include "platform/sys/DateTime.h"

#include <QByteArray>
#include <QString>
#include <QVariant>

// ---- States
QString CodigoParaUF(int codigo); // 90 and 91 give "DF"; '' for a code ValidarCodigoUF refuses
int UFParaCodigo(const QString& UF); // 0 for letters not in the table and for "EX"
bool ValidarCodigoUF(int cUF); // the 27 state codes, 90 and 91
bool ValidarUF(const QString& UF); // the 27 states or "EX", upper case

// ---- Access keys ("NFe" + 44 digits)
bool MontarChaveAcesso(
    QString& Chave, int cUF, int cNF, const QString& CNPJ, TDateTime dEmi, int tpEmis, int nNF, int serie, int modelo);
bool MontarChaveAcessoAnterior(
    QString& Chave, int cUF, int cNF, const QString& CNPJ, TDateTime dEmi, int nNF, int serie, int modelo);
bool DigitoChaveAcesso(int& Digito, const QString& Chave);
int CodigoNumericoDoNumero(int Numero);
bool ValidarChave(const QString& Chave);
int ExtrairCNFChaveAcesso(const QString& Chave, double Versao); // EConvertError on a bad key
int ExtrairDVChaveAcesso(const QString& Chave); // EConvertError on a bad key
QString ExtrairModeloChaveAcesso(const QString& Chave);
int ExtrairUFChaveAcesso(const QString& Chave);
// The key's digits in groups of four separated by one blank ("3516 1244 ..."); anything else in
// the text is dropped.
QString FormatarChaveAcesso(const QString& Chave);

// ---- Code checks
bool ValidarMunicipio(int cMun);
qint16 ValidarCodigoPais(int cPais); // 1 listed, 0 right check digit, -1 wrong
bool ValidarCListServ(int cListServ);
bool ValidarModeloNF(int modelo, double Versao);
bool ValidarAnoMes(const QString& AAMM);
bool ValidarSuframa(const QString& ISUF); // EConvertError on a non-digit among the first nine
bool ValidarCNPJ(const QString& CNPJ);
bool ValidarCPF(const QString& CPF);
// By the state's published rule (lengths, prefixes, check digits); "ISENTO" for a known state.
bool ValidarInscricaoEstadual(const QString& IE, const QString& UF);
bool ValidarDigitos(const QString& Texto);

// ---- Text
QString SomenteDigitos(const QString& Texto);
QString IntToStrZeros(qint64 Valor, int Tamanho);
QString DateTimeTodh(TDateTime DataHora);
QString ExecutarAjusteTagNro(bool Corrigir, const QString& Nro);
// Accents of Latin-1 letters folded and every other character outside printable ASCII, BS, LF
// and CR blanked, one blank per character (RetirarAcentos; off, every character is kept), XML
// escaping, runs of blanks collapsed (RetirarEspacos), line breaks to ";"
// (SubstituirQuebrasLinha), trimmed. Bytes that are not UTF-8 are taken as Windows-1252.
QByteArray FiltrarTextoXML(
    bool RetirarEspacos, const QByteArray& aTexto, bool RetirarAcentos = true, bool SubstituirQuebrasLinha = true);
QString FiltrarTextoXML(
    bool RetirarEspacos, const QString& aTexto, bool RetirarAcentos = true, bool SubstituirQuebrasLinha = true);
// The same filter appended to out (the writer's buffer).
void FiltrarTextoXMLEm(QByteArray& out, bool RetirarEspacos, const char* texto, qsizetype n, bool RetirarAcentos,
    bool SubstituirQuebrasLinha);
// Undoes the five entities and the character references in one pass, then trims; a reference
// to no character (zero, a surrogate, past U+10FFFF) stays as written.
QByteArray RestaurarTextoXML(const QByteArray& Texto);
QString RestaurarTextoXML(const QString& Texto);
// Each CDATA section turned into the escaped text it stands for, so that a reader cutting text at
// tags never takes markup inside one for real groups. A section left open is kept as written.
QByteArray CDATAComoTexto(const QByteArray& Xml);
// A value for a CDATA section: a "]]>" inside it is split across two sections.
QString EmCDATA(const QString& Texto);
QString RetornarConteudoEntre(const QString& Frase, const QString& Inicio, const QString& Fim);
QVariant IIf(bool Condicao, const QVariant& Verdadeiro, const QVariant& Falso);
inline QString IIf(bool Condicao, const QString& Verdadeiro, const QString& Falso)
{
    return Condicao ? Verdadeiro : Falso;
}
qint64 HexParaInteiro(const QString& Hex); // EConvertError when not hexadecimal
QByteArray HexParaTexto(const QString& Hex);
bool TagNaLista(const QString& Tag, const QString& Lista);
int PosAnsiAPartirDe(const QByteArray& SubStr, const QByteArray& S, int Inicio); // 1-based, 0 when none

// ---- Time zone and summer time

enum TTimeZoneModoDeteccao { tzSistema, tzDFE, tzManual };

class TTimeZoneConf {
public:
    TTimeZoneConf() = default;
    // Copies mode and text as they are, without the setters' checks.
    void Assign(const TTimeZoneConf& Source);

    TTimeZoneModoDeteccao ModoDeteccao() const { return FModoDeteccao; }
    void SetModoDeteccao(TTimeZoneModoDeteccao Value);
    QString TimeZoneStr() const { return FTimeZoneStr; }
    // Raises Exception with the operator's message for a malformed offset.
    void SetTimeZoneStr(const QString& Value);

private:
    TTimeZoneModoDeteccao FModoDeteccao = tzSistema;
    QString FTimeZoneStr;
};

// The shared settings that GetUTC follows; created on first use.
TTimeZoneConf& TimeZoneConf();

QString GetUTC(const QString& UF, TDateTime DataHora);
bool IsHorarioDeVerao(const QString& UF, TDateTime DataHora);
QString UTCDoSistema();
TDateTime DataInicioVerao(int Ano);
TDateTime DataFimVerao(int Ano);
TDateTime TerceiroDomingo(int Ano, int Mes);
TDateTime DataCarnaval(int Ano);
TDateTime DataPascoa(int Ano);

// ---- The TXT form's code page (Windows-1252) and line breaks

// Windows-1252 bytes of a text; pure ASCII takes a fast path.
QByteArray dfeParaAnsi(const QString& Texto);
// Every line break (CR LF, CR or LF) as CR LF, and one at the end of a text that has none.
QByteArray LinhasComCrLf(const QByteArray& Texto);
QString dfeDeAnsi(const QByteArray& Texto);
