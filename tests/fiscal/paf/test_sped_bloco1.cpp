// EFD block 1 on a hand-made station: the fuel movement book per product, tank and nozzle from the
// database's procedures, and the pumps that sold fuel with their seals and nozzles.
#include "fiscal/paf/uRotinas_EFD.h"
#include "platform/comp/FscSPEDFiscal.h"
#include "tests/support/DmPelgrumTeste.h"
#include "tests/support/EstruturaSPED.h"
#include "tests/support/SomasSPED.h"

namespace {

class SpedBloco1 : public DmPelgrumTeste {
protected:
    void SetUp() override
    {
        DmPelgrumTeste::SetUp();
        gIDEmpresa = 1;
        for (const char* t : { "PEDIDO_ITENS", "PEDIDO", "ESTOQUE", "TANQUES_ABASTEC", "BOMBAS_ABASTEC",
                 "BICOS_ABASTEC", "BOMBAS_LACRES", "ABASTECIMENTOS", "PLACAS_ABASTEC" })
            Executa(QStringLiteral("delete from ") + QLatin1String(t));
        FSped.SetCOD_VER(9);
        FSped.SetPath(FPasta.path());
        FSped.SetArquivo(QStringLiteral("efd.txt"));
        FSped.SetDT_INI(EncodeDate(2016, 3, 1));
        FSped.SetDT_FIN(EncodeDate(2016, 3, 31));
        FEfd.SetEscritor(&FSped);
    }
    QByteArray Bloco1()
    {
        FEfd.DadosBloco_1(EncodeDate(2016, 3, 1), Agora());
        FSped.SaveFileTXT();
        FEfd.DadosBloco_9();
        QFile f(FSped.NomeArquivo());
        const QByteArray arquivo = f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
        EXPECT_EQ(VerificaEstruturaEFD(arquivo), QString()) << arquivo.constData();
        EXPECT_EQ(VerificaSomasEFD(arquivo), QString()) << arquivo.constData();
        const qsizetype i = arquivo.indexOf("|1001|");
        const qsizetype fim = arquivo.indexOf("|1990|");
        return i < 0 || fim < i ? QByteArray() : arquivo.mid(i, fim - i);
    }
    void Abastecimento(int id, const char* bico, const char* momento, double encerrante, double litros, int status = 0)
    {
        Executa(QStringLiteral("insert into ABASTECIMENTOS (ID, NUM_BICO, DATA_ABAST, ENCERRANTE, LITROS, "
                               "STATUS_ABASTEC) values (%1, '%2', '%3', %4, %5, %6)")
                    .arg(id)
                    .arg(QLatin1String(bico), QLatin1String(momento))
                    .arg(encerrante)
                    .arg(litros)
                    .arg(status));
    }

