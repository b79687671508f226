// EFD block C over one small month: purchase and sale notes, manual consumer notes and the
// fiscal-printer reductions with their coupons, in the three profiles. Expected lines are typed
// from the register layouts.
#include "app/uModulosDados.h"
#include "core/uDmAuxiliar.h"
#include "core/uDmFsc.h"
#include "fiscal/paf/uDmSPED.h"
#include "fiscal/paf/uGeraEFD.h"
#include "fiscal/paf/uRotinas_EFD.h"
#include "platform/comp/FscECF.h"
#include "platform/comp/FscSPEDFiscal.h"
#include "platform/db/ClientDataSet.h"
#include "platform/sys/Format.h"
#include "tests/support/DmPelgrumTeste.h"
#include "tests/support/EstruturaSPED.h"
#include "tests/support/SomasSPED.h"

#include <QFile>
#include <QProgressBar>
#include <cmath>
#include <functional>

namespace {

TEST(SpedBlocoCRegras, TotaliserCodesCountTheirKindsApart)
{
    struct {
        const char* aliquota;
        const char* codigo;
        int nrTot;
        const char* cst;
        double taxa;
    } const casos[] = {
        // One reduction in order: k and t advance each on its own kind.
        { "F", "F1", 0, "060", 0 },
        { "i", "I2", 0, "040", 0 },
        { " NN ", "N3", 0, "041", 0 },
        { "1800", "01T1800", 1, "000", 18 },
        { "700", "02T700 ", 2, "000", 7 },
        { "FS", "FS4", 0, "060", 0 },
        { "NS", "NS5", 0, "041", 0 },
        { "IS", "IS6", 0, "040", 0 },
        { "DESC", "DT", 0, "", 0 },
        { "ACRE", "AT", 0, "", 0 },
        { "AT", "AT", 0, "", 0 },
        { "CANC", "Can-T", 0, "", 0 },
        { "OPNF", "OPNF", 0, "", 0 },
        // A reduction read back from a file holds the codes themselves.
        { "03T1200", "03T1200", 3, "000", 12 },
        { "FF", "F7", 0, "060", 0 },
        { "Can-T", "Can-T", 0, "", 0 },
    };
    int k = 1, t = 1;
    for (const auto& c : casos) {
        const auto r = TSPED_EFD::CodigoTotalizadorC420(QString::fromLatin1(c.aliquota), k, t);
        EXPECT_EQ(r.Codigo, QLatin1String(c.codigo)) << c.aliquota;
        EXPECT_EQ(r.NrTot, c.nrTot) << c.aliquota;
        EXPECT_EQ(r.Cst, QLatin1String(c.cst)) << c.aliquota;
        EXPECT_DOUBLE_EQ(r.Aliquota, c.taxa) << c.aliquota;
    }
    EXPECT_THROW(TSPED_EFD::CodigoTotalizadorC420(QStringLiteral("XYZ"), k, t), Exception);
}

TEST(SpedBlocoCRegras, PisCofinsSituationCodes)
{
    const std::pair<const char*, const char*> casos[] = { { "1", "01" }, { "09", "09" }, { "10", "" }, { "49", "49" },
        { "56", "56" }, { "57", "" }, { "60", "60" }, { "66", "66" }, { "67", "67" }, { "68", "" }, { "70", "70" },
        { "75", "75" }, { "76", "" }, { "98", "98" }, { "99", "99" }, { "0", "" }, { "", "" } };
    for (const auto& [cst, codigo] : casos)
        EXPECT_EQ(TSPED_EFD::CodigoCSTPisCofins(QString::fromLatin1(cst)), QLatin1String(codigo)) << cst;
    EXPECT_THROW(TSPED_EFD::CodigoCSTPisCofins(QStringLiteral("0A")), Exception);
}

class SpedBlocoC : public DmPelgrumTeste {
protected:
    void SetUp() override
    {
        DmPelgrumTeste::SetUp();
        gIDEmpresa = 1;
        for (const char* t :
            { "PEDIDO_ITENS", "PEDIDO", "CONTATO", "REGISTRO61", "REGISTRO60A", "REGISTRO60M", "TANQUES_ABASTEC",
                "ESTOQUE", "ABASTECIMENTOS", "BICOS_ABASTEC", "BOMBAS_ABASTEC", "BOMBAS_LACRES", "PLACAS_ABASTEC" })
            Executa(QStringLiteral("delete from ") + QLatin1String(t));
        Executa("insert into CLASSIFICACAO (ID, APROPRIAR_ICMS_AP) values (1, 'N')");
        Executa("insert into CONTATO (ID, ATIVO, NOME, CNPJ_CPF, CODCIDADE, UF_END) values (37, 'S', 'Fornecedor', "
                "'11.222.333/0001-81', '3550308', 'SP')");
        Executa("insert into CONTATO (ID, ATIVO, NOME, CNPJ_CPF, CODCIDADE, UF_END) values (123456, 'S', 'Cliente', "
                "'123.456.789-09', '3304557', 'RJ')");
        Executa("insert into PRODUTOS (ID, DESCRICAO, UNIDADE, COMBUSTIVEL) values (10, 'Arroz', 'UN', 'N')");
        Executa("insert into PRODUTOS (ID, DESCRICAO, UNIDADE, COMBUSTIVEL) values (20, 'Gasolina', 'L', 'S')");
        Executa("insert into TANQUES_ABASTEC (ID, TANQUE_NUMERO, ID_PRODUTO) values (1, 3, 20)");
        FSped.SetCOD_VER(9);
        FSped.SetPath(FPasta.path());
        FSped.SetArquivo(QStringLiteral("efd.txt"));
        FSped.SetDT_INI(EncodeDate(2016, 3, 1));
        FSped.SetDT_FIN(EncodeDate(2016, 3, 31));
        FEfd.SetEscritor(&FSped);
        TSPED_EFD::CriaCdsUFST(FUFST);
    }
    QByteArray BlocoC(int perfil, bool indice = false, bool notasEntrada = true)
    {
        FEfd.sNotasEntrada = notasEntrada;
        FSped.Abertura().SetTexto("IND_PERFIL", QString(QLatin1Char("ABC"[perfil])));
        FEfd.DadosBloco_C(FUFST, QStringLiteral("10"), QStringLiteral("1000"), QStringLiteral("1"),
            EncodeDate(2016, 3, 1), EncodeDate(2016, 3, 31), false, indice, perfil);
        FSped.SaveFileTXT();
        FEfd.DadosBloco_9();
        QFile f(FSped.NomeArquivo());
        const QByteArray arquivo = f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
        EXPECT_EQ(VerificaEstruturaEFD(arquivo), QString()) << arquivo.constData();
        EXPECT_EQ(VerificaSomasEFD(arquivo), QString()) << arquivo.constData();
        return arquivo;
    }
    // The lines from the first of a register kind to before the block's closing.
    static QByteArray Trecho(const QByteArray& arquivo, const QByteArray& de)
    {
        const qsizetype i = arquivo.indexOf("|" + de + "|");
        const qsizetype f = arquivo.indexOf("|C990|");
        return i < 0 || f < i ? QByteArray() : arquivo.mid(i, f - i);
    }
    static void EmpresaEContabilidade(TClientDataSet& empresa, TClientDataSet& contabil)
    {
        for (TClientDataSet* cds : { &empresa, &contabil }) {
            for (const char* c :
                { "RAZAO_SOCIAL", "CNPJ_CPF", "UF", "INSCRICAO_RG", "COD_MUNICIPIO", "CEP", "CONTABILIDADE" })
                cds->FieldDefs().Add(QLatin1String(c), TFieldType::ftString, 50);
            cds->CreateDataSet();
        }
        const std::pair<const char*, const char*> dados[]
            = { { "RAZAO_SOCIAL", "Loja" }, { "CNPJ_CPF", "11222333000181" }, { "UF", "SP" },
                  { "INSCRICAO_RG", "110.042.490.114" }, { "COD_MUNICIPIO", "3550308" }, { "CEP", "01001-000" } };
        empresa.Append();
        for (const auto& [campo, valor] : dados)
            empresa.FieldByName(QLatin1String(campo))->SetAsString(QString::fromLatin1(valor));
        empresa.Post();
        contabil.Append();
        contabil.FieldByName(QStringLiteral("CONTABILIDADE"))->SetAsString(QStringLiteral("Contabilidade"));
        contabil.FieldByName(QStringLiteral("COD_MUNICIPIO"))->SetAsString(QStringLiteral("3550308"));
        contabil.Post();
    }
    // March 2016 through the Menu Fiscal's function (profile A, code 010), checked for its structure.
    QByteArray MesDoChamador(int perfil = 0)
    {
        TClientDataSet empresa, contabil, inventario, ufst;
        EmpresaEContabilidade(empresa, contabil);
        TDmSPED dm;
        dm.sCOD_VER = 9;
        dm.sPERFIL = perfil;
        dm.sCodRec = QStringLiteral("046-2");
        dm.oSpedEFD->SetEscritor(&FSped);
        GeraArquivoEFD(dm, inventario, ufst, empresa, contabil, EncodeDate(2016, 3, 1), EncodeDate(2016, 3, 31),
            FPasta.path(), QStringLiteral("mes.txt"));
        QFile f(FPasta.filePath(QStringLiteral("mes.txt")));
        const QByteArray arquivo = f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
        EXPECT_EQ(VerificaEstruturaEFD(arquivo), QString()) << arquivo.constData();
        EXPECT_EQ(VerificaSomasEFD(arquivo), QString()) << arquivo.constData();
        return arquivo;
    }
    // Each fault typed into a sound file is one the sum checker names.
    struct TFalha {
        QByteArray de, para;
        const char* falha;
    };
    static void VerificaFalhas(const QByteArray& arquivo, std::initializer_list<TFalha> falhas)
    {
        for (const TFalha& f : falhas) {
            ASSERT_TRUE(arquivo.contains(f.de)) << f.de.constData();
            QByteArray ruim = arquivo;
            ruim.replace(f.de, f.para);
            EXPECT_TRUE(VerificaSomasEFD(ruim).contains(QString::fromUtf8(f.falha)))
                << f.falha << ": " << VerificaSomasEFD(ruim).toStdString();
        }
    }
    double UFST(const char* uf, const char* campo)
    {
        for (FUFST.First(); !FUFST.Eof(); FUFST.Next())
            if (FUFST.FieldByName(QStringLiteral("UF"))->AsString() == QLatin1String(uf))
                return FUFST.FieldByName(QLatin1String(campo))->AsFloat();
        return -1;
    }

    void Notas()
    {
        // A supplier's note without key: goods 100.00, freight 10.00 and other expenses 5.00 in the rice's
        // ICMS base (60.00 at 18%), the fuel's ST 5.00 on 50.00; 120.00 in all, its base half of it.
        Executa("insert into COMPRAS (ID, IDFORNECEDOR, ID_CLASSIFICACAO, IDEMPRESA, CANCELADO, NOTA, DEVOLUCAO, "
                "DATA_COMPRA, VALOR_TOTAL, VALOR, BASE_ICMS, VALOR_ICMS, BASE_ICMS_ST, VALOR_ICMS_ST, VALOR_FRETE, "
                "VALOR_OUTROS) values (1, 37, 1, 1, 'N', '123', 'N', '2016-03-20 08:00', 120, 100, 60, 10.8, 50, 5, "
                "10, 5)");
        Executa("insert into COMPRAS_ITENS (ID, IDCOMPRA, IDPRODUTO, QUANTIDADE, VALOR, VALOR_TOTAL, BASE_ICMS, "
                "VALOR_ICMS, ALIQ_ICMS, CST, CFOP, CST_PIS, CST_COFINS, CANCELADO) values (1, 1, 10, 5, 10, 50, 60, "
                "10.8, 18, '000', '1102', '1', '57', 'N')");
        Executa("insert into COMPRAS_ITENS (ID, IDCOMPRA, IDPRODUTO, QUANTIDADE, VALOR, VALOR_TOTAL, BASE_ICMS_ST, "
                "ALIQ_ICMS_ST, VALOR_ICMS_ST, CST, CFOP, CANCELADO) values (2, 1, 20, 50, 1, 50, 50, 10, 5, '060', "
                "'1652', 'N')");
        // A return to the supplier with its key is the shop's own note: no items. A denied one: nothing.
        Executa(
            "insert into COMPRAS (ID, IDFORNECEDOR, ID_CLASSIFICACAO, IDEMPRESA, CANCELADO, NOTA, DEVOLUCAO, "
            "STATUS_NFE, CHAVE_NFE, DATA_COMPRA, VALOR_TOTAL, VALOR, BASE_ICMS, VALOR_ICMS) values (2, 37, 1, 1, 'N', "
            "'124', 'S', '100', '35160311222333000181550010000001241000001246', '2016-03-21 08:00', 50, 50, 50, 9)");
        Executa("insert into COMPRAS_ITENS (ID, IDCOMPRA, IDPRODUTO, QUANTIDADE, VALOR, VALOR_TOTAL, BASE_ICMS, "
                "VALOR_ICMS, ALIQ_ICMS, CST, CFOP, CANCELADO) values (3, 2, 10, 5, 10, 50, 50, 9, 18, '000', '5202', "
                "'N')");
        Executa("insert into COMPRAS (ID, IDFORNECEDOR, ID_CLASSIFICACAO, IDEMPRESA, CANCELADO, NOTA, STATUS_NFE, "
                "DATA_COMPRA, VALOR_TOTAL) values (3, 37, 1, 1, 'N', '125', '110', '2016-03-22 08:00', 70)");

        // Sales: an NF-e with its key to customer 123456 (ST); an offline NFC-e; a note without key on
        // the last day at 18:30; a CF-e, as kept (key only) and as if it had a number and a status.
        Pedido(100, 123456, "55", "100", "35160311222333000181550010000000551000000550", "2016-03-05 10:00", 44);
        Executa("update PEDIDO set VALOR = 40, BASE_ICMS_ST = 40, VALOR_ICMS_ST = 4 where ID = 100");
        Item(100, 100, 10, "060", "5405", 40, 0, 0, 40, 4);
        Pedido(101, 123456, "56", "100", "NFe35160311222333000181650010000000561000000569", "2016-03-06 10:00", 20);
        Item(101, 101, 10, "000", "5102", 20, 18, 3.6, 0, 0);
        Pedido(102, 123456, "77", "100", "", "2016-03-31 18:30", 30);
        Executa("update PEDIDO set BASE_ICMS = 20, VALOR_ICMS = 3.6 where ID = 102");
        Item(102, 102, 10, "000", "5102", 20, 18, 3.6, 0, 0);
        Item(103, 102, 20, "040", "5102", 10, 0, 0, 0, 0);
        Pedido(103, 123456, nullptr, nullptr, "CFe35160311222333000181590000000000001234567890", "2016-03-07 10:00", 9);
        Executa("update PEDIDO set CANCELADO = 'S' where ID = 103");
        Pedido(104, 123456, "88", "100", "CFe35160311222333000181590000000000001234567891", "2016-03-07 11:00", 9);
        Item(104, 104, 10, "000", "5102", 9, 18, 1.62, 0, 0);
        // April.
        Pedido(105, 123456, "89", "100", "", "2016-04-01 00:00", 30);
    }
    void Pedido(
        int id, int cliente, const char* numero, const char* status, const char* chave, const char* data, double total)
    {
        auto texto
            = [](const char* t) { return t ? QStringLiteral("'%1'").arg(QLatin1String(t)) : QStringLiteral("null"); };
        Executa(QStringLiteral("insert into PEDIDO (ID, IDEMPRESA, IDCLIENTE, ID_CLASSIFICACAO, CANCELADO, NUMERO_DOC, "
                               "STATUS_NFE, CHAVE_NFE, DATA_PEDIDO, DATA_ENTREGA, VALOR_TOTAL, VALOR) values (%1, 1, "
                               "%2, 1, 'N', %3, %4, '%5', '%6', '%6', %7, %7)")
                    .arg(id)
                    .arg(cliente)
                    .arg(texto(numero), texto(status), QLatin1String(chave), QLatin1String(data))
                    .arg(total));
    }
    void Item(int id, int pedido, int produto, const char* cst, const char* cfop, double total, double aliq,
        double icms, double baseST, double icmsST)
    {
        Executa(QStringLiteral("insert into PEDIDO_ITENS (ID, IDPEDIDO, IDPRODUTO, QUANTIDADE, VALOR, VALOR_TOTAL, "
                               "CST, CFOP, ALIQ_ICMS, BASE_ICMS, VALOR_ICMS, BASE_ICMS_ST, VALOR_ICMS_ST, CANCELADO) "
                               "values (%1, %2, %3, 1, %4, %4, '%5', '%6', %7, %8, %9, %10, %11, 'N')")
                    .arg(id)
                    .arg(pedido)
                    .arg(produto)
                    .arg(total)
                    .arg(QLatin1String(cst), QLatin1String(cfop))
                    .arg(aliq)
                    .arg(aliq > 0 ? total : 0)
                    .arg(icms)
                    .arg(baseST)
                    .arg(icmsST));
    }

    void Manuais()
    {
        // Series 1 holds 000101 (two situations, customer 123456) and 000102; series 2 its own 000101.
        Nota61(1, "1", "000101", "2016-03-10", 123456, 1, 10, "000", 18, 1.8);
        Nota61(2, "1", "000101", "2016-03-10", 123456, 2, 10, "040", 0, 0);
        Nota61(3, "1", "000102", "2016-03-10", 0, 1, 20, "000", 18, 3.6);
        Nota61(4, "2", "000101", "2016-03-10", 0, 1, 30, "020", 18, 3.6);
        // An order typed as a manual note, to the unnamed buyer.
        Executa("insert into PEDIDO (ID, IDEMPRESA, CANCELADO, NUMERO_DOC, MODELO, NOTAMANUAL, CNPJCPF, DATA_PEDIDO, "
                "DATA_ENTREGA, VALOR_TOTAL) values (200, 1, 'N', '9', '2D', 'S', '11111111111', '2016-03-12 09:00', "
                "'2016-03-12 09:00', 15)");
        Executa(
            "insert into PEDIDO_ITENS (ID, IDPEDIDO, IDPRODUTO, QUANTIDADE, VALOR, VALOR_TOTAL, CST, CFOP, ALIQ_ICMS, "
            "BASE_ICMS, VALOR_ICMS, CANCELADO) values (200, 200, 10, 3, 5, 15, '000', '5102', 18, 15, 2.7, 'N')");
    }
    void Nota61(int id, const char* serie, const char* numero, const char* data, int cliente, double qtd, double total,
        const char* cst, double aliq, double icms, int produto = 10)
    {
        Executa(QStringLiteral("insert into REGISTRO61 (ID, MODELO, SERIE, NUM_ORDEM, DATA_EMISSAO, ID_CLIENTE, "
                               "IDPRODUTO, QUANTIDADE, VALOR, TOTAL, BASE_ICMS, VALOR_ICMS, CST, CFOP, ALIQ_ICMS, "
                               "IDEMPRESA) values (%1, '02', '%2', '%3', '%4', %5, %13, %6, %7, %8, %9, %10, '%11', "
                               "'5102', %12, 1)")
                    .arg(id)
                    .arg(QLatin1String(serie), QLatin1String(numero), QLatin1String(data))
                    .arg(cliente)
                    .arg(qtd)
                    .arg(total / qtd)
                    .arg(total)
                    .arg(aliq > 0 ? total : 0)
                    .arg(icms)
                    .arg(QLatin1String(cst))
                    .arg(aliq)
                    .arg(produto));
    }

