#pragma once
// The figure checks a tax validator applies to SPED files, typed from the Guia Prático EFD ICMS/IPI
// and EFD-Contribuições, independent of the writers: every total is the sum of the printed lines
// it summarises, the assessment's balance is its debits less its credits, and the coded fields
// hold what their tables allow. Each check gives an empty text for a sound file, else its first
// fault. Money is compared in cents, as the lines print it.

#include <QByteArray>
#include <QByteArrayList>
#include <QMap>
#include <QRegularExpression>
#include <QSet>
#include <QString>
#include <algorithm>
#include <array>
#include <tuple>

namespace somas_sped {

// "1234,56" in cents; a malformed value is a fault of its own.
inline bool Centavos(const QByteArray& campo, qint64& centavos)
{
    static const QRegularExpression dinheiro(QStringLiteral("^-?[0-9]+,[0-9]{2}$"));
    if (!dinheiro.match(QString::fromLatin1(campo)).hasMatch())
        return false;
    QByteArray d = campo;
    d.remove(d.indexOf(','), 1);
    centavos = d.toLongLong();
    return true;
}

struct TLinhaSPED {
    int numero;
    QByteArrayList campos; // campos[0] is REG; campos[n] the layout's field n
};

inline QList<TLinhaSPED> LinhasSPED(const QByteArray& arquivo)
{
    QList<TLinhaSPED> linhas;
    int n = 0;
    for (QByteArray l : arquivo.split('\n')) {
        ++n;
        if (l.endsWith('\r'))
            l.chop(1);
        if (l.size() < 2 || !l.startsWith('|') || !l.endsWith('|'))
            continue;
        linhas.append({ n, l.mid(1, l.size() - 2).split('|') });
    }
    return linhas;
}

// One money field, or a fault naming it.
struct TLeitor {
    QString falha;
    qint64 operator()(const TLinhaSPED& l, int campo)
    {
        qint64 v = 0;
        if (falha.isEmpty() && !Centavos(l.campos.value(campo), v))
            falha = QStringLiteral("linha %1: %2 campo %3 \"%4\" não é valor com 2 decimais")
                        .arg(l.numero)
                        .arg(QString::fromLatin1(l.campos.value(0)))
                        .arg(campo)
                        .arg(QString::fromLatin1(l.campos.value(campo)));
        return v;
    }
};

inline QString Difere(const TLinhaSPED& l, const char* campo, qint64 impresso, qint64 soma, const char* linhas)
{
    return QStringLiteral("linha %1: %2 %3 = %4 centavos, a soma dos %5 é %6")
        .arg(l.numero)
        .arg(QString::fromLatin1(l.campos.value(0)), QLatin1String(campo))
        .arg(impresso)
        .arg(QLatin1String(linhas))
        .arg(soma);
}

// The side of the assessment a C190's ICMS falls on (Guia Prático, E110 fields 02 and 06): CFOP
// 5, 6, 7 and 1605 debit; 1, 2, 3 and 5605 credit; 5929 and 6929 neither. A summary without a CFOP
// of four digits (a fault the layout check reports) goes by its note's IND_OPER.
inline int LadoC190(const QByteArray& cfop, bool saida)
{
    static const QRegularExpression quatro(QStringLiteral("^[0-9]{4}$"));
    if (!quatro.match(QString::fromLatin1(cfop)).hasMatch())
        return saida ? 1 : -1;
    if (cfop == "1605")
        return 1;
    if (cfop == "5605")
        return -1;
    if (cfop == "5929" || cfop == "6929")
        return 0;
    return cfop.at(0) >= '5' ? 1 : -1;
}

// A CST_ICMS of the published table: the origin (0 to 8) and the situation.
inline bool CSTICMSPublicado(const QByteArray& cst)
{
    static const QRegularExpression tabela(QStringLiteral("^[0-8](00|10|20|30|40|41|50|51|60|70|90)$"));
    return tabela.match(QString::fromLatin1(cst)).hasMatch();
}

// A participant's or establishment's IE: digits only (SP's rural producer keeps its leading P).
inline bool IESemMascara(const QByteArray& ie)
{
    static const QRegularExpression digitos(QStringLiteral("^P?[0-9]*$"));
    return digitos.match(QString::fromLatin1(ie)).hasMatch();
}

// A C100 of a document that carries no values (Guia Prático, C100's exceptions): cancelled (02, 03),
// denied (04) or a number disused (05).
inline bool SituacaoSemValores(const QByteArray& codSit)
{
    return codSit == "02" || codSit == "03" || codSit == "04" || codSit == "05";
}

// The state of an IBGE municipality code (its first two digits).
inline QByteArray UFDoMunicipio(const QByteArray& codMun)
{
    static const QMap<QByteArray, QByteArray> ufs = { { "11", "RO" }, { "12", "AC" }, { "13", "AM" }, { "14", "RR" },
        { "15", "PA" }, { "16", "AP" }, { "17", "TO" }, { "21", "MA" }, { "22", "PI" }, { "23", "CE" }, { "24", "RN" },
        { "25", "PB" }, { "26", "PE" }, { "27", "AL" }, { "28", "SE" }, { "29", "BA" }, { "31", "MG" }, { "32", "ES" },
        { "33", "RJ" }, { "35", "SP" }, { "41", "PR" }, { "42", "SC" }, { "43", "RS" }, { "50", "MS" }, { "51", "MT" },
        { "52", "GO" }, { "53", "DF" } };
    return ufs.value(codMun.left(2));
}

// An access key's check digit (modulo 11, weights 2 to 9 from the right; 0 for a remainder of 0 or 1).
inline bool ChaveValida(const QByteArray& chave)
{
    if (chave.size() != 44 || !std::all_of(chave.cbegin(), chave.cend(), [](char c) { return c >= '0' && c <= '9'; }))
        return false;
    int soma = 0, peso = 2;
    for (int i = 42; i >= 0; --i) {
        soma += (chave.at(i) - '0') * peso;
        peso = peso == 9 ? 2 : peso + 1;
    }
    const int resto = soma % 11;
    return chave.at(43) - '0' == (resto < 2 ? 0 : 11 - resto);
}

// The registers that name an item of 0200 and a unit of 0190: the field of each (0 none).
struct TCampoItem {
    const char* reg;
    int item, unidade;
};

// Every item the registers name is in 0200, and every unit named, 0200's own among them, in 0190.
// A file whose block 0 lists neither unit nor item is a part built alone (block C or E by itself).
inline QString VerificaItensNomeados(const QList<TLinhaSPED>& linhas, std::initializer_list<TCampoItem> campos)
{
    QSet<QByteArray> itens, unidades;
    for (const TLinhaSPED& l : linhas) {
        if (l.campos.value(0) == "0200")
            itens.insert(l.campos.value(1));
        else if (l.campos.value(0) == "0190")
            unidades.insert(l.campos.value(1));
    }
    if (itens.isEmpty() && unidades.isEmpty())
        return QString();
    for (const TLinhaSPED& l : linhas) {
        const QByteArray& reg = l.campos.value(0);
        if (reg == "0200" && !l.campos.value(5).isEmpty() && !unidades.contains(l.campos.value(5)))
            return QStringLiteral("linha %1: 0200 do item %2 com a unidade %3, que nenhum 0190 tem")
                .arg(l.numero)
                .arg(QString::fromLatin1(l.campos.value(1)), QString::fromLatin1(l.campos.value(5)));
        for (const TCampoItem& c : campos) {
            if (reg != c.reg)
                continue;
            const QByteArray item = l.campos.value(c.item);
            if (!item.isEmpty() && !itens.contains(item))
                return QStringLiteral("linha %1: %2 nomeia o item %3, que nenhum 0200 tem")
                    .arg(l.numero)
                    .arg(QString::fromLatin1(reg), QString::fromLatin1(item));
            const QByteArray unidade = c.unidade > 0 ? l.campos.value(c.unidade) : QByteArray();
            if (!unidade.isEmpty() && !unidades.contains(unidade))
                return QStringLiteral("linha %1: %2 com a unidade %3, que nenhum 0190 tem")
                    .arg(l.numero)
                    .arg(QString::fromLatin1(reg), QString::fromLatin1(unidade));
        }
    }
    return QString();
}

// The end of the lines below line i: the registers of its group (C1xx below C100, E2xx below E210)
// with a greater code, until the next of its level or above.
inline int FimDosFilhos(const QList<TLinhaSPED>& linhas, int i)
{
    const QByteArray& reg = linhas[i].campos.value(0);
    int j = i + 1;
    while (j < linhas.size()) {
        const QByteArray& r = linhas[j].campos.value(0);
        if (r.left(2) != reg.left(2) || r <= reg)
            break;
        ++j;
    }
    return j;
}

} // namespace somas_sped

