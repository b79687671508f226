// The IBPT table reader: field splitting, items and rates, the file-level values of the first data
// line, the lines it reports and skips, and the look-up.
#include "catalog/FscIBPTax.h"
#include "tests/support/DFeTeste.h"

#include <QBuffer>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>

namespace {

const QString cCabecalhoIbpt = QStringLiteral("codigo;ex;tipo;descricao;nacionalfederal;importadosfederal;estadual;"
                                              "municipal;vigenciainicio;vigenciafim;chave;versao;fonte");

// The path is put together at compile time: TIVENCO_SOURCE_DIR has to be a string literal, or the
// two neighbouring literals would not merge into one.
QString Fixture(const QString& nome)
{
    return QStringLiteral(TIVENCO_SOURCE_DIR "/tests/catalog/data/") + nome;
}

// One call of OnErroImportacao, held as strings so that the test can look at it after AbrirTabela
// has returned.
struct TErro {
    QString Linha, Mensagem;
};

// A data line and the fields it must give. Texts are UTF-8 and go through fromUtf8 before they are
// compared; Tabela is the plain number of the table enum.
struct TCasoLinha {
    const char* Nome;
    const char* Linha;
    const char* Codigo;
    const char* Excecao;
    int Tabela;
    const char* Descricao;
    double Nacional, Importado, Estadual, Municipal;
};

// One data line each, under the header; all parse into one item.
const TCasoLinha cCasos[] = {
    { "quoted code, empty quoted exception, comma rates",
        "\"0101.21.00\";\"\";0;\"Cavalos\";4,20;6,80;18,00;0,00;01/01/2026;30/06/2026;K;V;F", "0101.21.00", "", 0,
        "Cavalos", 4.20, 6.80, 18.00, 0.00 },
    { "point rates, blanks around the table and the rates",
        "01012900;01; 1 ;Outros;  4.5 ;6.75 ;18;0.25;01/01/2026;30/06/2026;K;V;F", "01012900", "01", 1, "Outros", 4.5,
        6.75, 18, 0.25 },
    { "blanks after a separator are skipped, inside a field they stay", "0102;;2;  Bois e vacas ;1,5;2;3;4;;;;;",
        "0102", "", 2, "Bois e vacas ", 1.5, 2, 3, 4 },
    { "a separator inside quotes and a doubled quote", "0103;;0;\"Porcos; \"\"vivos\"\"\";1;2;3;4;;;;;", "0103", "", 0,
        "Porcos; \"vivos\"", 1, 2, 3, 4 },
    { "empty and unreadable rates count as 0", "0104;;0;Ovinos;;abc;1e;nan;;;;;", "0104", "", 0, "Ovinos", 0, 0, 0, 0 },
};

TEST(IBPTaxLeitor, OneDataLineGivesOneItemWithItsFields)
{
    for (const TCasoLinha& c : cCasos) {
        SCOPED_TRACE(c.Nome);
        TFscIBPTax ibpt;
        const QStringList linhas { cCabecalhoIbpt, QString::fromUtf8(c.Linha) };
        // ASSERT and not EXPECT, because GetItem(0) below needs an item to be there. A failure
        // here leaves the whole test, so the later cases do not run.
        ASSERT_TRUE(ibpt.AbrirTabela(&linhas));
        ASSERT_EQ(ibpt.Itens().Count(), 1);
        const TFscIBPTaxRegistro* r = ibpt.Itens().GetItem(0);
        EXPECT_EQ(r->FNCM, QString::fromUtf8(c.Codigo));
        EXPECT_EQ(r->FExcecao, QString::fromUtf8(c.Excecao));
        EXPECT_EQ(int(r->FTabela), c.Tabela);
        EXPECT_EQ(r->FDescricao, QString::fromUtf8(c.Descricao));
        // A comma and a point both mark decimals: "4,20" gives 4.2 and "6.75" gives 6.75. The case
        // with "nan" expects a real 0, since a NaN would fail this comparison.
        EXPECT_DOUBLE_EQ(r->FFederalNacional, c.Nacional);
        EXPECT_DOUBLE_EQ(r->FFederalImportado, c.Importado);
        EXPECT_DOUBLE_EQ(r->FEstadual, c.Estadual);
        EXPECT_DOUBLE_EQ(r->FMunicipal, c.Municipal);
    }
}

TEST(IBPTaxLeitor, SplitsFieldsAsTheTablesAreWritten)
{
    // A separator at the end opens one more, empty field: two separators give three fields. The
    // data lines ending in ";;;;;" rely on this to reach 13 fields from 12 separators.
    EXPECT_EQ(TFscIBPTax::SepararCampos("a;b;"), (QStringList { "a", "b", "" }));
    EXPECT_EQ(TFscIBPTax::SepararCampos("a; \t b"), (QStringList { "a", "b" }));
    // Blanks alone after the last separator are dropped, yet the field itself still counts.
    EXPECT_EQ(TFscIBPTax::SepararCampos("a;  "), (QStringList { "a", "" }));
    EXPECT_EQ(TFscIBPTax::SepararCampos("\"x\"\"y\";z"), (QStringList { "x\"y", "z" }));
    // A quote that is not closed takes the rest of the line, separators included, into one field.
    EXPECT_EQ(TFscIBPTax::SepararCampos("\"sem fim;z"), (QStringList { "sem fim;z" }));
    // An empty line gives no field at all, not one empty field.
    EXPECT_TRUE(TFscIBPTax::SepararCampos("").isEmpty());
}

TEST(IBPTaxLeitor, FileFixtureGivesItemsTableValuesAndReportsTheShortLine)
{
    TFscIBPTax ibpt;
    QList<TErro> erros;
    // The handler writes to erros by reference, so the list has to be alive whenever AbrirTabela
    // runs.
    ibpt.OnErroImportacao = [&](const QString& l, const QString& e) { erros.append({ l, e }); };
    ASSERT_TRUE(ibpt.AbrirTabela(Fixture("ibpt_pequena.csv")));

    // Indexes 1 and 2 give the first two items and index 3 is the reported line, so the third item
    // shows that reading goes on after an error.
    ASSERT_EQ(ibpt.Itens().Count(), 3);
    EXPECT_EQ(ibpt.Itens().GetItem(0)->FNCM, "0101.21.00");
    EXPECT_EQ(ibpt.Itens().GetItem(1)->FNCM, "01012900");
    EXPECT_EQ(ibpt.Itens().GetItem(2)->FNCM, "22030000");
    EXPECT_EQ(ibpt.Itens().GetItem(2)->FDescricao, "Cervejas de malte; em garrafas");
    EXPECT_DOUBLE_EQ(ibpt.Itens().GetItem(2)->FFederalNacional, 27.5);

    // The last five columns are asked of the reader itself, not of an item: they hold for the
    // table as a whole.
    EXPECT_EQ(ibpt.VigenciaInicio().ToQDate(), QDate(2026, 1, 1));
    EXPECT_EQ(ibpt.VigenciaFim().ToQDate(), QDate(2026, 6, 30));
    EXPECT_EQ(ibpt.ChaveArquivo(), "A1B2C3");
    EXPECT_EQ(ibpt.VersaoArquivo(), "26.1.A");
    EXPECT_EQ(ibpt.Fonte(), "IBPT/empresometro.com.br");

    // The fourth line has 12 fields: reported with its index counting the header as 0.
    ASSERT_EQ(erros.size(), 1);
    EXPECT_EQ(erros[0].Mensagem,
        QStringLiteral("Linha 3: Registro inválido, quantidade de colunas \"12\" diferente do esperado \"13\"!"));
    EXPECT_TRUE(erros[0].Linha.startsWith("01013000;"));
}

TEST(IBPTaxLeitor, BadLinesAreReportedAndSkippedWithoutAHandler)
{
    // With the header at 0, the bad lines are at 1 to 3 and the good one at 4. Both readers below
    // get this same list, so their item counts can be compared.
    const QStringList linhas {
        cCabecalhoIbpt,
        "0101;;   ;Tabela em branco;1;2;3;4;;;;;", // 13 fields, blank table
        "", // empty line
        "0102;;X;Tabela que nao e numero;1;2;3;4;;;;;",
        "0103;;0;Boa;1;2;3;4;;;;;",
    };
    QStringList mensagens;
    TFscIBPTax comEvento;
    comEvento.OnErroImportacao = [&](const QString&, const QString& e) { mensagens << e; };
    ASSERT_TRUE(comEvento.AbrirTabela(&linhas));
    // Four data lines give three messages and two items, because the line with table "X" is both
    // reported and kept.
    ASSERT_EQ(mensagens.size(), 3);
    EXPECT_EQ(mensagens[0], QStringLiteral("Linha 1: Registro inválido, registro em branco!"));
    // The empty line splits into no fields, yet it is reported as blank and not as having the
    // wrong number of columns.
    EXPECT_EQ(mensagens[1], QStringLiteral("Linha 2: Registro inválido, registro em branco!"));
    // A conversion message counts from 1 and keeps the item with what was read before it.
    EXPECT_TRUE(mensagens[2].startsWith(QStringLiteral("Linha 4: "))) << mensagens[2].toStdString();
    ASSERT_EQ(comEvento.Itens().Count(), 2);
    const TFscIBPTaxRegistro* falho = comEvento.Itens().GetItem(0);
    EXPECT_EQ(falho->FNCM, "0102");
    // The table keeps 0, which is also the number of tabNCM, so the table alone does not tell a
    // half-read item from a good one. Description and rates come after the table in the line and
    // stay unset.
    EXPECT_EQ(int(falho->FTabela), 0);
    EXPECT_TRUE(falho->FDescricao.isEmpty());
    EXPECT_EQ(falho->FFederalNacional, 0);

    TFscIBPTax semEvento;
    EXPECT_TRUE(semEvento.AbrirTabela(&linhas));
    EXPECT_EQ(semEvento.Itens().Count(), 2);
}

TEST(IBPTaxLeitor, FilesThatGiveNothingRaiseTheirMessages)
{
    // A new, empty folder, so the name asked for below cannot exist in it. The same reader serves
    // every step of this test, and its list must still be empty after the header-only table.
    QTemporaryDir dir;
    TFscIBPTax ibpt;
    try {
        ibpt.AbrirTabela(dir.filePath("falta.csv"));
        FAIL() << "a missing file was accepted";
    } catch (const EFscIBPTax& e) {
        EXPECT_EQ(
            e.Message(), QStringLiteral("Arquivo informado \"%1\" não encontrando!").arg(dir.filePath("falta.csv")));
    }
    // Nothing loaded and no address: the empty name of a cancelled dialog.
    try {
        // A name of blanks counts as empty and leads to the download. AbrirTabela has its own
        // message for a missing address, different from the one DownloadTabela gives when called
        // directly.
        ibpt.AbrirTabela(QStringLiteral("  "));
        FAIL() << "an empty name without address was accepted";
    } catch (const EFscIBPTax& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("URL para download da tabela IBPT não foi informada!"));
    }
    try {
        ibpt.DownloadTabela();
        FAIL();
    } catch (const EFscIBPTax& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("URL do arquivo .csv não foi informado em \"URLDownload!\""));
    }

    QBuffer vazio;
    vazio.open(QIODevice::ReadOnly);
    try {
        ibpt.AbrirTabela(vazio);
        FAIL();
    } catch (const EFscIBPTax& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Arquivo de itens não foi baixado!"));
    }

    // Only the header: there is no second line to read.
    QByteArray soCabecalho = cCabecalhoIbpt.toLatin1() + "\r\n";
    // QBuffer works on the byte array itself, not on a copy, so the array must outlive the buffer.
    QBuffer b(&soCabecalho);
    b.open(QIODevice::ReadOnly);
    EXPECT_THROW(ibpt.AbrirTabela(b), EFscIBPTax);
    EXPECT_EQ(ibpt.Itens().Count(), 0);

    // The cast picks the overload that takes a list pointer. The type expected here is Exception,
    // not EFscIBPTax.
    EXPECT_THROW(ibpt.AbrirTabela(static_cast<const QStringList*>(nullptr)), Exception);
}

