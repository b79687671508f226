// The EFD-Contribuições file over a small database: the opening block with its establishment,
// participants, units and items, block 1's receipts, the empty blocks, each file checked for the
// structure of the Guia Prático and compared with lines typed from its layout.
#include "fiscal/paf/uDmSPED.h"
#include "fiscal/paf/uRotinas_PisCofins.h"
#include "platform/comp/FscSPEDPisCofins.h"
#include "platform/db/ClientDataSet.h"
#include "tests/support/DmPelgrumTeste.h"
#include "tests/support/EstruturaSPEDContribuicoes.h"

namespace {

struct TAjustesPC {
    int COD_VER = 2;
    int SitEspecial = 5;
    int COD_FIN = 0;
    int Incidencia = 1;
    int AproCred = 0;
    int ContrApur = 0;
    int EscrApur = 0;
};

class SpedPisCofins : public DmPelgrumTeste {
protected:
    // Own database: a 70-character address and a dotted CFOP need wider columns than the shop's.
    QString Banco() override
    {
        static const QString caminho = BancoProprio(QStringLiteral("SPED_PC.FDB"));
        return caminho;
    }

    void SetUp() override
    {
        DmPelgrumTeste::SetUp();
        static bool alargado = false;
        if (!alargado) {
            Executa("alter table CONTATO alter ENDERECO type varchar(80)");
            Executa("alter table PEDIDO_ITENS alter CFOP type varchar(5)");
            alargado = true;
        }
        for (const char* t : { "PEDIDO_ITENS", "PEDIDO", "CONTATO" })
            Executa(QStringLiteral("delete from ") + QLatin1String(t));
        gIDEmpresa = 1;
        Executa("insert into EMPRESA (ID, RAZAO_SOCIAL, CNPJ_CPF, UF, INSCRICAO_RG, COD_MUNICIPIO, INSC_MUNIC) "
                "values (1, ' Loja Um ', '11.222.333/0001-81', 'SP', '110042490114', '3550308', '777')");
        Executa("insert into EMPRESA (ID, RAZAO_SOCIAL, CNPJ_CPF, UF) values (2, 'Loja Dois', '12.345.678/0001-95', "
                "'SP')");
        Executa("insert into CONTADOR (ID, CONTABILIDADE, CPF_CONTADOR, CRC_CONTADOR, CEP, FONE, COD_MUNICIPIO) "
                "values (1, ' Contas ', '12345678909', 'SP1234', '01001-000', '11 3333-4444', '3550308')");
        Executa("insert into CLASSIFICACAO (ID, APROPRIAR_ICMS_AP) values (1, 'N')");
        Executa("insert into CLASSIFICACAO (ID, APROPRIAR_ICMS_AP, TIPO) values (4, 'N', 4)");
        Executa("insert into PRODUTOS (ID, DESCRICAO, UNIDADE, EAN13, CODIGO_NCM) values (10, 'Arroz', 'UN', "
                "'7891000100103', '1006302 ')");
        Executa("insert into PRODUTOS (ID, DESCRICAO, UNIDADE) values (11, 'Feijao', 'KG')");
        Executa("insert into PRODUTOS (ID, DESCRICAO, UNIDADE) values (12, 'Cancelado', 'CX')");
        Executa("insert into PRODUTOS (ID, DESCRICAO, UNIDADE) values (13, 'Comprado', 'FD')");
        Executa("insert into PRODUTOS (ID, DESCRICAO, UNIDADE) values (14, 'Instalacao', 'SV')");
        FPc.SetEscritor(&FSped);
    }

