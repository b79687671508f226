// The main data module's NFC-e road: the NF-e component set up from the configuration, the note
// of a stored order, its document number, and the outcomes recorded on the order.
#include "app/uModulosDados.h"
#include "core/uDmAuxiliar.h"
#include "core/uDmFsc.h"
#include "fiscal/nfce/FscNFe.h"
#include "fiscal/nfce/FscNFeNotasFiscais.h"
#include "fiscal/nfce/uNFCeCancelamento.h"
#include "fiscal/nfce/uNFCeContingencia.h"
#include "fiscal/xml/dfeAuxiliar.h"
#include "tests/support/CheckoutTeste.h"
#include "tests/support/DFeTeste.h"
#include "tests/support/GlobalTeste.h"
#include "tests/support/SefazSimTeste.h"
#include "tests/support/TerminaisTeste.h"
#include "tests/support/TestPki.h"

#include <QCoreApplication>
#include <QFile>
#include <QPlainTextEdit>
#include <QProcess>
#include <QScopeGuard>
#include <algorithm>
#include <functional>
#include <unistd.h>

namespace {

const char kChave[] = "35261212345678000195650010000000011000000070";

class NFCePedido : public CheckoutProdutosTeste {
protected:
    void SetUp() override
    {
        CheckoutProdutosTeste::SetUp();
        // The database keeps the default customer from being deleted while the configuration names it.
        Executa("update CONFIG set CLIENTE_PADRAO = null");
        for (const char* t : { "NFE_XML", "NFE_NUMERACAO", "PAF_REGISTRO_A2", "CONTATO" })
            Executa(QStringLiteral("delete from ") + QLatin1String(t));
        // The demo's CEP is typed with its hyphen.
        Executa("insert into EMPRESA (ID, RAZAO_SOCIAL, FANTASIA, CNPJ_CPF, INSCRICAO_RG, INSC_MUNIC, CRT, UF, "
                "ENDERECO, NUMERO, BAIRRO, CIDADE, COD_MUNICIPIO, CEP, TELEFONE) values (1, 'EMPRESA TESTE', "
                "'LOJA', '12345678000195', '110042490114', '12345', 0, 'SP', 'RUA DAS FLORES', '100', 'CENTRO', "
                "'SAO PAULO', '3550308', '01001-000', '1133334444')");
        const TTestPki& pki = TTestPki::Instancia();
        Executa(QStringLiteral("update CONFIG set NFE_FORMA_EMISS = 1, NFE_VERSAODF = 3, NFE_WS_AMBIENTE = 1, "
                               "NFE_WS_UF = 'SP', NFE_TOKEN = '0123456789ABCDEF0123456789ABCDEF0123', "
                               "NFE_IDTOKEN = '000001', NFE_PATH_CERTF = '%1', NFE_SENHA_CERTF = '%2', "
                               "NFE_PATH_ARQUIVO = '%3', GERENCIAL_NFCE = 'N'")
                    .arg(pki.ECNPJ.ArquivoPfx, QString::fromLatin1(pki.Senha), FPasta.path() + "/Docs"));
        Executa("insert into CONTATO (ID, NOME, ATIVO) values (1, 'CONSUMIDOR', 'S')");
        Produto(1, 10, "CODIGO_NCM, UNIDADE, ALIQUOTA_ICMS", "'09012100', 'UN', 18");
        Produto(2, 10, "CODIGO_NCM, UNIDADE, ALIQUOTA_ICMS", "'22011000', 'UN', 18");
        Produto(3, 10, "CODIGO_NCM, UNIDADE, ALIQUOTA_ICMS", "'22021000', 'UN', 18");
        FFsc.Instala(CriaDmFsc());
        FTipoDoc.Instala(1);
        Configura();
    }

    // The module as the terminal sets it up: configuration, company, operator, NF-e component.
    void Configura()
    {
        TDmPelgrum* dm = Dm();
        dm->Dados_Config(1);
        dm->CarregaDadosEmpresa();
        dm->PAFECF->gNomeOperador = QStringLiteral("MARIA");
        dm->PAFECF->gCaixa = QStringLiteral("001");
        dm->PAFECF->gMD5 = QStringLiteral("ABC");
        dm->PAFECF->gMascaraDec = QStringLiteral("###,##0.00");
        dm->PAFECF->gUFAlternada.clear();
        dm->AtualizaConfigFsc();
        Nfe()->Configuracoes()->Arquivos()->SetPathSchemas(dfeteste::PastaSchemas());
    }

    void TearDown() override
    {
        FTipoDoc.Restaura();
        FFsc.Libera();
        CheckoutProdutosTeste::TearDown();
    }

    TFscNFe* Nfe() { return DmFsc->FscNFe1; }
    dfeNFe::TNFe& Nota() { return Nfe()->NotasFiscais()[0].NFe; }

    // Order 7: three items of 10.00, the second cancelled, paid 25.00 cash with 5.00 change.
    void Pedido(const QString& cnpjcpf = QStringLiteral("11111111111"), int coo = 0)
    {
        Executa(QStringLiteral("insert into PEDIDO (ID, PEDIDO_NUM, IDCLIENTE, ID_VENDEDOR, ID_CLASSIFICACAO, "
                               "IDEMPRESA, CONFIRMADA, CANCELADO, CAIXA, CNPJCPF, NATOP, VALOR, DESCONTO, VALOR_TOTAL, "
                               "VALOR_CARGA_TRIB, COO, DATA_PEDIDO, DATA_ENTREGA) values (7, '7', 1, 2, 11, 1, 'N', "
                               "'N', '001', '%1', 'VENDA', 20, 0, 20, 3.1, %2, '2026-12-10', '2026-12-10')")
                    .arg(cnpjcpf)
                    .arg(coo));
        for (int i = 1; i <= 3; ++i)
            Executa(QStringLiteral("insert into PEDIDO_ITENS (ID, IDPEDIDO, IDPRODUTO, DESCRICAO, QUANTIDADE, VALOR, "
                                   "DESCONTO, VALOR_TOTAL, CANCELADO, NUM_ITEM, CST, CSOSN, CFOP, BASE_ICMS, "
                                   "VALOR_ICMS, CST_PIS, CST_COFINS) values (%1, 7, %1, 'PRODUTO %1', 1, 10, 0, 10, "
                                   "'%2', %1, '000', '102', '5102', 0, 0, '49', '49')")
                        .arg(i)
                        .arg(i == 2 ? "S" : "N"));
        Pagamento(1, 0, 25, 5, "DINHEIRO");
    }
    void Pagamento(int id, int tipo, double valor, double troco, const QString& descricao, const QString& tef = {},
        const QString& rede = {})
    {
        Executa(QStringLiteral("insert into PEDIDO_FORMAPAG (ID, IDPEDIDO, ID_FORMAPAG_CUPOM, TIPO_DOCUMENTO, VALOR, "
                               "TROCO, DESCRICAO, TIPO_TEF, NOME_REDE, CNPJ_OPERADORA, NSU_DOC, CONFIRMADO, VINCULAR) "
                               "values (%1, 7, 1, %2, %3, %4, '%5', '%6', '%7', '01027058000191', '123456', 'N', 'N')")
                    .arg(id)
                    .arg(tipo)
                    .arg(valor)
                    .arg(troco)
                    .arg(descricao, tef, rede));
    }

    QString Coluna(const char* coluna, int id = 7)
    {
        auto q = Consulta({ QStringLiteral("select %1 from pedido where id = %2").arg(QLatin1String(coluna)).arg(id) });
        q->Open();
        return q->Eof() ? QStringLiteral("<nenhum>") : q->Fields(0)->AsString();
    }
    // The stored header passes its row check: the signature of its signed columns, whatever the
    // table keeps beside them (a key still in flight after an offline note).
    void ConfereAssinatura(int id = 7)
    {
        auto q = Consulta({ QStringLiteral("select %1 from pedido where pedido.id = %2")
                                .arg(Dm()->ColunasAssinadasPedido(QStringLiteral("pedido")))
                                .arg(id) });
        q->Open();
        ASSERT_FALSE(q->Eof());
        EXPECT_EQ(q->FieldByName(QStringLiteral("MD5REGISTRO"))->AsString(), GeraMD5Registro(q.get()));
    }
    double TotalA2()
    {
        auto q = Consulta({ QStringLiteral("select coalesce(sum(valor), 0) from PAF_REGISTRO_A2") });
        q->Open();
        return q->Fields(0)->AsFloat();
    }