    // March 2016 of a small shop: a customer's note, the product in stock, one reduction of the
    // printer with that serial and its coupon.
    void MesDeMarco(const QByteArray& serie)
    {
        Executa("delete from ESTOQUE");
        Executa("insert into CONTATO (ID, ATIVO, NOME, CNPJ_CPF, INSC_RG, CODCIDADE, ENDERECO, NUM_END, BAIRRO_END, "
                "UF_END) values (38, 'S', 'Cliente Um', '123.456.789-09', '', '3550308', 'Rua A', '10', 'Centro', "
                "'SP')");
        Executa("update PRODUTOS set EAN13 = '7891000100103', CODIGO_NCM = '10063021', ALIQUOTA_ICMS = 18, "
                "PRECO_COMPRA = 2, BENS_CONSUMO = 'N' where ID = 10");
        Executa("insert into ESTOQUE (ID, IDPRODUTO, IDEMPRESA, QUANTIDADE) values (1, 10, 1, 10)");
        Executa("insert into PEDIDO (ID, IDEMPRESA, IDCLIENTE, ID_CLASSIFICACAO, CANCELADO, NUMERO_DOC, STATUS_NFE, "
                "DATA_PEDIDO, DATA_ENTREGA, VALOR_TOTAL, VALOR, BASE_ICMS, VALOR_ICMS) values (1, 1, 38, 1, 'N', "
                "'1', '100', '2016-03-10 10:00', '2016-03-10 10:00', 20, 20, 20, 3.6)");
        Executa("insert into PEDIDO_ITENS (ID, IDPEDIDO, IDPRODUTO, DESCRICAO, EAN13, QUANTIDADE, VALOR, "
                "VALOR_TOTAL, CST, CFOP, ALIQ_ICMS, BASE_ICMS, VALOR_ICMS, CST_PIS, CST_COFINS, UNIDADE, CANCELADO) "
                "values (1, 1, 10, 'Arroz', '7891000100103', 2, 10, 20, '000', '5102', 18, 20, 3.6, '01', '01', "
                "'UN', 'N')");
        Z(1, serie.constData(), "001", "2016-03-31", 1, 5, 5, 10, 10);
        Executa("insert into REGISTRO60A (ID, ID_REG60M, ALIQUOTA_TRIB, TOTALIZADOR) values (1, 1, '1800', 10)");
        Cupom(2, serie.constData(), 5, "2016-03-31 15:00", 10, 0, "", "");
        ItemCupom(2, 2, 10, 10, 18, "000", "5102", "UN");
    }

    void Reducoes()
    {
        // ECF1: the 30th (COO range reversed) and the 31st; ECF2 the 31st, its COO 10 as ECF1's.
        Z(1, "ECF1", "001", "2016-03-30", 4, 9, 8, 0, 4000);
        Z(2, "ECF1", "001", "2016-03-31", 5, 10, 12, 69, 4069);
        Z(3, "ECF2", "002", "2016-03-31", 7, 10, 10, 5, 100);
        int id = 1;
        for (auto [aliquota, valor] : { std::pair { "F", 10.0 }, { "I", 5.0 }, { "N", 0.0 }, { "N", 3.0 },
                 { "1800", 48.0 }, { "DESC", 1.0 }, { "CANC", 2.0 } })
            Executa(QStringLiteral("insert into REGISTRO60A (ID, ID_REG60M, ALIQUOTA_TRIB, TOTALIZADOR) values (%1, 2, "
                                   "'%2', %3)")
                        .arg(id++)
                        .arg(QLatin1String(aliquota))
                        .arg(valor));
        Executa("insert into REGISTRO60A (ID, ID_REG60M, ALIQUOTA_TRIB, TOTALIZADOR) values (50, 3, '0700', 5)");

        // COO 10 on ECF1: discount 1.00 over two taxed 10.00, a sale at 18:30 of the reduction's day.
        Cupom(300, "ECF1", 10, "2016-03-31 18:30", 19, 1, "123.456.789-09", "Fulano");
        ItemCupom(300, 300, 10, 10, 18, "000", "5102", "UN");
        ItemCupom(301, 300, 10, 10, 18, "000", "5102", "UN");
        // COO 11: over three, for the unnamed buyer; a cancelled twin of it stays out.
        Cupom(301, "ECF1", 11, "2016-03-31 19:00", 29, 1, "11111111111", "Consumidor");
        for (int i = 0; i < 3; ++i)
            ItemCupom(310 + i, 301, 10, 10, 18, "000", "5102", "UN");
        Cupom(304, "ECF1", 11, "2016-03-31 19:05", 10, 0, "", "", "S");
        ItemCupom(340, 304, 10, 10, 18, "000", "5102", "UN");
        // COO 12: only an item under substitution.
        Cupom(302, "ECF1", 12, "2016-03-31 20:00", 8, 0, "", "");
        ItemCupom(320, 302, 20, 8, 0, "060", "5405", "L", 2);
        // COO 10 on ECF2, at 7%.
        Cupom(303, "ECF2", 10, "2016-03-31 10:00", 5, 0, "", "");
        ItemCupom(330, 303, 10, 5, 7, "000", "5102", "UN");
    }
    void Z(int id, const char* serie, const char* caixa, const char* data, int crz, int cooIni, int cooFin,
        double bruta, double gt)
    {
        Executa(QStringLiteral("insert into REGISTRO60M (ID, SERIAECF, CAIXA, DATA_MOVIMENTO, CONTADOR_REINICIO, "
                               "CONTADOR_REDUCAO, COO_INICIAL, COO_FINAL, VENDA_BRUTA, GRANDE_TOTAL, IDEMPRESA) values "
                               "(%1, '%2', '%3', '%4', 1, %5, %6, %7, %8, %9, 1)")
                    .arg(id)
                    .arg(QLatin1String(serie), QLatin1String(caixa), QLatin1String(data))
                    .arg(crz)
                    .arg(cooIni)
                    .arg(cooFin)
                    .arg(bruta)
                    .arg(gt));
    }
    void Cupom(int id, const char* serie, int coo, const char* data, double total, double desconto, const char* doc,
        const char* cliente, const char* cancelado = "N")
    {
        Executa(QStringLiteral("insert into PEDIDO (ID, IDEMPRESA, CANCELADO, COO, CCF, NUMSERIEECF, DATA_PEDIDO, "
                               "DATA_ENTREGA, VALOR_TOTAL, DESCONTO, ACRESCIMO, CNPJCPF, CLIENTE) values (%1, 1, '%2', "
                               "%3, %3, '%4', '%5', '%5', %6, %7, 0, '%8', '%9')")
                    .arg(id)
                    .arg(QLatin1String(cancelado))
                    .arg(coo)
                    .arg(QLatin1String(serie), QLatin1String(data))
                    .arg(total)
                    .arg(desconto)
                    .arg(QLatin1String(doc), QLatin1String(cliente)));
    }
    void ItemCupom(int id, int pedido, int produto, double total, double aliq, const char* cst, const char* cfop,
        const char* unidade, double qtd = 1)
    {
        Executa(QStringLiteral("insert into PEDIDO_ITENS (ID, IDPEDIDO, IDPRODUTO, QUANTIDADE, VALOR, VALOR_TOTAL, "
                               "ALIQ_ICMS, CST, CFOP, UNIDADE, CANCELADO) values (%1, %2, %3, %4, %5, %5, %6, '%7', "
                               "'%8', '%9', 'N')")
                    .arg(id)
                    .arg(pedido)
                    .arg(produto)
                    .arg(qtd)
                    .arg(total)
                    .arg(aliq)
                    .arg(QLatin1String(cst), QLatin1String(cfop), QLatin1String(unidade)));
    }

    // Block C of a period alone, in a writer of its own, checked as BlocoC checks it.
    QByteArray BlocoCDoPeriodo(int perfil, int codVer, TDateTime de, TDateTime ate, const QString& nome)
    {
        TFscSPEDFiscal w;
        w.SetCOD_VER(codVer);
        w.SetPath(FPasta.path());
        w.SetArquivo(nome);
        w.SetDT_INI(de);
        w.SetDT_FIN(ate);
        w.Abertura().SetTexto("IND_PERFIL", QString(QLatin1Char("ABC"[perfil])));
        FEfd.SetEscritor(&w);
        struct TVolta {
            TSPED_EFD& e;
            TFscSPEDFiscal& f;
            ~TVolta() { e.SetEscritor(&f); }
        } volta { FEfd, FSped };
        FEfd.sNotasEntrada = false;
        FEfd.DadosBloco_C(FUFST, {}, {}, QStringLiteral("1"), de, ate, false, false, perfil);
        w.SaveFileTXT();
        FEfd.DadosBloco_9();
        QFile f(w.NomeArquivo());
        const QByteArray arquivo = f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
        EXPECT_EQ(VerificaEstruturaEFD(arquivo), QString()) << arquivo.constData();
        EXPECT_EQ(VerificaSomasEFD(arquivo), QString()) << arquivo.constData();
        return arquivo;
    }

    // A CF-e sale as the closing leaves it: the device's key ("CFe" and 44 digits: SP, the year and
    // month of the sale, the shop's CNPJ, model 59, the device's serial, the CF-e's number, a code
    // and a check digit), the sale's discount and surcharge typed at the closing.
    static QByteArray ChaveCFe(const char* data, const char* serie, int numero)
    {
        return QByteArray("35") + QByteArray(data).mid(2, 2) + QByteArray(data).mid(5, 2) + "11222333000181" + "59"
            + serie + QByteArray::number(numero).rightJustified(6, '0') + "123456" + "0";
    }
    void CFe(int id, const char* serie, int numero, const char* data, double total, double desconto, double acrescimo,
        const char* cancelado = "N", const char* doc = "")
    {
        const QByteArray chave = ChaveCFe(data, serie, numero);
        Executa(QStringLiteral("insert into PEDIDO (ID, IDEMPRESA, ID_CLASSIFICACAO, CANCELADO, MODELO, CHAVE_NFE, "
                               "CHAVE_CANC, DATA_PEDIDO, DATA_ENTREGA, VALOR, DESCONTO, ACRESCIMO, VALOR_TOTAL, "
                               "CNPJCPF) values (%1, 1, 1, '%2', '59', 'CFe%3', %4, '%5', '%5', %6, %7, %8, %9, '%10')")
                    .arg(id)
                    .arg(QLatin1String(cancelado), QLatin1String(chave),
                        QLatin1String(cancelado[0] == 'S' ? "'35160311222333000181599000012340000991234560'" : "null"),
                        QLatin1String(data))
                    .arg(total - acrescimo + desconto)
                    .arg(desconto)
                    .arg(acrescimo)
                    .arg(total)
                    .arg(QLatin1String(doc)));
    }
    // An item as the till stores it: its total is quantity times price cut to the cent, less its
    // discount plus its surcharge.
    void ItemCFe(int id, int pedido, double qtd, double valor, double desconto, double acrescimo, const char* cst,
        const char* cfop, double aliq, const char* cancelado = "N")
    {
        const double total = std::floor(qtd * valor * 100 + 1e-6) / 100 - desconto + acrescimo;
        Executa(QStringLiteral("insert into PEDIDO_ITENS (ID, IDPEDIDO, IDPRODUTO, QUANTIDADE, VALOR, DESCONTO, "
                               "ACRESCIMO, VALOR_TOTAL, CST, CFOP, ALIQ_ICMS, BASE_ICMS, VALOR_ICMS, CANCELADO) values "
                               "(%1, %2, 10, %3, %4, %5, %6, %7, '%8', '%9', %10, %11, %12, '%13')")
                    .arg(id)
                    .arg(pedido)
                    .arg(qtd)
                    .arg(valor)
                    .arg(desconto)
                    .arg(acrescimo)
                    .arg(total)
                    .arg(QLatin1String(cst), QLatin1String(cfop))
                    .arg(aliq)
                    .arg(aliq > 0 ? total : 0)
                    .arg(total * aliq / 100)
                    .arg(QLatin1String(cancelado)));
    }
    // March 2016's CF-e: on device 900001234 the 3rd, 2.50 off a sale of 20.00 taxed and 5.00 under
    // substitution (a cancelled item left out); an item discount, an item surcharge and 1.00 added
    // to the sale; a cancelled CF-e. On 900005678 the 4th, a weighed item (0.333 kg at 12.90) for a
    // named buyer, and 1.00 off three items of 3.33.
    void CFesDeMarco()
    {
        CFe(400, "900001234", 11, "2016-03-03 10:00", 22.50, 2.50, 0);
        ItemCFe(400, 400, 2, 10, 0, 0, "000", "5102", 18);
        ItemCFe(401, 400, 1, 5, 0, 0, "060", "5405", 0);
        ItemCFe(402, 400, 1, 99, 0, 0, "000", "5102", 18, "S");
        CFe(401, "900001234", 12, "2016-03-03 11:00", 11.50, 0, 1);
        ItemCFe(403, 401, 3, 3.33, 1, 0, "000", "5102", 18);
        ItemCFe(404, 401, 1, 1.01, 0, 0.50, "000", "5102", 18);
        CFe(402, "900001234", 13, "2016-03-03 12:00", 7, 0, 0, "S");
        ItemCFe(405, 402, 1, 7, 0, 0, "000", "5102", 18);
        CFe(403, "900005678", 5, "2016-03-04 09:00", 4.29, 0, 0, "N", "123.456.789-09");
        ItemCFe(406, 403, 0.333, 12.90, 0, 0, "000", "5102", 18);
        CFe(404, "900005678", 6, "2016-03-04 10:00", 8.99, 1, 0);
        for (int k = 0; k < 3; ++k)
            ItemCFe(407 + k, 404, 1, 3.33, 0, 0, "000", "5102", 18);
    }