// EFD ICMS/IPI, the fiscal printer's reductions (C405 and what hangs from it):
// - the gross sale (VL_BRT) is the sum of the day's partial totalisers (C420) but the non-fiscal
//   operations and the surcharges (already inside the taxed ones); a printer's grand total (GT_FIN)
//   is the one of its reduction before plus the gross sale;
// - C460 of a cancelled coupon (COD_SIT 02) keeps only REG, COD_MOD, COD_SIT and NUM_DOC and has no
//   C470; any other C460 has its items (C470);
// - one C490 per CST, CFOP and rate in a reduction, and each one of a kind its C420s total (Tnnnn
//   at its rate, F for substitution, I exempt, N not taxed);
// - C490 of CST x30, x40, x41, x50 and x60 has VL_BC_ICMS and VL_ICMS 0; of x00 VL_BC_ICMS =
//   VL_OPR and VL_ICMS = VL_BC_ICMS x ALIQ_ICMS to the cent;
// - in every profile, a reduction with a taxed totaliser (Tnnnn) has its C490s, and each taxed
//   C420 is the sum of the VL_OPR of its rate's C490s.
inline QString VerificaCuponsEFD(const QByteArray& arquivo)
{
    using namespace somas_sped;
    const QList<TLinhaSPED> linhas = LinhasSPED(arquivo);
    TLeitor v;
    // A C490's totaliser kind, as C420 codes it.
    auto tipoC490 = [](const TLinhaSPED& c) -> QByteArray {
        const QByteArray t = c.campos.value(1).mid(1);
        if (t == "10" || t == "30" || t == "60" || t == "70")
            return "F";
        if (t == "40")
            return "I";
        if (t == "41" || t == "50")
            return "N";
        QByteArray aliq = c.campos.value(3);
        aliq.replace(",", "");
        return "T" + aliq.rightJustified(4, '0');
    };
    auto tipoC420 = [](const TLinhaSPED& c) -> QByteArray {
        static const QRegularExpression t(QStringLiteral("^[0-9]{2}T([0-9]{4})$"));
        static const QRegularExpression fin(QStringLiteral("^([FIN])[0-9]$"));
        const QString cod = QString::fromLatin1(c.campos.value(1));
        if (const auto m = t.match(cod); m.hasMatch())
            return "T" + m.captured(1).toLatin1();
        if (const auto m = fin.match(cod); m.hasMatch())
            return m.captured(1).toLatin1();
        return QByteArray();
    };
    qint64 grandeTotal = -1;
    for (int i = 0; i < linhas.size(); ++i) {
        const TLinhaSPED& l = linhas[i];
        if (l.campos.value(0) == "C400")
            grandeTotal = -1;
        if (l.campos.value(0) != "C405")
            continue;
        if (grandeTotal >= 0 && v(l, 5) != grandeTotal + v(l, 6) && v.falha.isEmpty())
            return QStringLiteral("linha %1: C405 GT_FIN %2, o da redução anterior %3 mais a venda bruta %4")
                .arg(l.numero)
                .arg(v(l, 5))
                .arg(grandeTotal)
                .arg(v(l, 6));
        grandeTotal = v(l, 5);
        qint64 somaC420 = 0;
        QSet<QByteArray> totalizadores;
        QSet<QByteArray> combinacoes;
        QMap<QByteArray, std::pair<qint64, int>> tributados; // a taxed totaliser's value and line
        QMap<QByteArray, qint64> resumosTributados;
        for (int j = i + 1; j < linhas.size(); ++j) {
            const TLinhaSPED& c = linhas[j];
            const QByteArray& r = c.campos.value(0);
            if (r == "C405" || r == "C400" || !r.startsWith("C4"))
                break;
            if (r == "C420") {
                if (v(c, 2) > 0)
                    totalizadores.insert(tipoC420(c));
                if (tipoC420(c).startsWith('T'))
                    tributados[tipoC420(c)] = { v(c, 2), c.numero };
                const QByteArray& cod = c.campos.value(1);
                if (cod != "OPNF" && cod != "AT" && cod != "AS")
                    somaC420 += v(c, 2);
            }
            if (r == "C460") {
                const bool temItens = j + 1 < linhas.size() && linhas[j + 1].campos.value(0) == "C470";
                if (c.campos.value(2) == "02") {
                    for (int k = 4; k <= 9; ++k)
                        if (!c.campos.value(k).isEmpty())
                            return QStringLiteral("linha %1: C460 cancelado com o campo %2 preenchido")
                                .arg(c.numero)
                                .arg(k);
                    if (temItens)
                        return QStringLiteral("linha %1: C460 cancelado com itens (C470)").arg(c.numero);
                } else if (!temItens)
                    return QStringLiteral("linha %1: C460 sem itens (C470)").arg(c.numero);
            }
            if (r == "C490") {
                const QByteArray chave = c.campos.value(1) + '|' + c.campos.value(2) + '|' + c.campos.value(3);
                if (combinacoes.contains(chave))
                    return QStringLiteral("linha %1: C490 repetido para CST, CFOP e alíquota").arg(c.numero);
                combinacoes.insert(chave);
                if (tipoC490(c).startsWith('T'))
                    resumosTributados[tipoC490(c)] += v(c, 4);
                if (!totalizadores.contains(tipoC490(c)))
                    return QStringLiteral("linha %1: C490 de um totalizador (%2) que a redução não tem")
                        .arg(c.numero)
                        .arg(QString::fromLatin1(tipoC490(c)));
                const QByteArray t = c.campos.value(1).mid(1);
                const qint64 opr = v(c, 4), base = v(c, 5), icms = v(c, 6), aliq = v(c, 3);
                if ((t == "30" || t == "40" || t == "41" || t == "50" || t == "60") && (base != 0 || icms != 0))
                    return QStringLiteral("linha %1: C490 de CST %2 com base ou ICMS")
                        .arg(c.numero)
                        .arg(QString::fromLatin1(c.campos.value(1)));
                if (t == "00" && (base != opr || icms != (base * aliq + 5000) / 10000))
                    return QStringLiteral("linha %1: C490 tributado com base ou ICMS fora do valor da operação")
                        .arg(c.numero);
            }
        }
        if (!v.falha.isEmpty())
            return v.falha;
        for (auto it = tributados.cbegin(); it != tributados.cend(); ++it) {
            if (it.value().first <= 0)
                continue;
            if (resumosTributados.isEmpty())
                return QStringLiteral("linha %1: C405 com totalizador tributado e nenhum C490").arg(l.numero);
            if (resumosTributados.value(it.key()) != it.value().first)
                return QStringLiteral("linha %1: C420 %2 = %3 centavos, a soma dos C490 dessa alíquota é %4")
                    .arg(it.value().second)
                    .arg(QString::fromLatin1(it.key()))
                    .arg(it.value().first)
                    .arg(resumosTributados.value(it.key()));
        }
        if (v(l, 6) != somaC420)
            return Difere(l, "VL_BRT", v(l, 6), somaC420, "C420 (sem OPNF e acréscimos)");
    }
    return v.falha;
}