    TModuloTeste<TDmFsc> FFsc { DmFsc };
};

// ---- Building ----------------------------------------------------------------------------

TEST_F(NFCePedido, BuildsTheNoteOfAClosedOrder)
{
    Pedido();
    // The walk-in customer's street as the identification copies it, without a state.
    Executa("update PEDIDO set END_ENTREGA = 'RUA DAS FLORES', NUM_END_ENTREGA = '100' where ID = 7");
    ASSERT_TRUE(Dm()->GerarNFe(7, false, true, false));
    ASSERT_EQ(Nfe()->NotasFiscais().Count(), 1);
    dfeNFe::TNFe& n = Nota();
    EXPECT_EQ(n.Ide.modelo, 65);
    EXPECT_EQ(n.Ide.nNF, 1);
    EXPECT_EQ(n.Ide.cNF, 7);
    EXPECT_EQ(n.Ide.tpEmis, teNormal);
    EXPECT_EQ(n.Ide.tpAmb, taHomologacao);
    EXPECT_EQ(n.Ide.cUF, 35);
    EXPECT_EQ(Coluna("NUMERO_DOC"), "000001");
    // Cancelled rows take no number.
    ASSERT_EQ(n.Det.Count(), 2);
    EXPECT_EQ(n.Det.Items(0).Prod.nItem, 1);
    EXPECT_EQ(n.Det.Items(0).Prod.cProd, "1");
    EXPECT_EQ(n.Det.Items(1).Prod.nItem, 2);
    EXPECT_EQ(n.Det.Items(1).Prod.cProd, "3");
    EXPECT_EQ(n.Det.Items(1).Prod.CFOP, "5102");
    EXPECT_EQ(n.Det.Items(0).Imposto.ICMS.CSOSN, csosn102);
    // "01001-000" is its digits, not a failed conversion.
    EXPECT_EQ(n.Emit.EnderEmit.CEP, 1001000);
    // The unidentified consumer's placeholder is no CPF of a buyer.
    EXPECT_TRUE(n.Dest.CNPJCPF.isEmpty());
    ASSERT_EQ(n.pag.Count(), 1);
    EXPECT_EQ(n.pag.Items(0).tPag, fpDinheiro);
    EXPECT_EQ(n.pag.Items(0).vPag, Currency(20.0));
    EXPECT_EQ(n.InfAdic.infCpl,
        "MD-5: ABC\r\nValor do troco: R$5,00\r\nValor aproximado dos tributos desta Nota confome Lei Fed "
        "12.741./2012 - R$3,10 - Fonte IBPT\r\nOPERADOR: MARIA - Caixa: 001\r\n");

    // The note is valid against the published schema once signed.
    NotaFiscal& nota = Nfe()->NotasFiscais()[0];
    nota.Assinar();
    EXPECT_NO_THROW(nota.Validar());
    EXPECT_FALSE(nota.XMLAssinado().contains("<dest>"));
    EXPECT_FALSE(nota.XMLAssinado().contains("<entrega>"));
}

// Each total is its items' sum, of what each item's group carries: a regime-normal company's
// substitution item (CST 60) keeps the substitution the till worked out off the note, an untaxed
// PIS/COFINS item its value, and the order's own freight, IPI and stale bases stay off it.
TEST_F(NFCePedido, TotalsAreTheSumsOfWhatTheItemsCarry)
{
    Pedido();
    Executa("update EMPRESA set CRT = 2");
    Configura();
    Executa("update PEDIDO set BASE_ICMS = 99, VALOR_ICMS = 9, BASE_ICMS_ST = 14, VALOR_ICMS_ST = 2.52, "
            "VALOR_FRETE = 5, VALOR_SEGURO = 1, VALOR_IPI = 1, VALOR_PIS = 0.34, VALOR_COFINS = 1.52 where ID = 7");
    Executa("update PEDIDO_ITENS set CST = '000', BASE_ICMS = 10, VALOR_ICMS = 1.8, CST_PIS = '01', "
            "CST_COFINS = '01', BASE_PIS = 10, VALOR_PIS = 0.165, ALIQ_PIS = 1.65, BASE_COFINS = 10, "
            "VALOR_COFINS = 0.76, ALIQ_COFINS = 7.6 where ID = 1");
    Executa("update PEDIDO_ITENS set CST = '060', BASE_ICMS_ST = 14, VALOR_ICMS_ST = 2.52, CST_PIS = '07', "
            "CST_COFINS = '07', VALOR_PIS = 0.17, VALOR_COFINS = 0.76 where ID = 3");
    ASSERT_TRUE(Dm()->GerarNFe(7, false, true, false));
    const dfeNFe::TNFe& n = Nota();
    ASSERT_EQ(n.Det.Count(), 2);
    const dfeNFe::TICMS& proprio = n.Det.Items(0).Imposto.ICMS;
    EXPECT_EQ(proprio.CST, cst00);
    EXPECT_EQ(proprio.vBC, Currency(10.0));
    EXPECT_EQ(proprio.vICMS, Currency(1.8));
    EXPECT_EQ(n.Det.Items(0).Imposto.PIS.vPIS, Currency(0.17)); // to the cent, as written
    const dfeNFe::TICMS& st = n.Det.Items(1).Imposto.ICMS;
    EXPECT_EQ(st.CST, cst60);
    EXPECT_EQ(st.vBCST, Currency());
    EXPECT_EQ(st.vICMSST, Currency());
    EXPECT_EQ(n.Det.Items(1).Imposto.PIS.vPIS, Currency());
    const dfeNFe::TICMSTot& t = n.Total.ICMSTot;
    const struct {
        const char* campo;
        Currency valor, esperado;
    } totais[] = {
        { "vBC", t.vBC, Currency(10.0) },
        { "vICMS", t.vICMS, Currency(1.8) },
        { "vBCST", t.vBCST, Currency() },
        { "vST", t.vST, Currency() },
        { "vProd", t.vProd, Currency(20.0) },
        { "vFrete", t.vFrete, Currency() },
        { "vSeg", t.vSeg, Currency() },
        { "vDesc", t.vDesc, Currency() },
        { "vIPI", t.vIPI, Currency() },
        { "vPIS", t.vPIS, Currency(0.17) },
        { "vCOFINS", t.vCOFINS, Currency(0.76) },
        { "vOutro", t.vOutro, Currency() },
        { "vNF", t.vNF, Currency(20.0) },
    };
    for (const auto& c : totais)
        EXPECT_EQ(c.valor, c.esperado) << c.campo;
    NotaFiscal& nota = Nfe()->NotasFiscais()[0];
    nota.Assinar();
    EXPECT_NO_THROW(nota.Validar());
}

TEST_F(NFCePedido, NumberDrawnOnceAndKeptByARebuild)
{
    Pedido();
    ASSERT_TRUE(Dm()->GerarNFe(7, false, true, false));
    ASSERT_TRUE(Dm()->GerarNFe(7, false, true, true));
    EXPECT_EQ(Coluna("NUMERO_DOC"), "000001");
    EXPECT_EQ(Nota().Ide.nNF, 1);
    EXPECT_EQ(Nota().Ide.tpEmis, teOffLine);
    EXPECT_EQ(Nota().Ide.xJust, QStringLiteral("FALHA TECNICA - FALTA DE CONEXÃO INTERNET"));
    EXPECT_NE(double(Nota().Ide.dhCont), 0.0);
    // The next order, model or environment numbers apart.
    EXPECT_EQ(Dm()->RetornaNumNfe("65", 2), 2);
    EXPECT_EQ(Dm()->RetornaNumNfe("65", 1), 1);
    EXPECT_EQ(Dm()->RetornaNumNfe("55", 2), 1);
    EXPECT_EQ(Dm()->RetornaNumNfe("65", 2), 3);
    ConfereAssinatura();
}

TEST_F(NFCePedido, CouponNumberAndBuyer)
{
    Pedido(QStringLiteral("12345678909"), 123);
    ASSERT_TRUE(Dm()->GerarNFe(7, false, true, false));
    for (int i = 0; i < Nota().Det.Count(); ++i)
        EXPECT_EQ(Nota().Det.Items(i).Prod.CFOP, "5929");
    EXPECT_TRUE(Nota().InfAdic.infCpl.contains("\r\nNúmero do COO do cupom: 000123\r\n"));
    EXPECT_EQ(Nota().Dest.CNPJCPF, "12345678909");
    EXPECT_EQ(Nota().Dest.indIEDest, inNaoContribuinte);
    EXPECT_EQ(Nota().Dest.xNome, "CONSUMIDOR");
}

TEST_F(NFCePedido, PaymentKinds)
{
    Pedido();
    Executa("delete from PEDIDO_FORMAPAG");
    Pagamento(1, 0, 50, 5, "DINHEIRO");
    Pagamento(2, 0, 50, 2, "DINHEIRO");
    Pagamento(3, 2, 10, 0, "CARTAO", "CREDITO", "cIeLo");
    Pagamento(4, 2, 10, 0, "CARTAO", "", "Elo");
    Pagamento(5, 2, 10, 0, "CARTAO", "DEBITO", "REDECARD");
    Pagamento(6, 1, 10, 0, "CHEQUE");
    Pagamento(7, 4, 10, 0, "CREDIARIO");
    Pagamento(8, 6, 10, 0, "OUTROS");
    Pagamento(9, 9, 10, 0, "NADA");
    ASSERT_TRUE(Dm()->GerarNFe(7, false, true, false));
    struct Esperado {
        TdfeFormaPagamento forma;
        double valor;
        TdfeBandeiraCartao bandeira;
        TtpIntegra integra;
    };
    const Esperado esperados[] = {
        { fpDinheiro, 45, bcVisa, tiNaoInformado },
        { fpDinheiro, 48, bcVisa, tiNaoInformado },
        { fpCheque, 10, bcVisa, tiNaoInformado },
        { fpCartaoCredito, 10, bcVisa, tiPagIntegrado },
        { fpCartaoDebito, 10, bcOutros, tiPagIntegrado },
        { fpCartaoDebito, 10, bcMasterCard, tiPagIntegrado },
        { fpCreditoLoja, 10, bcVisa, tiNaoInformado },
        { fpOutro, 10, bcVisa, tiNaoInformado },
    };
    ASSERT_EQ(Nota().pag.Count(), int(std::size(esperados)));
    for (int i = 0; i < Nota().pag.Count(); ++i) {
        SCOPED_TRACE(i);
        const auto& p = Nota().pag.Items(i);
        EXPECT_EQ(p.tPag, esperados[i].forma);
        EXPECT_EQ(p.vPag, Currency(esperados[i].valor));
        EXPECT_EQ(p.tpIntegra, esperados[i].integra);
        if (esperados[i].integra == tiPagIntegrado) {
            EXPECT_EQ(p.tBand, esperados[i].bandeira);
            EXPECT_EQ(p.CNPJ, "01027058000191");
            EXPECT_EQ(p.cAut, "123456");
        }
    }
    EXPECT_TRUE(Nota().InfAdic.infCpl.contains("Valor do troco: R$7,00\r\n"));
}

TEST_F(NFCePedido, MissingOrderAndBadNumberFailWithAMessage)
{
    FDialogos.Expect(mtCustom, "Operation aborted");
    EXPECT_FALSE(Dm()->GerarNFe(99, false, true, false));
    Pedido();
    Executa("update PEDIDO set PEDIDO_NUM = 'X7' where ID = 7");
    FDialogos.ExpectContaining(mtCustom, "X7");
    EXPECT_FALSE(Dm()->GerarNFe(7, false, true, false));
}

// The number's record refused by an error of the engine that is no row held elsewhere: the
// Portuguese give-up, the engine's words only as its detail, and no number on the order.
TEST_F(NFCePedido, AnEngineErrorAtTheNumbersRecordIsToldInPortugueseWithTheEnginesWordsAsTheDetail)
{
    Pedido();
    Executa(QStringLiteral("create exception E_TESTE_NUMERO_NFCE 'numero recusado'"));
    Executa(QStringLiteral("create trigger T_TESTE_NUMERO_NFCE on transaction commit as begin "
                           "if (exists(select 1 from PEDIDO where ID = 7 and NUMERO_DOC > '')) then "
                           "exception E_TESTE_NUMERO_NFCE; end"));
    // Gone whatever the test's end: the other tests of this database commit too.
    const auto desfaz = qScopeGuard([this] {
        Executa(QStringLiteral("drop trigger T_TESTE_NUMERO_NFCE"));
        Executa(QStringLiteral("drop exception E_TESTE_NUMERO_NFCE"));
    });
    const QString recusa
        = QString::fromUtf8("O banco de dados recusou a gravação; nada desta operação foi gravado.\r\nDetalhe: ");
    FDialogos.ExpectContaining(mtCustom, recusa);
    EXPECT_FALSE(Dm()->GerarNFe(7, false, true, false));
    EXPECT_EQ(FDialogos.Pending(), 0);
    ASSERT_FALSE(FDialogos.Records().isEmpty());
    const QString texto = FDialogos.Records().last().Text;
    EXPECT_TRUE(texto.startsWith(recusa)) << texto.toStdString();
    EXPECT_TRUE(texto.contains(QStringLiteral("numero recusado"))) << texto.toStdString();
    EXPECT_TRUE(Valor("select NUMERO_DOC from PEDIDO where ID = 7").toString().trimmed().isEmpty());
}

// ---- Outcomes ----------------------------------------------------------------------------

TEST_F(NFCePedido, RecordsTheKeyOnceForRegisterA2AndResigns)
{
    Pedido();
    Dm()->GravaChaveNFeEnvio(7, QString::fromLatin1(kChave));
    EXPECT_EQ(Coluna("CHAVE_NFE_ENVIO"), kChave);
    ConfereAssinatura();
    EXPECT_EQ(Dm()->ChaveNFeEnvio(7), kChave);
    EXPECT_TRUE(Dm()->VerificaNFCePendente());

    const TDateTime dia = EncodeDate(2026, 12, 10);
    Dm()->GravaChaveNFEPedido(QString::fromLatin1(kChave), "135261200000001", "351000000000001", "1405", "/tmp/n.xml",
        "100", 1, 7, dia, EncodeTime(14, 5, 0, 0));
    EXPECT_EQ(Coluna("CHAVE_NFE"), kChave);
    EXPECT_EQ(Coluna("STATUS_NFE"), "100");
    EXPECT_EQ(Coluna("PROTOCOLO_NFE"), "135261200000001");
    EXPECT_EQ(Coluna("NFE_TIPOEMISS"), "1");
    EXPECT_EQ(Coluna("CHAVE_NFE_ENVIO"), "");
    ConfereAssinatura();
    EXPECT_DOUBLE_EQ(TotalA2(), 20.0);
    // A second record of the same order (a resend, a late answer) adds nothing to A2.
    Dm()->GravaChaveNFEPedido(QString::fromLatin1(kChave), "135261200000001", "351000000000001", "1405", "/tmp/n.xml",
        "150", 1, 7, dia, EncodeTime(14, 5, 0, 0));
    EXPECT_DOUBLE_EQ(TotalA2(), 20.0);
    ConfereAssinatura();
}

TEST_F(NFCePedido, AmazonasHourCrossesMidnight)
{
    struct Caso {
        const char* uf;
        int hora;
        const char* data;
        const char* horaGravada;
    };
    const Caso casos[] = {
        { "AM", 23, "11/12/2026", "00:30:00" },
        { "AM", 10, "10/12/2026", "11:30:00" },
        { "SP", 23, "10/12/2026", "23:30:00" },
    };
    Pedido();
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.uf);
        Dm()->sUFWSAux = QString::fromLatin1(c.uf);
        Dm()->GravaChaveNFEPedido(QString::fromLatin1(kChave), "1", "2", "3", "", "100", 1, 7, EncodeDate(2026, 12, 10),
            EncodeTime(c.hora, 30, 0, 0));
        EXPECT_EQ(Coluna("DATA_AUTORIZA").left(10), c.data);
        EXPECT_TRUE(Coluna("HORA_AUTORIZA").endsWith(c.horaGravada)) << Coluna("HORA_AUTORIZA").toStdString();
    }
}