    TClientDataSet FUFST;
    TFscSPEDFiscal FSped;
    TSPED_EFD FEfd;
};

TEST_F(SpedBlocoC, PurchaseAndSaleNotes)
{
    Notas();
    const QByteArray arquivo = BlocoC(2, true);
    // The purchase: items with the index 60/120 on their ICMS, the fuel's tank, the expenses whole in
    // the first summary (50 + 10 + 5) x 0.5 and the second's ST in its operation value (50 + 5) x 0.5;
    // the note's ICMS is that of its summaries. The fuel's ST the supplier retained is no credit of
    // the shop's: an entry informs the taxes it may take back only, so its ST fields are 0, its
    // rate (10%) among them.
    const QByteArray compra
        = "|C100|0|1|F00037|01|00||123||20032016|20032016|120,00|1|0,00|0,00|100,00|9|10,00|0,00|5,00|30,00|5,40|"
          "0,00|0,00|0,00|0,00|0,00|0,00|0,00|\r\n"
          "|C170|001|10||5,00000|UN|50,00|0,00|1|000|1102||30,00|18,00|5,40|0,00|0,00|0,00|0|49||0,00|0,00|0,00|01|"
          "0,00|0,0000|0,000|0,0000|0,00||0,00|0,0000|0,000|0,0000|0,00||\r\n"
          "|C170|002|20||50,00000|L|50,00|0,00|1|060|1652||0,00|0,00|0,00|0,00|0,00|0,00|0|49||0,00|0,00|0,00|99|"
          "0,00|0,0000|0,000|0,0000|0,00|99|0,00|0,0000|0,000|0,0000|0,00||\r\n"
          "|C171|3|50,000|\r\n"
          "|C190|000|1102|18,00|32,50|30,00|5,40|0,00|0,00|0,00|0,00||\r\n"
          "|C190|060|1652|0,00|27,50|0,00|0,00|0,00|0,00|0,00|0,00||\r\n";
    EXPECT_TRUE(arquivo.contains(compra)) << arquivo.constData();
    // The return to the supplier is the shop's own exit (CFOP 5202), however it was stored; its ICMS
    // is a debit. Its series is the key's, in three digits.
    const QByteArray devolucao = "|C100|1|0|F00037|55|00|001|124|35160311222333000181550010000001241000001246|21032016|"
                                 "21032016|50,00|1|0,00|0,00|50,00|9|0,00|0,00|0,00|50,00|9,00|0,00|0,00|0,00|0,00|"
                                 "0,00|0,00|0,00|\r\n|C190|000|5202|18,00|50,00|50,00|9,00|0,00|0,00|0,00|0,00||\r\n";
    EXPECT_TRUE(arquivo.contains(devolucao)) << arquivo.constData();
    EXPECT_FALSE(arquivo.contains("||125||"));

    // Sales: the NF-e without items, of goods whose ST was charged before (CST 060): it retains no ST
    // of its own; the offline NFC-e read as 65 with its ICMS but without participant, ST, IPI, PIS or
    // COFINS, its key's 44 digits; the note of the 31st at 18:30 with its items; not April. The
    // CF-e are the device's day (profile C): 123 cancelled and 123 again (another code), its 9.00.
    EXPECT_TRUE(arquivo.contains("|C100|1|0|C123456|55|00|001|55|35160311222333000181550010000000551000000550|05032016|"
                                 "05032016|44,00|1|0,00|0,00|40,00|9|0,00|0,00|0,00|0,00|0,00|0,00|0,00|0,00|0,00|0,00|"
                                 "0,00|0,00|\r\n|C190|060|5405|0,00|44,00|0,00|0,00|0,00|0,00|0,00|0,00||\r\n|C100|"))
        << arquivo.constData();
    EXPECT_TRUE(arquivo.contains("|C100|1|0||65|00|001|56|35160311222333000181650010000000561000000569|06032016|"
                                 "06032016|20,00|0|0,00|0,00|20,00|9|0,00|0,00|0,00|20,00|3,60||||||||\r\n"
                                 "|C190|000|5102|18,00|20,00|20,00|3,60|0,00|0,00|0,00|0,00||\r\n"))
        << arquivo.constData();
    EXPECT_TRUE(arquivo.contains(
        "|C100|1|0|C123456|01|00||77||31032016|31032016|30,00|1|0,00|0,00|30,00|9|0,00|0,00|0,00|20,00|3,60|0,00|"
        "0,00|0,00|0,00|0,00|0,00|0,00|\r\n"
        "|C170|001|10||1,00000|UN|20,00|0,00|1|000|5102||20,00|18,00|3,60|0,00|0,00|0,00|0|99||0,00|0,00|0,00|49|"
        "0,00|0,0000|0,000|0,0000|0,00|49|0,00|0,0000|0,000|0,0000|0,00||\r\n"
        "|C170|002|20||1,00000|L|10,00|0,00|1|040|5102||0,00|0,00|0,00|0,00|0,00|0,00|0|99||0,00|0,00|0,00|49|"
        "0,00|0,0000|0,000|0,0000|0,00|49|0,00|0,0000|0,000|0,0000|0,00||\r\n"
        "|C190|000|5102|18,00|20,00|20,00|3,60|0,00|0,00|0,00|0,00||\r\n"
        "|C190|040|5102|0,00|10,00|0,00|0,00|0,00|0,00|0,00|0,00||\r\n"))
        << arquivo.constData();
    EXPECT_TRUE(
        arquivo.contains("|C860|59|000000000|07032016|123|123|\r\n|C890|000|5102|18,00|9,00|9,00|1,62||\r\n|C990|"))
        << arquivo.constData();
    EXPECT_FALSE(arquivo.contains("CFe"));
    EXPECT_FALSE(arquivo.contains("|C100|1|0|C123456|59|"));
    EXPECT_FALSE(arquivo.contains("|88|"));
    EXPECT_FALSE(arquivo.contains("|89|"));

    // Credits 10.80 x 0.5 of the purchase; debits 3.60 of the note, 9.00 of the return, 3.60 of
    // the NFC-e and 1.62 of the CF-e. No ST: neither the sale under 060 nor the purchase (1652) has any, so no state
    // has an assessment.
    EXPECT_NEAR(FEfd.sCreditos, 5.40, 1e-9);
    EXPECT_NEAR(FEfd.sDebitos, 17.82, 1e-9);
    EXPECT_NEAR(FEfd.sCreditosST, 0, 1e-9);
    EXPECT_NEAR(FEfd.sDebitosST, 0, 1e-9);
    EXPECT_DOUBLE_EQ(UFST("RJ", "DEBITO"), -1);
    EXPECT_DOUBLE_EQ(UFST("SP", "CREDITO"), -1);
}

TEST_F(SpedBlocoC, WithoutPurchasesOrIndexAndOverAZeroTotal)
{
    Notas();
    // Other expenses over a note of zero total: the index stays 1, nothing divides by zero.
    Executa("update COMPRAS set VALOR_TOTAL = 0 where ID = 1");
    const QByteArray arquivo = BlocoC(2, true);
    EXPECT_TRUE(arquivo.contains("|C190|000|1102|18,00|65,00|60,00|10,80|")) << arquivo.constData();
    EXPECT_NEAR(FEfd.sCreditos, 10.80, 1e-9);

    TFscSPEDFiscal outro;
    outro.SetCOD_VER(9);
    outro.SetPath(FPasta.path());
    outro.SetArquivo(QStringLiteral("efd2.txt"));
    FEfd.SetEscritor(&outro);
    FEfd.sNotasEntrada = false;
    FEfd.DadosBloco_C(FUFST, QStringLiteral("x"), QStringLiteral("1000"), QStringLiteral("1"), EncodeDate(2016, 3, 1),
        EncodeDate(2016, 3, 31), false, false, 2);
    outro.SaveFileTXT();
    EXPECT_EQ(outro.Quantidade("C100"), 3);
    EXPECT_EQ(FEfd.sCreditos, 0);
    EXPECT_EQ(FEfd.sCreditosST, 0);
}

TEST_F(SpedBlocoC, ManualNotesByProfile)
{
    Manuais();
    const QByteArray a = BlocoC(0);
    const QByteArray esperadoA
        = "|C350|1||000101|10032016|12345678909|20,00|20,00|0,00|0,00|0,00||\r\n"
          "|C370|1|10|1,000|UN|10,00|0,00|\r\n|C370|2|10|2,000|UN|10,00|0,00|\r\n"
          "|C390|000|5102|18,00|10,00|10,00|1,80|0,00||\r\n|C390|040|5102|0,00|10,00|0,00|0,00|10,00||\r\n"
          "|C350|1||000102|10032016||20,00|20,00|0,00|0,00|0,00||\r\n|C370|1|10|1,000|UN|20,00|0,00|\r\n"
          "|C390|000|5102|18,00|20,00|20,00|3,60|0,00||\r\n"
          "|C350|2||000101|10032016||30,00|30,00|0,00|0,00|0,00||\r\n|C370|1|10|1,000|UN|30,00|0,00|\r\n"
          "|C390|020|5102|18,00|30,00|30,00|3,60|0,00||\r\n"
          "|C350|D||9|12032016||15,00|15,00|0,00|0,00|0,00||\r\n|C370|1|10|3,000|UN|15,00|0,00|\r\n"
          "|C390|000|5102|18,00|15,00|15,00|2,70|0,00||\r\n";
    EXPECT_EQ(Trecho(a, "C350"), esperadoA);
    // The order typed as a note without a coupon is its own document: its ICMS is a debit too.
    EXPECT_NEAR(FEfd.sDebitos, 1.80 + 3.60 + 3.60 + 2.70, 1e-9);

    TFscSPEDFiscal b;
    b.SetCOD_VER(9);
    b.SetPath(FPasta.path());
    b.SetArquivo(QStringLiteral("b.txt"));
    FEfd.SetEscritor(&b);
    FSped.SetArquivo(QStringLiteral("b.txt"));
    FEfd.DadosBloco_C(
        FUFST, {}, {}, QStringLiteral("1"), EncodeDate(2016, 3, 1), EncodeDate(2016, 3, 31), false, false, 1);
    b.SaveFileTXT();
    b.WriteBloco_9();
    QFile fb(b.NomeArquivo());
    ASSERT_TRUE(fb.open(QIODevice::ReadOnly));
    const QByteArray arqB = fb.readAll();
    EXPECT_EQ(VerificaEstruturaEFD(arqB), QString());
    EXPECT_EQ(VerificaSomasEFD(arqB), QString()) << arqB.constData();
    const QByteArray esperadoB = "|C300|02|1||000101|000102|10032016|40,00|0,00|0,00||\r\n"
                                 "|C320|000|5102|18,00|30,00|30,00|5,40|0,00||\r\n"
                                 "|C321|10|2,000|UN|30,00|0,00|30,00|5,40|0,00|0,00|\r\n"
                                 "|C320|040|5102|0,00|10,00|0,00|0,00|10,00||\r\n"
                                 "|C321|10|2,000|UN|10,00|0,00|0,00|0,00|0,00|0,00|\r\n"
                                 "|C300|02|2||000101|000101|10032016|30,00|0,00|0,00||\r\n"
                                 "|C320|020|5102|18,00|30,00|30,00|3,60|0,00||\r\n"
                                 "|C321|10|1,000|UN|30,00|0,00|30,00|3,60|0,00|0,00|\r\n"
                                 "|C300|02|D||9|9|12032016|15,00|0,00|0,00||\r\n"
                                 "|C320|000|5102|18,00|15,00|15,00|2,70|0,00||\r\n"
                                 "|C321|10|3,000|UN|15,00|0,00|15,00|2,70|0,00|0,00|\r\n";
    EXPECT_EQ(Trecho(arqB, "C300"), esperadoB);
    EXPECT_FALSE(arqB.contains("|C310|"));
    EXPECT_FALSE(arqB.contains("|C350|"));
    // Their ICMS is the month's debit as well: 5.40, 3.60 and the order typed as a note 2.70.
    EXPECT_NEAR(FEfd.sDebitos, 11.70, 1e-9);

    TFscSPEDFiscal c;
    c.SetCOD_VER(9);
    c.SetPath(FPasta.path());
    c.SetArquivo(QStringLiteral("c.txt"));
    FEfd.SetEscritor(&c);
    FEfd.DadosBloco_C(
        FUFST, {}, {}, QStringLiteral("1"), EncodeDate(2016, 3, 1), EncodeDate(2016, 3, 31), false, false, 2);
    c.SaveFileTXT();
    EXPECT_EQ(c.Quantidade("C300") + c.Quantidade("C350"), 0);
}

// The month's CF-e, typed from the CF-e values by hand. CF-e 11: shares of 2.50 over 20.00 and 5.00
// are 2.00 and 0.50, so 18.00 at 18% (3.24) and 4.50 under substitution. CF-e 12: 3 x 3.33 less 1.00
// is 8.99 and 1.01 plus 0.50 is 1.51; 1.00 added over 10.50 is 0.86 and 0.14, so 9.85 (ICMS 1.77)
// and 1.65 (0.30). CF-e 5: 0.333 x 12.90 = 4.2957, cut to 4.29 (0.77). CF-e 6: 1.00 off three of
// 3.33 is 0.33, 0.33 and 0.34, so 8.99 (0.54 + 0.54 + 0.54).
TEST_F(SpedBlocoC, TheMonthsCfeByProfile)
{
    CFesDeMarco();
    const QByteArray a = BlocoC(0);
    const QByteArray esperadoA
        = "|C800|59|00|11|03032016|22,50||||900001234|35160311222333000181599000012340000111234560|0,00|25,00|0,00|"
          "3,24|||\r\n"
          "|C850|000|5102|18,00|18,00|18,00|3,24||\r\n"
          "|C850|060|5405|0,00|4,50|0,00|0,00||\r\n"
          "|C800|59|00|12|03032016|11,50||||900001234|35160311222333000181599000012340000121234560|1,00|11,00|0,50|"
          "2,07|||\r\n"
          "|C850|000|5102|18,00|11,50|11,50|2,07||\r\n"
          "|C800|59|02|13||||||900001234|35160311222333000181599000012340000131234560|||||||\r\n"
          "|C800|59|00|5|04032016|4,29|||12345678909|900005678|35160311222333000181599000056780000051234560|0,00|"
          "4,29|0,00|0,77|||\r\n"
          "|C850|000|5102|18,00|4,29|4,29|0,77||\r\n"
          "|C800|59|00|6|04032016|8,99||||900005678|35160311222333000181599000056780000061234560|0,00|9,99|0,00|"
          "1,62|||\r\n"
          "|C850|000|5102|18,00|8,99|8,99|1,62||\r\n";
    EXPECT_EQ(Trecho(a, "C800"), esperadoA);
    EXPECT_FALSE(a.contains("|C860|"));
    EXPECT_NEAR(FEfd.sDebitos, 3.24 + 2.07 + 0.77 + 1.62, 1e-9);

    // Profiles B and C: each device's day, the cancelled CF-e among its numbers, its sums by CST,
    // CFOP and rate.
    const QByteArray esperadoBC = "|C860|59|900001234|03032016|11|13|\r\n"
                                  "|C890|000|5102|18,00|29,50|29,50|5,31||\r\n"
                                  "|C890|060|5405|0,00|4,50|0,00|0,00||\r\n"
                                  "|C860|59|900005678|04032016|5|6|\r\n"
                                  "|C890|000|5102|18,00|13,28|13,28|2,39||\r\n";
    for (int perfil : { 1, 2 }) {
        const QByteArray bc = BlocoCDoPeriodo(
            perfil, 9, EncodeDate(2016, 3, 1), EncodeDate(2016, 3, 31), QStringLiteral("bc%1.txt").arg(perfil));
        EXPECT_EQ(Trecho(bc, "C860"), esperadoBC) << perfil;
        EXPECT_FALSE(bc.contains("|C800|")) << perfil;
        EXPECT_NEAR(FEfd.sDebitos, 5.31 + 2.39, 1e-9) << perfil;
    }

    // The checker finds what the guide refuses.
    VerificaFalhas(a,
        { { "|C850|000|5102|18,00|11,50|11,50|2,07||", "|C850|000|5102|18,00|11,50|11,50|2,06||", "C800 VL_ICMS" },
            { "|C850|000|5102|18,00|4,29|4,29|0,77||", "|C850|000|5102|18,00|4,29|4,00|0,77||", "base 400" },
            { "|C850|000|5102|18,00|4,29|4,29|0,77||", "|C850|000|5102|18,00|4,30|4,30|0,77||",
                "C800 VL_CFE = 429 centavos, a soma dos C850 (VL_OPR) é 430" },
            { "|C850|060|5405|0,00|4,50|0,00|0,00||", "|C850|060|5405|0,00|4,50|4,50|0,00||", "CST 060 com base" },
            { "|C850|060|5405|", "|C850|060|6405|", "CFOP 6405" },
            { "|C800|59|02|13||||||", "|C800|59|02|13|03032016|||||", "cancelado com o campo 4" },
            { "|4,29|0,00|0,77|||\r\n|C850|000|5102|18,00|4,29|4,29|0,77||\r\n", "|4,29|0,00|0,77|||\r\n",
                "C800 sem C850" },
            { "|C800|59|00|6|04032016|8,99||||900005678|", "|C800|59|00|6|04032016|8,99||||900001234|",
                "NR_SAT e NUM_CFE" } });
    // A CF-e declared as a note, and C800 in another profile.
    EXPECT_TRUE(VerificaCFeEFD("|0000|010|0|01032016|31032016|L|1||SP|1|1|||A|0|\r\n"
                               "|C100|1|0||59|00||1||||1,00|\r\n")
                    .contains("modelo 59"));
    EXPECT_TRUE(VerificaCFeEFD("|0000|010|0|01032016|31032016|L|1||SP|1|1|||B|0|\r\n" + Trecho(a, "C800"))
                    .contains("perfil B"));
}

// The registers of the CF-e exist from the layout of January 2011 (code 004): a month before it that
// holds a CF-e is refused, naming it, and one without is written as before.
TEST_F(SpedBlocoC, CfeRegistersFromJanuary2011)
{
    CFe(410, "900001234", 21, "2010-12-15 10:00", 10, 0, 0);
    ItemCFe(410, 410, 1, 10, 0, 0, "000", "5102", 18);
    CFe(411, "900001234", 22, "2011-01-10 10:00", 10, 0, 0);
    ItemCFe(411, 411, 1, 10, 0, 0, "000", "5102", 18);

    const QByteArray novembro
        = BlocoCDoPeriodo(0, 2, EncodeDate(2010, 11, 1), EncodeDate(2010, 11, 30), QStringLiteral("nov.txt"));
    EXPECT_TRUE(novembro.contains("|C001|1|\r\n|C990|2|\r\n")) << novembro.constData();

    TFscSPEDFiscal w;
    w.SetCOD_VER(2);
    w.SetPath(FPasta.path());
    w.SetArquivo(QStringLiteral("dez.txt"));
    FEfd.SetEscritor(&w);
    try {
        FEfd.DadosBloco_C(
            FUFST, {}, {}, QStringLiteral("1"), EncodeDate(2010, 12, 1), EncodeDate(2010, 12, 31), false, false, 0);
        ADD_FAILURE() << "dezembro de 2010 escrito com um CF-e";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(),
            QStringLiteral("O leiaute 003 do período não tem os registros do CF-e SAT (C800 a C890, do leiaute 004, "
                           "de janeiro de 2011), e o período tem o CF-e 21 do SAT 900001234 (pedido 410)."));
    }
    EXPECT_EQ(w.Quantidade("C001"), 0);
    FEfd.SetEscritor(&FSped);

    const QByteArray janeiro
        = BlocoCDoPeriodo(0, 3, EncodeDate(2011, 1, 1), EncodeDate(2011, 1, 31), QStringLiteral("jan.txt"));
    EXPECT_TRUE(
        janeiro.contains("|C800|59|00|22|10012011|10,00||||900001234|35110111222333000181599000012340000221234560|"
                         "0,00|10,00|0,00|1,80|||\r\n|C850|000|5102|18,00|10,00|10,00|1,80||\r\n"))
        << janeiro.constData();
    const QByteArray janeiroB
        = BlocoCDoPeriodo(1, 3, EncodeDate(2011, 1, 1), EncodeDate(2011, 1, 31), QStringLiteral("janb.txt"));
    EXPECT_TRUE(janeiroB.contains("|C860|59|900001234|10012011|22|22|\r\n|C890|000|5102|18,00|10,00|10,00|1,80||\r\n"))
        << janeiroB.constData();
}

// A manual consumer note typed over its coupon is declared once, by the coupon the reduction holds;
// one without a coupon is its own note, with the sale's 1.50 off shared over its item.
TEST_F(SpedBlocoC, AManualNoteOverItsCouponIsDeclaredOnce)
{
    Manuais();
    Reducoes();
    Executa("update PEDIDO set NUMERO_DOC = '31', NOTAMANUAL = 'S', MODELO = '2D', CNPJCPF = '' where ID = 302");
    Executa("update PEDIDO set DESCONTO = 1.50, VALOR_TOTAL = 13.50 where ID = 200");
    const QByteArray a = BlocoC(0);
    EXPECT_FALSE(a.contains("|C350|D||31|")) << a.constData();
    EXPECT_TRUE(a.contains("|C460|2D|00|000012|31032016|8,00|")) << a.constData();
    EXPECT_TRUE(a.contains("|C350|D||9|12032016||15,00|13,50|1,50|0,00|0,00||\r\n|C370|1|10|3,000|UN|15,00|1,50|\r\n"
                           "|C390|000|5102|18,00|13,50|13,50|2,43|0,00||\r\n"))
        << a.constData();
    // The coupon's day is summed once: 48.00 at 18% (8.64) and 8.00 under substitution.
    EXPECT_EQ(a.count("\n|C390|"), 5);
}

// A manual consumer note with a surcharge on the whole sale: the note is the goods and the
// surcharge, 15,00 + 1,50, and its ICMS is on the 16,50 charged (2,97).
TEST_F(SpedBlocoC, AManualNoteWithASurchargeOnTheWholeSale)
{
    Manuais();
    Executa("update PEDIDO set ACRESCIMO = 1.50, VALOR_TOTAL = 16.50 where ID = 200");
    const QByteArray a = BlocoC(0);
    EXPECT_TRUE(a.contains("|C350|D||9|12032016||15,00|16,50|0,00|0,00|0,00||\r\n|C370|1|10|3,000|UN|15,00|0,00|\r\n"
                           "|C390|000|5102|18,00|16,50|16,50|2,97|0,00||\r\n"))
        << a.constData();
    EXPECT_NEAR(FEfd.sDebitos, 1.80 + 3.60 + 3.60 + 2.97, 1e-9);
}

// The whole month through the caller, with every kind of sale: the notes, the manual notes, the
// coupons and the CF-e, in profiles A and B. The debits worked out by hand: the note 3.60, the
// return to the supplier 9.00, the NFC-e 3.60, the manual notes 9.00 and the order typed as one
// 2.70, the coupons 8.99, the CF-e 1.62 of Notas() and 7.70 of March's. Credits 10.80.
TEST_F(SpedBlocoC, AMonthOfEveryDocumentInProfilesAAndB)
{
    Notas();
    Manuais();
    Reducoes();
    CFesDeMarco();
    const QByteArray a = MesDoChamador(0);
    EXPECT_TRUE(a.contains("|E110|46,21|0,00|0,00|0,00|10,80|0,00|0,00|0,00|0,00|35,41|0,00|35,41|0,00|0,00|\r\n"))
        << a.constData();
    EXPECT_EQ(a.count("\n|C800|"), 7);
    EXPECT_TRUE(a.contains("|C800|59|02|123||||||000000000|35160311222333000181590000000000001234567890|||||||\r\n"
                           "|C800|59|00|123|07032016|9,00||||000000000|35160311222333000181590000000000001234567891|"
                           "0,00|9,00|0,00|1,62|||\r\n|C850|000|5102|18,00|9,00|9,00|1,62||\r\n"))
        << a.constData();
    const QByteArray b = MesDoChamador(1);
    EXPECT_TRUE(b.contains("|E110|46,21|0,00|0,00|0,00|10,80|0,00|0,00|0,00|0,00|35,41|0,00|35,41|0,00|0,00|\r\n"))
        << b.constData();
    EXPECT_TRUE(b.contains("|C860|59|900001234|03032016|11|13|\r\n|C890|000|5102|18,00|29,50|29,50|5,31||\r\n"
                           "|C890|060|5405|0,00|4,50|0,00|0,00||\r\n|C860|59|900005678|04032016|5|6|\r\n"
                           "|C890|000|5102|18,00|13,28|13,28|2,39||\r\n|C860|59|000000000|07032016|123|123|\r\n"
                           "|C890|000|5102|18,00|9,00|9,00|1,62||\r\n|C990|"))
        << b.constData();
}

// An NFC-e with an item discount, an item surcharge and a discount on the whole sale states what the
// note states: vProd 30.00 + 5.00, vDesc 1.00 + the sale's 2.00, vOutro 0.50; the sale's 2.00 shared
// 1.68 and 0.32 over 29.00 and 5.50, so the summary is the 32.50 charged. A discount given without
// condition is not part of the ICMS base: the items' bases, as the closing stores them, are 27.32
// (ICMS at 18% 4.9176, cut to 4.91) and 5.18 (0.9324, 0.93), so the note's base is 32.50 and its
// ICMS 5.84. A note without key lists its items the same way.
TEST_F(SpedBlocoC, NotesStateTheDiscountAndSurchargeCharged)
{
    for (int k = 0; k < 3; ++k) {
        const int pedido = 500 + k;
        const int item = 500 + 2 * k;
        const char* const numeros[] = { "60", "61", "62" };
        const char* const chaves[]
            = { "35160311222333000181650010000000601000000600", "", "35160311222333000181550010000000621000000628" };
        Pedido(pedido, 123456, numeros[k], "100", chaves[k], qPrintable(QStringLiteral("2016-03-%1 10:00").arg(8 + k)),
            32.50);
        Executa(QStringLiteral("update PEDIDO set VALOR = 34.50, DESCONTO = 2, ACRESCIMO = 0, BASE_ICMS = 32.50, "
                               "VALOR_ICMS = 5.84 where ID = %1")
                    .arg(pedido));
        ItemCFe(item, pedido, 3, 10, 1, 0, "000", "5102", 18);
        ItemCFe(item + 1, pedido, 1, 5, 0, 0.50, "000", "5102", 18);
        Executa(QStringLiteral("update PEDIDO_ITENS set BASE_ICMS = 27.32, VALOR_ICMS = 4.91 where ID = %1").arg(item));
        Executa(
            QStringLiteral("update PEDIDO_ITENS set BASE_ICMS = 5.18, VALOR_ICMS = 0.93 where ID = %1").arg(item + 1));
    }
    const QByteArray a = BlocoC(0, false, false);
    EXPECT_TRUE(a.contains("|C100|1|0|C123456|55|00|001|62|35160311222333000181550010000000621000000628|10032016|"
                           "10032016|32,50|1|3,00|0,00|35,00|9|0,00|0,00|0,50|32,50|5,84|0,00|0,00|0,00|0,00|0,00|0,00|"
                           "0,00|\r\n|C190|000|5102|18,00|32,50|32,50|5,84|0,00|0,00|0,00|0,00||\r\n"))
        << a.constData();
    EXPECT_TRUE(a.contains("|C100|1|0||65|00|001|60|35160311222333000181650010000000601000000600|08032016|08032016|"
                           "32,50|0|3,00|0,00|35,00|9|0,00|0,00|0,50|32,50|5,84||||||||\r\n"
                           "|C190|000|5102|18,00|32,50|32,50|5,84|0,00|0,00|0,00|0,00||\r\n"))
        << a.constData();
    EXPECT_TRUE(a.contains("|C100|1|0|C123456|01|00||61||09032016|09032016|32,50|1|3,00|0,00|35,00|9|0,00|0,00|0,50|"
                           "32,50|5,84|0,00|0,00|0,00|0,00|0,00|0,00|0,00|\r\n"
                           "|C170|001|10||4,00000|UN|35,00|3,00|1|000|5102||32,50|18,00|5,84|"))
        << a.constData();
}

