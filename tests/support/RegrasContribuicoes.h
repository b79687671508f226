#pragma once
// The rules of the Guia Prático da EFD-Contribuições (version 1.35) on the registers of the sales'
// revenue, checked over a whole file: what the validation program refuses, each rule with the line
// of the guide it comes from. The header's special situation against its period and block F's
// revenue against 1900's are VerificaSomasContribuicoes'; the notes the EFD ICMS/IPI gives as denied,
// VerificaNotasNegadasContribuicoes'.

#include "tests/support/SomasSPED.h"

#include <QByteArray>
#include <QSet>
#include <QString>

namespace regras_contribuicoes {

using somas_sped::TLinhaSPED;

// The CSTs of the exit registers (L. 13249-13260, 6741-6753, 8263-8275, 21051-21083).
inline bool CSTSaida(const QByteArray& cst)
{
    static const QSet<QByteArray> validos = { "01", "02", "03", "04", "05", "06", "07", "08", "09", "49", "99" };
    return validos.contains(cst);
}

// Table 4.1.1's models and 1900's own 98 and 99 (L. 20979-20982).
inline bool ModeloTabela(const QByteArray& m)
{
    static const QSet<QByteArray> modelos
        = { "01", "1B", "02", "2D", "2E", "04", "06", "07", "08", "8B", "09", "10", "11", "13", "14", "15", "16", "18",
              "21", "22", "26", "27", "28", "29", "55", "57", "59", "60", "63", "65", "66", "67", "98", "99" };
    return modelos.contains(m);
}

// ddmmaaaa as aaaammdd, to compare dates as text.
inline QByteArray DataOrdenavel(const QByteArray& d)
{
    return d.size() == 8 ? d.mid(4) + d.mid(2, 2) + d.left(2) : QByteArray();
}

// The CSTs of the registers by value, C870 (C127 L. 8660-8758), F500 and F550 (L. 13249-13260,
// 13288-13299, 13782-13793): no 03, which the registers per unit of the product take (C880, F510, F560).
inline bool CSTPorValor(const QByteArray& cst)
{
    static const QSet<QByteArray> validos = { "01", "02", "04", "05", "06", "07", "08", "09", "49", "99" };
    return validos.contains(cst);
}

// C880's CSTs (C127 L. 8811-8815): the products taxed per unit of measure.
inline bool CSTC880(const QByteArray& cst)
{
    static const QSet<QByteArray> validos = { "03", "05", "06", "07", "08", "09", "49", "99" };
    return validos.contains(cst);
}

// The text a company exempt from the ECD may write for COD_CTA (C127 L. 4258-4290): no account.
inline const QByteArray& DispensaECD()
{
    static const QByteArray texto = QString::fromUtf8("Dispensa de ECD - IN RFB nº 1.774/2017").toLatin1();
    return texto;
}

inline QString Falha(const TLinhaSPED& l, const QString& texto)
{
    return QStringLiteral("linha %1: %2 %3").arg(l.numero).arg(QString::fromLatin1(l.campos.value(0)), texto);
}

} // namespace regras_contribuicoes

