// The main data module's SAT road: the component's set-up from the configuration, the CF-e of a
// stored order, and a closed order issued on the simulated device and stored.
#include "app/uModulosDados.h"
#include "core/uDmFsc.h"
#include "fiscal/sat/FscSAT.h"
#include "fiscal/sat/FscSATExtratoESCPOS.h"
#include "fiscal/sat/FscSATExtratoFortesFr.h"
#include "fiscal/sat/dfeCFeW.h"
#include "printing/FscPosPrinter.h"
#include "tests/support/CheckoutTeste.h"
#include "tests/support/GlobalTeste.h"
#include "tests/support/SatSimTeste.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <algorithm>

using namespace satteste;

namespace {

QByteArray LerArquivo(const QString& nome)
{
    // A file that cannot be opened gives an empty array, so a missing file shows up as a failed
    // comparison in the test that expected content.
    QFile f(nome);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Common ground for the tests: the base prepares the database, SetUp adds the company, the
// products and the SAT settings, and a test then builds order 7 with Pedido, Insere and Pagamento.
// Gerar turns those rows into the CF-e held by the component.
class SatPedido : public CheckoutProdutosTeste {
protected:
    void SetUp() override
    {
        CheckoutProdutosTeste::SetUp();
        // The table starts empty because one test counts its rows without naming a key.
        Executa("delete from NFE_XML");
        // The values matter to the set-up cases: CRT 0 stands for Simples Nacional, and
        // RATEIO_ISSQN S for a shared ISSQN. The phone and the site together make the line printed
        // on the extract.
        Executa("insert into EMPRESA (ID, RAZAO_SOCIAL, CNPJ_CPF, INSCRICAO_RG, INSC_MUNIC, CRT, CRT_ISSQN, "
                "RATEIO_ISSQN, TELEFONE, SITE) values (1, 'LOJA TESTE', '44555666000199', '111222333444', '12345', 0, "
                "0, 'S', '1133334444', 'www.loja.example')");
        Executa("insert into DADOS_TECNICOS (ID, EMPRESA, CNPJ, SWH_ASSINATURA) values (1, 'SOFTWARE HOUSE', "
                "'11222333000181', 'ASSINATURA-AC-TESTE')");
        // Products: a packet, a bottle and fuel.
        Executa("insert into PRODUTOS (ID, DESCRICAO, UNIDADE, CODIGO_NCM, COMBUSTIVEL) values (1, 'CAFE', 'PCT', "
                "'09012100', 'N')");
        Executa("insert into PRODUTOS (ID, DESCRICAO, UNIDADE, CODIGO_NCM, COMBUSTIVEL) values (2, 'AGUA', 'UN', "
                "'22011000', 'N')");
        Executa("insert into PRODUTOS (ID, DESCRICAO, UNIDADE, CODIGO_NCM, COMBUSTIVEL) values (3, 'GASOLINA', 'L', "
                "'27101259', 'S')");
        // The fiscal module must be installed before the next lines, which write through the
        // global DmFsc.
        FFsc.Instala(CriaDmFsc());
        DmFsc->sCodAtivacao = QString::fromLatin1(kCodigoAtivacao);
        DmFsc->sSwHAssinatura = QString::fromLatin1(kSignAC);
        TDmPelgrum* dm = Dm();
        dm->PAFECF->gNomeOperador = QStringLiteral("MARIA");
        // 1 selects homologation and 0 would select production, as the set-up cases show.
        dm->sAMBIENTE_SAT = 1;
        dm->sSAT_VERSAO = QStringLiteral("0.07");
        dm->sSAT_UTF8 = QStringLiteral("S");
        dm->sSAT_PAG_CODIGO = 65001;
        dm->sNOME_DLL_SAT = SimuladorLib();
        dm->sSALVAR_CFES = QStringLiteral("S");
    }

    void TearDown() override
    {
        // Taken down in the reverse order of SetUp: the fiscal module goes first, the base last.
        FFsc.Libera();
        CheckoutProdutosTeste::TearDown();
    }

    TFscSAT* Sat() { return DmFsc->FscSAT1; }
    dfeCFe::TCFe& CFe() { return *DmFsc->FscSAT1->CFe(); }

    // Order 7 of the consumer given, with no items or payments yet.
    void Pedido(const QString& cnpjcpf = QString())
    {
        // The order always has number 7, so a test that builds it in a loop deletes the old row
        // first. VALOR_CARGA_TRIB ends up in vCFeLei12741 and NUMDAV in the name of the answer
        // file.
        Executa(QStringLiteral("insert into PEDIDO (ID, PEDIDO_NUM, IDCLIENTE, ID_VENDEDOR, ID_CLASSIFICACAO, "
                               "IDEMPRESA, CONFIRMADA, CANCELADO, CAIXA, CNPJCPF, VALOR_CARGA_TRIB, NUMDAV, "
                               "DATA_ENTREGA) values (7, '0000000007', 1, 2, 11, 1, 'N', 'N', '001', '%1', 3.1, "
                               "'0000000012', '2026-12-10')")
                    .arg(cnpjcpf));
    }

    // The defaults make a consistent item: 1 x 10.00 with 18% of ICMS (1.80), 0.65% of PIS (0.065,
    // stored as 0.07) and 3% of COFINS (0.30). A test sets Id and whatever else it is about.
    struct Item {
        int Id = 0;
        int Produto = 1;
        const char* Cancelado = "N";
        double Quantidade = 1, Valor = 10, Desconto = 0, Acrescimo = 0;
        const char* CST = "000";
        double Aliq = 18, ValorICMS = 1.8;
        const char* CSTPis = "01";
        double BasePis = 10, AliqPis = 0.65, ValorPis = 0.07;
        const char* CSTCofins = "01";
        double BaseCofins = 10, AliqCofins = 3, ValorCofins = 0.3;
        int Abastecimento = 0;
    };
    void Insere(const Item& i)
    {
        // Each arg call fills the lowest marker still open, so the calls must stay in the order of
        // the numbers. A repeated marker is filled at once in each place: %1 is both ID and
        // NUM_ITEM, and %2 is also part of the description. VALOR_TOTAL is stored as 0, so amounts
        // come from quantity and price.
        Executa(QStringLiteral("insert into PEDIDO_ITENS (ID, IDPEDIDO, IDPRODUTO, DESCRICAO, QUANTIDADE, VALOR, "
                               "DESCONTO, ACRESCIMO, VALOR_TOTAL, CANCELADO, NUM_ITEM, CST, CFOP, ALIQ_ICMS, "
                               "VALOR_ICMS, CST_PIS, BASE_PIS, ALIQ_PIS, VALOR_PIS, CST_COFINS, BASE_COFINS, "
                               "ALIQ_COFINS, VALOR_COFINS, ID_ABASTECIMENTO) values (%1, 7, %2, 'PRODUTO %2', %3, %4, "
                               "%5, %6, 0, '%7', %1, '%8', '5102', %9, %10, '%11', %12, %13, %14, '%15', %16, %17, "
                               "%18, %19)")
                    .arg(i.Id)
                    .arg(i.Produto)
                    .arg(i.Quantidade)
                    .arg(i.Valor)
                    .arg(i.Desconto)
                    .arg(i.Acrescimo)
                    .arg(QLatin1String(i.Cancelado))
                    .arg(QLatin1String(i.CST))
                    .arg(i.Aliq)
                    .arg(i.ValorICMS)
                    .arg(QLatin1String(i.CSTPis))
                    .arg(i.BasePis)
                    .arg(i.AliqPis)
                    .arg(i.ValorPis)
                    .arg(QLatin1String(i.CSTCofins))
                    .arg(i.BaseCofins)
                    .arg(i.AliqCofins)
                    .arg(i.ValorCofins)
                    .arg(i.Abastecimento == 0 ? QStringLiteral("null") : QString::number(i.Abastecimento)));
    }
    // A null tef stores a database null and an empty one stores an empty text. The two are
    // different rows to the query, and the payment test covers both.
    void Pagamento(int id, int tipo, double valor, double troco = 0, const QString& tef = QString())
    {
        Executa(QStringLiteral("insert into PEDIDO_FORMAPAG (ID, IDPEDIDO, ID_FORMAPAG_CUPOM, TIPO_DOCUMENTO, VALOR, "
                               "TROCO, TIPO_TEF, CONFIRMADO, VINCULAR) values (%1, 7, 1, %2, %3, %4, %5, 'N', 'N')")
                    .arg(id)
                    .arg(tipo)
                    .arg(valor)
                    .arg(troco)
                    .arg(tef.isNull() ? QStringLiteral("null") : "'" + tef + "'"));
    }

    // The CF-e of order 7 under the regime given.
    bool Gerar(TdfeRegTrib regime = RTSimplesNacional)
    {
        // The set-up reads the regime from the company's row, so the regime asked for has to be
        // put in after it; the other way round it would be overwritten.
        Dm()->AjustaFscSAT();
        Sat()->Config()->Setemit_cRegTrib(regime);
        return Dm()->GerarSAT(7);
    }

    TModuloTeste<TDmFsc> FFsc { DmFsc };
};

// ---- Set-up ------------------------------------------------------------------------------

TEST_F(SatPedido, SetUpFromTheConfiguration)
{
    // A case has two steps: prepara changes the module's settings or the company's row before the
    // set-up runs, and confere looks at what reached the component.
    struct Caso {
        const char* nome;
        std::function<void(TDmPelgrum*)> prepara;
        std::function<void(TFscSAT*)> confere;
    };
    const Caso casos[] = {
        { "environment 0 is production", [](TDmPelgrum* d) { d->sAMBIENTE_SAT = 0; },
            [](TFscSAT* s) { EXPECT_EQ(s->Config()->ide_tpAmb(), taProducao); } },
        { "environment 1 is homologation", [](TDmPelgrum* d) { d->sAMBIENTE_SAT = 1; },
            [](TFscSAT* s) { EXPECT_EQ(s->Config()->ide_tpAmb(), taHomologacao); } },
        { "environment 2 is homologation", [](TDmPelgrum* d) { d->sAMBIENTE_SAT = 2; },
            [](TFscSAT* s) { EXPECT_EQ(s->Config()->ide_tpAmb(), taHomologacao); } },
        { "CRT 0 is Simples Nacional", [](TDmPelgrum*) {},
            [](TFscSAT* s) { EXPECT_EQ(s->Config()->emit_cRegTrib(), RTSimplesNacional); } },
        { "CRT 1 is the normal regime", [](TDmPelgrum*) { gConexao->ExecuteDirect("update EMPRESA set CRT = 1"); },
            [](TFscSAT* s) { EXPECT_EQ(s->Config()->emit_cRegTrib(), RTRegimeNormal); } },
        { "CRT 2 is the normal regime", [](TDmPelgrum*) { gConexao->ExecuteDirect("update EMPRESA set CRT = 2"); },
            [](TFscSAT* s) { EXPECT_EQ(s->Config()->emit_cRegTrib(), RTRegimeNormal); } },
        { "version with a comma", [](TDmPelgrum* d) { d->sSAT_VERSAO = QStringLiteral("0,07"); },
            [](TFscSAT* s) { EXPECT_DOUBLE_EQ(s->Config()->infCFe_versaoDadosEnt(), 0.07); } },
        { "version with a point and blanks", [](TDmPelgrum* d) { d->sSAT_VERSAO = QStringLiteral(" 0.08 "); },
            [](TFscSAT* s) { EXPECT_DOUBLE_EQ(s->Config()->infCFe_versaoDadosEnt(), 0.08); } },
        { "not UTF-8 keeps 1252",
            [](TDmPelgrum* d) {
                // Outside UTF-8 the page is passed on as configured, here 1252.
                d->sSAT_UTF8 = QStringLiteral("N");
                d->sSAT_PAG_CODIGO = 1252;
            },
            [](TFscSAT* s) { EXPECT_EQ(s->Config()->PaginaDeCodigo(), 1252); } },
        { "not UTF-8 with 65001 gives 0",
            [](TDmPelgrum* d) {
                // 65001 is the UTF-8 page, which contradicts the N above it. The set-up gives 0 in
                // that case and not the configured page.
                d->sSAT_UTF8 = QStringLiteral("N");
                d->sSAT_PAG_CODIGO = 65001;
            },
            [](TFscSAT* s) { EXPECT_EQ(s->Config()->PaginaDeCodigo(), 0); } },
        { "UTF-8 gives 65001",
            [](TDmPelgrum* d) {
                // The UTF-8 setting wins over the page: 1252 is configured, yet 65001 is what
                // reaches the component.
                d->sSAT_UTF8 = QStringLiteral("S");
                d->sSAT_PAG_CODIGO = 1252;
            },
            [](TFscSAT* s) { EXPECT_EQ(s->Config()->PaginaDeCodigo(), 65001); } },
        { "shared ISSQN S is yes", [](TDmPelgrum*) {},
            [](TFscSAT* s) { EXPECT_EQ(s->Config()->emit_indRatISSQN(), irSim); } },
        { "shared ISSQN N is no", [](TDmPelgrum*) { gConexao->ExecuteDirect("update EMPRESA set RATEIO_ISSQN = 'N'"); },
            [](TFscSAT* s) { EXPECT_EQ(s->Config()->emit_indRatISSQN(), irNao); } },
        { "ISSQN regime ordinal", [](TDmPelgrum*) { gConexao->ExecuteDirect("update EMPRESA set CRT_ISSQN = 4"); },
            [](TFscSAT* s) { EXPECT_EQ(s->Config()->emit_cRegTribISSQN(), RTISSMEI); } },
        { "month folders and no cancellation files",
            [](TDmPelgrum* d) {
                // The two settings are turned the opposite way from the starting values in the
                // loop below, so a set-up that ignored them would be noticed.
                d->sSAT_SEPARAR_MES = QStringLiteral("S");
                d->sSALVAR_CEF_CANC = QStringLiteral("N");
            },
            [](TFscSAT* s) {
                EXPECT_TRUE(s->ConfigArquivos()->SepararPorMes());
                EXPECT_FALSE(s->ConfigArquivos()->SalvarCFeCanc());
                EXPECT_TRUE(s->ConfigArquivos()->SalvarCFe());
                EXPECT_FALSE(s->ConfigArquivos()->SepararPorCNPJ());
            } },
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        // Puts back the company's row, as the lines below do for the module's fields, since a case
        // may change either; otherwise CRT 2 would still hold in the next case.
        Executa("update EMPRESA set CRT = 0, RATEIO_ISSQN = 'S', CRT_ISSQN = 0");
        TDmPelgrum* dm = Dm();
        dm->sAMBIENTE_SAT = 1;
        dm->sSAT_VERSAO = QStringLiteral("0.07");
        dm->sSAT_UTF8 = QStringLiteral("S");
        dm->sSAT_PAG_CODIGO = 65001;
        dm->sSAT_SEPARAR_MES = QStringLiteral("N");
        dm->sSALVAR_CEF_CANC = QStringLiteral("S");
        c.prepara(dm);
        Dm()->AjustaFscSAT();
        c.confere(Sat());
        // A second run gives the same.
        Dm()->AjustaFscSAT();
        // Running the set-up again must not pile up or flip anything.
        c.confere(Sat());
    }
    // The identification and the issuer as stored; the folders under the program's folder.
    TFscSATConfig* cfg = Sat()->Config();
    // The loop has left the component as the last case set it. The fields checked here are ones
    // that no case touches.
    EXPECT_EQ(cfg->ide_numeroCaixa(), 1);
    EXPECT_EQ(cfg->ide_CNPJ(), "11222333000181");
    EXPECT_EQ(cfg->emit_CNPJ(), "44555666000199");
    EXPECT_EQ(cfg->emit_IE(), "111222333444");
    EXPECT_EQ(cfg->emit_IM(), "12345");
    EXPECT_EQ(Sat()->Modelo(), satDinamico_stdcall);
    EXPECT_EQ(Sat()->NomeDLL(), SimuladorLib());
    // The set-up creates the folders itself, under the test's own folder.
    for (const char* pasta : { "SAT/CFeVenda", "SAT/CFeCanc", "SAT/Envio" })
        EXPECT_TRUE(QDir(FPasta.filePath(pasta)).exists()) << pasta;
    EXPECT_EQ(Sat()->ConfigArquivos()->PastaCFeVenda(), FPasta.filePath("SAT/CFeVenda"));
    EXPECT_EQ(Sat()->ConfigArquivos()->PastaEnvio(), FPasta.filePath("SAT/Envio"));
}

TEST_F(SatPedido, NumbersThatAreNoNumbersStopTheSetUpAtTheirStep)
{
    TDmPelgrum* dm = Dm();
    // The steps run in a fixed order, and this text breaks the one that turns the version into a
    // number. The issuer was already in place by then, while the choice to save sales comes later
    // and stays false in spite of the S.
    dm->sSAT_VERSAO = QStringLiteral("versao");
    dm->sSALVAR_CFES = QStringLiteral("S");
    EXPECT_THROW(dm->AjustaFscSAT(), EConvertError);
    // Steps before the version ran, those after it did not.
    EXPECT_EQ(Sat()->Config()->emit_CNPJ(), "44555666000199");
    EXPECT_FALSE(Sat()->ConfigArquivos()->SalvarCFe());

    EXPECT_EQ(Sat()->Config()->ide_numeroCaixa(), 1);

    dm->sSAT_VERSAO = QStringLiteral("0.07");
    dm->sPATH_ARQ_LOG_SAT = FPasta.filePath("sat.log");
    dm->sAMBIENTE_SAT = 0;
    // A till name such as CX1 is no number either. The log path is set before that step and so is
    // in place, whereas the environment comes after it: 0 would have given production, but
    // homologation still stands.
    dm->PAFECF->gCaixa = QStringLiteral("CX1");
    EXPECT_THROW(dm->AjustaFscSAT(), EConvertError);
    EXPECT_EQ(Sat()->ArqLOG(), FPasta.filePath("sat.log"));
    EXPECT_EQ(Sat()->Config()->ide_tpAmb(), taHomologacao);
}

TEST_F(SatPedido, NetworkSettingsGoIntoTheComponentsNetwork)
{
    TDmPelgrum* dm = Dm();
    dm->sSAT_TIPO_REDE = 1;
    dm->sSAT_WIFI_SSID = QStringLiteral("LOJA");
    dm->sSAT_WIFI_SEG = 3;
    dm->sSAT_WIFI_SENHA = QStringLiteral("chave");
    // 258 has 2 as its low byte, which selects the fixed address, lanIPFIX.
    dm->sSAT_PROTOCOLO_REDE = 2 + 256; // the low byte counts
    dm->sIPFIX_IP = QStringLiteral("10.0.0.7");
    dm->sIPFIX_MASK = QStringLiteral("255.0.0.0");
    dm->sIPFIX_GATEWAY = QStringLiteral("10.0.0.1");
    dm->sIPFIX_DNS1 = QStringLiteral("10.0.0.2");
    dm->sIPFIX_DNS2 = QStringLiteral("10.0.0.3");
    dm->sSAT_REDE_PROXY = 1;
    dm->sSAT_REDE_IP = QStringLiteral("10.0.0.9");
    dm->sSAT_REDE_PORTA = 3128;
    dm->ConfiguraRedeSAT();
    const dfeRede::TRede& r = *Sat()->Rede();
    EXPECT_EQ(r.tipoInter, dfeRede::infWIFI);
    EXPECT_EQ(r.SSID, "LOJA");
    EXPECT_EQ(r.seg, dfeRede::segWPA2);
    EXPECT_EQ(r.codigo, "chave");
    EXPECT_EQ(r.tipoLan, dfeRede::lanIPFIX);
    // The five addresses all differ, so two settings swapped on the way would show.
    EXPECT_EQ(QStringList({ r.lanIP, r.lanMask, r.lanGW, r.lanDNS1, r.lanDNS2 }),
        QStringList({ "10.0.0.7", "255.0.0.0", "10.0.0.1", "10.0.0.2", "10.0.0.3" }));
    EXPECT_EQ(r.proxy, 1);
    EXPECT_EQ(r.proxy_ip, "10.0.0.9");
    EXPECT_EQ(r.proxy_porta, 3128);
    // A number the enumeration does not hold leaves the setting as it was.
    dm->sSAT_WIFI_SEG = 9;
    dm->ConfiguraRedeSAT();
    EXPECT_EQ(Sat()->Rede()->seg, dfeRede::segWPA2);
}

TEST_F(SatPedido, ExtractRoadSiteAndLogo)
{
    TDmPelgrum* dm = Dm();
    // Loads the company's row, from which the site line takes the phone and the address.
    dm->Dados_Empresa(1);
    struct Caso {
        int impressora;
        bool escpos;
    };
    // Only 1 leads to the receipt printer among these cases; 0 and 2 both go to the report.
    for (const Caso c : { Caso { 1, true }, Caso { 0, false }, Caso { 2, false } }) {
        SCOPED_TRACE(c.impressora);
        dm->sSAT_IMPRESSORA = c.impressora;
        dm->PrepararImpressao();
        TFscSATExtratoClass* esperado = c.escpos ? DmFsc->FscSATExtratoESCPOS1 : DmFsc->FscSATExtratoFortes1;
        EXPECT_EQ(Sat()->Extrato(), esperado);
        // The link goes both ways: the component knows its extract and the extract knows the
        // component it prints for.
        EXPECT_EQ(esperado->FscSAT(), Sat());
        EXPECT_EQ(esperado->Site, "Fone:1133334444 - www.loja.example");
        EXPECT_TRUE(esperado->PictureLogo().isNull()); // no logo file
    }

    // The receipt printer's settings and the report's.
    dm->sSAT_IMPRESSORA = 1;
    // Stored numbers become enumeration values: model 2 is ppEscBematech and page 6 is pc1252. The
    // line spacing of 261 is again cut to its low byte, 5.
    dm->sSAT_POS_MODELO = 2;
    dm->sSAT_POS_PAGCODIGO = 6;
    dm->sSAT_POS_PORTA = FPasta.filePath("extrato.prn");
    dm->sSAT_POS_COLUNAS = 42;
    dm->sSAT_POS_LINHAS = 3;
    dm->sSAT_POS_ESPACO = 256 + 5;
    dm->sSAT_QRCODE = QStringLiteral("S");
    dm->sSAT_IMPUMALINHA = QStringLiteral("N");
    dm->PrepararImpressao();
    TFscPosPrinter* pos = DmFsc->FscPosPrinter1;
    EXPECT_EQ(pos->Modelo(), ppEscBematech);
    EXPECT_EQ(pos->PaginaDeCodigo(), pc1252);
    EXPECT_EQ(pos->Porta(), FPasta.filePath("extrato.prn"));
    EXPECT_EQ(pos->ColunasFonteNormal(), 42);
    EXPECT_EQ(pos->LinhasEntreCupons(), 3);
    EXPECT_EQ(pos->EspacoEntreLinhas(), 5);
    // The module holds the extract by its base type, so the cast is needed to reach the fields
    // that only the receipt version has.
    auto* escpos = static_cast<TFscSATExtratoESCPOS*>(DmFsc->FscSATExtratoESCPOS1);
    EXPECT_TRUE(escpos->ImprimeQRCode);
    EXPECT_FALSE(escpos->ImprimeEmUmaLinha);

    dm->sSAT_IMPRESSORA = 0;
    // The width and the four margins have different values so that a margin put in another's place
    // is caught.
    dm->sSAT_IMP_LARGURA = 280;
    dm->sSAT_IMP_TOPO = 1;
    dm->sSAT_IMP_FUNDO = 2;
    dm->sSAT_IMP_ESQUERDA = 3;
    dm->sSAT_IMP_DIREITA = 4;
    dm->sSAT_IMP_PREVIEW = QStringLiteral("S");
    dm->sSAT_QRCODE = QStringLiteral("N");
    // The logo, its name in another letter case.
    ASSERT_TRUE(QDir(FPasta.path()).mkpath("IMAGENS"));
    // The picture is wider than tall, so the size checked at the end would reveal swapped sides or
    // some other picture.
    QImage logo(4, 3, QImage::Format_RGB32);
    logo.fill(Qt::red);
    ASSERT_TRUE(logo.save(FPasta.filePath("IMAGENS/logo_sat.JPG"), "JPG"));
    dm->PrepararImpressao();
    auto* fortes = static_cast<TFscSATExtratoFortes*>(DmFsc->FscSATExtratoFortes1);
    EXPECT_EQ(fortes->LarguraBobina, 280);
    EXPECT_EQ(
        QList<int>({ fortes->Margens.Topo, fortes->Margens.Fundo, fortes->Margens.Esquerda, fortes->Margens.Direita }),
        QList<int>({ 1, 2, 3, 4 }));
    EXPECT_TRUE(fortes->MostrarPreview);
    EXPECT_FALSE(fortes->ImprimeQRCode);
    EXPECT_EQ(fortes->PictureLogo().size(), QSize(4, 3));
}

TEST_F(SatPedido, ANewConfigurationFeedsTheExtractPastTheBlade)
{
    // The company's row was made without receipt-printer settings.
    TDmPelgrum* dm = Dm();
    // The test never sets a number of lines: the 5 comes in when the configuration row is loaded,
    // and the next steps follow it to the printer.
    ASSERT_TRUE(dm->Dados_Config(1));
    dm->CarregaDadosEmpresa();
    EXPECT_EQ(dm->sSAT_POS_LINHAS, 5);
    dm->sSAT_IMPRESSORA = 1;
    dm->PrepararImpressao();
    EXPECT_EQ(DmFsc->FscPosPrinter1->LinhasEntreCupons(), 5);
}

TEST_F(SatPedido, CertificateFileGoesToTheDeviceWithItsLinesEndingInCrLf)
{
    Dispositivo dev;
    TDmPelgrum* dm = Dm();
    dm->AjustaFscSAT();
    // The device must be ready and activated before it takes a certificate.
    Sat()->SetInicializado(true);
    Sat()->AtivarSAT(1, kCNPJEmitente, 35);
    QStringList comandos;
    // The hook is put in place after activation, so the list starts empty and holds what later
    // commands log. Setting tratado marks the line as dealt with.
    Sat()->OnGravarLog = [&comandos](const QString& linha, bool& tratado) {
        comandos << linha;
        tratado = true;
    };
    // No file named, or one that is not there: nothing is sent.
    for (const QString& nome : { QString(), FPasta.filePath("falta.pem") }) {
        // The path is kept in the configuration row, so a change takes effect once Dados_Config
        // has read the row again.
        Executa(QStringLiteral("update CONFIG set NFE_PATH_CERTF = '%1' where ID_EMPRESA = 1").arg(nome));
        dm->Dados_Config(1);
        dm->ComunicaCertificado();
        EXPECT_TRUE(comandos.isEmpty()) << comandos.join('\n').toStdString();
    }
    // The file has plain line feeds and no line break at its end. The command must carry CR LF
    // after each line, the last one included.
    EscreveArquivo("cert.pem", "-----BEGIN CERTIFICATE-----\nMIIB\n-----END CERTIFICATE-----");
    Executa(QStringLiteral("update CONFIG set NFE_PATH_CERTF = '%1' where ID_EMPRESA = 1")
                .arg(FPasta.filePath("cert.pem")));
    dm->Dados_Config(1);
    dm->ComunicaCertificado();
    ASSERT_FALSE(comandos.isEmpty());
    EXPECT_TRUE(comandos[0].endsWith("Comando: ComunicarCertificadoICPBRASIL( -----BEGIN CERTIFICATE-----\r\nMIIB\r\n"
                                     "-----END CERTIFICATE-----\r\n )"))
        << comandos[0].toStdString();
    EXPECT_EQ(Sat()->Resposta().codigoDeRetorno(), 5000);
}

// ---- The CF-e of an order ------------------------------------------------------------------

TEST_F(SatPedido, ConsumerIdentification)
{
    struct Caso {
        const char* coluna;
        const char* CNPJCPF;
        const char* xNome;
    };
    // Blanks alone and a CPF of one repeated digit count as no consumer: the number is left empty
    // and a standing name is put in. A real number passes exactly as typed, leading blank and
    // punctuation included, and then no name is given.
    const Caso casos[] = {
        { "", "", "CONSUMIDOR NÃO INFORMADO" },
        { "   ", "", "CONSUMIDOR NÃO INFORMADO" },
        { "11111111111", "", "CONSUMIDOR NÃO INFORMADO" },
        { " 123.456.789-09", " 123.456.789-09", "" },
        { "12345678909", "12345678909", "" },
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.coluna);
        Executa("delete from PEDIDO");
        Pedido(QString::fromUtf8(c.coluna));
        // The order has neither items nor payments here, and the CF-e is still built.
        ASSERT_TRUE(Gerar());
        EXPECT_EQ(CFe().Dest.CNPJCPF, QString::fromUtf8(c.CNPJCPF));
        EXPECT_EQ(CFe().Dest.xNome, QString::fromUtf8(c.xNome));
    }
    // No order, no CF-e and no message.
    EXPECT_FALSE(Dm()->GerarSAT(99));
}

TEST_F(SatPedido, IcmsCodeByRegime)
{
    struct Caso {
        const char* CST;
        TdfeCSTIcms normal;
        TdfeCSOSNIcms simples;
        const char* grupoSimples; // the ICMS group the writer gives under Simples Nacional
    };
    // The first digit is the origin and the last two the code. Under Simples Nacional 00 becomes
    // 102, 40 and 41 become 400, 60 becomes 500, and the other known codes 900. The writer puts
    // 102, 400 and 500 in the same ICMSSN102 group, and only 900 carries the rate. Code 99 matches
    // nothing and leaves an empty ICMS group.
    const Caso casos[] = {
        { "000", cst00, csosn102, "<ICMSSN102><Orig>0</Orig><CSOSN>102</CSOSN></ICMSSN102>" },
        { "010", cst10, csosn900, "<ICMSSN900><Orig>0</Orig><CSOSN>900</CSOSN><pICMS>18.00</pICMS></ICMSSN900>" },
        { "020", cst20, csosn900, "<ICMSSN900>" },
        { "030", cst30, csosn900, "<ICMSSN900>" },
        { "040", cst40, csosn400, "<ICMSSN102><Orig>0</Orig><CSOSN>400</CSOSN></ICMSSN102>" },
        { "041", cst41, csosn400, "<ICMSSN102><Orig>0</Orig><CSOSN>400</CSOSN></ICMSSN102>" },
        { "045", cst45, csosn900, "<ICMSSN900>" },
        { "050", cst50, csosn900, "<ICMSSN900>" },
        { "051", cst51, csosn900, "<ICMSSN900>" },
        { "060", cst60, csosn500, "<ICMSSN102><Orig>0</Orig><CSOSN>500</CSOSN></ICMSSN102>" },
        { "070", cst70, csosn900, "<ICMSSN900>" },
        { "080", cst80, csosn900, "<ICMSSN900>" },
        { "081", cst81, csosn900, "<ICMSSN900>" },
        { "090", cst90, csosn900, "<ICMSSN900>" },
        { "099", cst00, csosnVazio, "<ICMS></ICMS>" }, // unset: the model's defaults
        { "199", cst00, csosnVazio, "<ICMS></ICMS>" },
    };
    Pedido();
    Pagamento(1, 0, 10);
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.CST);
        Executa("delete from PEDIDO_ITENS");
        Item i;
        i.Id = 1;
        i.CST = c.CST;
        Insere(i);
        // The same row is read under both regimes. The normal one goes first because the text
        // written below is that of the last document built, under Simples Nacional.
        ASSERT_TRUE(Gerar(RTRegimeNormal));
        EXPECT_EQ(CFe().Det.Items(0).Imposto.ICMS.CST, c.normal);
        ASSERT_TRUE(Gerar(RTSimplesNacional));
        EXPECT_EQ(CFe().Det.Items(0).Imposto.ICMS.CSOSN, c.simples);
        const QByteArray xml = CFe().GerarXML(true);
        EXPECT_TRUE(xml.contains(c.grupoSimples)) << xml.toStdString();
    }
}