TEST(IBPTaxLeitor, TextIsAnsiUnlessTheFileHasAByteOrderMark)
{
    // E7 and E3 are "ç" and "ã" in the ANSI code page, and together they are not valid UTF-8. A
    // hex escape takes in every hex digit after it, so a letter from a to f must not follow one
    // directly in the same literal.
    const QByteArray linha = "0101;;0;Descri\xe7\xe3o;1;2;3;4;;;;;\r\n";
    QByteArray ansi = cCabecalhoIbpt.toLatin1() + "\r\n" + linha;
    QBuffer b1(&ansi);
    b1.open(QIODevice::ReadOnly);
    TFscIBPTax ibpt;
    ASSERT_TRUE(ibpt.AbrirTabela(b1));
    EXPECT_EQ(ibpt.Itens().GetItem(0)->FDescricao, QStringLiteral("Descrição"));

    // In UTF-8 "ç" and "ã" take two bytes each, so reading this as ANSI would give four wrong
    // characters. These lines end in a bare "\n" and the last one has no line end.
    QByteArray utf8
        = "\xef\xbb\xbf" + cCabecalhoIbpt.toUtf8() + "\n" + QStringLiteral("0101;;0;Descrição;1;2;3;4;;;;;").toUtf8();
    QBuffer b2(&utf8);
    b2.open(QIODevice::ReadOnly);
    ASSERT_TRUE(ibpt.AbrirTabela(b2));
    EXPECT_EQ(ibpt.Itens().GetItem(0)->FDescricao, QStringLiteral("Descrição"));
}

