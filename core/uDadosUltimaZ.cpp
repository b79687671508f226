// The last reduction Z as the printer's INI text gives it.
#include "core/uDadosUltimaZ.h"

#include "platform/sys/Format.h"

#include <QRegularExpression>
#include <QStringList>
#include <cmath>

namespace {

// Parser and readers both build their keys here, so differences in case or outer spaces still find
// the value. The line break cannot occur in parsed names, since the text was split at line breaks;
// section "A" with key "BC" therefore never collides with "AB" and "C".
QString Chave(const QString& secao, const QString& chave)
{
    return secao.trimmed().toUpper() + QLatin1Char('\n') + chave.trimmed().toUpper();
}

} // namespace

TIniTexto::TIniTexto(const QString& texto)
{
    QString secao;
    const QStringList linhas = texto.split(QRegularExpression(QStringLiteral("\r\n|\r|\n")));
    for (const QString& bruta : linhas) {
        const QString linha = bruta.trimmed();
        if (linha.isEmpty() || linha.startsWith(QLatin1Char(';')))
            continue;
        if (linha.startsWith(QLatin1Char('['))) {
            const qsizetype fim = linha.indexOf(QLatin1Char(']'));
            // Text after the bracket is dropped, and a header without one takes the rest of the
            // line: "[ECF] x" and "[ECF" both give ECF.
            secao = fim < 0 ? linha.mid(1) : linha.mid(1, fim - 1);
            continue;
        }
        const qsizetype igual = linha.indexOf(QLatin1Char('='));
        if (igual <= 0)
            continue;
        // Only the first equals sign divides: "A=b=c" stores "b=c" under A. Keys before any header
        // go under the empty section.
        FValores.insert(Chave(secao, linha.left(igual)), linha.mid(igual + 1).trimmed());
    }
}

QString TIniTexto::ReadString(const QString& secao, const QString& chave, const QString& def) const
{
    // An absent key gives def; "NumCOO=" is present and gives an empty text.
    return FValores.value(Chave(secao, chave), def);
}

double TIniTexto::ReadFloat(const QString& secao, const QString& chave, double def) const
{
    const QString texto = ReadString(secao, chave);
    double valor = 0;
    TFormatSettings ponto = FormatSettings;
    ponto.DecimalSeparator = QLatin1Char('.');
    // The regional reading settles any text it accepts; the point is tried only when it fails.
    // Infinity and NaN give def, so they cannot spread into sums.
    if ((TryStrToFloat(texto, valor) || TryStrToFloat(texto, valor, ponto)) && std::isfinite(valor))
        return valor;
    return def;
}

TDateTime TIniTexto::ReadDateTime(const QString& secao, const QString& chave, TDateTime def) const
{
    const QString texto = ReadString(secao, chave);
    TDateTime valor;
    if (TryStrToDateTime(texto, valor))
        return valor;
    // A changed copy, so the program-wide settings stay regional.
    TFormatSettings iso = FormatSettings;
    iso.DateSeparator = QLatin1Char('-');
    iso.ShortDateFormat = QStringLiteral("yyyy-mm-dd");
    if (TryStrToDateTime(texto, valor, iso))
        return valor;
    return def;
}

TDadosUltimaZ LeDadosUltimaReducaoZ(const TIniTexto& ini)
{
    const QString ecf = QStringLiteral("ECF"), tot = QStringLiteral("Totalizadores"),
                  outras = QStringLiteral("OutrasICMS"), nf = QStringLiteral("NaoFiscais");
    TDadosUltimaZ z;
    z.DataMovimento = ini.ReadDateTime(ecf, QStringLiteral("DataMovimento"));
    z.DataHoraEmissao = ini.ReadDateTime(ecf, QStringLiteral("DataHoraEmissao"));
    z.NumCOO = ini.ReadString(ecf, QStringLiteral("NumCOO"));
    z.NumCRZ = ini.ReadString(ecf, QStringLiteral("NumCRZ"));
    z.NumCRO = ini.ReadString(ecf, QStringLiteral("NumCRO"));
    z.VendaBruta = ini.ReadFloat(tot, QStringLiteral("VendaBruta"));
    z.GrandeTotal = ini.ReadFloat(tot, QStringLiteral("GrandeTotal"));
    // Adds three keys sharing a base name: TotalDescontos 10, TotalDescontosISSQN 2.5 and no
    // TotalDescontosOPNF give 12.5. Finite terms can still overflow when added, and the sum is
    // then 0.
    auto soma = [&](const char* base) {
        const QString b = QLatin1String(base);
        const double total = ini.ReadFloat(tot, b) + ini.ReadFloat(tot, b + QStringLiteral("ISSQN"))
            + ini.ReadFloat(tot, b + QStringLiteral("OPNF"));
        return std::isfinite(total) ? total : 0;
    };
    z.Descontos = soma("TotalDescontos");
    z.Cancelamentos = soma("TotalCancelamentos");
    z.Acrescimos = soma("TotalAcrescimos");
    z.Substituicao = ini.ReadFloat(outras, QStringLiteral("TotalSubstituicaoTributaria"));
    z.NaoTributado = ini.ReadFloat(outras, QStringLiteral("TotalNaoTributado"));
    z.Isencao = ini.ReadFloat(outras, QStringLiteral("TotalIsencao"));
    z.Suprimento = ini.ReadFloat(nf, QStringLiteral("02_Suprimento"));
    z.Sangria = ini.ReadFloat(nf, QStringLiteral("01_Sangria"));
    return z;
}