TEST_F(NFCePedido, CancellationOnlyOfAnAuthorisedNote)
{
    struct Caso {
        const char* status;
        bool cancela;
    };
    const Caso casos[] = { { "100", true }, { "150", true }, { "135", false }, { "217", false } };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.status);
        for (const char* t : { "PEDIDO", "PEDIDO_ITENS", "PEDIDO_FORMAPAG" })
            Executa(QStringLiteral("delete from ") + QLatin1String(t));
        Pedido();
        Executa(QStringLiteral("update PEDIDO set CHAVE_NFE = '%1', STATUS_NFE = '%2', STATUS_ABASTEC = 1 where ID = 7")
                    .arg(QLatin1String(kChave), QLatin1String(c.status)));
        EXPECT_EQ(Dm()->Grava_CancelamentoNFCe(QString::fromLatin1(kChave), "135", 5), c.cancela);
        EXPECT_EQ(Coluna("CANCELADO"), c.cancela ? "S" : "N");
        EXPECT_EQ(Coluna("STATUS_NFE"), c.cancela ? "135" : c.status);
        EXPECT_EQ(Coluna("IDUSUARIOCANC"), c.cancela ? "5" : "");
        EXPECT_EQ(Coluna("STATUS_ABASTEC"), c.cancela ? "0" : "1");
        if (c.cancela)
            ConfereAssinatura();
    }
    // A quote in the key is a value, not SQL.
    EXPECT_FALSE(Dm()->Grava_CancelamentoNFCe("x' or '1'='1", "135"));
    EXPECT_FALSE(Dm()->VerificaChaveNFeLancada("x' or '1'='1"));
    EXPECT_TRUE(Dm()->VerificaChaveNFeLancada(QString::fromLatin1(kChave)));
}

TEST_F(NFCePedido, StoredXmlByAnyFormOfTheKey)
{
    Dm()->GravaArquivoXML(QByteArray("NFe") + kChave, "<nfeProc/>");
    const QString com = QString::fromLatin1(kChave);
    const QString pontuada = com.left(4) + "." + com.mid(4, 10) + "-" + com.mid(14);
    for (const QString& chave : { com, "NFe" + com, pontuada }) {
        QString xml;
        EXPECT_TRUE(Dm()->LocalizaXMLBanco(xml, chave)) << chave.toStdString();
        EXPECT_EQ(xml, "<nfeProc/>");
    }
    QString xml;
    EXPECT_FALSE(Dm()->LocalizaXMLBanco(xml, "35' or '1'='1"));
    EXPECT_TRUE(xml.isEmpty());
    const int primeira = Dm()->RetornaSequenciaCartaCorrecao();
    EXPECT_EQ(Dm()->RetornaSequenciaCartaCorrecao(), primeira + 1);
}

TEST_F(NFCePedido, PendingOrders)
{
    EXPECT_FALSE(Dm()->VerificaNFCePendente());
    Pedido();
    EXPECT_TRUE(Dm()->VerificaNFCePendente());
    // Recorded and unconfirmed: its after-emission steps never ran.
    Executa(QStringLiteral("update PEDIDO set CHAVE_NFE = '%1', NFE_TIPOEMISS = 1 where ID = 7").arg(kChave));
    EXPECT_TRUE(Dm()->VerificaNFCePendente());
    Executa("update PEDIDO set CONFIRMADA = 'S' where ID = 7");
    EXPECT_FALSE(Dm()->VerificaNFCePendente());
}