// EFD ICMS/IPI, the day's manual consumer notes (C300, profile B): C300's VL_DOC is the sum of its
// C321s' VL_ITEM, and a C320 has one C321 per item code.
inline QString VerificaNotasConsumidorEFD(const QByteArray& arquivo)
{
    using namespace somas_sped;
    const QList<TLinhaSPED> linhas = LinhasSPED(arquivo);
    TLeitor v;
    for (int i = 0; i < linhas.size(); ++i) {
        const TLinhaSPED& l = linhas[i];
        if (l.campos.value(0) != "C300")
            continue;
        qint64 soma = 0;
        QSet<QByteArray> itens;
        for (int j = i + 1; j < linhas.size(); ++j) {
            const TLinhaSPED& c = linhas[j];
            const QByteArray& r = c.campos.value(0);
            if (r == "C320")
                itens.clear();
            else if (r == "C321") {
                if (itens.contains(c.campos.value(1)))
                    return QStringLiteral("linha %1: dois C321 do item %2 no mesmo C320")
                        .arg(c.numero)
                        .arg(QString::fromLatin1(c.campos.value(1)));
                itens.insert(c.campos.value(1));
                soma += v(c, 4);
            } else if (r != "C310")
                break;
        }
        if (v(l, 7) != soma && v.falha.isEmpty())
            return Difere(l, "VL_DOC", v(l, 7), soma, "C321");
        if (!v.falha.isEmpty())
            return v.falha;
    }
    return v.falha;
}

// EFD ICMS/IPI, the guide's rules for the documents of C100: a cancelled, denied or disused one
// (COD_SIT 02 to 05) fills only REG, IND_OPER, IND_EMIT, COD_MOD, COD_SIT, SER, NUM_DOC and CHV_NFE
// (the key required for models 55 and 65) and has no register below it; a regular one's summaries
// (C190) and items (C170) carry CFOPs of its direction: 1, 2 or 3 on an entry (IND_OPER 0), 5, 6 or
// 7 on an exit (IND_OPER 1).
inline QString VerificaDocumentosC100(const QByteArray& arquivo)
{
    using namespace somas_sped;
    const QList<TLinhaSPED> linhas = LinhasSPED(arquivo);
    for (int i = 0; i < linhas.size(); ++i) {
        const TLinhaSPED& l = linhas[i];
        if (l.campos.value(0) != "C100")
            continue;
        const int fim = FimDosFilhos(linhas, i);
        if (SituacaoSemValores(l.campos.value(5))) {
            for (int campo = 1; campo < l.campos.size(); ++campo) {
                const bool mantido = campo == 1 || campo == 2 || (campo >= 4 && campo <= 8);
                if (!mantido && !l.campos.value(campo).isEmpty())
                    return QStringLiteral("linha %1: C100 de COD_SIT %2 com o campo %3 preenchido (\"%4\")")
                        .arg(l.numero)
                        .arg(QString::fromLatin1(l.campos.value(5)))
                        .arg(campo)
                        .arg(QString::fromLatin1(l.campos.value(campo)));
            }
            const QByteArray modelo = l.campos.value(4);
            if ((modelo == "55" || modelo == "65") && l.campos.value(8).size() != 44)
                return QStringLiteral("linha %1: C100 de COD_SIT %2 sem a chave")
                    .arg(l.numero)
                    .arg(QString::fromLatin1(l.campos.value(5)));
            if (fim > i + 1)
                return QStringLiteral("linha %1: C100 de COD_SIT %2 com o registro %3 abaixo dele")
                    .arg(l.numero)
                    .arg(QString::fromLatin1(l.campos.value(5)), QString::fromLatin1(linhas[i + 1].campos.value(0)));
            continue;
        }
        const bool saida = l.campos.value(1) == "1";
        for (int j = i + 1; j < fim; ++j) {
            const QByteArray& r = linhas[j].campos.value(0);
            const QByteArray cfop = r == "C190" ? linhas[j].campos.value(2)
                : r == "C170"                   ? linhas[j].campos.value(10)
                                                : QByteArray();
            if (cfop.isEmpty())
                continue;
            const char d = cfop.at(0);
            if (saida ? !(d >= '5' && d <= '7') : !(d >= '1' && d <= '3'))
                return QStringLiteral("linha %1: %2 CFOP %3 num documento de IND_OPER %4")
                    .arg(linhas[j].numero)
                    .arg(QString::fromLatin1(r), QString::fromLatin1(cfop), QString::fromLatin1(l.campos.value(1)));
        }
    }
    return QString();
}

// EFD ICMS/IPI, the CFOP the guide makes obligatory: four digits in C170, C190, C320, C390, C470,
// C490 and E510.
inline QString VerificaCFOPsEFD(const QByteArray& arquivo)
{
    using namespace somas_sped;
    static const QRegularExpression quatro(QStringLiteral("^[0-9]{4}$"));
    static const QMap<QByteArray, int> camposCFOP
        = { { "C170", 10 }, { "C190", 2 }, { "C320", 2 }, { "C390", 2 }, { "C470", 7 }, { "C490", 2 }, { "E510", 1 } };
    for (const TLinhaSPED& l : LinhasSPED(arquivo)) {
        const QByteArray& reg = l.campos.value(0);
        if (camposCFOP.contains(reg) && !quatro.match(QString::fromLatin1(l.campos.value(camposCFOP[reg]))).hasMatch())
            return QStringLiteral("linha %1: %2 CFOP \"%3\" não tem 4 dígitos")
                .arg(l.numero)
                .arg(QString::fromLatin1(reg), QString::fromLatin1(l.campos.value(camposCFOP[reg])));
    }
    return QString();
}