    void Cliente(int id, const QString& doc, const QString& ie = QString(), const QString& endereco = QString())
    {
        Executa(QStringLiteral("insert into CONTATO (ID, ATIVO, NOME, CNPJ_CPF, INSC_RG, CODCIDADE, ENDERECO, "
                               "NUM_END, BAIRRO_END, UF_END) values (%1, 'S', ' Cliente %1 ', '%2', '%3', '3550308', "
                               "'%4', ' 10 ', ' Centro ', 'SP')")
                    .arg(id)
                    .arg(doc, ie, endereco));
    }
    // An order of company 1 on 10 March 2016, an authorised NF-e unless the extras say otherwise.
    void Pedido(int id, const QString& colunas = QString(), const QString& valores = QString(), int empresa = 1)
    {
        Executa(QStringLiteral("insert into PEDIDO (ID, IDEMPRESA, ID_CLASSIFICACAO, CANCELADO, DATA_PEDIDO, "
                               "DATA_ENTREGA, VALOR_TOTAL%1) values (%2, %3, 1, 'N', '2016-03-10 12:00', "
                               "'2016-03-10 12:00', 30%4)")
                    .arg(colunas.isEmpty() ? QString() : QLatin1String(", ") + colunas)
                    .arg(id)
                    .arg(empresa)
                    .arg(valores.isEmpty() ? QString() : QLatin1String(", ") + valores));
    }
    void NFe(int id, int cliente, int empresa = 1)
    {
        Pedido(id, QStringLiteral("IDCLIENTE, NUMERO_DOC, STATUS_NFE"),
            QStringLiteral("%1, '%2', '100'").arg(cliente).arg(id), empresa);
    }
    void Item(int id, int pedido, int produto, const QString& colunas = QString(), const QString& valores = QString())
    {
        Executa(QStringLiteral("insert into PEDIDO_ITENS (ID, IDPEDIDO, IDPRODUTO, QUANTIDADE, VALOR, VALOR_TOTAL, "
                               "DESCRICAO, CANCELADO%1) values (%2, %3, %4, 1, 10, 10, ' Item %4 ', 'N'%5)")
                    .arg(colunas.isEmpty() ? QString() : QLatin1String(", ") + colunas)
                    .arg(id)
                    .arg(pedido)
                    .arg(produto)
                    .arg(valores.isEmpty() ? QString() : QLatin1String(", ") + valores));
    }

    // Blocks 0, D, M and 1 of March 2016 for company 1, saved with block 9 and checked.
    QByteArray Arquivo(const TAjustesPC& a = {})
    {
        EXPECT_TRUE(Dm()->Dados_Empresa(1));
        Dm()->Dados_Contador();
        FPc.DadosBlocoPC_0(*Dm()->CdsEmpresa, *Dm()->CdsContador, EncodeDate(2016, 3, 1), EncodeDate(2016, 3, 31),
            a.COD_VER, a.SitEspecial, 0, a.COD_FIN, QStringLiteral("REC123"), QStringLiteral("1"), a.Incidencia,
            a.AproCred, a.ContrApur, a.EscrApur);
        FPc.DadosBlocoPC_D();
        FPc.DadosBlocoPC_M();
        FPc.DadosBlocoPC_1(EncodeDate(2016, 3, 1), EncodeDate(2016, 3, 31), a.EscrApur);
        return Salva();
    }
    QByteArray Salva()
    {
        FSped.SetDT_INI(EncodeDate(2016, 3, 1));
        FSped.SetDT_FIN(EncodeDate(2016, 3, 31));
        FSped.SetPath(FPasta.path());
        FSped.SetArquivo(QStringLiteral("pc.txt"));
        FSped.SaveFileTXT();
        FPc.DadosBlocoPC_9();
        QFile f(FSped.NomeArquivo());
        const QByteArray arquivo = f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
        EXPECT_EQ(VerificaEstruturaContribuicoes(arquivo), QString()) << arquivo.constData();
        return arquivo;
    }
    // The lines from the first of the register to before the first of the other.
    static QByteArray Trecho(const QByteArray& arquivo, const char* de, const char* ate)
    {
        const qsizetype i = arquivo.indexOf(QByteArray("|") + de + '|');
        const qsizetype fim = arquivo.indexOf(QByteArray("|") + ate + '|', i);
        return i < 0 || fim < i ? QByteArray() : arquivo.mid(i, fim - i);
    }
    static QByteArrayList Linhas(const QByteArray& arquivo, const char* reg)
    {
        QByteArrayList saida;
        for (const QByteArray& l : arquivo.split('\n'))
            if (l.startsWith(QByteArray("|") + reg + '|'))
                saida << l;
        return saida;
    }