    TFscSPEDFiscal FSped;
    TSPED_EFD FEfd;
};

TEST_F(SpedBloco1, AShopWithoutFuelHasOnlyItsObligations)
{
    EXPECT_EQ(Bloco1(), QByteArray("|1001|0|\r\n|1010|N|N|N|N|N|N|N|N|N|\r\n"));
}

TEST_F(SpedBloco1, TheFuelBookAddsUpByNozzleTankAndProductAndListsThePumps)
{
    Executa("insert into PRODUTOS (ID, DESCRICAO, UNIDADE, COMBUSTIVEL) values (20, 'Gasolina', 'L', 'S')");
    // Tank 1 measured 1000 on the 9th, tank 2 300 on the 1st.
    Executa("insert into TANQUES_ABASTEC (ID, TANQUE_NUMERO, ID_PRODUTO, EST_FISICO, DATA_ESTOQUE) values (1, 1, 20, "
            "1000, '2016-03-09 22:00')");
    Executa("insert into TANQUES_ABASTEC (ID, TANQUE_NUMERO, ID_PRODUTO, EST_FISICO, DATA_ESTOQUE) values (2, 2, 20, "
            "300, '2016-03-01 22:00')");
    Executa("insert into BOMBAS_ABASTEC (ID, SERIE, FABRICANTE, MODELO, TIPO_MEDICAO) values (1, 'S1', 'Fab', 'M', 1)");
    Executa(
        "insert into BOMBAS_ABASTEC (ID, SERIE, FABRICANTE, MODELO, TIPO_MEDICAO) values (2, 'S2', 'Fab', 'M2', 5)");
    Executa(
        "insert into BOMBAS_ABASTEC (ID, SERIE, FABRICANTE, MODELO, TIPO_MEDICAO) values (3, 'S3', 'Fab', 'M3', 0)");
    // Nozzle 03 names a tank that is gone.
    Executa("insert into BICOS_ABASTEC (ID, ID_TANQUE, ID_BOMBA, BICO_CONCENTRADOR) values (1, 1, 1, '01')");
    Executa("insert into BICOS_ABASTEC (ID, ID_TANQUE, ID_BOMBA, BICO_CONCENTRADOR) values (2, 2, 1, '02')");
    Executa("insert into BICOS_ABASTEC (ID, ID_TANQUE, ID_BOMBA, BICO_CONCENTRADOR) values (3, 99, 1, '03')");
    Executa("insert into BOMBAS_LACRES (ID, ID_BOMBA, NUM_LACRE, DATA_APLIC) values (1, 1, 'L123', '2016-03-01')");
    Executa("insert into PLACAS_ABASTEC (ID, ID_BICO, DATA, HORA, MOTIVO, PRESTADORA, CNPJ, CPF) values (7, 1, "
            "'2016-03-11', '09:00', 'Troca', 'Tecnico', '11.222.333/0001-81', '')");
    // Nozzle 01: 500 before the measurement; on the 10th 20 L, a 5 L calibration, 30 L; 10 L on the 11th.
    Abastecimento(1, "01", "2016-03-09 10:00", 500, 10);
    Abastecimento(2, "01", "2016-03-10 08:00", 520, 20);
    Abastecimento(3, "01", "2016-03-10 09:00", 525, 5, 2);
    Abastecimento(4, "01", "2016-03-10 10:00", 555, 30);
    Abastecimento(5, "01", "2016-03-11 10:00", 565, 10);
    // Nozzle 02: its first dispensing ever, 40 L, on the 10th.
    Abastecimento(6, "02", "2016-03-10 11:00", 1040, 40);
    // 200 L bought on the 10th go into the first tank.
    Executa("insert into COMPRAS (ID, IDFORNECEDOR, ID_CLASSIFICACAO, IDEMPRESA, CANCELADO, NOTA, DATA_COMPRA) values "
            "(1, 1, 1, 1, 'N', '1', "
            "'2016-03-10 07:00')");
    Executa("insert into COMPRAS_ITENS (ID, IDCOMPRA, IDPRODUTO, QUANTIDADE, CANCELADO) values (1, 1, 20, 200, 'N')");
    // Pumps 1 and 2 sold fuel in the period (2 without seals); pump 3 only in a cancelled sale.
    int item = 1;
    for (auto [pedido, bomba, cancelado] : { std::tuple { 1, 1, "N" }, { 2, 2, "N" }, { 3, 3, "S" } }) {
        Executa(QStringLiteral("insert into PEDIDO (ID, IDEMPRESA, CANCELADO, CONFIRMADA, DATA_ENTREGA) values (%1, 1, "
                               "'%2', 'S', '2016-03-10 12:00')")
                    .arg(pedido)
                    .arg(QLatin1String(cancelado)));
        Executa(QStringLiteral("insert into PEDIDO_ITENS (ID, IDPEDIDO, IDPRODUTO, ID_BOMBA, CANCELADO) values (%1, "
                               "%2, 20, %3, 'N')")
                    .arg(item++)
                    .arg(pedido)
                    .arg(bomba));
    }
    // Tank 1 on the 9th, the day of its measurement, closes at it; nozzle 01 had no meter before.
    // Tank 1 on the 10th: 1000 + 200 - 50 sold = 1150; tank 2: 300 - 40 = 260; the product 1410.
    // On the 11th each opens at its close of the 10th.
    const QByteArray esperado = "|1001|0|\r\n|1010|N|N|S|N|N|N|N|N|N|\r\n"
                                "|1300|20|09032016|1310,000|0,000|1310,000|10,000|1300,000|0,000|0,000|1300,000|\r\n"
                                "|1310|1|1010,000|0,000|1010,000|10,000|1000,000|0,000|0,000|1000,000|\r\n"
                                "|1320|01||||||500,000|490,000|0,000|10,000|\r\n"
                                "|1310|2|300,000|0,000|300,000|0,000|300,000|0,000|0,000|300,000|\r\n"
                                "|1300|20|10032016|1300,000|200,000|1500,000|90,000|1410,000|0,000|0,000|1410,000|\r\n"
                                "|1310|1|1000,000|200,000|1200,000|50,000|1150,000|0,000|0,000|1150,000|\r\n"
                                "|1320|01||||||555,000|500,000|5,000|50,000|\r\n"
                                "|1310|2|300,000|0,000|300,000|40,000|260,000|0,000|0,000|260,000|\r\n"
                                "|1320|02||||||1040,000|1000,000|0,000|40,000|\r\n"
                                "|1300|20|11032016|1410,000|0,000|1410,000|10,000|1400,000|0,000|0,000|1400,000|\r\n"
                                "|1310|1|1150,000|0,000|1150,000|10,000|1140,000|0,000|0,000|1140,000|\r\n"
                                "|1320|01|7|Troca|Tecnico|11222333000181||565,000|555,000|0,000|10,000|\r\n"
                                "|1310|2|260,000|0,000|260,000|0,000|260,000|0,000|0,000|260,000|\r\n"
                                "|1350|S1|Fab|M|1|\r\n|1360|L123|01032016|\r\n|1370|01|20|1|\r\n|1370|02|20|2|\r\n"
                                "|1350|S2|Fab|M2||\r\n";
    const QByteArray bloco = Bloco1();
    EXPECT_EQ(bloco, esperado) << bloco.constData();
}

// Two fuels over three days, one tank and one nozzle each, both measured on the 1st: each product's
// days come on their own (a purchase alone makes a day), the purchase goes into its tank, a
// calibration goes back to it, and each day opens at the last one's close.
TEST_F(SpedBloco1, TwoFuelsOverThreeDays)
{
    Executa("insert into PRODUTOS (ID, DESCRICAO, UNIDADE, COMBUSTIVEL) values (20, 'Gasolina', 'L', 'S')");
    Executa("insert into PRODUTOS (ID, DESCRICAO, UNIDADE, COMBUSTIVEL) values (21, 'Diesel', 'L', 'S')");
    Executa("insert into TANQUES_ABASTEC (ID, TANQUE_NUMERO, ID_PRODUTO, EST_FISICO, DATA_ESTOQUE) values (1, 1, 20, "
            "1000, '2016-03-01 22:00')");
    Executa("insert into TANQUES_ABASTEC (ID, TANQUE_NUMERO, ID_PRODUTO, EST_FISICO, DATA_ESTOQUE) values (2, 2, 21, "
            "500, '2016-03-01 22:00')");
    Executa("insert into BICOS_ABASTEC (ID, ID_TANQUE, ID_BOMBA, BICO_CONCENTRADOR) values (1, 1, 1, '01')");
    Executa("insert into BICOS_ABASTEC (ID, ID_TANQUE, ID_BOMBA, BICO_CONCENTRADOR) values (2, 2, 1, '02')");
    // The 10th: 30 L of petrol, 20 L of diesel (the first dispensings of their nozzles).
    Abastecimento(1, "01", "2016-03-10 10:00", 130, 30);
    Abastecimento(2, "02", "2016-03-10 11:00", 220, 20);
    // The 11th: 10 L of petrol; 100 L of diesel bought, nothing sold.
    Abastecimento(3, "01", "2016-03-11 09:00", 140, 10);
    Executa("insert into COMPRAS (ID, IDFORNECEDOR, ID_CLASSIFICACAO, IDEMPRESA, CANCELADO, NOTA, DATA_COMPRA) values "
            "(1, 1, 1, 1, 'N', '1', '2016-03-11 07:00')");
    Executa("insert into COMPRAS_ITENS (ID, IDCOMPRA, IDPRODUTO, QUANTIDADE, CANCELADO) values (1, 1, 21, 100, 'N')");
    // The 12th: a 5 L calibration of diesel, then 15 L sold.
    Abastecimento(4, "02", "2016-03-12 08:00", 225, 5, 2);
    Abastecimento(5, "02", "2016-03-12 09:00", 240, 15);

    // Petrol: 1000 - 30 = 970 on the 10th, 970 - 10 = 960 on the 11th.
    // Diesel: 500 - 20 = 480; 480 + 100 = 580; 580 - 15 = 565 (the calibration's 5 L back in the tank).
    const QByteArray esperado = "|1001|0|\r\n|1010|N|N|S|N|N|N|N|N|N|\r\n"
                                "|1300|20|10032016|1000,000|0,000|1000,000|30,000|970,000|0,000|0,000|970,000|\r\n"
                                "|1310|1|1000,000|0,000|1000,000|30,000|970,000|0,000|0,000|970,000|\r\n"
                                "|1320|01||||||130,000|100,000|0,000|30,000|\r\n"
                                "|1300|20|11032016|970,000|0,000|970,000|10,000|960,000|0,000|0,000|960,000|\r\n"
                                "|1310|1|970,000|0,000|970,000|10,000|960,000|0,000|0,000|960,000|\r\n"
                                "|1320|01||||||140,000|130,000|0,000|10,000|\r\n"
                                "|1300|21|10032016|500,000|0,000|500,000|20,000|480,000|0,000|0,000|480,000|\r\n"
                                "|1310|2|500,000|0,000|500,000|20,000|480,000|0,000|0,000|480,000|\r\n"
                                "|1320|02||||||220,000|200,000|0,000|20,000|\r\n"
                                "|1300|21|11032016|480,000|100,000|580,000|0,000|580,000|0,000|0,000|580,000|\r\n"
                                "|1310|2|480,000|100,000|580,000|0,000|580,000|0,000|0,000|580,000|\r\n"
                                "|1300|21|12032016|580,000|0,000|580,000|15,000|565,000|0,000|0,000|565,000|\r\n"
                                "|1310|2|580,000|0,000|580,000|15,000|565,000|0,000|0,000|565,000|\r\n"
                                "|1320|02||||||240,000|220,000|5,000|15,000|\r\n";
    const QByteArray bloco = Bloco1();
    EXPECT_EQ(bloco, esperado) << bloco.constData();
}

} // namespace