TEST_F(SatPedido, ItemCodeThatIsNoNumberStopsWithItsMessage)
{
    Pedido();
    Item i;
    i.Id = 1;
    // Taking away the origin digit leaves nothing to convert, hence the empty quotes in the
    // message. The error is shown to the user and GerarSAT answers false, so it does not reach the
    // caller as an exception.
    i.CST = "0";
    Insere(i);
    FDialogos.Expect(mtCustom, "'' is not a valid integer value");
    EXPECT_FALSE(Gerar());
}

TEST_F(SatPedido, ItemsProductsAndTheirTaxes)
{
    Pedido();
    Item a;
    a.Id = 1;
    a.Quantidade = 2.5;
    a.Valor = 3.99;
    a.Desconto = 0.5;
    a.Acrescimo = 0.25;
    // PIS and COFINS are treated differently for a negative amount: the PIS group is filled with
    // it, while the COFINS group is left out as a whole, so its base reads 0 as well.
    a.CSTPis = "07";
    a.ValorPis = -0.10; // a negative PIS counts
    a.ValorCofins = -0.10; // a negative COFINS does not
    Insere(a);
    Item cancelado;
    cancelado.Id = 2;
    cancelado.Produto = 2;
    cancelado.Cancelado = "S";
    Insere(cancelado);
    Item b;
    b.Id = 3;
    b.Produto = 2;
    b.CSTPis = "8";
    // The code is found from the digits in the text: 8 becomes 08 and 7. becomes 07.
    b.CSTCofins = "7.";
    Insere(b);
    Item c;
    c.Id = 4;
    c.Produto = 2;
    c.CSTPis = "57";
    c.CSTCofins = "";
    Insere(c);
    Pagamento(1, 0, 100);
    ASSERT_TRUE(Gerar());

    const dfeCFe::TDetCollection& det = CFe().Det;
    // The cancelled row is left out, so four rows give three items.
    ASSERT_EQ(det.Count(), 3);
    // Numbered 1..3 though the rows are 1, 3 and 4.
    EXPECT_EQ(QList<int>({ det.Items(0).nItem, det.Items(1).nItem, det.Items(2).nItem }), QList<int>({ 1, 2, 3 }));
    const dfeCFe::TProd& p = det.Items(0).Prod;
    EXPECT_EQ(p.cProd, "1");
    EXPECT_EQ(p.xProd, "PRODUTO 1");
    EXPECT_EQ(p.NCM, "09012100");
    EXPECT_EQ(p.uCom, "PCT");
    EXPECT_EQ(p.CFOP, "5102");
    EXPECT_EQ(p.qCom, Currency(2.5));
    EXPECT_DOUBLE_EQ(p.vUnCom, 3.99);
    EXPECT_EQ(p.vDesc, Currency(0.5));
    EXPECT_EQ(p.vOutro, Currency(0.25));
    // 2,5 x 3,99 = 9,975, which the till charges 9,97: not fuel, yet cut by the device as the till
    // cut it. A whole number of cents (1 x 10,00 below) keeps the rounding rule.
    EXPECT_FALSE(p.EhCombustivel);
    // Truncado and EhCombustivel are separate: this item is cut because 9.975 is not a whole
    // number of cents, yet its price is still written with two decimals.
    EXPECT_TRUE(p.Truncado);
    EXPECT_FALSE(det.Items(1).Prod.EhCombustivel);
    EXPECT_FALSE(det.Items(1).Prod.Truncado);
    const QByteArray xml = CFe().GerarXML(true);
    EXPECT_TRUE(xml.contains("<qCom>2.5000</qCom><vUnCom>3.99</vUnCom><indRegra>T</indRegra>")) << xml.toStdString();
    EXPECT_EQ(det.Items(0).Imposto.ICMS.pICMS, Currency(18));
    EXPECT_EQ(det.Items(0).Imposto.ICMS.vICMS, Currency(1.8));
    EXPECT_EQ(det.Items(0).Imposto.PIS.CST, pis07);
    EXPECT_EQ(det.Items(0).Imposto.PIS.vPIS, Currency(-0.1));
    EXPECT_EQ(det.Items(0).Imposto.COFINS.vCOFINS, Currency(0));
    EXPECT_EQ(det.Items(0).Imposto.COFINS.vBC, Currency(0));
    EXPECT_EQ(det.Items(1).Prod.uCom, "UN");
    EXPECT_EQ(det.Items(1).Imposto.PIS.CST, pis08);
    EXPECT_EQ(det.Items(1).Imposto.COFINS.CST, cof07); // only the digits count
    EXPECT_EQ(det.Items(1).Imposto.COFINS.vCOFINS, Currency(0.3));
    // 57 is no code: the values go in, the code stays at its default.
    EXPECT_EQ(det.Items(2).Imposto.PIS.CST, pis01);
    EXPECT_EQ(det.Items(2).Imposto.PIS.vBC, Currency(10));
    EXPECT_EQ(det.Items(2).Imposto.PIS.pPIS, Currency(0.65));
    EXPECT_EQ(det.Items(2).Imposto.PIS.vPIS, Currency(0.07));
    // No digits: nothing of the group is filled.
    EXPECT_EQ(det.Items(2).Imposto.COFINS.vCOFINS, Currency(0));
    // This is the VALOR_CARGA_TRIB of the order's row, not a sum over the items.
    EXPECT_EQ(CFe().Total.vCFeLei12741, Currency(3.1));
    // The item's own discount of 0.50 stays on the item and must not be counted again on the
    // subtotal.
    EXPECT_EQ(CFe().Total.DescAcrEntr.vDescSubtot, Currency(0));
}