// The stored XML of a key opened by its digits and deleted, a quote in the key a value and not
// SQL; and a memo's XML shown through the file it is written to.
TEST_F(NFCePedido, StoredXmlOpenedDeletedAndShown)
{
    const QByteArray outra = "NFe' or '1'='1";
    Dm()->GravaArquivoXML(QByteArray("NFe") + kChave, "<nfeProc>um</nfeProc>");
    Dm()->GravaArquivoXML(outra, "<nfeProc>outro</nfeProc>");
    const auto guardadas = [this] { return Valor("select count(*) from NFE_XML").toInt(); };
    ASSERT_TRUE(DmAuxiliar->Dados_NFeXML(QString::fromLatin1(kChave)));
    EXPECT_EQ(DmAuxiliar->CdsNFeXml->RecordCount(), 1);
    EXPECT_EQ(DmAuxiliar->CdsNFeXml->FieldByName(QStringLiteral("ARQUIVO_XML"))->AsString(), "<nfeProc>um</nfeProc>");
    EXPECT_FALSE(DmAuxiliar->Dados_NFeXML(QStringLiteral("' or '1'='1' or '")));
    DmAuxiliar->Exclui_NFeXML(QStringLiteral("' or '1'='1' or '"));
    EXPECT_EQ(guardadas(), 2);
    DmAuxiliar->Exclui_NFeXML(QString::fromLatin1(kChave));
    EXPECT_FALSE(DmAuxiliar->Dados_NFeXML(QString::fromLatin1(kChave)));
    EXPECT_EQ(guardadas(), 1);

    QPlainTextEdit memo, vista;
    const QString xml = QString::fromUtf8("<nfeProc>\n  <xNome>AÇÚCAR & CIA</xNome>\n</nfeProc>\n");
    memo.setPlainText(xml);
    Dm()->LoadXML(&memo, &vista);
    QFile arquivo(ProgramFolder() + QStringLiteral("/temp.xml"));
    ASSERT_TRUE(arquivo.open(QIODevice::ReadOnly));
    EXPECT_EQ(arquivo.readAll(), xml.toUtf8());
    EXPECT_EQ(vista.toPlainText(), xml);
    EXPECT_TRUE(vista.isReadOnly());
}

// ---- Sending against the simulated authority ---------------------------------------------

class NFCeEnvio : public NFCePedido {
protected:
    void SetUp() override
    {
        NFCePedido::SetUp();
        sim.Contribuinte("CSC=0123456789ABCDEF0123456789ABCDEF0123\nIdCSC=1\n");
        ASSERT_TRUE(sim.Iniciar()) << sim.Erro.toStdString();
        ConfiguraEnvio(sim.Servicos());
        Pedido();
    }

    // The component pointed at the simulator's address table, trusting the CA given (this
    // process's test CA by default).
    void ConfiguraEnvio(const QString& servicos, QString ca = {})
    {
        if (ca.isEmpty())
            ca = TTestPki::Instancia().CA.ArquivoCertPEM;
        EscreveArquivo(QStringLiteral("config.ini"),
            "[NFCe]\r\nArquivoCA=" + ca.toUtf8() + "\r\nIniServicos=" + servicos.toUtf8() + "\r\n");
        Dm()->AtualizaConfigFsc();
        Nfe()->Configuracoes()->Arquivos()->SetPathSchemas(dfeteste::PastaSchemas());
        Nfe()->Configuracoes()->WebServices()->AguardarConsultaRet = 0;
        Nfe()->Configuracoes()->WebServices()->SetTimeOut(dfeteste::kEsperaSimuladorMs);
    }

    int Autorizacoes() const { return sim.Chamadas("/H/SP/ws/NFeAutorizacao4.asmx"); }
    QByteArray XmlGuardado(const QString& chave)
    {
        QString xml;
        Dm()->LocalizaXMLBanco(xml, chave);
        return xml.toUtf8();
    }

    dfeteste::TSefazSim sim;
};

TEST_F(NFCeEnvio, AuthorisedNoteRecordedWithItsProcessedXml)
{
    bool contingencia = true;
    ASSERT_TRUE(Dm()->EmiteNFCePedido(7, contingencia));
    EXPECT_FALSE(contingencia);
    const QString chave = Coluna("CHAVE_NFE");
    EXPECT_EQ(chave.size(), 44);
    EXPECT_EQ(Coluna("STATUS_NFE"), "100");
    EXPECT_FALSE(Coluna("PROTOCOLO_NFE").isEmpty());
    EXPECT_FALSE(Coluna("RECIBO_NFE").isEmpty());
    EXPECT_EQ(Coluna("NFE_TIPOEMISS"), "1");
    EXPECT_EQ(Coluna("CHAVE_NFE_ENVIO"), "");
    const QByteArray xml = XmlGuardado(chave);
    EXPECT_TRUE(xml.contains("<nfeProc")) << xml.left(200).toStdString();
    EXPECT_TRUE(xml.contains("<protNFe"));
    EXPECT_EQ(Autorizacoes(), 1);
    EXPECT_DOUBLE_EQ(TotalA2(), 20.0);
    EXPECT_FALSE(Dm()->VerificaNFeContingencia());
    ConfereAssinatura();

    // Closed again (a resend from the pending list): the note it holds is the sale's, nothing is
    // sent and nothing counted twice.
    ASSERT_TRUE(Dm()->EmiteNFCePedido(7, contingencia));
    EXPECT_FALSE(contingencia);
    EXPECT_EQ(Autorizacoes(), 1);
    EXPECT_EQ(Coluna("CHAVE_NFE"), chave);
    EXPECT_DOUBLE_EQ(TotalA2(), 20.0);
}

TEST_F(NFCeEnvio, StoppedAuthorityGivesAnOfflineNoteKeepingTheKeySent)
{
    sim.Parar();
    bool contingencia = false;
    ASSERT_TRUE(Dm()->EmiteNFCePedido(7, contingencia));
    EXPECT_TRUE(contingencia);
    EXPECT_TRUE(Coluna("CHAVE_NFE").startsWith("NFe"));
    EXPECT_EQ(Coluna("PROTOCOLO_NFE"), "CONT.OFFLINE");
    EXPECT_EQ(Coluna("RECIBO_NFE"), "CONT.OFFLINE");
    EXPECT_EQ(Coluna("NFE_TIPOEMISS"), "9");
    // The first key is still asked about before the offline note is ever sent.
    EXPECT_EQ(Coluna("CHAVE_NFE_ENVIO").size(), 44);
    EXPECT_NE("NFe" + Coluna("CHAVE_NFE_ENVIO"), Coluna("CHAVE_NFE"));
    EXPECT_TRUE(XmlGuardado(Coluna("CHAVE_NFE")).contains("<tpEmis>9</tpEmis>"));
    EXPECT_TRUE(Dm()->VerificaNFeContingencia());
    EXPECT_EQ(Coluna("NUMERO_DOC"), "000001");
    ConfereAssinatura();
}

TEST_F(NFCeEnvio, RefusedNoteIsShownAndLeavesTheOrderPending)
{
    sim.Falhas("[cStat]\nnota=297\n");
    FDialogos.ExpectContaining(mtCustom, "297 - ");
    bool contingencia = false;
    EXPECT_FALSE(Dm()->EmiteNFCePedido(7, contingencia));
    EXPECT_FALSE(contingencia);
    EXPECT_EQ(Coluna("CHAVE_NFE"), "");
    EXPECT_EQ(Coluna("CHAVE_NFE_ENVIO"), "");
    EXPECT_EQ(Coluna("NUMERO_DOC"), "000001");
    EXPECT_TRUE(Dm()->VerificaNFCePendente());
    EXPECT_DOUBLE_EQ(TotalA2(), 0.0);
    ConfereAssinatura();

    // Corrected and sent again: one note, the same number.
    sim.Falhas("");
    ASSERT_TRUE(Dm()->EmiteNFCePedido(7, contingencia));
    EXPECT_EQ(Coluna("STATUS_NFE"), "100");
    EXPECT_EQ(Coluna("NUMERO_DOC"), "000001");
    EXPECT_EQ(Autorizacoes(), 2);
    EXPECT_DOUBLE_EQ(TotalA2(), 20.0);
}

TEST_F(NFCeEnvio, KeyInFlightIsAskedBeforeAnythingIsSent)
{
    // A closing that ended after the authorisation call and before its answer was recorded.
    ASSERT_TRUE(Dm()->GerarNFe(7, false, true, false));
    Nfe()->NotasFiscais().Assinar();
    NotaFiscal& nota = Nfe()->NotasFiscais()[0];
    const QString chave = nota.NumID();
    Dm()->GravaArquivoXML(("NFe" + chave).toUtf8(), nota.XMLAssinado());
    Dm()->GravaChaveNFeEnvio(7, chave);
    ASSERT_TRUE(Nfe()->Enviar(QStringLiteral("1"), false, false));
    ASSERT_EQ(Autorizacoes(), 1);
    EXPECT_TRUE(Dm()->VerificaNFCePendente());

    bool contingencia = true;
    ASSERT_TRUE(Dm()->EmiteNFCePedido(7, contingencia));
    EXPECT_FALSE(contingencia);
    EXPECT_EQ(Autorizacoes(), 1);
    EXPECT_EQ(Coluna("CHAVE_NFE"), chave);
    EXPECT_EQ(Coluna("STATUS_NFE"), "100");
    EXPECT_EQ(Coluna("CHAVE_NFE_ENVIO"), "");
    EXPECT_TRUE(XmlGuardado(chave).contains("<nfeProc"));
    EXPECT_DOUBLE_EQ(TotalA2(), 20.0);

    // No answer about a key in flight: nothing is sent.
    Executa("update PEDIDO set CHAVE_NFE = null, CHAVE_NFE_ENVIO = '" + chave + "' where ID = 7");
    sim.Parar();
    FDialogos.ExpectContaining(mtCustom, chave);
    EXPECT_FALSE(Dm()->EmiteNFCePedido(7, contingencia));
    EXPECT_EQ(Coluna("CHAVE_NFE"), "");
}