// Items whose quantity times price falls on half a cent or more, as the till keeps them (0.333 kg at
// 5.00 stored 1.665 and charged 1.66; 1.5 L at 3.33 stored 4.995 and charged 4.99), state the
// note's own figures: gross 1.67 and 5.00, the cent the till left off in the discount. With 1.00 off
// the sale of 6.65, shared 0.25 and 0.75: the note's vDesc 0.26 and 0.76, vProd 6.67, vNF 5.65.
// Alone and without discount, the weighed item is vProd 1.67, vDesc 0.01, vNF 1.66.
TEST_F(SpedBlocoC, ItemsOnHalfACentStateTheNotesOwnFigures)
{
    auto item = [this](int id, int pedido, int produto, double qtd, double valor, double total) {
        Executa(QStringLiteral("insert into PEDIDO_ITENS (ID, IDPEDIDO, IDPRODUTO, QUANTIDADE, VALOR, DESCONTO, "
                               "ACRESCIMO, VALOR_TOTAL, CST, CFOP, ALIQ_ICMS, BASE_ICMS, VALOR_ICMS, CANCELADO) values "
                               "(%1, %2, %3, %4, %5, 0, 0, %6, '040', '5102', 0, 0, 0, 'N')")
                    .arg(id)
                    .arg(pedido)
                    .arg(produto)
                    .arg(qtd)
                    .arg(valor)
                    .arg(total));
    };
    Pedido(510, 123456, "63", "100", "35160311222333000181650010000000631000000636", "2016-03-11 10:00", 5.65);
    Executa("update PEDIDO set VALOR = 6.65, DESCONTO = 1, ACRESCIMO = 0 where ID = 510");
    item(510, 510, 10, 0.333, 5.00, 1.665);
    item(511, 510, 20, 1.5, 3.33, 4.995);
    Pedido(511, 123456, "64", "100", "", "2016-03-12 10:00", 5.65);
    Executa("update PEDIDO set VALOR = 6.65, DESCONTO = 1, ACRESCIMO = 0 where ID = 511");
    item(512, 511, 10, 0.333, 5.00, 1.665);
    item(513, 511, 20, 1.5, 3.33, 4.995);
    Pedido(512, 123456, "64", "100", "35160311222333000181650010000000641000000641", "2016-03-13 10:00", 1.66);
    item(514, 512, 10, 0.333, 5.00, 1.665);
    const QByteArray a = BlocoC(0, false, false);
    EXPECT_TRUE(a.contains("|C100|1|0||65|00|001|63|35160311222333000181650010000000631000000636|11032016|11032016|"
                           "5,65|0|1,02|0,00|6,67|9|0,00|0,00|0,00|0,00|0,00||||||||\r\n"
                           "|C190|040|5102|0,00|5,65|0,00|0,00|0,00|0,00|0,00|0,00||\r\n"))
        << a.constData();
    EXPECT_TRUE(a.contains("|C100|1|0|C123456|01|00||64||12032016|12032016|5,65|1|1,02|0,00|6,67|9|0,00|0,00|0,00|"
                           "0,00|0,00|0,00|0,00|0,00|0,00|0,00|0,00|0,00|\r\n"
                           "|C170|001|10||0,33300|UN|1,67|0,26|1|040|5102||0,00|0,00|0,00|"))
        << a.constData();
    EXPECT_TRUE(a.contains("|C170|002|20||1,50000|L|5,00|0,76|1|040|5102||0,00|0,00|0,00|")) << a.constData();
    EXPECT_TRUE(a.contains("|C190|040|5102|0,00|5,65|0,00|0,00|0,00|0,00|0,00|0,00||\r\n|C100|1|0||65|00|001|64|"))
        << a.constData();
    EXPECT_TRUE(a.contains("|C100|1|0||65|00|001|64|35160311222333000181650010000000641000000641|13032016|13032016|"
                           "1,66|0|0,01|0,00|1,67|9|0,00|0,00|0,00|0,00|0,00||||||||\r\n"
                           "|C190|040|5102|0,00|1,66|0,00|0,00|0,00|0,00|0,00|0,00||\r\n"))
        << a.constData();
}

// Fuel at a three-decimal price with a discount: 10.523 L at 5.499 is 57.865977, cut to 57.86 as the
// device cuts it, less 0.86; under substitution, no ICMS of the shop's.
TEST_F(SpedBlocoC, AFuelCfeAtAThreeDecimalPriceStatesTheDevicesValue)
{
    CFe(420, "900001234", 30, "2016-03-20 07:00", 57, 0, 0);
    ItemCFe(420, 420, 10.523, 5.499, 0.86, 0, "060", "5656", 0);
    const QByteArray a = BlocoC(0);
    EXPECT_EQ(Trecho(a, "C800"),
        QByteArray("|C800|59|00|30|20032016|57,00||||900001234|35160311222333000181599000012340000301234560|0,86|57,86|"
                   "0,00|0,00|||\r\n|C850|060|5656|0,00|57,00|0,00|0,00||\r\n"));
}

// A coupon with an item discount, an item surcharge, and both a discount (0.50) and a surcharge (1.00)
// on its subtotal: the shares of 9.00 and 2.50 are 0.39 and 0.11 off, 0.78 and 0.22 on, so its items
// state 9.39 and 2.61, the 12.00 charged, and the day's summary is the printer's totaliser.
TEST_F(SpedBlocoC, ACouponWithDiscountsAndSurchargesStatesWhatWasCharged)
{
    Z(20, "ECF9", "009", "2016-03-25", 1, 1, 1, 12, 12);
    Executa("insert into REGISTRO60A (ID, ID_REG60M, ALIQUOTA_TRIB, TOTALIZADOR) values (90, 20, '1800', 12)");
    Cupom(600, "ECF9", 1, "2016-03-25 10:00", 12, 0.50, "", "");
    Executa("update PEDIDO set ACRESCIMO = 1 where ID = 600");
    ItemCupom(600, 600, 10, 9, 18, "000", "5102", "UN", 3);
    ItemCupom(601, 600, 10, 2.50, 18, "000", "5102", "UN");
    const QByteArray a = BlocoC(0);
    EXPECT_TRUE(a.contains("|C460|2D|00|000001|25032016|12,00|0,00|0,00|||\r\n"
                           "|C470|10|3,000|0,000|UN|9,39|000|5102|18,00|0,00|0,00|\r\n"
                           "|C470|10|1,000|0,000|UN|2,61|000|5102|18,00|0,00|0,00|\r\n"
                           "|C490|000|5102|18,00|12,00|12,00|2,16||\r\n"))
        << a.constData();
}

// A cancelled item is no part of its note: the NFC-e's summary is the 20.00 that stands. A CF-e's
// buyer is named by document in C800, so a customer with CF-e only is no participant (0150).
TEST_F(SpedBlocoC, ACancelledItemAndACfeBuyerStayOut)
{
    Pedido(520, 123456, "70", "100", "35160311222333000181650010000000701000000703", "2016-03-11 10:00", 20);
    Executa("update PEDIDO set BASE_ICMS = 20, VALOR_ICMS = 3.60 where ID = 520");
    ItemCFe(520, 520, 1, 20, 0, 0, "000", "5102", 18);
    ItemCFe(521, 520, 1, 50, 0, 0, "000", "5102", 18, "S");
    Pedido(521, 123456, "71", "100", "CFe35160311222333000181599000012340000401234560", "2016-03-12 10:00", 10);
    ItemCFe(522, 521, 1, 10, 0, 0, "000", "5102", 18);
    const QByteArray a = MesDoChamador();
    EXPECT_TRUE(a.contains("|C190|000|5102|18,00|20,00|20,00|3,60|0,00|0,00|0,00|0,00||\r\n")) << a.constData();
    EXPECT_TRUE(a.contains("|C800|59|00|40|12032016|10,00|")) << a.constData();
    EXPECT_FALSE(a.contains("|0150|")) << a.constData();
}

TEST_F(SpedBlocoC, ReductionsAndTheirCouponsByProfile)
{
    Reducoes();
    const QByteArray a = BlocoC(0);
    const QByteArray esperadoA
        = "|C400|2D|ECF|ECF1|1|\r\n"
          "|C405|30032016|1|4|8|4000,00|0,00|\r\n"
          "|C405|31032016|1|5|12|4069,00|69,00|\r\n"
          "|C420|F1|10,00|0||\r\n|C420|I2|5,00|0||\r\n|C420|N3|3,00|0||\r\n|C420|01T1800|48,00|1||\r\n"
          "|C420|DT|1,00|0||\r\n|C420|Can-T|2,00|0||\r\n"
          "|C460|2D|00|000010|31032016|19,00|0,00|0,00|12345678909|Fulano|\r\n"
          "|C470|10|1,000|0,000|UN|9,50|000|5102|18,00|0,00|0,00|\r\n"
          "|C470|10|1,000|0,000|UN|9,50|000|5102|18,00|0,00|0,00|\r\n"
          "|C460|2D|00|000011|31032016|29,00|0,00|0,00|||\r\n"
          "|C470|10|1,000|0,000|UN|9,67|000|5102|18,00|0,00|0,00|\r\n"
          "|C470|10|1,000|0,000|UN|9,67|000|5102|18,00|0,00|0,00|\r\n"
          "|C470|10|1,000|0,000|UN|9,66|000|5102|18,00|0,00|0,00|\r\n"
          "|C460|2D|00|000012|31032016|8,00|0,00|0,00|||\r\n"
          "|C470|20|2,000|0,000|L|8,00|060|5405|0,00|0,00|0,00|\r\n"
          "|C490|000|5102|18,00|48,00|48,00|8,64||\r\n"
          "|C490|060|5405|0,00|8,00|0,00|0,00||\r\n"
          "|C400|2D|ECF|ECF2|2|\r\n"
          "|C405|31032016|1|7|10|100,00|5,00|\r\n"
          "|C420|01T0700|5,00|1||\r\n"
          "|C460|2D|00|000010|31032016|5,00|0,00|0,00|||\r\n"
          "|C470|10|1,000|0,000|UN|5,00|000|5102|7,00|0,00|0,00|\r\n"
          "|C490|000|5102|7,00|5,00|5,00|0,35||\r\n";
    EXPECT_EQ(Trecho(a, "C400"), esperadoA);
    EXPECT_NEAR(FEfd.sDebitos, 8.64 + 0.35, 1e-9);

    // Profile B: the day's items under each totaliser, that printer's only, at what they charged
    // (the taxed totaliser's 48.00 is its items' 50.00 less the coupons' discounts); profile C:
    // neither. Both have the day's summaries (C490), as in profile A, and their ICMS is the month's
    // debit.
    struct {
        int perfil;
        QByteArray contem;
        std::vector<const char*> ausentes;
    } const casos[] = {
        { 1,
            "|C420|F1|10,00|0||\r\n|C425|20|2,000|L|8,00|0,00|0,00|\r\n|C420|I2|5,00|0||\r\n|C420|N3|3,00|0||\r\n"
            "|C420|01T1800|48,00|1||\r\n|C425|10|5,000|UN|48,00|0,00|0,00|\r\n"
            "|C420|DT|1,00|0||\r\n|C420|Can-T|2,00|0||\r\n"
            "|C490|000|5102|18,00|48,00|48,00|8,64||\r\n|C490|060|5405|0,00|8,00|0,00|0,00||\r\n"
            "|C400|2D|ECF|ECF2|2|\r\n|C405|31032016|1|7|10|100,00|5,00|"
            "\r\n|C420|01T0700|5,00|1||\r\n|C425|10|1,000|UN|5,00|0,00|0,00|\r\n"
            "|C490|000|5102|7,00|5,00|5,00|0,35||\r\n|C990|",
            { "|C460|", "|C470|" } },
        { 2,
            "|C420|Can-T|2,00|0||\r\n"
            "|C490|000|5102|18,00|48,00|48,00|8,64||\r\n|C490|060|5405|0,00|8,00|0,00|0,00||\r\n"
            "|C400|2D|ECF|ECF2|2|\r\n|C405|31032016|1|7|10|100,00|5,00|\r\n|C420|01T0700|5,00|"
            "1||\r\n|C490|000|5102|7,00|5,00|5,00|0,35||\r\n|C990|",
            { "|C425|", "|C460|", "|C470|" } },
    };
    for (const auto& c : casos) {
        TFscSPEDFiscal w;
        w.SetCOD_VER(9);
        w.SetPath(FPasta.path());
        w.SetArquivo(QStringLiteral("p%1.txt").arg(c.perfil));
        FEfd.SetEscritor(&w);
        FEfd.DadosBloco_C(FUFST, {}, {}, QStringLiteral("1"), EncodeDate(2016, 3, 1), EncodeDate(2016, 3, 31), false,
            false, c.perfil);
        w.SaveFileTXT();
        w.WriteBloco_9();
        QFile f(w.NomeArquivo());
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QByteArray arquivo = f.readAll();
        EXPECT_EQ(VerificaEstruturaEFD(arquivo), QString()) << c.perfil;
        EXPECT_EQ(VerificaSomasEFD(arquivo), QString()) << c.perfil;
        EXPECT_TRUE(arquivo.contains(c.contem)) << c.perfil << "\n" << arquivo.constData();
        for (const char* r : c.ausentes)
            EXPECT_FALSE(arquivo.contains(r)) << c.perfil << " " << r;
        EXPECT_NEAR(FEfd.sDebitos, 8.64 + 0.35, 1e-9) << c.perfil;
    }
}

// Profile A lists every coupon the reduction totals and every item: a coupon mixing taxed goods
// with goods under substitution (its discount shared by all three items), one under substitution
// only, a cancelled one by its key alone, one of exempt goods; one summary per CST, CFOP and rate,
// without base or ICMS where the seller owes no ICMS of its own.
TEST_F(SpedBlocoC, ProfileAListsEveryCouponItemAndSummary)
{
    Z(10, "ECF3", "003", "2016-03-15", 20, 100, 103, 48, 1048);
    int id = 100;
    for (auto [aliquota, valor] :
        { std::pair { "1800", 19.28 }, { "F", 12.72 }, { "I", 3.0 }, { "DESC", 1.0 }, { "CANC", 12.0 } })
        Executa(QStringLiteral("insert into REGISTRO60A (ID, ID_REG60M, ALIQUOTA_TRIB, TOTALIZADOR) values (%1, 10, "
                               "'%2', %3)")
                    .arg(id++)
                    .arg(QLatin1String(aliquota))
                    .arg(valor));
    Cupom(400, "ECF3", 100, "2016-03-15 09:00", 27, 1, "", "");
    ItemCupom(400, 400, 10, 10, 18, "000", "5102", "UN");
    ItemCupom(401, 400, 10, 10, 18, "000", "5102", "UN");
    ItemCupom(402, 400, 20, 8, 0, "060", "5405", "L", 2);
    Cupom(401, "ECF3", 101, "2016-03-15 09:10", 5, 0, "", "");
    ItemCupom(410, 401, 20, 5, 0, "060", "5405", "L");
    Cupom(402, "ECF3", 102, "2016-03-15 09:20", 12, 0, "", "", "S");
    ItemCupom(420, 402, 10, 12, 18, "000", "5102", "UN");
    Cupom(403, "ECF3", 103, "2016-03-15 09:30", 3, 0, "", "");
    ItemCupom(430, 403, 10, 3, 0, "040", "5102", "UN");

    const QByteArray a = BlocoC(0);
    const QByteArray esperado = "|C400|2D|ECF|ECF3|3|\r\n"
                                "|C405|15032016|1|20|103|1048,00|48,00|\r\n"
                                "|C420|01T1800|19,28|1||\r\n|C420|F1|12,72|0||\r\n|C420|I2|3,00|0||\r\n"
                                "|C420|DT|1,00|0||\r\n|C420|Can-T|12,00|0||\r\n"
                                "|C460|2D|00|000100|15032016|27,00|0,00|0,00|||\r\n"
                                "|C470|10|1,000|0,000|UN|9,64|000|5102|18,00|0,00|0,00|\r\n"
                                "|C470|10|1,000|0,000|UN|9,64|000|5102|18,00|0,00|0,00|\r\n"
                                "|C470|20|2,000|0,000|L|7,72|060|5405|0,00|0,00|0,00|\r\n"
                                "|C460|2D|00|000101|15032016|5,00|0,00|0,00|||\r\n"
                                "|C470|20|1,000|0,000|L|5,00|060|5405|0,00|0,00|0,00|\r\n"
                                "|C460|2D|02|000102|||||||\r\n"
                                "|C460|2D|00|000103|15032016|3,00|0,00|0,00|||\r\n"
                                "|C470|10|1,000|0,000|UN|3,00|040|5102|0,00|0,00|0,00|\r\n"
                                "|C490|000|5102|18,00|19,28|19,28|3,47||\r\n"
                                "|C490|060|5405|0,00|12,72|0,00|0,00||\r\n"
                                "|C490|040|5102|0,00|3,00|0,00|0,00||\r\n";
    EXPECT_EQ(Trecho(a, "C400"), esperado);
    EXPECT_NEAR(FEfd.sDebitos, 3.47, 1e-9);
}

// A weighed item, 0.333 kg at 9.99 = 3.32667, which the till stored so and charged cut to 3.32, on a
// coupon and on an order typed as a manual note: every register states the 3.32 charged. The
// reduction totals 3.32 at 18% (ICMS 0.5976, 0.60); profile A lists the coupon and its item
// (C460, C470) and sums them (C490); profile B lists the totaliser's item (C425). The manual note
// states the note's own figures: gross 0.333 x 9.99 rounded, 3.33, the cent the till left off as
// its discount, 3.32 charged.
TEST_F(SpedBlocoC, AWeighedItemStatesWhatTheTillChargedOnEveryRoad)
{
    Executa("insert into PRODUTOS (ID, DESCRICAO, UNIDADE, COMBUSTIVEL) values (30, 'Queijo', 'KG', 'N')");
    Z(40, "ECF5", "005", "2016-03-20", 3, 50, 50, 3.32, 503.32);
    Executa("insert into REGISTRO60A (ID, ID_REG60M, ALIQUOTA_TRIB, TOTALIZADOR) values (400, 40, '1800', 3.32)");
    Cupom(700, "ECF5", 50, "2016-03-20 10:00", 3.32, 0, "", "");
    Executa("insert into PEDIDO_ITENS (ID, IDPEDIDO, IDPRODUTO, QUANTIDADE, VALOR, VALOR_TOTAL, ALIQ_ICMS, CST, CFOP, "
            "UNIDADE, CANCELADO) values (700, 700, 30, 0.333, 9.99, 3.32667, 18, '000', '5102', 'KG', 'N')");
    Executa("insert into PEDIDO (ID, IDEMPRESA, CANCELADO, NUMERO_DOC, MODELO, NOTAMANUAL, CNPJCPF, DATA_PEDIDO, "
            "DATA_ENTREGA, VALOR_TOTAL) values (701, 1, 'N', '31', '2D', 'S', '', '2016-03-21 09:00', "
            "'2016-03-21 09:00', 3.32)");
    Executa("insert into PEDIDO_ITENS (ID, IDPEDIDO, IDPRODUTO, QUANTIDADE, VALOR, VALOR_TOTAL, CST, CFOP, ALIQ_ICMS, "
            "CANCELADO) values (701, 701, 30, 0.333, 9.99, 3.32667, '000', '5102', 18, 'N')");

    const QByteArray a = BlocoC(0);
    EXPECT_EQ(Trecho(a, "C350"),
        QByteArray("|C350|D||31|21032016||3,33|3,32|0,01|0,00|0,00||\r\n|C370|1|30|0,333|KG|3,33|0,01|\r\n"
                   "|C390|000|5102|18,00|3,32|3,32|0,60|0,00||\r\n"
                   "|C400|2D|ECF|ECF5|5|\r\n|C405|20032016|1|3|50|503,32|3,32|\r\n|C420|01T1800|3,32|1||\r\n"
                   "|C460|2D|00|000050|20032016|3,32|0,00|0,00|||\r\n"
                   "|C470|30|0,333|0,000|KG|3,32|000|5102|18,00|0,00|0,00|\r\n"
                   "|C490|000|5102|18,00|3,32|3,32|0,60||\r\n"));
    EXPECT_NEAR(FEfd.sDebitos, 0.60 + 0.60, 1e-9);

    const QByteArray b
        = BlocoCDoPeriodo(1, 9, EncodeDate(2016, 3, 1), EncodeDate(2016, 3, 31), QStringLiteral("b.txt"));
    EXPECT_TRUE(b.contains("|C420|01T1800|3,32|1||\r\n|C425|30|0,333|KG|3,32|0,00|0,00|\r\n"
                           "|C490|000|5102|18,00|3,32|3,32|0,60||\r\n"))
        << b.constData();
}

