// Configuration loading: the company's CONFIG row into the globals, the main data module's fields
// and the container's SAT secrets; the NFS-e settings file.
#include "app/uModulosDados.h"
#include "core/uDmFsc.h"
#include "fiscal/sat/FscSAT.h"
#include "tests/support/DmPelgrumTeste.h"
#include "tests/support/GlobalTeste.h"

namespace {

// Each test writes rows with plain SQL or an INI file, runs the real loading code, and compares
// the globals, the fields of Dm() and the objects inside DmFsc with what was written. The fixture
// adds a DmFsc to the base fixture, because loading also pushes the SAT codes and the NFS-e
// settings into that module. For the CONFIG row the path is Carrega; for NFS-e it is
// LerConfiguracaoNFSe, which fills fields, and then ConfiguraComponenteNFSe, which copies them to
// the component. Many tests preset a field to a value other than the expected one, so that a load
// that skipped it would show.
class CarregaConfig : public DmPelgrumTeste {
protected:
    // The base fixture goes up first and comes down last, so DmFsc exists only while the base
    // environment does.
    void SetUp() override
    {
        DmPelgrumTeste::SetUp();
        FFsc.Instala(CriaDmFsc());
    }
    void TearDown() override
    {
        FFsc.Libera();
        DmPelgrumTeste::TearDown();
    }
    // The order matters: only Dados_Config receives the company number, and CarregaDadosEmpresa
    // then works on what that call selected.
    void Carrega(int empresa = 1)
    {
        Dm()->Dados_Config(empresa);
        Dm()->CarregaDadosEmpresa();
    }
    // Tied to the global DmFsc, so the object installed in SetUp is the one the loading code and
    // the tests reach through that name.
    TModuloTeste<TDmFsc> FFsc { DmFsc };
};

TEST_F(CarregaConfig, ColumnsReachTheirGlobalsAndFields)
{
    // Numeric values mostly differ (7, 8, 9, 4), so two swapped columns would fail. Column names
    // must match the table's own spelling, estoque_negatico included.
    Executa("insert into config (id_empresa, tipo_empresa, tipo_comissao, margem_lucro, tipo_calc_perc, "
            "atualizar_preco, estoque_negatico, permitirvalornegativo, numped_seq, controlar_estcomp, verifica_gtin, "
            "gerar_gtin, gerencial_nfce, abre_posto_auto, id_class_compra, id_fp_compra, clonar_produto, "
            "nfe_forma_emiss, nfe_versaodf, nfe_salvar_arq, nfe_senha_certf, nfe_ws_ambiente, nfe_ws_senha, "
            "nfe_token, cod_atv_sat, nome_dll_sat, ambiente_sat, sat_pag_codigo, sat_wifi_senha, sat_pppoe_user, "
            "sat_pppoe_login, sat_pos_espaco, sat_ext_resumido) values (1, 2, 3, 35.5, 1, 'S', 'N', 'S', 'S', 'N', "
            "'S', 'N', 'S', 'N', 7, 8, 'S', 9, 4, 'T', 'segredo', 2, 'proxy', 'TOKEN1', '123456789', "
            "'sim/libsatsim.so', 1, 1252, 'wifi', 'usu', 'log', 5, 'S')");
    Executa("insert into dados_tecnicos (id, swh_assinatura) values (1, 'ASSINATURA-SWH')");
    Carrega();
    EXPECT_EQ(gTipoEmpresa, 2);
    EXPECT_EQ(gTipoComissao, 3);
    EXPECT_DOUBLE_EQ(gMargemLucro, 35.5);
    EXPECT_EQ(gTipoCalcPerc, 1);
    EXPECT_EQ(gAtualizarPreco, "S");
    EXPECT_EQ(gEstoqueNegativo, "N");
    EXPECT_EQ(gPermitirValorNegativo, "S");
    EXPECT_EQ(gNumPedSeq, "S");
    EXPECT_EQ(gControlarEstComp, "N");
    EXPECT_EQ(gVerificaGTIN, "S");
    EXPECT_EQ(gGerarGTIN, "N");
    TDmPelgrum* d = Dm();
    EXPECT_EQ(d->sGerencal_NFCe, "S");
    EXPECT_EQ(d->sPostoAutomatico, "N");
    EXPECT_EQ(d->sIDClassCompra, 7);
    EXPECT_EQ(d->sIDFPCompra, 8);
    EXPECT_EQ(d->sClonarProdutos, "S");
    EXPECT_EQ(d->sFormas, 9);
    EXPECT_EQ(d->sVersaoDF, 4);
    EXPECT_TRUE(d->sSalvaArq);
    EXPECT_EQ(d->sSenha, "segredo");
    EXPECT_EQ(d->sAmbiente, 2);
    EXPECT_EQ(d->sSenhaWS, "proxy");
    EXPECT_EQ(d->sToken, "TOKEN1");
    EXPECT_EQ(d->sCOD_ATV_SAT, "123456789");
    EXPECT_EQ(d->sNOME_DLL_SAT, "sim/libsatsim.so");
    EXPECT_EQ(d->sAMBIENTE_SAT, 1);
    EXPECT_EQ(d->sSAT_PAG_CODIGO, 1252);
    EXPECT_EQ(d->sSAT_WIFI_SENHA, "wifi");
    EXPECT_EQ(d->sSAT_PPPoE_USER, "usu");
    EXPECT_EQ(d->sSAT_PPPoE_LOGIN, "log");
    EXPECT_EQ(d->sSAT_POS_ESPACO, 5);
    EXPECT_EQ(d->sSAT_EXT_RESUMIDO, "S");
    // The activation code lands in two places, the main data module and DmFsc. The signature comes
    // from dados_tecnicos, not from config.
    EXPECT_EQ(DmFsc->sCodAtivacao, "123456789");
    EXPECT_EQ(DmFsc->sSwHAssinatura, "ASSINATURA-SWH");
}

TEST_F(CarregaConfig, NullColumnsAndAMissingRowGiveZeroAndEmpty)
{
    // Only the key is given, which leaves the other columns null for the checks below.
    Executa("insert into config (id_empresa) values (1)");
    // Values left by an earlier company must not survive.
    gTipoEmpresa = 5;
    gMargemLucro = 3;
    gVerificaGTIN = "S";
    Dm()->sFormas = 4;
    Dm()->sToken = "velho";
    Dm()->sSalvaArq = true;
    DmFsc->sCodAtivacao = "velho";
    Carrega();
    EXPECT_EQ(gTipoEmpresa, 0);
    EXPECT_DOUBLE_EQ(gMargemLucro, 0);
    EXPECT_EQ(gVerificaGTIN, "");
    EXPECT_EQ(Dm()->sFormas, 0);
    EXPECT_EQ(Dm()->sToken, "");
    EXPECT_FALSE(Dm()->sSalvaArq);
    EXPECT_EQ(DmFsc->sCodAtivacao, "");

    // No CONFIG row for company 2: the same empty values.
    gTipoEmpresa = 5;
    Dm()->sIDFPCompra = 3;
    Carrega(2);
    // Confirms that the zeros come from a missing row and not from a row with null columns.
    EXPECT_TRUE(Dm()->CdsConfig->IsEmpty());
    EXPECT_EQ(gTipoEmpresa, 0);
    EXPECT_EQ(Dm()->sIDFPCompra, 0);
}

TEST_F(CarregaConfig, OnlyCapitalTSavesTheFiles)
{
    Executa("insert into config (id_empresa) values (1)");
    const struct {
        // An SQL literal with its own quotes, so the same field can also carry an unquoted null.
        const char* Valor;
        bool Salva;
    } casos[] = { { "'T'", true }, { "'t'", false }, { "'S'", false }, { "null", false } };
    for (const auto& c : casos) {
        Executa(QStringLiteral("update config set nfe_salvar_arq = %1").arg(QLatin1String(c.Valor)));
        // The 'T' case runs first and sets the flag, so the following 't' case also shows a reload
        // clearing it.
        Carrega();
        EXPECT_EQ(Dm()->sSalvaArq, c.Salva) << c.Valor;
    }
}

TEST_F(CarregaConfig, AccountantTaxNumberIsItsCnpjOrElseItsCpf)
{
    Executa("insert into config (id_empresa) values (1)");
    // No accountant: the field keeps its value.
    Dm()->sCNPJContador = "anterior";
    Carrega();
    // Unlike the CONFIG fields, which a missing row empties, this field is left as it was.
    EXPECT_EQ(Dm()->sCNPJContador, "anterior");

    // The CNPJ is an empty string here, and that is enough to fall back to the CPF.
    Executa("insert into contador (id, cnpj, cpf_contador) values (1, '', '12345678909')");
    Carrega();
    EXPECT_EQ(Dm()->sCNPJContador, "12345678909");

    // Both numbers are now present and the CNPJ wins.
    Executa("update contador set cnpj = '11222333000181'");
    Carrega();
    EXPECT_EQ(Dm()->sCNPJContador, "11222333000181");
}

TEST_F(CarregaConfig, SatCodeFollowsTheDatabaseWithoutARestart)
{
    Executa("insert into config (id_empresa, cod_atv_sat) values (1, 'primeiro')");
    Executa("insert into dados_tecnicos (id, swh_assinatura) values (1, 'SIG1')");
    Carrega();
    // Read from the SAT component itself, to show that the code travels past the DmFsc fields.
    EXPECT_EQ(DmFsc->FscSAT1->codigoDeAtivacao(), QByteArray("primeiro"));
    EXPECT_EQ(DmFsc->FscSAT1->signAC(), QByteArray("SIG1"));

    Executa("update config set cod_atv_sat = 'segundo'");
    Executa("update dados_tecnicos set swh_assinatura = 'SIG2'");
    Carrega();
    EXPECT_EQ(DmFsc->FscSAT1->codigoDeAtivacao(), QByteArray("segundo"));
    EXPECT_EQ(DmFsc->FscSAT1->signAC(), QByteArray("SIG2"));

    // A null must clear the component's code; keeping 'segundo' would mean the old code was still
    // in use.
    Executa("update config set cod_atv_sat = null");
    Carrega();
    EXPECT_EQ(DmFsc->FscSAT1->codigoDeAtivacao(), QByteArray());
}

TEST_F(CarregaConfig, MissingNfseFileIsReportedAndGivesTheDefaults)
{
    Dm()->sNFSeEmitCNPJ = "velho";
    // Preset to false because the default for saving is true; the other presets are likewise the
    // opposite of their defaults.
    Dm()->sNFSeSalvar = false;
    Dm()->sNFSeTipoAmb = 3;
    // The expected message is registered before the call; Pending() at 0 afterwards shows that it
    // was really displayed.
    FDialogos.Expect(mtCustom, QStringLiteral("Não foi localizado o arquivo de configuração de NFSe!"));
    Dm()->LerConfiguracaoNFSe();
    EXPECT_EQ(FDialogos.Pending(), 0);
    EXPECT_EQ(Dm()->sNFSeEmitCNPJ, "");
    EXPECT_TRUE(Dm()->sNFSeSalvar);
    EXPECT_EQ(Dm()->sNFSeTipoAmb, 0);
    EXPECT_FALSE(Dm()->sNFSeVisualizar);
}

TEST_F(CarregaConfig, NfseFileFillsTheFieldsAndTheComponent)
{
    // Salvar=0 contradicts the default of true, and the e-mail Pass holds a single blank, which
    // matters for the SMTP check below.
    EscreveArquivo(QStringLiteral("CONFIG_NFSE.INI"),
        "[Certificado]\r\nNumSerie=ABC123\r\nSenha=cert\r\n"
        "[Emitente]\r\nCNPJ=11222333000181\r\nIM=998877\r\nRazaoSocial=Loja Demo\r\nCodCidade=3550308\r\n"
        "[Geral]\r\nSalvar=0\r\nPathSalvar=/tmp/nfse\r\nSchemas=/tmp/sch\r\nPathINI=/tmp/ini\r\nPrefeitura=SP\r\n"
        "[WebService]\r\nAmbiente=1\r\nVisualizar=1\r\nUserWeb=usr\r\nSenhaWeb=pw\r\nSalvarSoap=1\r\n"
        "[Proxy]\r\nHost=px\r\nPorta=3128\r\nUser=pu\r\nPass=pp\r\n"
        "[Email]\r\nHost=smtp\r\nPort=587\r\nUser=eu\r\nPass= \r\nRemetente=nf@loja\r\nTLS=1\r\n");
    Dm()->LerConfiguracaoNFSe();
    EXPECT_TRUE(FDialogos.Records().isEmpty());
    EXPECT_EQ(Dm()->sNFSeNumSerie, "ABC123");
    EXPECT_EQ(Dm()->sNFSeCertSenha, "cert");
    EXPECT_EQ(Dm()->sNFSeEmitRazao, "Loja Demo");
    EXPECT_FALSE(Dm()->sNFSeSalvar);
    EXPECT_EQ(Dm()->sNFSeTipoAmb, 1);
    EXPECT_TRUE(Dm()->sNFSeVisualizar);
    EXPECT_TRUE(Dm()->sNFSeSalvarSoap);
    EXPECT_EQ(Dm()->sNFSeProxyPorta, "3128");
    EXPECT_TRUE(Dm()->sNFSeEmailTLS);
    EXPECT_FALSE(Dm()->sNFSeEmailSSL);

    // Works from the fields filled above, so it has to follow LerConfiguracaoNFSe.
    Dm()->ConfiguraComponenteNFSe();
    const TFscNFSeAjustes& n = DmFsc->FscNFSe1;
    EXPECT_EQ(n.NumeroSerie, "ABC123");
    // The single PathSalvar feeds four folders of the component, and PathINI feeds both INI
    // folders.
    EXPECT_EQ(n.PathGer, "/tmp/nfse");
    EXPECT_EQ(n.PathCan, "/tmp/nfse");
    EXPECT_EQ(n.PathSalvar, "/tmp/nfse");
    EXPECT_EQ(n.PathPDF, "/tmp/nfse");
    EXPECT_EQ(n.PathSchemas, "/tmp/sch");
    EXPECT_EQ(n.PathIniCidades, "/tmp/ini");
    EXPECT_EQ(n.PathIniProvedor, "/tmp/ini");
    EXPECT_FALSE(n.Salvar);
    EXPECT_EQ(n.CodigoMunicipio, 3550308);
    EXPECT_EQ(n.EmitWSUser, "usr");
    EXPECT_EQ(n.EmitWSSenha, "pw");
    // The file's Ambiente=1 stays 1 in sNFSeTipoAmb and becomes 2 in the component.
    EXPECT_EQ(n.Ambiente, 2); // homologation
    EXPECT_TRUE(n.SalvarSoap);
    EXPECT_EQ(n.ProxyHost, "px");
    EXPECT_EQ(n.Prefeitura, "SP");
    // A blank SMTP password leaves the mail settings untouched.
    EXPECT_EQ(n.SmtpHost, "");

    // A city code with digits that is no number gives 0.
    Dm()->sNFSeCodCidade = "35A0";
    Dm()->ConfiguraComponenteNFSe();
    // The component held 3550308 from the call before, so 0 shows that the bad code replaced it.
    EXPECT_EQ(DmFsc->FscNFSe1.CodigoMunicipio, 0);
}

} // namespace