    TFscSPEDPisCofins FSped;
    TSPED_PC FPc;
};

TEST_F(SpedPisCofins, TheOpeningCarriesTheVersionCodeAndTheSpecialSituation)
{
    struct {
        int versao;
        int situacao;
        const char* codigo;
        const char* indicador;
    } const casos[] = {
        { 0, 5, "001", "" },
        { 1, 0, "002", "0" },
        { 2, 4, "002", "4" },
        { 3, 9, "003", "0" },
        { 7, -1, "001", "0" },
    };
    for (const auto& c : casos) {
        FSped.LimpaRegistros();
        TAjustesPC a;
        a.COD_VER = c.versao;
        a.SitEspecial = c.situacao;
        a.COD_FIN = 1;
        const QByteArray arquivo = Arquivo(a);
        EXPECT_EQ(Linhas(arquivo, "0000").value(0),
            QByteArray("|0000|") + c.codigo + "|1|" + c.indicador
                + "|REC123|01032016|31032016|Loja Um|11222333000181|SP|3550308||00|0|\r")
            << c.versao << " " << c.situacao;
        // Code 003 has the blocks of financial institutions and of the payroll contribution.
        const bool comIeP = QByteArray(c.codigo) == "003";
        EXPECT_EQ(arquivo.contains("|I001|1|\r\n|I990|2|\r\n"), comIeP) << c.versao;
        EXPECT_EQ(arquivo.contains("|P001|1|\r\n|P990|2|\r\n"), comIeP) << c.versao;
    }
}

TEST_F(SpedPisCofins, TheTaxRegimeMapsEachSettingAndKeepsTheFirstCodeOutOfRange)
{
    struct {
        TAjustesPC a;
        const char* linha;
    } const casos[] = {
        { { 2, 5, 0, 0, 0, 0, 0 }, "|0110|1|1|1|1|\r" },
        { { 2, 5, 0, 1, 1, 1, 1 }, "|0110|2|2|2|2|\r" },
        { { 2, 5, 0, 2, 0, 0, 2 }, "|0110|3|1|1|9|\r" },
        { { 2, 5, 0, 3, 2, 2, 3 }, "|0110|1|1|1|1|\r" },
        { { 2, 5, 0, -1, -1, -1, -1 }, "|0110|1|1|1|1|\r" },
    };
    for (const auto& c : casos) {
        FSped.LimpaRegistros();
        EXPECT_EQ(Linhas(Arquivo(c.a), "0110").value(0), QByteArray(c.linha)) << c.linha;
    }
}

TEST_F(SpedPisCofins, BlockZeroListsTheAccountantTheEstablishmentAndEachParticipantOnce)
{
    Cliente(37, QStringLiteral("11.222.333/0001-81"), QStringLiteral("110.042.490.114"),
        QStringLiteral("Avenida das Nacoes Unidas de Sao Paulo Capital com Numero Grande 1234567"));
    Cliente(38, QStringLiteral("123.456.789-09"), QStringLiteral("isento"));
    Cliente(39, QStringLiteral("98765432100"));
    NFe(1, 37);
    NFe(2, 37);
    NFe(3, 38);
    // Not an authorised NF-e, and an order without customer: no participant.
    Pedido(4, QStringLiteral("IDCLIENTE, NUMERO_DOC, STATUS_NFE"), QStringLiteral("39, '4', '135'"));
    Pedido(5, QStringLiteral("NUMERO_DOC, STATUS_NFE"), QStringLiteral("'5', '100'"));
    const QByteArray arquivo = Arquivo();
    EXPECT_EQ(Trecho(arquivo, "0001", "0990"),
        QByteArray("|0001|0|\r\n"
                   "|0100|Contas|12345678909|SP1234||01001000|||||1133334444|||3550308|\r\n"
                   "|0110|2|1|1|1|\r\n"
                   "|0140|000001|Loja Um|11222333000181|SP|110042490114|3550308|777||\r\n"
                   // 59 characters of the 70 typed.
                   "|0150|C00037|Cliente 37|01058|11222333000181||110.042.490.114|3550308||"
                   "Avenida das Nacoes Unidas de Sao Paulo Capital com Numero G|10||Centro|\r\n"
                   "|0150|C00038|Cliente 38|01058||12345678909||3550308|||10||Centro|\r\n"))
        << arquivo.constData();
}

TEST_F(SpedPisCofins, UnitsAndItemsComeOnceFromTheFirstSourceAndCancelledCouponsGiveNone)
{
    Cliente(37, QStringLiteral("12345678909"));
    NFe(1, 37);
    Item(1, 1, 10, QStringLiteral("ALIQ_ICMS"), QStringLiteral("18"));
    // A coupon with the same product (its own description) and one with another.
    Pedido(2, QStringLiteral("COO"), QStringLiteral("55"));
    Item(2, 2, 10);
    Executa("update PEDIDO_ITENS set DESCRICAO = 'Arroz do cupom', ALIQ_ICMS = 7 where ID = 2");
    Item(3, 2, 11);
    // A cancelled coupon: its unit CX and its product stay out.
    Executa("insert into PEDIDO (ID, IDEMPRESA, CANCELADO, COO, DATA_ENTREGA) values (3, 1, 'S', 56, "
            "'2016-03-10 12:00')");
    Item(4, 3, 12);
    // A pre-sale of services, and a purchase (not taken while purchases are off).
    Pedido(4, QStringLiteral("NUMDAV, STATUS_NFE"), QStringLiteral("'D1', ''"));
    Executa("update PEDIDO set ID_CLASSIFICACAO = 4 where ID = 4");
    Item(5, 4, 14, QStringLiteral("ALIQ_ISS"), QStringLiteral("5"));
    Executa("insert into COMPRAS (ID, IDFORNECEDOR, ID_CLASSIFICACAO, IDEMPRESA, CANCELADO, NOTA, DATA_COMPRA) "
            "values (1, 37, 1, 1, 'N', '9', '2016-03-11 08:00')");
    Executa("insert into COMPRAS_ITENS (ID, IDCOMPRA, IDPRODUTO, QUANTIDADE, DESCRICAO) values (1, 1, 13, 2, "
            "'Comprado')");

    const QByteArray sem = Arquivo();
    EXPECT_EQ(Trecho(sem, "0190", "0990"),
        QByteArray("|0190|UN|Descricao UN|\r\n"
                   "|0190|KG|Descricao KG|\r\n"
                   "|0200|10|Item 10|||UN|00|1006302||||18,00|\r\n"
                   "|0200|14|Item 14||||09|||||5,00|\r\n"
                   "|0200|11| Item 11 |||KG|00|||||0,00|\r\n"))
        << sem.constData();
    EXPECT_FALSE(sem.contains("|F00037|"));

    // With purchases: the supplier, its unit and its item lead.
    FSped.LimpaRegistros();
    FPc.sNotasEntrada = true;
    const QByteArray com = Arquivo();
    EXPECT_EQ(Linhas(com, "0150").value(1),
        QByteArray("|0150|F00037|Cliente 37|01058||12345678909||3550308|||10||Centro|\r"));
    EXPECT_EQ(Linhas(com, "0190").value(0), QByteArray("|0190|FD|Descricao FD|\r"));
    EXPECT_EQ(Linhas(com, "0200").value(0), QByteArray("|0200|13|Comprado|||FD|00|||||0,00|\r"));
}

TEST_F(SpedPisCofins, EachEstablishmentListsItsOwnParticipants)
{
    Cliente(37, QStringLiteral("12345678909"));
    NFe(1, 37);
    // Both companies in the dataset: each 0140 repeats the participant.
    ASSERT_TRUE(Dm()->Dados_Empresa());
    Dm()->Dados_Contador();
    FPc.DadosBlocoPC_0(*Dm()->CdsEmpresa, *Dm()->CdsContador, EncodeDate(2016, 3, 1), EncodeDate(2016, 3, 31), 2, 5, 0,
        0, QString(), QStringLiteral("1"), 0, 0, 0, 2);
    const QByteArray arquivo = Salva();
    EXPECT_EQ(Linhas(arquivo, "0140").size(), 2);
    EXPECT_EQ(Linhas(arquivo, "0150").size(), 2) << arquivo.constData();
}

TEST_F(SpedPisCofins, BlockOneSumsTheCompanysReceiptsByCstAndCfop)
{
    Cliente(37, QStringLiteral("12345678909"));
    // Two orders of three items each (one CFOP, CST 01) in company 1; one order in company 2.
    for (int p : { 1, 2 }) {
        NFe(p, 37);
        for (int i = 0; i < 3; ++i)
            Item(p * 10 + i, p, 10, QStringLiteral("CST_PIS, CST_COFINS, CFOP"), QStringLiteral("'01', '01', '5.102'"));
    }
    NFe(3, 37, 2);
    Item(30, 3, 10, QStringLiteral("CST_PIS, CST_COFINS, CFOP"), QStringLiteral("'01', '01', '5102'"));
    // One item each with NULL CSTs, 67 and 68, on an order without NF-e status.
    Pedido(4, QStringLiteral("NUMERO_DOC"), QStringLiteral("'4'"));
    Item(40, 4, 11, QStringLiteral("CFOP"), QStringLiteral("'5405'"));
    Item(41, 4, 11, QStringLiteral("CST_PIS, CST_COFINS, CFOP"), QStringLiteral("'67', '67', '5405'"));
    Item(42, 4, 11, QStringLiteral("CST_PIS, CST_COFINS, CFOP"), QStringLiteral("'68', '68', '5405'"));

    const QByteArray arquivo = Arquivo();
    QByteArrayList linhas = Linhas(arquivo, "1900");
    std::sort(linhas.begin(), linhas.end());
    EXPECT_EQ(linhas,
        (QByteArrayList { "|1900|11222333000181|01|||00|10,00|1|50|50|5405|||\r",
            "|1900|11222333000181|01|||00|10,00|1|67|67|5405|||\r", "|1900|11222333000181|01|||00|10,00|1|||5405|||\r",
            "|1900|11222333000181|55|||00|60,00|2|01|01|5102|||\r" }))
        << arquivo.constData();

    // Company 2's file holds only its own.
    FSped.LimpaRegistros();
    gIDEmpresa = 2;
    FPc.DadosBlocoPC_1(EncodeDate(2016, 3, 1), EncodeDate(2016, 3, 31), 1);
    const QByteArray outro = Salva();
    EXPECT_EQ(Linhas(outro, "1900"), (QByteArrayList { "|1900|12345678000195|55|||00|10,00|1|01|01|5102|||\r" }));
}

TEST_F(SpedPisCofins, TheDetailedRegimeAndTheEmptyBlocksHaveOnlyTheirOpenings)
{
    NFe(1, 0);
    Item(1, 1, 10);
    TAjustesPC a;
    a.EscrApur = 2;
    const QByteArray arquivo = Arquivo(a);
    EXPECT_EQ(Trecho(arquivo, "D001", "9001"),
        QByteArray("|D001|1|\r\n|D990|2|\r\n|F001|1|\r\n|F990|2|\r\n|M001|1|\r\n|M990|2|\r\n|1001|1|\r\n|1990|2|\r\n"))
        << arquivo.constData();
}

TEST_F(SpedPisCofins, CstRuleTakesTheLayoutsCodesOnly)
{
    struct {
        const char* coluna;
        int padrao;
        const char* codigo;
    } const casos[] = {
        { "", 50, "50" },
        { "0", 49, "49" },
        { "00", 99, "99" },
        { "1", 50, "01" },
        { "09", 50, "09" },
        { "10", 50, "" },
        { "49", 50, "49" },
        { "56", 50, "56" },
        { "57", 50, "" },
        { "60", 50, "60" },
        { "66", 50, "66" },
        { "67", 50, "67" },
        { "68", 50, "" },
        { "70", 50, "70" },
        { "75", 50, "75" },
        { "98", 50, "98" },
        { "99", 50, "99" },
        { " 5 ", 50, "05" },
    };
    for (const auto& c : casos)
        EXPECT_EQ(TSPED_PC::CodigoCST(QLatin1String(c.coluna), c.padrao), QLatin1String(c.codigo)) << c.coluna;
    EXPECT_THROW(TSPED_PC::CodigoCST(QStringLiteral("x1"), 50), Exception);
}

} // namespace