// The checker refuses what the guide refuses in a reduction's coupons and summaries.
TEST(SomasSPEDCupons, TheGuidesRulesForCouponsAndSummaries)
{
    const QByteArray z = "|C405|15032016|1|20|103|1018,00|18,00|\r\n|C420|01T1800|10,00|1||\r\n|C420|F1|8,00|0||\r\n";
    const QByteArray cupom = "|C460|2D|00|000100|15032016|18,00|0,00|0,00|||\r\n"
                             "|C470|10|1,000|0,000|UN|10,00|000|5102|18,00|0,00|0,00|\r\n"
                             "|C470|20|1,000|0,000|L|8,00|060|5405|0,00|0,00|0,00|\r\n";
    const QByteArray tributado = "|C490|000|5102|18,00|10,00|10,00|1,80||\r\n";
    const QByteArray st = "|C490|060|5405|0,00|8,00|0,00|0,00||\r\n";
    const struct {
        QByteArray arquivo;
        const char* falha; // the start of the fault, empty for a sound file
    } casos[] = {
        { z + cupom + tributado + st, "" },
        { z + cupom + tributado + "|C490|060|5405|0,00|8,00|8,00|0,00||\r\n", "linha 8: C490 de CST 060 com base" },
        { z + cupom + "|C490|000|5102|18,00|10,00|8,00|1,44||\r\n" + st, "linha 7: C490 tributado" },
        { z + cupom + "|C490|000|5102|18,00|10,00|10,00|1,00||\r\n" + st, "linha 7: C490 tributado" },
        { z + cupom + tributado + st + st, "linha 9: C490 repetido" },
        { z + cupom + tributado, "linha 1: os C490" },
        { "|C405|15032016|1|20|103|1048,00|48,00|\r\n|C420|01T1800|10,00|1||\r\n"
          "|C460|2D|00|000100|15032016|18,00|0,00|0,00|||\r\n"
          "|C470|20|1,000|0,000|L|8,00|060|5405|0,00|0,00|0,00|\r\n"
                + st,
            "linha 5: C490 de um totalizador (F)" },
        { "|C405|15032016|1|20|103|1002,00|2,00|\r\n|C420|Can-T|2,00|0||\r\n|C460|2D|02|000100|||||||\r\n", "" },
        { z + "|C460|2D|02|000100|15032016|18,00|0,00|0,00|||\r\n", "linha 4: C460 cancelado com o campo 4" },
        { z + "|C460|2D|02|000100|||||||\r\n|C470|10|1,000|0,000|UN|10,00|000|5102|18,00|0,00|0,00|\r\n" + tributado,
            "linha 4: C460 cancelado com itens" },
        { z + "|C460|2D|00|000100|15032016|18,00|0,00|0,00|||\r\n", "linha 4: C460 sem itens" },
        { "|C405|15032016|1|20|103|1048,00|48,00|\r\n|C420|01T1800|10,00|1||\r\n|C420|F1|8,00|0||\r\n" + tributado + st,
            "linha 1: C405 VL_BRT = 4800 centavos, a soma dos C420" },
        { "|C400|2D|ECF|ECF3|3|\r\n" + z + tributado + st + "|C405|16032016|1|21|110|1030,00|10,00|\r\n"
                + "|C420|01T1800|10,00|1||\r\n" + tributado,
            "linha 7: C405 GT_FIN 103000, o da redução anterior 101800 mais a venda bruta 1000" },
        { "|C400|2D|ECF|ECF3|3|\r\n" + z + tributado + st + "|C405|16032016|1|21|110|1028,00|10,00|\r\n"
                + "|C420|01T1800|10,00|1||\r\n" + tributado,
            "" },
        { "|C400|2D|ECF|ECF3|3|\r\n" + z + tributado + st
                + "|C400|2D|ECF|ECF4|4|\r\n|C405|16032016|1|21|110|50,00|10,00|\r\n"
                  "|C420|01T1800|10,00|1||\r\n"
                + tributado,
            "" },
        // In every profile a taxed totaliser has its summaries, and adds up to them; without the
        // coupons (profiles B and C) the summaries stand alone.
        { z + tributado + st, "" },
        { z, "linha 1: C405 com totalizador tributado e nenhum C490" },
        { "|C405|15032016|1|20|103|1023,00|23,00|\r\n|C420|01T1800|10,00|1||\r\n|C420|F1|8,00|0||\r\n"
          "|C420|02T0700|5,00|2||\r\n"
                + tributado + st,
            "linha 4: C420 T0700 = 500 centavos, a soma dos C490 dessa alíquota é 0" },
        { "|C405|15032016|1|20|103|1020,00|20,00|\r\n|C420|01T1800|12,00|1||\r\n|C420|F1|8,00|0||\r\n" + cupom
                + tributado + st,
            "linha 2: C420 T1800 = 1200 centavos, a soma dos C490 dessa alíquota é 1000" },
    };
    for (const auto& c : casos) {
        const QString falha = VerificaSomasEFD(c.arquivo);
        if (*c.falha == 0)
            EXPECT_EQ(falha, QString()) << c.arquivo.constData();
        else
            EXPECT_TRUE(falha.startsWith(QString::fromUtf8(c.falha))) << falha.toStdString() << "\n"
                                                                      << c.arquivo.constData();
    }
}

// The checker's rules for a day's manual consumer notes: C300 the sum of its C321s, one C321 per
// item code under a C320.
TEST(SomasSPEDCupons, TheGuidesRulesForConsumerNotes)
{
    const QByteArray c300 = "|C300|02|1||000101|000102|10032016|40,00|0,00|0,00||\r\n";
    const QByteArray c320 = "|C320|000|5102|18,00|40,00|40,00|7,20|0,00||\r\n";
    const struct {
        QByteArray arquivo;
        const char* falha;
    } casos[] = {
        { c300 + c320
                + "|C321|10|2,000|UN|30,00|0,00|30,00|5,40|0,00|0,00|\r\n"
                  "|C321|11|1,000|UN|10,00|0,00|10,00|1,80|0,00|0,00|\r\n",
            "" },
        { c300 + c320
                + "|C321|10|1,000|UN|10,00|0,00|10,00|1,80|0,00|0,00|\r\n"
                  "|C321|10|1,000|UN|30,00|0,00|30,00|5,40|0,00|0,00|\r\n",
            "linha 4: dois C321 do item 10" },
        { c300
                + "|C320|000|5102|18,00|40,00|40,00|7,20|0,00||\r\n"
                  "|C321|10|2,000|UN|5,00|0,00|30,00|5,40|0,00|0,00|\r\n"
                  "|C321|11|1,000|UN|30,00|0,00|10,00|1,80|0,00|0,00|\r\n",
            "linha 1: C300 VL_DOC = 4000 centavos, a soma dos C321 é 3500" },
    };
    for (const auto& c : casos) {
        const QString falha = VerificaSomasEFD(c.arquivo);
        if (*c.falha == 0)
            EXPECT_EQ(falha, QString()) << c.arquivo.constData();
        else
            EXPECT_TRUE(falha.startsWith(QString::fromUtf8(c.falha))) << falha.toStdString() << "\n"
                                                                      << c.arquivo.constData();
    }
}

// A day of manual notes whose amounts have a third decimal: each item line its product's total as
// printed, each summary its printed items, the day its printed summaries (not the day's stored total,
// 20.25, printed 20,25).
TEST_F(SpedBlocoC, ADayOfManualNotesAddsUpItsPrintedSummaries)
{
    Nota61(1, "3", "000201", "2016-03-15", 0, 1, 10.125, "000", 18, 1.8225);
    Nota61(2, "3", "000202", "2016-03-15", 0, 1, 10.125, "020", 18, 1.8225);
    const QByteArray b = BlocoC(1);
    EXPECT_EQ(Trecho(b, "C300"),
        "|C300|02|3||000201|000202|15032016|20,26|0,00|0,00||\r\n"
        "|C320|000|5102|18,00|10,13|10,13|1,82|0,00||\r\n"
        "|C321|10|1,000|UN|10,13|0,00|10,13|1,82|0,00|0,00|\r\n"
        "|C320|020|5102|18,00|10,13|10,13|1,82|0,00||\r\n"
        "|C321|10|1,000|UN|10,13|0,00|10,13|1,82|0,00|0,00|\r\n");
}

// Which side of the assessment a note's ICMS falls on goes by its CFOP: a purchase of fuel to
// resell (1605, the transfer of a credit) debits, a sale that transfers a credit (5605) credits,
// a note of a sale the fiscal printer already reported (5929, 6929) neither.
TEST_F(SpedBlocoC, TheSidesOfTheAssessmentByCFOP)
{
    struct {
        const char* cfop;
        double debitos, creditos;
    } const casos[] = {
        { "5102", 1.80, 0 },
        { "5605", 0, 1.80 },
        { "5929", 0, 0 },
        { "6929", 0, 0 },
    };
    for (const auto& c : casos) {
        Executa("delete from PEDIDO_ITENS");
        Executa("delete from PEDIDO");
        Pedido(500, 123456, "90", "100", "", "2016-03-15 10:00", 10);
        Executa("update PEDIDO set BASE_ICMS = 10, VALOR_ICMS = 1.8 where ID = 500");
        Item(500, 500, 10, "000", c.cfop, 10, 18, 1.8, 0, 0);
        FEfd.sDebitos = FEfd.sCreditos = 0;
        TFscSPEDFiscal w;
        w.SetCOD_VER(9);
        w.SetPath(FPasta.path());
        w.SetArquivo(QStringLiteral("lado%1.txt").arg(QLatin1String(c.cfop)));
        FEfd.SetEscritor(&w);
        FEfd.DadosBloco_C(
            FUFST, {}, {}, QStringLiteral("1"), EncodeDate(2016, 3, 1), EncodeDate(2016, 3, 31), false, false, 0);
        EXPECT_NEAR(FEfd.sDebitos, c.debitos, 1e-9) << c.cfop;
        EXPECT_NEAR(FEfd.sCreditos, c.creditos, 1e-9) << c.cfop;
    }
    // A purchase under 1605 debits.
    FEfd.SetEscritor(&FSped);
    Executa("delete from PEDIDO_ITENS");
    Executa("delete from PEDIDO");
    Executa("insert into COMPRAS (ID, IDFORNECEDOR, ID_CLASSIFICACAO, IDEMPRESA, CANCELADO, NOTA, DEVOLUCAO, "
            "DATA_COMPRA, VALOR_TOTAL, VALOR, BASE_ICMS, VALOR_ICMS) values (1, 37, 1, 1, 'N', '123', 'N', "
            "'2016-03-20 08:00', 10, 10, 10, 1.8)");
    Executa("insert into COMPRAS_ITENS (ID, IDCOMPRA, IDPRODUTO, QUANTIDADE, VALOR, VALOR_TOTAL, BASE_ICMS, "
            "VALOR_ICMS, ALIQ_ICMS, CST, CFOP, CANCELADO) values (1, 1, 10, 1, 10, 10, 10, 1.8, 18, '000', '1605', "
            "'N')");
    FEfd.sDebitos = FEfd.sCreditos = 0;
    const QByteArray arquivo = BlocoC(2);
    EXPECT_TRUE(arquivo.contains("|C190|000|1605|18,00|")) << arquivo.constData();
    EXPECT_NEAR(FEfd.sDebitos, 1.80, 1e-9);
    EXPECT_NEAR(FEfd.sCreditos, 0, 1e-9);
}

// A part of a month through the caller's function: refused before anything is written unless the
// caller states that the shop's activity starts or ends in it.
TEST_F(SpedBlocoC, APartOfAMonthThroughTheCallerOnlyAtTheStartOrEndOfActivity)
{
    TClientDataSet empresa, contabil, inventario, ufst;
    EmpresaEContabilidade(empresa, contabil);
    TDmSPED dm;
    dm.sCodRec = QStringLiteral("046-2");
    dm.sCOD_VER = 9;
    dm.oSpedEFD->SetEscritor(&FSped);
    const QString nome = FPasta.filePath(QStringLiteral("parte.txt"));
    for (auto [de, ate] : { std::pair { EncodeDate(2016, 3, 10), EncodeDate(2016, 3, 20) },
             { EncodeDate(2016, 3, 1), EncodeDate(2016, 3, 30) },
             { EncodeDate(2016, 3, 2), EncodeDate(2016, 3, 31) } }) {
        const QString periodo = FormatDateTime(QStringLiteral("dd/mm/yyyy"), de) + QStringLiteral(" a ")
            + FormatDateTime(QStringLiteral("dd/mm/yyyy"), ate);
        try {
            GeraArquivoEFD(
                dm, inventario, ufst, empresa, contabil, de, ate, FPasta.path(), QStringLiteral("parte.txt"));
            ADD_FAILURE() << "written for " << periodo.toStdString();
        } catch (const EFscSPEDException& e) {
            EXPECT_EQ(e.Message(),
                QStringLiteral("O SPED EFD ICMS/IPI não foi gerado: o período de %1 não é o mês inteiro (01/03/2016 a "
                               "31/03/2016). Só o mês de início ou de encerramento das atividades pode ter um período "
                               "menor.")
                    .arg(periodo));
        }
        EXPECT_FALSE(QFile::exists(nome)) << periodo.toStdString();
    }
    GeraArquivoEFD(dm, inventario, ufst, empresa, contabil, EncodeDate(2016, 3, 2), EncodeDate(2016, 3, 31),
        FPasta.path(), QStringLiteral("parte.txt"), true);
    QFile f(nome);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray arquivo = f.readAll();
    EXPECT_TRUE(arquivo.startsWith("|0000|010|0|02032016|31032016|")) << arquivo.left(200).constData();
    EXPECT_EQ(VerificaEstruturaEFD(arquivo), QString()) << arquivo.constData();
}

TEST_F(SpedBlocoC, TheWholeMonthThroughTheCaller)
{
    Notas();
    Manuais();
    Reducoes();
    const QByteArray arquivo = MesDoChamador();
    EXPECT_TRUE(arquivo.startsWith("|0000|010|0|01032016|31032016|Loja|11222333000181||SP|110042490114|"));
    EXPECT_EQ(VerificaSomasEFD(arquivo), QString()) << arquivo.constData();
    // Debits: the note 3.60, the return to the supplier 9.00, the NFC-e 3.60, the manual notes 9.00
    // and the order typed as one 2.70, the coupons 8.99, the CF-e 1.62; credits 10.80 of the purchase.
    EXPECT_TRUE(arquivo.contains("|E110|38,51|0,00|0,00|0,00|10,80|0,00|0,00|0,00|0,00|27,71|0,00|27,71|0,00|0,00|\r\n"
                                 "|E116|000|27,71|31032016|046-2|||||032016|\r\n|E500|"))
        << arquivo.constData();
    // No ST: the sale under 060 retains none, and the purchase's gives the shop no credit.
    EXPECT_FALSE(arquivo.contains("|E200|")) << arquivo.constData();
    // The denied purchase without items is no IPI line.
    EXPECT_FALSE(arquivo.contains("|E510|||")) << arquivo.constData();
    VerificaFalhas(arquivo,
        { // The return to the supplier as an entry.
            { "|C100|1|0|F00037|55|00|001|124|", "|C100|0|0|F00037|55|00|001|124|", "C190 CFOP 5202" },
            // The NFC-e's ICMS left out of its summary, or its own fields filled.
            { "|C190|000|5102|18,00|20,00|20,00|3,60|0,00|0,00|0,00|0,00||\r\n|C100|1|0|C123456|01|",
                "|C190|000|5102|0,00|20,00|0,00|0,00|0,00|0,00|0,00|0,00||\r\n|C100|1|0|C123456|01|", "VL_BC_ICMS" },
            { "|20,00|3,60||||||||\r\n", "|20,00|3,60|0,00|0,00|0,00|0,00|0,00|0,00|0,00|\r\n",
                "C100 de NFC-e com o campo 23" },
            // A series of one digit; a key whose check digit is wrong.
            { "|55|00|001|124|", "|55|00|1|124|", "SER \"1\"" },
            { "000001241000001246|", "000001241000001240|", "dígito verificador" },
            // The sale under 060 with its stored ST, as it once was.
            { "|C190|060|5405|0,00|44,00|0,00|0,00|0,00|0,00|", "|C190|060|5405|0,00|44,00|0,00|0,00|40,00|4,00|",
                "C190 de saída de CST 060 com ICMS-ST" },
            // The purchase's ST kept: an ST no assessment takes.
            { "|C190|060|1652|0,00|55,00|0,00|0,00|0,00|0,00|", "|C190|060|1652|0,00|55,00|0,00|0,00|50,00|5,00|",
                "nenhum E200" },
            // An item, or its unit, that block 0 does not list.
            { "|0200|20|", "|0200|21|", "item 20" }, { "|0190|L|", "|0190|LT|", "unidade L" },
            // No revenue code; no reference month in a layout that has it.
            { "|E116|000|27,71|31032016|046-2|", "|E116|000|27,71|31032016||", "E116 sem COD_REC" },
            { "|046-2|||||032016|", "|046-2||||||", "E116 com MES_REF \"\" no leiaute 010" } });
    // The purchase's 50 L of fuel into tank 3, which had no measurement.
    EXPECT_TRUE(arquivo.contains("|1010|N|N|S|N|N|N|N|N|N|\r\n"
                                 "|1300|20|20032016|0,000|50,000|50,000|0,000|50,000|0,000|0,000|50,000|\r\n"
                                 "|1310|3|0,000|50,000|50,000|0,000|50,000|0,000|0,000|50,000|\r\n|1990|5|\r\n"))
        << arquivo.constData();
    EXPECT_TRUE(arquivo.endsWith("|9990|" + QByteArray::number(arquivo.count("\r\n|9900|") + 3) + "|\r\n|9999|"
        + QByteArray::number(arquivo.count("\r\n")) + "|\r\n"))
        << arquivo.right(200).constData();
}

