#pragma once
// The data of the fiscal printer's last reduction Z, read from the INI text the printer gives
// (sections [ECF], [Totalizadores], [Aliquotas], [OutrasICMS], [NaoFiscais]). Any text is
// accepted: a missing or unreadable value reads as 0 (a date as no date), counters stay text.

#include "platform/sys/DateTime.h"

#include <QHash>
#include <QString>

// An INI text held in memory: sections and keys without regard to case, values trimmed; the
// last of repeated keys wins.
class TIniTexto {
public:
    explicit TIniTexto(const QString& texto);
    QString ReadString(const QString& secao, const QString& chave, const QString& def = QString()) const;
    // The regional decimal separator, or a point; anything else gives def.
    double ReadFloat(const QString& secao, const QString& chave, double def = 0) const;
    // Regional date and time, or "yyyy-mm-dd[ hh:nn:ss]"; anything else gives def.
    TDateTime ReadDateTime(const QString& secao, const QString& chave, TDateTime def = TDateTime(0)) const;

private:
    QHash<QString, QString> FValores; // "SECAO\nCHAVE" -> value
};

struct TDadosUltimaZ {
    TDateTime DataMovimento;
    TDateTime DataHoraEmissao;
    QString NumCOO, NumCRZ, NumCRO;
    double VendaBruta = 0, GrandeTotal = 0;
    double Descontos = 0, Cancelamentos = 0, Acrescimos = 0; // ICMS + ISSQN + non-fiscal
    double Substituicao = 0, NaoTributado = 0, Isencao = 0;
    double Suprimento = 0, Sangria = 0;
};

TDadosUltimaZ LeDadosUltimaReducaoZ(const TIniTexto& ini);