// A request that reached the authority and got no usable answer: the situation query settles it,
// no second note is made for the number and the note is sent once.
TEST_F(NFCeEnvio, UnknownOutcomeSettledByTheQuery)
{
    const struct {
        const char* nome;
        QByteArray falhas;
        bool semResposta;
    } casos[] = {
        { "answer dropped", "[FecharProximas]\nNFeAutorizacao4=1\n", false },
        { "HTTP 500", "[Http500Proximas]\nNFeAutorizacao4=1\n", false },
        { "answer never sent", "[Atraso]\nNFeAutorizacao4=600000\n[AtrasarProximas]\nNFeAutorizacao4=1\n", true },
        { "105 to the last poll", "ConsultasEmProcessamento=1000\n", false },
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nome);
        // Only the authorization that is never answered gets a short limit: every other call waits
        // as the program would, whatever the machine's speed.
        Nfe()->OnStatusChange = [this, curto = c.semResposta] {
            Nfe()->Configuracoes()->WebServices()->SetTimeOut(
                curto && Nfe()->Status() == stNFeRecepcao ? 1000 : dfeteste::kEsperaSimuladorMs);
        };
        for (const char* t : { "PEDIDO", "PEDIDO_ITENS", "PEDIDO_FORMAPAG", "NFE_XML", "PAF_REGISTRO_A2" })
            Executa(QStringLiteral("delete from ") + QLatin1String(t));
        Pedido();
        const int antes = Autorizacoes();
        sim.Falhas(c.falhas);
        bool contingencia = true;
        ASSERT_TRUE(Dm()->EmiteNFCePedido(7, contingencia));
        EXPECT_FALSE(contingencia);
        EXPECT_EQ(Autorizacoes(), antes + 1);
        const QString chave = Coluna("CHAVE_NFE");
        EXPECT_EQ(chave.size(), 44);
        EXPECT_EQ(Coluna("STATUS_NFE"), "100");
        EXPECT_EQ(Coluna("NFE_TIPOEMISS"), "1");
        EXPECT_EQ(Coluna("CHAVE_NFE_ENVIO"), "");
        EXPECT_FALSE(Dm()->VerificaNFeContingencia());
        EXPECT_TRUE(XmlGuardado(chave).contains("<protNFe"));
        EXPECT_DOUBLE_EQ(TotalA2(), 20.0);
        ConfereAssinatura();
    }
}

// Still in process at the last poll and unknown to the query: the offline note, keeping the key
// sent; once the authority answers, the contingency send records the original and never sends
// the offline note.
TEST_F(NFCeEnvio, UnansweredBatchGoesOfflineAndTheOriginalIsRecordedLater)
{
    sim.Falhas("ConsultasEmProcessamento=1000\nOcultarLoteAteResposta=true\n");
    bool contingencia = false;
    ASSERT_TRUE(Dm()->EmiteNFCePedido(7, contingencia));
    EXPECT_TRUE(contingencia);
    EXPECT_EQ(Autorizacoes(), 1);
    const QString original = Coluna("CHAVE_NFE_ENVIO");
    ASSERT_EQ(original.size(), 44);
    EXPECT_TRUE(Coluna("CHAVE_NFE").startsWith("NFe"));
    EXPECT_EQ(Coluna("NFE_TIPOEMISS"), "9");
    EXPECT_TRUE(Dm()->VerificaNFeContingencia());

    sim.Falhas("");
    FDialogos.ExpectContaining(mtCustom, original);
    EXPECT_EQ(nfcecontingencia::EnviaNFCeContingencia(*Dm(), 7), nfcecontingencia::TEnvio::OriginalAutorizada);
    EXPECT_EQ(Coluna("CHAVE_NFE"), original);
    EXPECT_EQ(Coluna("STATUS_NFE"), "100");
    EXPECT_EQ(Coluna("NFE_TIPOEMISS"), "1");
    EXPECT_EQ(Coluna("CHAVE_NFE_ENVIO"), "");
    EXPECT_EQ(Autorizacoes(), 1);
    EXPECT_DOUBLE_EQ(TotalA2(), 20.0);
    EXPECT_FALSE(Dm()->VerificaNFeContingencia());
    ConfereAssinatura();
}

// The buyer's CPF with wrong check digits is refused by the authority: shown, no offline note.
TEST_F(NFCeEnvio, RefusedBuyerDocumentLeavesTheOrderPending)
{
    Executa("delete from PEDIDO_FORMAPAG");
    Executa("delete from PEDIDO_ITENS");
    Executa("delete from PEDIDO");
    Pedido(QStringLiteral("12345678900"));
    FDialogos.ExpectContaining(mtCustom, "237 - ");
    bool contingencia = false;
    EXPECT_FALSE(Dm()->EmiteNFCePedido(7, contingencia));
    EXPECT_FALSE(contingencia);
    EXPECT_EQ(Coluna("CHAVE_NFE"), "");
    EXPECT_EQ(Coluna("CHAVE_NFE_ENVIO"), "");
    EXPECT_TRUE(Dm()->VerificaNFCePendente());
    // Corrected and sent again: one note under the same number.
    Executa("update PEDIDO set CNPJCPF = '12345678909' where ID = 7");
    ASSERT_TRUE(Dm()->EmiteNFCePedido(7, contingencia));
    EXPECT_EQ(Coluna("STATUS_NFE"), "100");
    EXPECT_EQ(Coluna("NUMERO_DOC"), "000001");
    EXPECT_EQ(Autorizacoes(), 2);
    EXPECT_DOUBLE_EQ(TotalA2(), 20.0);
    ConfereAssinatura();
}

// Tells whether the connection was inside a transaction when each dialog was shown.
class DialogosForaDaTransacaoNFCe : public TScriptedDialogs {
public:
    TMsgDlgBtn Present(const TDialogRequest& request) override
    {
        EmTransacao << gConexao->InTransaction();
        return TScriptedDialogs::Present(request);
    }
    QList<bool> EmTransacao;
};

// Without the CSC the note cannot carry its QR code: refused before anything is signed or sent,
// also when a CSC had been set before. The number drawn for it goes back with it, and the message
// comes after the rollback: no other terminal waits on the number row behind it. With the CSC
// back, the note takes that same number.
TEST_F(NFCeEnvio, EmptyCscRefusedNothingSent)
{
    const auto ultimoNumero = [] {
        auto q = Consulta({ QStringLiteral("select coalesce(max(NUMERO), 0) from NFE_NUMERACAO") });
        q->Open();
        return q->Fields(0)->AsInteger();
    };
    const int antes = ultimoNumero();
    Executa("update CONFIG set NFE_TOKEN = null");
    Dm()->Dados_Config(1);
    Dm()->CarregaDadosEmpresa();
    ConfiguraEnvio(sim.Servicos());
    {
        DialogosForaDaTransacaoNFCe dialogos;
        dialogos.ExpectContaining(mtCustom, "CSC não informado");
        bool contingencia = false;
        EXPECT_FALSE(Dm()->EmiteNFCePedido(7, contingencia));
        EXPECT_FALSE(contingencia);
        EXPECT_EQ(dialogos.Pending(), 0);
        EXPECT_EQ(dialogos.EmTransacao, QList<bool> { false });
    }
    EXPECT_EQ(Autorizacoes(), 0);
    EXPECT_EQ(Coluna("CHAVE_NFE"), "");
    EXPECT_EQ(Coluna("CHAVE_NFE_ENVIO"), "");
    EXPECT_EQ(Coluna("NUMERO_DOC").trimmed(), "");
    EXPECT_EQ(ultimoNumero(), antes);
    EXPECT_TRUE(Dm()->VerificaNFCePendente());

    Executa("update CONFIG set NFE_TOKEN = '0123456789ABCDEF0123456789ABCDEF0123'");
    Dm()->Dados_Config(1);
    Dm()->CarregaDadosEmpresa();
    ConfiguraEnvio(sim.Servicos());
    bool contingencia = false;
    EXPECT_TRUE(Dm()->EmiteNFCePedido(7, contingencia));
    EXPECT_EQ(Coluna("STATUS_NFE"), "100");
    EXPECT_EQ(Coluna("NUMERO_DOC"), QStringLiteral("%1").arg(antes + 1, 6, 10, QLatin1Char('0')));
}

// ---- Offline notes sent later -------------------------------------------------------------

QByteArray Digest(const QByteArray& xml)
{
    const qsizetype i = xml.indexOf("<DigestValue>");
    return i < 0 ? QByteArray() : xml.mid(i + 13, xml.indexOf("</DigestValue>", i) - i - 13);
}