// The order's own discount or surcharge goes on the subtotal, the items keeping theirs; both on one
// order (never from the closing window) go as their difference.
TEST_F(SatPedido, OrdersDiscountOrSurchargeGoesOnTheSubtotal)
{
    // With both on one order the larger side gets the difference: 3 and 1 give a discount of 2, 1
    // and 3 a surcharge of 2, and the other field stays 0.
    const struct {
        double desconto, acrescimo, vDescSubtot, vAcresSubtot;
    } casos[] = { { 2.5, 0, 2.5, 0 }, { 0, 1.25, 0, 1.25 }, { 3, 1, 2, 0 }, { 1, 3, 0, 2 }, { 0, 0, 0, 0 } };
    for (const auto& c : casos) {
        // Gives each case its own number in a failure message, such as 301 for a discount of 3
        // with a surcharge of 1.
        SCOPED_TRACE(c.desconto * 100 + c.acrescimo);
        Pedido();
        Executa(QStringLiteral("update PEDIDO set DESCONTO = %1, ACRESCIMO = %2 where ID = 7")
                    .arg(c.desconto)
                    .arg(c.acrescimo));
        Item i;
        i.Id = 1;
        i.Desconto = 0.5;
        Insere(i);
        Pagamento(1, 0, 50);
        ASSERT_TRUE(Gerar());
        EXPECT_EQ(CFe().Total.DescAcrEntr.vDescSubtot, Currency(c.vDescSubtot));
        EXPECT_EQ(CFe().Total.DescAcrEntr.vAcresSubtot, Currency(c.vAcresSubtot));
        EXPECT_EQ(CFe().Det.Items(0).Prod.vDesc, Currency(0.5));
        // The rows that refer to the order go before the order itself, and the next case uses the
        // same numbers again.
        for (const char* t : { "PEDIDO_FORMAPAG", "PEDIDO_ITENS", "PEDIDO" })
            Executa(QStringLiteral("delete from ") + QLatin1String(t));
    }
}