// A month whose items' ICMS has a third decimal, through the Menu Fiscal's function: a customer
// with a masked IE, a sale of situations 00, 30, 50, 51 and 90, a purchase of three items at 12%
// and three days of coupons, two of them on the 11th. Every summary prints its own rounded ICMS and
// every total is the sum of those lines: the assessment's debits, credits and balance, typed here
// from the lines, agree with a validator's sums to the cent.
TEST_F(SpedBlocoC, AMonthOfThirdDecimalsAddsUpLineByLine)
{
    Executa("insert into CONTATO (ID, ATIVO, NOME, CNPJ_CPF, INSC_RG, CODCIDADE, ENDERECO, NUM_END, BAIRRO_END, "
            "UF_END) values (38, 'S', 'Cliente Dois', '11.222.333/0001-81', '110.042.490.114', '3550308', 'Rua A', "
            "'10', 'Centro', 'SP')");
    // Eight items of 6.95: four at 18% in situation 00 (1.251 each), one in 90 (1.251), one deferred in
    // 51 (0.617 left), one in 30 and one in 50 without ICMS; the note stored 6.872.
    Pedido(300, 38, "300", "100", "", "2016-03-15 10:00", 55.60);
    Executa("update PEDIDO set BASE_ICMS = 41.70, VALOR_ICMS = 6.872 where ID = 300");
    for (int i = 0; i < 4; ++i)
        Item(300 + i, 300, 10, "000", "5102", 6.95, 18, 1.251, 0, 0);
    Item(304, 300, 10, "090", "5101", 6.95, 18, 1.251, 0, 0);
    Item(305, 300, 10, "051", "5102", 6.95, 18, 0.617, 0, 0);
    Item(306, 300, 10, "030", "5102", 6.95, 0, 0, 0, 0);
    Item(307, 300, 10, "050", "5102", 6.95, 0, 0, 0, 0);
    // Three items of 3.33 at 12% bought: 0.3996 each.
    Executa("insert into COMPRAS (ID, IDFORNECEDOR, ID_CLASSIFICACAO, IDEMPRESA, CANCELADO, NOTA, DEVOLUCAO, "
            "DATA_COMPRA, VALOR_TOTAL, VALOR, BASE_ICMS, VALOR_ICMS) values (500, 37, 1, 1, 'N', '500', 'N', "
            "'2016-03-02 08:00', 9.99, 9.99, 9.99, 1.1988)");
    for (int i = 0; i < 3; ++i)
        Executa(QStringLiteral("insert into COMPRAS_ITENS (ID, IDCOMPRA, IDPRODUTO, QUANTIDADE, VALOR, VALOR_TOTAL, "
                               "BASE_ICMS, VALOR_ICMS, ALIQ_ICMS, CST, CFOP, CANCELADO) values (%1, 500, 10, 1, 3.33, "
                               "3.33, 3.33, 0.3996, 12, '000', '1102', 'N')")
                    .arg(500 + i));
    // A coupon of 10.25 at 18% a day (1.845); on the 11th also one of 0.35.
    const struct {
        const char* dia;
        int coo, cooFinal;
        double bruta, gt;
    } dias[] = { { "2016-03-10", 1, 1, 10.25, 10.25 }, { "2016-03-11", 2, 3, 10.60, 20.85 },
        { "2016-03-12", 4, 4, 10.25, 31.10 } };
    int id = 1;
    for (const auto& d : dias) {
        Z(id, "ECF1", "001", d.dia, id, d.coo, d.cooFinal, d.bruta, d.gt);
        Executa(QStringLiteral("insert into REGISTRO60A (ID, ID_REG60M, ALIQUOTA_TRIB, TOTALIZADOR) values (%1, %1, "
                               "'1800', %2)")
                    .arg(id)
                    .arg(d.bruta));
        const QByteArray hora = QByteArray(d.dia) + " 10:00";
        Cupom(400 + d.coo, "ECF1", d.coo, hora.constData(), 10.25, 0, "", "");
        ItemCupom(400 + d.coo, 400 + d.coo, 10, 10.25, 18, "000", "5102", "UN");
        ++id;
    }
    Cupom(403, "ECF1", 3, "2016-03-11 11:00", 0.35, 0, "", "");
    ItemCupom(410, 403, 10, 0.35, 18, "000", "5102", "UN");

    const QByteArray arquivo = MesDoChamador();
    EXPECT_EQ(VerificaSomasEFD(arquivo), QString()) << arquivo.constData();

    EXPECT_TRUE(arquivo.contains("|0150|C00038|Cliente Dois|01058|11222333000181||110042490114|3550308||Rua A|10||"
                                 "Centro|\r\n"))
        << arquivo.constData();
    // The sale: its summaries' ICMS 5.004, 1.251 and 0.617 print 5,00, 1,25 and 0,62, and the note
    // their 6,87.
    EXPECT_TRUE(arquivo.contains("|C190|000|5102|18,00|27,80|27,80|5,00|0,00|0,00|0,00|0,00||\r\n"
                                 "|C190|030|5102|0,00|6,95|0,00|0,00|0,00|0,00|0,00|0,00||\r\n"
                                 "|C190|050|5102|0,00|6,95|0,00|0,00|0,00|0,00|0,00|0,00||\r\n"
                                 "|C190|051|5102|18,00|6,95|6,95|0,62|0,00|0,00|0,00|0,00||\r\n"
                                 "|C190|090|5101|18,00|6,95|6,95|1,25|0,00|0,00|0,00|0,00||\r\n"))
        << arquivo.constData();
    EXPECT_TRUE(arquivo.contains("|C190|000|1102|12,00|9,99|9,99|1,20|0,00|0,00|0,00|0,00||\r\n"));
    // Each day's summary at its rate: 10.25 x 18% = 1.845 prints 1,85; 10.60 x 18% = 1.908 prints 1,91.
    EXPECT_EQ(arquivo.count("|C490|000|5102|18,00|10,25|10,25|1,85||\r\n"), 2) << arquivo.constData();
    EXPECT_TRUE(arquivo.contains("|C490|000|5102|18,00|10,60|10,60|1,91||\r\n"));
    // Debits 5,00 + 1,25 + 0,62 + 2 x 1,85 + 1,91 = 12,48; credits 1,20; 11,28 to pay, to the cent.
    EXPECT_TRUE(arquivo.contains("|E110|12,48|0,00|0,00|0,00|1,20|0,00|0,00|0,00|0,00|11,28|0,00|11,28|0,00|0,00|\r\n"
                                 "|E116|000|11,28|31032016|046-2|||||032016|\r\n"))
        << arquivo.constData();
}

// The shop's own NFC-e of the month that the authority cancelled (135, the order cancelled) and
// denied (301): each a C100 with COD_SIT 02 and 04 holding only its direction, issuer, model,
// situation, series, number and key, without items or summaries; neither adds to the ICMS nor to
// the IPI lines of the month.
TEST_F(SpedBlocoC, TheCancelledAndTheDeniedNfceOfTheMonth)
{
    MesDeMarco("ECF1");
    Pedido(110, 38, "57", "135", "35160311222333000181650010000000571000000574", "2016-03-11 10:00", 15);
    Executa("update PEDIDO set CANCELADO = 'S' where ID = 110");
    Item(110, 110, 10, "000", "5102", 15, 18, 2.7, 0, 0);
    Pedido(111, 38, "58", "301", "35160311222333000181650010000000581000000580", "2016-03-12 10:00", 25);
    Item(111, 111, 10, "000", "5102", 25, 18, 4.5, 0, 0);

    const QByteArray arquivo = MesDoChamador();
    EXPECT_EQ(VerificaSomasEFD(arquivo), QString()) << arquivo.constData();
    // Twenty empty fields after the key.
    EXPECT_TRUE(
        arquivo.contains("|C190|000|5102|18,00|20,00|20,00|3,60|0,00|0,00|0,00|0,00||\r\n"
                         "|C100|1|0||65|02|001|57|35160311222333000181650010000000571000000574|||||||||||||||||||||\r\n"
                         "|C100|1|0||65|04|001|58|35160311222333000181650010000000581000000580|||||||||||||||||||||\r\n"
                         "|C400|"))
        << arquivo.constData();
    EXPECT_TRUE(arquivo.contains("|E110|5,40|0,00|0,00|0,00|0,00|0,00|0,00|0,00|0,00|5,40|0,00|5,40|0,00|0,00|\r\n"
                                 "|E116|000|5,40|31032016|046-2|||||032016|\r\n|E500|0|01032016|31032016|\r\n"
                                 "|E510|5102||20,00|0,00|0,00|\r\n|E520|"))
        << arquivo.constData();
    VerificaFalhas(arquivo,
        { { "|02|001|57|35160311222333000181650010000000571000000574||",
              "|02|001|57|35160311222333000181650010000000571000000574|11032016|", "COD_SIT 02 com o campo 9" },
            { "|C100|1|0||65|04|001|58|35160311222333000181650010000000581000000580|||||||||||||||||||||\r\n",
                "|C100|1|0||65|04|001|58|35160311222333000181650010000000581000000580|||||||||||||||||||||\r\n"
                "|C190|000|5102|18,00|25,00|25,00|4,50|0,00|0,00|0,00|0,00||\r\n",
                "COD_SIT 04 com o registro C190" },
            { "|C470|10|1,000|0,000|UN|10,00|000|5102|", "|C470|10|1,000|0,000|UN|10,00|000||", "C470 CFOP" } });
}

// An item without CFOP where the layout requires one (a coupon's C470, a note's C190, a manual
// note's C390, an IPI line's E510) stops the file with a message naming its document, and no file
// is left; mended, the month is written.
TEST_F(SpedBlocoC, AnItemWithoutCfopStopsTheFileNamingItsDocument)
{
    MesDeMarco("ECF1");
    TClientDataSet empresa, contabil, inventario, ufst;
    EmpresaEContabilidade(empresa, contabil);
    TDmSPED dm;
    dm.sCodRec = QStringLiteral("046-2");
    dm.sCOD_VER = 9;
    dm.oSpedEFD->SetEscritor(&FSped);
    const QString nome = FPasta.filePath(QStringLiteral("mes.txt"));
    struct {
        std::function<void()> prepara, desfaz;
        const char* mensagem;
        int perfil = 0;
    } const casos[] = {
        { [&] { Executa("update PEDIDO_ITENS set CFOP = null where ID = 2"); },
            [&] { Executa("update PEDIDO_ITENS set CFOP = '5102' where ID = 2"); },
            "Registro C470, campo CFOP (cupom COO 000005 do ECF ECF1, produto 10): falta o CFOP do item." },
        // Profiles B and C list no coupon item, but sum them by CFOP all the same.
        { [&] { Executa("update PEDIDO_ITENS set CFOP = null where ID = 2"); },
            [&] { Executa("update PEDIDO_ITENS set CFOP = '5102' where ID = 2"); },
            "Registro C490, campo CFOP (cupom COO 000005 do ECF ECF1, produto 10): falta o CFOP do item.", 1 },
        { [&] { Executa("update PEDIDO_ITENS set CFOP = '' where ID = 2"); },
            [&] { Executa("update PEDIDO_ITENS set CFOP = '5102' where ID = 2"); },
            "Registro C490, campo CFOP (cupom COO 000005 do ECF ECF1, produto 10): falta o CFOP do item.", 2 },
        // A note authorised on its later send is a sale like any other.
        { [&] {
             Pedido(121, 38, "61", "150", "", "2016-03-16 10:00", 10);
             Item(121, 121, 10, "000", "", 10, 18, 1.8, 0, 0);
         },
            [&] {
                Executa("delete from PEDIDO_ITENS where IDPEDIDO = 121");
                Executa("delete from PEDIDO where ID = 121");
            },
            "Registro C190, campo CFOP (nota de saída 61, produto 10): falta o CFOP do item." },
        { [&] { Executa("update PEDIDO_ITENS set CFOP = ' ' where ID = 1"); },
            [&] { Executa("update PEDIDO_ITENS set CFOP = '5102' where ID = 1"); },
            "Registro C190, campo CFOP (nota de saída 1, produto 10): falta o CFOP do item." },
        { [&] {
             Nota61(1, "1", "000101", "2016-03-10", 0, 1, 10, "000", 18, 1.8);
             Executa("update REGISTRO61 set CFOP = null");
         },
            [&] { Executa("delete from REGISTRO61"); },
            "Registro C390, campo CFOP (nota manual série 1 número 000101, produto 10): falta o CFOP do item." },
        // A CF-e's item is a line of its C850 (and of the IPI lines).
        { [&] {
             Pedido(120, 38, "88", "100", "CFe35160311222333000181590000000000001234567891", "2016-03-15 10:00", 9);
             Item(120, 120, 10, "000", "", 9, 18, 1.62, 0, 0);
         },
            [&] {
                Executa("delete from PEDIDO_ITENS where IDPEDIDO = 120");
                Executa("delete from PEDIDO where ID = 120");
            },
            "Registro C850, campo CFOP (CF-e 123 do SAT 000000000, produto 10): falta o CFOP do item." },
    };
    for (const auto& c : casos) {
        c.prepara();
        dm.sPERFIL = c.perfil;
        try {
            GeraArquivoEFD(dm, inventario, ufst, empresa, contabil, EncodeDate(2016, 3, 1), EncodeDate(2016, 3, 31),
                FPasta.path(), QStringLiteral("mes.txt"));
            ADD_FAILURE() << "written without the CFOP: " << c.mensagem;
        } catch (const Exception& e) {
            EXPECT_EQ(e.Message(), QString::fromUtf8(c.mensagem));
        }
        EXPECT_FALSE(QFile::exists(nome)) << c.mensagem;
        c.desfaz();
    }
    dm.sPERFIL = 0;
    GeraArquivoEFD(dm, inventario, ufst, empresa, contabil, EncodeDate(2016, 3, 1), EncodeDate(2016, 3, 31),
        FPasta.path(), QStringLiteral("mes.txt"));
    EXPECT_TRUE(QFile::exists(nome));
}

// The CIAP assets: block 0's 0300/0305 (one per asset, however often it was bought), the chart of
// accounts and the cost centres once each; block G's month, each asset bought and, under it, only
// the documents that hold its product with their items. Per layout: G110's period from code 004,
// G125's appropriated share up to 003. Without the asset list, G001 alone.
TEST_F(SpedBlocoC, CiapAssetsWithTheirDocuments)
{
    Executa("insert into CLASSIFICACAO (ID, APROPRIAR_ICMS_AP) values (2, 'S')");
    Executa("insert into PRODUTOS (ID, DESCRICAO, UNIDADE, BENS_CONSUMO, PROD_COMPONENTE, PROD_FINALIDADE, "
            "VIDAUTIL_MESES) values (30, 'Balanca', 'UN', 'N', 'N', 'Pesagem', 60)");
    Executa("insert into PRODUTOS (ID, DESCRICAO, UNIDADE, BENS_CONSUMO, PROD_COMPONENTE, IDPRODPRINCIPAL, "
            "PROD_FINALIDADE, VIDAUTIL_MESES) values (31, 'Prato', 'UN', 'N', 'S', 30, 'Pesagem', 60)");
    Executa("insert into CENTROCUSTO (ID, DESCRICAO, ATIVO) values (4, 'Loja', 'S')");
    Executa("insert into PLANOCONTA (ID, CODIGO, DESCRICAO, TIPO_CONTA, IDCONTAMASTER, ATIVO) values "
            "(1, '1', 'Ativo', 'D', 0, 'S')");
    Executa("insert into PLANOCONTA (ID, CODIGO, DESCRICAO, TIPO_CONTA, IDCONTAMASTER, ATIVO) values "
            "(2, '1.2', 'Imobilizado', 'D', 1, 'S')");
    Executa("insert into PLANOCONTA (ID, CODIGO, DESCRICAO, TIPO_CONTA, IDCONTAMASTER, ATIVO) values "
            "(3, '1.2.1', 'Maquinas', 'C', 2, 'S')");
    // Note 501 (with key): the scale and its plate; note 502 on the last day at 17:00: a second scale.
    Executa("insert into COMPRAS (ID, IDFORNECEDOR, ID_CLASSIFICACAO, IDEMPRESA, CANCELADO, NOTA, CHAVE_NFE, "
            "DATA_COMPRA, VALOR_TOTAL, VALOR_ICMS, IDPLANOCONTA, IDCENTROCUSTO) values (10, 37, 2, 1, 'N', '501', "
            "'35160311222333000181550010000005011000005010', '2016-03-08 09:00', 150, 18, 3, 4)");
    Executa("insert into COMPRAS_ITENS (ID, IDCOMPRA, IDPRODUTO, DESCRICAO, QUANTIDADE, VALOR, VALOR_TOTAL, "
            "VALOR_ICMS, VALOR_ICMS_ST, CANCELADO) values (10, 10, 30, 'Balanca', 1, 100, 100, 12, 0, 'N')");
    Executa("insert into COMPRAS_ITENS (ID, IDCOMPRA, IDPRODUTO, DESCRICAO, QUANTIDADE, VALOR, VALOR_TOTAL, "
            "VALOR_ICMS, VALOR_ICMS_ST, CANCELADO) values (11, 10, 31, 'Prato', 1, 50, 50, 6, 1.5, 'N')");
    Executa("insert into COMPRAS (ID, IDFORNECEDOR, ID_CLASSIFICACAO, IDEMPRESA, CANCELADO, NOTA, DATA_COMPRA, "
            "VALOR_TOTAL, VALOR_ICMS, IDPLANOCONTA, IDCENTROCUSTO) values (11, 37, 2, 1, 'N', '502', "
            "'2016-03-31 17:00', 25, 3, 3, 4)");
    Executa("insert into COMPRAS_ITENS (ID, IDCOMPRA, IDPRODUTO, DESCRICAO, QUANTIDADE, VALOR, VALOR_TOTAL, "
            "VALOR_ICMS, VALOR_ICMS_ST, CANCELADO) values (12, 11, 30, 'Balanca', 1, 25, 25, 3, 0, 'N')");

    TClientDataSet empresa, contabil, inventario;
    EmpresaEContabilidade(empresa, contabil);
    const QByteArray bloco0 = "|0300|30|0|Balanca||000003|1|\r\n|0305|004|Pesagem|60|\r\n"
                              "|0300|31|2|Prato|30|000003|1|\r\n|0305|004|Pesagem|60|\r\n"
                              "|0500|01032016|02|S|01|1|Ativo|\r\n|0500|01032016|02|S|02|1.2|Imobilizado|\r\n"
                              "|0500|01032016|01|A|03|1.2.1|Maquinas|\r\n|0600|01032016|004|Loja|\r\n|0990|";
    const QByteArray nota501 = "|G130|1|F00037|55|1|501|35160311222333000181550010000005011000005010|08032016|\r\n"
                               "|G140|01|30|\r\n|G140|02|31|\r\n";
    const QByteArray nota502 = "|G130|1|F00037|01|1|502||31032016|\r\n|G140|01|30|\r\n";
    struct {
        int versao;
        QByteArray g110;
        QByteArray g125[3];
    } const casos[] = {
        { 9, "|G110|01032016|31032016|0,00|21,00|0,00|0,00|0,00000000|0,00|0,00|\r\n",
            { "|G125|30|08032016|IM|12,00|0,00|0,00|0,00|0|0,00|\r\n",
                "|G125|31|08032016|IM|6,00|1,50|0,00|0,00|0|0,00|\r\n",
                "|G125|30|31032016|IM|3,00|0,00|0,00|0,00|0|0,00|\r\n" } },
        { 2, "|G110||0,00|0,00|21,00|0,00|0,00|0,00000000|0,00|\r\n",
            { "|G125|30|08032016|IM|12,00|0,00|0,00|0,00|0|0,00|12,00|\r\n",
                "|G125|31|08032016|IM|6,00|1,50|0,00|0,00|0|0,00|6,00|\r\n",
                "|G125|30|31032016|IM|3,00|0,00|0,00|0,00|0|0,00|3,00|\r\n" } },
    };
    // Blocks 0 and G alone, with or without the asset list, as written.
    auto blocos0eG = [&](bool ativos, int versao) {
        FEfd.sNotasEntrada = true;
        FEfd.DadosBloco_0(inventario, FUFST, empresa, contabil, EncodeDate(2016, 3, 1), EncodeDate(2016, 3, 31),
            QStringLiteral("1"), ativos, false, versao, 0, 1, 0, false, Agora());
        EXPECT_EQ(FEfd.sControleBlocoG, ativos);
        FEfd.DadosBloco_G(EncodeDate(2016, 3, 1), EncodeDate(2016, 3, 31), QStringLiteral("1"));
        FSped.SaveFileTXT();
        FEfd.DadosBloco_9();
        QFile f(FSped.NomeArquivo());
        const QByteArray arquivo = f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
        EXPECT_EQ(VerificaEstruturaEFD(arquivo), QString()) << versao;
        EXPECT_EQ(VerificaSomasEFD(arquivo), QString()) << versao;
        return arquivo;
    };
    for (const auto& c : casos) {
        const QByteArray arquivo = blocos0eG(true, c.versao);
        EXPECT_TRUE(arquivo.contains("|0200|31|Prato|||UN|00|||||0,00|\r\n" + bloco0)) << arquivo.constData();
        const QByteArray blocoG = "|G001|0|\r\n" + c.g110 + c.g125[0] + nota501 + nota502 + c.g125[1] + nota501
            + c.g125[2] + nota501 + nota502 + "|G990|19|\r\n";
        EXPECT_TRUE(arquivo.contains(blocoG)) << c.versao << "\n" << arquivo.constData();
    }

    // Without the asset list: no 0300 and block G without data.
    const QByteArray arquivo = blocos0eG(false, 9);
    EXPECT_FALSE(arquivo.contains("|0300|"));
    EXPECT_TRUE(arquivo.contains("|G001|1|\r\n|G990|2|\r\n")) << arquivo.constData();
}