TEST_F(NFCeEnvio, OfflineNoteSentLaterAsStored)
{
    sim.Parar();
    bool contingencia = false;
    ASSERT_TRUE(Dm()->EmiteNFCePedido(7, contingencia));
    ASSERT_TRUE(contingencia);
    const QString offline = Coluna("CHAVE_NFE");
    const QByteArray assinada = XmlGuardado(offline);
    ASSERT_FALSE(Digest(assinada).isEmpty());
    // Back up where it was.
    ASSERT_TRUE(sim.Iniciar(sim.Porta)) << sim.Erro.toStdString();

    EXPECT_EQ(nfcecontingencia::EnviaNFCeContingencia(*Dm(), 7), nfcecontingencia::TEnvio::Autorizada);
    EXPECT_EQ(Coluna("CHAVE_NFE"), offline.mid(3));
    // An offline note is authorised late.
    EXPECT_EQ(Coluna("STATUS_NFE"), "150");
    EXPECT_EQ(Coluna("CHAVE_NFE_ENVIO"), "");
    // The note the customer holds is the one authorised: same digest, same emission moment.
    const QByteArray proc = XmlGuardado(offline);
    EXPECT_TRUE(proc.contains("<nfeProc")) << proc.left(200).toStdString();
    EXPECT_EQ(Digest(proc), Digest(assinada));
    const auto dhEmi = [](const QByteArray& x) { return x.mid(x.indexOf("<dhEmi>"), 40); };
    EXPECT_EQ(dhEmi(proc), dhEmi(assinada));
    EXPECT_FALSE(Dm()->VerificaNFeContingencia());
    EXPECT_DOUBLE_EQ(TotalA2(), 20.0);
    ConfereAssinatura();

    // Sent again: the authority knows it; nothing more is sent.
    const int autorizacoes = Autorizacoes();
    EXPECT_EQ(nfcecontingencia::EnviaNFCeContingencia(*Dm(), 7), nfcecontingencia::TEnvio::Autorizada);
    EXPECT_EQ(Autorizacoes(), autorizacoes);
}

// The authority asked whether it already holds an offline note: whatever protocol it holds is
// recorded with its own status and the answer is True, a denial told with its reason; with the
// authority stopped the failure's own reason is shown and the order still waits.
TEST_F(NFCeEnvio, TestaNotaJaEnviadaRecordsWhatTheAuthorityHolds)
{
    struct Caso {
        const char* nome;
        int forcado; // the offline note sent on its own first, with this code; 0: authority stopped
        const char* status;
        const char* mensagem;
    };
    const Caso casos[] = {
        { "authorised", 100, "100", nullptr },
        { "authorised late", 150, "150", nullptr },
        { "denied", 110, "110", "situação 110 - Uso Denegado" },
        { "authority stopped", 0, nullptr, "Erro ao tentar consultar a NFCe:\r\n" },
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        for (const char* t : { "PEDIDO", "PEDIDO_ITENS", "PEDIDO_FORMAPAG", "NFE_XML", "PAF_REGISTRO_A2" })
            Executa(QStringLiteral("delete from ") + QLatin1String(t));
        Pedido();
        sim.Parar();
        bool contingencia = false;
        ASSERT_TRUE(Dm()->EmiteNFCePedido(7, contingencia));
        ASSERT_TRUE(contingencia);
        const QString offline = Coluna("CHAVE_NFE");
        if (c.forcado != 0) {
            ASSERT_TRUE(sim.Iniciar(sim.Porta)) << sim.Erro.toStdString();
            sim.Falhas(QStringLiteral("[cStat]\nnota=%1\n").arg(c.forcado).toUtf8());
            Nfe()->NotasFiscais().Clear();
            Nfe()->NotasFiscais().LoadFromString(XmlGuardado(offline), false);
            try {
                Nfe()->Enviar(QStringLiteral("1"), false, false);
            } catch (const Exception&) {
                // a denial may be raised: the authority keeps the note all the same
            }
            sim.Falhas("");
        }
        if (c.mensagem)
            FDialogos.ExpectContaining(c.status ? mtCustom : mtError, QString::fromUtf8(c.mensagem));

        EXPECT_EQ(nfcecontingencia::TestaNotaJaEnviada(*Dm(), 7, offline), c.status != nullptr);
        EXPECT_EQ(FDialogos.Pending(), 0);
        if (!c.status) {
            // The failure's own words, not a fixed text.
            const QString texto = FDialogos.Last().Text;
            EXPECT_GT(texto.size(), QStringLiteral("Erro ao tentar consultar a NFCe:\r\n").size())
                << texto.toStdString();
            EXPECT_FALSE(texto.contains(QStringLiteral("Sem resposta"))) << texto.toStdString();
            EXPECT_EQ(Coluna("CHAVE_NFE"), offline);
            EXPECT_EQ(Coluna("NFE_TIPOEMISS"), "9");
            EXPECT_TRUE(Dm()->VerificaNFeContingencia());
            continue;
        }
        EXPECT_EQ(Coluna("STATUS_NFE"), QLatin1String(c.status));
        EXPECT_EQ(Coluna("CHAVE_NFE"), offline.mid(3));
        EXPECT_EQ(Coluna("NFE_TIPOEMISS"), "1");
        EXPECT_EQ(Coluna("PROTOCOLO_NFE").size(), 15);
        EXPECT_EQ(Coluna("CHAVE_NFE_ENVIO"), "");
        EXPECT_FALSE(Dm()->VerificaNFeContingencia());
        EXPECT_TRUE(XmlGuardado(offline).contains("<cStat>" + QByteArray(c.status) + "</cStat>"));
        ConfereAssinatura();
    }
}

TEST_F(NFCeEnvio, OriginalKeyAuthorisedAfterAllIsTheSalesNote)
{
    // The first note reached the authority, its answer did not: the closing went offline.
    ASSERT_TRUE(Dm()->GerarNFe(7, false, true, false));
    Nfe()->NotasFiscais().Assinar();
    const QString original = Nfe()->NotasFiscais()[0].NumID();
    Dm()->GravaArquivoXML(("NFe" + original).toUtf8(), Nfe()->NotasFiscais()[0].XMLAssinado());
    Dm()->GravaChaveNFeEnvio(7, original);
    ASSERT_TRUE(Nfe()->Enviar(QStringLiteral("1"), false, false));
    ASSERT_TRUE(Dm()->GerarNFe(7, false, true, true));
    Nfe()->NotasFiscais().Assinar();
    const QString offline = "NFe" + Nfe()->NotasFiscais()[0].NumID();
    Dm()->GravaArquivoXML(offline.toUtf8(), Nfe()->NotasFiscais()[0].XMLAssinado());
    Dm()->GravaChaveNFEPedido(offline, "CONT.OFFLINE", "CONT.OFFLINE", "1", "", "", 9, 7, Now(), Now());
    ASSERT_EQ(Dm()->ChaveNFeEnvio(7), original);

    FDialogos.ExpectContaining(mtCustom, original);
    EXPECT_EQ(nfcecontingencia::EnviaNFCeContingencia(*Dm(), 7), nfcecontingencia::TEnvio::OriginalAutorizada);
    EXPECT_EQ(Coluna("CHAVE_NFE"), original);
    EXPECT_EQ(Coluna("STATUS_NFE"), "100");
    EXPECT_EQ(Coluna("NFE_TIPOEMISS"), "1");
    EXPECT_EQ(Coluna("CHAVE_NFE_ENVIO"), "");
    EXPECT_EQ(Autorizacoes(), 1);
    EXPECT_DOUBLE_EQ(TotalA2(), 20.0);
    ConfereAssinatura();
}

TEST_F(NFCeEnvio, OfflineNoteWithoutStoredXmlIsBuiltAgainUnderItsKey)
{
    sim.Parar();
    bool contingencia = false;
    ASSERT_TRUE(Dm()->EmiteNFCePedido(7, contingencia));
    const QString offline = Coluna("CHAVE_NFE");
    Executa("delete from NFE_XML");
    ASSERT_TRUE(sim.Iniciar(sim.Porta)) << sim.Erro.toStdString();
    EXPECT_EQ(nfcecontingencia::EnviaNFCeContingencia(*Dm(), 7), nfcecontingencia::TEnvio::SemXML);
    ASSERT_TRUE(nfcecontingencia::RegeraXMLContingencia(*Dm(), 7));
    const QByteArray xml = XmlGuardado(offline);
    EXPECT_TRUE(xml.contains("Id=\"" + offline.toUtf8() + "\"")) << xml.left(300).toStdString();
    EXPECT_TRUE(xml.contains("<tpEmis>9</tpEmis>"));
    EXPECT_EQ(Coluna("CHAVE_NFE"), offline);
    EXPECT_EQ(Coluna("NUMERO_DOC"), "000001");
    ConfereAssinatura();
}

// Without a stored XML the operator may pick the note's file: only the order's own note is taken,
// then sent as stored; another note, or a file that is no note, is told and nothing is stored.
TEST_F(NFCeEnvio, OfflineNoteFromAChosenFileOnlyWhenItIsTheOrders)
{
    sim.Parar();
    bool contingencia = false;
    ASSERT_TRUE(Dm()->EmiteNFCePedido(7, contingencia));
    const QString offline = Coluna("CHAVE_NFE");
    const QByteArray assinada = XmlGuardado(offline);
    ASSERT_FALSE(assinada.isEmpty());
    Executa("delete from NFE_XML");
    ASSERT_TRUE(sim.Iniciar(sim.Porta)) << sim.Erro.toStdString();

    QByteArray outra = assinada;
    outra.replace(offline.mid(3).toUtf8(), QByteArray(44, '1'));
    const struct {
        const char* nome;
        QByteArray conteudo;
        const char* mensagem;
    } recusados[] = {
        { "another note", outra, "não é a NFCe do pedido" },
        { "no note at all", "<nfeProc><NFe>", "" },
    };
    for (const auto& r : recusados) {
        SCOPED_TRACE(r.nome);
        const QString arquivo = dfeteste::GravarTemp(QStringLiteral("escolhido.xml"), r.conteudo);
        FDialogos.ExpectContaining(mtCustom, QString::fromUtf8(r.mensagem));
        EXPECT_FALSE(nfcecontingencia::GuardaArquivoContingencia(*Dm(), 7, arquivo));
        EXPECT_EQ(Valor("select count(*) from NFE_XML").toInt(), 0);
    }

    const QString arquivo = dfeteste::GravarTemp(QStringLiteral("escolhido.xml"), assinada);
    ASSERT_TRUE(nfcecontingencia::GuardaArquivoContingencia(*Dm(), 7, arquivo));
    EXPECT_EQ(nfcecontingencia::EnviaNFCeContingencia(*Dm(), 7), nfcecontingencia::TEnvio::Autorizada);
    EXPECT_EQ(Coluna("CHAVE_NFE"), offline.mid(3));
    EXPECT_EQ(Coluna("STATUS_NFE"), "150");
    EXPECT_EQ(Digest(XmlGuardado(offline)), Digest(assinada));
    ConfereAssinatura();
}