TEST_F(SatPedido, PaymentMeansAndChange)
{
    Pedido();
    Item i;
    i.Id = 1;
    Insere(i);
    // 50 was handed over and 7.50 given back. The entry must be 50 and not 42.50; the change
    // appears only in the additional text.
    Pagamento(1, 0, 50, 7.5);
    Pagamento(2, 1, 5);
    Pagamento(3, 2, 6, 0, QStringLiteral("DEBITO"));
    // A card row is credit when its text says CREDITO. Without a text, be it null or empty, it
    // counts as debit, the same as DEBITO.
    Pagamento(4, 2, 7, 0, QString()); // null
    Pagamento(11, 2, 7.5, 0, QStringLiteral("")); // empty
    Pagamento(5, 2, 8, 0, QStringLiteral("CREDITO"));
    Pagamento(6, 3, 1);
    Pagamento(7, 4, 2);
    Pagamento(8, 5, 3);
    Pagamento(9, 6, 4);
    Pagamento(10, 7, 9);
    ASSERT_TRUE(Gerar());
    // Pairs can be sorted, first by means and then by amount, which makes the comparison
    // independent of the order in which the rows come. Kinds 3, 4 and 5 all become store credit
    // and 6 becomes others, so the eleven rows give ten entries.
    QList<QPair<TdfeCodigoMP, double>> mps;
    for (int k = 0; k < CFe().Pagto.Count(); ++k)
        mps << qMakePair(CFe().Pagto.Items(k).cMP, CFe().Pagto.Items(k).vMP.ToDouble());
    // One entry per row (rows of one kind come in no set order); kind 7 gives no entry.
    std::sort(mps.begin(), mps.end());
    // Cash is the money handed over; the device makes the change of it.
    const QList<QPair<TdfeCodigoMP, double>> esperado { { mpDinheiro, 50 }, { mpCheque, 5 }, { mpCartaodeCredito, 8 },
        { mpCartaodeDebito, 6 }, { mpCartaodeDebito, 7 }, { mpCartaodeDebito, 7.5 }, { mpCreditoLoja, 1 },
        { mpCreditoLoja, 2 }, { mpCreditoLoja, 3 }, { mpOutros, 4 } };
    EXPECT_EQ(mps, esperado);
    EXPECT_EQ(CFe().InfAdic.infCpl, "Valor do troco: R$7,50\r\nOPERADOR: MARIA - Caixa: 001\r\n");

    // Without change only the operator line.
    Executa("update PEDIDO_FORMAPAG set TROCO = 0");
    // The document is built anew from the changed rows, and the additional text must not keep the
    // line from the previous run.
    ASSERT_TRUE(Gerar());
    EXPECT_EQ(CFe().InfAdic.infCpl, "OPERADOR: MARIA - Caixa: 001\r\n");
}