// EFD ICMS/IPI, the ST assessment per state (E200/E210, Guia Prático): VL_RETENCAO_ST (08) is the ST
// of the summaries (C190) of CFOP 5 and 6, VL_DEVOL_ST (04) that of the returns (1410, 1411, 1414,
// 1415, 1660 to 1662 and their 2xxx), VL_RESSARC_ST (05) that of 1603 and 2603, VL_OUT_CRED_ST (06)
// that of the other CFOPs 1 and 2, each for the state of the document's participant (the file's
// own without one); a state whose C190s sum any ST above 0 has its E200. VL_SLD_DEV_ANT_ST (11) = (08 + 09 + 10) - (03
// + 04 + 05 + 06 + 07) when positive, else VL_SLD_CRED_ST_TRANSPORTAR (14) that difference reversed; VL_ICMS_RECOL_ST
// (13) = 11 - 12; the obligations (E250) add up to 13 + DEB_ESP_ST (15).
inline QString VerificaApuracaoST(const QByteArray& arquivo)
{
    using namespace somas_sped;
    const QList<TLinhaSPED> linhas = LinhasSPED(arquivo);
    TLeitor v;
    QByteArray ufPropria;
    QMap<QByteArray, QByteArray> ufParticipante;
    // Per state: retained, returned, refunded, other entries; and all of its ST.
    QMap<QByteArray, std::array<qint64, 4>> somas;
    QMap<QByteArray, qint64> totalST;
    static const QSet<QByteArray> devolucoes = { "1410", "1411", "1414", "1415", "1660", "1661", "1662", "2410", "2411",
        "2414", "2415", "2660", "2661", "2662" };
    QByteArray ufDocumento;
    for (const TLinhaSPED& l : linhas) {
        const QByteArray& reg = l.campos.value(0);
        if (reg == "0000")
            ufPropria = l.campos.value(8);
        else if (reg == "0150")
            ufParticipante[l.campos.value(1)] = UFDoMunicipio(l.campos.value(7));
        else if (reg == "C100")
            ufDocumento = l.campos.value(3).isEmpty() ? ufPropria : ufParticipante.value(l.campos.value(3));
        else if (reg == "C190") {
            const QByteArray cfop = l.campos.value(2);
            const int lado = cfop.startsWith('5') || cfop.startsWith('6') ? 0
                : devolucoes.contains(cfop)                               ? 1
                : cfop == "1603" || cfop == "2603"                        ? 2
                : cfop.startsWith('1') || cfop.startsWith('2')            ? 3
                                                                          : -1;
            const qint64 st = v(l, 8);
            if (lado >= 0 && st != 0)
                somas[ufDocumento][size_t(lado)] += st;
            totalST[ufDocumento] += st;
        }
    }
    if (!v.falha.isEmpty())
        return v.falha;
    QSet<QByteArray> apurados;
    for (int i = 0; i < linhas.size(); ++i) {
        const TLinhaSPED& l = linhas[i];
        if (l.campos.value(0) != "E210")
            continue;
        QByteArray uf;
        for (int j = i - 1; j >= 0 && uf.isEmpty(); --j)
            if (linhas[j].campos.value(0) == "E200")
                uf = linhas[j].campos.value(1);
        apurados.insert(uf);
        const std::array<qint64, 4> s = somas.value(uf, std::array<qint64, 4> {});
        // l.campos[n] is the guide's field n + 1.
        const std::pair<int, const char*> campos[]
            = { { 7, "VL_RETENCAO_ST" }, { 3, "VL_DEVOL_ST" }, { 4, "VL_RESSARC_ST" }, { 5, "VL_OUT_CRED_ST" } };
        for (size_t k = 0; k < 4; ++k)
            if (v(l, campos[k].first) != s[k] && v.falha.isEmpty())
                return Difere(l, campos[k].second, v(l, campos[k].first), s[k], "VL_ICMS_ST dos C190 do estado");
        const qint64 saldo = v(l, 7) + v(l, 8) + v(l, 9) - v(l, 2) - v(l, 3) - v(l, 4) - v(l, 5) - v(l, 6);
        if (v(l, 10) != (saldo > 0 ? saldo : 0) || v(l, 13) != (saldo < 0 ? -saldo : 0))
            return QStringLiteral("linha %1: E210 saldo devedor %2 e credor %3, a expressão do guia dá %4")
                .arg(l.numero)
                .arg(v(l, 10))
                .arg(v(l, 13))
                .arg(saldo);
        if (v(l, 12) != v(l, 10) - v(l, 11))
            return QStringLiteral("linha %1: E210 VL_ICMS_RECOL_ST não é o saldo devedor menos as deduções")
                .arg(l.numero);
        qint64 obrigacoes = 0;
        for (int j = i + 1; j < FimDosFilhos(linhas, i); ++j)
            if (linhas[j].campos.value(0) == "E250")
                obrigacoes += v(linhas[j], 2);
        if (obrigacoes != v(l, 12) + v(l, 14) && v.falha.isEmpty())
            return Difere(l, "VL_ICMS_RECOL_ST + DEB_ESP_ST", v(l, 12) + v(l, 14), obrigacoes, "E250");
        if (!v.falha.isEmpty())
            return v.falha;
    }
    // A file with its assessment (E100) has a state's E200 for every state with ST.
    const bool apuracao
        = std::any_of(linhas.cbegin(), linhas.cend(), [](const TLinhaSPED& l) { return l.campos.value(0) == "E100"; });
    for (auto it = totalST.cbegin(); it != totalST.cend() && apuracao; ++it)
        if (!apurados.contains(it.key()) && it.value() > 0)
            return QStringLiteral("o estado \"%1\" tem ST nos C190 e nenhum E200/E210")
                .arg(QString::fromLatin1(it.key()));
    return v.falha;
}