TEST(IBPTaxLeitor, ProcurarExactAndPartial)
{
    // The order matters: 01012100 stands before the exact 0101, so a partial search, which gives
    // the first match, and an exact one end on different rows. Each description is unique and
    // tells which row was found.
    const QStringList linhas {
        cCabecalhoIbpt,
        "22030000;01;0;Cerveja com excecao;1;2;3;4;;;;;",
        "01012100;;0;Primeiro com 0101 dentro;1;2;3;4;;;;;",
        " 0101 ;;0;Exato com brancos;1;2;3;4;;;;;",
        "0101;;1;Outra tabela;1;2;3;4;;;;;",
        "ab12;Ex;0;Letras;1;2;3;4;;;;;",
    };
    TFscIBPTax ibpt;
    // Searching before a table is loaded raises, so nullptr is left to mean that no row matched.
    EXPECT_THROW(ibpt.Procurar("0101", "", tabNCM), EFscIBPTax);
    ASSERT_TRUE(ibpt.AbrirTabela(&linhas));

    struct {
        const char* Codigo;
        const char* Ex;
        TFscIBPTaxTabela Tabela;
        bool Parcial;
        const char* Descricao; // nullptr: none found
    } casos[] = {
        { "0101", "", tabNCM, false, "Exato com brancos" },
        { "0101", "", tabNCM, true, "Primeiro com 0101 dentro" },
        { "0101", "", tabNBS, false, "Outra tabela" },
        { "22030000", "", tabNCM, false, nullptr },
        { " 22030000 ", " 01 ", tabNCM, false, "Cerveja com excecao" },
        { "AB12", "ex", tabNCM, false, "Letras" },
        { "0101", "", tabLST, true, nullptr },
    };
    // The code "22030000" with no exception finds nothing, because its only row has exception 01.
    // With " 22030000 " and " 01 " the blanks are trimmed and the row is found; "AB12" with "ex"
    // finds "ab12" with "Ex", so case does not count.
    for (const auto& c : casos) {
        SCOPED_TRACE(std::string(c.Codigo) + (c.Parcial ? " parcial" : " exato"));
        const TFscIBPTaxRegistro* r = ibpt.Procurar(c.Codigo, c.Ex, c.Tabela, c.Parcial);
        if (!c.Descricao) {
            EXPECT_EQ(r, nullptr);
        } else {
            ASSERT_NE(r, nullptr);
            EXPECT_EQ(r->FDescricao, QString::fromUtf8(c.Descricao));
        }
    }
}