// Fuel at 5.899 x 10 L: 58.99 cut, never 59.00 from a price rounded to 5.90; the device takes
// the payment of 58.99 only when the item comes out at that.
TEST_F(SatPedido, FuelKeepsItsThreeDecimalPriceUpToTheDevice)
{
    Dispositivo dev;
    Pedido();
    Item fuel;
    fuel.Id = 1;
    fuel.Produto = 3;
    fuel.Quantidade = 10;
    fuel.Valor = 5.899;
    fuel.CST = "060";
    fuel.ValorPis = 0;
    fuel.ValorCofins = 0;
    Insere(fuel);
    // From a dispensing: fuel even when the product does not say so.
    Item bomba = fuel;
    bomba.Id = 2;
    bomba.Produto = 2;
    // The dispensing number alone makes this item fuel, since product 2 is plain water with
    // COMBUSTIVEL N.
    bomba.Abastecimento = 55;
    Insere(bomba);
    // Two items at 58.99 make 117.98. Prices rounded to 5.90 would make 118.00, and this payment
    // would fall 0.02 short.
    Pagamento(1, 0, 117.98);
    ASSERT_TRUE(Gerar());
    EXPECT_TRUE(CFe().Det.Items(0).Prod.EhCombustivel);
    EXPECT_TRUE(CFe().Det.Items(1).Prod.EhCombustivel);
    const QByteArray xml = CFe().GerarXML(true);
    EXPECT_TRUE(xml.contains("<qCom>10.0000</qCom><vUnCom>5.899</vUnCom><indRegra>T</indRegra>")) << xml.toStdString();

    Sat()->SetInicializado(true);
    Sat()->AtivarSAT(1, kCNPJEmitente, 35);
    // The first text is the software house's CNPJ with the issuer's joined to it. Starting from a
    // QByteArray makes the + a joining of texts.
    Sat()->AssociarAssinatura(QByteArray(kCNPJSoftwareHouse) + kCNPJEmitente, kSignAC);
    // The set-up already ran inside Gerar, so only the document is built again before it is sent.
    ASSERT_TRUE(Dm()->GerarSAT(7));
    Sat()->EnviarDadosVenda();
    ASSERT_EQ(Sat()->Resposta().codigoDeRetorno(), 6000) << Sat()->RespostaComando().toStdString();
    // vItem is not filled by GerarSAT from a stored amount; after the sending, the component's
    // document is the one the device returned.
    EXPECT_EQ(CFe().Det.Items(0).Prod.vItem, Currency(58.99));
    EXPECT_EQ(CFe().Total.vCFe, Currency(117.98));
}

