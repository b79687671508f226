// The EFD-Contribuições file over a small database: the opening block with its establishment,
// participants, units and items, block 1's receipts, the empty blocks, each file checked for the
// structure of the Guia Prático and compared with lines typed from its layout.
#include "fiscal/paf/uDmSPED.h"
#include "fiscal/paf/uGeraEFD.h"
#include "fiscal/paf/uRotinas_PisCofins.h"
#include "platform/comp/FscSPEDFiscal.h"
#include "platform/comp/FscSPEDPisCofins.h"
#include "platform/db/ClientDataSet.h"
#include "platform/sys/Format.h"
#include "tests/support/DmPelgrumTeste.h"
#include "tests/support/EstruturaSPEDContribuicoes.h"
#include "tests/support/RegrasContribuicoes.h"
#include "tests/support/SomasSPED.h"

#include <QFile>
#include <QProgressBar>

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
                "values (1, ' Loja Um ', '11.222.333/0001-81', 'SP', '110.042.490.114', '3550308', '777')");
        Executa("insert into EMPRESA (ID, RAZAO_SOCIAL, CNPJ_CPF, UF, COD_MUNICIPIO) values (2, 'Loja Dois', "
                "'12.345.678/0001-95', 'SP', '3509502')");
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

    // Block C of March of that year for company 1, saved with the other blocks empty.
    QByteArray BlocoC(int escrApur = 2, bool verificaSTIPI = false, int ano = 2016)
    {
        FSped.SetCOD_VER(2);
        EXPECT_TRUE(Dm()->Dados_Empresa(1));
        FPc.DadosBlocoPC_C(
            *Dm()->CdsEmpresa, EncodeDate(ano, 3, 1), EncodeDate(ano, 3, 31), 1, escrApur, verificaSTIPI);
        return Salva();
    }
    // Order 1 or 2 made an NFC-e of 10 March 2014, before C175: the one sale written item by item
    // (C100 and C170) in the detailed regime. Its key carries the order's id as the note's number.
    void NFCeDe2014(int pedido)
    {
        const char* const chaves[]
            = { "35140311222333000181650010000000011000000001", "35140311222333000181650010000000021000000009" };
        ASSERT_TRUE(pedido == 1 || pedido == 2);
        Executa(QStringLiteral("update PEDIDO set DATA_PEDIDO = '2014-03-10 12:00', DATA_ENTREGA = '2014-03-10 12:00', "
                               "CHAVE_NFE = '%1' where ID = %2")
                    .arg(QLatin1String(chaves[pedido - 1]))
                    .arg(pedido));
    }
    // Blocks A and F of March 2016 for company 1, saved with the other blocks empty.
    QByteArray BlocosAF(int escrApur = 0)
    {
        FSped.SetCOD_VER(2);
        EXPECT_TRUE(Dm()->Dados_Empresa(1));
        FPc.DadosBlocoPC_A(*Dm()->CdsEmpresa, EncodeDate(2016, 3, 1), EncodeDate(2016, 3, 31), 1);
        FPc.DadosBlocoPC_F(*Dm()->CdsEmpresa, EncodeDate(2016, 3, 1), EncodeDate(2016, 3, 31), 1, escrApur);
        return Salva();
    }
    // A pre-sale service order of company 1 by customer 37.
    void Servico(int id, int coo, const char* status, const QString& colunas, const QString& valores)
    {
        Pedido(id, QStringLiteral("IDCLIENTE, NUMDAV, COO, STATUS_NFE, ") + colunas,
            QStringLiteral("37, 'D%1', %2, '%3', ").arg(id).arg(coo).arg(QLatin1String(status)) + valores);
        Executa(QStringLiteral("update PEDIDO set ID_CLASSIFICACAO = 4 where ID = %1").arg(id));
    }
    // An item with its taxes; the columns not named are zero or empty.
    struct TItemC {
        int produto = 10;
        double qtd = 1, valor = 10, desconto = 0;
        const char* cst = "000";
        const char* cfop = "5102";
        const char* cstIpi = nullptr;
        const char* cstPis = "01";
        double aliqPis = 0, valorPis = 0;
        const char* cstCofins = "01";
        double aliqCofins = 0, valorCofins = 0;
        double baseIcms = 0, valorIcms = 0, aliqIcms = 0, baseSt = 0, valorIpi = 0;
    };
    // An item with one situation for PIS and COFINS and their rates and values.
    static TItemC ItemPisCofins(int produto, double qtd, double desconto, const char* cfop, const char* cst,
        double aliqPis, double pis, double aliqCofins, double cofins)
    {
        TItemC i;
        i.produto = produto;
        i.qtd = qtd;
        i.desconto = desconto;
        i.cfop = cfop;
        i.cstPis = i.cstCofins = cst;
        i.aliqPis = aliqPis;
        i.valorPis = pis;
        i.aliqCofins = aliqCofins;
        i.valorCofins = cofins;
        return i;
    }
    void ItemC(int id, int pedido, const TItemC& i, bool compra = false)
    {
        auto texto
            = [](const char* t) { return t ? QStringLiteral("'%1'").arg(QLatin1String(t)) : QStringLiteral("null"); };
        Executa(
            QStringLiteral("insert into %1 (ID, %2, IDPRODUTO, QUANTIDADE, VALOR, VALOR_TOTAL, DESCONTO, CST, CFOP, "
                           "CST_IPI, CST_PIS, ALIQ_PIS, BASE_PIS, VALOR_PIS, CST_COFINS, ALIQ_COFINS, BASE_COFINS, "
                           "VALOR_COFINS, BASE_ICMS, VALOR_ICMS, ALIQ_ICMS, BASE_ICMS_ST, VALOR_IPI, DESCRICAO) "
                           "values (%3, %4, %5, %6, %7, %8, %9, %10, %11, %12, %13, %14, %15, %16, %17, %18, %19, "
                           "%20, %21, %22, %23, %24, %25, 'Item')")
                .arg(QLatin1String(compra ? "COMPRAS_ITENS" : "PEDIDO_ITENS"),
                    QLatin1String(compra ? "IDCOMPRA" : "IDPEDIDO"))
                .arg(id)
                .arg(pedido)
                .arg(i.produto)
                .arg(i.qtd)
                .arg(i.valor)
                .arg(i.qtd * i.valor - i.desconto) // the item's total as the till stores it
                .arg(i.desconto)
                .arg(texto(i.cst), texto(i.cfop), texto(i.cstIpi), texto(i.cstPis))
                .arg(i.aliqPis)
                .arg(i.qtd * i.valor)
                .arg(i.valorPis)
                .arg(texto(i.cstCofins))
                .arg(i.aliqCofins)
                .arg(i.qtd * i.valor)
                .arg(i.valorCofins)
                .arg(i.baseIcms)
                .arg(i.valorIcms)
                .arg(i.aliqIcms)
                .arg(i.baseSt)
                .arg(i.valorIpi));
    }
    // March 2016 through the files' function in that regime (layout 003), checked for its structure.
    QByteArray MesDaFuncao(int regime)
    {
        TDmSPED dm;
        dm.oSpedPC->SetEscritor(&FSped);
        dm.sCOD_VERPC = 2;
        dm.sSitEspecial = 5;
        dm.sIncidencia = 1;
        dm.sEscrApur = regime;
        GeraArquivoPisCofins(
            dm, EncodeDate(2016, 3, 1), EncodeDate(2016, 3, 31), FPasta.path(), QStringLiteral("mes.txt"));
        QFile f(FPasta.filePath(QStringLiteral("mes.txt")));
        const QByteArray arquivo = f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
        EXPECT_EQ(VerificaEstruturaContribuicoes(arquivo), QString()) << arquivo.constData();
        EXPECT_EQ(VerificaSomasContribuicoes(arquivo), QString()) << arquivo.constData();
        EXPECT_EQ(VerificaRegrasContribuicoes(arquivo), QString()) << arquivo.constData();
        return arquivo;
    }
    static QByteArrayList Campos(const QByteArray& linha) { return linha.split('|'); }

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
        EXPECT_EQ(VerificaSomasContribuicoes(arquivo), QString()) << arquivo.constData();
        EXPECT_EQ(VerificaRegrasContribuicoes(arquivo), QString()) << arquivo.constData();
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
        // IND_APRO_CRED only under a non-cumulative incidence (1 or 3), IND_REG_CUM only under the
        // cumulative one (2).
        { { 2, 5, 0, 0, 0, 0, 0 }, "|0110|1|1|1||\r" },
        { { 2, 5, 0, 0, 1, 1, 2 }, "|0110|1|2|2||\r" },
        { { 2, 5, 0, 1, 1, 1, 1 }, "|0110|2||2|2|\r" },
        { { 2, 5, 0, 1, 0, 0, 0 }, "|0110|2||1|1|\r" },
        { { 2, 5, 0, 1, 0, 0, 2 }, "|0110|2||1|9|\r" },
        { { 2, 5, 0, 2, 0, 0, 2 }, "|0110|3|1|1||\r" },
        { { 2, 5, 0, 3, 2, 2, 3 }, "|0110|1|1|1||\r" },
        { { 2, 5, 0, 1, -1, -1, -1 }, "|0110|2||1|1|\r" },
        { { 2, 5, 0, -1, -1, -1, -1 }, "|0110|1|1|1||\r" },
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
                   "|0110|2||1|1|\r\n"
                   "|0140|000001|Loja Um|11222333000181|SP|110042490114|3550308|777||\r\n"
                   // 59 characters of the 70 typed.
                   "|0150|C00037|Cliente 37|01058|11222333000181||110042490114|3550308||"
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

// Units of fiscal-printer orders come in the order of their text, whatever the order sold; a
// product whose first note is not authorised is described by its authorised one.
TEST_F(SpedPisCofins, CouponUnitsInTextOrderAndItemsFromTheirAuthorisedNote)
{
    Pedido(1, QStringLiteral("NUMERO_DOC, STATUS_NFE"), QStringLiteral("'1', '135'"));
    Item(1, 1, 13);
    Executa("update PEDIDO_ITENS set DESCRICAO = 'Nao autorizada' where ID = 1");
    NFe(2, 37);
    Item(2, 2, 13);
    Pedido(3, QStringLiteral("COO"), QStringLiteral("55"));
    Item(3, 3, 10);
    Item(4, 3, 12);
    Item(5, 3, 11);
    Item(6, 3, 10);

    const QByteArray arquivo = Arquivo();
    EXPECT_EQ(Trecho(arquivo, "0190", "0200"),
        QByteArray("|0190|FD|Descricao FD|\r\n"
                   "|0190|CX|Descricao CX|\r\n"
                   "|0190|KG|Descricao KG|\r\n"
                   "|0190|UN|Descricao UN|\r\n"))
        << arquivo.constData();
    EXPECT_EQ(Linhas(arquivo, "0200"),
        QByteArrayList({ "|0200|13|Item 13|||FD|00|||||0,00|\r", "|0200|10| Item 10 |||UN|00|1006302||||0,00|\r",
            "|0200|12| Item 12 |||CX|00|||||0,00|\r", "|0200|11| Item 11 |||KG|00|||||0,00|\r" }))
        << arquivo.constData();
}

// A note authorised on its later send (150) is a sale: its customer, who has no other note, is a
// participant, and the item it alone sold is in 0200.
TEST_F(SpedPisCofins, TheCustomerAndTheItemOfALateAuthorisedNoteAreInBlockZero)
{
    Cliente(40, QStringLiteral("12345678909"));
    Pedido(1, QStringLiteral("IDCLIENTE, NUMERO_DOC, STATUS_NFE"), QStringLiteral("40, '1', '150'"));
    Item(1, 1, 13);
    const QByteArray arquivo = Arquivo();
    EXPECT_EQ(Linhas(arquivo, "0150"),
        QByteArrayList({ "|0150|C00040|Cliente 40|01058||12345678909||3550308|||10||Centro|\r" }))
        << arquivo.constData();
    EXPECT_EQ(Linhas(arquivo, "0190"), QByteArrayList({ "|0190|FD|Descricao FD|\r" })) << arquivo.constData();
    EXPECT_EQ(Linhas(arquivo, "0200"), QByteArrayList({ "|0200|13|Item 13|||FD|00|||||0,00|\r" }))
        << arquivo.constData();
}

