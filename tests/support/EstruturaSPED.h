#pragma once
// A structural check of EFD ICMS/IPI files, independent of the writer: the field counts and the
// register tree below are typed from the Guia Prático for layout codes 001 to 010, not read from
// the program. VerificaEstruturaEFD gives an empty text for a sound file, else its first fault.
//
// Checked: every line "|...|" ended by CR LF, bytes within ISO 8859-1 printable characters; the
// field count of each register for the file's version; blocks in the version's order, each
// opened by X001 (IND_MOV 0 with data, 1 without) and closed by X990 counting its lines; a child
// only below its parent; block 9 with one 9900 per register kind and the right counts, 9990 and
// 9999; at most one EAD line after 9999.

#include <QByteArray>
#include <QByteArrayView>
#include <QHash>
#include <QList>
#include <QMap>
#include <QString>
#include <iterator>
#include <utility>

namespace estrutura_sped {

struct TRegGuia {
    const char* Reg;
    int Nivel;
    const char* Pai;
    int De; // first layout code
    int Ate; // last layout code
    int Campos; // with REG
};

// clang-format off
inline constexpr TRegGuia kGuia[] = {
    { "0000", 0, "", 1, 10, 15 }, { "0001", 1, "", 1, 10, 2 }, { "0005", 2, "", 1, 10, 10 },
    { "0100", 2, "", 1, 10, 14 }, { "0150", 2, "", 1, 10, 13 }, { "0190", 2, "", 1, 10, 3 },
    { "0200", 2, "", 1, 10, 12 }, { "0300", 2, "", 1, 10, 7 }, { "0305", 3, "0300", 1, 10, 4 },
    { "0500", 2, "", 1, 10, 7 }, { "0600", 2, "", 1, 10, 4 }, { "0990", 1, "", 1, 10, 2 },
    { "C001", 1, "", 1, 10, 2 }, { "C100", 2, "", 1, 10, 29 }, { "C170", 3, "C100", 1, 10, 37 },
    { "C171", 4, "C170", 1, 10, 3 }, { "C190", 3, "C100", 1, 10, 12 }, { "C300", 2, "", 1, 10, 11 },
    { "C310", 3, "C300", 1, 10, 2 }, { "C320", 3, "C300", 1, 10, 9 }, { "C321", 4, "C320", 1, 10, 10 },
    { "C350", 2, "", 1, 10, 12 }, { "C370", 3, "C350", 1, 10, 7 }, { "C390", 3, "C350", 1, 10, 9 },
    { "C400", 2, "", 1, 10, 5 }, { "C405", 3, "C400", 1, 10, 7 }, { "C410", 4, "C405", 1, 10, 3 },
    { "C420", 4, "C405", 1, 10, 5 }, { "C425", 5, "C420", 1, 10, 7 }, { "C460", 4, "C405", 1, 10, 10 },
    { "C470", 5, "C460", 1, 10, 11 }, { "C490", 4, "C405", 1, 10, 8 },
    // CF-e SAT (guide 2.0.4, layout code 004 on).
    { "C800", 2, "", 4, 10, 17 }, { "C850", 3, "C800", 4, 10, 8 }, { "C860", 2, "", 4, 10, 6 },
    { "C890", 3, "C860", 4, 10, 8 }, { "C990", 1, "", 1, 10, 2 },
    { "D001", 1, "", 1, 10, 2 }, { "D990", 1, "", 1, 10, 2 },
    { "E001", 1, "", 1, 10, 2 }, { "E100", 2, "", 1, 10, 3 }, { "E110", 3, "E100", 1, 10, 15 },
    { "E116", 4, "E110", 1, 3, 9 }, { "E116", 4, "E110", 4, 10, 10 }, { "E200", 2, "", 1, 10, 4 },
    { "E210", 3, "E200", 1, 10, 15 }, { "E250", 4, "E210", 1, 3, 9 }, { "E250", 4, "E210", 4, 10, 10 },
    { "E500", 2, "", 1, 10, 4 }, { "E510", 3, "E500", 1, 10, 6 }, { "E520", 3, "E500", 1, 10, 8 },
    { "E990", 1, "", 1, 10, 2 },
    { "G001", 1, "", 1, 10, 2 }, { "G110", 2, "", 1, 3, 9 }, { "G110", 2, "", 4, 10, 10 },
    { "G125", 3, "G110", 1, 3, 11 }, { "G125", 3, "G110", 4, 10, 10 }, { "G130", 4, "G125", 1, 10, 8 },
    { "G140", 5, "G130", 1, 10, 3 }, { "G990", 1, "", 1, 10, 2 },
    { "H001", 1, "", 1, 10, 2 }, { "H005", 2, "", 1, 4, 3 }, { "H005", 2, "", 5, 10, 4 },
    { "H010", 3, "H005", 1, 8, 10 }, { "H010", 3, "H005", 9, 10, 11 }, { "H990", 1, "", 1, 10, 2 },
    { "K001", 1, "", 9, 10, 2 }, { "K990", 1, "", 9, 10, 2 },
    { "1001", 1, "", 1, 10, 2 }, { "1010", 2, "", 6, 10, 10 }, { "1300", 2, "", 1, 10, 11 },
    { "1310", 3, "1300", 1, 10, 10 }, { "1320", 4, "1310", 1, 10, 11 }, { "1350", 2, "", 1, 10, 5 },
    { "1360", 3, "1350", 1, 10, 3 }, { "1370", 3, "1350", 1, 10, 4 }, { "1990", 1, "", 1, 10, 2 },
    { "9001", 1, "", 1, 10, 2 }, { "9900", 2, "", 1, 10, 3 }, { "9990", 1, "", 1, 10, 2 },
    { "9999", 0, "", 1, 10, 2 },
};
// clang-format on

// A layout guide: its registers, its last layout code and its blocks per code.
struct TGuiaSPED {
    const TRegGuia* Inicio;
    const TRegGuia* Fim;
    int UltimaVersao;
    QByteArray (*Blocos)(int versao);
};

inline const TRegGuia* RegGuia(const TGuiaSPED& guia, const QByteArray& reg, int versao)
{
    for (const TRegGuia* r = guia.Inicio; r != guia.Fim; ++r)
        if (reg == r->Reg && versao >= r->De && versao <= r->Ate)
            return r;
    return nullptr;
}

inline QByteArray BlocosGuia(int versao)
{
    return versao >= 9 ? "0CDEGHK19" : "0CDEGH19";
}

// Field k of a line "|REG|...|" (0 is REG), for a k the line has.
inline QByteArray CampoDaLinha(QByteArrayView linha, int k)
{
    qsizetype de = 1;
    for (int j = 0; j < k; ++j)
        de = linha.indexOf('|', de) + 1;
    return linha.sliced(de, linha.indexOf('|', de) - de).toByteArray();
}

// The lines are views over the file and each field is read when checked: a month's file is
// checked without a copy of its lines and fields, which took more memory than writing it.
inline QString VerificaEstrutura(const QByteArray& arquivo, const TGuiaSPED& guia)
{
    auto falha = [](int n, const QString& texto) { return QStringLiteral("linha %1: %2").arg(n).arg(texto); };

    if (!arquivo.endsWith("\r\n"))
        return QStringLiteral("o arquivo não termina em CR LF");
    QList<QByteArrayView> linhas;
    linhas.reserve(arquivo.count('\n'));
    for (qsizetype de = 0; de < arquivo.size();) {
        const qsizetype lf = arquivo.indexOf('\n', de);
        QByteArrayView l(arquivo.constData() + de, lf - de);
        de = lf + 1;
        const int n = int(linhas.size()) + 1;
        if (!l.endsWith('\r'))
            return falha(n, QStringLiteral("sem CR antes do LF"));
        l.chop(1);
        for (const char ch : l) {
            const auto b = static_cast<unsigned char>(ch);
            if (b < 0x20 || (b >= 0x7F && b <= 0x9F))
                return falha(n, QStringLiteral("byte 0x%1 fora do ISO 8859-1 imprimível").arg(b, 2, 16));
        }
        linhas.append(l);
    }
    // An EAD signature may close the file, once, right after 9999.
    if (!linhas.isEmpty() && linhas.last().startsWith("EAD"))
        linhas.removeLast();
    for (int i = 0; i < linhas.size(); ++i) {
        const QByteArrayView l = linhas[i];
        if (l.size() < 6 || !l.startsWith('|') || !l.endsWith('|'))
            return falha(i + 1, QStringLiteral("não está entre \"|\""));
    }
    // The field count, REG included.
    auto nCampos = [&linhas](int i) { return int(linhas[i].count('|')) - 1; };
    auto campo = [&linhas](int i, int k) { return CampoDaLinha(linhas[i], k); };
    if (linhas.isEmpty() || campo(0, 0) != "0000")
        return QStringLiteral("a primeira linha não é o registro 0000");
    if (nCampos(0) < 2)
        return falha(1, QStringLiteral("0000 sem COD_VER"));
    bool ok = false;
    const QByteArray codVer = campo(0, 1);
    const int versao = codVer.toInt(&ok);
    if (!ok || versao < 1 || versao > guia.UltimaVersao || codVer.size() != 3)
        return falha(1,
            QStringLiteral("COD_VER %1 fora de 001 a %2")
                .arg(QString::fromLatin1(codVer))
                .arg(guia.UltimaVersao, 3, 10, QLatin1Char('0')));
    const int total = int(linhas.size());
    if (campo(total - 1, 0) != "9999")
        return QStringLiteral("a última linha (antes do EAD) não é o registro 9999");

    const QByteArray blocos = guia.Blocos(versao);
    int blocoAtual = -1;
    int inicioBloco = 0;
    int inicio9 = -1;
    QList<QByteArray> pilha;
    QMap<QByteArray, int> contagem;
    // Block 9's declarations: the line, the register and its count.
    QList<std::pair<int, std::pair<QByteArray, int>>> declaracoes;
    for (int i = 0; i < total; ++i) {
        const QByteArray reg = campo(i, 0);
        const TRegGuia* g = RegGuia(guia, reg, versao);
        if (!g)
            return falha(i + 1,
                QStringLiteral("registro %1 desconhecido na versão %2").arg(QString::fromLatin1(reg)).arg(versao));
        if (nCampos(i) != g->Campos)
            return falha(i + 1,
                QStringLiteral("%1 com %2 campos, o leiaute pede %3")
                    .arg(QString::fromLatin1(reg))
                    .arg(nCampos(i))
                    .arg(g->Campos));
        contagem[reg] += 1;
        if (reg == "9001")
            inicio9 = i;
        if (reg == "9900")
            declaracoes.append({ i, { campo(i, 1), campo(i, 2).toInt() } });
        if (reg == "0000" || reg == "9999") {
            if ((reg == "0000") != (i == 0) || (reg == "9999" && i != total - 1))
                return falha(i + 1, QStringLiteral("%1 fora do lugar").arg(QString::fromLatin1(reg)));
            continue;
        }
        const int idx = int(blocos.indexOf(reg.at(0)));
        if (reg.endsWith("001") && g->Nivel == 1) {
            if (idx != blocoAtual + 1)
                return falha(
                    i + 1, QStringLiteral("bloco %1 fora da ordem ou faltando o anterior").arg(QChar(reg.at(0))));
            blocoAtual = idx;
            inicioBloco = i;
            pilha = { QByteArray(), reg };
            continue;
        }
        if (idx != blocoAtual)
            return falha(i + 1, QStringLiteral("%1 fora do seu bloco").arg(QString::fromLatin1(reg)));
        if (reg.endsWith("990") && g->Nivel == 1) {
            // Block 0 counts 0000; block 9 counts 9999.
            const int linhasBloco = i - inicioBloco + 1 + (reg.at(0) == '0' || reg.at(0) == '9' ? 1 : 0);
            if (campo(i, 1).toInt() != linhasBloco)
                return falha(i + 1,
                    QStringLiteral("%1 conta %2 linhas, o bloco tem %3")
                        .arg(QString::fromLatin1(reg), QString::fromLatin1(campo(i, 1)))
                        .arg(linhasBloco));
            const QByteArray indMov = campo(inicioBloco, 1);
            const QByteArray esperado = (i - inicioBloco > 1) ? "0" : "1";
            if (indMov != esperado)
                return falha(inicioBloco + 1,
                    QStringLiteral("IND_MOV %1, esperado %2")
                        .arg(QString::fromLatin1(indMov), QString::fromLatin1(esperado)));
            pilha.clear();
            continue;
        }
        if (g->Nivel > 2 && (pilha.size() < g->Nivel || pilha.at(g->Nivel - 1) != g->Pai))
            return falha(i + 1, QStringLiteral("%1 sem o registro pai %2").arg(QString::fromLatin1(reg), g->Pai));
        // Siblings come in ascending order of their codes (0150 before 0190 before 0200).
        if (pilha.size() > g->Nivel && pilha.at(g->Nivel) > reg)
            return falha(i + 1,
                QStringLiteral("%1 depois de %2")
                    .arg(QString::fromLatin1(reg), QString::fromLatin1(pilha.at(g->Nivel))));
        pilha = pilha.mid(0, g->Nivel);
        pilha.append(reg);
    }
    if (blocoAtual != int(blocos.size()) - 1)
        return QStringLiteral("faltam blocos: o último foi %1")
            .arg(blocoAtual >= 0 ? QChar(blocos.at(blocoAtual)) : QChar('-'));

    // Block 9 against what was counted.
    QMap<QByteArray, int> declarados;
    for (const auto& [linha, declaracao] : declaracoes) {
        if (declarados.contains(declaracao.first))
            return falha(linha + 1, QStringLiteral("9900 repetido para %1").arg(QString::fromLatin1(declaracao.first)));
        declarados[declaracao.first] = declaracao.second;
    }
    if (declarados != contagem) {
        for (auto it = contagem.cbegin(); it != contagem.cend(); ++it)
            if (declarados.value(it.key(), -1) != it.value())
                return QStringLiteral("9900 de %1 diz %2, o arquivo tem %3")
                    .arg(QString::fromLatin1(it.key()))
                    .arg(declarados.value(it.key(), -1))
                    .arg(it.value());
        return QStringLiteral("9900 declara registros que o arquivo não tem");
    }
    if (campo(total - 2, 0) != "9990" || campo(total - 2, 1).toInt() != total - inicio9)
        return QStringLiteral("9990 errado");
    if (campo(total - 1, 1).toInt() != total)
        return QStringLiteral("9999 diz %1 linhas, o arquivo tem %2")
            .arg(QString::fromLatin1(campo(total - 1, 1)))
            .arg(total);
    return QString();
}

} // namespace estrutura_sped

inline QString VerificaEstruturaEFD(const QByteArray& arquivo)
{
    using namespace estrutura_sped;
    return VerificaEstrutura(arquivo, { std::begin(kGuia), std::end(kGuia), 10, BlocosGuia });
}