// The whole file reads one snapshot: a note sold to a new customer while the file is being built
// (here from another connection, at the first progress step, after block 0 wrote its
// participants) lands in no block, so no C100 names a participant block 0 never listed.
TEST_F(SpedBlocoC, ANoteSoldWhileTheFileIsBuiltStaysOutOfEveryBlock)
{
    Notas();
    TClientDataSet empresa, contabil, inventario, ufst;
    EmpresaEContabilidade(empresa, contabil);
    TDmSPED dm;
    dm.sCodRec = QStringLiteral("046-2");
    dm.sCOD_VER = 9;
    dm.oSpedEFD->SetEscritor(&FSped);
    QProgressBar barra;
    dm.oSpedEFD->sProgressBar1 = &barra;
    TSQLConnection outra;
    outra.Params.Database = Banco();
    outra.Open();
    bool vendida = false;
    QObject::connect(&barra, &QProgressBar::valueChanged, &barra, [&] {
        if (vendida)
            return;
        vendida = true;
        outra.ExecuteDirect(QStringLiteral(
            "insert into CONTATO (ID, ATIVO, NOME, CNPJ_CPF, CODCIDADE, UF_END) values (555, 'S', 'Novo', '', "
            "'3550308', 'SP')"));
        outra.ExecuteDirect(QStringLiteral(
            "insert into PEDIDO (ID, IDEMPRESA, IDCLIENTE, ID_CLASSIFICACAO, CANCELADO, NUMERO_DOC, STATUS_NFE, "
            "DATA_PEDIDO, DATA_ENTREGA, VALOR_TOTAL, VALOR) values (900, 1, 555, 1, 'N', '4321', '100', "
            "'2016-03-15 10:00', '2016-03-15 10:00', 10, 10)"));
        outra.ExecuteDirect(QStringLiteral(
            "insert into PEDIDO_ITENS (ID, IDPEDIDO, IDPRODUTO, QUANTIDADE, VALOR, VALOR_TOTAL, CST, CFOP, "
            "ALIQ_ICMS, BASE_ICMS, VALOR_ICMS, CANCELADO) values (900, 900, 10, 1, 10, 10, '000', '5102', 18, 10, "
            "1.8, 'N')"));
    });
    GeraArquivoEFD(dm, inventario, ufst, empresa, contabil, EncodeDate(2016, 3, 1), EncodeDate(2016, 3, 31),
        FPasta.path(), QStringLiteral("instante.txt"));
    ASSERT_TRUE(vendida);
    QFile f(FPasta.filePath(QStringLiteral("instante.txt")));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray arquivo = f.readAll();
    EXPECT_EQ(VerificaEstruturaEFD(arquivo), QString());
    EXPECT_EQ(VerificaSomasEFD(arquivo), QString());
    EXPECT_FALSE(arquivo.contains("C00555")) << arquivo.constData();
    EXPECT_FALSE(arquivo.contains("|4321|")) << arquivo.constData();
    // The next file sees it.
    GeraArquivoEFD(dm, inventario, ufst, empresa, contabil, EncodeDate(2016, 3, 1), EncodeDate(2016, 3, 31),
        FPasta.path(), QStringLiteral("depois.txt"));
    QFile g(FPasta.filePath(QStringLiteral("depois.txt")));
    ASSERT_TRUE(g.open(QIODevice::ReadOnly));
    const QByteArray depois = g.readAll();
    EXPECT_EQ(VerificaEstruturaEFD(depois), QString()) << depois.constData();
    EXPECT_EQ(VerificaSomasEFD(depois), QString()) << depois.constData();
    EXPECT_TRUE(depois.contains("|0150|C00555|Novo|")) << depois.constData();
    EXPECT_TRUE(depois.contains("|C100|1|0|C00555|01|00||4321|")) << depois.constData();
}

// A month whose customer has no municipality code and whose NFC-e was issued offline, with a sale
// and a fuel purchase in the next month. The file stops at the customer's 0150, naming him, and
// writes nothing; with the code, it takes the layout of its period whatever the setting says,
// writes the NFC-e's key as its 44 digits, and dates the inventory (the stock then) and the fuel
// book within the period.
TEST_F(SpedBlocoC, TheMonthOfAnOfflineNfceAndACustomerWithoutMunicipality)
{
    Notas();
    Executa("update CONTATO set CODCIDADE = null where ID = 123456");
    Executa("update PRODUTOS set BENS_CONSUMO = 'N', PRECO_COMPRA = 2 where ID = 10");
    Executa("insert into ESTOQUE (ID, IDPRODUTO, IDEMPRESA, QUANTIDADE) values (1, 10, 1, 10)");
    Item(150, 105, 10, "000", "5102", 30, 0, 0, 0, 0); // one sold on 1 April
    Executa("insert into COMPRAS (ID, IDFORNECEDOR, ID_CLASSIFICACAO, IDEMPRESA, CANCELADO, NOTA, DATA_COMPRA, "
            "VALOR_TOTAL, VALOR) values (4, 37, 1, 1, 'N', '126', '2016-04-02 08:00', 30, 30)");
    Executa("insert into COMPRAS_ITENS (ID, IDCOMPRA, IDPRODUTO, QUANTIDADE, VALOR, VALOR_TOTAL, CST, CFOP, "
            "CANCELADO) values (4, 4, 20, 30, 1, 30, '060', '1652', 'N')");
    TClientDataSet empresa, contabil, inventario, ufst;
    EmpresaEContabilidade(empresa, contabil);
    TDmSPED dm; // the layout setting left at its default, code 001
    dm.sCodRec = QStringLiteral("046-2");
    dm.oSpedEFD->SetEscritor(&FSped);
    const QString nome = FPasta.filePath(QStringLiteral("mes.txt"));
    try {
        GeraArquivoEFD(dm, inventario, ufst, empresa, contabil, EncodeDate(2016, 3, 1), EncodeDate(2016, 3, 31),
            FPasta.path(), QStringLiteral("mes.txt"));
        ADD_FAILURE() << "written without the customer's municipality";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(),
            QStringLiteral("Registro 0150, campo COD_MUN (participante C123456 - Cliente): falta o código IBGE do "
                           "município."));
    }
    EXPECT_FALSE(QFile::exists(nome));

    Executa("update CONTATO set CODCIDADE = '3304557' where ID = 123456");
    GeraArquivoEFD(dm, inventario, ufst, empresa, contabil, EncodeDate(2016, 3, 1), EncodeDate(2016, 3, 31),
        FPasta.path(), QStringLiteral("mes.txt"));
    QFile f(nome);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray arquivo = f.readAll();
    EXPECT_EQ(VerificaEstruturaEFD(arquivo), QString()) << arquivo.constData();
    EXPECT_EQ(VerificaSomasEFD(arquivo), QString()) << arquivo.constData();
    EXPECT_TRUE(arquivo.startsWith("|0000|010|0|01032016|31032016|Loja|11222333000181||SP|110042490114|3550308|"))
        << arquivo.left(200).constData();
    EXPECT_TRUE(arquivo.contains("|0150|C123456|Cliente|01058||12345678909||3304557||||||\r\n")) << arquivo.constData();
    EXPECT_TRUE(arquivo.contains("|C100|1|0||65|00|001|56|35160311222333000181650010000000561000000569|06032016|"))
        << arquivo.constData();
    // 10 in stock now and 1 sold in April: 11 at the end of March.
    EXPECT_TRUE(arquivo.contains("|H001|0|\r\n|H005|31032016|22,00|01|\r\n"
                                 "|H010|10|UN|11,000|2,000000|22,00|0|||00000|0,00|\r\n|H990|4|\r\n"))
        << arquivo.constData();
    // March's purchase of fuel only.
    EXPECT_TRUE(arquivo.contains("|1001|0|\r\n|1010|N|N|S|N|N|N|N|N|N|\r\n"
                                 "|1300|20|20032016|0,000|50,000|50,000|0,000|50,000|0,000|0,000|50,000|\r\n"
                                 "|1310|3|0,000|50,000|50,000|0,000|50,000|0,000|0,000|50,000|\r\n|1990|5|\r\n"))
        << arquivo.constData();
}

// C100 IND_PGTO of an NFC-e: 0 (paid at once) unless the sale left the customer instalments to
// receive (an account of tipo 0), then 1 (a prazo); an account of another kind does not make it so.
TEST_F(SpedBlocoC, AnNFCePaidAtOnceIsZeroAndOneLeftToReceiveIsOne)
{
    const struct {
        int pedido;
        const char* numero;
        const char* chave;
        int tipoConta; // -1: no account
        const char* linha;
    } casos[] = {
        { 130, "70", "35160311222333000181650010000000701000000703", -1,
            "|C100|1|0||65|00|001|70|35160311222333000181650010000000701000000703|14032016|14032016|10,00|0|" },
        { 131, "71", "35160311222333000181650010000000711000000719", 0,
            "|C100|1|0||65|00|001|71|35160311222333000181650010000000711000000719|14032016|14032016|10,00|1|" },
        { 132, "72", "35160311222333000181650010000000721000000724", 1,
            "|C100|1|0||65|00|001|72|35160311222333000181650010000000721000000724|14032016|14032016|10,00|0|" },
    };
    int conta = 900;
    for (const auto& c : casos) {
        Pedido(c.pedido, 123456, c.numero, "100", c.chave, "2016-03-14 10:00", 10);
        Item(c.pedido, c.pedido, 10, "040", "5102", 10, 0, 0, 0, 0);
        if (c.tipoConta >= 0) {
            // Two instalments of one sale make one note a prazo, not two.
            for (int k = 0; k < 2; ++k)
                Executa(QStringLiteral("insert into CONTAS (ID, IDCONTATO, IDPEDIDO, TIPO, VALOR_CONTA, IDEMPRESA) "
                                       "values (%1, 123456, %2, %3, 5, 1)")
                            .arg(++conta)
                            .arg(c.pedido)
                            .arg(c.tipoConta));
        }
    }
    const QByteArray a = BlocoC(0, false, false);
    for (const auto& c : casos) {
        EXPECT_TRUE(a.contains(c.linha)) << c.linha << "\n" << a.constData();
        EXPECT_EQ(a.count(QByteArray("|C100|1|0||65|00|001|") + c.numero + "|"), 1) << c.numero;
    }
}

// A note the authority authorised on its later send (150: an NFC-e issued offline, an NF-e out of
// contingency) is a sale like one authorised at once (100): its C100 and summaries, its customer in
// 0150, its ICMS in E110.
TEST_F(SpedBlocoC, ANoteAuthorisedOnItsLaterSendIsASale)
{
    MesDeMarco("ECF1");
    Pedido(120, 38, "60", "150", "35160311222333000181650010000000601000000600", "2016-03-15 10:00", 30);
    Item(120, 120, 10, "000", "5102", 30, 18, 5.4, 0, 0);
    Pedido(121, 123456, "61", "150", "35160311222333000181550010000000611000000612", "2016-03-16 10:00", 10);
    Item(121, 121, 10, "000", "6102", 10, 12, 1.2, 0, 0);
    const QByteArray arquivo = MesDoChamador();
    EXPECT_TRUE(arquivo.contains("|0150|C123456|Cliente|01058||12345678909||3304557||||||\r\n")) << arquivo.constData();
    EXPECT_TRUE(arquivo.contains(
        "|C100|1|0||65|00|001|60|35160311222333000181650010000000601000000600|15032016|15032016|30,00|0|0,00|0,00|"
        "30,00|9|0,00|0,00|0,00|30,00|5,40||||||||\r\n"
        "|C190|000|5102|18,00|30,00|30,00|5,40|0,00|0,00|0,00|0,00||\r\n"
        "|C100|1|0|C123456|55|00|001|61|35160311222333000181550010000000611000000612|16032016|16032016|10,00|1|"
        "0,00|0,00|10,00|9|0,00|0,00|0,00|10,00|1,20|0,00|0,00|0,00|0,00|0,00|0,00|0,00|\r\n"
        "|C190|000|6102|12,00|10,00|10,00|1,20|0,00|0,00|0,00|0,00||\r\n"))
        << arquivo.constData();
    // 3.60 of the note and 1.80 of the coupon, 5.40 and 1.20 of these two.
    EXPECT_TRUE(arquivo.contains("|E110|12,00|0,00|0,00|0,00|0,00|0,00|0,00|0,00|0,00|12,00|0,00|12,00|0,00|0,00|\r\n"))
        << arquivo.constData();
}

// Block 0 lists every item a register names: an item the fiscal printer sold only at rate 0 (its
// ICMS charged before by substitution) is in 0200, its unit in 0190, as the taxed ones are.
TEST_F(SpedBlocoC, AnItemSoldOnlyAtRateZeroIsInBlockZero)
{
    MesDeMarco("ECF1");
    Executa("insert into PRODUTOS (ID, DESCRICAO, UNIDADE, COMBUSTIVEL) values (30, 'Refrigerante', 'LT', 'N')");
    Executa("update REGISTRO60M set COO_FINAL = 6, VENDA_BRUTA = 16, GRANDE_TOTAL = 16 where ID = 1");
    Executa("insert into REGISTRO60A (ID, ID_REG60M, ALIQUOTA_TRIB, TOTALIZADOR) values (2, 1, 'F', 6)");
    Cupom(3, "ECF1", 6, "2016-03-31 16:00", 6, 0, "", "");
    ItemCupom(3, 3, 30, 6, 0, "060", "5405", "LT", 2);
    Executa("update PEDIDO_ITENS set DESCRICAO = 'Refrigerante' where ID = 3");
    const QByteArray arquivo = MesDoChamador();
    EXPECT_TRUE(arquivo.contains("|0190|UN|Descricao UN|\r\n|0190|LT|Descricao LT|\r\n"
                                 "|0200|10|Arroz|7891000100103||UN|00|10063021||||18,00|\r\n"
                                 "|0200|30|Refrigerante|||LT|00|||||0,00|\r\n|0990|"))
        << arquivo.constData();
    EXPECT_TRUE(arquivo.contains("|C470|30|2,000|0,000|LT|6,00|060|5405|0,00|0,00|0,00|\r\n")) << arquivo.constData();
}

// 0200's DESCR_ITEM is obligatory: where neither the note's line nor the coupon's has a description,
// the item takes the product's.
TEST_F(SpedBlocoC, AnItemWithoutDescriptionOnItsLinesTakesTheProducts)
{
    MesDeMarco("ECF1");
    Executa("update PEDIDO_ITENS set DESCRICAO = null where ID = 1");
    Executa("update PEDIDO_ITENS set DESCRICAO = ' ' where ID = 2");
    Executa("update PRODUTOS set DESCRICAO = 'Arroz tipo 1' where ID = 10");
    const QByteArray arquivo = MesDoChamador();
    EXPECT_TRUE(arquivo.contains("\r\n|0200|10|Arroz tipo 1|7891000100103||UN|00|10063021||||18,00|\r\n"))
        << arquivo.constData();
}

// Each state's ST goes to the state of its note's participant (the shop's own for a note without
// one), and each obligation carries the revenue code of the state owed: the own state's from
// CODREC, another's from CODREC_XX. A month that owes a state whose code the settings lack is
// refused before anything is written, naming the setting.
TEST_F(SpedBlocoC, TheStOwedGoesToItsStateWithThatStatesRevenueCode)
{
    MesDeMarco("ECF1");
    // To the customer in RJ: 40.00 at 12%, its ST 6.00 on 60.00; to nobody: 20.00 at 18%, its ST
    // 1.80 on 30.00. The shop retains both (CST 010).
    Pedido(130, 123456, "62", "100", "", "2016-03-16 10:00", 46);
    Item(130, 130, 10, "010", "6403", 40, 12, 4.8, 60, 6);
    Pedido(131, 0, "63", "100", "", "2016-03-18 10:00", 21.8);
    Item(131, 131, 10, "010", "5403", 20, 18, 3.6, 30, 1.8);
    TClientDataSet empresa, contabil, inventario, ufst;
    EmpresaEContabilidade(empresa, contabil);
    TDmSPED dm;
    dm.sCOD_VER = 9;
    dm.oSpedEFD->SetEscritor(&FSped);
    const QString nome = FPasta.filePath(QStringLiteral("st.txt"));
    const struct {
        const char* codRec;
        const char* codRecRJ;
        const char* mensagem;
    } recusas[] = {
        { "046-2", "",
            "Registro E250, campo COD_REC (ICMS-ST devido a RJ): falta o código de receita. Informe-o em "
            "CODREC_RJ, na seção [SPED] do config.ini." },
        { "", "100099",
            "Registro E116, campo COD_REC (ICMS devido a SP): falta o código de receita. Informe-o em "
            "CODREC, na seção [SPED] do config.ini." },
    };
    for (const auto& r : recusas) {
        dm.sCodRec = QLatin1String(r.codRec);
        dm.sCodRecUF = { { QStringLiteral("RJ"), QLatin1String(r.codRecRJ) } };
        try {
            GeraArquivoEFD(dm, inventario, ufst, empresa, contabil, EncodeDate(2016, 3, 1), EncodeDate(2016, 3, 31),
                FPasta.path(), QStringLiteral("st.txt"));
            ADD_FAILURE() << "written without " << r.mensagem;
        } catch (const Exception& e) {
            EXPECT_EQ(e.Message(), QString::fromUtf8(r.mensagem));
        }
        EXPECT_FALSE(QFile::exists(nome)) << r.mensagem;
    }

    dm.sCodRec = QStringLiteral("046-2");
    dm.sCodRecUF = { { QStringLiteral("RJ"), QStringLiteral("100099") } };
    GeraArquivoEFD(dm, inventario, ufst, empresa, contabil, EncodeDate(2016, 3, 1), EncodeDate(2016, 3, 31),
        FPasta.path(), QStringLiteral("st.txt"));
    QFile f(nome);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray arquivo = f.readAll();
    EXPECT_EQ(VerificaEstruturaEFD(arquivo), QString()) << arquivo.constData();
    EXPECT_EQ(VerificaSomasEFD(arquivo), QString()) << arquivo.constData();
    EXPECT_TRUE(arquivo.contains("|C190|010|6403|12,00|46,00|40,00|4,80|60,00|6,00|0,00|0,00||\r\n"))
        << arquivo.constData();
    EXPECT_TRUE(arquivo.contains("|C190|010|5403|18,00|21,80|20,00|3,60|30,00|1,80|0,00|0,00||\r\n"))
        << arquivo.constData();
    // Debits 3.60 + 1.80 of the small shop's month, 4.80 and 3.60 of these.
    EXPECT_TRUE(arquivo.contains("|E110|13,80|0,00|0,00|0,00|0,00|0,00|0,00|0,00|0,00|13,80|0,00|13,80|0,00|0,00|\r\n"
                                 "|E116|000|13,80|31032016|046-2|||||032016|\r\n"
                                 "|E200|RJ|01032016|31032016|\r\n"
                                 "|E210|1|0,00|0,00|0,00|0,00|0,00|6,00|0,00|0,00|6,00|0,00|6,00|0,00|0,00|\r\n"
                                 "|E250|999|6,00|31032016|100099|||||032016|\r\n"
                                 "|E200|SP|01032016|31032016|\r\n"
                                 "|E210|1|0,00|0,00|0,00|0,00|0,00|1,80|0,00|0,00|1,80|0,00|1,80|0,00|0,00|\r\n"
                                 "|E250|002|1,80|31032016|046-2|||||032016|\r\n|E500|"))
        << arquivo.constData();
    VerificaFalhas(arquivo,
        { // The ST of the sale among the other debits, as the assessment once wrote it.
            { "|E210|1|0,00|0,00|0,00|0,00|0,00|6,00|0,00|", "|E210|1|0,00|0,00|0,00|0,00|0,00|0,00|6,00|",
                "VL_RETENCAO_ST" },
            { "|E210|1|0,00|0,00|0,00|0,00|0,00|6,00|0,00|0,00|6,00|",
                "|E210|1|0,00|0,00|0,00|0,00|0,00|6,00|0,00|0,00|0,00|", "E210 saldo devedor 0" },
            { "|E250|999|6,00|", "|E250|999|5,00|", "E250" },
            { "|E250|999|6,00|31032016|100099|", "|E250|999|6,00|31032016||", "E250 sem COD_REC" },
            { "|E200|RJ|01032016|31032016|\r\n|E210|1|0,00|0,00|0,00|0,00|0,00|6,00|0,00|0,00|6,00|0,00|6,00|0,00|0,00|"
              "\r\n|E250|999|6,00|31032016|100099|||||032016|\r\n",
                "", "nenhum E200" } });
}

