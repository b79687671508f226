/*
 * Checks the table of Brazilian federative units in both directions, from the letters and from the
 * IBGE code. Sample rows pin known codes, a pass over the whole table shows that both lookups lead
 * back to the same entry, and a last test lists inputs that give nullptr.
 */
#include "platform/sys/UF.h"

#include <QSet>
#include <gtest/gtest.h>

TEST(UF, LettersAndIbgeCodes)
{
    const struct {
        const char* sigla;
        int codigo;
        const char* nome;
    } casos[] = {
        { "RO", 11, "RONDONIA" },
        { "SP", 35, "SAO PAULO" },
        { "DF", 53, "DISTRITO FEDERAL" },
        { "TO", 17, "TOCANTIS" },
        { "RS", 43, "RIO GRANDE DO SUL" },
    };
    for (const auto& c : casos) {
        const TUF* uf = UFDaSigla(QString::fromLatin1(c.sigla));
        // A fatal check, because the next lines dereference the pointer.
        ASSERT_NE(uf, nullptr) << c.sigla;
        EXPECT_EQ(uf->Codigo, c.codigo);
        EXPECT_STREQ(uf->Nome, c.nome);
        EXPECT_EQ(UFDoCodigo(c.codigo), uf) << c.codigo;
    }
}

TEST(UF, EveryUnitOnceEachWay)
{
    QSet<QString> siglas;
    QSet<int> codigos;
    for (const TUF& uf : kUFs) {
        siglas.insert(QString::fromLatin1(uf.Sigla));
        codigos.insert(uf.Codigo);
        EXPECT_EQ(UFDaSigla(QString::fromLatin1(uf.Sigla)), &uf) << uf.Sigla;
        EXPECT_EQ(UFDoCodigo(uf.Codigo), &uf) << uf.Codigo;
        EXPECT_TRUE(uf.Codigo >= 11 && uf.Codigo <= 53) << uf.Sigla;
    }
    // A set drops duplicates, so 27 (26 states and the Federal District) also proves that no
    // letters or code repeat.
    EXPECT_EQ(siglas.size(), 27);
    EXPECT_EQ(codigos.size(), 27);
}

TEST(UF, NoUnit)
{
    // The match is exact: lower case, a leading space or an extra letter finds nothing.
    for (const char* sigla : { "sp", "Sp", "EX", "XX", "", "SPX", " SP" })
        EXPECT_EQ(UFDaSigla(QString::fromLatin1(sigla)), nullptr) << sigla;
    for (int codigo : { 0, -1, 10, 18, 90, 91, 99 })
        EXPECT_EQ(UFDoCodigo(codigo), nullptr) << codigo;
}