TEST_F(NFCeEnvio, WaitingOrdersSentOneByOneTheFailingOneSkipped)
{
    for (int id : { 8, 9 })
        Executa(QStringLiteral("insert into PEDIDO (ID, PEDIDO_NUM, IDCLIENTE, ID_VENDEDOR, ID_CLASSIFICACAO, "
                               "IDEMPRESA, CONFIRMADA, CANCELADO, CAIXA, CNPJCPF, NATOP, VALOR, DESCONTO, VALOR_TOTAL, "
                               "COO, DATA_PEDIDO, DATA_ENTREGA, NFE_TIPOEMISS) select %1, '%2', IDCLIENTE, "
                               "ID_VENDEDOR, ID_CLASSIFICACAO, IDEMPRESA, 'N', 'N', CAIXA, CNPJCPF, NATOP, VALOR, "
                               "DESCONTO, VALOR_TOTAL, 0, DATA_PEDIDO, DATA_ENTREGA, 1 from PEDIDO where ID = 7")
                    .arg(id)
                    .arg(id == 8 ? "X8" : "9"));
    for (int id : { 8, 9 }) {
        Executa(
            QStringLiteral("insert into PEDIDO_ITENS (ID, IDPEDIDO, IDPRODUTO, DESCRICAO, QUANTIDADE, VALOR, DESCONTO, "
                           "VALOR_TOTAL, CANCELADO, NUM_ITEM, CST, CSOSN, CFOP, BASE_ICMS, VALOR_ICMS, CST_PIS, "
                           "CST_COFINS) values (%1, %2, 1, 'PRODUTO 1', 2, 10, 0, 20, 'N', 1, '000', '102', '5102', "
                           "0, 0, '49', '49')")
                .arg(id * 10)
                .arg(id));
        Executa(QStringLiteral("insert into PEDIDO_FORMAPAG (ID, IDPEDIDO, ID_FORMAPAG_CUPOM, TIPO_DOCUMENTO, VALOR, "
                               "TROCO, DESCRICAO, CONFIRMADO, VINCULAR) values (%1, %2, 1, 0, 20, 0, 'DINHEIRO', 'N', "
                               "'N')")
                    .arg(id * 10)
                    .arg(id));
    }
    Executa("update PEDIDO set NFE_TIPOEMISS = 1 where ID = 7");
    // Order 8's number cannot be a note's: told, and the next one goes on.
    FDialogos.ExpectContaining(mtCustom, "X8");
    nfcecontingencia::GerarNFeContingencia(*Dm());
    EXPECT_EQ(Coluna("STATUS_NFE", 7), "100");
    EXPECT_EQ(Coluna("CHAVE_NFE", 8), "");
    EXPECT_EQ(Coluna("STATUS_NFE", 9), "100");
    EXPECT_EQ(Autorizacoes(), 2);
}

// ---- Cancellation by event -----------------------------------------------------------------

// The event's answer and the situation query tell the caller what the authority holds; neither
// writes to the database (the sale's books follow the answer in one transaction of the checkout).
TEST_F(NFCeEnvio, CancellationEventAndQueryTellWhatTheAuthorityHolds)
{
    using namespace nfcecancelamento;
    auto estoque = [this] { return Valor("select QUANTIDADE from ESTOQUE where IDPRODUTO = 1").toDouble(); };
    struct Caso {
        const char* nome;
        int minutosDepois; // the event's moment after the authorisation
        int status;
    };
    const Caso casos[] = { { "in time", 0, 135 }, { "past the deadline", 40, 155 } };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        for (const char* t : { "PEDIDO", "PEDIDO_ITENS", "PEDIDO_FORMAPAG", "NFE_XML" })
            Executa(QStringLiteral("delete from ") + QLatin1String(t));
        Pedido();
        bool contingencia = false;
        ASSERT_TRUE(Dm()->EmiteNFCePedido(7, contingencia));
        Executa("update PEDIDO set CONFIRMADA = 'S' where ID = 7");
        const QString chave = Coluna("CHAVE_NFE");
        const double antes = estoque();
        // Before: authorised, no cancellation.
        TResposta r = ConsultaCancelamentoNFCe(chave);
        EXPECT_EQ(r.Situacao, TSituacao::NaoCancelada);
        EXPECT_EQ(r.cStat, 100);

        if (c.minutosDepois)
            FreezeClock(TDateTime::FromQDateTime(QDateTime::currentDateTime().addSecs(c.minutosDepois * 60)));
        r = EnviaCancelamentoNFCe(*Dm(), 7, "DESISTENCIA DO CLIENTE", 1234);
        UnfreezeClock();
        EXPECT_EQ(r.Situacao, TSituacao::Cancelada);
        EXPECT_EQ(r.cStat, c.status);
        EXPECT_EQ(Coluna("CANCELADO"), "N");
        EXPECT_EQ(Coluna("STATUS_NFE"), "100");
        EXPECT_DOUBLE_EQ(estoque(), antes);

        // Asked afterwards: cancelled, with the code its event was registered with.
        r = ConsultaCancelamentoNFCe(chave);
        EXPECT_EQ(r.Situacao, TSituacao::Cancelada);
        EXPECT_EQ(r.cStat, c.status);

        // The same event again: the authority's duplicate (573) is settled by its situation.
        r = EnviaCancelamentoNFCe(*Dm(), 7, "DESISTENCIA DO CLIENTE", 1235);
        EXPECT_EQ(r.Situacao, TSituacao::Cancelada);
        EXPECT_EQ(r.cStat, c.status);
        EXPECT_EQ(Coluna("CANCELADO"), "N");
    }
}

TEST_F(NFCeEnvio, CancellationEventRefusedOrUnansweredIsNoCancellation)
{
    using namespace nfcecancelamento;
    bool contingencia = false;
    ASSERT_TRUE(Dm()->EmiteNFCePedido(7, contingencia));
    const QString chave = Coluna("CHAVE_NFE");
    const QString protocolo = Coluna("PROTOCOLO_NFE");

    // A wrong protocol: the authority refuses the event.
    Executa("update PEDIDO set PROTOCOLO_NFE = '135000000000001' where ID = 7");
    TResposta r = EnviaCancelamentoNFCe(*Dm(), 7, "DESISTENCIA DO CLIENTE", 1);
    EXPECT_EQ(r.Situacao, TSituacao::NaoCancelada);
    EXPECT_EQ(r.cStat, 222);
    EXPECT_TRUE(r.Motivo.startsWith("222 - ")) << r.Motivo.toStdString();

    // Unknown to the authority: no cancellation of it either.
    QString outra = chave.left(25) + QStringLiteral("000000999") + chave.mid(34, 9);
    int digito = 0;
    ASSERT_TRUE(DigitoChaveAcesso(digito, outra));
    outra += QString::number(digito);
    r = ConsultaCancelamentoNFCe(outra);
    EXPECT_EQ(r.Situacao, TSituacao::NaoCancelada);
    EXPECT_EQ(r.cStat, 217);

    // The authority does the work and its answer never arrives; then it stops answering at all.
    Executa(QStringLiteral("update PEDIDO set PROTOCOLO_NFE = '%1' where ID = 7").arg(protocolo));
    sim.Falhas("[FecharProximas]\nNFeRecepcaoEvento4=1\n");
    r = EnviaCancelamentoNFCe(*Dm(), 7, "DESISTENCIA DO CLIENTE", 2);
    EXPECT_EQ(r.Situacao, TSituacao::SemResposta);
    EXPECT_FALSE(r.Motivo.isEmpty());
    sim.Parar();
    r = ConsultaCancelamentoNFCe(chave);
    EXPECT_EQ(r.Situacao, TSituacao::SemResposta);
    EXPECT_FALSE(r.Motivo.isEmpty());
}

// ---- A register that stops dead while sending -------------------------------------------

// The child's fault point: "autorizacao" (entering the authorisation call), "ocioso" (back to idle
// after the batch's answer), "offline" (signing the offline note).
const char* const kQuedaModo = "TIVENCO_NFCE_QUEDA";
const char* const kQuedaBanco = "TIVENCO_NFCE_QUEDA_BANCO";
const char* const kQuedaServicos = "TIVENCO_NFCE_QUEDA_SERVICOS";
const char* const kQuedaNumero = "TIVENCO_NFCE_QUEDA_NUMERO";
// The parent's test PKI, which the simulator it started trusts.
const char* const kQuedaCA = "TIVENCO_NFCE_QUEDA_CA";
const char* const kQuedaPfx = "TIVENCO_NFCE_QUEDA_PFX"; // the last number drawn before the order's
constexpr int kSaidaQueda = 3;
constexpr int kSaidaSemQueda = 4;