TEST_F(SatPedido, AnswerFileOfTheOrder)
{
    Pedido(QStringLiteral("123.456.789-09"));
    // The file is written from the loaded company and order, so both are read first. They supply
    // the CNPJ and the order's number in the file name, the delivery date, and the CPF, which goes
    // out with its punctuation removed.
    Dm()->Dados_Empresa(1);
    Dm()->Dados_Pedido(7, 0);
    Dm()->GravaArquivoRetornoSAT(QStringLiteral("1000"), QStringLiteral("ok"));
    EXPECT_EQ(LerArquivo(FPasta.filePath("Retorno/44555666000199_0000000012.txt")),
        "0000000012|40|44555666000199|10/12/2026||1000|ok||||12345678909|\r\n");
}

TEST_F(SatPedido, StoredDocumentIsReplacedUnderItsKeyAndABadUpdateIsShown)
{
    Dm()->GravaArquivoXML("CFe1", "primeiro");
    // The second call under the same key writes over the first row, so the count stays at 1. The
    // accent checks that the text survives the way to the database and back.
    Dm()->GravaArquivoXML("CFe1", "segundo é");
    EXPECT_EQ(Valor("select count(*) from NFE_XML").toInt(), 1);
    EXPECT_EQ(Valor("select ARQUIVO_XML from NFE_XML where CHAVE_NFE = 'CFe1'").toString(), "segundo é");
    EXPECT_EQ(Valor("select USUARIO from NFE_XML").toString(), "MARIA");
    // A key longer than the column: the database refuses and the caller learns it.
    EXPECT_THROW(Dm()->GravaArquivoXML(QByteArray(101, '1'), "x"), EDatabaseError);

    // A key too long for the order: shown, nothing of the row changed, the caller goes on.
    Pedido();
    FDialogos.ExpectKind(mtCustom);
    // Here the refusal becomes a message on the screen, whereas GravaArquivoXML lets the exception
    // through. The session number would have fitted its column but stays null too: the row is
    // changed as a whole or not at all.
    Dm()->Grava_DadosSAT(7, QString(101, QLatin1Char('9')), 100, 123456);
    EXPECT_TRUE(Valor("select CHAVE_NFE from PEDIDO").isNull());
    EXPECT_TRUE(Valor("select NUMEROSESSAO from PEDIDO").isNull());
}