// EFD ICMS/IPI, the guide's rules on what a document, an item and an obligation carry:
// - every item C170, C321, C370, C425, C470 and H010 name is in 0200, every unit they and 0200
//   name in 0190;
// - C100 of an NF-e or NFC-e (COD_MOD 55, 65) has a SER of three digits and a key whose check
//   digit holds; an NFC-e's C100 leaves COD_PART, VL_BC_ICMS_ST, VL_ICMS_ST, VL_IPI, VL_PIS,
//   VL_COFINS, VL_PIS_ST and VL_COFINS_ST empty (its exception 9);
// - on an exit (IND_OPER 1) only CST x10, x30 and x70 carry ICMS-ST (C170, C190);
// - E116 and E250 name their revenue code (COD_REC); MES_REF is there from layout 004 on.
inline QString VerificaDocumentosEObrigacoesEFD(const QByteArray& arquivo)
{
    using namespace somas_sped;
    const QList<TLinhaSPED> linhas = LinhasSPED(arquivo);
    if (const QString falha = VerificaItensNomeados(linhas,
            { { "C170", 2, 5 }, { "C321", 1, 3 }, { "C370", 2, 4 }, { "C425", 1, 3 }, { "C470", 1, 4 },
                { "H010", 1, 2 } });
        !falha.isEmpty())
        return falha;
    static const QRegularExpression tresDigitos(QStringLiteral("^[0-9]{3}$"));
    const int leiaute = linhas.isEmpty() ? 0 : linhas.first().campos.value(1).toInt();
    bool saida = false;
    for (const TLinhaSPED& l : linhas) {
        const QByteArray& reg = l.campos.value(0);
        if (reg == "C100") {
            saida = l.campos.value(1) == "1";
            const QByteArray modelo = l.campos.value(4);
            if (modelo != "55" && modelo != "65")
                continue;
            if (!tresDigitos.match(QString::fromLatin1(l.campos.value(6))).hasMatch())
                return QStringLiteral("linha %1: C100 de modelo %2 com SER \"%3\", não de três dígitos")
                    .arg(l.numero)
                    .arg(QString::fromLatin1(modelo), QString::fromLatin1(l.campos.value(6)));
            if (!ChaveValida(l.campos.value(8)))
                return QStringLiteral("linha %1: C100 com a chave \"%2\", de dígito verificador errado")
                    .arg(l.numero)
                    .arg(QString::fromLatin1(l.campos.value(8)));
            if (modelo == "65" && !SituacaoSemValores(l.campos.value(5)))
                for (int campo : { 3, 22, 23, 24, 25, 26, 27, 28 })
                    if (!l.campos.value(campo).isEmpty())
                        return QStringLiteral("linha %1: C100 de NFC-e com o campo %2 preenchido (\"%3\")")
                            .arg(l.numero)
                            .arg(campo + 1)
                            .arg(QString::fromLatin1(l.campos.value(campo)));
        }
        if ((reg == "C170" || reg == "C190") && saida) {
            const QByteArray cst = l.campos.value(reg == "C170" ? 9 : 1).mid(1);
            const bool comST = cst == "10" || cst == "30" || cst == "70";
            // VL_BC_ICMS_ST, ALIQ_ST and VL_ICMS_ST of C170; VL_BC_ICMS_ST and VL_ICMS_ST of C190.
            static const QList<int> camposC170 = { 15, 16, 17 }, camposC190 = { 7, 8 };
            for (int campo : reg == "C170" ? camposC170 : camposC190) {
                qint64 valor = 0;
                if (!comST && Centavos(l.campos.value(campo), valor) && valor != 0)
                    return QStringLiteral("linha %1: %2 de saída de CST %3 com ICMS-ST no campo %4")
                        .arg(l.numero)
                        .arg(QString::fromLatin1(reg), QString::fromLatin1(l.campos.value(reg == "C170" ? 9 : 1)))
                        .arg(campo + 1);
            }
        }
        if (reg == "E116" || reg == "E250") {
            if (l.campos.value(4).trimmed().isEmpty())
                return QStringLiteral("linha %1: %2 sem COD_REC").arg(l.numero).arg(QString::fromLatin1(reg));
            if ((leiaute >= 4) != !l.campos.value(9).isEmpty())
                return QStringLiteral("linha %1: %2 com MES_REF \"%3\" no leiaute %4")
                    .arg(l.numero)
                    .arg(QString::fromLatin1(reg), QString::fromLatin1(l.campos.value(9)))
                    .arg(leiaute, 3, 10, QLatin1Char('0'));
        }
    }
    return QString();
}