inline QString VerificaRegrasContribuicoes(const QByteArray& arquivo)
{
    using namespace regras_contribuicoes;
    const QList<TLinhaSPED> linhas = somas_sped::LinhasSPED(arquivo);
    QByteArray inicio; // aaaammdd
    QByteArray incidencia, regimeCumulativo;
    QSet<QByteArray> cnpjs0140, registros, contas0500, itens0200;
    for (const TLinhaSPED& l : linhas) {
        registros.insert(l.campos.value(0));
        if (l.campos.value(0) == "0500")
            contas0500.insert(l.campos.value(5));
        if (l.campos.value(0) == "0200")
            itens0200.insert(l.campos.value(1));
    }
    // Revenue registers and their COD_CTA (L. 13878-13882): from 1 November 2017 an empty one is an error.
    const QMap<QByteArray, int> contas = { { "F500", 14 }, { "F510", 14 }, { "F550", 14 }, { "F560", 14 },
        { "F525", 10 }, { "C175", 16 }, { "C181", 10 }, { "C185", 10 }, { "C491", 10 }, { "C495", 10 }, { "1900", 12 },
        { "A170", 16 }, { "C870", 13 }, { "C880", 13 } };
    // The credit registers of the purchases and their COD_CTA: obliged from 1 November 2017 under the
    // non-cumulative incidence (L. 4313-4321, "registros de receitas e/ou de créditos").
    const QMap<QByteArray, int> contasCredito = { { "C170", 36 }, { "C191", 11 }, { "C195", 11 } };
    // The exit registers' CST fields.
    const QMap<QByteArray, QList<int>> csts = { { "F500", { 2, 7 } }, { "F510", { 2, 7 } }, { "F550", { 2, 7 } },
        { "F560", { 2, 7 } }, { "C175", { 4, 10 } }, { "C181", { 1 } }, { "C185", { 1 } }, { "C491", { 2 } },
        { "C495", { 2 } }, { "1900", { 8, 9 } } };
    static const QByteArray nomeValido = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ /,.-@:&*+_<>()!?'$%"
                                         "1234567890";
    bool c100Saida = false, c100NFCe = false, c010Consolidado = false;
    // A sale NF-e consolidated in C180 has no C100 of its own (L. 6504-6506): the two in one C010
    // declare the same revenue twice.
    bool c100VendaNFe = false, c180 = false;
    const QString emDobro = QStringLiteral("venda por NF-e em C100 e em C180 no mesmo C010: a receita em dobro");
    QByteArray indEscri;
    const auto fechaC010 = [&](int numero) -> QString {
        // IND_ESCRI filled where a C010 holds both documents and consolidations (L. 5426-5432).
        if (c010Consolidado && c100Saida && indEscri.isEmpty())
            return QStringLiteral("linha %1: C010 sem IND_ESCRI com C100 e C180/C190").arg(numero);
        return QString();
    };
    int c010 = 0;
    bool completo = false;
    bool c100Compra = false;
    QSet<QByteArray> diasSAT; // NR_SAT and DT_DOC of each C860
    for (const TLinhaSPED& l : linhas) {
        const QByteArray& reg = l.campos.value(0);
        const auto campo = [&](int n) { return l.campos.value(n); };
        if (reg == "0000" && !campo(8).isEmpty()) { // a header without its company is a block's test alone
            completo = true;
            inicio = DataOrdenavel(campo(5));
            for (const char ch : campo(7))
                if (!nomeValido.contains(ch)) // L. 3555-3558
                    return Falha(l, QStringLiteral("NOME com o caractere \"%1\"").arg(QChar::fromLatin1(ch)));
            static const QSet<QByteArray> atividades = { "0", "1", "2", "3", "4", "9" };
            if (!atividades.contains(campo(13)))
                return Falha(l, QStringLiteral("IND_ATIV \"%1\" fora da tabela").arg(QString::fromLatin1(campo(13))));
        } else if (reg == "0001" && completo && campo(1) != "0") { // L. 3607
            return Falha(l, QStringLiteral("IND_MOV diferente de 0"));
        } else if (reg == "0110") {
            incidencia = campo(1);
            regimeCumulativo = campo(4);
            if (incidencia != "1" && incidencia != "2" && incidencia != "3") // L. 3791
                return Falha(l, QStringLiteral("COD_INC_TRIB fora de [1;2;3]"));
            if (!campo(2).isEmpty() && incidencia == "2") // L. 3749
                return Falha(l, QStringLiteral("IND_APRO_CRED no regime cumulativo"));
            if (incidencia == "2" ? (regimeCumulativo != "1" && regimeCumulativo != "2" && regimeCumulativo != "9")
                                  : !regimeCumulativo.isEmpty()) // L. 3762-3771
                return Falha(l,
                    QStringLiteral("IND_REG_CUM \"%1\" com COD_INC_TRIB %2")
                        .arg(QString::fromLatin1(regimeCumulativo), QString::fromLatin1(incidencia)));
        } else if (reg == "0140") {
            cnpjs0140.insert(campo(3));
        } else if (reg == "0200" && campo(2).trimmed().isEmpty()) { // L. 4327
            return Falha(l, QStringLiteral("sem DESCR_ITEM"));
        } else if (reg == "C010") {
            if (c010)
                if (const QString f = fechaC010(c010); !f.isEmpty())
                    return f;
            c010 = l.numero;
            indEscri = campo(2);
            c100Saida = c010Consolidado = c100NFCe = c100VendaNFe = c180 = false;
        } else if (reg == "C100") {
            static const QSet<QByteArray> modelos = { "01", "1B", "04", "55", "65" };
            if (!modelos.contains(campo(4))) // L. 5665
                return Falha(l, QStringLiteral("COD_MOD \"%1\"").arg(QString::fromLatin1(campo(4))));
            c100Saida = true;
            c100Compra = campo(1) == "0";
            // An NFC-e's total is its goods less their discounts plus its charges (the note's own
            // vNF, which the authority checks).
            if (campo(1) == "1" && campo(4) == "65" && !campo(15).isEmpty()) {
                qint64 c[9] = {};
                const int campos[] = { 11, 15, 13, 14, 17, 18, 19, 23, 24 };
                for (int k = 0; k < 9; ++k)
                    if (!somas_sped::Centavos(campo(campos[k]), c[k]))
                        return Falha(l, QStringLiteral("campo %1 sem 2 decimais").arg(campos[k]));
                const qint64 total = c[1] - c[2] - c[3] + c[4] + c[5] + c[6] + c[7] + c[8];
                if (c[0] != total)
                    return Falha(l,
                        QStringLiteral("NFC-e de VL_DOC %1 centavos, e VL_MERC - VL_DESC - VL_ABAT_NT + VL_FRT + "
                                       "VL_SEG + VL_OUT_DA + VL_ICMS_ST + VL_IPI dá %2")
                            .arg(c[0])
                            .arg(total));
            }
            if (campo(1) == "1" && campo(4) == "55") {
                c100VendaNFe = true;
                if (c180)
                    return Falha(l, emDobro);
            }
            // From September 2014 an NFC-e has C175, not C170 (L. 5465-5466, 6296-6303).
            c100NFCe = campo(4) == "65" && inicio >= "20140901";
        } else if (reg == "C170" && c100NFCe) {
            return Falha(l, QStringLiteral("item de NFC-e: a partir de setembro de 2014 só C175"));
        } else if (reg == "C180" || reg == "C190") {
            c010Consolidado = true;
            if (reg == "C180") {
                c180 = true;
                if (c100VendaNFe)
                    return Falha(l, emDobro);
            }
        }
        if ((reg == "C010" || reg == "F010" || reg == "A010" || reg == "1900") && !cnpjs0140.isEmpty()
            && !cnpjs0140.contains(campo(1)))
            return Falha(l, QStringLiteral("CNPJ %1 fora do 0140").arg(QString::fromLatin1(campo(1)))); // L. 5424
        for (const int n : csts.value(reg))
            if (!CSTSaida(campo(n)))
                return Falha(
                    l, QStringLiteral("CST \"%1\" fora da tabela das saídas").arg(QString::fromLatin1(campo(n))));
        // Obliged for the non-cumulative incidence and the cumulative accrual regime (L. 4313-4321), not
        // for the cash regime (IND_REG_CUM 1) of a company exempt from the ECD.
        if (contas.contains(reg) && inicio >= "20171101" && campo(contas[reg]).isEmpty()
            && !(incidencia == "2" && regimeCumulativo == "1"))
            return Falha(l, QStringLiteral("sem COD_CTA a partir de novembro de 2017"));
        const bool credito = contasCredito.contains(reg) && (reg != "C170" || c100Compra);
        if (credito && inicio >= "20171101" && (incidencia == "1" || incidencia == "3")
            && campo(contasCredito[reg]).isEmpty())
            return Falha(
                l, QStringLiteral("de compra sem COD_CTA a partir de novembro de 2017, na incidência não cumulativa"));
        if (completo && credito && !campo(contasCredito[reg]).isEmpty()
            && !contas0500.contains(campo(contasCredito[reg])))
            return Falha(
                l, QStringLiteral("COD_CTA \"%1\" sem 0500").arg(QString::fromLatin1(campo(contasCredito[reg]))));
        // "O código deve existir no Registro 0500" (L. 4313-4321: 0500 lists the accounts COD_CTA names).
        if (completo && contas.contains(reg) && !campo(contas[reg]).isEmpty() && campo(contas[reg]) != DispensaECD()
            && !contas0500.contains(campo(contas[reg])))
            return Falha(l, QStringLiteral("COD_CTA \"%1\" sem 0500").arg(QString::fromLatin1(campo(contas[reg]))));
        if (reg == "C100" && campo(1) == "1" && campo(4) == "65" && !inicio.isEmpty() && inicio < "20140901")
            return Falha(l, QStringLiteral("NFC-e antes de setembro de 2014: consolidada em C180 com o modelo 55"));
        // CF-e SAT from May 2015 by device (C860), before then in C490 (C127 L. 1270-1289).
        if (reg == "C490" && campo(3) == "59" && inicio >= "20150501")
            return Falha(l, QStringLiteral("CF-e em C490 a partir de maio de 2015: C860/C870"));
        if (reg == "C860") {
            if (campo(1) != "59")
                return Falha(l, QStringLiteral("COD_MOD \"%1\"").arg(QString::fromLatin1(campo(1))));
            if (!inicio.isEmpty() && inicio < "20150501")
                return Falha(l, QStringLiteral("antes de maio de 2015"));
            if (campo(2).size() != 9 || campo(4).toLongLong() > campo(5).toLongLong())
                return Falha(l, QStringLiteral("NR_SAT ou faixa DOC_INI/DOC_FIM"));
            // One per device and day: the day's totals of each device (C127 L. 8617-8643).
            if (diasSAT.contains(campo(2) + '|' + campo(3)))
                return Falha(l, QStringLiteral("repetido para o equipamento e o dia"));
            diasSAT.insert(campo(2) + '|' + campo(3));
        }
        if (reg == "C870" || reg == "C880") {
            for (const int n : { 5, 9 })
                if (!(reg == "C870" ? CSTPorValor(campo(n)) : CSTC880(campo(n))))
                    return Falha(l,
                        QStringLiteral("CST \"%1\" fora da tabela do %2")
                            .arg(QString::fromLatin1(campo(n)), QString::fromLatin1(reg)));
            if (completo && !itens0200.contains(campo(1)))
                return Falha(l, QStringLiteral("COD_ITEM %1 sem 0200").arg(QString::fromLatin1(campo(1))));
        }
        const bool consolidadoCaixa = reg == "F500" || reg == "F510";
        if (consolidadoCaixa || reg == "F550" || reg == "F560") {
            if (!campo(12).isEmpty() && !ModeloTabela(campo(12)))
                return Falha(
                    l, QStringLiteral("COD_MOD \"%1\" fora da tabela 4.1.1").arg(QString::fromLatin1(campo(12))));
            // IND_REG_CUM 1 with F500 (and F510), 2 with F550 (and F560) (L. 3825-3834, 20962-20979), so
            // only under COD_INC_TRIB 2 (C127 L. 2125-2189).
            if (registros.contains("0110") && (incidencia != "2" || regimeCumulativo != (consolidadoCaixa ? "1" : "2")))
                return Falha(l, QStringLiteral("com IND_REG_CUM \"%1\"").arg(QString::fromLatin1(regimeCumulativo)));
        }
        if (reg == "F500" || reg == "F550")
            for (const int n : { 2, 7 })
                if (!CSTPorValor(campo(n)))
                    return Falha(l,
                        QStringLiteral("CST \"%1\" fora da tabela do %2")
                            .arg(QString::fromLatin1(campo(n)), QString::fromLatin1(reg)));
        // VL_PIS = VL_BC_PIS x ALIQ_PIS / 100, and the same for COFINS (L. 13284, 13820; C870 C127
        // L. 8660-8758); the base is the receipt less its exclusions (VL_DESC), which a net receipt
        // has none of.
        static const QMap<QByteArray, QList<int>> bases
            = { { "F500", { 4, 9 } }, { "F550", { 4, 9 } }, { "C870", { 6, 10 } } };
        if (bases.contains(reg)) {
            const int receita = reg == "C870" ? 3 : 1;
            for (const int base : bases[reg]) {
                qint64 bc = 0, valor = 0, bruto = 0, exclusao = 0;
                const int desconto = reg == "C870" ? 4 : base - 1;
                if (!somas_sped::Centavos(campo(base), bc) || !somas_sped::Centavos(campo(base + 2), valor)
                    || !somas_sped::Centavos(campo(receita), bruto) || !somas_sped::Centavos(campo(desconto), exclusao))
                    return Falha(l, QStringLiteral("base ou valor sem 2 decimais"));
                if (bc > bruto - exclusao)
                    return Falha(l,
                        QStringLiteral("campo %1: base %2 acima da receita %3 menos as exclusões %4")
                            .arg(base)
                            .arg(bc)
                            .arg(bruto)
                            .arg(exclusao));
                const double aliquota
                    = QString::fromLatin1(campo(base + 1)).replace(QLatin1Char(','), QLatin1Char('.')).toDouble();
                const qint64 esperado = qRound64(double(bc) * aliquota / 100);
                if (esperado != valor)
                    return Falha(l,
                        QStringLiteral("campo %1: %2 centavos, e a base %3 à alíquota %4 dá %5")
                            .arg(base + 2)
                            .arg(valor)
                            .arg(bc)
                            .arg(aliquota)
                            .arg(esperado));
            }
        }
        if (reg == "1900") {
            if (!ModeloTabela(campo(2)))
                return Falha(
                    l, QStringLiteral("COD_MOD \"%1\" fora da tabela 4.1.1").arg(QString::fromLatin1(campo(2))));
            if (!campo(5).isEmpty() && campo(5) != "00" && campo(5) != "02" && campo(5) != "99") // L. 21031
                return Falha(l, QStringLiteral("COD_SIT \"%1\"").arg(QString::fromLatin1(campo(5))));
            // A cancelled document (02) is no revenue: the register totals "receitas" (L. 20963-20967).
            qint64 receita = 0;
            if (campo(5) == "02" && (!somas_sped::Centavos(campo(6), receita) || receita != 0))
                return Falha(l, QStringLiteral("de documentos cancelados com receita"));
        }
    }
    if (c010)
        if (const QString f = fechaC010(c010); !f.isEmpty())
            return f;
    // 0140 for the head office (L. 4102) wherever an establishment is named.
    if (cnpjs0140.isEmpty() && registros.contains("0100")
        && (registros.contains("C010") || registros.contains("F010") || registros.contains("A010")
            || registros.contains("1900")))
        return QStringLiteral("sem 0140 e com registros de estabelecimento");
    // The consolidated regimes have their 1900 from April 2013, sales or none (L. 20962-20979).
    if ((registros.contains("F500") || registros.contains("F510") || registros.contains("F550")
            || registros.contains("F560") || regimeCumulativo == "1" || regimeCumulativo == "2")
        && inicio >= "20130401" && !registros.contains("1900"))
        return QStringLiteral("regime consolidado sem 1900");
    return QString();
}