// The download goes over the verified HTTPS road with a bounded wait; the table's bytes are the
// ones a file would give, and a failure says why and keeps what was loaded.
TEST(IBPTaxLeitor, DownloadReadsTheServedTableOrRaisesWhy)
{
    using dfeteste::TServidorHttps;
    const TTestPki& pki = TTestPki::Instancia();
    TServidorHttps servidor(pki.Servidor127);
    // Only the first data line carries the validity, key, version and source; the second leaves
    // them empty, so the version checked below has to come from the first.
    servidor.CorpoResposta = cCabecalhoIbpt.toLatin1()
        + "\r\n0101.21.00;;0;Cavalos;4,20;6,80;18,00;0,00;01/01/2026;30/06/2026;K1;26.1.A;IBPT\r\n"
          "01012900;;0;Outros;1;2;3;4;;;;;\r\n";
    TFscIBPTax ibpt;
    ibpt.URLDownload = servidor.Url(QStringLiteral("/tabela/SP.csv"));
    // The server's certificate is checked against this CA file, so the test's own CA has to be
    // named for the download to pass.
    ibpt.ArquivoCA = pki.CA.ArquivoCertPEM;
    ASSERT_TRUE(ibpt.AbrirTabela(QString()));
    EXPECT_TRUE(servidor.Cabecalhos.startsWith("GET /tabela/SP.csv HTTP/1.1\r\n"));
    ASSERT_EQ(ibpt.Itens().Count(), 2);
    EXPECT_EQ(ibpt.Itens().GetItem(1)->FNCM, QStringLiteral("01012900"));
    EXPECT_EQ(ibpt.VersaoArquivo(), QStringLiteral("26.1.A"));

    TServidorHttps outraCA(pki.ServidorOutraCA);
    // A change made by prepara stays for the cases after it, so their order matters: the address
    // moves to the other server last, since the first two cases need the first one.
    struct Caso {
        const char* nome;
        std::function<void()> prepara;
        QString mensagem; // its start
    };
    // The expected texts are built here, before any prepara runs, so the 404 message holds the
    // address of the first server.
    const Caso casos[] = {
        { "not found", [&] { servidor.Status = 404; },
            QStringLiteral("Erro HTTP 404 ao baixar %1").arg(ibpt.URLDownload) },
        { "no answer",
            [&] {
                servidor.Responder = false;
                ibpt.TimeOut = 300;
            },
            QStringLiteral("Tempo de espera esgotado (300 ms)") },
        { "a server of another CA", [&] { ibpt.URLDownload = outraCA.Url(QStringLiteral("/SP.csv")); }, QString() },
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        c.prepara();
        try {
            ibpt.DownloadTabela();
            ADD_FAILURE() << "the download was taken";
        } catch (const EFscIBPTax& e) {
            // The last case gives no expected start, so any text passes this line; the next one
            // then asks that there be a message at all.
            EXPECT_TRUE(e.Message().startsWith(c.mensagem)) << e.Message().toStdString();
            EXPECT_FALSE(e.Message().isEmpty());
        }
        // A failed download must leave the two items of the first one in place.
        EXPECT_EQ(ibpt.Itens().Count(), 2);
    }
    // The connection is refused during the TLS handshake, so the other server never gets an HTTP
    // request.
    EXPECT_EQ(outraCA.Requisicoes, 0);
}

} // namespace