// EFD ICMS/IPI, the CF-e SAT (model 59; Guia Prático C800 to C890 and the table of registers per
// profile):
// - C800 and C850 only in profile A, C860 and C890 only in B and C; a CF-e is never a C100;
// - C800: COD_MOD 59, COD_SIT 00 to 03, CHV_CFE 44 digits of model 59 holding NR_SAT (digits 23
//   to 31) and NUM_CFE (32 to 37); no two with the same COD_SIT, NUM_CFE, NR_SAT and DT_DOC;
//   cancelled (02, 03) only REG, COD_MOD, COD_SIT, NUM_CFE, NR_SAT and CHV_CFE, without C850;
//   otherwise at least one C850, VL_CFE = their VL_OPR and VL_ICMS = their VL_ICMS;
// - C850 and C890: CFOP of an exit within the state (5...); CST x40, x41, x50, x60 (and x30) with
//   base, rate and ICMS 0, x00 with each above 0; a base above 0 is VL_OPR;
// - C860: COD_MOD 59, DOC_INI <= DOC_FIM, one per device and day; one C890 per device, day, CST,
//   CFOP and rate.
inline QString VerificaCFeEFD(const QByteArray& arquivo)
{
    using namespace somas_sped;
    const QList<TLinhaSPED> linhas = LinhasSPED(arquivo);
    TLeitor v;
    QByteArray perfil;
    QSet<QByteArray> documentos, dias, resumosDia;
    QByteArray diaAtual;
    auto resumo = [&](const TLinhaSPED& c) -> QString {
        if (!c.campos.value(2).startsWith('5') || c.campos.value(2).size() != 4)
            return QStringLiteral("linha %1: %2 com CFOP %3, não de saída no estado")
                .arg(c.numero)
                .arg(QString::fromLatin1(c.campos.value(0)), QString::fromLatin1(c.campos.value(2)));
        const QByteArray cauda = c.campos.value(1).right(2);
        const qint64 aliq = v(c, 3), opr = v(c, 4), base = v(c, 5), icms = v(c, 6);
        if (QByteArrayList { "30", "40", "41", "50", "60" }.contains(cauda) && (aliq || base || icms))
            return QStringLiteral("linha %1: %2 de CST %3 com base, alíquota ou ICMS")
                .arg(c.numero)
                .arg(QString::fromLatin1(c.campos.value(0)), QString::fromLatin1(c.campos.value(1)));
        if (cauda == "00" && (aliq <= 0 || base <= 0 || icms <= 0))
            return QStringLiteral("linha %1: %2 de CST %3 sem base, alíquota ou ICMS")
                .arg(c.numero)
                .arg(QString::fromLatin1(c.campos.value(0)), QString::fromLatin1(c.campos.value(1)));
        if (base > 0 && base != opr)
            return QStringLiteral("linha %1: %2 com base %3 diferente do valor da operação %4")
                .arg(c.numero)
                .arg(QString::fromLatin1(c.campos.value(0)))
                .arg(base)
                .arg(opr);
        return QString();
    };
    for (int i = 0; i < linhas.size(); ++i) {
        const TLinhaSPED& l = linhas[i];
        const QByteArray& reg = l.campos.value(0);
        if (reg == "0000")
            perfil = l.campos.value(13);
        if (reg == "C100" && l.campos.value(4) == "59")
            return QStringLiteral("linha %1: CF-e (modelo 59) em C100").arg(l.numero);
        if ((reg == "C800" || reg == "C850") && perfil != "A")
            return QStringLiteral("linha %1: %2 no perfil %3")
                .arg(l.numero)
                .arg(QString::fromLatin1(reg), QString::fromLatin1(perfil));
        if ((reg == "C860" || reg == "C890") && perfil == "A")
            return QStringLiteral("linha %1: %2 no perfil A").arg(l.numero).arg(QString::fromLatin1(reg));
        if (reg == "C850" || reg == "C890")
            if (const QString f = resumo(l); !f.isEmpty())
                return f;
        if (reg == "C800") {
            const QByteArray sit = l.campos.value(2);
            const QByteArray chave = l.campos.value(10);
            if (l.campos.value(1) != "59")
                return QStringLiteral("linha %1: C800 de modelo %2")
                    .arg(l.numero)
                    .arg(QString::fromLatin1(l.campos.value(1)));
            if (!QByteArrayList { "00", "01", "02", "03" }.contains(sit))
                return QStringLiteral("linha %1: C800 COD_SIT %2").arg(l.numero).arg(QString::fromLatin1(sit));
            static const QRegularExpression chave59(QStringLiteral("^[0-9]{20}59[0-9]{22}$"));
            if (!chave59.match(QString::fromLatin1(chave)).hasMatch())
                return QStringLiteral("linha %1: C800 CHV_CFE \"%2\" não é chave de CF-e")
                    .arg(l.numero)
                    .arg(QString::fromLatin1(chave));
            if (l.campos.value(9) != chave.mid(22, 9) || l.campos.value(3).toLongLong() != chave.mid(31, 6).toLongLong()
                || l.campos.value(3).isEmpty())
                return QStringLiteral("linha %1: C800 NR_SAT e NUM_CFE não são os da chave").arg(l.numero);
            const QByteArray doc = sit + '|' + l.campos.value(3) + '|' + l.campos.value(9) + '|' + l.campos.value(4);
            if (documentos.contains(doc))
                return QStringLiteral("linha %1: C800 repetido (COD_SIT, NUM_CFE, NR_SAT, DT_DOC)").arg(l.numero);
            documentos.insert(doc);
            qint64 opr = 0, icms = 0;
            int filhos = 0;
            const int fim = FimDosFilhos(linhas, i);
            for (int j = i + 1; j < fim; ++j)
                if (linhas[j].campos.value(0) == "C850") {
                    ++filhos;
                    opr += v(linhas[j], 4);
                    icms += v(linhas[j], 6);
                }
            if (sit == "02" || sit == "03") {
                for (int k : { 4, 5, 6, 7, 8, 11, 12, 13, 14, 15, 16 })
                    if (!l.campos.value(k).isEmpty())
                        return QStringLiteral("linha %1: C800 cancelado com o campo %2 preenchido")
                            .arg(l.numero)
                            .arg(k);
                if (filhos > 0)
                    return QStringLiteral("linha %1: C800 cancelado com C850").arg(l.numero);
                continue;
            }
            if (filhos == 0)
                return QStringLiteral("linha %1: C800 sem C850").arg(l.numero);
            if (v(l, 5) != opr && v.falha.isEmpty())
                return Difere(l, "VL_CFE", v(l, 5), opr, "C850 (VL_OPR)");
            if (v(l, 14) != icms && v.falha.isEmpty())
                return Difere(l, "VL_ICMS", v(l, 14), icms, "C850");
        }
        if (reg == "C860") {
            if (l.campos.value(1) != "59")
                return QStringLiteral("linha %1: C860 de modelo %2")
                    .arg(l.numero)
                    .arg(QString::fromLatin1(l.campos.value(1)));
            if (l.campos.value(4).isEmpty() || l.campos.value(4).toLongLong() > l.campos.value(5).toLongLong())
                return QStringLiteral("linha %1: C860 com DOC_INI depois de DOC_FIM").arg(l.numero);
            diaAtual = l.campos.value(2) + '|' + l.campos.value(3);
            if (dias.contains(diaAtual))
                return QStringLiteral("linha %1: C860 repetido para o SAT e o dia").arg(l.numero);
            dias.insert(diaAtual);
        }
        if (reg == "C890") {
            const QByteArray chave
                = diaAtual + '|' + l.campos.value(1) + '|' + l.campos.value(2) + '|' + l.campos.value(3);
            if (resumosDia.contains(chave))
                return QStringLiteral("linha %1: C890 repetido para o dia, SAT, CST, CFOP e alíquota").arg(l.numero);
            resumosDia.insert(chave);
        }
        if (!v.falha.isEmpty())
            return v.falha;
    }
    return v.falha;
}