// An exit retains ST under CST x10, x30 and x70 alike: a sale exempt with ST (030) and one with a
// reduced base and ST (070) keep their ST in C190, and the shop's state's E210 carries it as retained.
TEST_F(SpedBlocoC, ExitsUnderCst030And070KeepTheirRetainedSt)
{
    MesDeMarco("ECF1");
    // The state's ST assessment is the same for both: 1.80 retained, owed under CODREC.
    const QByteArray st = "|E200|SP|01032016|31032016|\r\n"
                          "|E210|1|0,00|0,00|0,00|0,00|0,00|1,80|0,00|0,00|1,80|0,00|1,80|0,00|0,00|\r\n"
                          "|E250|002|1,80|31032016|046-2|||||032016|\r\n";
    const struct {
        const char* cst;
        double aliq, icms;
        const char* c190;
        const char* icmsProprio; // E110, E116: 3.60 + 1.80 of the small shop's month, this sale's ICMS
    } casos[] = {
        { "030", 0, 0, "|C190|030|5403|0,00|21,80|0,00|0,00|30,00|1,80|0,00|0,00||\r\n",
            "|E110|5,40|0,00|0,00|0,00|0,00|0,00|0,00|0,00|0,00|5,40|0,00|5,40|0,00|0,00|\r\n"
            "|E116|000|5,40|31032016|046-2|||||032016|\r\n" },
        { "070", 18, 3.6, "|C190|070|5403|18,00|21,80|20,00|3,60|30,00|1,80|0,00|0,00||\r\n",
            "|E110|9,00|0,00|0,00|0,00|0,00|0,00|0,00|0,00|0,00|9,00|0,00|9,00|0,00|0,00|\r\n"
            "|E116|000|9,00|31032016|046-2|||||032016|\r\n" },
    };
    for (const auto& c : casos) {
        Executa("delete from PEDIDO_ITENS where IDPEDIDO = 131");
        Executa("delete from PEDIDO where ID = 131");
        Pedido(131, 0, "63", "100", "", "2016-03-18 10:00", 21.8);
        Item(131, 131, 10, c.cst, "5403", 20, c.aliq, c.icms, 30, 1.8);
        const QByteArray arquivo = MesDoChamador();
        EXPECT_TRUE(arquivo.contains(c.c190)) << c.cst << arquivo.constData();
        EXPECT_TRUE(arquivo.contains(c.icmsProprio + st)) << c.cst << arquivo.constData();
    }
}

// The ST of goods returned to the shop (1410, 1411, 1414, 1415, 1660 to 1662 and their 2xxx) is given
// back in VL_DEVOL_ST (04), that of a refund (1603, 2603) in VL_RESSARC_ST (05), in the state of the
// note's participant; the ST of any other entry is no credit of the shop's and stays out.
TEST_F(SpedBlocoC, ReturnsAndRefundsGiveTheirStBackInTheirOwnFields)
{
    const QByteArray devolucao = "|E200|SP|01032016|31032016|\r\n"
                                 "|E210|1|0,00|2,00|0,00|0,00|0,00|0,00|0,00|0,00|0,00|0,00|0,00|2,00|0,00|\r\n|E500|";
    const QByteArray ressarcimento
        = "|E200|SP|01032016|31032016|\r\n"
          "|E210|1|0,00|0,00|2,00|0,00|0,00|0,00|0,00|0,00|0,00|0,00|0,00|2,00|0,00|\r\n|E500|";
    const std::pair<const char*, QByteArray> casos[] = { { "1410", devolucao }, { "1411", devolucao },
        { "1414", devolucao }, { "1415", devolucao }, { "1660", devolucao }, { "1661", devolucao },
        { "1662", devolucao }, { "2410", devolucao }, { "2411", devolucao }, { "2414", devolucao },
        { "2415", devolucao }, { "2660", devolucao }, { "2661", devolucao }, { "2662", devolucao },
        { "1603", ressarcimento }, { "2603", ressarcimento }, { "1403", QByteArray() }, { "2403", QByteArray() } };
    for (const auto& [cfop, e200] : casos) {
        Executa("delete from COMPRAS_ITENS");
        Executa("delete from COMPRAS");
        Executa("insert into COMPRAS (ID, IDFORNECEDOR, ID_CLASSIFICACAO, IDEMPRESA, CANCELADO, NOTA, DEVOLUCAO, "
                "DATA_COMPRA, VALOR_TOTAL, VALOR) values (1, 37, 1, 1, 'N', '700', 'N', '2016-03-20 08:00', 22, 20)");
        Executa(QStringLiteral("insert into COMPRAS_ITENS (ID, IDCOMPRA, IDPRODUTO, QUANTIDADE, VALOR, VALOR_TOTAL, "
                               "BASE_ICMS_ST, VALOR_ICMS_ST, CST, CFOP, CANCELADO) values (1, 1, 10, 2, 10, 20, 30, 2, "
                               "'010', '%1', 'N')")
                    .arg(QLatin1String(cfop)));
        const QByteArray arquivo = MesDoChamador();
        const QByteArray st = e200.isEmpty() ? "0,00|0,00|" : "30,00|2,00|";
        EXPECT_TRUE(
            arquivo.contains("|C190|010|" + QByteArray(cfop) + "|0,00|22,00|0,00|0,00|" + st + "0,00|0,00||\r\n"))
            << cfop << "\n"
            << arquivo.constData();
        if (e200.isEmpty())
            EXPECT_FALSE(arquivo.contains("|E200|")) << cfop << "\n" << arquivo.constData();
        else
            EXPECT_TRUE(arquivo.contains(e200)) << cfop << "\n" << arquivo.constData();
    }
}

// A summary of coupons without an ICMS of the seller's own has neither base nor ICMS: exempt with
// substitution (x30) and suspended (x50), as exempt, not taxed and charged before (x40, x41, x60).
TEST_F(SpedBlocoC, CouponsExemptWithSubstitutionOrSuspendedHaveNoBaseInTheirSummary)
{
    Z(10, "ECF3", "003", "2016-03-15", 20, 100, 101, 15, 15);
    Executa("insert into REGISTRO60A (ID, ID_REG60M, ALIQUOTA_TRIB, TOTALIZADOR) values (100, 10, 'F', 10)");
    Executa("insert into REGISTRO60A (ID, ID_REG60M, ALIQUOTA_TRIB, TOTALIZADOR) values (101, 10, 'N', 5)");
    Cupom(400, "ECF3", 100, "2016-03-15 09:00", 10, 0, "", "");
    ItemCupom(400, 400, 10, 10, 0, "030", "5102", "UN");
    Cupom(401, "ECF3", 101, "2016-03-15 10:00", 5, 0, "", "");
    ItemCupom(401, 401, 10, 5, 0, "050", "5102", "UN");
    const QByteArray a = BlocoC(0);
    EXPECT_TRUE(a.contains("|C490|030|5102|0,00|10,00|0,00|0,00||\r\n|C490|050|5102|0,00|5,00|0,00|0,00||\r\n"))
        << a.constData();
}

// Profile B: a day's summary holding several items is the sum of its printed items (C321), and the
// day's C300 the sum of its summaries: two items of 10.125 print 10,13 each, 20,26 in all, not the
// 20.25 stored.
TEST_F(SpedBlocoC, ASummaryOfSeveralItemsAddsUpItsPrintedItems)
{
    Executa("insert into PRODUTOS (ID, DESCRICAO, UNIDADE, COMBUSTIVEL) values (30, 'Refrigerante', 'LT', 'N')");
    Nota61(1, "3", "000201", "2016-03-15", 0, 1, 10.125, "000", 18, 1.8225);
    Nota61(2, "3", "000202", "2016-03-15", 0, 1, 10.125, "000", 18, 1.8225, 30);
    const QByteArray b = BlocoC(1);
    EXPECT_EQ(Trecho(b, "C300"),
        "|C300|02|3||000201|000202|15032016|20,26|0,00|0,00||\r\n"
        "|C320|000|5102|18,00|20,26|20,26|3,64|0,00||\r\n"
        "|C321|10|1,000|UN|10,13|0,00|10,13|1,82|0,00|0,00|\r\n"
        "|C321|30|1,000|LT|10,13|0,00|10,13|1,82|0,00|0,00|\r\n");
}

// March 2016 of a small shop, profile A, industrial activity, layout 010: the whole file typed
// from the layouts. Its block C again in profiles B and C.
TEST_F(SpedBlocoC, MarchOfTheSmallShopByteForByte)
{
    MesDeMarco("ECF1");

    TClientDataSet empresa, contabil, inventario, ufst;
    EmpresaEContabilidade(empresa, contabil);

    const QByteArray blocoCComum
        = "|C001|0|\r\n"
          "|C100|1|0|C00038|01|00||1||10032016|10032016|20,00|1|0,00|0,00|20,00|9|0,00|0,00|0,00|20,00|3,60|0,00|"
          "0,00|0,00|0,00|0,00|0,00|0,00|\r\n"
          "|C170|001|10||2,00000|UN|20,00|0,00|1|000|5102||20,00|18,00|3,60|0,00|0,00|0,00|0|99||0,00|0,00|0,00|01|"
          "0,00|0,0000|0,000|0,0000|0,00|01|0,00|0,0000|0,000|0,0000|0,00||\r\n"
          "|C190|000|5102|18,00|20,00|20,00|3,60|0,00|0,00|0,00|0,00||\r\n"
          "|C400|2D|ECF|ECF1|1|\r\n|C405|31032016|1|1|5|10,00|10,00|\r\n|C420|01T1800|10,00|1||\r\n";
    QByteArray esperado = "|0000|010|0|01032016|31032016|Loja|11222333000181||SP|110042490114|3550308|||A|0|\r\n"
                          "|0001|0|\r\n|0005||01001000||||||||\r\n|0100|Contabilidade||||||||||||3550308|\r\n"
                          "|0150|C00038|Cliente Um|01058||12345678909||3550308||Rua A|10||Centro|\r\n"
                          "|0190|UN|Descricao UN|\r\n|0200|10|Arroz|7891000100103||UN|00|10063021||||18,00|\r\n"
                          "|0990|8|\r\n"
        + blocoCComum
        + "|C460|2D|00|000005|31032016|10,00|0,00|0,00|||\r\n"
          "|C470|10|1,000|0,000|UN|10,00|000|5102|18,00|0,00|0,00|\r\n"
          "|C490|000|5102|18,00|10,00|10,00|1,80||\r\n|C990|11|\r\n"
          "|D001|1|\r\n|D990|2|\r\n"
          "|E001|0|\r\n|E100|01032016|31032016|\r\n"
          "|E110|5,40|0,00|0,00|0,00|0,00|0,00|0,00|0,00|0,00|5,40|0,00|5,40|0,00|0,00|\r\n"
          "|E116|000|5,40|31032016|046-2|||||032016|\r\n|E500|0|01032016|31032016|\r\n|E510|5102||20,00|0,00|0,00|\r\n"
          "|E520|0,00|0,00|0,00|0,00|0,00|0,00|0,00|\r\n|E990|8|\r\n"
          "|G001|1|\r\n|G990|2|\r\n"
          "|H001|0|\r\n|H005|31032016|20,00|01|\r\n|H010|10|UN|10,000|2,000000|20,00|0|||00000|0,00|\r\n|H990|4|\r\n"
          "|K001|1|\r\n|K990|2|\r\n"
          "|1001|0|\r\n|1010|N|N|N|N|N|N|N|N|N|\r\n|1990|3|\r\n"
          "|9001|0|\r\n";
    for (const char* reg : { "0000", "0001", "0005", "0100", "0150", "0190", "0200", "0990", "C001", "C100", "C170",
             "C190", "C400", "C405", "C420", "C460", "C470", "C490", "C990", "D001", "D990", "E001", "E100", "E110",
             "E116", "E500", "E510", "E520", "E990", "G001", "G990", "H001", "H005", "H010", "H990", "K001", "K990",
             "1001", "1010", "1990", "9001" })
        esperado += "|9900|" + QByteArray(reg) + "|1|\r\n";
    esperado += "|9900|9900|44|\r\n|9900|9990|1|\r\n|9900|9999|1|\r\n|9990|47|\r\n|9999|87|\r\n";

    TDmSPED dm;
    dm.sCodRec = QStringLiteral("046-2");
    dm.sCOD_VER = 9;
    dm.oSpedEFD->SetEscritor(&FSped);
    GeraArquivoEFD(dm, inventario, ufst, empresa, contabil, EncodeDate(2016, 3, 1), EncodeDate(2016, 3, 31),
        FPasta.path(), QStringLiteral("marco.txt"));
    QFile f(FPasta.filePath(QStringLiteral("marco.txt")));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray arquivo = f.readAll();
    EXPECT_EQ(VerificaEstruturaEFD(arquivo), QString());
    EXPECT_EQ(VerificaSomasEFD(arquivo), QString());
    EXPECT_EQ(arquivo, esperado) << arquivo.constData();

    // Every profile sums the reduction's coupons in C490, and its ICMS is in E110 as in profile A.
    const QByteArray c490 = "|C490|000|5102|18,00|10,00|10,00|1,80||\r\n";
    const std::pair<int, QByteArray> perfis[] = {
        { 1, blocoCComum + "|C425|10|1,000|UN|10,00|0,00|0,00|\r\n" + c490 + "|C990|10|\r\n" },
        { 2, blocoCComum + c490 + "|C990|9|\r\n" },
    };
    for (const auto& [perfil, blocoC] : perfis) {
        dm.sPERFIL = perfil;
        GeraArquivoEFD(dm, inventario, ufst, empresa, contabil, EncodeDate(2016, 3, 1), EncodeDate(2016, 3, 31),
            FPasta.path(), QStringLiteral("marco%1.txt").arg(perfil));
        QFile p(FPasta.filePath(QStringLiteral("marco%1.txt").arg(perfil)));
        ASSERT_TRUE(p.open(QIODevice::ReadOnly));
        const QByteArray outro = p.readAll();
        EXPECT_EQ(VerificaEstruturaEFD(outro), QString()) << perfil;
        EXPECT_EQ(VerificaSomasEFD(outro), QString()) << perfil;
        const qsizetype i = outro.indexOf("|C001|");
        const qsizetype fim = outro.indexOf("|D001|");
        EXPECT_EQ(outro.mid(i, fim - i), blocoC) << perfil;
        EXPECT_TRUE(outro.contains("|E110|5,40|0,00|0,00|0,00|0,00|0,00|0,00|0,00|0,00|5,40|0,00|5,40|0,00|0,00|\r\n"
                                   "|E116|000|5,40|31032016|046-2|||||032016|\r\n"))
            << perfil << "\n"
            << outro.constData();
        EXPECT_TRUE(outro.startsWith(QByteArray("|0000|010|0|01032016|31032016|Loja|11222333000181||SP|110042490114|"
                                                "3550308|||")
            + "ABC"[perfil] + "|0|\r\n"))
            << perfil;
    }
}

// The March file read back by the import of reductions from a SPED file, on the printer whose
// serial the file's C400 names: its C405 and C420 give the reduction the month was built from
// (the import keeps the totaliser's code as the file writes it and leaves the first COO zero).
class SpedBlocoCImportacao : public SpedBlocoC {
protected:
    void SetUp() override
    {
        SpedBlocoC::SetUp();
        FAux.Cria();
        FTipoDoc.Instala(0);
        FFsc.Instala(CriaDmFsc());
        DmFsc->FscECF1->SetPasta(FPasta.filePath(QStringLiteral("ecf")));
        TFuncoesPAF* paf = Dm()->PAFECF;
        paf->gCaixa = QStringLiteral("001");
        paf->gModeloECF = 17;
        ASSERT_TRUE(paf->AbrePortaSerial());
    }
    void TearDown() override
    {
        FDm.Libera();
        FFsc.Libera();
        FAux.Libera();
        FTipoDoc.Restaura();
        SpedBlocoC::TearDown();
    }
    TModuloTeste<TDmAuxiliar> FAux { DmAuxiliar };
    TModuloTeste<TDmFsc> FFsc { DmFsc };
    TGlobalTeste<int> FTipoDoc { gTipoDocFiscal };
};

TEST_F(SpedBlocoCImportacao, TheMarchReductionsReadBackThroughTheImport)
{
    const QString serie = DmFsc->FscECF1->NumSerie();
    ASSERT_FALSE(serie.isEmpty());
    MesDeMarco(serie.toLatin1());
    TClientDataSet empresa, contabil, inventario, ufst;
    EmpresaEContabilidade(empresa, contabil);
    TDmSPED dm;
    dm.sCodRec = QStringLiteral("046-2");
    dm.sCOD_VER = 9;
    dm.oSpedEFD->SetEscritor(&FSped);
    GeraArquivoEFD(dm, inventario, ufst, empresa, contabil, EncodeDate(2016, 3, 1), EncodeDate(2016, 3, 31),
        FPasta.path(), QStringLiteral("marco.txt"));
    const QString arquivo = FPasta.filePath(QStringLiteral("marco.txt"));
    QFile f(arquivo);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray texto = f.readAll();
    EXPECT_EQ(VerificaEstruturaEFD(texto), QString()) << texto.constData();
    EXPECT_EQ(VerificaSomasEFD(texto), QString()) << texto.constData();
    ASSERT_TRUE(texto.contains("|C400|2D|ECF|" + serie.toLatin1()
        + "|1|\r\n|C405|31032016|1|1|5|10,00|10,00|\r\n"
          "|C420|01T1800|10,00|1||\r\n"))
        << texto.constData();

    Executa("delete from REGISTRO60A");
    Executa("delete from REGISTRO60M");
    ASSERT_TRUE(Dm()->GravaDadosReducaoArqSPED(arquivo));
    EXPECT_EQ(LinhasDaConsulta(
                  "select SERIAECF, DATA_MOVIMENTO, CONTADOR_REINICIO, CONTADOR_REDUCAO, COO_INICIAL, COO_FINAL, "
                  "GRANDE_TOTAL, VENDA_BRUTA from REGISTRO60M"),
        QStringList({ serie + QStringLiteral("|31/03/2016|1|1|0|5|10|10") }));
    EXPECT_EQ(LinhasDaConsulta("select ALIQUOTA_TRIB, TOTALIZADOR, CONTADOR_REDUCAO from REGISTRO60A"),
        QStringList({ QStringLiteral("01T1800|10|1") }));
    // Read again, the reduction is already there: nothing is added.
    ASSERT_TRUE(Dm()->GravaDadosReducaoArqSPED(arquivo));
    EXPECT_EQ(Valor("select count(*) from REGISTRO60M").toInt(), 1);
    EXPECT_EQ(Valor("select count(*) from REGISTRO60A").toInt(), 1);
}

} // namespace