class NFCeQueda : public NFCeEnvio {
protected:
    QString Banco() override
    {
        // Served, so that the child reaches it while this process keeps its own engine.
        const QString filho = qEnvironmentVariable(kQuedaBanco);
        if (!filho.isEmpty())
            return filho;
        static const QString banco = [] {
            QString porque;
            if (!EnsureTestServer(&porque))
                return QString();
            qputenv("ISC_USER", TestServerUser().toUtf8());
            qputenv("ISC_PASSWORD", TestServerPassword().toUtf8());
            return NewServerDatabase(QStringLiteral("NFCE_QUEDA.FDB"));
        }();
        return banco;
    }

    // The embedded engine lets one process at a time open the file.
    void FechaBanco()
    {
        FProdutos.Libera();
        FDm.Libera();
        FAuxiliar.Libera();
        FUsaConexao.Restaura();
        FConexao.reset();
    }
    void ReabreBanco()
    {
        FConexao = std::make_unique<TSQLConnection>();
        FConexao->Params.Database = Banco();
        FConexao->Open();
        FUsaConexao.Instala(FConexao.get());
        UsaCertificado(TTestPki::Instancia().ECNPJ.ArquivoPfx);
        FAuxiliar.Cria();
        Dm();
        FProdutos.Cria();
        Configura();
        ConfiguraEnvio(sim.Servicos());
    }

    void UsaCertificado(const QString& pfx)
    {
        Executa(QStringLiteral("update CONFIG set NFE_PATH_CERTF = '%1'").arg(pfx));
    }

    // A second process of this program makes order 7 (its note numbered after ultimoNumero) and
    // sends it, ending at the fault point.
    void FechaEPara(const char* modo, int ultimoNumero)
    {
        FechaBanco();
        QProcess filho;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QLatin1String(kQuedaModo), QLatin1String(modo));
        env.insert(QLatin1String(kQuedaBanco), Banco());
        env.insert(QLatin1String(kQuedaServicos), sim.Servicos());
        env.insert(QLatin1String(kQuedaNumero), QString::number(ultimoNumero));
        env.insert(QLatin1String(kQuedaCA), TTestPki::Instancia().CA.ArquivoCertPEM);
        env.insert(QLatin1String(kQuedaPfx), TTestPki::Instancia().ECNPJ.ArquivoPfx);
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        filho.setProcessEnvironment(env);
        filho.setProcessChannelMode(QProcess::MergedChannels);
        filho.start(QCoreApplication::applicationFilePath(),
            { QStringLiteral("--gtest_filter=NFCeQuedaProcesso.FechaEParaNoPontoDeFalha") });
        ASSERT_TRUE(filho.waitForFinished(120000)) << filho.readAll().toStdString();
        ASSERT_EQ(filho.exitStatus(), QProcess::NormalExit) << filho.readAll().toStdString();
        ASSERT_EQ(filho.exitCode(), kSaidaQueda) << filho.readAll().toStdString();
        ReabreBanco();
    }
};

class NFCeQuedaProcesso : public NFCeQueda {
protected:
    void SetUp() override
    {
        if (qEnvironmentVariableIsEmpty(kQuedaModo))
            GTEST_SKIP() << "started by the register-crash tests only";
        NFCePedido::SetUp();
        UsaCertificado(qEnvironmentVariable(kQuedaPfx));
        Dm()->CarregaDadosEmpresa();
        ConfiguraEnvio(qEnvironmentVariable(kQuedaServicos), qEnvironmentVariable(kQuedaCA));
        // Each case its own number, so its key is new to the authority.
        Executa(
            QStringLiteral("insert into NFE_NUMERACAO (IDEMPRESA, MODELO, AMBIENTE, NUMERO) values (1, '65', 2, %1)")
                .arg(qEnvironmentVariableIntValue(kQuedaNumero)));
        Pedido();
    }
    void TearDown() override
    {
        if (!qEnvironmentVariableIsEmpty(kQuedaModo))
            NFCePedido::TearDown();
    }
};

// The second process: order 7 sent; the process ends at the fault point.
TEST_F(NFCeQuedaProcesso, FechaEParaNoPontoDeFalha)
{
    const QByteArray modo = qgetenv(kQuedaModo);
    bool enviou = false;
    Nfe()->OnStatusChange = [this, modo, &enviou] {
        if (Nfe()->Status() == stNFeRecepcao) {
            if (modo == "autorizacao")
                _exit(kSaidaQueda);
            enviou = true;
        } else if (Nfe()->Status() == stIdle && enviou && modo == "ocioso") {
            _exit(kSaidaQueda);
        }
    };
    Nfe()->SetOnAntesDeAssinar(
        [modo](QByteArray& xml, const QString&, const QString&, const QString&, const QString&, const QString&) {
            if (modo == "offline" && xml.contains("<tpEmis>9</tpEmis>"))
                _exit(kSaidaQueda);
        });
    bool contingencia = false;
    Dm()->EmiteNFCePedido(7, contingencia);
    _exit(kSaidaSemQueda);
}

TEST_F(NFCeQueda, StoppedWhileSendingTheResendIssuesOneNote)
{
    const struct {
        const char* modo;
        QByteArray falhas; // while the child runs
        int autorizacoesNaQueda;
    } casos[] = {
        { "autorizacao", "", 0 },
        { "ocioso", "", 1 },
        // The answer lost and the query unanswered: the child went offline.
        { "offline", "[FecharProximas]\nNFeAutorizacao4=1\nNFeConsultaProtocolo4=1\n", 1 },
    };
    int ultimoNumero = 0;
    for (const auto& c : casos) {
        SCOPED_TRACE(c.modo);
        const int antes = Autorizacoes();
        sim.Falhas(c.falhas);
        ASSERT_NO_FATAL_FAILURE(FechaEPara(c.modo, ultimoNumero));
        ultimoNumero += 10;
        sim.Falhas("");
        EXPECT_EQ(Autorizacoes(), antes + c.autorizacoesNaQueda);
        // Restarted: pending, with the key that may be at the authority.
        EXPECT_TRUE(Dm()->VerificaNFCePendente());
        EXPECT_EQ(Coluna("CHAVE_NFE"), "");
        EXPECT_EQ(Coluna("CHAVE_NFE_ENVIO").size(), 44);
        EXPECT_DOUBLE_EQ(TotalA2(), 0.0);
        const QString numero = Coluna("NUMERO_DOC");
        EXPECT_EQ(numero.size(), 6);

        bool contingencia = true;
        ASSERT_TRUE(Dm()->EmiteNFCePedido(7, contingencia));
        EXPECT_FALSE(contingencia);
        EXPECT_EQ(Autorizacoes(), antes + 1);
        EXPECT_EQ(Coluna("CHAVE_NFE").size(), 44);
        EXPECT_EQ(Coluna("STATUS_NFE"), "100");
        EXPECT_EQ(Coluna("CHAVE_NFE_ENVIO"), "");
        EXPECT_EQ(Coluna("NUMERO_DOC"), numero);
        EXPECT_DOUBLE_EQ(TotalA2(), 20.0);
        ConfereAssinatura();
    }
}

// ---- Two terminals drawing numbers at once ---------------------------------------------------

// One terminal: fifty numbers of model 65 in homologation, written one a line beside the signal.
TEST(NFCeNumeroTerminal, SorteiaCinquentaNumeros)
{
    const QString banco = TTerminaisTeste::Banco();
    if (banco.isEmpty())
        GTEST_SKIP() << "run by TwoTerminalsNeverDrawTheSameNumber";
    auto conexao = OpenServerDatabase(banco);
    TGlobalTeste<TSQLConnection*> usaConexao(gConexao, conexao.get());
    gIDEmpresa = 1;
    TModuloTeste<TDmPelgrum> dm { DmPelgrum };
    dm.Instala(CriaDmPelgrum());
    QByteArray numeros;
    TTerminaisTeste::AguardaLargada();
    for (int i = 0; i < 50; ++i)
        numeros += QByteArray::number(DmPelgrum->RetornaNumNfe(QStringLiteral("65"), 2)) + '\n';
    QFile f(TTerminaisTeste::Sinal() + u'.' + TTerminaisTeste::Terminal());
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(numeros);
}

TEST(NFCeNumeroConcorrente, TwoTerminalsNeverDrawTheSameNumber)
{
    QString porque;
    ASSERT_TRUE(EnsureTestServer(&porque)) << porque.toStdString();
    const QString banco = NewServerDatabase(QStringLiteral("NFCE_NUMEROS.FDB"));
    const QString sinal = TestTempFolder() + QStringLiteral("/numeros.sinal");
    TTerminaisTeste terminais(banco, sinal);
    for (const char* t : { "A", "B" })
        ASSERT_NO_FATAL_FAILURE(terminais.Inicia(QStringLiteral("NFCeNumeroTerminal.*"), QLatin1String(t)));
    ASSERT_NO_FATAL_FAILURE(terminais.Larga());
    ASSERT_NO_FATAL_FAILURE(terminais.Aguarda(120000));
    QList<int> todos;
    for (const char* t : { "A", "B" }) {
        QFile f(sinal + u'.' + QLatin1String(t));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << t;
        for (const QByteArray& linha : f.readAll().split('\n'))
            if (!linha.isEmpty())
                todos << linha.toInt();
    }
    std::sort(todos.begin(), todos.end());
    QList<int> esperados;
    for (int i = 1; i <= 100; ++i)
        esperados << i;
    EXPECT_EQ(todos, esperados);
}

} // namespace