// EFD ICMS/IPI: C100 = its C190s (base, ICMS, ST base, ST, IPI); C300 = its C320s and C350 = its
// C390s (operation value); each C490 = its reduction's C470s of the same CST, CFOP and rate (where
// the coupons are listed, profile A);
// E110's debits and credits = the summaries' ICMS by side (C190 by CFOP, C320, C390 and C490
// debits; C850 and C890), its balance = debits - credits (what is due, or the credit carried), E116 = what is
// due; E520 = the E510s by CFOP side; H005 = its H010s; every C170/C190 CST_ICMS in the table and
// every 0150 IE without mask. The documents' rules (VerificaDocumentosC100), the required CFOPs
// (VerificaCFOPsEFD) and the ST assessment (VerificaApuracaoST) come first.
inline QString VerificaSomasEFD(const QByteArray& arquivo)
{
    using namespace somas_sped;
    for (auto regras :
        { VerificaDocumentosC100, VerificaCFOPsEFD, VerificaDocumentosEObrigacoesEFD, VerificaApuracaoST })
        if (const QString falha = regras(arquivo); !falha.isEmpty())
            return falha;
    const QList<TLinhaSPED> linhas = LinhasSPED(arquivo);
    TLeitor v;
    qint64 debitos = 0, creditos = 0, debitosIPI = 0, creditosIPI = 0;
    for (int i = 0; i < linhas.size(); ++i) {
        const TLinhaSPED& l = linhas[i];
        const QByteArray& reg = l.campos.value(0);
        auto filhos = [&](const char* filho, auto soma) {
            for (int j = i + 1; j < linhas.size(); ++j) {
                const QByteArray& r = linhas[j].campos.value(0);
                if (r == filho)
                    soma(linhas[j]);
                else if (r.at(0) != reg.at(0) || r <= reg)
                    break; // the next record of its level or above
            }
        };
        if (reg == "0150" && !IESemMascara(l.campos.value(6)))
            return QStringLiteral("linha %1: 0150 IE \"%2\" com máscara")
                .arg(l.numero)
                .arg(QString::fromLatin1(l.campos.value(6)));
        if ((reg == "C170" && !l.campos.value(9).isEmpty() && !CSTICMSPublicado(l.campos.value(9)))
            || (reg == "C190" && !CSTICMSPublicado(l.campos.value(1))))
            return QStringLiteral("linha %1: %2 CST_ICMS fora da tabela").arg(l.numero).arg(QString::fromLatin1(reg));
        if (reg == "C100" && !SituacaoSemValores(l.campos.value(5))) {
            const bool saida = l.campos.value(1) == "1";
            qint64 soma[5] = {};
            filhos("C190", [&](const TLinhaSPED& c) {
                const int campos[] = { 5, 6, 7, 8, 10 };
                for (int k = 0; k < 5; ++k)
                    soma[k] += v(c, campos[k]);
                const int lado = LadoC190(c.campos.value(2), saida);
                if (lado > 0)
                    debitos += v(c, 6);
                else if (lado < 0)
                    creditos += v(c, 6);
            });
            const std::pair<int, const char*> campos[] = { { 20, "VL_BC_ICMS" }, { 21, "VL_ICMS" },
                { 22, "VL_BC_ICMS_ST" }, { 23, "VL_ICMS_ST" }, { 24, "VL_IPI" } };
            // An NFC-e leaves its ST and IPI empty (their summaries' are 0).
            const int somados = l.campos.value(4) == "65" ? 2 : 5;
            for (int k = 0; k < somados; ++k)
                if (v(l, campos[k].first) != soma[k] && v.falha.isEmpty())
                    return Difere(l, campos[k].second, v(l, campos[k].first), soma[k], "C190");
        }
        if (reg == "C300" || reg == "C350") {
            const char* filho = reg == "C300" ? "C320" : "C390";
            qint64 soma = 0;
            filhos(filho, [&](const TLinhaSPED& c) {
                soma += v(c, 4);
                debitos += v(c, 6);
            });
            if (v(l, 7) != soma && v.falha.isEmpty()) // VL_DOC of both
                return Difere(l, "VL_DOC", v(l, 7), soma, filho);
        }
        if (reg == "C405") {
            QMap<std::tuple<QByteArray, QByteArray, QByteArray>, qint64> itens;
            filhos("C470", [&](const TLinhaSPED& c) {
                itens[{ c.campos.value(6), c.campos.value(7), c.campos.value(8) }] += v(c, 5);
            });
            QMap<std::tuple<QByteArray, QByteArray, QByteArray>, qint64> resumos;
            filhos("C490", [&](const TLinhaSPED& c) {
                resumos[{ c.campos.value(1), c.campos.value(2), c.campos.value(3) }] = v(c, 4);
                debitos += v(c, 6);
            });
            // Profile A lists the coupons (C460) whose items the summaries add up; B and C do not.
            bool cupons = false;
            filhos("C460", [&](const TLinhaSPED&) { cupons = true; });
            if (cupons && itens != resumos)
                return QStringLiteral("linha %1: os C490 do dia não são as somas dos seus C470").arg(l.numero);
        }
        // A CF-e is an exit within the state: its ICMS a debit.
        if (reg == "C850" || reg == "C890")
            debitos += v(l, 6);
        if (reg == "E510")
            (LadoC190(l.campos.value(1), true) > 0 ? debitosIPI : creditosIPI) += v(l, 5);
        if (reg == "E110") {
            if (v(l, 1) != debitos)
                return Difere(
                    l, "VL_TOT_DEBITOS", v(l, 1), debitos, "resumos de saída (C190, C320, C390, C490, C850, C890)");
            if (v(l, 5) != creditos)
                return Difere(l, "VL_TOT_CREDITOS", v(l, 5), creditos, "resumos de entrada (C190)");
            const qint64 saldo
                = v(l, 1) + v(l, 2) + v(l, 3) + v(l, 4) - v(l, 5) - v(l, 6) - v(l, 7) - v(l, 8) - v(l, 9);
            if (v(l, 10) != (saldo > 0 ? saldo : 0) || v(l, 13) != (saldo < 0 ? -saldo : 0))
                return QStringLiteral("linha %1: E110 saldo apurado %2 e credor %3, débitos menos créditos dão %4")
                    .arg(l.numero)
                    .arg(v(l, 10))
                    .arg(v(l, 13))
                    .arg(saldo);
            if (v(l, 12) != v(l, 10) - v(l, 11))
                return QStringLiteral("linha %1: E110 ICMS a recolher não é o saldo menos as deduções").arg(l.numero);
            qint64 obrigacoes = 0;
            filhos("E116", [&](const TLinhaSPED& c) { obrigacoes += v(c, 2); });
            if (obrigacoes != v(l, 12) + v(l, 14))
                return Difere(l, "VL_ICMS_RECOLHER + DEB_ESP", v(l, 12) + v(l, 14), obrigacoes, "E116");
        }
        if (reg == "E520") {
            if (v(l, 2) != debitosIPI || v(l, 3) != creditosIPI)
                return QStringLiteral("linha %1: E520 não soma os E510 impressos").arg(l.numero);
            const qint64 saldo = v(l, 2) + v(l, 4) - v(l, 1) - v(l, 3) - v(l, 5);
            if (v(l, 6) != (saldo < 0 ? -saldo : 0) || v(l, 7) != (saldo > 0 ? saldo : 0))
                return QStringLiteral("linha %1: E520 saldo errado").arg(l.numero);
        }
        if (reg == "H005") {
            qint64 soma = 0;
            filhos("H010", [&](const TLinhaSPED& c) { soma += v(c, 5); });
            if (v(l, 2) != soma && v.falha.isEmpty())
                return Difere(l, "VL_INV", v(l, 2), soma, "H010");
        }
        if (!v.falha.isEmpty())
            return v.falha;
    }
    if (!v.falha.isEmpty())
        return v.falha;
    for (auto regras : { VerificaCuponsEFD, VerificaNotasConsumidorEFD, VerificaCFeEFD })
        if (const QString falha = regras(arquivo); !falha.isEmpty())
            return falha;
    return QString();
}

namespace somas_sped {

// EFD-Contribuições 0000: the special situation against the period (see below).
inline QString SituacaoEspecialContribuicoes(const TLinhaSPED& l)
{
    const QByteArray sit = l.campos.value(3);
    const QByteArray ini = l.campos.value(5), fin = l.campos.value(6);
    const auto falha = [&](const char* texto) {
        return QStringLiteral("linha %1: 0000 de %2 a %3 com IND_SIT_ESP \"%4\": %5")
            .arg(l.numero)
            .arg(
                QString::fromLatin1(ini), QString::fromLatin1(fin), QString::fromLatin1(sit), QString::fromUtf8(texto));
    };
    const bool fimPermitido = sit.size() == 1 && sit.at(0) >= '1' && sit.at(0) <= '4';
    if (!sit.isEmpty() && sit != "0" && !fimPermitido)
        return falha("código fora da tabela");
    if (ini.size() != 8 || fin.size() != 8 || ini.mid(2) != fin.mid(2))
        return falha("datas fora de um mesmo mês");
    const int ano = fin.mid(4).toInt(), mes = fin.mid(2, 2).toInt();
    static const int dias[] = { 31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31 };
    const bool bissexto = ano % 4 == 0 && (ano % 100 != 0 || ano % 400 == 0);
    const int ultimo = mes == 2 && bissexto ? 29 : dias[std::clamp(mes, 1, 12) - 1];
    if (ini.left(2) != "01" && sit != "0")
        return falha("DT_INI depois do primeiro dia do mês só na abertura (0)");
    if (fin.left(2).toInt() != ultimo && !fimPermitido)
        return falha("DT_FIN antes do último dia do mês só no encerramento, fusão, cisão ou incorporação (1 a 4)");
    return QString();
}

} // namespace somas_sped