// 0200's DESCR_ITEM is obligatory: an item whose document line has no description (or only blanks)
// takes the product's, from every source that lists items.
TEST_F(SpedPisCofins, AnItemWithoutDescriptionOnItsLineTakesTheProducts)
{
    Cliente(37, QStringLiteral("12345678909"));
    NFe(1, 37);
    Item(1, 1, 10);
    Pedido(2, QStringLiteral("COO"), QStringLiteral("55"));
    Item(2, 2, 11);
    Pedido(3, QStringLiteral("NUMDAV, STATUS_NFE"), QStringLiteral("'D1', ''"));
    Executa("update PEDIDO set ID_CLASSIFICACAO = 4 where ID = 3");
    Item(3, 3, 14);
    Executa("insert into COMPRAS (ID, IDFORNECEDOR, ID_CLASSIFICACAO, IDEMPRESA, CANCELADO, NOTA, DATA_COMPRA) "
            "values (1, 37, 1, 1, 'N', '9', '2016-03-11 08:00')");
    Executa("insert into COMPRAS_ITENS (ID, IDCOMPRA, IDPRODUTO, QUANTIDADE) values (1, 1, 13, 2)");
    Executa("update PEDIDO_ITENS set DESCRICAO = null where ID in (1, 3)");
    Executa("update PEDIDO_ITENS set DESCRICAO = '  ' where ID = 2");
    Executa("update PRODUTOS set DESCRICAO = ' Feijao preto ' where ID = 11");
    FPc.sNotasEntrada = true;
    const QByteArray arquivo = Arquivo();
    EXPECT_EQ(Linhas(arquivo, "0200"),
        QByteArrayList({ "|0200|13|Comprado|||FD|00|||||0,00|\r", "|0200|10|Arroz|||UN|00|1006302||||0,00|\r",
            "|0200|14|Instalacao||||09|||||0,00|\r", "|0200|11|Feijao preto|||KG|00|||||0,00|\r" }))
        << arquivo.constData();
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
    // One item each with NULL CSTs, 67 (an entry's) and 68 (none), on a fiscal-printer coupon: each is
    // an exit of "other operations" (49), one line of the three, its coupon counted once.
    Pedido(4, QStringLiteral("COO"), QStringLiteral("4"));
    Item(40, 4, 11, QStringLiteral("CFOP"), QStringLiteral("'5405'"));
    Item(41, 4, 11, QStringLiteral("CST_PIS, CST_COFINS, CFOP"), QStringLiteral("'67', '67', '5405'"));
    Item(42, 4, 11, QStringLiteral("CST_PIS, CST_COFINS, CFOP"), QStringLiteral("'68', '68', '5405'"));
    // And one whose CFOP was never typed, one with a CFOP of three digits.
    Item(43, 4, 11, QStringLiteral("CST_PIS, CST_COFINS"), QStringLiteral("'04', '04'"));
    Item(44, 4, 11, QStringLiteral("CST_PIS, CST_COFINS, CFOP"), QStringLiteral("'06', '06', '510'"));

    const QByteArray arquivo = Arquivo();
    QByteArrayList linhas = Linhas(arquivo, "1900");
    std::sort(linhas.begin(), linhas.end());
    EXPECT_EQ(linhas,
        (QByteArrayList { "|1900|11222333000181|2D|||00|10,00|1|04|04||||\r",
            "|1900|11222333000181|2D|||00|10,00|1|06|06||||\r", "|1900|11222333000181|2D|||00|30,00|1|49|49|5405|||\r",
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

TEST_F(SpedPisCofins, BlockCIsFilledOnlyInTheDetailedRegime)
{
    NFe(1, 37);
    ItemC(1, 1, {});
    for (int regime : { 0, 1 }) {
        FSped.LimpaRegistros();
        EXPECT_TRUE(BlocoC(regime).contains("|C001|1|\r\n|C990|2|\r\n")) << regime;
    }
}

TEST_F(SpedPisCofins, BlockCListsPurchasesAndAuthorisedSalesWithTheirItems)
{
    Cliente(37, QStringLiteral("12345678909"));
    Cliente(38, QStringLiteral("11222333000181"));
    FPc.sNotasEntrada = true;
    // The sale: other expenses 10, ICMS base 50 and total 100 halve its items' ICMS. One product
    // at two PIS rates gives two items; NULL PIS and COFINS situations count as 49 in a sale.
    Pedido(1,
        QStringLiteral("IDCLIENTE, NUMERO_DOC, STATUS_NFE, CHAVE_NFE, BASE_ICMS, VALOR_ICMS, VALOR_OUTROS, "
                       "VALOR_PIS, VALOR_COFINS"),
        QStringLiteral("37, '123', '100', '35160311222333000181550010000001231000001230', 50, 9, 10, 0.65, 3"));
    Executa("update PEDIDO set VALOR_TOTAL = 100 where ID = 1");
    TItemC a;
    a.qtd = 2;
    a.valor = 30;
    a.baseIcms = 60;
    a.valorIcms = 10.8;
    a.aliqIcms = 18;
    a.aliqPis = 0.65;
    a.valorPis = 0.39;
    a.aliqCofins = 3;
    a.valorCofins = 1.8;
    ItemC(1, 1, a);
    TItemC b;
    b.valor = 40;
    b.baseIcms = 40;
    b.valorIcms = 7.2;
    b.aliqIcms = 18;
    b.cstPis = b.cstCofins = nullptr;
    b.aliqPis = 1.65;
    b.valorPis = 0.66;
    b.aliqCofins = 7.6;
    b.valorCofins = 3.04;
    ItemC(2, 1, b);
    // A sale without NF-e status: no C100; nor a CF-e sale, which has only its key: it is declared by
    // its device (C860), its number and serial from its key, whatever note status the order holds.
    Pedido(2, QStringLiteral("IDCLIENTE, NUMERO_DOC"), QStringLiteral("37, '124'"));
    ItemC(3, 2, {});
    Pedido(3, QStringLiteral("IDCLIENTE, STATUS_NFE, CHAVE_NFE"),
        QStringLiteral("37, '100', 'CFe35160311222333000181590000000000001234567890'"));
    ItemC(5, 3, {});
    // An ordinary purchase without status or key, zero total and other expenses: unscaled; a
    // return with a key of model 55.
    Executa("insert into COMPRAS (ID, IDFORNECEDOR, ID_CLASSIFICACAO, IDEMPRESA, CANCELADO, NOTA, DEVOLUCAO, "
            "DATA_COMPRA, VALOR_TOTAL, VALOR_OUTROS, BASE_ICMS) values (1, 38, 1, 1, 'N', '555', 'N', "
            "'2016-03-05 08:00', 0, 10, 50)");
    TItemC c;
    c.produto = 11;
    c.qtd = 3;
    c.valor = 5;
    c.desconto = 1;
    c.baseIcms = 12;
    c.valorIcms = 2.16;
    c.aliqIcms = 18;
    c.cst = "090";
    c.cfop = "1102";
    c.cstPis = nullptr;
    c.cstCofins = "50";
    ItemC(4, 1, c, true);
    Executa("insert into COMPRAS (ID, IDFORNECEDOR, ID_CLASSIFICACAO, IDEMPRESA, CANCELADO, NOTA, DEVOLUCAO, "
            "STATUS_NFE, CHAVE_NFE, DATA_COMPRA, VALOR_TOTAL) values (2, 38, 1, 1, 'N', '556', 'S', '100', "
            "'35160311222333000181550010000005561000005565', '2016-03-06 08:00', 0)");

    // The sale NF-e is declared in the month's consolidation only, not as a C100 of its own.
    const QByteArray arquivo = BlocoC();
    EXPECT_EQ(Trecho(arquivo, "C010", "C180"),
        QByteArray("|C010|11222333000181|1|\r\n"
                   "|C100|0|1|F00038|01|00||555||05032016|05032016|0,00|1|0,00|0,00|0,00|9|0,00|0,00|10,00|50,00|"
                   "0,00|0,00|0,00|0,00|0,00|0,00|0,00|0,00|\r\n"
                   "|C170|001|11||3,00000|KG|12,00|1,00|1|090|1102||12,00|18,00|2,16|0,00|0,00|0,00|0|49||0,00|0,00|"
                   "0,00|99|15,00|0,0000|0,000|0,0000|0,00|50|15,00|0,0000|0,000|0,0000|0,00||\r\n"
                   "|C100|0|0|F00038|55|00||556|35160311222333000181550010000005561000005565|06032016|06032016|"
                   "0,00|1|0,00|0,00|0,00|9|0,00|0,00|0,00|0,00|0,00|0,00|0,00|0,00|0,00|0,00|0,00|0,00|\r\n"))
        << arquivo.constData();
    for (const char* linha : { "|C181|01|5102|60,00|0,00|60,00|0,6500|0,000|0,0000|0,39||\r\n",
             "|C181|49|5102|40,00|0,00|40,00|1,6500|0,000|0,0000|0,66||\r\n",
             "|C185|01|5102|60,00|0,00|60,00|3,0000|0,000|0,0000|1,80||\r\n",
             "|C185|49|5102|40,00|0,00|40,00|7,6000|0,000|0,0000|3,04||\r\n" })
        EXPECT_TRUE(arquivo.contains(linha)) << linha << arquivo.constData();
    // No fiscal-printer sale: no C490; the CF-e by its device.
    EXPECT_FALSE(arquivo.contains("|C490|"));
    EXPECT_TRUE(arquivo.contains("|C860|59|000000000|10032016|123|123|\r\n"
                                 "|C870|10|5102|10,00|0,00|01|10,00|0,0000|0,00|01|10,00|0,0000|0,00||\r\n"))
        << arquivo.constData();

    // The same sale as an NFC-e of March 2014, before C175: consolidated in C180 under model 55.
    NFCeDe2014(1);
    FSped.LimpaRegistros();
    const QByteArray nfce = BlocoC(2, false, 2014);
    EXPECT_EQ(Trecho(nfce, "C010", "C990"),
        QByteArray("|C010|11222333000181|1|\r\n"
                   "|C180|55|01032014|31032014|10|1006302||100,00|\r\n"
                   "|C181|01|5102|60,00|0,00|60,00|0,6500|0,000|0,0000|0,39||\r\n"
                   "|C181|49|5102|40,00|0,00|40,00|1,6500|0,000|0,0000|0,66||\r\n"
                   "|C185|01|5102|60,00|0,00|60,00|3,0000|0,000|0,0000|1,80||\r\n"
                   "|C185|49|5102|40,00|0,00|40,00|7,6000|0,000|0,0000|3,04||\r\n"))
        << nfce.constData();
}

TEST_F(SpedPisCofins, StAndIpiComeFromTheNotesItemsWhenChecked)
{
    // Purchase 1 carries ST and IPI in its header only; purchase 2 has an ST item and an IPI item.
    // Each is written with its own C100 and items.
    FPc.sNotasEntrada = true;
    for (int p : { 1, 2 })
        Executa(QStringLiteral("insert into COMPRAS (ID, IDFORNECEDOR, ID_CLASSIFICACAO, IDEMPRESA, CANCELADO, NOTA, "
                               "DEVOLUCAO, DATA_COMPRA, VALOR_TOTAL, BASE_ICMS_ST, VALOR_ICMS_ST, VALOR_IPI) values "
                               "(%1, 38, 1, 1, 'N', '%1', 'N', '2016-03-05 08:00', 100, 30, 5, 8)")
                    .arg(p));
    ItemC(1, 1, {}, true);
    TItemC st;
    st.cst = "010";
    st.baseSt = 30;
    ItemC(2, 2, st, true);
    TItemC ipi;
    ipi.produto = 11;
    ipi.valorIpi = 8;
    ItemC(3, 2, ipi, true);
    struct {
        bool verifica;
        QByteArrayList esperado; // VL_DOC, VL_BC_ICMS_ST, VL_ICMS_ST, VL_IPI of sales 1 and 2
    } const casos[] = {
        { false, { "92,00", "30,00", "5,00", "8,00", "92,00", "30,00", "5,00", "8,00" } },
        { true, { "87,00", "0,00", "0,00", "0,00", "92,00", "30,00", "5,00", "8,00" } },
    };
    for (const auto& c : casos) {
        FSped.LimpaRegistros();
        QByteArrayList obtido;
        for (const QByteArray& l : Linhas(BlocoC(2, c.verifica), "C100")) {
            const QByteArrayList f = Campos(l);
            obtido << f.value(12) << f.value(23) << f.value(24) << f.value(25);
        }
        EXPECT_EQ(obtido, c.esperado) << c.verifica;
    }
}

// C170's CST_ICMS has three digits, the goods' origin and the situation; a stored code without its
// origin is a national product's. C170 is a purchase's: every sale is consolidated or analytical.
TEST_F(SpedPisCofins, TheItemsIcmsSituationCarriesTheOriginInThreeDigits)
{
    FPc.sNotasEntrada = true;
    Executa("insert into COMPRAS (ID, IDFORNECEDOR, ID_CLASSIFICACAO, IDEMPRESA, CANCELADO, NOTA, DEVOLUCAO, "
            "DATA_COMPRA, VALOR_TOTAL) values (1, 38, 1, 1, 'N', '1', 'N', '2016-03-05 08:00', 10)");
    ItemC(1, 1, TItemC(), true);
    const std::pair<const char*, const char*> casos[] = {
        { "000", "000" },
        { "060", "060" },
        { "160", "160" }, // imported
        { "241", "241" },
        { " 70", "070" },
        { "20", "020" },
        { "0", "000" },
        { "030", "030" },
        { "050", "050" },
        { "151", "151" },
        { "090", "090" },
        { "51", "051" },
        { "002", "" }, // no such situation
        { "960", "" }, // no such origin
        { "101", "" }, // a Simples Nacional code (CSOSN), not a situation
        { "", "" },
    };
    for (const auto& [cst, campo] : casos) {
        Executa(QStringLiteral("update COMPRAS_ITENS set CST = '%1' where ID = 1").arg(QLatin1String(cst)));
        FSped.LimpaRegistros();
        const QByteArrayList c170 = Linhas(BlocoC(), "C170");
        ASSERT_EQ(c170.size(), 1) << cst;
        EXPECT_EQ(Campos(c170.first()).value(10), QByteArray(campo)) << cst;
    }
}

// The month's file of a customer without a municipality code and an NFC-e issued offline: it
// stops at the customer's 0150, naming him; with the code, the layout of March 2016, the key's 44
// digits, and the NF-e in the month's consolidation only.
TEST_F(SpedPisCofins, TheMonthOfAnOfflineNfceAndACustomerWithoutMunicipality)
{
    Cliente(37, QStringLiteral("12345678909"));
    Executa("update CONTATO set CODCIDADE = '' where ID = 37");
    NFe(1, 37);
    ItemC(1, 1, TItemC());
    Pedido(2, QStringLiteral("IDCLIENTE, NUMERO_DOC, STATUS_NFE, CHAVE_NFE"),
        QStringLiteral("37, '56', '100', 'NFe35160311222333000181650010000000561000000569'"));
    ItemC(2, 2, TItemC());
    // One authorised on its later send (150) is a sale as well.
    Pedido(3, QStringLiteral("IDCLIENTE, NUMERO_DOC, STATUS_NFE, CHAVE_NFE"),
        QStringLiteral("37, '57', '150', '35160311222333000181650010000000571000000574'"));
    ItemC(3, 3, TItemC());
    Dm();
    TDmSPED dm; // the layout and special situation settings left at their defaults
    dm.oSpedPC->SetEscritor(&FSped);
    dm.sEscrApur = 2; // documents one by one
    const QString nome = FPasta.filePath(QStringLiteral("mes.txt"));
    try {
        GeraArquivoPisCofins(
            dm, EncodeDate(2016, 3, 1), EncodeDate(2016, 3, 31), FPasta.path(), QStringLiteral("mes.txt"));
        ADD_FAILURE() << "written without the customer's municipality";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(),
            QStringLiteral("Registro 0150, campo COD_MUN (participante C00037 - Cliente 37): falta o código IBGE do "
                           "município."));
    }
    EXPECT_FALSE(QFile::exists(nome));

    Executa("update CONTATO set CODCIDADE = '3550308' where ID = 37");
    GeraArquivoPisCofins(dm, EncodeDate(2016, 3, 1), EncodeDate(2016, 3, 31), FPasta.path(), QStringLiteral("mes.txt"));
    QFile f(nome);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray arquivo = f.readAll();
    EXPECT_EQ(VerificaEstruturaContribuicoes(arquivo), QString()) << arquivo.constData();
    // The special situation left at its default: none, the field empty; the activity commerce (2).
    EXPECT_TRUE(arquivo.startsWith("|0000|003|0|||01032016|31032016|Loja Um|11222333000181|SP|3550308||00|2|\r\n"))
        << arquivo.left(200).constData();
    EXPECT_EQ(VerificaSomasContribuicoes(arquivo), QString()) << arquivo.constData();
    EXPECT_EQ(VerificaRegrasContribuicoes(arquivo), QString()) << arquivo.constData();
    EXPECT_TRUE(arquivo.contains("\r\n|C100|1|0|C00037|65|00||56|35160311222333000181650010000000561000000569|"
                                 "10032016|10032016|"))
        << arquivo.constData();
    EXPECT_TRUE(arquivo.contains("\r\n|C100|1|0|C00037|65|00||57|35160311222333000181650010000000571000000574|"
                                 "10032016|10032016|"))
        << arquivo.constData();
    EXPECT_TRUE(arquivo.contains("\r\n|C180|55|01032016|31032016|10|1006302||10,00|\r\n"
                                 "|C181|01|5102|10,00|0,00|10,00|0,0000|0,000|0,0000|0,00||\r\n"
                                 "|C185|01|5102|10,00|0,00|10,00|0,0000|0,000|0,0000|0,00||\r\n"))
        << arquivo.constData();
    // Each NFC-e by its analytical line, without item lines (from September 2014).
    EXPECT_EQ(
        arquivo.count(
            "\r\n|C175|5102|10,00|0,00|01|10,00|0,0000|0,000|0,0000|0,00|01|10,00|0,0000|0,000|0,0000|0,00|||\r\n"),
        2)
        << arquivo.constData();
    EXPECT_EQ(arquivo.count("\r\n|C170|"), 0) << arquivo.constData();
    EXPECT_EQ(arquivo.count("\r\n|C100|"), 2) << arquivo.constData();
}

// The header's special situation against the period, by the guide's 0000: DT_INI "deve ser o
// primeiro dia do mês ..., exceto no caso de abertura", DT_FIN "deve ser o último dia do mês ...,
// exceto nos casos de encerramento de atividades, fusão, cisão e incorporação". The header holds one
// situation, so a period that starts late and ends early has none that covers it. A period the
// situation does not cover, or a setting that is no code, is refused before anything is written,
// naming the setting and what the period needs, whatever the caller states.
TEST_F(SpedPisCofins, APartOfAMonthOnlyAsTheHeadersSpecialSituationAllows)
{
    Dm();
    TDmSPED dm;
    dm.oSpedPC->SetEscritor(&FSped);
    dm.sEscrApur = 2;
    const int nenhuma = TDmSPED::kSemSituacaoEspecial;
    const QString fimCedo = QStringLiteral(
        "O SPED EFD-Contribuições não foi gerado: o período de 01/03/2016 a 15/03/2016 termina antes do último dia do "
        "mês (31/03/2016), o que só o encerramento de atividades, a fusão, a cisão ou a incorporação permitem, e %1. "
        "Informe 1 (cisão), 2 (fusão), 3 (incorporação) ou 4 (encerramento) em SITESPECIAL, na seção [SPEDPC] do "
        "config.ini, ou gere o período até 31/03/2016.");
    const QString inicioTarde = QStringLiteral(
        "O SPED EFD-Contribuições não foi gerado: o período de 10/03/2016 a 31/03/2016 começa depois do primeiro dia "
        "do mês (01/03/2016), o que só a abertura de atividades permite, e %1. Informe 0 (abertura) em SITESPECIAL, "
        "na seção [SPEDPC] do config.ini, ou gere o período a partir de 01/03/2016.");
    const QString ambos = QStringLiteral(
        "O SPED EFD-Contribuições não foi gerado: o período de 10/03/2016 a 20/03/2016 começa depois do primeiro dia "
        "do mês (01/03/2016) e termina antes do último (31/03/2016), e o arquivo declara uma só situação especial: só "
        "a abertura (0) permite começar depois do primeiro dia, e só o encerramento, a fusão, a cisão ou a "
        "incorporação (1 a 4) permitem terminar antes do último. Gere o período até 31/03/2016 ou a partir de "
        "01/03/2016.");
    const QString semCodigo = QStringLiteral(
        "O SPED EFD-Contribuições não foi gerado: a situação especial informada em SITESPECIAL, na seção [SPEDPC] do "
        "config.ini, não é um código do leiaute. Deixe-a vazia quando não houver situação especial, ou informe 0 "
        "(abertura), 1 (cisão), 2 (fusão), 3 (incorporação) ou 4 (encerramento).");
    const QString nenhumaInformada = QStringLiteral("nenhuma situação especial está informada");
    const struct {
        TDateTime de, ate;
        int situacao;
        bool inicioOuFim;
        const char* cabecalho; // null: refused with the message
        QString recusa;
    } casos[] = {
        // 1 to 15 March: an early end, only for a split, merger, incorporation or closure.
        { EncodeDate(2016, 3, 1), EncodeDate(2016, 3, 15), 0, true, nullptr,
            fimCedo.arg(QStringLiteral("a situação especial informada é 0 (abertura)")) },
        { EncodeDate(2016, 3, 1), EncodeDate(2016, 3, 15), 1, false, "|0000|003|0|1||01032016|15032016|", {} },
        { EncodeDate(2016, 3, 1), EncodeDate(2016, 3, 15), 4, false, "|0000|003|0|4||01032016|15032016|", {} },
        { EncodeDate(2016, 3, 1), EncodeDate(2016, 3, 15), nenhuma, true, nullptr, fimCedo.arg(nenhumaInformada) },
        // 10 to 31 March: a late start, only for an opening.
        { EncodeDate(2016, 3, 10), EncodeDate(2016, 3, 31), 0, false, "|0000|003|0|0||10032016|31032016|", {} },
        { EncodeDate(2016, 3, 10), EncodeDate(2016, 3, 31), 1, true, nullptr,
            inicioTarde.arg(QStringLiteral("a situação especial informada é 1 (cisão)")) },
        { EncodeDate(2016, 3, 10), EncodeDate(2016, 3, 31), 4, true, nullptr,
            inicioTarde.arg(QStringLiteral("a situação especial informada é 4 (encerramento)")) },
        { EncodeDate(2016, 3, 10), EncodeDate(2016, 3, 31), nenhuma, false, nullptr,
            inicioTarde.arg(nenhumaInformada) },
        // 10 to 20 March: both, which no one situation covers.
        { EncodeDate(2016, 3, 10), EncodeDate(2016, 3, 20), 0, true, nullptr, ambos },
        { EncodeDate(2016, 3, 10), EncodeDate(2016, 3, 20), 1, true, nullptr, ambos },
        { EncodeDate(2016, 3, 10), EncodeDate(2016, 3, 20), 4, false, nullptr, ambos },
        { EncodeDate(2016, 3, 10), EncodeDate(2016, 3, 20), nenhuma, false, nullptr, ambos },
        // The whole month: any situation, or none with the field empty; a setting that is no code.
        { EncodeDate(2016, 3, 1), EncodeDate(2016, 3, 31), nenhuma, false, "|0000|003|0|||01032016|31032016|", {} },
        { EncodeDate(2016, 3, 1), EncodeDate(2016, 3, 31), 0, false, "|0000|003|0|0||01032016|31032016|", {} },
        { EncodeDate(2016, 3, 1), EncodeDate(2016, 3, 31), 3, false, "|0000|003|0|3||01032016|31032016|", {} },
        { EncodeDate(2016, 3, 1), EncodeDate(2016, 3, 31), 9, false, nullptr, semCodigo },
        { EncodeDate(2016, 3, 1), EncodeDate(2016, 3, 31), TDmSPED::kSituacaoIlegivel, false, nullptr, semCodigo },
    };
    for (const auto& c : casos) {
        const std::string caso = (FormatDateTime(QStringLiteral("dd/mm"), c.de) + QLatin1Char('-')
            + FormatDateTime(QStringLiteral("dd/mm"), c.ate) + QStringLiteral(" situação %1").arg(c.situacao))
                                     .toStdString();
        const QString nome = FPasta.filePath(QStringLiteral("parte.txt"));
        QFile::remove(nome);
        dm.sSitEspecial = c.situacao;
        try {
            GeraArquivoPisCofins(dm, c.de, c.ate, FPasta.path(), QStringLiteral("parte.txt"), c.inicioOuFim);
            EXPECT_TRUE(c.cabecalho) << caso;
        } catch (const Exception& e) {
            EXPECT_FALSE(c.cabecalho) << caso;
            EXPECT_EQ(e.Message(), c.recusa) << caso;
        }
        QFile f(nome);
        if (!c.cabecalho) {
            EXPECT_FALSE(f.exists()) << caso;
            continue;
        }
        ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << caso;
        const QByteArray arquivo = f.readAll();
        EXPECT_TRUE(arquivo.startsWith(c.cabecalho)) << arquivo.left(200).constData();
        EXPECT_EQ(VerificaEstruturaContribuicoes(arquivo), QString()) << caso;
        EXPECT_EQ(VerificaSomasContribuicoes(arquivo), QString()) << caso;
        EXPECT_EQ(VerificaRegrasContribuicoes(arquivo), QString()) << caso;
    }
}

TEST_F(SpedPisCofins, ConsolidationsKeyByCstCfopAndRateAndCountCouponsByDelivery)
{
    Executa("update PRODUTOS set CODIGO_NCM = '1006302' where ID = 10");
    NFe(1, 37);
    // Product 10: CFOP "5.102" and "5102" at 1.65 join; 0.65 stays apart; NULL situations are 49.
    auto item = [](double qtd, const char* cfop, const char* cst, double aliqPis, double pis, double aliqCofins,
                    double cofins) { return ItemPisCofins(10, qtd, 0, cfop, cst, aliqPis, pis, aliqCofins, cofins); };
    ItemC(1, 1, item(2, "5.102", "01", 1.65, 0.33, 7.6, 1.52));
    ItemC(2, 1, item(1, "5102", "01", 1.65, 0.17, 7.6, 0.76));
    ItemC(3, 1, item(1, "5102", "01", 0.65, 0.07, 3, 0.3));
    ItemC(4, 1, item(1, "5102", nullptr, 0, 0, 0, 0));
    // Product 11: two units at 10.00.
    TItemC dois = item(2, "5102", "01", 1.65, 0.33, 7.6, 1.52);
    dois.produto = 11;
    ItemC(5, 1, dois);
    // A coupon ordered on 29 February and delivered on 1 March, NULL situations.
    Executa("insert into PEDIDO (ID, IDEMPRESA, ID_CLASSIFICACAO, CANCELADO, COO, DATA_PEDIDO, DATA_ENTREGA, "
            "VALOR_TOTAL) values (2, 1, 1, 'N', 7, '2016-02-29 23:00', '2016-03-01 00:10', 3)");
    TItemC cupom = item(1, "5.102", nullptr, 0, 0, 0, 0);
    cupom.valor = 4;
    cupom.desconto = 1;
    ItemC(6, 2, cupom);

    const QByteArray arquivo = BlocoC();
    EXPECT_EQ(Trecho(arquivo, "C180", "C990"),
        QByteArray("|C180|55|01032016|31032016|10|1006302||50,00|\r\n"
                   "|C181|01|5102|10,00|0,00|10,00|0,6500|0,000|0,0000|0,07||\r\n"
                   "|C181|01|5102|30,00|0,00|30,00|1,6500|0,000|0,0000|0,50||\r\n"
                   "|C181|49|5102|10,00|0,00|10,00|0,0000|0,000|0,0000|0,00||\r\n"
                   "|C185|01|5102|10,00|0,00|10,00|3,0000|0,000|0,0000|0,30||\r\n"
                   "|C185|01|5102|30,00|0,00|30,00|7,6000|0,000|0,0000|2,28||\r\n"
                   "|C185|49|5102|10,00|0,00|10,00|0,0000|0,000|0,0000|0,00||\r\n"
                   "|C180|55|01032016|31032016|11|||20,00|\r\n"
                   "|C181|01|5102|20,00|0,00|20,00|1,6500|0,000|0,0000|0,33||\r\n"
                   "|C185|01|5102|20,00|0,00|20,00|7,6000|0,000|0,0000|1,52||\r\n"
                   "|C490|01032016|31032016|2D|\r\n"
                   "|C491|10|49|5102|3,00|3,00|0,0000|0,000|0,0000|0,00||\r\n"
                   "|C495|10|49|5102|3,00|3,00|0,0000|0,000|0,0000|0,00||\r\n"))
        << arquivo.constData();
}

// An item whose product is gone has no consolidation, in 2016 as in 2014 (an NFC-e before C175 is
// consolidated too); in a note written item by item (a purchase) it is listed without unit.
TEST_F(SpedPisCofins, AnItemOfAMissingProductIsListedWithoutUnitAndNotConsolidated)
{
    NFe(1, 37);
    NFe(2, 37);
    NFCeDe2014(2);
    TItemC sumido;
    sumido.produto = 99;
    for (int pedido : { 1, 2 }) {
        ItemC(pedido * 10 + 1, pedido, sumido);
        ItemC(pedido * 10 + 2, pedido, {});
    }

    const QByteArray arquivo = BlocoC();
    EXPECT_TRUE(Linhas(arquivo, "C170").isEmpty()) << arquivo.constData();
    const QByteArrayList c180 = Linhas(arquivo, "C180");
    ASSERT_EQ(c180.size(), 1) << arquivo.constData();
    EXPECT_EQ(Campos(c180.value(0)).value(5), QByteArray("10"));

    FSped.LimpaRegistros();
    const QByteArray nfce = BlocoC(2, false, 2014);
    EXPECT_TRUE(Linhas(nfce, "C170").isEmpty()) << nfce.constData();
    ASSERT_EQ(Linhas(nfce, "C180").size(), 1) << nfce.constData();
    EXPECT_EQ(Campos(Linhas(nfce, "C180").value(0)).value(5), QByteArray("10"));

    FSped.LimpaRegistros();
    FPc.sNotasEntrada = true;
    Executa("insert into COMPRAS (ID, IDFORNECEDOR, ID_CLASSIFICACAO, IDEMPRESA, CANCELADO, NOTA, DEVOLUCAO, "
            "DATA_COMPRA, VALOR_TOTAL) values (1, 38, 1, 1, 'N', '1', 'N', '2016-03-05 08:00', 20)");
    ItemC(31, 1, {}, true);
    ItemC(32, 1, sumido, true);
    const QByteArrayList c170 = Linhas(BlocoC(), "C170");
    ASSERT_EQ(c170.size(), 2);
    EXPECT_EQ(Campos(c170.value(0)).value(3), QByteArray("10"));
    EXPECT_EQ(Campos(c170.value(0)).value(6), QByteArray("UN"));
    EXPECT_EQ(Campos(c170.value(1)).value(3), QByteArray("99"));
    EXPECT_EQ(Campos(c170.value(1)).value(6), QByteArray(""));
}

// The coupons' C491/C495 lines are summed in the program: by product, then situation as printed
// (none is 49), CFOP and rate, each line the sum of every coupon's items of that key.
TEST_F(SpedPisCofins, CouponLinesSumEveryCouponByProductSituationCfopAndRate)
{
    const auto item = &ItemPisCofins;
    for (int pedido : { 2, 3 })
        Executa(QStringLiteral("insert into PEDIDO (ID, IDEMPRESA, ID_CLASSIFICACAO, CANCELADO, COO, DATA_PEDIDO, "
                               "DATA_ENTREGA, VALOR_TOTAL) values (%1, 1, 1, 'N', %2, '2016-03-05 10:00', "
                               "'2016-03-05 10:00', 30)")
                    .arg(pedido)
                    .arg(pedido + 5));
    ItemC(6, 2, item(11, 1, 0, "5405", "01", 1.65, 0.17, 7.6, 0.76));
    ItemC(7, 2, item(10, 1, 0, "5102", "01", 1.65, 0.17, 7.6, 0.76));
    ItemC(8, 2, item(10, 1, 0, "5102", nullptr, 0, 0, 0, 0));
    ItemC(9, 3, item(10, 2, 1, "5102", "01", 1.65, 0.17, 7.6, 0.76)); // 2 x 10 less 1 on the item: 19
    ItemC(10, 3, item(10, 1, 0, "5102", "01", 0.65, 0.07, 3, 0.3));
    ItemC(11, 3, item(10, 1, 0, "5405", "01", 1.65, 0.17, 7.6, 0.76));

    const QByteArray arquivo = BlocoC();
    EXPECT_EQ(Trecho(arquivo, "C490", "C990"),
        QByteArray("|C490|01032016|31032016|2D|\r\n"
                   "|C491|10|01|5102|10,00|10,00|0,6500|0,000|0,0000|0,07||\r\n"
                   "|C491|10|01|5102|29,00|29,00|1,6500|0,000|0,0000|0,48||\r\n"
                   "|C491|10|01|5405|10,00|10,00|1,6500|0,000|0,0000|0,17||\r\n"
                   "|C491|10|49|5102|10,00|10,00|0,0000|0,000|0,0000|0,00||\r\n"
                   "|C491|11|01|5405|10,00|10,00|1,6500|0,000|0,0000|0,17||\r\n"
                   "|C495|10|01|5102|10,00|10,00|3,0000|0,000|0,0000|0,30||\r\n"
                   "|C495|10|01|5102|29,00|29,00|7,6000|0,000|0,0000|2,20||\r\n"
                   "|C495|10|01|5405|10,00|10,00|7,6000|0,000|0,0000|0,76||\r\n"
                   "|C495|10|49|5102|10,00|10,00|0,0000|0,000|0,0000|0,00||\r\n"
                   "|C495|11|01|5405|10,00|10,00|7,6000|0,000|0,0000|0,76||\r\n"))
        << arquivo.constData();
}

TEST_F(SpedPisCofins, ServicesListTheirDocumentsWithItemsAndTheSummedIss)
{
    // Without a service order anywhere: A001 alone. A sale of kind 1 is no service.
    NFe(9, 37);
    ItemC(90, 9, {});
    EXPECT_TRUE(BlocosAF().contains("|A001|1|\r\n|A990|2|\r\n"));

    // Order 1 (empty status) is taken, order 2 (status 135) skipped. Order 1 has other expenses
    // and a zero total: its items' ISS 3.00 and 2.00 go unscaled into VL_ISS.
    Servico(1, 15, "",
        QStringLiteral("VALOR_OUTROS, BASE_ISS, VALOR_ISS, DESCONTO, BASE_PIS, VALOR_PIS, BASE_COFINS, VALOR_COFINS"),
        QStringLiteral("10, 50, 9, 5, 50, 0.33, 50, 1.52"));
    Executa("update PEDIDO set VALOR_TOTAL = 0 where ID = 1");
    Servico(2, 16, "135", QStringLiteral("VALOR_ISS"), QStringLiteral("1"));
    TItemC a;
    a.produto = 14;
    a.qtd = 2;
    a.valor = 30;
    a.aliqPis = 1.65;
    a.valorPis = 0.99;
    a.cstCofins = nullptr;
    a.aliqCofins = 7.6;
    a.valorCofins = 4.56;
    ItemC(1, 1, a);
    TItemC b;
    b.produto = 14;
    b.qtd = 2;
    b.valor = 30;
    b.desconto = 5;
    b.cstPis = b.cstCofins = nullptr;
    ItemC(2, 1, b);
    Executa("update PEDIDO_ITENS set BASE_PIS = 0, BASE_COFINS = 0 where ID = 2");
    Executa("update PEDIDO_ITENS set VALOR_ISS = 3 where ID = 1");
    Executa("update PEDIDO_ITENS set VALOR_ISS = 2 where ID = 2");
    ItemC(3, 2, a);

    FSped.LimpaRegistros();
    const QByteArray arquivo = BlocosAF();
    EXPECT_EQ(Trecho(arquivo, "A001", "A990"),
        QByteArray("|A001|0|\r\n|A010|11222333000181|\r\n"
                   "|A100|1|0|C00037|00|||15||10032016|10032016|0,00|1|5,00|50,00|0,33|50,00|1,52|0,00|0,00|5,00|\r\n"
                   "|A170|1|14||60,00|0,00|||01|60,00|1,6500|0,99|49|60,00|7,6000|4,56|||\r\n"
                   "|A170|2|14||50,00|5,00|||49|0,00|0,0000|0,00|49|0,00|0,0000|0,00|||\r\n"))
        << arquivo.constData();

    // With a total of 100 and an ISS base of 50 the items' ISS is halved. The revenue account is
    // each item's.
    FSped.LimpaRegistros();
    Executa("update PEDIDO set VALOR_TOTAL = 100 where ID = 1");
    FPc.sContaReceita = QStringLiteral("3.1.1.02");
    const QByteArray comConta = BlocosAF();
    EXPECT_EQ(Campos(Linhas(comConta, "A100").value(0)).value(21), QByteArray("2,50"));
    for (const QByteArray& a170 : Linhas(comConta, "A170"))
        EXPECT_TRUE(a170.endsWith("|3.1.1.02||\r")) << a170.constData();
    FPc.sContaReceita.clear();
}

TEST_F(SpedPisCofins, BlockFFollowsTheRegime)
{
    Cliente(37, QStringLiteral("12.345.678/0001-95"));
    NFe(1, 37);
    // The account is the shop's setting, not the order's column no till road fills.
    Executa("update PEDIDO set IDPLANOCONTAS = 7 where ID = 1");
    FPc.sContaReceita = QStringLiteral("3.1.01");
    TItemC i;
    i.cstPis = i.cstCofins = nullptr;
    ItemC(1, 1, i);
    const QByteArray caixa = "|F500|10,00|49|0,00|10,00|0,0000|0,00|49|0,00|10,00|0,0000|0,00|55|5102|3.1.01||\r\n"
                             "|F525|10,00|05|12345678000195|1|10|10,00|49|49||3.1.01|\r\n";
    const QByteArray competencia
        = "|F550|10,00|49|0,00|10,00|0,0000|0,00|49|0,00|10,00|0,0000|0,00|55|5102|3.1.01||\r\n";
    struct {
        int regime;
        QByteArray bloco;
    } const casos[] = {
        { 0, "|F001|0|\r\n|F010|11222333000181|\r\n" + caixa + "|F990|5|\r\n" },
        { 1, "|F001|0|\r\n|F010|11222333000181|\r\n" + competencia + "|F990|4|\r\n" },
        { 2, "|F001|1|\r\n|F990|2|\r\n" },
    };
    for (const auto& c : casos) {
        FSped.LimpaRegistros();
        const QByteArray arquivo = BlocosAF(c.regime);
        EXPECT_EQ(Trecho(arquivo, "F001", "M001"), c.bloco) << c.regime << "\n" << arquivo.constData();
    }
}

// Lines joined with CR LF, the last one ended too.
QByteArray Texto(std::initializer_list<const char*> linhas)
{
    QByteArray texto;
    for (const char* l : linhas)
        texto += QByteArray(l) + "\r\n";
    return texto;
}
QByteArray TextoDe(std::initializer_list<QByteArray> linhas)
{
    QByteArray texto;
    for (const QByteArray& l : linhas)
        texto += l + "\r\n";
    return texto;
}

// An access key of model 55, 59 or 65 with its check digit: for a CF-e the device's serial and the
// coupon's number, for a note its series 001, its number and the way it was issued.
QByteArray ChaveDoc(const char* aamm, const char* modelo, int numero, char emissao = '1', int serie = 900001234)
{
    QByteArray k = QByteArray("35") + aamm + "11222333000181" + modelo;
    if (QByteArray(modelo) == "59")
        k += QByteArray::number(serie).rightJustified(9, '0') + QByteArray::number(numero).rightJustified(6, '0')
            + "123456";
    else
        k += "001" + QByteArray::number(numero).rightJustified(9, '0') + emissao
            + QByteArray::number(numero).rightJustified(8, '0');
    int soma = 0, peso = 2;
    for (int i = 42; i >= 0; --i) {
        soma += (k.at(i) - '0') * peso;
        peso = peso == 9 ? 2 : peso + 1;
    }
    return k + QByteArray::number(soma % 11 < 2 ? 0 : 11 - soma % 11);
}

// A note is revenue in block F and 1900 only when the authority authorised it, at once (100) or
// late (150): a denied (301) or rejected (225) NFC-e adds nothing, as the same month's EFD ICMS/IPI
// writes it with COD_SIT 04 and no values; a fiscal-printer coupon counts, its empty note status
// stored as '' as the offline road writes it. 1900 gives the NFC-e its model, 65, from its key, and
// the coupon 2D; the operator is asked before the file leaves the rejected note out.
TEST_F(SpedPisCofins, OnlyAuthorisedNotesAndCouponsAreRevenueInBlockFAndRegister1900)
{
    // NFC-e keys (model 65 in digits 21 and 22) numbered as their orders, with their check digits.
    const struct {
        int id;
        const char* status;
        double valor;
        const char* chave;
    } notas[] = { { 1, "100", 30, "35160311222333000181650010000000011000000005" },
        { 2, "150", 25, "35160311222333000181650010000000021000000002" },
        { 3, "301", 25, "35160311222333000181650010000000031000000000" },
        { 4, "225", 25, "35160311222333000181650010000000041000000007" } };
    for (const auto& n : notas) {
        Pedido(n.id, QStringLiteral("NUMERO_DOC, STATUS_NFE, CHAVE_NFE"),
            QStringLiteral("'%1', '%2', '%3'").arg(n.id).arg(QLatin1String(n.status), QLatin1String(n.chave)));
        Executa(QStringLiteral("update PEDIDO set VALOR_TOTAL = %1 where ID = %2").arg(n.valor).arg(n.id));
        TItemC i = ItemPisCofins(
            10, 1, 0, "5102", "01", 1.65, n.valor == 30 ? 0.50 : 0.41, 7.6, n.valor == 30 ? 2.28 : 1.90);
        i.valor = n.valor;
        ItemC(n.id, n.id, i);
    }
    // A coupon, its note status ''.
    Pedido(5, QStringLiteral("COO, STATUS_NFE"), QStringLiteral("5, ''"));
    Executa("update PEDIDO set VALOR_TOTAL = 4 where ID = 5");
    TItemC semNota = ItemPisCofins(11, 1, 0, "5405", "01", 0, 0, 0, 0);
    semNota.valor = 4;
    ItemC(5, 5, semNota);

    Dm();
    const QByteArrayList registro1900 = { "|1900|11222333000181|2D|||00|4,00|1|01|01|5405|||\r",
        "|1900|11222333000181|65|||00|55,00|2|01|01|5102|||\r" };
    auto linhas1900 = [&](const QByteArray& arquivo) {
        QByteArrayList l = Linhas(arquivo, "1900");
        std::sort(l.begin(), l.end());
        return l;
    };

    const QString rejeitada = QStringLiteral("pedido 4 (nota 4): rejeitada pela SEFAZ (situação 225)");
    FDialogos.ExpectContaining(mtConfirmation, rejeitada, mbYes);
    const QByteArray caixa = MesDaFuncao(0);
    EXPECT_EQ(Trecho(caixa, "F010", "F990"),
        Texto({ "|F010|11222333000181|", "|F500|4,00|01|0,00|4,00|0,0000|0,00|01|0,00|4,00|0,0000|0,00|2D|5405|||",
            "|F500|55,00|01|0,00|55,00|1,6500|0,91|01|0,00|55,00|7,6000|4,18|65|5102|||",
            "|F525|30,00|05||1|10|30,00|01|01|||", "|F525|25,00|05||2|10|25,00|01|01|||",
            "|F525|4,00|05||5|11|4,00|01|01|||" }))
        << caixa.constData();
    EXPECT_EQ(linhas1900(caixa), registro1900) << caixa.constData();

    FDialogos.ExpectContaining(mtConfirmation, rejeitada, mbYes);
    const QByteArray competencia = MesDaFuncao(1);
    EXPECT_EQ(FDialogos.Pending(), 0);
    EXPECT_EQ(Trecho(competencia, "F010", "F990"),
        Texto({ "|F010|11222333000181|", "|F550|4,00|01|0,00|4,00|0,0000|0,00|01|0,00|4,00|0,0000|0,00|2D|5405|||",
            "|F550|55,00|01|0,00|55,00|1,6500|0,91|01|0,00|55,00|7,6000|4,18|65|5102|||" }))
        << competencia.constData();
    EXPECT_EQ(linhas1900(competencia), registro1900) << competencia.constData();

    // Beside the same month's EFD ICMS/IPI, which gives note 3 as denied (COD_SIT 04).
    TDmSPED dm;
    TFscSPEDFiscal efd;
    dm.sCOD_VER = 9;
    dm.oSpedEFD->SetEscritor(&efd);
    TClientDataSet inventario, ufst;
    ASSERT_TRUE(Dm()->Dados_Empresa(1));
    Dm()->Dados_Contador();
    GeraArquivoEFD(dm, inventario, ufst, *Dm()->CdsEmpresa, *Dm()->CdsContador, EncodeDate(2016, 3, 1),
        EncodeDate(2016, 3, 31), FPasta.path(), QStringLiteral("efd.txt"));
    QFile f(FPasta.filePath(QStringLiteral("efd.txt")));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray icms = f.readAll();
    ASSERT_TRUE(icms.contains("|C100|1|0||65|04|001|3|35160311222333000181650010000000031000000000|"))
        << icms.constData();
    EXPECT_EQ(VerificaNotasNegadasContribuicoes(caixa, icms), QString());
    EXPECT_EQ(VerificaNotasNegadasContribuicoes(competencia, icms), QString());
}

// The checker's rules over hand-made lines: the header's special situation against its period,
// block F's revenue against 1900's, and the notes the same month's EFD ICMS/IPI gives as denied.
TEST_F(SpedPisCofins, TheCheckerFindsASituationThatDoesNotFitThePeriodAndADeniedNoteCounted)
{
    const struct {
        const char* linha;
        const char* falha; // empty: sound
    } cabecalhos[] = {
        { "|0000|003|0|||01032016|31032016|", "" },
        { "|0000|003|0|0||10032016|31032016|", "" },
        { "|0000|003|0|4||01032016|15032016|", "" },
        { "|0000|003|0|2||01022016|28022016|", "" },
        { "|0000|003|0|||01022016|29022016|", "" },
        { "|0000|003|0|1||10032016|31032016|", "DT_INI depois do primeiro dia do mês só na abertura (0)" },
        { "|0000|003|0|||10032016|31032016|", "DT_INI depois do primeiro dia do mês só na abertura (0)" },
        { "|0000|003|0|0||01032016|15032016|", "DT_FIN antes do último dia do mês só no encerramento" },
        { "|0000|003|0|||01032016|30032016|", "DT_FIN antes do último dia do mês só no encerramento" },
        { "|0000|003|0|0||10032016|20032016|", "DT_FIN antes do último dia do mês só no encerramento" },
        { "|0000|003|0|4||10032016|20032016|", "DT_INI depois do primeiro dia do mês só na abertura (0)" },
        { "|0000|003|0|5||01032016|31032016|", "código fora da tabela" },
        { "|0000|003|0|||01032016|01042016|", "datas fora de um mesmo mês" },
    };
    for (const auto& c : cabecalhos) {
        const QString falha = VerificaSomasContribuicoes(QByteArray(c.linha) + "\r\n");
        if (*c.falha)
            EXPECT_TRUE(falha.contains(QString::fromUtf8(c.falha))) << c.linha << ": " << falha.toStdString();
        else
            EXPECT_EQ(falha, QString()) << c.linha;
    }

    // 30,00 and 25,00 authorised, 25,00 denied: the denied note's revenue in F550 but not in 1900.
    const QByteArray f550 = "|F550|80,00|01|0,00|80,00|1,6500|1,32|01|0,00|80,00|7,6000|6,08||5102|||\r\n";
    const QByteArray l1900 = "|1900|11222333000181|65|||00|55,00|2|01|01|5102|||\r\n";
    EXPECT_EQ(VerificaSomasContribuicoes(f550 + l1900),
        QStringLiteral("F500/F550 somam 8000 centavos de receita e o 1900 5500: consolidam os mesmos documentos"));
    EXPECT_EQ(VerificaSomasContribuicoes(
                  "|F550|55,00|01|0,00|55,00|1,6500|0,91|01|0,00|55,00|7,6000|4,18||5102|||\r\n" + l1900),
        QString());
    // The revenue taxed per unit (F560) is among block F's.
    const QByteArray f550f560 = "|F550|44,00|01|0,00|44,00|1,6500|0,73|01|0,00|44,00|7,6000|3,34||5102|||\r\n"
                                "|F560|11,00|03|0,00|4,000|0,1000|0,40|03|0,00|4,000|0,4600|1,84||5102|||\r\n";
    EXPECT_EQ(VerificaSomasContribuicoes(f550f560 + l1900), QString());
    EXPECT_EQ(VerificaSomasContribuicoes(f550f560 + f550f560 + l1900),
        QStringLiteral("F500/F550 somam 11000 centavos de receita e o 1900 5500: consolidam os mesmos documentos"));

    // The same month's EFD ICMS/IPI: notes 1 and 2 authorised, 3 denied.
    const QByteArray efd = "|C100|1|0||65|00|001|1|35160311222333000181650010000000011000000012|10032016||30,00|\r\n"
                           "|C100|1|0||65|00|001|2|35160311222333000181650010000000021000000029|10032016||25,00|\r\n"
                           "|C100|1|0||65|04|001|3|35160311222333000181650010000000031000000031|||||\r\n";
    const QByteArray f525 = "|F525|30,00|05||1|10|30,00|01|01|||\r\n|F525|25,00|05||2|10|25,00|01|01|||\r\n";
    EXPECT_EQ(VerificaNotasNegadasContribuicoes(f525 + l1900, efd), QString());
    EXPECT_EQ(VerificaNotasNegadasContribuicoes(f525 + "|F525|25,00|05||3|10|25,00|01|01|||\r\n", efd),
        QStringLiteral("linha 3: F525 da nota 3, que a EFD ICMS/IPI dá como cancelada, denegada ou inutilizada"));
    EXPECT_EQ(VerificaNotasNegadasContribuicoes("|1900|11222333000181|65|||00|80,00|3|01|01|5102|||\r\n", efd),
        QStringLiteral("linha 1: 1900 de modelo 65 com 3 documentos, e a EFD ICMS/IPI tem 2 notas regulares desse "
                       "modelo"));
    // An NFC-e counted as model 55 finds no regular note of that model.
    EXPECT_EQ(VerificaNotasNegadasContribuicoes("|1900|11222333000181|55|||00|55,00|2|01|01|5102|||\r\n", efd),
        QStringLiteral("linha 1: 1900 de modelo 55 com 2 documentos, e a EFD ICMS/IPI tem 0 notas regulares desse "
                       "modelo"));
}

TEST_F(SpedPisCofins, AMonthThroughTheFilesFunctionInBothRegimes)
{
    Cliente(37, QStringLiteral("12345678909"));
    NFe(1, 37);
    Executa("update PEDIDO set VALOR_TOTAL = 10, BASE_ICMS = 10, VALOR_ICMS = 1.8, VALOR_PIS = 0.17, "
            "VALOR_COFINS = 0.76 where ID = 1");
    TItemC nfe;
    nfe.baseIcms = 10;
    nfe.valorIcms = 1.8;
    nfe.aliqIcms = 18;
    nfe.aliqPis = 1.65;
    nfe.valorPis = 0.17;
    nfe.aliqCofins = 7.6;
    nfe.valorCofins = 0.76;
    ItemC(1, 1, nfe);
    Pedido(2, QStringLiteral("COO"), QStringLiteral("5"));
    TItemC cupom;
    cupom.produto = 11;
    cupom.valor = 4;
    cupom.cfop = "5405";
    cupom.cstPis = cupom.cstCofins = nullptr;
    ItemC(2, 2, cupom);

    Dm(); // the company and its accountant are read through the main data module
    // The coupon's product has no PIS/COFINS code: the operator is asked, and writes the file so.
    const QString semCodigo = QStringLiteral("No período, 1 produto foi vendido sem o código de situação tributária "
                                             "do PIS e da COFINS (CST_PIS, CST_COFINS), o produto Feijao (código 11), "
                                             "somando R$ 4,00 de receita no período.");
    FDialogos.ExpectContaining(mtConfirmation, semCodigo, mbYes);
    const QByteArray detalhado = MesDaFuncao(2);
    EXPECT_EQ(detalhado,
        Texto({ "|0000|003|0|||01032016|31032016|Loja Um|11222333000181|SP|3550308||00|2|", "|0001|0|",
            "|0100|Contas|12345678909|SP1234||01001000|||||1133334444|||3550308|", "|0110|2||1|9|",
            "|0140|000001|Loja Um|11222333000181|SP|110042490114|3550308|777||",
            "|0150|C00037|Cliente 37|01058||12345678909||3550308|||10||Centro|", "|0190|UN|Descricao UN|",
            "|0190|KG|Descricao KG|", "|0200|10|Item|||UN|00|1006302||||18,00|", "|0200|11|Item|||KG|00|||||0,00|",
            "|0990|11|", "|A001|1|", "|A990|2|", "|C001|0|", "|C010|11222333000181|1|",
            "|C180|55|01032016|31032016|10|1006302||10,00|",
            "|C181|01|5102|10,00|0,00|10,00|1,6500|0,000|0,0000|0,17||",
            "|C185|01|5102|10,00|0,00|10,00|7,6000|0,000|0,0000|0,76||", "|C490|01032016|31032016|2D|",
            "|C491|11|49|5405|4,00|4,00|0,0000|0,000|0,0000|0,00||",
            "|C495|11|49|5405|4,00|4,00|0,0000|0,000|0,0000|0,00||", "|C990|9|", "|D001|1|", "|D990|2|", "|F001|1|",
            "|F990|2|", "|I001|1|", "|I990|2|", "|M001|1|", "|M990|2|", "|P001|1|", "|P990|2|", "|1001|1|", "|1990|2|",
            "|9001|0|", "|9900|0000|1|", "|9900|0001|1|", "|9900|0100|1|", "|9900|0110|1|", "|9900|0140|1|",
            "|9900|0150|1|", "|9900|0190|2|", "|9900|0200|2|", "|9900|0990|1|", "|9900|A001|1|", "|9900|A990|1|",
            "|9900|C001|1|", "|9900|C010|1|", "|9900|C180|1|", "|9900|C181|1|", "|9900|C185|1|", "|9900|C490|1|",
            "|9900|C491|1|", "|9900|C495|1|", "|9900|C990|1|", "|9900|D001|1|", "|9900|D990|1|", "|9900|F001|1|",
            "|9900|F990|1|", "|9900|I001|1|", "|9900|I990|1|", "|9900|M001|1|", "|9900|M990|1|", "|9900|P001|1|",
            "|9900|P990|1|", "|9900|1001|1|", "|9900|1990|1|", "|9900|9001|1|", "|9900|9900|36|", "|9900|9990|1|",
            "|9900|9999|1|", "|9990|39|", "|9999|73|" }))
        << detalhado.constData();

    FDialogos.ExpectContaining(mtConfirmation, semCodigo, mbYes);
    const QByteArray caixa = MesDaFuncao(0);
    EXPECT_EQ(FDialogos.Pending(), 0);
    EXPECT_EQ(caixa,
        Texto({ "|0000|003|0|||01032016|31032016|Loja Um|11222333000181|SP|3550308||00|2|", "|0001|0|",
            "|0100|Contas|12345678909|SP1234||01001000|||||1133334444|||3550308|", "|0110|2||1|1|",
            "|0140|000001|Loja Um|11222333000181|SP|110042490114|3550308|777||",
            "|0150|C00037|Cliente 37|01058||12345678909||3550308|||10||Centro|", "|0190|UN|Descricao UN|",
            "|0190|KG|Descricao KG|", "|0200|10|Item|||UN|00|1006302||||18,00|", "|0200|11|Item|||KG|00|||||0,00|",
            "|0990|11|", "|A001|1|", "|A990|2|", "|C001|1|", "|C990|2|", "|D001|1|", "|D990|2|", "|F001|0|",
            "|F010|11222333000181|", "|F500|10,00|01|0,00|10,00|1,6500|0,17|01|0,00|10,00|7,6000|0,76|55|5102|||",
            "|F500|4,00|49|0,00|4,00|0,0000|0,00|49|0,00|4,00|0,0000|0,00|2D|5405|||",
            "|F525|10,00|05|12345678909|1|10|10,00|01|01|||", "|F525|4,00|05||5|11|4,00|49|49|||", "|F990|7|",
            "|I001|1|", "|I990|2|", "|M001|1|", "|M990|2|", "|P001|1|", "|P990|2|", "|1001|0|",
            "|1900|11222333000181|2D|||00|4,00|1|49|49|5405|||", "|1900|11222333000181|55|||00|10,00|1|01|01|5102|||",
            "|1990|4|", "|9001|0|", "|9900|0000|1|", "|9900|0001|1|", "|9900|0100|1|", "|9900|0110|1|", "|9900|0140|1|",
            "|9900|0150|1|", "|9900|0190|2|", "|9900|0200|2|", "|9900|0990|1|", "|9900|A001|1|", "|9900|A990|1|",
            "|9900|C001|1|", "|9900|C990|1|", "|9900|D001|1|", "|9900|D990|1|", "|9900|F001|1|", "|9900|F010|1|",
            "|9900|F500|2|", "|9900|F525|2|", "|9900|F990|1|", "|9900|I001|1|", "|9900|I990|1|", "|9900|M001|1|",
            "|9900|M990|1|", "|9900|P001|1|", "|9900|P990|1|", "|9900|1001|1|", "|9900|1900|2|", "|9900|1990|1|",
            "|9900|9001|1|", "|9900|9900|33|", "|9900|9990|1|", "|9900|9999|1|", "|9990|36|", "|9999|70|" }))
        << caixa.constData();
}

// A month of items whose values and taxes have a third decimal, through the files' function: the
// company's and the customer's masked IE go as digits, the NF-e in the consolidation only (its
// items' ICMS situations nowhere), an item without CFOP leaves the CFOP empty, and each consolidated
// total is the sum of its lines as printed (2.003 x 4 = 8.012 prints 8,01, the item without CFOP
// 2,00; the product 10,01, not the 10,02 of 10.015).
TEST_F(SpedPisCofins, AMonthOfThirdDecimalsAndMaskedIEsInBothRegimes)
{
    Cliente(37, QStringLiteral("12345678909"), QStringLiteral("110.042.490.114"));
    NFe(1, 37);
    Executa("update PEDIDO set VALOR_TOTAL = 10.015, BASE_ICMS = 8.012, VALOR_ICMS = 1.082 where ID = 1");
    const struct {
        const char* cst;
        const char* cfop;
        double aliq, icms;
    } itens[] = { { "000", "5102", 18, 0.361 }, { "030", "5102", 0, 0 }, { "051", "5102", 18, 0.180 },
        { "090", nullptr, 18, 0.361 }, { "050", "5102", 0, 0 } };
    int id = 1;
    for (const auto& i : itens) {
        TItemC item = ItemPisCofins(10, 1, 0, i.cfop, "01", 1.65, 0.033, 7.6, 0.152);
        item.valor = 2.003;
        item.cst = i.cst;
        item.aliqIcms = i.aliq;
        item.baseIcms = i.aliq > 0 ? 2.003 : 0;
        item.valorIcms = i.icms;
        ItemC(id++, 1, item);
    }

    Dm();
    auto gera = [&](int regime) {
        const QByteArray arquivo = MesDaFuncao(regime);
        EXPECT_EQ(VerificaSomasContribuicoes(arquivo), QString()) << arquivo.constData();
        EXPECT_EQ(VerificaRegrasContribuicoes(arquivo), QString()) << arquivo.constData();
        EXPECT_TRUE(
            arquivo.contains("|0140|000001|Loja Um|11222333000181|SP|110042490114|3550308|777||\r\n"
                             "|0150|C00037|Cliente 37|01058||12345678909|110042490114|3550308|||10||Centro|\r\n"))
            << arquivo.constData();
        return arquivo;
    };

    const QByteArray detalhado = gera(2);
    EXPECT_TRUE(Linhas(detalhado, "C100").isEmpty()) << detalhado.constData();
    EXPECT_TRUE(Linhas(detalhado, "C170").isEmpty()) << detalhado.constData();
    // Each item at the cents its note states (2,003 is 2,00), the lines their sums.
    EXPECT_TRUE(detalhado.contains("|C180|55|01032016|31032016|10|1006302||10,00|\r\n")) << detalhado.constData();
    QByteArrayList c181 = Linhas(detalhado, "C181");
    std::sort(c181.begin(), c181.end());
    EXPECT_EQ(c181,
        (QByteArrayList { "|C181|01|5102|8,00|0,00|8,00|1,6500|0,000|0,0000|0,13||\r",
            "|C181|01||2,00|0,00|2,00|1,6500|0,000|0,0000|0,03||\r" }))
        << detalhado.constData();

    const QByteArray caixa = gera(0);
    QByteArrayList linhas1900 = Linhas(caixa, "1900");
    std::sort(linhas1900.begin(), linhas1900.end());
    EXPECT_EQ(linhas1900,
        (QByteArrayList {
            "|1900|11222333000181|55|||00|2,00|1|01|01||||\r", "|1900|11222333000181|55|||00|8,00|1|01|01|5102|||\r" }))
        << caixa.constData();
}

// The whole file reads one snapshot: a note sold to a new customer from another connection once
// block 0 is written (at the first progress step) lands in no block, in either regime, so no
// document or receipt names a participant block 0 never listed. The next file sees it.
TEST_F(SpedPisCofins, ANoteSoldWhileTheFileIsBuiltStaysOutOfEveryBlock)
{
    Cliente(37, QStringLiteral("12345678909"));
    NFe(1, 37);
    ItemC(1, 1, TItemC());
    Dm();
    TDmSPED dm;
    dm.oSpedPC->SetEscritor(&FSped);
    dm.sCOD_VERPC = 2;
    dm.sIncidencia = 1; // cumulative: the regime block F's consolidations belong to
    TSQLConnection outra;
    outra.Params.Database = Banco();
    outra.Open();
    auto gera = [&](int regime, bool vendeNoMeio) {
        outra.ExecuteDirect(QStringLiteral("delete from PEDIDO_ITENS where IDPEDIDO = 900"));
        outra.ExecuteDirect(QStringLiteral("delete from PEDIDO where ID = 900"));
        outra.ExecuteDirect(QStringLiteral("delete from CONTATO where ID = 555"));
        QProgressBar barra;
        dm.oSpedPC->sProgressBar1 = vendeNoMeio ? &barra : nullptr;
        bool vendida = !vendeNoMeio;
        auto vende = [&] {
            outra.ExecuteDirect(QStringLiteral("insert into CONTATO (ID, ATIVO, NOME, CNPJ_CPF, CODCIDADE, UF_END) "
                                               "values (555, 'S', 'Novo', '98765432100', '3550308', 'SP')"));
            outra.ExecuteDirect(QStringLiteral(
                "insert into PEDIDO (ID, IDEMPRESA, IDCLIENTE, ID_CLASSIFICACAO, CANCELADO, NUMERO_DOC, STATUS_NFE, "
                "DATA_PEDIDO, DATA_ENTREGA, VALOR_TOTAL, VALOR) values (900, 1, 555, 1, 'N', '4321', '100', "
                "'2016-03-15 10:00', '2016-03-15 10:00', 10, 10)"));
            outra.ExecuteDirect(QStringLiteral(
                "insert into PEDIDO_ITENS (ID, IDPEDIDO, IDPRODUTO, QUANTIDADE, VALOR, VALOR_TOTAL, CST, CFOP, "
                "CST_PIS, CST_COFINS, CANCELADO) values (900, 900, 11, 1, 10, 10, '000', '5102', '01', '01', 'N')"));
        };
        if (!vendeNoMeio)
            vende();
        QObject::connect(&barra, &QProgressBar::valueChanged, &barra, [&] {
            if (!vendida) {
                vendida = true;
                vende();
            }
        });
        dm.sEscrApur = regime;
        GeraArquivoPisCofins(
            dm, EncodeDate(2016, 3, 1), EncodeDate(2016, 3, 31), FPasta.path(), QStringLiteral("instante.txt"));
        dm.oSpedPC->sProgressBar1 = nullptr;
        EXPECT_TRUE(vendida) << regime;
        QFile f(FPasta.filePath(QStringLiteral("instante.txt")));
        const QByteArray arquivo = f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
        EXPECT_EQ(VerificaEstruturaContribuicoes(arquivo), QString()) << arquivo.constData();
        EXPECT_EQ(VerificaSomasContribuicoes(arquivo), QString()) << arquivo.constData();
        EXPECT_EQ(VerificaRegrasContribuicoes(arquivo), QString()) << arquivo.constData();
        return arquivo;
    };

    for (const int regime : { 2, 0 }) {
        const QByteArray arquivo = gera(regime, true);
        EXPECT_FALSE(arquivo.contains("C00555")) << regime << arquivo.constData();
        EXPECT_FALSE(arquivo.contains("98765432100")) << regime << arquivo.constData();
        EXPECT_FALSE(arquivo.contains("|4321|")) << regime << arquivo.constData();
        EXPECT_EQ(Linhas(arquivo, "0150").size(), 1) << regime;
        if (regime == 2) {
            EXPECT_TRUE(Linhas(arquivo, "C181").size() == 1 && !arquivo.contains("|C180|55|01032016|31032016|11|"))
                << arquivo.constData();
        }
        if (regime == 0) {
            EXPECT_EQ(
                Linhas(arquivo, "1900"), QByteArrayList({ "|1900|11222333000181|55|||00|10,00|1|01|01|5102|||\r" }))
                << arquivo.constData();
        }
    }
    const QByteArray depois = gera(0, false);
    EXPECT_TRUE(depois.contains("|0150|C00555|Novo|01058||98765432100|")) << depois.constData();
    EXPECT_EQ(Linhas(depois, "1900"), QByteArrayList({ "|1900|11222333000181|55|||00|20,00|2|01|01|5102|||\r" }))
        << depois.constData();
    const QByteArray detalhado = gera(2, false);
    EXPECT_TRUE(detalhado.contains("|C180|55|01032016|31032016|11|||10,00|\r\n"
                                   "|C181|01|5102|10,00|0,00|10,00|0,0000|0,000|0,0000|0,00||\r\n"))
        << detalhado.constData();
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

// A month of every kind of sale, worked out by hand, in a month of 30 days and in February: a
// fiscal-printer coupon (status NULL) of 10,00 and another (status '') of 5,00; an NFC-e authorised
// at once with 3 x 10,00 less 1,00 on the item (29,00) and one authorised late with 2 x 10,00 plus
// 2,00 (22,00); an NFC-e denied, one rejected and one issued offline and not sent (status ''), 25,00
// each, none of them revenue; a manual consumer note of 15,00 typed over its coupon. 81,00 of sales:
// 15,00 of model 02, 15,00 of 2D and 51,00 of 65, PIS at 0,65% and COFINS at 3%. Each regime declares
// those 81,00, and the month's EFD ICMS/IPI holds the same notes.
TEST_F(SpedPisCofins, EveryRegimeDeclaresTheSalesOfTheMonthOnceAtTheirValue)
{
    Executa("delete from REGISTRO60A");
    Executa("delete from REGISTRO60M");
    const struct {
        int ano, mes, ultimo;
    } meses[] = { { 2016, 4, 30 }, { 2016, 2, 29 } };
    // The access key of an NFC-e of the month, with its check digit.
    auto chave = [](int ano, int mes, int numero, char emissao) {
        const QByteArray n = QByteArray::number(numero).rightJustified(4, '0');
        QByteArray k = "35" + QByteArray::number(ano % 100) + QByteArray::number(mes).rightJustified(2, '0')
            + "11222333000181" + "65" + "001" + "00000" + n + emissao + "0000" + n;
        int soma = 0, peso = 2;
        for (int i = 42; i >= 0; --i) {
            soma += (k.at(i) - '0') * peso;
            peso = peso == 9 ? 2 : peso + 1;
        }
        return k + QByteArray::number(soma % 11 < 2 ? 0 : 11 - soma % 11);
    };
    for (const auto& m : meses) {
        const int base = m.mes * 100;
        const QString dia = QStringLiteral("'%1-%2-10 12:00'").arg(m.ano).arg(m.mes, 2, 10, QLatin1Char('0'));
        auto pedido = [&](int id, double total, const QString& colunas, const QString& valores) {
            Executa(QStringLiteral("insert into PEDIDO (ID, IDEMPRESA, ID_CLASSIFICACAO, CANCELADO, DATA_PEDIDO, "
                                   "DATA_ENTREGA, VALOR_TOTAL, VALOR_PIS, VALOR_COFINS, %1) values (%2, 1, 1, 'N', "
                                   "%3, %3, %4, %5, %6, %7)")
                        .arg(colunas)
                        .arg(base + id)
                        .arg(dia)
                        .arg(total)
                        .arg(std::round(total * 0.65) / 100)
                        .arg(std::round(total * 3) / 100)
                        .arg(valores));
        };
        // One item: quantity, unit value, discount and surcharge on the item, its stored total.
        auto item = [&](int pedido, int produto, double qtd, double valor, double desconto, double acrescimo) {
            const double total = qtd * valor - desconto + acrescimo;
            Executa(QStringLiteral("insert into PEDIDO_ITENS (ID, IDPEDIDO, IDPRODUTO, QUANTIDADE, VALOR, DESCONTO, "
                                   "ACRESCIMO, VALOR_TOTAL, CST, CFOP, ALIQ_ICMS, CST_PIS, ALIQ_PIS, BASE_PIS, "
                                   "VALOR_PIS, CST_COFINS, ALIQ_COFINS, BASE_COFINS, VALOR_COFINS, DESCRICAO, UNIDADE, "
                                   "CANCELADO) values (%1, %1, %2, %3, %4, %5, %6, %7, '060', '5102', 0, '01', 0.65, "
                                   "%7, %8, '01', 3, %7, %9, 'Item', 'UN', 'N')")
                        .arg(base + pedido)
                        .arg(produto)
                        .arg(qtd)
                        .arg(valor)
                        .arg(desconto)
                        .arg(acrescimo)
                        .arg(total)
                        .arg(std::round(total * 0.65) / 100)
                        .arg(std::round(total * 3) / 100));
        };
        const QString ecf = QStringLiteral("COO, CCF, NUMSERIEECF, STATUS_NFE");
        const int coo = 500 + m.mes * 10;
        pedido(1, 10, ecf, QStringLiteral("%1, %1, 'ECF1', null").arg(coo + 1));
        item(1, 11, 1, 10, 0, 0);
        pedido(8, 5, ecf, QStringLiteral("%1, %1, 'ECF1', ''").arg(coo + 2));
        item(8, 11, 1, 5, 0, 0);
        pedido(7, 15, ecf + QStringLiteral(", NUMERO_DOC, NOTAMANUAL, MODELO"),
            QStringLiteral("%1, %1, 'ECF1', null, '301', 'S', '2D'").arg(coo + 3));
        item(7, 11, 1, 15, 0, 0);
        const struct {
            int id, numero;
            double total;
            const char* status; // nullptr: ''
            char emissao;
        } notas[] = { { 2, 201, 29, "100", '1' }, { 3, 202, 22, "150", '9' }, { 4, 203, 25, "301", '1' },
            { 5, 204, 25, "225", '1' }, { 6, 205, 25, nullptr, '9' } };
        for (const auto& n : notas) {
            pedido(n.id, n.total, QStringLiteral("NUMERO_DOC, STATUS_NFE, CHAVE_NFE"),
                QStringLiteral("'%1', '%2', '%3'")
                    .arg(n.numero)
                    .arg(QLatin1String(n.status ? n.status : ""),
                        QString::fromLatin1(chave(m.ano, m.mes, n.numero, n.emissao))));
            if (n.id == 2)
                item(2, 10, 3, 10, 1, 0);
            else if (n.id == 3)
                item(3, 10, 2, 10, 0, 2);
            else
                item(n.id, 10, 1, 25, 0, 0);
        }
        // The day's reduction of the printer that issued the coupons and the manual note.
        Executa(QStringLiteral("insert into REGISTRO60M (ID, SERIAECF, CAIXA, DATA_MOVIMENTO, CONTADOR_REINICIO, "
                               "CONTADOR_REDUCAO, COO_INICIAL, COO_FINAL, VENDA_BRUTA, GRANDE_TOTAL, IDEMPRESA) values "
                               "(%1, 'ECF1', '001', '%2-%3-10', 1, %1, %4, %5, 30, %6, 1)")
                    .arg(m.mes)
                    .arg(m.ano)
                    .arg(m.mes, 2, 10, QLatin1Char('0'))
                    .arg(coo + 1)
                    .arg(coo + 3)
                    .arg(30 * m.mes));
        Executa(QStringLiteral("insert into REGISTRO60A (ID, ID_REG60M, ALIQUOTA_TRIB, TOTALIZADOR) values (%1, %1, "
                               "'F', 30)")
                    .arg(m.mes));
    }
    Dm();

    for (const auto& m : meses) {
        SCOPED_TRACE(m.mes);
        const TDateTime inicio = EncodeDate(m.ano, m.mes, 1), fim = EncodeDate(m.ano, m.mes, m.ultimo);
        const QByteArray mesAno = QByteArray::number(m.mes).rightJustified(2, '0') + QByteArray::number(m.ano);
        const QByteArray periodo = "01" + mesAno + "|" + QByteArray::number(m.ultimo) + mesAno;
        auto gera = [&](int regime) {
            FDialogos.Expect(mtConfirmation,
                QStringLiteral("Estas vendas do período têm notas que a SEFAZ não autorizou, e o SPED "
                               "EFD-Contribuições não as declara:\n\npedido %1 (nota 204): rejeitada pela SEFAZ "
                               "(situação 225)\npedido %2 (nota 205): sem autorização da SEFAZ (sem resposta ou "
                               "emitida em contingência e não transmitida)\n\nTransmita, consulte ou cancele essas "
                               "notas antes de gerar o arquivo. Gerar o arquivo sem elas?")
                    .arg(m.mes * 100 + 5)
                    .arg(m.mes * 100 + 6),
                mbYes);
            TDmSPED dm;
            dm.oSpedPC->SetEscritor(&FSped);
            dm.sCOD_VERPC = 3;
            dm.sSitEspecial = TDmSPED::kSemSituacaoEspecial;
            dm.sIncidencia = 1;
            dm.sEscrApur = regime;
            dm.sContaReceita = QStringLiteral("3.1.1.01");
            GeraArquivoPisCofins(dm, inicio, fim, FPasta.path(), QStringLiteral("mes.txt"));
            EXPECT_EQ(FDialogos.Pending(), 0);
            QFile f(FPasta.filePath(QStringLiteral("mes.txt")));
            const QByteArray arquivo = f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
            EXPECT_EQ(VerificaEstruturaContribuicoes(arquivo), QString()) << arquivo.constData();
            EXPECT_EQ(VerificaSomasContribuicoes(arquivo), QString()) << arquivo.constData();
            EXPECT_EQ(VerificaRegrasContribuicoes(arquivo), QString()) << arquivo.constData();
            return arquivo;
        };
        const QByteArrayList registro1900 = { "|1900|11222333000181|02|||00|15,00|1|01|01|5102||3.1.1.01|\r",
            "|1900|11222333000181|2D|||00|15,00|2|01|01|5102||3.1.1.01|\r",
            "|1900|11222333000181|65|||00|51,00|2|01|01|5102||3.1.1.01|\r" };
        const QByteArray coo = QByteArray::number(500 + m.mes * 10);

        const QByteArray caixa = gera(0);
        EXPECT_EQ(Trecho(caixa, "F010", "F990"),
            TextoDe({ "|F010|11222333000181|",
                "|F500|15,00|01|0,00|15,00|0,6500|0,10|01|0,00|15,00|3,0000|0,45|02|5102|3.1.1.01||",
                "|F500|15,00|01|0,00|15,00|0,6500|0,10|01|0,00|15,00|3,0000|0,45|2D|5102|3.1.1.01||",
                "|F500|51,00|01|0,00|51,00|0,6500|0,33|01|0,00|51,00|3,0000|1,53|65|5102|3.1.1.01||",
                "|F525|29,00|05||201|10|29,00|01|01||3.1.1.01|", "|F525|22,00|05||202|10|22,00|01|01||3.1.1.01|",
                "|F525|15,00|05||301|11|15,00|01|01||3.1.1.01|",
                "|F525|10,00|05||" + coo.left(2) + "1|11|10,00|01|01||3.1.1.01|",
                "|F525|5,00|05||" + coo.left(2) + "2|11|5,00|01|01||3.1.1.01|" }))
            << caixa.constData();
        EXPECT_EQ(Linhas(caixa, "1900"), registro1900) << caixa.constData();

        const QByteArray competencia = gera(1);
        EXPECT_EQ(Trecho(competencia, "F010", "F990"),
            TextoDe({ "|F010|11222333000181|",
                "|F550|15,00|01|0,00|15,00|0,6500|0,10|01|0,00|15,00|3,0000|0,45|02|5102|3.1.1.01||",
                "|F550|15,00|01|0,00|15,00|0,6500|0,10|01|0,00|15,00|3,0000|0,45|2D|5102|3.1.1.01||",
                "|F550|51,00|01|0,00|51,00|0,6500|0,33|01|0,00|51,00|3,0000|1,53|65|5102|3.1.1.01||" }))
            << competencia.constData();
        EXPECT_EQ(Linhas(competencia, "1900"), registro1900) << competencia.constData();

        // The detailed regime: each NFC-e by its C100 and analytical line only (C180 is for NF-e),
        // the manual note and the coupons each under their model (C490).
        const QByteArray detalhado = gera(2);
        const QByteArray k201 = chave(m.ano, m.mes, 201, '1'), k202 = chave(m.ano, m.mes, 202, '9');
        const QByteArray dia = "10" + mesAno;
        EXPECT_EQ(Trecho(detalhado, "C010", "C990"),
            TextoDe({ "|C010|11222333000181|1|",
                "|C100|1|0||65|00||201|" + k201 + "|" + dia + "|" + dia
                    + "|29,00|0|1,00|0,00|30,00|9|0,00|0,00|0,00|0,00|0,00|0,00|0,00|0,00|0,19|0,87|0,00|0,00|",
                "|C175|5102|29,00|0,00|01|29,00|0,6500|0,000|0,0000|0,19|01|29,00|3,0000|0,000|0,0000|0,87|3.1.1.01||",
                "|C100|1|0||65|00||202|" + k202 + "|" + dia + "|" + dia
                    + "|22,00|0|0,00|0,00|20,00|9|0,00|0,00|2,00|0,00|0,00|0,00|0,00|0,00|0,14|0,66|0,00|0,00|",
                "|C175|5102|22,00|0,00|01|22,00|0,6500|0,000|0,0000|0,14|01|22,00|3,0000|0,000|0,0000|0,66|3.1.1.01||",
                "|C490|" + periodo + "|02|", "|C491|11|01|5102|15,00|15,00|0,6500|0,000|0,0000|0,10|3.1.1.01|",
                "|C495|11|01|5102|15,00|15,00|3,0000|0,000|0,0000|0,45|3.1.1.01|", "|C490|" + periodo + "|2D|",
                "|C491|11|01|5102|15,00|15,00|0,6500|0,000|0,0000|0,10|3.1.1.01|",
                "|C495|11|01|5102|15,00|15,00|3,0000|0,000|0,0000|0,45|3.1.1.01|" }))
            << detalhado.constData();
        EXPECT_TRUE(Linhas(detalhado, "1900").isEmpty());
        // The detailed regime's revenue, as the validation program sums it: the items of the sale
        // notes (C170 under a C100 of IND_OPER 1), the NFC-e's lines (C175), the NF-e consolidated
        // (C181) and the coupons and manual notes (C491), each sale once.
        qint64 receita = 0;
        bool venda = false;
        for (const QByteArray& l : detalhado.split('\n')) {
            const QByteArrayList f = Campos(l.trimmed());
            const QByteArray reg = f.value(1);
            if (reg == "C100")
                venda = f.value(2) == "1";
            const int campo = reg == "C170" && venda ? 7
                : reg == "C175"                      ? 3
                : reg == "C181"                      ? 4
                : reg == "C491"                      ? 5
                                                     : 0;
            qint64 v = 0;
            if (campo) {
                ASSERT_TRUE(somas_sped::Centavos(f.value(campo), v)) << l.constData();
            }
            receita += v;
        }
        EXPECT_EQ(receita, 8100) << detalhado.constData();

        // The same month's EFD ICMS/IPI: the two NFC-e regular, the denied one by its key only, the
        // rejected and the unsent ones nowhere; the manual note typed over its coupon once, by the
        // coupons' day (C490), not again as a C350.
        TDmSPED dm;
        TFscSPEDFiscal efd;
        dm.sCOD_VER = 9;
        dm.oSpedEFD->SetEscritor(&efd);
        TClientDataSet inventario, ufst;
        ASSERT_TRUE(Dm()->Dados_Empresa(1));
        Dm()->Dados_Contador();
        GeraArquivoEFD(dm, inventario, ufst, *Dm()->CdsEmpresa, *Dm()->CdsContador, inicio, fim, FPasta.path(),
            QStringLiteral("efd.txt"));
        QFile f(FPasta.filePath(QStringLiteral("efd.txt")));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QByteArray icms = f.readAll();
        QByteArrayList notas;
        for (const QByteArray& l : Linhas(icms, "C100"))
            notas << Campos(l).value(5) + "/" + Campos(l).value(6) + "/" + Campos(l).value(8);
        EXPECT_EQ(notas, (QByteArrayList { "65/00/201", "65/00/202", "65/04/203" })) << icms.constData();
        EXPECT_TRUE(Linhas(icms, "C350").isEmpty()) << icms.constData();
        qint64 cupons = 0;
        for (const QByteArray& l : Linhas(icms, "C490")) {
            qint64 v = 0;
            ASSERT_TRUE(somas_sped::Centavos(Campos(l).value(5), v)) << l.constData();
            cupons += v;
        }
        EXPECT_EQ(cupons, 3000) << icms.constData(); // the 2D and 02 lines of 1900 together
        for (const QByteArray* pc : { &caixa, &competencia })
            EXPECT_EQ(VerificaNotasNegadasContribuicoes(*pc, icms), QString());
    }
}

// What the shop sets, checked before a line is written: from November 2017 the revenue account
// (CONTARECEITA), then written in every revenue register; the activity (INDICADORPC) from the table,
// IND_ATIV as given. Months of 30 days (November) and 31 (October 2017).
TEST_F(SpedPisCofins, TheRevenueAccountAndTheActivityAreTheShopsSettings)
{
    Executa("insert into PEDIDO (ID, IDEMPRESA, ID_CLASSIFICACAO, CANCELADO, COO, DATA_PEDIDO, DATA_ENTREGA, "
            "VALOR_TOTAL) values (1, 1, 1, 'N', 7, '2017-11-30 23:00', '2017-11-30 23:00', 10)");
    ItemC(1, 1, {});
    Dm();
    const QString nome = FPasta.filePath(QStringLiteral("mes.txt"));
    const struct {
        int mes, ultimo, atividade;
        const char* conta;
        const char* recusa; // empty: written
        const char* inicio; // the header's start
    } casos[] = {
        { 11, 30, 2, "",
            "a conta contábil das receitas de vendas (CONTARECEITA, na seção [SPEDPC] do config.ini) "
            "está vazia",
            nullptr },
        { 11, 30, 7, "3.1.1.01",
            "a atividade preponderante informada em INDICADORPC, na seção [SPEDPC] do "
            "config.ini, é 7, que não é um código do leiaute",
            nullptr },
        { 10, 31, 2, "", "", "|0|||01102017|31102017|Loja Um|11222333000181|SP|3550308||00|2|" },
        { 11, 30, 0, "3.1.1.01", "", "|0|||01112017|30112017|Loja Um|11222333000181|SP|3550308||00|0|" },
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.mes * 10 + c.atividade);
        QFile::remove(nome);
        TDmSPED dm;
        dm.oSpedPC->SetEscritor(&FSped);
        dm.sIncidencia = 1;
        dm.sEscrApur = 1;
        dm.sIndicadorPC = c.atividade;
        dm.sContaReceita = QString::fromUtf8(c.conta);
        try {
            GeraArquivoPisCofins(dm, EncodeDate(2017, c.mes, 1), EncodeDate(2017, c.mes, c.ultimo), FPasta.path(),
                QStringLiteral("mes.txt"));
            EXPECT_STREQ(c.recusa, "");
        } catch (const EFscSPEDException& e) {
            EXPECT_TRUE(*c.recusa
                && e.Message().startsWith(
                    QStringLiteral("O SPED EFD-Contribuições não foi gerado: ") + QString::fromUtf8(c.recusa)))
                << e.Message().toStdString();
        }
        QFile f(nome);
        if (*c.recusa) {
            EXPECT_FALSE(f.exists());
            continue;
        }
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QByteArray arquivo = f.readAll();
        EXPECT_TRUE(arquivo.contains(QByteArray(c.inicio) + "\r\n")) << arquivo.left(120).constData();
        EXPECT_EQ(VerificaRegrasContribuicoes(arquivo), QString()) << arquivo.constData();
        const QByteArrayList f550 = Linhas(arquivo, "F550");
        if (c.mes == 11)
            EXPECT_EQ(f550,
                (QByteArrayList {
                    "|F550|10,00|01|0,00|10,00|0,0000|0,00|01|0,00|10,00|0,0000|0,00|2D|5102|3.1.1.01||\r" }));
        else
            EXPECT_TRUE(f550.isEmpty()) << arquivo.constData();
        EXPECT_EQ(Linhas(arquivo, "1900").size(), 1) << arquivo.constData();
    }
}

// A consolidated month without sales still has its 1900 (0,00, no document) under the model the
// company last sold with, an NFC-e's when it never sold; the detailed regime has none.
TEST_F(SpedPisCofins, AMonthWithoutSalesHasItsEmpty1900)
{
    auto linha1900 = [&](int regime) {
        FSped.LimpaRegistros();
        FPc.DadosBlocoPC_1(EncodeDate(2016, 6, 1), EncodeDate(2016, 6, 30), regime);
        return Linhas(Salva(), "1900");
    };
    EXPECT_EQ(linha1900(0), (QByteArrayList { "|1900|11222333000181|65|||00|0,00|0|49|49||||\r" }));
    // A coupon in March, a manual consumer note cancelled in May: the coupon's model.
    Pedido(1, QStringLiteral("COO"), QStringLiteral("7"));
    ItemC(1, 1, {});
    Executa("insert into PEDIDO (ID, IDEMPRESA, ID_CLASSIFICACAO, CANCELADO, COO, NUMERO_DOC, NOTAMANUAL, "
            "DATA_PEDIDO, DATA_ENTREGA, VALOR_TOTAL) values (2, 1, 1, 'S', 8, '9', 'S', '2016-05-02 10:00', "
            "'2016-05-02 10:00', 10)");
    ItemC(2, 2, {});
    // An NFC-e of July, after the month: not the model of June's empty line.
    Executa(QStringLiteral("insert into PEDIDO (ID, IDEMPRESA, ID_CLASSIFICACAO, CANCELADO, COO, NUMERO_DOC, "
                           "STATUS_NFE, CHAVE_NFE, DATA_PEDIDO, DATA_ENTREGA, VALOR_TOTAL) values (3, 1, 1, 'N', 0, "
                           "'3', '100', '%1', '2016-07-01 00:00', '2016-07-01 00:00', 10)")
                .arg(QString::fromLatin1(ChaveDoc("1607", "65", 3))));
    ItemC(3, 3, {});
    EXPECT_EQ(linha1900(1), (QByteArrayList { "|1900|11222333000181|2D|||00|0,00|0|49|49||||\r" }));
    EXPECT_TRUE(linha1900(2).isEmpty());
}

// A month with notes the authority has not authorised: the operator is shown their orders and
// asked; no, and nothing is written.
TEST_F(SpedPisCofins, TheOperatorMayStopTheFileToSettleTheUnauthorisedNotesFirst)
{
    const struct {
        int id;
        const char* status; // nullptr: NULL
        const char* chave;
    } notas[] = { { 1, "", "35160311222333000181650010000000019000000010" },
        { 2, nullptr, "35160311222333000181650010000000021000000002" },
        { 3, "204", "35160311222333000181650010000000031000000000" },
        // Settled already: denied, and a CF-e.
        { 4, "302", "35160311222333000181650010000000041000000007" },
        { 5, nullptr, "CFe35160311222333000181590000000000001234567890" } };
    for (const auto& n : notas) {
        Pedido(n.id, QStringLiteral("NUMERO_DOC, STATUS_NFE, CHAVE_NFE"),
            QStringLiteral("'%1', %2, '%3'")
                .arg(n.id)
                .arg(n.status ? QStringLiteral("'%1'").arg(QLatin1String(n.status)) : QStringLiteral("null"),
                    QLatin1String(n.chave)));
        ItemC(n.id, n.id, {});
    }
    // A note number drawn with no key yet: a note whose sending never ended.
    Pedido(6, QStringLiteral("NUMERO_DOC"), QStringLiteral("'6'"));
    EXPECT_EQ(FPc.NotasNaoAutorizadas(1, EncodeDate(2016, 3, 1), EncodeDate(2016, 3, 31)),
        QStringLiteral("pedido 1 (nota 1): sem autorização da SEFAZ (sem resposta ou emitida em contingência e não "
                       "transmitida)\npedido 2 (nota 2): sem autorização da SEFAZ (sem resposta ou emitida em "
                       "contingência e não transmitida)\npedido 3 (nota 3): rejeitada pela SEFAZ (situação 204)\n"
                       "pedido 6 (nota 6): sem autorização da SEFAZ (sem resposta ou emitida em contingência e não "
                       "transmitida)"));
    EXPECT_EQ(FPc.NotasNaoAutorizadas(1, EncodeDate(2016, 4, 1), EncodeDate(2016, 4, 30)), QString());

    Dm();
    TDmSPED dm;
    dm.oSpedPC->SetEscritor(&FSped);
    dm.sIncidencia = 1;
    FDialogos.ExpectContaining(mtConfirmation, QStringLiteral("pedido 3 (nota 3): rejeitada"), mbNo);
    EXPECT_THROW(GeraArquivoPisCofins(
                     dm, EncodeDate(2016, 3, 1), EncodeDate(2016, 3, 31), FPasta.path(), QStringLiteral("mes.txt")),
        EAbort);
    EXPECT_EQ(FDialogos.Pending(), 0);
    EXPECT_FALSE(QFile::exists(FPasta.filePath(QStringLiteral("mes.txt"))));
}

// The checker of the guide's rules over hand-made files: a sound one, then each rule broken once.
TEST_F(SpedPisCofins, TheRulesCheckerFindsWhatTheValidationRefuses)
{
    const QByteArray cabecalho = "|0000|003|0|||01122017|31122017|Loja Um|11222333000181|SP|3550308||00|2|\r\n"
                                 "|0001|0|\r\n";
    const QByteArray regime = "|0110|2||1|2|\r\n|0140|000001|Loja Um|11222333000181|SP||3550308|||\r\n"
                              "|0200|10|Arroz|||UN|00|||||0,00|\r\n|0500|01122017|04|A|2|3.1|Receita|||\r\n";
    const QByteArray f550 = "|F010|11222333000181|\r\n"
                            "|F550|100,00|01|0,00|100,00|0,6500|0,65|01|0,00|100,00|3,0000|3,00||5102|3.1|\r\n";
    const QByteArray l1900 = "|1900|11222333000181|65|||00|100,00|1|01|01|5102||3.1|\r\n";
    EXPECT_EQ(VerificaRegrasContribuicoes(cabecalho + regime + f550 + l1900), QString());
    const struct {
        QByteArray arquivo;
        const char* falha;
    } casos[] = {
        { "|0000|003|0|||01122017|31122017|Loja Çê|11222333000181|SP|3550308||00|2|\r\n", "NOME com o caractere" },
        { "|0000|003|0|||01122017|31122017|Loja Um|11222333000181|SP|3550308||00|5|\r\n", "IND_ATIV \"5\"" },
        { cabecalho + "|0110|2|1|1|2|\r\n", "IND_APRO_CRED no regime cumulativo" },
        { cabecalho + "|0110|1|1|1|9|\r\n", "IND_REG_CUM \"9\" com COD_INC_TRIB 1" },
        { cabecalho + "|0110|2||1||\r\n", "IND_REG_CUM \"\" com COD_INC_TRIB 2" },
        { cabecalho + "|0110|2||1|1|\r\n|0500|01122017|04|A|2|3.1|Receita|||\r\n" + f550,
            "F550 com IND_REG_CUM \"1\"" },
        { cabecalho + regime + "|0200|11||||UN|00|||||0,00|\r\n", "0200 sem DESCR_ITEM" },
        { cabecalho + regime + "|F010|12345678000195|\r\n", "F010 CNPJ 12345678000195 fora do 0140" },
        { cabecalho + regime
                + "|F010|11222333000181|\r\n"
                  "|F550|100,00|50|0,00|100,00|0,6500|0,65|01|0,00|100,00|3,0000|3,00||5102|3.1|\r\n",
            "CST \"50\" fora da tabela das saídas" },
        { cabecalho + regime
                + "|F010|11222333000181|\r\n"
                  "|F550|100,00|01|0,00|100,00|0,6500|0,65|01|0,00|100,00|3,0000|3,00||5102||\r\n",
            "F550 sem COD_CTA a partir de novembro de 2017" },
        { cabecalho + regime
                + "|F010|11222333000181|\r\n"
                  "|F550|100,00|01|0,00|100,00|0,6500|0,60|01|0,00|100,00|3,0000|3,00||5102|3.1|\r\n",
            "campo 6: 60 centavos, e a base 10000 à alíquota 0.65 dá 65" },
        { cabecalho + regime + f550, "regime consolidado sem 1900" },
        { cabecalho + regime + f550 + "|1900|11222333000181|03|||00|100,00|1|01|01|5102||3.1|\r\n",
            "COD_MOD \"03\" fora da tabela 4.1.1" },
        { cabecalho + regime + f550 + "|1900|11222333000181|65|||04|100,00|1|01|01|5102||3.1|\r\n", "COD_SIT \"04\"" },
        { cabecalho
                + "|0110|2||1|9|\r\n|0140|000001|Loja Um|11222333000181|SP||3550308|||\r\n"
                  "|C010|11222333000181||\r\n|C100|1|0||02|00||1||01122017|01122017|10,00|\r\n",
            "C100 COD_MOD \"02\"" },
        { cabecalho
                + "|0110|2||1|9|\r\n|0140|000001|Loja Um|11222333000181|SP||3550308|||\r\n"
                  "|C010|11222333000181|1|\r\n|C100|1|0||65|00||1||01122017|01122017|10,00|\r\n"
                  "|C170|001|10||1,00000|UN|10,00|\r\n",
            "C170 item de NFC-e" },
        { cabecalho
                + "|0110|2||1|9|\r\n|0140|000001|Loja Um|11222333000181|SP||3550308|||\r\n"
                  "|C010|11222333000181||\r\n|C100|0|1|F00038|55|00||1||01122017|01122017|10,00|\r\n"
                  "|C180|55|01122017|31122017|10|||10,00|\r\n",
            "C010 sem IND_ESCRI" },
        { cabecalho
                + "|0110|2||1|9|\r\n|0140|000001|Loja Um|11222333000181|SP||3550308|||\r\n"
                  "|C010|11222333000181|1|\r\n|C100|1|0||55|00||1||01122017|01122017|10,00|\r\n"
                  "|C180|55|01122017|31122017|10|||10,00|\r\n",
            "C180 venda por NF-e em C100 e em C180" },
        { cabecalho
                + "|0110|2||1|9|\r\n|0140|000001|Loja Um|11222333000181|SP||3550308|||\r\n"
                  "|C010|11222333000181|1|\r\n|C180|55|01122017|31122017|10|||10,00|\r\n"
                  "|C100|1|0||55|00||1||01122017|01122017|10,00|\r\n",
            "C100 venda por NF-e em C100 e em C180" },
    };
    for (const auto& c : casos)
        EXPECT_TRUE(VerificaRegrasContribuicoes(c.arquivo).contains(QString::fromUtf8(c.falha)))
            << c.falha << ": " << VerificaRegrasContribuicoes(c.arquivo).toStdString();
}

// The checker's rules on accounts, CF-e, the NFC-e's months and the contributions at the rate: sound
// files (the cash regime of November 2017 without an account or with the ECD exemption's text; a
// May 2015 CF-e by device), then each rule broken once.
TEST_F(SpedPisCofins, TheRulesCheckerKnowsAccountsCfeAndTheRates)
{
    const auto cabecalho = [](const char* inicio, const char* fim) {
        return QByteArray("|0000|003|0|||") + inicio + "|" + fim
            + "|Loja Um|11222333000181|SP|3550308||00|2|\r\n|0001|0|\r\n";
    };
    const QByteArray nov = cabecalho("01112017", "30112017");
    const QByteArray estab = "|0140|000001|Loja Um|11222333000181|SP||3550308|||\r\n"
                             "|0200|10|Arroz|||UN|00|||||0,00|\r\n";
    const QByteArray conta = "|0500|01112017|04|A|2|3.1|Receita|||\r\n";
    const QByteArray caixa = "|0110|2||1|1|\r\n" + estab;
    const auto f500 = [](const QByteArray& cta) {
        return "|F010|11222333000181|\r\n|F500|202,00|01|0,00|202,00|0,6500|1,31|01|0,00|202,00|3,0000|6,06|59|5102|"
            + cta + "||\r\n|F525|202,00|05||101|10|202,00|01|01||" + cta
            + "|\r\n|1900|11222333000181|59|||00|202,00|1|01|01|5102||" + cta + "|\r\n";
    };
    const QByteArray dispensa = QString::fromUtf8("Dispensa de ECD - IN RFB nº 1.774/2017").toLatin1();
    const QByteArray maio = cabecalho("01052015", "31052015") + "|0110|2||1|9|\r\n" + estab
        + "|C010|11222333000181|1|\r\n|C860|59|900001234|10052015|101|103|\r\n";
    const QByteArray c870 = "|C870|10|5102|25,99|0,00|01|25,99|0,6500|0,17|01|25,99|3,0000|0,78||\r\n";
    for (const QByteArray& sao :
        { nov + caixa + f500(""), nov + caixa + f500(dispensa), nov + caixa + conta + f500("3.1"), maio + c870 })
        EXPECT_EQ(VerificaRegrasContribuicoes(sao), QString()) << sao.constData();
    const QByteArray competencia = "|0110|2||1|2|\r\n" + estab + conta + "|F010|11222333000181|\r\n";
    const struct {
        QByteArray arquivo;
        const char* falha;
    } casos[] = {
        { nov + caixa + f500("9.9"), "F500 COD_CTA \"9.9\" sem 0500" },
        { nov + caixa + conta + "|F010|11222333000181|\r\n|F525|202,00|05||101|10|202,00|01|01||3.2|\r\n",
            "F525 COD_CTA \"3.2\" sem 0500" },
        { nov + competencia + "|F550|202,00|01|0,00|202,00|0,6500|1,31|01|0,00|202,00|3,0000|6,06|59|5102||\r\n",
            "F550 sem COD_CTA a partir de novembro de 2017" },
        { nov + competencia + "|F550|202,00|01|0,00|202,00|0,6500|1,32|01|0,00|202,00|3,0000|6,06|59|5102|3.1|\r\n",
            "campo 6: 132 centavos, e a base 20200 à alíquota 0.65 dá 131" },
        { nov + competencia + "|F550|202,00|01|2,00|202,00|0,6500|1,31|01|2,00|202,00|3,0000|6,06|59|5102|3.1|\r\n",
            "campo 4: base 20200 acima da receita 20200 menos as exclusões 200" },
        { nov + competencia + "|F550|202,00|01|0,00|202,00|0,6500|1,31|01|0,00|202,00|3,0000|6,06|5X|5102|3.1|\r\n",
            "F550 COD_MOD \"5X\" fora da tabela 4.1.1" },
        { nov + competencia + "|F550|202,00|03|0,00|202,00|0,6500|1,31|01|0,00|202,00|3,0000|6,06|59|5102|3.1|\r\n",
            "CST \"03\" fora da tabela do F550" },
        { nov + caixa
                + "|F010|11222333000181|\r\n|F500|202,00|01|0,00|202,00|0,6500|1,31|03|0,00|202,00|3,0000|6,06|59|"
                  "5102||\r\n",
            "CST \"03\" fora da tabela do F500" },
        { nov + competencia + "|F560|11,25|03|0,00|4,500|0,1000|0,45|03|0,00|4,500|0,4600|2,07|59|5102||\r\n",
            "F560 sem COD_CTA a partir de novembro de 2017" },
        { nov + caixa + conta
                + "|F010|11222333000181|\r\n|F560|11,25|03|0,00|4,500|0,1000|0,45|03|0,00|4,500|0,4600|"
                  "2,07|59|5102|3.1|\r\n",
            "F560 com IND_REG_CUM \"1\"" },
        { nov + competencia + "|F510|11,25|03|0,00|4,500|0,1000|0,45|03|0,00|4,500|0,4600|2,07|59|5102|3.1|\r\n",
            "F510 com IND_REG_CUM \"2\"" },
        { nov + competencia + "|F560|11,25|50|0,00|4,500|0,1000|0,45|03|0,00|4,500|0,4600|2,07|59|5102|3.1|\r\n",
            "CST \"50\" fora da tabela das saídas" },
        { nov + "|0110|1|1|1||\r\n" + estab + conta
                + "|F010|11222333000181|\r\n|F550|202,00|01|0,00|202,00|0,6500|1,31|01|0,00|202,00|3,0000|6,06|59|"
                  "5102|3.1|\r\n",
            "F550 com IND_REG_CUM \"\"" },
        { cabecalho("01042015", "30042015") + "|0110|2||1|9|\r\n" + estab
                + "|C010|11222333000181|1|\r\n|C860|59|900001234|10042015|101|103|\r\n" + c870,
            "C860 antes de maio de 2015" },
        { QByteArray(maio).replace("|C860|59|", "|C860|65|") + c870, "C860 COD_MOD \"65\"" },
        { maio + "|C870|10|5102|25,99|0,00|03|25,99|0,6500|0,17|01|25,99|3,0000|0,78||\r\n",
            "CST \"03\" fora da tabela do C870" },
        { maio + "|C870|10|5102|25,99|0,00|01|25,99|0,6500|0,16|01|25,99|3,0000|0,78||\r\n",
            "campo 8: 16 centavos, e a base 2599 à alíquota 0.65 dá 17" },
        { maio + "|C870|10|5102|25,99|1,00|01|25,99|0,6500|0,17|01|25,99|3,0000|0,78||\r\n",
            "campo 6: base 2599 acima da receita 2599 menos as exclusões 100" },
        { maio + "|C870|99|5102|25,99|0,00|01|25,99|0,6500|0,17|01|25,99|3,0000|0,78||\r\n", "COD_ITEM 99 sem 0200" },
        { cabecalho("01052015", "31052015") + "|0110|2||1|9|\r\n" + estab
                + "|C010|11222333000181|1|\r\n|C490|01052015|31052015|59|\r\n",
            "CF-e em C490 a partir de maio de 2015" },
        { cabecalho("01082014", "31082014") + "|0110|2||1|9|\r\n" + estab
                + "|C010|11222333000181|1|\r\n|C100|1|0||65|00||1||01082014|01082014|10,00|\r\n",
            "NFC-e antes de setembro de 2014" },
    };
    for (const auto& c : casos)
        EXPECT_TRUE(VerificaRegrasContribuicoes(c.arquivo).contains(QString::fromUtf8(c.falha)))
            << c.falha << ": " << VerificaRegrasContribuicoes(c.arquivo).toStdString();
}

// June 2016 worked out by hand, PIS 0,65 % and COFINS 3 % (CST 01, CFOP 5102) on every item, each
// sale at the value charged with the sale's discount or surcharge spread by item value:
// - CF-e 101 (day 10): product 10 2 x 10,00, product 11 5,00, product 13 0,333 kg x 9,99 = 3,32 (cut to the cent):
// 28,32;
//   CF-e 102 (day 10) cancelled, 10,00; CF-e 103 (day 11, key kept with its "CFe"): three items of
//   3,33 (products 10, 11, 10) with 1,00 off: 0,33 + 0,33 + 0,34 off, 3,00 + 3,00 + 2,99 = 8,99.
// - NFC-e 201 (COO 0): product 12 100,00 with 10,00 off = 90,00, its cancelled item of 40,00 nothing.
// - NFC-e 202, issued offline with the printer's COO 55: product 10 3 x 10,00 less 1,00 on the item =
//   29,00 and product 11 21,00, with 2,00 added: 1,16 + 0,84: 30,16 + 21,84 = 52,00.
// - Coupon COO 77: product 11 15,00 with 0,50 off = 14,50. Manual note 301 over coupon 78: product 10
//   15,00. NF-e 401: product 12 2 x 50,00 with 5,00 off = 95,00; NF-e 402 denied: nothing.
// Per model: 59 37,31 (product 10 25,99, 11 8,00, 13 3,32), 65 142,00, 2D 14,50, 02 15,00, 55 95,00:
// 303,81; PIS and COFINS per line, base x rate to the cent.
TEST_F(SpedPisCofins, AMonthOfCfeNotesCouponsAndDiscountsInEveryRegime)
{
    struct TVenda {
        int id;
        const char* dia;
        double total, desconto, acrescimo;
        const char* colunas; // COO, NUMERO_DOC, STATUS_NFE, CHAVE_NFE, MODELO, NOTAMANUAL, CANCELADO, CHAVE_CANC
    };
    const QByteArray k101 = ChaveDoc("1606", "59", 101), k102 = ChaveDoc("1606", "59", 102),
                     k103 = ChaveDoc("1606", "59", 103), k201 = ChaveDoc("1606", "65", 201),
                     k202 = ChaveDoc("1606", "65", 202, '9'), k401 = ChaveDoc("1606", "55", 401),
                     k402 = ChaveDoc("1606", "55", 402), kCanc = ChaveDoc("1606", "59", 104);
    const QByteArray vendas[][2] = {
        { "1", "10|28.33|0|0|0, null, null, '" + k101 + "', '59', 'N', 'N', null" },
        { "2", "10|10|0|0|0, null, null, '" + k102 + "', '59', 'N', 'S', '" + kCanc + "'" },
        { "3", "11|8.99|1|0|0, null, null, 'CFe" + k103 + "', '59', 'N', 'N', null" },
        { "4", "10|90|10|0|0, '201', '100', '" + k201 + "', '65', 'N', 'N', null" },
        { "5", "10|52|0|2|55, '202', '100', '" + k202 + "', '65', 'N', 'N', null" },
        { "6", "10|14.5|0.5|0|77, null, null, null, '2D', 'N', 'N', null" },
        { "7", "10|15|0|0|78, '301', null, null, '2D', 'S', 'N', null" },
        { "8", "10|95|5|0|0, '401', '100', '" + k401 + "', '55', 'N', 'N', null" },
        { "9", "10|100|0|0|0, '402', '302', '" + k402 + "', '55', 'N', 'N', null" },
    };
    for (const auto& v : vendas) {
        const QByteArrayList p = v[1].split('|');
        Executa(QStringLiteral("insert into PEDIDO (ID, IDEMPRESA, ID_CLASSIFICACAO, DATA_PEDIDO, DATA_ENTREGA, "
                               "VALOR_TOTAL, DESCONTO, ACRESCIMO, COO, NUMERO_DOC, STATUS_NFE, CHAVE_NFE, MODELO, "
                               "NOTAMANUAL, CANCELADO, CHAVE_CANC) values (%1, 1, 1, '2016-06-%2 12:00', "
                               "'2016-06-%2 12:00', %3, %4, %5, %6)")
                    .arg(QString::fromLatin1(v[0]), QString::fromLatin1(p[0]), QString::fromLatin1(p[1]),
                        QString::fromLatin1(p[2]), QString::fromLatin1(p[3]), QString::fromLatin1(p[4])));
    }
    // Items: order, product, quantity, unit value, discount on the item, cancelled.
    const struct {
        int pedido, produto;
        double qtd, valor, desconto;
        bool cancelado;
    } itens[] = { { 1, 10, 2, 10, 0, false }, { 1, 11, 1, 5, 0, false }, { 1, 13, 0.333, 9.99, 0, false },
        { 2, 10, 1, 10, 0, false }, { 3, 10, 1, 3.33, 0, false }, { 3, 11, 1, 3.33, 0, false },
        { 3, 10, 1, 3.33, 0, false }, { 4, 12, 1, 100, 0, false }, { 4, 11, 1, 40, 0, true },
        { 5, 10, 3, 10, 1, false }, { 5, 11, 1, 21, 0, false }, { 6, 11, 1, 15, 0, false }, { 7, 10, 1, 15, 0, false },
        { 8, 12, 2, 50, 0, false }, { 9, 12, 2, 50, 0, false } };
    int id = 0;
    for (const auto& i : itens) {
        const double total = i.qtd * i.valor - i.desconto; // as the till stores it
        Executa(QStringLiteral("insert into PEDIDO_ITENS (ID, IDPEDIDO, IDPRODUTO, QUANTIDADE, VALOR, DESCONTO, "
                               "VALOR_TOTAL, CST, CFOP, CST_PIS, ALIQ_PIS, BASE_PIS, VALOR_PIS, CST_COFINS, "
                               "ALIQ_COFINS, BASE_COFINS, VALOR_COFINS, DESCRICAO, CANCELADO) values (%1, %2, %3, %4, "
                               "%5, %6, %7, '060', '5102', '01', 0.65, %7, %8, '01', 3, %7, %9, 'Item', '%10')")
                    .arg(++id)
                    .arg(i.pedido)
                    .arg(i.produto)
                    .arg(i.qtd)
                    .arg(i.valor)
                    .arg(i.desconto)
                    .arg(total, 0, 'f', 6)
                    .arg(total * 0.0065, 0, 'f', 6)
                    .arg(total * 0.03, 0, 'f', 6)
                    .arg(QLatin1Char(i.cancelado ? 'S' : 'N')));
    }
    Dm();
    auto gera = [&](int regime) {
        TDmSPED dm;
        dm.oSpedPC->SetEscritor(&FSped);
        dm.sCOD_VERPC = 3;
        dm.sSitEspecial = TDmSPED::kSemSituacaoEspecial;
        dm.sIncidencia = 1;
        dm.sEscrApur = regime;
        dm.sContaReceita = QStringLiteral("3.1.1.01");
        QFile::remove(FPasta.filePath(QStringLiteral("mes.txt")));
        GeraArquivoPisCofins(
            dm, EncodeDate(2016, 6, 1), EncodeDate(2016, 6, 30), FPasta.path(), QStringLiteral("mes.txt"));
        EXPECT_EQ(FDialogos.Pending(), 0);
        QFile f(FPasta.filePath(QStringLiteral("mes.txt")));
        const QByteArray arquivo = f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
        EXPECT_EQ(VerificaEstruturaContribuicoes(arquivo), QString()) << arquivo.constData();
        EXPECT_EQ(VerificaSomasContribuicoes(arquivo), QString()) << arquivo.constData();
        EXPECT_EQ(VerificaRegrasContribuicoes(arquivo), QString()) << arquivo.constData();
        return arquivo;
    };
    const QByteArrayList registro0500 = { "|0500|01062016|04|A|4|3.1.1.01|Receita de vendas|||\r" };
    const QByteArrayList registro1900 = { "|1900|11222333000181|02|||00|15,00|1|01|01|5102||3.1.1.01|\r",
        "|1900|11222333000181|2D|||00|14,50|1|01|01|5102||3.1.1.01|\r",
        "|1900|11222333000181|55|||00|95,00|1|01|01|5102||3.1.1.01|\r",
        "|1900|11222333000181|59|||00|37,31|2|01|01|5102||3.1.1.01|\r",
        "|1900|11222333000181|65|||00|142,00|2|01|01|5102||3.1.1.01|\r",
        "|1900|11222333000181|59|||02|0,00|1|01|01|5102||3.1.1.01|\r" };
    // One F500/F550 line per model: receipt, no exclusion, base, PIS and COFINS at the rates.
    const auto linhasF = [](const char* reg) {
        const QByteArray r = reg;
        return TextoDe({ "|F010|11222333000181|",
            "|" + r + "|15,00|01|0,00|15,00|0,6500|0,10|01|0,00|15,00|3,0000|0,45|02|5102|3.1.1.01||",
            "|" + r + "|14,50|01|0,00|14,50|0,6500|0,09|01|0,00|14,50|3,0000|0,44|2D|5102|3.1.1.01||",
            "|" + r + "|95,00|01|0,00|95,00|0,6500|0,62|01|0,00|95,00|3,0000|2,85|55|5102|3.1.1.01||",
            "|" + r + "|37,31|01|0,00|37,31|0,6500|0,24|01|0,00|37,31|3,0000|1,12|59|5102|3.1.1.01||",
            "|" + r + "|142,00|01|0,00|142,00|0,6500|0,92|01|0,00|142,00|3,0000|4,26|65|5102|3.1.1.01||" });
    };

    const QByteArray caixa = gera(0);
    EXPECT_EQ(Linhas(caixa, "0500"), registro0500);
    EXPECT_EQ(Trecho(caixa, "F010", "F525"), linhasF("F500")) << caixa.constData();
    EXPECT_EQ(Linhas(caixa, "F525"),
        (QByteArrayList { "|F525|20,00|05||101|10|20,00|01|01||3.1.1.01|\r",
            "|F525|5,00|05||101|11|5,00|01|01||3.1.1.01|\r", "|F525|3,32|05||101|13|3,32|01|01||3.1.1.01|\r",
            "|F525|5,99|05||103|10|5,99|01|01||3.1.1.01|\r", "|F525|3,00|05||103|11|3,00|01|01||3.1.1.01|\r",
            "|F525|90,00|05||201|12|90,00|01|01||3.1.1.01|\r", "|F525|30,16|05||202|10|30,16|01|01||3.1.1.01|\r",
            "|F525|21,84|05||202|11|21,84|01|01||3.1.1.01|\r", "|F525|15,00|05||301|10|15,00|01|01||3.1.1.01|\r",
            "|F525|95,00|05||401|12|95,00|01|01||3.1.1.01|\r", "|F525|14,50|05||77|11|14,50|01|01||3.1.1.01|\r" }))
        << caixa.constData();
    EXPECT_EQ(Linhas(caixa, "1900"), registro1900) << caixa.constData();
    EXPECT_TRUE(Linhas(caixa, "C860").isEmpty());

    const QByteArray competencia = gera(1);
    EXPECT_EQ(Linhas(competencia, "0500"), registro0500);
    EXPECT_EQ(Trecho(competencia, "F010", "F990"), linhasF("F550")) << competencia.constData();
    EXPECT_EQ(Linhas(competencia, "1900"), registro1900) << competencia.constData();

    // The detailed regime: each NFC-e by its C100 and lines, the NF-e consolidated (the denied one
    // nowhere), the manual note and the coupon under their models, the CF-e per device and day, the
    // cancelled 102 within the 10th's numbers.
    const QByteArray detalhado = gera(2);
    EXPECT_EQ(Linhas(detalhado, "0500"), registro0500);
    EXPECT_EQ(Trecho(detalhado, "C010", "C990"),
        TextoDe({ "|C010|11222333000181|1|",
            "|C100|1|0||65|00||201|" + k201
                + "|10062016|10062016|90,00|0|10,00|0,00|100,00|9|0,00|0,00|0,00|0,00|0,00|0,00|0,00|0,00|0,59|2,70|"
                  "0,00|0,00|",
            "|C175|5102|90,00|0,00|01|90,00|0,6500|0,000|0,0000|0,59|01|90,00|3,0000|0,000|0,0000|2,70|3.1.1.01||",
            "|C100|1|0||65|00||202|" + k202
                + "|10062016|10062016|52,00|0|1,00|0,00|51,00|9|0,00|0,00|2,00|0,00|0,00|0,00|0,00|0,00|0,34|1,56|"
                  "0,00|0,00|",
            "|C175|5102|52,00|0,00|01|52,00|0,6500|0,000|0,0000|0,34|01|52,00|3,0000|0,000|0,0000|1,56|3.1.1.01||",
            "|C180|55|01062016|30062016|12|||95,00|",
            "|C181|01|5102|95,00|0,00|95,00|0,6500|0,000|0,0000|0,62|3.1.1.01|",
            "|C185|01|5102|95,00|0,00|95,00|3,0000|0,000|0,0000|2,85|3.1.1.01|", "|C490|01062016|30062016|02|",
            "|C491|10|01|5102|15,00|15,00|0,6500|0,000|0,0000|0,10|3.1.1.01|",
            "|C495|10|01|5102|15,00|15,00|3,0000|0,000|0,0000|0,45|3.1.1.01|", "|C490|01062016|30062016|2D|",
            "|C491|11|01|5102|14,50|14,50|0,6500|0,000|0,0000|0,09|3.1.1.01|",
            "|C495|11|01|5102|14,50|14,50|3,0000|0,000|0,0000|0,44|3.1.1.01|", "|C860|59|900001234|10062016|101|102|",
            "|C870|10|5102|20,00|0,00|01|20,00|0,6500|0,13|01|20,00|3,0000|0,60|3.1.1.01|",
            "|C870|11|5102|5,00|0,00|01|5,00|0,6500|0,03|01|5,00|3,0000|0,15|3.1.1.01|",
            "|C870|13|5102|3,32|0,00|01|3,32|0,6500|0,02|01|3,32|3,0000|0,10|3.1.1.01|",
            "|C860|59|900001234|11062016|103|103|",
            "|C870|10|5102|5,99|0,00|01|5,99|0,6500|0,04|01|5,99|3,0000|0,18|3.1.1.01|",
            "|C870|11|5102|3,00|0,00|01|3,00|0,6500|0,02|01|3,00|3,0000|0,09|3.1.1.01|" }))
        << detalhado.constData();
    EXPECT_TRUE(Linhas(detalhado, "1900").isEmpty());
    // The CF-e items are in block 0 as every item the file names.
    for (const char* item : { "|0200|10|", "|0200|11|", "|0200|12|", "|0200|13|" })
        EXPECT_TRUE(detalhado.contains(item)) << item;
    // The detailed regime's revenue as the validation program sums it, and its contributions.
    qint64 receita = 0, pis = 0, cofins = 0;
    const QMap<QByteArray, QList<int>> campos = { { "C175", { 2, 9, 15 } }, { "C181", { 3, 9, 0 } },
        { "C185", { 0, 0, 9 } }, { "C491", { 4, 9, 0 } }, { "C495", { 0, 0, 9 } }, { "C870", { 3, 8, 12 } } };
    for (const QByteArray& l : detalhado.split('\n')) {
        const QByteArrayList f = Campos(l.trimmed());
        const QList<int> c = campos.value(f.value(1));
        for (int k = 0; k < c.size(); ++k) {
            qint64 v = 0;
            if (c[k]) {
                ASSERT_TRUE(somas_sped::Centavos(f.value(c[k] + 1), v)) << l.constData();
            }
            (k == 0 ? receita : k == 1 ? pis : cofins) += v;
        }
    }
    EXPECT_EQ(receita, 30381) << detalhado.constData();
    EXPECT_EQ(pis, 59 + 34 + 62 + 10 + 9 + 13 + 3 + 2 + 4 + 2);
    EXPECT_EQ(cofins, 270 + 156 + 285 + 45 + 44 + 60 + 15 + 10 + 18 + 9);
}

// Products sold without a PIS/COFINS code would be declared as owing nothing (CST 49): before a line
// is written the operator sees how many, the first by name and their revenue, and is asked; no, and
// nothing is written. An entry's code (50) counts as none, a stored 49 is the shop's own choice.
TEST_F(SpedPisCofins, TheOperatorIsAskedBeforeRevenueWithoutAPisCofinsCodeIsDeclared)
{
    Executa("update PRODUTOS set DESCRICAO = 'Zebu' where ID = 10");
    // A coupon of 10,00 (product 10, no codes) and 30,00 (product 11, COFINS 50), 2,00 off the sale;
    // an NFC-e of product 12 with CST 49; a cancelled coupon of product 13 without codes.
    Pedido(1, QStringLiteral("COO, DESCONTO"), QStringLiteral("7, 2"));
    TItemC semCodigo;
    semCodigo.cstPis = semCodigo.cstCofins = nullptr;
    ItemC(1, 1, semCodigo);
    TItemC entrada;
    entrada.produto = 11;
    entrada.valor = 30;
    entrada.cstCofins = "50";
    ItemC(2, 1, entrada);
    Pedido(2, QStringLiteral("NUMERO_DOC, STATUS_NFE, CHAVE_NFE"),
        QStringLiteral("'5', '100', '%1'").arg(QString::fromLatin1(ChaveDoc("1603", "65", 5))));
    TItemC quarentaNove;
    quarentaNove.produto = 12;
    quarentaNove.cstPis = quarentaNove.cstCofins = "49";
    ItemC(3, 2, quarentaNove);
    Pedido(3, QStringLiteral("COO"), QStringLiteral("8"));
    Executa("update PEDIDO set CANCELADO = 'S' where ID = 3");
    semCodigo.produto = 13;
    ItemC(4, 3, semCodigo);
    Dm();
    const QString pergunta
        = QStringLiteral("No período, 2 produtos foram vendidos sem o código de situação tributária do PIS e da "
                         "COFINS (CST_PIS, CST_COFINS), o primeiro deles Feijao (código 11), somando R$ 38,00 de "
                         "receita no período. O SPED EFD-Contribuições declara essas vendas com o CST 49 (outras "
                         "operações de saída), sem PIS nem COFINS a pagar.\n\nCadastre o CST de PIS e de COFINS "
                         "desses produtos antes de gerar o arquivo. Gerar o arquivo assim?");
    const QString nome = FPasta.filePath(QStringLiteral("mes.txt"));
    for (const TMsgDlgBtn resposta : { mbNo, mbYes }) {
        SCOPED_TRACE(resposta == mbYes);
        QFile::remove(nome);
        TDmSPED dm;
        dm.oSpedPC->SetEscritor(&FSped);
        dm.sIncidencia = 1;
        dm.sEscrApur = 1;
        FDialogos.Expect(mtConfirmation, pergunta, resposta);
        if (resposta == mbNo) {
            EXPECT_THROW(GeraArquivoPisCofins(dm, EncodeDate(2016, 3, 1), EncodeDate(2016, 3, 31), FPasta.path(),
                             QStringLiteral("mes.txt")),
                EAbort);
            EXPECT_FALSE(QFile::exists(nome));
        } else {
            GeraArquivoPisCofins(
                dm, EncodeDate(2016, 3, 1), EncodeDate(2016, 3, 31), FPasta.path(), QStringLiteral("mes.txt"));
            QFile f(nome);
            ASSERT_TRUE(f.open(QIODevice::ReadOnly));
            const QByteArray arquivo = f.readAll();
            EXPECT_EQ(VerificaRegrasContribuicoes(arquivo), QString()) << arquivo.constData();
            EXPECT_EQ(Linhas(arquivo, "F550"),
                (QByteArrayList { "|F550|28,50|01|0,00|28,50|0,0000|0,00|49|0,00|28,50|0,0000|0,00|2D|5102|||\r",
                    "|F550|9,50|49|0,00|9,50|0,0000|0,00|49|0,00|9,50|0,0000|0,00|2D|5102|||\r",
                    "|F550|10,00|49|0,00|10,00|0,0000|0,00|49|0,00|10,00|0,0000|0,00|65|5102|||\r" }))
                << arquivo.constData();
        }
        EXPECT_EQ(FDialogos.Pending(), 0);
    }
}

// What the consolidated regimes and the account need, refused before a line is written: F500/F550
// under a non-cumulative or mixed incidence; from November 2017 the account outside the cash regime.
// The cash regime writes without it, and the text of a company exempt from the ECD names no 0500.
TEST_F(SpedPisCofins, TheIncidenceTheRegimeAndTheAccountAreCheckedBeforeALineIsWritten)
{
    Executa("insert into PEDIDO (ID, IDEMPRESA, ID_CLASSIFICACAO, CANCELADO, COO, DATA_PEDIDO, DATA_ENTREGA, "
            "VALOR_TOTAL) values (1, 1, 1, 'N', 7, '2017-11-10 10:00', '2017-11-10 10:00', 10)");
    ItemC(1, 1, {});
    Dm();
    const QString nome = FPasta.filePath(QStringLiteral("mes.txt"));
    const QString dispensa = QStringLiteral("Dispensa de ECD - IN RFB nº 1.774/2017");
    const struct {
        int incidencia, regime;
        QString conta;
        const char* recusa; // empty: written
        const char* f; // the revenue line's account and the 0500 (none when empty)
    } casos[] = {
        { 0, 0, QStringLiteral("3.1"),
            "a incidência tributária informada em INCIDENCIA, na seção [REGIME_APURACAO] do config.ini, é 0 (regime "
            "não cumulativo), e o critério de escrituração em ESCRITURAAPUR é 0 (regime de caixa, F500), uma "
            "escrituração consolidada (F500 ou F550), que o leiaute só admite na incidência exclusivamente "
            "cumulativa. Informe 1 (regime cumulativo) em INCIDENCIA, ou 2 (regime de competência, escrituração "
            "detalhada) em ESCRITURAAPUR.",
            "" },
        { 2, 1, QStringLiteral("3.1"),
            "a incidência tributária informada em INCIDENCIA, na seção [REGIME_APURACAO] do config.ini, é 2 "
            "(regimes não cumulativo e cumulativo), e o critério de escrituração em "
            "ESCRITURAAPUR é 1 (regime de competência consolidado, F550)",
            "" },
        { 1, 1, QString(),
            "a conta contábil das receitas de vendas (CONTARECEITA, na seção [SPEDPC] do config.ini) está vazia, e "
            "a partir de novembro de 2017 o programa validador recusa os registros de receita sem ela. Informe em "
            "CONTARECEITA o código da conta de receita de vendas do plano de contas da loja; uma empresa do lucro "
            "presumido dispensada da escrituração contábil digital (ECD), que escritura o livro caixa, informa em "
            "CONTARECEITA o texto \"Dispensa de ECD - IN RFB nº 1.774/2017\".",
            "" },
        { 0, 2, QString(), "a conta contábil das receitas de vendas", "" },
        { 1, 0, QString(), "", "||" },
        { 1, 0, dispensa, "", "|Dispensa de ECD - IN RFB nº 1.774/2017|" },
        { 1, 1, dispensa, "", "|Dispensa de ECD - IN RFB nº 1.774/2017|" },
        { 0, 2, QStringLiteral(" 3.01.1 "), "", "|3.01.1|" },
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(QStringLiteral("%1 %2 %3").arg(c.incidencia).arg(c.regime).arg(c.conta).toStdString());
        QFile::remove(nome);
        TDmSPED dm;
        dm.oSpedPC->SetEscritor(&FSped);
        dm.sIncidencia = c.incidencia;
        dm.sEscrApur = c.regime;
        dm.sContaReceita = c.conta;
        try {
            GeraArquivoPisCofins(
                dm, EncodeDate(2017, 11, 1), EncodeDate(2017, 11, 30), FPasta.path(), QStringLiteral("mes.txt"));
            EXPECT_STREQ(c.recusa, "");
        } catch (const EFscSPEDException& e) {
            EXPECT_TRUE(*c.recusa
                && e.Message().startsWith(
                    QStringLiteral("O SPED EFD-Contribuições não foi gerado: ") + QString::fromUtf8(c.recusa)))
                << e.Message().toStdString();
        }
        QFile f(nome);
        if (*c.recusa) {
            EXPECT_FALSE(f.exists());
            continue;
        }
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QByteArray bruto = f.readAll(); // code page 1252
        EXPECT_EQ(VerificaRegrasContribuicoes(bruto), QString()) << bruto.constData();
        const QByteArray arquivo = QString::fromLatin1(bruto).toUtf8();
        const QByteArray conta = QByteArray(c.f).mid(1).chopped(1);
        const QByteArray receita = c.regime == 2 ? Linhas(arquivo, "C491").value(0) : Linhas(arquivo, "1900").value(0);
        EXPECT_TRUE(receita.endsWith(QByteArray(c.f) + "\r")) << receita.constData();
        const QByteArrayList l0500 = Linhas(arquivo, "0500");
        if (c.conta.trimmed().isEmpty() || c.conta == dispensa)
            EXPECT_TRUE(l0500.isEmpty()) << arquivo.constData();
        else
            EXPECT_EQ(l0500, (QByteArrayList { "|0500|01112017|04|A|3|" + conta + "|Receita de vendas|||\r" }));
    }
}

// The months the guide changes the registers in: an NFC-e to August 2014 consolidated in C180
// under model 55, from September 2014 its own C100 and C175; a CF-e SAT to April 2015 in C490
// under model 59, from May 2015 by device and day (C860, C870). A sale after the month is in
// none of them.
TEST_F(SpedPisCofins, NfceAndCfeChangeRegistersInTheMonthsTheGuideSays)
{
    const struct {
        int ano, mes, ultimo;
        const char* modelo;
    } meses[] = { { 2014, 8, 31, "65" }, { 2014, 9, 30, "65" }, { 2015, 4, 30, "59" }, { 2015, 5, 31, "59" } };
    int id = 0;
    for (const auto& m : meses) {
        const QByteArray aamm = QByteArray::number(m.ano % 100) + QByteArray::number(m.mes).rightJustified(2, '0');
        const QString dia = QStringLiteral("'%1-%2-%3 10:00'").arg(m.ano).arg(m.mes, 2, 10, QLatin1Char('0'));
        ++id;
        const bool cfe = QByteArray(m.modelo) == "59";
        Executa(QStringLiteral("insert into PEDIDO (ID, IDEMPRESA, ID_CLASSIFICACAO, CANCELADO, COO, NUMERO_DOC, "
                               "STATUS_NFE, CHAVE_NFE, MODELO, DATA_PEDIDO, DATA_ENTREGA, VALOR_TOTAL) values (%1, 1, "
                               "1, 'N', 0, %2, %3, '%4', '%5', %6, %6, 20)")
                    .arg(id)
                    .arg(cfe ? QStringLiteral("null") : QStringLiteral("'%1'").arg(id))
                    .arg(cfe ? QStringLiteral("null") : QStringLiteral("'100'"))
                    .arg(QString::fromLatin1(ChaveDoc(aamm, m.modelo, id)), QLatin1String(m.modelo))
                    .arg(dia.arg(10)));
        ItemC(id, id, ItemPisCofins(10, 2, 0, "5102", "01", 0.65, 0, 3, 0));
    }
    Dm();
    for (const auto& m : meses) {
        SCOPED_TRACE(m.ano * 100 + m.mes);
        FSped.LimpaRegistros();
        FSped.SetCOD_VER(3);
        EXPECT_TRUE(Dm()->Dados_Empresa(1));
        FPc.sContaReceita.clear();
        FPc.DadosBlocoPC_C(
            *Dm()->CdsEmpresa, EncodeDate(m.ano, m.mes, 1), EncodeDate(m.ano, m.mes, m.ultimo), 1, 2, false);
        FSped.SetDT_INI(EncodeDate(m.ano, m.mes, 1));
        FSped.SetDT_FIN(EncodeDate(m.ano, m.mes, m.ultimo));
        FSped.SetPath(FPasta.path());
        FSped.SetArquivo(QStringLiteral("c.txt"));
        FSped.SaveFileTXT();
        FPc.DadosBlocoPC_9();
        QFile f(FSped.NomeArquivo());
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QByteArray arquivo = f.readAll();
        const QByteArray mesAno = QByteArray::number(m.mes).rightJustified(2, '0') + QByteArray::number(m.ano);
        const QByteArray periodo = "01" + mesAno + "|" + QByteArray::number(m.ultimo) + mesAno;
        const QByteArray pis = "01|5102|20,00|0,00|20,00|0,6500|0,000|0,0000|0,13||";
        const QByteArray cofins = "01|5102|20,00|0,00|20,00|3,0000|0,000|0,0000|0,60||";
        QByteArray esperado;
        if (m.mes == 8)
            esperado = TextoDe({ "|C010|11222333000181|1|", "|C180|55|" + periodo + "|10|1006302||20,00|",
                "|C181|" + pis, "|C185|" + cofins });
        else if (m.mes == 9)
            esperado = TextoDe({ "|C010|11222333000181|1|",
                "|C100|1|0||65|00||2|" + ChaveDoc("1409", "65", 2) + "|10" + mesAno + "|10" + mesAno
                    + "|20,00|0|0,00|0,00|20,00|9|0,00|0,00|0,00|0,00|0,00|0,00|0,00|0,00|0,13|0,60|0,00|0,00|",
                "|C175|5102|20,00|0,00|01|20,00|0,6500|0,000|0,0000|0,13|01|20,00|3,0000|0,000|0,0000|0,60|||" });
        else if (m.mes == 4)
            esperado = TextoDe({ "|C010|11222333000181|1|", "|C490|" + periodo + "|59|",
                "|C491|10|01|5102|20,00|20,00|0,6500|0,000|0,0000|0,13||",
                "|C495|10|01|5102|20,00|20,00|3,0000|0,000|0,0000|0,60||" });
        else
            esperado = TextoDe({ "|C010|11222333000181|1|", "|C860|59|900001234|10" + mesAno + "|4|4|",
                "|C870|10|5102|20,00|0,00|01|20,00|0,6500|0,13|01|20,00|3,0000|0,60||" });
        EXPECT_EQ(Trecho(arquivo, "C010", "C990"), esperado) << arquivo.constData();
        EXPECT_EQ(VerificaEstruturaContribuicoes(arquivo), QString()) << arquivo.constData();
        EXPECT_EQ(VerificaRegrasContribuicoes(arquivo), QString()) << arquivo.constData();
    }
}

// The value charged, sale by sale, in the cash regime's receipts per document (F525) and in their
// consolidation (F500): each NFC-e states what the customer paid, the sale's discount or surcharge
// spread over its items by value, each item in whole cents as its note states it.
TEST_F(SpedPisCofins, EachSaleIsDeclaredAtTheValueCharged)
{
    const struct {
        const char* caso;
        double desconto, acrescimo; // on the whole sale
        std::vector<std::tuple<double, double, double, double>> itens; // quantity, price, item discount, surcharge
        const char* cobrado; // per item, as F525 lists them (by product: the items are products 10 to 13 in turn)
    } vendas[] = {
        { "item com desconto", 0, 0, { { 3, 10, 1, 0 } }, "29,00" },
        { "item com acréscimo", 0, 0, { { 2, 10, 0, 2 } }, "22,00" },
        { "desconto na venda", 10, 0, { { 1, 100, 0, 0 } }, "90,00" },
        { "acréscimo na venda", 0, 5, { { 1, 30, 0, 0 }, { 2, 10, 0, 0 } }, "22,00/33,00" },
        { "1,00 de desconto em três itens de 3,33", 1, 0, { { 1, 3.33, 0, 0 }, { 1, 3.33, 0, 0 }, { 1, 3.33, 0, 0 } },
            "3,00/3,00/2,99" },
        { "combustível a preço de três casas, com desconto", 0, 0, { { 10.5, 5.799, 0.89, 0 } }, "59,99" },
        { "item pesado de 0,333 kg", 0, 0, { { 0.333, 9.99, 0, 0 } }, "3,32" },
    };
    int item = 0, numero = 0;
    for (const auto& v : vendas) {
        ++numero;
        Pedido(numero, QStringLiteral("NUMERO_DOC, STATUS_NFE, CHAVE_NFE, COO, DESCONTO, ACRESCIMO"),
            QStringLiteral("'%1', '100', '%2', 0, %3, %4")
                .arg(numero)
                .arg(QString::fromLatin1(ChaveDoc("1603", "65", numero)))
                .arg(v.desconto)
                .arg(v.acrescimo));
        for (const auto& [qtd, preco, desconto, acrescimo] : v.itens) {
            ++item;
            // Each item a product of its own, so F525 lists each apart.
            const int produto = 10 + (item - 1) % 4;
            Executa(QStringLiteral("insert into PEDIDO_ITENS (ID, IDPEDIDO, IDPRODUTO, QUANTIDADE, VALOR, DESCONTO, "
                                   "ACRESCIMO, VALOR_TOTAL, CFOP, CST_PIS, ALIQ_PIS, CST_COFINS, ALIQ_COFINS, "
                                   "CANCELADO) values (%1, %2, %3, %4, %5, %6, %7, %8, '5102', '01', 0.65, '01', 3, "
                                   "'N')")
                        .arg(item)
                        .arg(numero)
                        .arg(produto)
                        .arg(qtd)
                        .arg(preco)
                        .arg(desconto)
                        .arg(acrescimo)
                        .arg(qtd * preco - desconto + acrescimo, 0, 'f', 6));
        }
    }
    const QByteArray arquivo = BlocosAF(0);
    QMap<QByteArray, QByteArrayList> porNota;
    qint64 total = 0;
    for (const QByteArray& l : Linhas(arquivo, "F525")) {
        const QByteArrayList f = Campos(l);
        porNota[f.value(5)] << f.value(2);
        qint64 v = 0;
        ASSERT_TRUE(somas_sped::Centavos(f.value(2), v));
        total += v;
    }
    for (int n = 1; n <= int(std::size(vendas)); ++n)
        EXPECT_EQ(porNota.value(QByteArray::number(n)).join('/'), QByteArray(vendas[n - 1].cobrado))
            << vendas[n - 1].caso << "\n"
            << arquivo.constData();
    // The till cuts an item's total to the cent (60,8895 - 0,89 is charged 59,99; 0,333 x 9,99 is
    // 3,32): 29 + 22 + 90 + 55 + 8,99 + 59,99 + 3,32, and the contributions on that base at the rates.
    EXPECT_EQ(total, 26830);
    EXPECT_EQ(Linhas(arquivo, "F500"),
        (QByteArrayList { "|F500|268,30|01|0,00|268,30|0,6500|1,74|01|0,00|268,30|3,0000|8,05|65|5102|||\r" }))
        << arquivo.constData();
}

// May 2015, the first month of C860: the CF-e of a device on two days. A product taxed per unit of
// measure (CST 03, cold drinks at R$ 0,1000 of PIS and 0,4600 of COFINS a unit) is consolidated
// by the quantity sold (C880), never among the lines by value (C870): on the 10th 3 + 1,5 units of
// 2,50 (11,25; PIS 4,5 x 0,10 = 0,45, COFINS 4,5 x 0,46 = 2,07), on the 11th 2 units (5,00; 0,20
// and 0,92).
TEST_F(SpedPisCofins, CfeOfProductsTaxedPerUnitAreConsolidatedByQuantity)
{
    const struct {
        int id;
        const char* dia;
        int produto;
        double qtd, valor;
        const char* cst;
        double aliqPis, aliqCofins;
    } itens[] = { { 1, "10", 10, 2, 10, "01", 0.65, 3 }, { 1, "10", 11, 3, 2.5, "03", 0.1, 0.46 },
        { 2, "10", 11, 1.5, 2.5, "03", 0.1, 0.46 }, { 3, "11", 11, 2, 2.5, "03", 0.1, 0.46 } };
    int item = 0;
    for (const auto& i : itens) {
        Executa(QStringLiteral("update or insert into PEDIDO (ID, IDEMPRESA, ID_CLASSIFICACAO, CANCELADO, COO, "
                               "CHAVE_NFE, MODELO, DATA_PEDIDO, DATA_ENTREGA, VALOR_TOTAL) values (%1, 1, 1, 'N', 0, "
                               "'%2', '59', '2015-05-%3 10:00', '2015-05-%3 10:00', 0) matching (ID)")
                    .arg(i.id)
                    .arg(QString::fromLatin1(ChaveDoc("1505", "59", i.id)), QLatin1String(i.dia)));
        TItemC c = ItemPisCofins(i.produto, i.qtd, 0, "5102", i.cst, i.aliqPis, 0, i.aliqCofins, 0);
        c.valor = i.valor;
        ItemC(++item, i.id, c);
    }
    Dm();
    TDmSPED dm;
    dm.oSpedPC->SetEscritor(&FSped);
    dm.sCOD_VERPC = 3;
    dm.sSitEspecial = TDmSPED::kSemSituacaoEspecial;
    dm.sIncidencia = 1;
    dm.sEscrApur = 2;
    dm.sContaReceita = QStringLiteral("3.1.1.01");
    GeraArquivoPisCofins(dm, EncodeDate(2015, 5, 1), EncodeDate(2015, 5, 31), FPasta.path(), QStringLiteral("mes.txt"));
    QFile f(FPasta.filePath(QStringLiteral("mes.txt")));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray arquivo = f.readAll();
    EXPECT_EQ(VerificaEstruturaContribuicoes(arquivo), QString()) << arquivo.constData();
    EXPECT_EQ(VerificaSomasContribuicoes(arquivo), QString()) << arquivo.constData();
    EXPECT_EQ(VerificaRegrasContribuicoes(arquivo), QString()) << arquivo.constData();
    EXPECT_EQ(Trecho(arquivo, "C860", "C990"),
        TextoDe({ "|C860|59|900001234|10052015|1|2|",
            "|C870|10|5102|20,00|0,00|01|20,00|0,6500|0,13|01|20,00|3,0000|0,60|3.1.1.01|",
            "|C880|11|5102|11,25|0,00|03|4,500|0,1000|0,45|03|4,500|0,4600|2,07|3.1.1.01|",
            "|C860|59|900001234|11052015|3|3|",
            "|C880|11|5102|5,00|0,00|03|2,000|0,1000|0,20|03|2,000|0,4600|0,92|3.1.1.01|" }))
        << arquivo.constData();

    // The checker refuses the per-unit product among the lines by value, and a device's day twice.
    QByteArray c870 = arquivo;
    c870.replace("|C880|11|5102|5,00|0,00|03|2,000|0,1000|0,20|03|2,000|0,4600|0,92|",
        "|C870|11|5102|5,00|0,00|03|5,00|0,1000|0,01|03|5,00|0,4600|0,02|");
    EXPECT_TRUE(VerificaRegrasContribuicoes(c870).contains("CST \"03\" fora da tabela do C870"));
    QByteArray dobrado = arquivo;
    dobrado.replace("|C860|59|900001234|11052015|3|3|", "|C860|59|900001234|10052015|3|3|");
    EXPECT_TRUE(VerificaRegrasContribuicoes(dobrado).contains("C860 repetido para o equipamento e o dia"));
}

// The consolidated regimes take no CST 03 in F500 or F550: a product taxed per unit of measure (cold
// drinks at R$ 0,1000 of PIS and 0,4600 of COFINS a unit) is F510's (cash) or F560's (accrual), by
// the quantity sold. NFC-e 1 sells 2 x 10,00 of rice (CST 01) and 3 units of 2,50 of the drink,
// NFC-e 2 1,5 units: 11,25 of it, PIS 4,5 x 0,10 = 0,45 and COFINS 4,5 x 0,46 = 2,07.
TEST_F(SpedPisCofins, ConsolidatedRevenueTaxedPerUnitIsF510AndF560)
{
    const struct {
        int pedido, produto;
        double qtd, valor;
        const char* cst;
        double aliqPis, aliqCofins;
    } itens[]
        = { { 1, 10, 2, 10, "01", 0.65, 3 }, { 1, 11, 3, 2.5, "03", 0.1, 0.46 }, { 2, 11, 1.5, 2.5, "03", 0.1, 0.46 } };
    for (const int n : { 1, 2 })
        Pedido(n, QStringLiteral("NUMERO_DOC, STATUS_NFE, CHAVE_NFE, COO"),
            QStringLiteral("'%1', '100', '%2', 0").arg(n).arg(QString::fromLatin1(ChaveDoc("1603", "65", n))));
    int item = 0;
    for (const auto& i : itens) {
        TItemC c = ItemPisCofins(i.produto, i.qtd, 0, "5102", i.cst, i.aliqPis, 0, i.aliqCofins, 0);
        c.valor = i.valor;
        ItemC(++item, i.pedido, c);
    }
    Dm();
    const QByteArray l1900 = TextoDe(
        { "|1900|11222333000181|65|||00|20,00|1|01|01|5102|||", "|1900|11222333000181|65|||00|11,25|2|03|03|5102|||" });
    const struct {
        int regime;
        QByteArray blocoF;
    } casos[] = {
        { 0,
            TextoDe(
                { "|F010|11222333000181|", "|F500|20,00|01|0,00|20,00|0,6500|0,13|01|0,00|20,00|3,0000|0,60|65|5102|||",
                    "|F510|11,25|03|0,00|4,500|0,1000|0,45|03|0,00|4,500|0,4600|2,07|65|5102|||",
                    "|F525|20,00|05||1|10|20,00|01|01|||", "|F525|7,50|05||1|11|7,50|03|03|||",
                    "|F525|3,75|05||2|11|3,75|03|03|||" }) },
        { 1,
            TextoDe(
                { "|F010|11222333000181|", "|F550|20,00|01|0,00|20,00|0,6500|0,13|01|0,00|20,00|3,0000|0,60|65|5102|||",
                    "|F560|11,25|03|0,00|4,500|0,1000|0,45|03|0,00|4,500|0,4600|2,07|65|5102|||" }) },
    };
    for (const auto& c : casos) {
        const QByteArray arquivo = MesDaFuncao(c.regime);
        EXPECT_EQ(Trecho(arquivo, "F010", "F990"), c.blocoF) << c.regime << "\n" << arquivo.constData();
        EXPECT_EQ(Trecho(arquivo, "1900", "1990"), l1900) << c.regime << "\n" << arquivo.constData();
        // The checker refuses the per-unit revenue among the lines by value.
        const QByteArray porValor = c.regime == 0 ? "F500" : "F550";
        QByteArray f500 = arquivo;
        f500.replace(QByteArray("|") + (c.regime == 0 ? "F510" : "F560")
                + "|11,25|03|0,00|4,500|0,1000|0,45|03|0,00|"
                  "4,500|0,4600|2,07|",
            "|" + porValor + "|11,25|03|0,00|11,25|0,1000|0,01|03|0,00|11,25|0,4600|0,05|");
        EXPECT_TRUE(VerificaRegrasContribuicoes(f500).contains("CST \"03\" fora da tabela do " + porValor))
            << VerificaRegrasContribuicoes(f500).toStdString();
    }
}

// A consolidated month with a cancelled CF-e, a note the authority cancelled and a cancelled coupon:
// none is revenue, and 1900 declares each under its model as a cancelled document (COD_SIT 02,
// its count in QUANT_DOC, no revenue). An order cancelled under the COO of a sale never reached
// the printer: no cancelled coupon.
TEST_F(SpedPisCofins, CancelledDocumentsAreDeclaredIn1900AsCancelled)
{
    NFe(1, 0);
    Executa(QStringLiteral("update PEDIDO set IDCLIENTE = null, CHAVE_NFE = '%1' where ID = 1")
                .arg(QString::fromLatin1(ChaveDoc("1603", "65", 1))));
    Pedido(2, QStringLiteral("CHAVE_NFE, MODELO"),
        QStringLiteral("'%1', '59'").arg(QString::fromLatin1(ChaveDoc("1603", "59", 5))));
    Pedido(3, QStringLiteral("NUMERO_DOC, STATUS_NFE, CHAVE_NFE"),
        QStringLiteral("'2', '101', '%1'").arg(QString::fromLatin1(ChaveDoc("1603", "65", 2))));
    Pedido(4, QStringLiteral("COO, NUMSERIEECF"), QStringLiteral("33, 'ECF1'"));
    Pedido(5, QStringLiteral("COO, NUMSERIEECF"), QStringLiteral("34, 'ECF1'"));
    Pedido(6, QStringLiteral("COO, NUMSERIEECF"), QStringLiteral("34, 'ECF1'"));
    Executa("update PEDIDO set CANCELADO = 'S' where ID in (2, 3, 4, 5)");
    for (int id = 1; id <= 6; ++id)
        ItemC(id, id, {});
    Dm();
    for (const int regime : { 0, 1 }) {
        SCOPED_TRACE(regime);
        FSped.LimpaRegistros();
        const QByteArray arquivo = MesDaFuncao(regime);
        EXPECT_EQ(Linhas(arquivo, "1900"),
            (QByteArrayList { "|1900|11222333000181|2D|||00|10,00|1|01|01|5102|||\r",
                "|1900|11222333000181|65|||00|10,00|1|01|01|5102|||\r",
                "|1900|11222333000181|2D|||02|0,00|1|01|01|5102|||\r",
                "|1900|11222333000181|59|||02|0,00|1|01|01|5102|||\r",
                "|1900|11222333000181|65|||02|0,00|1|01|01|5102|||\r" }))
            << arquivo.constData();
        QByteArray comReceita = arquivo;
        comReceita.replace("|59|||02|0,00|", "|59|||02|10,00|");
        EXPECT_TRUE(VerificaRegrasContribuicoes(comReceita).contains("1900 de documentos cancelados com receita"));
    }
}

// Under the non-cumulative incidence the purchases are credits: from November 2017 their registers
// (C170, C191, C195) name the purchases' account (CONTACOMPRAS), listed in 0500 with the revenue's;
// without it the file is refused before a line is written. Under the cumulative incidence no
// purchase is a credit, and the file is written without it.
TEST_F(SpedPisCofins, PurchasesOfANonCumulativeMonthNameTheirAccount)
{
    Cliente(38, QStringLiteral("11222333000181"));
    Executa("insert into COMPRAS (ID, IDFORNECEDOR, ID_CLASSIFICACAO, IDEMPRESA, CANCELADO, NOTA, DEVOLUCAO, "
            "DATA_COMPRA, VALOR_TOTAL) values (1, 38, 1, 1, 'N', '555', 'N', '2018-03-05 08:00', 15)");
    TItemC c = ItemPisCofins(11, 3, 0, "1102", "50", 1.65, 0.25, 7.6, 1.14);
    c.valor = 5;
    ItemC(1, 1, c, true);
    Dm();
    const QString nome = FPasta.filePath(QStringLiteral("mes.txt"));
    auto gera = [&](int incidencia, const QString& compras) {
        QFile::remove(nome);
        TDmSPED dm;
        dm.oSpedPC->SetEscritor(&FSped);
        dm.oSpedPC->sNotasEntrada = true;
        dm.sCOD_VERPC = 3;
        dm.sSitEspecial = TDmSPED::kSemSituacaoEspecial;
        dm.sIncidencia = incidencia;
        dm.sEscrApur = 2;
        dm.sContaReceita = QStringLiteral("3.1.1.01");
        dm.sContaCompras = compras;
        GeraArquivoPisCofins(
            dm, EncodeDate(2018, 3, 1), EncodeDate(2018, 3, 31), FPasta.path(), QStringLiteral("mes.txt"));
        QFile f(nome);
        const QByteArray arquivo = f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
        EXPECT_EQ(VerificaEstruturaContribuicoes(arquivo), QString()) << arquivo.constData();
        EXPECT_EQ(VerificaSomasContribuicoes(arquivo), QString()) << arquivo.constData();
        EXPECT_EQ(VerificaRegrasContribuicoes(arquivo), QString()) << arquivo.constData();
        return arquivo;
    };
    try {
        gera(0, QString());
        ADD_FAILURE() << "written";
    } catch (const EFscSPEDException& e) {
        EXPECT_TRUE(e.Message().startsWith(QStringLiteral(
            "O SPED EFD-Contribuições não foi gerado: a conta contábil das compras de mercadorias (CONTACOMPRAS, na "
            "seção [SPEDPC] do config.ini) está vazia")))
            << e.Message().toStdString();
    }
    EXPECT_FALSE(QFile::exists(nome));

    const QByteArray arquivo = gera(0, QStringLiteral("1.1.3.01"));
    EXPECT_EQ(Linhas(arquivo, "0500"),
        (QByteArrayList { "|0500|01032018|04|A|4|3.1.1.01|Receita de vendas|||\r",
            "|0500|01032018|01|A|4|1.1.3.01|Compras de mercadorias|||\r" }))
        << arquivo.constData();
    EXPECT_EQ(Linhas(arquivo, "C191"),
        (QByteArrayList { "|C191|11222333000181|50|1102|15,00|0,00|15,00|1,6500|0,000|0,0000|0,25|1.1.3.01|\r" }))
        << arquivo.constData();
    EXPECT_EQ(Linhas(arquivo, "C195"),
        (QByteArrayList { "|C195|11222333000181|50|1102|15,00|0,00|15,00|7,6000|0,000|0,0000|1,14|1.1.3.01|\r" }))
        << arquivo.constData();
    const QByteArrayList c170 = Linhas(arquivo, "C170");
    ASSERT_EQ(c170.size(), 1) << arquivo.constData();
    EXPECT_TRUE(c170[0].endsWith("|50|15,00|7,6000|0,000|0,0000|1,14|1.1.3.01|\r")) << c170[0].constData();
    // The checker finds a credit without its account, and one whose account 0500 does not list.
    QByteArray semConta = arquivo;
    semConta.replace("|0,25|1.1.3.01|", "|0,25||");
    EXPECT_TRUE(VerificaRegrasContribuicoes(semConta).contains("C191 de compra sem COD_CTA"));
    QByteArray outra = arquivo;
    outra.replace("|1,14|1.1.3.01|\r\n|C190", "|1,14|1.1.3.02|\r\n|C190");
    EXPECT_TRUE(VerificaRegrasContribuicoes(outra).contains("COD_CTA \"1.1.3.02\" sem 0500"));

    EXPECT_FALSE(gera(1, QString()).isEmpty());
}

// What the file declares of a sale: an order the till marked 59 whose key is of no note is a CF-e
// (its device and number from the key); an NFC-e the program left unauthorised (COO 0, no status)
// and one issued offline and not yet sent, which has a COO, are no revenue, listed for the
// operator instead; the question on products without a PIS/COFINS code sums their revenue over
// every sale.
TEST_F(SpedPisCofins, WhatEachOrderIsAndTheRevenueWithoutACode)
{
    // A key of model 00 in the layout of a CF-e: serial 900001234, number 7.
    const QString semNota = QStringLiteral("35160311222333000181009000012340000071234567");
    Pedido(1, QStringLiteral("CHAVE_NFE, MODELO, COO"), QStringLiteral("'%1', '59', 0").arg(semNota));
    Pedido(2, QStringLiteral("NUMERO_DOC, CHAVE_NFE, COO"),
        QStringLiteral("'301', '%1', 0").arg(QString::fromLatin1(ChaveDoc("1603", "65", 301))));
    Pedido(3, QStringLiteral("NUMERO_DOC, CHAVE_NFE, COO"),
        QStringLiteral("'302', '%1', 45").arg(QString::fromLatin1(ChaveDoc("1603", "65", 302, '9'))));
    Pedido(4, QStringLiteral("COO"), QStringLiteral("44"));
    Pedido(5, QStringLiteral("COO"), QStringLiteral("46"));
    for (int id = 1; id <= 5; ++id)
        ItemC(id, id, {});
    // Product 11 without codes on two coupons: 10,00 and 5,00.
    TItemC semCodigo;
    semCodigo.produto = 11;
    semCodigo.cstPis = semCodigo.cstCofins = nullptr;
    ItemC(6, 4, semCodigo);
    semCodigo.valor = 5;
    ItemC(7, 5, semCodigo);

    EXPECT_EQ(FPc.NotasNaoAutorizadas(1, EncodeDate(2016, 3, 1), EncodeDate(2016, 3, 31)),
        QStringLiteral("pedido 2 (nota 301): sem autorização da SEFAZ (sem resposta ou emitida em contingência e não "
                       "transmitida)\npedido 3 (nota 302): sem autorização da SEFAZ (sem resposta ou emitida em "
                       "contingência e não transmitida)"));
    EXPECT_TRUE(FPc.ProdutosSemCST(1, EncodeDate(2016, 3, 1), EncodeDate(2016, 3, 31))
                    .endsWith(QStringLiteral("somando R$ 15,00 de receita no período")));
    TAjustesPC a;
    a.EscrApur = 0;
    EXPECT_EQ(Linhas(Arquivo(a), "1900"),
        (QByteArrayList { "|1900|11222333000181|2D|||00|20,00|2|01|01|5102|||\r",
            "|1900|11222333000181|2D|||00|15,00|2|49|49|5102|||\r",
            "|1900|11222333000181|59|||00|10,00|1|01|01|5102|||\r" }));
}