// ---- A closed order issued on the device and stored ---------------------------------------

TEST_F(SatPedido, ClosedOrderIssuedStoredSignedAndPrinted)
{
    Dispositivo dev;
    Pedido();
    Item a;
    a.Id = 1;
    a.Quantidade = 2;
    a.Valor = 3.99; // 7.98
    Insere(a);
    Item cancelado;
    cancelado.Id = 2;
    cancelado.Produto = 2;
    cancelado.Cancelado = "S";
    Insere(cancelado);
    Item b;
    b.Id = 3;
    b.Produto = 2;
    b.Quantidade = 3;
    b.Valor = 2.5; // 7.50
    b.CST = "060";
    Insere(b);
    // The sale is 2 x 3.99 = 7.98 plus 3 x 2.50 = 7.50, the cancelled row adding nothing.
    Pagamento(1, 0, 20, 4.52); // 20.00 handed over for 15.48: 4.52 change
    // The rows as the sale screen leaves them: each signed.
    TDmPelgrum* dm = Dm();
    // The flag is raised just for this loop and lowered after it, before the sale is issued.
    dm->xAtMD5 = true;
    // Each dataset goes with the function that opens it, so the order, its items and its payments
    // pass through the same steps.
    for (auto [cds, abre] :
        { std::pair<TClientDataSet*, std::function<bool()>> { dm->CdsPedidos, [dm] { return dm->Dados_Pedido(7, 0); } },
            { dm->CdsPedidoItens, [dm] { return dm->Dados_PedidoItens(7); } },
            { dm->CdsPedidoFP, [dm] { return dm->Dados_PedidoFP(7, false); } } }) {
        ASSERT_TRUE(abre());
        for (cds->First(); !cds->Eof(); cds->Next()) {
            cds->Edit();
            // The x is only a placeholder that makes the row count as changed. Saving has to put a
            // real signature in its place, because the checks at the end of the test accept these
            // rows.
            cds->FieldByName("MD5REGISTRO")->SetAsString("x");
            ASSERT_TRUE(GravaAlteracoes(cds));
        }
    }
    dm->xAtMD5 = false;

    // The sale screen's opening and closing.
    dm->sSAT_IMPRESSORA = 1;
    dm->sSAT_POS_MODELO = 1;
    dm->sSAT_POS_COLUNAS = 48;
    dm->sSAT_POS_PORTA = FPasta.filePath("extrato.prn");
    // The calls keep the order of a working day: settings, network, extract, then activation and
    // linking, and only after those a sale.
    dm->AjustaFscSAT();
    dm->ConfiguraRedeSAT();
    dm->PrepararImpressao();
    Sat()->SetInicializado(true);
    Sat()->AtivarSAT(1, kCNPJEmitente, 35);
    Sat()->AssociarAssinatura(QByteArray(kCNPJSoftwareHouse) + kCNPJEmitente, kSignAC);

    ASSERT_TRUE(dm->GerarSAT(7));
    Sat()->EnviarDadosVenda();
    const TFscSATResposta& r = Sat()->Resposta();
    ASSERT_EQ(r.codigoDeRetorno(), 6000) << r.RetornoStr().toStdString();
    ASSERT_EQ(CFe().infCFe.ID, kChavePrimeiraVenda);
    // This changes the order's row after it was signed, so its signature has to be renewed along
    // with the key; the first check at the end would fail otherwise.
    dm->Grava_DadosSAT(7, CFe().infCFe.ID, r.codigoSEFAZ(), r.numeroSessao());
    // What is stored is the device's whole answer line and not just the XML, under the key without
    // its CFe prefix.
    dm->GravaArquivoXML(CFe().infCFe.ID.toUtf8(), r.RetornoStr().toUtf8());
    Sat()->ImprimirExtrato();

    // The order holds the key, the code and the session; nfe_xml the whole answer line.
    EXPECT_EQ(Valor("select CHAVE_NFE from PEDIDO where ID = 7").toString(), kChavePrimeiraVenda);
    EXPECT_EQ(Valor("select CODIGOSEFAZ from PEDIDO where ID = 7").toInt(), 0);
    EXPECT_EQ(Valor("select NUMEROSESSAO from PEDIDO where ID = 7").toInt(), Sat()->numeroSessao());
    const QString linha = Valor(QStringLiteral("select ARQUIVO_XML from NFE_XML where CHAVE_NFE = '%1'")
                                    .arg(QLatin1String(kChavePrimeiraVenda)))
                              .toString();
    EXPECT_EQ(linha, Sat()->RespostaComando());
    const QStringList campos = linha.split(QLatin1Char('|'));
    // Field 6 holds the document in Base64, 8 the key with its prefix and 9 the total, 7.98 + 7.50
    // = 15.48.
    ASSERT_EQ(campos.size(), 12);
    EXPECT_EQ(campos[8], QString("CFe") + kChavePrimeiraVenda);
    EXPECT_EQ(campos[9], "15.48");

    // The saved file is the device's CF-e byte for byte, and its signature holds.
    const QByteArray doDispositivo = QByteArray::fromBase64(campos[6].toLatin1());
    const QByteArray salvo
        = LerArquivo(FPasta.filePath(QStringLiteral("SAT/CFeVenda/AD%1.xml").arg(QLatin1String(kChavePrimeiraVenda))));
    // The document in the answer and the file saved by the component are compared as bytes, since
    // the signature check below holds for that exact text.
    EXPECT_EQ(salvo, doDispositivo);
    QString saida;
    EXPECT_TRUE(AssinaturaConfere(salvo, &saida)) << saida.toStdString();
    // What the device issued from the order: two items numbered 1 and 2, the cash handed over and
    // the change the device made of it, the same as the text's (whose line breaks the writer sends
    // as ";").
    EXPECT_TRUE(salvo.contains("<det nItem=\"1\"><prod><cProd>1</cProd><xProd>PRODUTO 1</xProd><NCM>09012100</NCM>"
                               "<CFOP>5102</CFOP><uCom>PCT</uCom><qCom>2.0000</qCom><vUnCom>3.99</vUnCom>"
                               "<vProd>7.98</vProd><indRegra>A</indRegra><vItem>7.98</vItem></prod>"));
    // The row stored as item 3 is issued as number 2, because the cancelled row in between takes
    // no number.
    EXPECT_TRUE(salvo.contains("<det nItem=\"2\"><prod><cProd>2</cProd>"));
    EXPECT_FALSE(salvo.contains("<det nItem=\"3\""));
    EXPECT_TRUE(salvo.contains("<pgto><MP><cMP>01</cMP><vMP>20.00</vMP></MP><vTroco>4.52</vTroco></pgto>"));
    EXPECT_TRUE(salvo.contains("<infCpl>Valor do troco: R$4,52;OPERADOR: MARIA - Caixa: 001</infCpl>"))
        << salvo.toStdString();

    // The extract on the file port names the key and the change.
    const QByteArray impresso = LerArquivo(FPasta.filePath("extrato.prn"));
    EXPECT_TRUE(impresso.contains("Troco R$")) << impresso.toStdString();
    EXPECT_TRUE(impresso.contains("4,52")) << impresso.toStdString();
    // The 44 digits of the key are printed in groups of four, so the search text has to be spaced
    // in the same way.
    EXPECT_TRUE(impresso.contains("3526 1244 5556 6600 0199 5990 0004 0190 0000 1123 4560")) << impresso.toStdString();

    // Header, items and payment pass the row-signature check; a key changed behind the program's
    // back does not.
    EXPECT_TRUE(dm->VerificaMD5Registro(0, 7, 0));
    // Item 2 is the cancelled one. It is absent from the CF-e, yet its row was signed and must
    // still pass.
    for (int item : { 1, 2, 3 })
        EXPECT_TRUE(dm->VerificaMD5Registro(1, 7, item)) << item;
    EXPECT_TRUE(dm->VerificaMD5Registro(8, 7, 1));
    // The new key looks like a proper one, with sale number 2 where the true one has 1 and another
    // last digit. It is caught because it no longer agrees with the signature stored in the row.
    Executa("update PEDIDO set CHAVE_NFE = '35261244555666000199599000040190000021234563' where ID = 7");
    EXPECT_FALSE(dm->VerificaMD5Registro(0, 7, 0));
}

} // namespace