// EFD-Contribuições: 0140 and 0150 IE without mask; C170's CST_ICMS empty or in the table; every
// CFOP empty or four digits (C170, C181, C185, C191, C195, C491, C495, F500 to F560, 1900); C180 =
// its C181s and C190 = its C191s (VL_TOT_ITEM); every item C170, C180, C190, C491, C495 and F525
// name in 0200, every unit C170 and 0200 name in 0190; a C100's access key with its check digit.
// The header's special situation against its period (Guia Prático, 0000): IND_SIT_ESP empty or 0 to
// 4; DT_INI the month's first day except for an opening (0), DT_FIN its last day except for a
// split, merger, incorporation or closure (1 to 4), both in one month. F500 to F560 and 1900
// consolidate the same documents' revenue: where the file has both, their totals agree (a note
// counted in one and not the other, a denied one among them, shows).
inline QString VerificaSomasContribuicoes(const QByteArray& arquivo)
{
    using namespace somas_sped;
    static const QRegularExpression cfopValido(QStringLiteral("^([0-9]{4})?$"));
    static const QMap<QByteArray, int> camposCFOP
        = { { "C170", 10 }, { "C181", 2 }, { "C185", 2 }, { "C191", 3 }, { "C195", 3 }, { "C491", 3 }, { "C495", 3 },
              { "F500", 13 }, { "F510", 13 }, { "F550", 13 }, { "F560", 13 }, { "1900", 10 } };
    const QList<TLinhaSPED> linhas = LinhasSPED(arquivo);
    if (const QString falha = VerificaItensNomeados(linhas,
            { { "C170", 2, 5 }, { "C180", 4, 0 }, { "C190", 4, 0 }, { "C491", 1, 0 }, { "C495", 1, 0 },
                { "F525", 5, 0 } });
        !falha.isEmpty())
        return falha;
    for (const TLinhaSPED& l : linhas)
        if (l.campos.value(0) == "C100" && !l.campos.value(8).isEmpty() && !ChaveValida(l.campos.value(8)))
            return QStringLiteral("linha %1: C100 com a chave \"%2\", de dígito verificador errado")
                .arg(l.numero)
                .arg(QString::fromLatin1(l.campos.value(8)));
    TLeitor v;
    qint64 receitaF = 0, receita1900 = 0;
    bool temF = false, tem1900 = false;
    for (int i = 0; i < linhas.size(); ++i) {
        const TLinhaSPED& l = linhas[i];
        const QByteArray& reg = l.campos.value(0);
        if (reg == "0000") {
            if (const QString falha = SituacaoEspecialContribuicoes(l); !falha.isEmpty())
                return falha;
        }
        if (reg == "F500" || reg == "F510" || reg == "F550" || reg == "F560") {
            temF = true;
            receitaF += v(l, 1);
        }
        if (reg == "1900") {
            tem1900 = true;
            receita1900 += v(l, 6);
        }
        if ((reg == "0140" && !IESemMascara(l.campos.value(5))) || (reg == "0150" && !IESemMascara(l.campos.value(6))))
            return QStringLiteral("linha %1: %2 IE com máscara").arg(l.numero).arg(QString::fromLatin1(reg));
        if (reg == "C170" && !l.campos.value(9).isEmpty() && !CSTICMSPublicado(l.campos.value(9)))
            return QStringLiteral("linha %1: C170 CST_ICMS fora da tabela").arg(l.numero);
        if (camposCFOP.contains(reg)
            && !cfopValido.match(QString::fromLatin1(l.campos.value(camposCFOP[reg]))).hasMatch())
            return QStringLiteral("linha %1: %2 CFOP \"%3\"")
                .arg(l.numero)
                .arg(QString::fromLatin1(reg), QString::fromLatin1(l.campos.value(camposCFOP[reg])));
        if (reg == "C180" || reg == "C190") {
            const QByteArray filho = reg == "C180" ? "C181" : "C191";
            const int campo = reg == "C180" ? 3 : 4; // VL_ITEM
            qint64 soma = 0;
            for (int j = i + 1; j < linhas.size() && linhas[j].campos.value(0) > reg
                 && linhas[j].campos.value(0).at(0) == 'C' && linhas[j].campos.value(0).left(3) == reg.left(3);
                 ++j)
                if (linhas[j].campos.value(0) == filho)
                    soma += v(linhas[j], campo);
            if (v(l, 7) != soma && v.falha.isEmpty())
                return Difere(l, "VL_TOT_ITEM", v(l, 7), soma, filho.constData());
        }
        if (!v.falha.isEmpty())
            return v.falha;
    }
    if (v.falha.isEmpty() && temF && tem1900 && receitaF != receita1900)
        return QStringLiteral("F500/F550 somam %1 centavos de receita e o 1900 %2: consolidam os mesmos documentos")
            .arg(receitaF)
            .arg(receita1900);
    return v.falha;
}

// EFD-Contribuições beside the EFD ICMS/IPI of the same month and company (efd): a note the latter
// records as cancelled, denied or disused (own exit, C100 COD_SIT 02 to 05) is no revenue, so its
// number is in no F525 (unless a regular document has it too); and a 1900 of model 55 or 65 counts
// no more documents (QUANT_DOC) than the own exits of that model in C100 in its situation (regular,
// or cancelled for COD_SIT 02).
inline QString VerificaNotasNegadasContribuicoes(const QByteArray& arquivo, const QByteArray& efd)
{
    using namespace somas_sped;
    QSet<qint64> semValores, regulares;
    QMap<QByteArray, int> regularesPorModelo, canceladasPorModelo;
    for (const TLinhaSPED& l : LinhasSPED(efd)) {
        if (l.campos.value(0) != "C100" || l.campos.value(1) != "1" || l.campos.value(2) != "0")
            continue;
        const qint64 numero = l.campos.value(7).toLongLong();
        if (SituacaoSemValores(l.campos.value(5))) {
            semValores.insert(numero);
            if (l.campos.value(5) == "02" || l.campos.value(5) == "03")
                ++canceladasPorModelo[l.campos.value(4)];
        } else {
            regulares.insert(numero);
            ++regularesPorModelo[l.campos.value(4)];
        }
    }
    for (const TLinhaSPED& l : LinhasSPED(arquivo)) {
        const QByteArray& reg = l.campos.value(0);
        if (reg == "F525") {
            const qint64 numero = l.campos.value(4).trimmed().toLongLong();
            if (semValores.contains(numero) && !regulares.contains(numero))
                return QStringLiteral("linha %1: F525 da nota %2, que a EFD ICMS/IPI dá como cancelada, denegada ou "
                                      "inutilizada")
                    .arg(l.numero)
                    .arg(numero);
        }
        const QByteArray& modelo = l.campos.value(2);
        const bool cancelada = l.campos.value(5) == "02";
        const int naEFD = (cancelada ? canceladasPorModelo : regularesPorModelo).value(modelo);
        if (reg == "1900" && (modelo == "55" || modelo == "65") && l.campos.value(7).toLongLong() > naEFD)
            return QStringLiteral("linha %1: 1900 de modelo %2 com %3 documentos, e a EFD ICMS/IPI tem %4 notas "
                                  "%5 desse modelo")
                .arg(l.numero)
                .arg(QString::fromLatin1(modelo), QString::fromLatin1(l.campos.value(7)))
                .arg(naEFD)
                .arg(cancelada ? QStringLiteral("canceladas") : QStringLiteral("regulares"));
    }
    return QString();
}
