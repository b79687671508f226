// The terminal's fiscal-printer and scale operations against the virtual printer and scale, the
// reductions Z stored from the printer, and the start-up check of the terminal file.
#include "app/uModulosDados.h"
#include "core/uDmAuxiliar.h"
#include "core/uDmFsc.h"
#include "platform/comp/FscBAL.h"
#include "platform/comp/FscEAD.h"
#include "platform/comp/FscECF.h"
#include "platform/ini/IniFile.h"
#include "platform/sys/Format.h"
#include "tests/support/DmPelgrumTeste.h"
#include "tests/support/TestPki.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <algorithm>
#include <cmath>
#include <functional>

namespace {

class ImpressoraPAF : public DmPelgrumTeste {
protected:
    void SetUp() override
    {
        DmPelgrumTeste::SetUp();
        for (const char* tabela : { "REGISTRO60A", "REGISTRO60M", "PAF_REGISTRO_A2", "PEDIDO" })
            Executa(QStringLiteral("delete from ") + QLatin1String(tabela));
        FAux.Cria();
        gIDEmpresa = 1;
        FTipoDoc.Instala(0);
        gDataDocECF = 0;
        gHoraDocECF = 0;
        FFsc.Instala(CriaDmFsc());
        ECF = DmFsc->FscECF1;
        ECF->SetPasta(FPasta.filePath(QStringLiteral("ecf")));
        PAF = Dm()->PAFECF;
        PAF->gCaixa = QStringLiteral("001");
        PAF->gModeloECF = 17;
        ASSERT_TRUE(PAF->AbrePortaSerial());
        PAF->gSerial = ECF->NumSerie();
    }

    void TearDown() override
    {
        FDm.Libera();
        FFsc.Libera();
        FAux.Libera();
        FTipoDoc.Restaura();
        DmPelgrumTeste::TearDown();
    }

    // The day opened by an X reading (a new printer has rates 18, 12 and 7 % and cash).
    void AbreDia() { ECF->LeituraX(); }

    // A coupon of two items (2 x 10,00 at 18 %, 1 x 5,50 at 7 %) paid 30,00 in cash.
    void Cupom()
    {
        ASSERT_TRUE(PAF->AbreCupomFiscal());
        ASSERT_TRUE(PAF->ImprimeItemECF("UN", "7890000000001", "ARROZ", "01", "", "D", 2, 10, 0));
        ASSERT_TRUE(PAF->ImprimeItemECF("UN", "7890000000002", "FEIJAO", "03", "", "D", 1, 5.5, 0));
        ASSERT_TRUE(PAF->IniciaFechamentoCupom("", "0"));
        ASSERT_TRUE(PAF->RegistraFormaPagtoCupom("01", 30));
        ASSERT_TRUE(PAF->TerminaFechamentoCupom("OBRIGADO"));
    }

    QString Bobina() const
    {
        QFile f(ECF->ArquivoBobina());
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }

    // The kind of each document on the roll, in order ("LX", "NF", ...).
    QStringList Documentos() const
    {
        QStringList r;
        for (const QString& l : Bobina().split(QLatin1Char('\n')))
            if (l.startsWith(QLatin1String("#DOC|")))
                r << l.section(QLatin1Char('|'), 2, 2);
        return r;
    }

    // The printed lines of the last document on the roll, without its mark.
    QStringList UltimoDocumento() const
    {
        const QString bobina = Bobina();
        const qsizetype inicio = bobina.lastIndexOf(QLatin1String("#DOC|"));
        QStringList l = bobina.mid(inicio).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        l.removeFirst();
        return l;
    }

    QStringList Siglas() { return LinhasDaConsulta("select SIGLA from CONTROLEDOCECF order by ID"); }

    // The stored totalisers of a reduction, "rate|value" in the order they were written.
    QStringList Totalizadores(const QString& id60m)
    {
        QStringList r;
        for (const QString& l : LinhasDaConsulta(
                 "select ALIQUOTA_TRIB, TOTALIZADOR from REGISTRO60A where ID_REG60M = " + id60m + " order by ID"))
            r << l.section('|', 0, 0) + '|' + QString::number(l.section('|', 1).replace(',', '.').toDouble());
        return r;
    }

    // Whether every totaliser row of the reduction passes its signature check.
    bool TotalizadoresAssinados(const QString& id60m)
    {
        const QStringList ids = LinhasDaConsulta("select ID from REGISTRO60A where ID_REG60M = " + id60m);
        return !ids.isEmpty() && std::all_of(ids.begin(), ids.end(), [&](const QString& id) {
            return Dm()->VerificaMD5Registro(6, id60m.toInt(), id.toInt());
        });
    }

    // The day's coupon, cash in and out, and its reduction Z stored from the printer.
    void ReducaoGravada()
    {
        AbreDia();
        Cupom();
        PAF->EfetuaSuprimento("30");
        PAF->EfetuaSangria("20");
        ECF->ReducaoZ();
        ASSERT_TRUE(Dm()->GravaDadosUltimaReducaoZ(false));
        ASSERT_TRUE(Dm()->Dados_60M(ECF->NumSerie(), 1));
    }

    // The totalisers of that reduction: the printer's three rates, then the fixed ones.
    inline static const QStringList kTotalizadores { "1800|20", "1200|0", "0700|5.5", "OPNF|50", "CANC|0", "DESC|0",
        "AT|0", "F|0", "N|0", "I|0" };

    TModuloTeste<TDmAuxiliar> FAux { DmAuxiliar };
    TModuloTeste<TDmFsc> FFsc { DmFsc };
    TGlobalTeste<int> FTipoDoc { gTipoDocFiscal };
    TFscECF* ECF = nullptr;
    TFuncoesPAF* PAF = nullptr;
};

TEST_F(ImpressoraPAF, CouponXReadingAndZReadBackFromThePrinter)
{
    AbreDia();
    Cupom();
    EXPECT_FALSE(PAF->VerificaCupomAberto());
    PAF->CapturaContadoresECF(0);
    EXPECT_EQ(PAF->gCCF, 1);
    EXPECT_DOUBLE_EQ(PAF->RetornaVBECF(), 25.5);
    const QString bobina = Bobina();
    EXPECT_TRUE(bobina.contains("ARROZ"));
    EXPECT_TRUE(bobina.contains("FEIJAO"));
    EXPECT_TRUE(bobina.contains("OBRIGADO"));

    PAF->LeituraX(false, QString());
    const QString arquivoX = FPasta.filePath("leiturax.txt");
    PAF->LeituraX(true, arquivoX);
    EXPECT_TRUE(QFile::exists(arquivoX));
    const int cooAntes = PAF->gCOO;
    PAF->CapturaContadoresECF(0);
    EXPECT_EQ(PAF->gCOO, cooAntes + 1); // the printed X; the one to the file is no document

    PAF->FecharAbreJornadaFiscal(0);
    PAF->CapturaContadoresECF(0);
    EXPECT_EQ(PAF->gCRZ, 1);
    EXPECT_DOUBLE_EQ(ECF->GrandeTotal(), 25.5);
    EXPECT_EQ(ECF->Estado(), TFscECFEstado::estBloqueada);
    EXPECT_TRUE(FDialogos.Records().isEmpty());
}

// The reduction stored from the printer's last-Z text, its totalisers in the fixed order, and a
// rerun of the same Z replacing them.
TEST_F(ImpressoraPAF, LastReductionStoredAndARerunReplacesItsTotalisers)
{
    // The printer's own non-fiscal totals start again at the Z, so "OPNF" falls back to the
    // reduction's cash-out plus cash-in.
    ReducaoGravada();
    double naoFiscal = 0;
    for (const TFscECFComprovanteNaoFiscal& c : ECF->ComprovantesNaoFiscais())
        naoFiscal += c.Total;
    ASSERT_EQ(naoFiscal, 0);

    const QString serie = ECF->NumSerie();
    TDmPelgrum* dm = Dm();
    EXPECT_EQ(dm->Cds60MCONTADOR_REDUCAO->AsInteger(), 1);
    EXPECT_EQ(dm->Cds60MCONTADOR_REINICIO->AsInteger(), 1);
    EXPECT_EQ(dm->Cds60MCOO_INICIAL->AsInteger(), 1);
    EXPECT_EQ(dm->Cds60MCOO_FINAL->AsInteger(), StrToInt(ECF->NumCupom()));
    EXPECT_DOUBLE_EQ(dm->Cds60MVENDA_BRUTA->AsFloat(), 25.5);
    EXPECT_DOUBLE_EQ(dm->Cds60MGRANDE_TOTAL->AsFloat(), 25.5);
    EXPECT_EQ(dm->Cds60MAUTOMATICA->AsString(), "N");
    EXPECT_EQ(dm->Cds60MSERIAECF->AsString(), serie);
    EXPECT_EQ(dm->Cds60MDATA_MOVIMENTO->AsDateTime(), EncodeDate(2026, 12, 10));
    EXPECT_TRUE(dm->VerificaMD5Registro(5, dm->Cds60MID->AsInteger(), 0));
    EXPECT_TRUE(QFile::exists(FPasta.filePath("DadosUltimaReducaoZ.ini")));

    const QString id = dm->Cds60MID->AsString();
    EXPECT_EQ(Totalizadores(id), kTotalizadores);
    EXPECT_TRUE(TotalizadoresAssinados(id));

    // The same Z once more (the operator's retry): one reduction, one set of totalisers, now
    // marked automatic, with its first COO kept.
    ASSERT_TRUE(dm->GravaDadosUltimaReducaoZ(true));
    EXPECT_EQ(Valor("select count(*) from REGISTRO60M").toInt(), 1);
    EXPECT_EQ(Totalizadores(id), kTotalizadores);
    EXPECT_TRUE(TotalizadoresAssinados(id));
    EXPECT_EQ(Valor("select AUTOMATICA || '/' || COO_INICIAL from REGISTRO60M").toString(), "S/1");
    EXPECT_EQ(dm->RetornaCOOInicialRegistro(), QString::number(StrToInt(ECF->NumCupom()) + 1));
}

// A stored reduction writes that fiscal day's Bloco X files when the company has a certificate;
// a signing failure is shown and the reduction stays stored.
TEST_F(ImpressoraPAF, StoredReductionWritesTheDaysBlocoXFiles)
{
    Executa(QStringLiteral("insert into CONFIG (ID_EMPRESA, NFE_PATH_CERTF) values (1, '%1')")
                .arg(TTestPki::Instancia().ECNPJ.ArquivoPfx));
    PAF->gPathArqMenu = FPasta.filePath("Menu Fiscal") + '/';
    const QString reducao = "REDUCAO_" + ECF->NumSerie().trimmed() + "_20261210.xml";
    for (const bool senhaCerta : { true, false }) {
        SCOPED_TRACE(senhaCerta);
        Dm()->sSenha = senhaCerta ? QString::fromUtf8(TTestPki::Instancia().Senha) : QStringLiteral("errada");
        QDir(PAF->gPathArqMenu).removeRecursively();
        if (senhaCerta) {
            ReducaoGravada();
        } else {
            // The operator's retry of the same reduction.
            FDialogos.ExpectContaining(mtError, QStringLiteral("Erro ao gerar os arquivos do Bloco X: "));
            ASSERT_TRUE(Dm()->GravaDadosUltimaReducaoZ(true));
        }
        EXPECT_EQ(FDialogos.Pending(), 0);
        EXPECT_EQ(Valor("select count(*) from REGISTRO60M").toInt(), 1);
        // The datasets show the stored reduction again.
        EXPECT_EQ(Dm()->Cds60MCONTADOR_REDUCAO->AsInteger(), 1);
        EXPECT_EQ(Dm()->Cds60A->RecordCount(), kTotalizadores.size());
        const QStringList arquivos = QDir(PAF->gPathArqMenu).entryList(QDir::Files, QDir::Name);
        EXPECT_EQ(arquivos, senhaCerta ? QStringList({ "ESTOQUE_20261210.xml", reducao }) : QStringList());
    }
}

// A rerun whose totalisers fail to be written, made by a trigger of a database of this fixture's
// own: it refuses "DESC", the sixth of ten, once the reduction is marked automatic.
class ImpressoraPAFFalha : public ImpressoraPAF {
protected:
    QString Banco() override { return BancoProprio(QStringLiteral("impressora_falha.fdb")); }
    void SetUp() override
    {
        ImpressoraPAF::SetUp();
        static bool feito = false;
        if (feito)
            return;
        feito = true;
        Executa("create exception E_TESTE 'falha de teste'");
        Executa("create trigger T_60A_DESC for REGISTRO60A before insert as begin "
                "if (new.ALIQUOTA_TRIB = 'DESC' and exists(select 1 from REGISTRO60M m "
                "where m.ID = new.ID_REG60M and m.AUTOMATICA = 'S')) then exception E_TESTE; end");
    }
};

TEST_F(ImpressoraPAFFalha, RerunFailingHalfWayKeepsTheStoredTotalisers)
{
    ReducaoGravada();
    TDmPelgrum* dm = Dm();
    const QString id = dm->Cds60MID->AsString();
    const QStringList ids = LinhasDaConsulta("select ID from REGISTRO60A where ID_REG60M = " + id + " order by ID");
    ASSERT_EQ(Totalizadores(id), kTotalizadores);

    FDialogos.ExpectContaining(mtCustom, QStringLiteral("falha de teste"));
    FDialogos.Expect(mtError, QStringLiteral("Erro ao inserir os totalizadores do registro 60. Verifique!!!"));
    EXPECT_FALSE(dm->GravaDadosUltimaReducaoZ(true));
    EXPECT_EQ(FDialogos.Pending(), 0);

    // The previous set, the same rows, still signed; the dataset shows it with nothing pending.
    EXPECT_EQ(LinhasDaConsulta("select ID from REGISTRO60A where ID_REG60M = " + id + " order by ID"), ids);
    EXPECT_EQ(Totalizadores(id), kTotalizadores);
    EXPECT_TRUE(TotalizadoresAssinados(id));
    EXPECT_EQ(dm->Cds60A->ChangeCount(), 0);
    EXPECT_EQ(dm->Cds60A->RecordCount(), ids.size());
}

// The management-report trio and the document log it writes.
TEST_F(ImpressoraPAF, ManagementReportTrio)
{
    AbreDia();
    for (int indice : { -3, 0 }) {
        SCOPED_TRACE(indice);
        ASSERT_TRUE(PAF->Abre_RelatorioGerencial(indice));
        EXPECT_EQ(ECF->Estado(), TFscECFEstado::estRelatorio);
        PAF->ImprimeRelatorioGerencial("");
        PAF->ImprimeRelatorioGerencial("LINHA ÚNICA");
        PAF->FechaRelatorioGerencial(indice == 0 ? 1 : 0);
        EXPECT_EQ(ECF->Estado(), TFscECFEstado::estLivre);
    }
    EXPECT_EQ(Siglas(), QStringList({ "RG", "CM" }));
    // Both opened the default report; "" came out as one empty line, each line ended once.
    EXPECT_EQ(Bobina().count("01 RELATORIO GERAL\n\nLINHA ÚNICA\nFIM DO RELATÓRIO\n"), 2);
    // The log row carries the printer's counters and its time less one second.
    EXPECT_EQ(Valor("select GRG from CONTROLEDOCECF where SIGLA = 'CM'").toInt(), 2);
    EXPECT_EQ(gDataDocECF, EncodeDate(2026, 12, 10));
    EXPECT_EQ(gHoraDocECF, EncodeTime(14, 5, 8, 0));

    // Without an open report each line fails on its own and the caller goes on to the closing,
    // which records nothing.
    FDialogos.Expect(mtError, "Erro ao comunicar com a impressora!!!");
    FDialogos.Expect(mtError, "Erro ao comunicar com a impressora!!!");
    FDialogos.Expect(mtError, "Erro ao comunicar com a impressora!!!");
    PAF->ImprimeRelatorioGerencial("A");
    PAF->ImprimeRelatorioGerencial("B");
    PAF->FechaRelatorioGerencial(0);
    EXPECT_EQ(FDialogos.Pending(), 0);
    EXPECT_EQ(Siglas().size(), 2);
}

TEST_F(ImpressoraPAF, DocumentTimesMoveBackOneOrTwoSeconds)
{
    const struct {
        TDateTime hora;
        int tipo;
        TDateTime esperada;
    } casos[] = {
        { EncodeTime(10, 0, 0, 0), 0, EncodeTime(9, 59, 59, 0) },
        { EncodeTime(10, 0, 1, 0), 1, EncodeTime(9, 59, 59, 0) },
        { EncodeTime(10, 0, 1, 0), 5, EncodeTime(10, 0, 1, 0) },
        { EncodeTime(0, 0, 1, 0), 1, EncodeTime(0, 0, 0, 0) },
    };
    for (const auto& c : casos) {
        gDataDocECF = EncodeDate(2026, 12, 9);
        gHoraDocECF = c.hora;
        ASSERT_TRUE(PAF->GravaDadosDocECF("CN", c.tipo));
        EXPECT_EQ(gHoraDocECF, c.esperada);
        EXPECT_EQ(LinhasDaConsulta("select extract(hour from HORA) * 3600 + extract(minute from HORA) * 60 + "
                                   "extract(second from HORA) from CONTROLEDOCECF order by ID desc")
                      .value(0)
                      .toDouble(),
            std::round(double(c.esperada) * 86400));
    }
    EXPECT_EQ(Valor("select count(*) from CONTROLEDOCECF where DATA = '2026-12-09' and SIGLA = 'CN'").toInt(), 4);
}

// Model 13 may report an error for a coupon step it did: the step succeeds only when the printer is
// where the step leaves it, and a real refusal fails as on any other model. Model 2 takes every
// error as a failure.
TEST_F(ImpressoraPAF, CouponStepsOfModel13AfterAnErrorCountOnlyWhenThePrinterDidThem)
{
    AbreDia();
    const struct {
        const char* operacao;
        std::function<bool()> chama;
    } passos[] = {
        { "AbreCupom", [&] { return PAF->AbreCupomFiscal(); } },
        { "SubtotalizaCupom", [&] { return PAF->IniciaFechamentoCupom("D", "-1,00"); } },
        { "EfetuaPagamento", [&] { return PAF->RegistraFormaPagtoCupom("01", 19); } },
        { "FechaCupom", [&] { return PAF->TerminaFechamentoCupom("OBRIGADO"); } },
    };
    for (int modelo : { 13, 2 })
        for (bool depois : { false, true })
            for (int p = 0; p < 4; ++p) {
                SCOPED_TRACE(QStringLiteral("modelo %1 %2 %3")
                                 .arg(modelo)
                                 .arg(QLatin1String(passos[p].operacao))
                                 .arg(depois ? "depois" : "antes")
                                 .toStdString());
                PAF->gModeloECF = modelo;
                ECF->ProgramaRecusa({ QLatin1String(passos[p].operacao), 1, depois, QStringLiteral("ERRO 99") });
                const bool esperado = modelo == 13 && depois;
                for (int q = 0; q < 4; ++q) {
                    if (q == p && p == 0 && !esperado)
                        FDialogos.Expect(mtError, "Erro ao abrir cupom fiscal. Verifique o ECF!");
                    const bool ok = passos[q].chama();
                    EXPECT_EQ(ok, q != p || esperado) << q;
                    if (q == 0 && ok) {
                        ASSERT_TRUE(PAF->ImprimeItemECF("UN", "7890000000001", "ARROZ", "01", "", "D", 2, 10, 0));
                    }
                    if (!ok)
                        break;
                }
                EXPECT_EQ(FDialogos.Pending(), 0);
                if (esperado) {
                    // The sale went on to its end: one payment of 19,00 on a coupon of 20,00 - 1,00.
                    const TFscECFUltimoDocumento u = ECF->UltimoDocumento();
                    EXPECT_EQ(u.Tipo, TFscECFTipoDocumento::CupomFechado);
                    EXPECT_EQ(ECF->Estado(), TFscECFEstado::estLivre);
                    EXPECT_EQ(UltimoDocumento().filter(QStringLiteral("DINHEIRO 19,00")).size(), 1);
                    EXPECT_EQ(UltimoDocumento().filter(QStringLiteral("DESCONTO R$ -1,00")).size(), 1);
                }
                ECF->LimpaRecusas();
                const TFscECFEstado e = ECF->Estado();
                if (e == TFscECFEstado::estVenda || e == TFscECFEstado::estPagamento)
                    ECF->CancelaCupom();
            }
}

TEST_F(ImpressoraPAF, PlaceholderDocumentOpensAnUnidentifiedCoupon)
{
    AbreDia();
    gClienteCupom = TClienteCupom();
    gClienteCupom.CPF = "  11111111111 ";
    gClienteCupom.Cliente = "CONSUMIDOR";
    ASSERT_TRUE(PAF->AbreCupomFiscal());
    EXPECT_FALSE(Bobina().contains("CONSUMIDOR"));
    EXPECT_TRUE(PAF->CancelaCupomECF());

    gClienteCupom.CPF = "12345678909";
    gClienteCupom.Cliente = "MARIA";
    gClienteCupom.Endereco = "RUA A";
    gClienteCupom.Numero = "10";
    gClienteCupom.Bairro = "CENTRO";
    ASSERT_TRUE(PAF->AbreCupomFiscal());
    EXPECT_TRUE(Bobina().contains("12345678909"));
    EXPECT_TRUE(Bobina().contains("MARIA"));
    EXPECT_TRUE(PAF->CancelaCupomECF());
    gClienteCupom = TClienteCupom();

    // A coupon while one is open is refused, with the message, on model 13 as well: the printer
    // still holds the old coupon, no new one.
    ASSERT_TRUE(PAF->AbreCupomFiscal());
    for (int modelo : { 2, 13 }) {
        PAF->gModeloECF = modelo;
        FDialogos.Expect(mtError, "Erro ao abrir cupom fiscal. Verifique o ECF!");
        EXPECT_FALSE(PAF->AbreCupomFiscal());
    }
    EXPECT_EQ(FDialogos.Pending(), 0);
}

TEST_F(ImpressoraPAF, FiscalDayTable)
{
    const TDateTime hoje = EncodeDate(2026, 12, 10), ontem = EncodeDate(2026, 12, 9), amanha = EncodeDate(2026, 12, 11);
    // Today, no X reading yet.
    ECF->ProgramaAliquota(18, 'T');
    EXPECT_EQ(ECF->Estado(), TFscECFEstado::estRequerX);
    EXPECT_FALSE(PAF->VerificaJornadaFiscal());
    ECF->LeituraX();
    EXPECT_EQ(ECF->Estado(), TFscECFEstado::estLivre);
    EXPECT_TRUE(PAF->VerificaJornadaFiscal());
    // The day left open: tomorrow it is yesterday's day, waiting for its Z.
    FreezeClock(amanha + EncodeTime(8, 0, 0, 0));
    EXPECT_EQ(ECF->DataMovimento(), hoje);
    EXPECT_FALSE(PAF->VerificaJornadaFiscal());
    // A day opened on a clock ahead of today.
    FreezeClock(ontem + EncodeTime(8, 0, 0, 0));
    EXPECT_TRUE(PAF->VerificaJornadaFiscal());

    // The printer not answering: a warning, then the caller's action ends silently.
    ECF->SetDesligada(true);
    FDialogos.Expect(mtWarning, "Erro ao comunicar com a impressora!!!");
    EXPECT_THROW(PAF->VerificaJornadaFiscal(), EAbort);
    EXPECT_EQ(FDialogos.Pending(), 0);
}

TEST_F(ImpressoraPAF, CashMovements)
{
    AbreDia();
    for (const char* nada : { "0", "-5" })
        PAF->EfetuaSangria(nada);
    EXPECT_TRUE(FDialogos.Records().isEmpty());
    EXPECT_TRUE(Siglas().isEmpty());

    FDialogos.Expect(mtCustom, "Falha de comunicação com ECF!");
    PAF->EfetuaSangria("abc");
    EXPECT_EQ(FDialogos.Pending(), 0);

    PAF->EfetuaSuprimento("100,00");
    PAF->EfetuaSangria("40,50");
    EXPECT_EQ(Siglas(), QStringList({ "CN", "CN" }));
    EXPECT_TRUE(Bobina().contains("SUPRIMENTO", Qt::CaseInsensitive));
    EXPECT_TRUE(Bobina().contains("SANGRIA", Qt::CaseInsensitive));
    EXPECT_EQ(Valor("select GNF from CONTROLEDOCECF order by ID desc").toInt(), StrToInt(ECF->NumGNF()));

    // The drawer opens once.
    PAF->AbreGavetaDinheiro();
    EXPECT_TRUE(ECF->GavetaAberta());
    PAF->AbreGavetaDinheiro();
}

TEST_F(ImpressoraPAF, CountersAndAPrinterThatDoesNotAnswer)
{
    AbreDia();
    Cupom();
    PAF->CapturaContadoresECF(0);
    EXPECT_EQ(PAF->gCOO, StrToInt(ECF->NumCupom()));
    EXPECT_EQ(PAF->gCOO, 2); // the X and the coupon
    EXPECT_EQ(PAF->gCCF, 1);
    EXPECT_EQ(PAF->gCRZ, 0);
    EXPECT_EQ(PAF->gCRO, 1);

    ECF->SetDesligada(true);
    FDialogos.Expect(mtWarning, "Erro ao comunicar com o ECF!");
    PAF->CapturaContadoresECF(0);
    EXPECT_EQ(PAF->gCOO, 2);
    EXPECT_EQ(FDialogos.Pending(), 0);
    EXPECT_FALSE(PAF->VerificaImpressoraLigada());
    EXPECT_EQ(PAF->sControleECFAtivo, 0);
}

TEST_F(ImpressoraPAF, RatesForTheRegistersAndTheFixedOnes)
{
    AbreDia();
    TClientDataSet cds;
    cds.FieldDefs().Add("TOTALIZADOR", TFieldType::ftString, 2);
    cds.FieldDefs().Add("ALIQUOTA", TFieldType::ftFloat);
    cds.CreateDataSet();
    TClientDataSet* p = &cds;
    PAF->RetornaIndiceAliquota(p);
    EXPECT_EQ(Coluna(&cds, "TOTALIZADOR"), QStringList({ "01", "02", "03" }));
    EXPECT_EQ(Coluna(&cds, "ALIQUOTA"), QStringList({ "18", "12", "7" }));
    for (int estado : { 1, 2 }) {
        SCOPED_TRACE(estado);
        cds.EmptyDataSet();
        PAF->sControleECFAtivo = estado;
        PAF->RetornaIndiceAliquota(p);
        EXPECT_EQ(Coluna(&cds, "TOTALIZADOR"), QStringList({ "01", "02", "03", "04", "05", "06" }));
        EXPECT_EQ(Coluna(&cds, "ALIQUOTA"), QStringList({ "7", "12", "17", "18", "25", "7,6" }));
    }
}

TEST_F(ImpressoraPAF, BlocoXFilesWaitingIgnoreFolders)
{
    QDir pasta(FPasta.path());
    pasta.mkpath("menu/REDUCAO_pasta.xml");
    for (const char* nome : { "REDUCAO_1.xml", "reducao_2.XML", "ESTOQUE_1.xml", "ESTOQUE_2.xml", "ESTOQUE_3.xml",
             "OUTRO.xml", "REDUCAO_3.txt" }) {
        QFile f(pasta.filePath(QStringLiteral("menu/") + QLatin1String(nome)));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    PAF->gPathArqMenu = pasta.filePath("menu") + '/';
    EXPECT_EQ(PAF->RetornaQuantArqXML(0), 2);
    EXPECT_EQ(PAF->RetornaQuantArqXML(5), 3);
    PAF->gPathArqMenu = pasta.filePath("nada") + '/';
    EXPECT_EQ(PAF->RetornaQuantArqXML(0), 0);
}

TEST_F(ImpressoraPAF, MemoryFilesAndReadings)
{
    TFscEAD::GeraChavePrivada(FPasta.filePath("chave_ead.pem"));
    AbreDia();
    Cupom();
    PAF->FecharAbreJornadaFiscal(0);
    const QString espelho = FPasta.filePath("espelho.txt"), cotepe = FPasta.filePath("cotepe.txt"),
                  mf = FPasta.filePath("mf.bin"), mfd = FPasta.filePath("mfd.bin"),
                  leitura = FPasta.filePath("lmf.txt");
    EXPECT_TRUE(PAF->EspelhoMFD(espelho, "", "", EncodeDate(2026, 12, 10) + 0.5, EncodeDate(2026, 12, 10), true));
    EXPECT_TRUE(PAF->ArqAC1704(cotepe, "1", "3", 0, 0, false));
    EXPECT_TRUE(PAF->ArquivoMF(mf));
    EXPECT_TRUE(PAF->ArquivoMFD(mfd));
    PAF->MemoriaFiscal("1", "1", 0, 0, true, false, true, leitura);
    for (const QString& arquivo : { espelho, cotepe, mf, mfd, leitura })
        EXPECT_TRUE(QFile::exists(arquivo)) << arquivo.toStdString();
    // A COO range that is no number.
    EXPECT_FALSE(PAF->EspelhoMFD(espelho, "um", "dois", 0, 0, false));
}

TEST_F(ImpressoraPAF, FixedReportsAreRecordedAsManagementReports)
{
    AbreDia();
    PAF->EmiteGerencialSangria("001", "JOAO", EncodeDate(2026, 12, 10), 40.5);
    PAF->EmiteGerencialVendaPrazo(EncodeDate(2026, 12, 10), 99.9, QString(40, 'C'));
    PAF->ImprimirFechamentoCaixa("JOAO", "001", 12);
    EXPECT_EQ(Siglas(), QStringList({ "RG", "RG", "RG" }));
    const QString bobina = Bobina();
    for (const char* linha : { "              SANGRIA DE CAIXA              ", "VALOR: 40,50", "DATA: 10/12/2026",
             "VALOR DO COMPRA: 99,90", "     RECONHEÇO E PAGAREI A DIVIDA ACIMA     ", "Hora Fechamento: 14:05:09",
             "Valor informado na sangria: 12,00" })
        EXPECT_TRUE(bobina.contains(QString::fromUtf8(linha))) << linha;
    EXPECT_TRUE(bobina.contains("CLIENTE: " + QString(33, 'C')));
    EXPECT_FALSE(bobina.contains("CLIENTE: " + QString(34, 'C')));
}

// A printer that does not answer: each fixed report stops at its opening with one message and
// records nothing.
TEST_F(ImpressoraPAF, FixedReportsThePrinterDoesNotOpenStopWithOneMessage)
{
    AbreDia();
    Executa("delete from EMPRESA");
    Executa("insert into EMPRESA (ID, RAZAO_SOCIAL, UF) values (1, 'LOJA', 'SP')");
    const int antes = Siglas().size();
    const struct {
        const char* Nome;
        std::function<void()> Emite;
    } relatorios[] = {
        { "cash-out", [this] { PAF->EmiteGerencialSangria("001", "JOAO", EncodeDate(2026, 12, 10), 40.5); } },
        { "credit sale", [this] { PAF->EmiteGerencialVendaPrazo(EncodeDate(2026, 12, 10), 99.9, "CLIENTE"); } },
        { "register closing", [this] { PAF->ImprimirFechamentoCaixa("JOAO", "001", 12); } },
        { "parameters", [this] { Dm()->Imprime_ParametrosPAFECF(); } },
    };
    ECF->SetDesligada(true);
    for (const auto& r : relatorios) {
        SCOPED_TRACE(r.Nome);
        FDialogos.Expect(mtError, "Erro ao comunicar com a impressora!!!");
        r.Emite();
        EXPECT_EQ(FDialogos.Pending(), 0);
    }
    ECF->SetDesligada(false);
    EXPECT_EQ(Siglas().size(), antes);
}

TEST_F(ImpressoraPAF, ScaleWeighsFromItsScript)
{
    TFscBAL* bal = DmFsc->FscBAL1;
    bal->SetPasta(FPasta.filePath("bal"));
    PAF->gModeloBal = 0;
    EXPECT_FALSE(PAF->AtivarBalancaCaixa());
    PAF->gModeloBal = 2;
    PAF->gPortaBal = "/dev/ttyS1";
    PAF->gBaudRate = 4800;
    ASSERT_TRUE(PAF->AtivarBalancaCaixa());
    EXPECT_EQ(bal->Device().Baud, 4800);
    bal->SetRoteiro({ "1,255", "0.5" });
    EXPECT_DOUBLE_EQ(PAF->CapturarPesoBalanca(), 1.255);
    EXPECT_DOUBLE_EQ(PAF->CapturarPesoBalanca(), 0.5);
    PAF->FinalizaLeitura();
    EXPECT_FALSE(bal->Ativo());
}

TEST_F(ImpressoraPAF, LinkedVoucherAndGeneralReportThroughTheNonFiscalPair)
{
    PAF->AdicionarFormaPagtoECF("CARTAO");
    AbreDia();
    ASSERT_TRUE(PAF->AbreCupomFiscal());
    ASSERT_TRUE(PAF->ImprimeItemECF("UN", "1", "ARROZ", "01", "", "D", 1, 10, 0));
    ASSERT_TRUE(PAF->IniciaFechamentoCupom("", "0"));
    ASSERT_TRUE(PAF->RegistraFormaPagtoCupom("02", 10));
    ASSERT_TRUE(PAF->TerminaFechamentoCupom(""));
    ASSERT_TRUE(PAF->AbreCupomNaoFiscalECF(0, "02", ECF->NumCupom(), 10));
    EXPECT_TRUE(PAF->ImprimeLinhaDocNaoFiscalECF(0, "COMPROVANTE TEF"));
    EXPECT_TRUE(PAF->FechaCupomNaoFiscalECF());
    EXPECT_TRUE(Bobina().contains("COMPROVANTE TEF"));
    // The general report, index below 1 taken as the printer's default.
    PAF->gIndiceGerencial = -1;
    ASSERT_TRUE(PAF->AbreCupomNaoFiscalECF(1, "", "", 0));
    EXPECT_EQ(ECF->Estado(), TFscECFEstado::estRelatorio);
    EXPECT_TRUE(PAF->ImprimeLinhaDocNaoFiscalECF(1, "LINHA GERAL"));
    EXPECT_TRUE(PAF->FechaCupomNaoFiscalECF());
    // Nothing open: the line and the closing fail silently; a voucher for no coupon passes on.
    EXPECT_FALSE(PAF->ImprimeLinhaDocNaoFiscalECF(0, "X"));
    EXPECT_FALSE(PAF->FechaCupomNaoFiscalECF());
    EXPECT_THROW(PAF->AbreCupomNaoFiscalECF(0, "02", "999", 10), EFscECF);
    EXPECT_TRUE(FDialogos.Records().isEmpty());

    // Programming is refused while the day is open.
    FDialogos.Expect(mtWarning, "Erro ao cadastrar aliquota!!!");
    FDialogos.Expect(mtWarning, "Erro ao cadastrar aliquota!!!");
    FDialogos.Expect(mtWarning, "Erro ao cadastrar indice!!!");
    PAF->AdicionarAliquotaECF("25", 0);
    PAF->AdicionarFormaPagtoECF("CHEQUE");
    PAF->AdicionarRelatorioGerencialECF("OUTRO");
    EXPECT_EQ(FDialogos.Pending(), 0);
}

TEST_F(ImpressoraPAF, RateProgrammedFromTheMainWindowsDigits)
{
    // No fiscal day open: programming is allowed. "1800" is how the main window hands over 18 %.
    const struct {
        const char* texto;
        double aliquota;
    } casos[] = { { "1800", 18.0 }, { "0725", 7.25 }, { "4,5", 4.5 } };
    for (const auto& c : casos) {
        PAF->AdicionarAliquotaECF(c.texto, 0);
        const QList<TFscECFAliquota> aliquotas = ECF->Aliquotas();
        ASSERT_FALSE(aliquotas.isEmpty()) << c.texto;
        EXPECT_DOUBLE_EQ(aliquotas.last().Aliquota, c.aliquota) << c.texto;
        EXPECT_EQ(aliquotas.last().Tipo, 'T') << c.texto;
    }
    EXPECT_TRUE(FDialogos.Records().isEmpty());
    // Beyond any printer's range: refused with the warning, nothing programmed.
    const qsizetype antes = ECF->Aliquotas().size();
    FDialogos.Expect(mtWarning, "Erro ao cadastrar aliquota!!!");
    PAF->AdicionarAliquotaECF("10000", 0);
    EXPECT_EQ(FDialogos.Pending(), 0);
    EXPECT_EQ(ECF->Aliquotas().size(), antes);
}

TEST_F(ImpressoraPAF, ReductionOfTheDayAndPrinterReads)
{
    AbreDia();
    // The day's own Z goes through the closing of the fiscal day.
    FDialogos.Expect(mtWarning, "Para emitir a redução do dia, use a opção para fechar a Jornada Fiscal!");
    EXPECT_THROW(PAF->EmiteReducaoZ(), EAbort);
    EXPECT_EQ(ECF->Estado(), TFscECFEstado::estLivre);
    // The next morning the day left open is reduced.
    FreezeClock(EncodeDate(2026, 12, 11) + EncodeTime(8, 0, 0, 0));
    PAF->EmiteReducaoZ();
    EXPECT_EQ(StrToInt(ECF->NumCRZ()), 1);

    QString mensagem, data, hora;
    ASSERT_TRUE(PAF->RetornaDataHoraECF(mensagem, data, hora));
    EXPECT_EQ(data, "11/12/2026");
    EXPECT_EQ(hora, "08:00:00");
    int crz = 9, cro = 9;
    double vb = 9;
    PAF->CapturaDadosUltimaZBanco(crz, cro, vb, "NENHUMA");
    EXPECT_EQ(crz + cro, 0);
    EXPECT_EQ(vb, 0);
    PAF->CapturaDadosUltimaZECF(crz, cro, vb);
    EXPECT_EQ(crz, 1);
    EXPECT_EQ(cro, 1);
    EXPECT_TRUE(QFile::exists(FPasta.filePath("TempECF.ini")));

    ECF->SetDesligada(true);
    FDialogos.Expect(mtError, "Erro na comunicação com o ECF!!");
    EXPECT_EQ(PAF->RetornaVBECF(), 0);
    EXPECT_EQ(FDialogos.Pending(), 0);
}

TEST_F(ImpressoraPAF, PrinterSetUpFromTheLink)
{
    PAF->FechaPortaSerial();
    PAF->gModeloECF = 2;
    PAF->gPortaECF = "/dev/ttyS3";
    PAF->gBaudRateECF = 115200;
    PAF->gParityECF = 2;
    PAF->gHardFlowECF = true;
    ASSERT_TRUE(PAF->AbrePortaSerial());
    EXPECT_EQ(ECF->Operador(), "001");
    EXPECT_EQ(ECF->Porta(), "/dev/ttyS3");
    EXPECT_EQ(ECF->Device().Baud, 115200);
    EXPECT_EQ(ECF->Device().Parity, 2);
    EXPECT_TRUE(ECF->Device().HardFlow);
    EXPECT_TRUE(PAF->VerificaImpressoraLigada());

    // Model 3 keeps its own serial settings.
    PAF->gModeloECF = 3;
    PAF->gBaudRateECF = 4800;
    ASSERT_TRUE(PAF->AbrePortaSerial());
    EXPECT_EQ(ECF->Device().Baud, 115200);

    // No printer configured: asked for, then the activation fails.
    PAF->gModeloECF = 0;
    FDialogos.Expect(mtInformation, "É necessário configurar uma impressora!");
    FDialogos.Expect(mtError, "Erro ao comunicar com ECF. Verifique o ECF!");
    EXPECT_FALSE(PAF->AbrePortaSerial());
    EXPECT_EQ(FDialogos.Pending(), 0);
}

TEST_F(ImpressoraPAF, LastCouponOfTheDayClosedWhenItsSaleIsConfirmed)
{
    EXPECT_TRUE(PAF->VerificaCupomFiscalFechado());
    Executa("insert into CONTROLEDOCECF (ID, COO, SIGLA, DATA, IDEMPRESA) values (901, 15, 'RV', '2026-12-10', 1)");
    Executa("insert into CONTROLEDOCECF (ID, COO, SIGLA, DATA, IDEMPRESA) values (902, 16, 'RV', '2026-12-09', 1)");
    Executa("insert into CONTROLEDOCECF (ID, COO, SIGLA, DATA, IDEMPRESA) values (903, 17, 'RG', '2026-12-10', 1)");
    EXPECT_TRUE(PAF->VerificaCupomFiscalFechado()); // no sale with COO 15
    Executa("insert into PEDIDO (ID, COO, CONFIRMADA, IDEMPRESA) values (70, 15, 'N', 1)");
    EXPECT_FALSE(PAF->VerificaCupomFiscalFechado());
    Executa("update PEDIDO set CONFIRMADA = 'S' where ID = 70");
    EXPECT_TRUE(PAF->VerificaCupomFiscalFechado());
    EXPECT_EQ(TFuncoesPAF::RemoveAspas("\"A\" \"B\""), "A B");
}

// Clock and state read from a printer that stops answering: each read reports its own failure,
// and neither passes for a free printer or a valid clock.
TEST_F(ImpressoraPAF, ClockAndStateOfAPrinterThatDoesNotAnswer)
{
    AbreDia();
    ASSERT_TRUE(PAF->AbreCupomFiscal());
    EXPECT_TRUE(PAF->VerificaCupomAberto());

    ECF->SetDesligada(true);
    QString mensagem, data = "antes", hora = "antes";
    EXPECT_FALSE(PAF->RetornaDataHoraECF(mensagem, data, hora));
    EXPECT_EQ(mensagem, "Falha na comunicação com o ECF");
    EXPECT_EQ(data + hora, "antesantes");
    EXPECT_TRUE(FDialogos.Records().isEmpty()); // the message goes back to the caller only
    FDialogos.Expect(mtError, "Erro ao cominicar com o ECF!");
    EXPECT_FALSE(PAF->VerificaCupomAberto());
    EXPECT_EQ(FDialogos.Pending(), 0);

    // Answering again, the coupon is still open and the clock reads.
    ECF->SetDesligada(false);
    EXPECT_TRUE(PAF->VerificaCupomAberto());
    mensagem.clear();
    ASSERT_TRUE(PAF->RetornaDataHoraECF(mensagem, data, hora));
    EXPECT_EQ(data + ' ' + hora, "10/12/2026 14:05:09");
    EXPECT_TRUE(mensagem.isEmpty());
}

TEST_F(ImpressoraPAF, OpeningTheFiscalDayReadsXAndSuppliesTheCash)
{
    EXPECT_FALSE(PAF->VerificaJornadaFiscal());
    PAF->AbreJornadaFiscal(150);
    EXPECT_EQ(ECF->Estado(), TFscECFEstado::estLivre);
    EXPECT_TRUE(PAF->VerificaJornadaFiscal());
    EXPECT_EQ(Documentos(), QStringList({ "LX", "NF" }));
    EXPECT_EQ(ECF->ComprovantesNaoFiscais().value(1).Descricao, "Suprimento");
    EXPECT_DOUBLE_EQ(ECF->ComprovantesNaoFiscais().value(1).Total, 150);
    // The supply is logged a second before the printer's time, with its counters.
    EXPECT_EQ(
        LinhasDaConsulta("select SIGLA, COO, GNF, DATA, extract(hour from HORA) || ':' || extract(minute from HORA) || "
                         "':' || extract(second from HORA) from CONTROLEDOCECF"),
        QStringList({ "CN|2|2|10/12/2026|14:5:8.0000" }));

    // No value: the X reading alone.
    PAF->AbreJornadaFiscal(0);
    PAF->AbreJornadaFiscal(-1);
    EXPECT_EQ(Documentos(), QStringList({ "LX", "NF", "LX", "LX" }));
    EXPECT_EQ(Siglas().size(), 1);

    // Refused by the printer (a coupon open) or no answer: the message, no supply, no log row.
    ASSERT_TRUE(PAF->AbreCupomFiscal());
    FDialogos.Expect(mtCustom, "Erro ao comunicar com a impressora!");
    PAF->AbreJornadaFiscal(10);
    ECF->SetDesligada(true);
    FDialogos.Expect(mtCustom, "Erro ao comunicar com a impressora!");
    PAF->AbreJornadaFiscal(10);
    EXPECT_EQ(FDialogos.Pending(), 0);
    ECF->SetDesligada(false);
    EXPECT_DOUBLE_EQ(ECF->ComprovantesNaoFiscais().value(1).Total, 150);
    EXPECT_EQ(Siglas().size(), 1);
}

TEST_F(ImpressoraPAF, CancellingTheNonFiscalDocument)
{
    AbreDia();
    // The last voucher, already closed: its value leaves the day's totals.
    PAF->EfetuaSuprimento("30");
    ASSERT_DOUBLE_EQ(ECF->ComprovantesNaoFiscais().value(1).Total, 30);
    PAF->CancelarCupomNaoFiscal();
    EXPECT_DOUBLE_EQ(ECF->ComprovantesNaoFiscais().value(1).Total, 0);
    EXPECT_EQ(Documentos().last(), "NFC");
    EXPECT_TRUE(UltimoDocumento().contains("VALOR R$ 30,00"));

    // An open voucher is cancelled where it stands.
    ECF->AbreNaoFiscal();
    ASSERT_EQ(ECF->Estado(), TFscECFEstado::estNaoFiscal);
    PAF->CancelarCupomNaoFiscal();
    EXPECT_EQ(ECF->Estado(), TFscECFEstado::estLivre);

    // Nothing left to cancel: the printer's refusal reaches the caller, with no message here.
    try {
        PAF->CancelarCupomNaoFiscal();
        ADD_FAILURE() << "cancelled twice";
    } catch (const EFscECF& e) {
        EXPECT_EQ(e.Message(), "Último documento não é um Comprovante Não-Fiscal");
    }
    EXPECT_TRUE(FDialogos.Records().isEmpty());
}

// The four ways to read the fiscal memory: to a file or printed, by dates or by reductions,
// simplified or complete.
TEST_F(ImpressoraPAF, FiscalMemoryReadingsPrintedOrToAFile)
{
    AbreDia();
    Cupom();
    PAF->FecharAbreJornadaFiscal(0);
    const QString arquivo = FPasta.filePath("lmf.txt");
    const TDateTime dia = EncodeDate(2026, 12, 10);
    const struct {
        bool arquivo, porDatas, simplificada;
        const char* titulo;
        const char* faixa;
    } casos[] = {
        { false, false, true, "LEITURA DA MEMÓRIA FISCAL SIMPLIFICADA", "CRZ: 0001 a 0001" },
        { false, true, false, "LEITURA DA MEMÓRIA FISCAL", "DATA: 10/12/2026 a 10/12/2026" },
        { true, true, true, "LEITURA DA MEMÓRIA FISCAL SIMPLIFICADA", "DATA: 10/12/2026 a 10/12/2026" },
        { true, false, false, "LEITURA DA MEMÓRIA FISCAL", "CRZ: 0001 a 0001" },
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(testing::Message() << c.faixa << (c.arquivo ? " file" : " printed"));
        QFile::remove(arquivo);
        const QStringList antes = Documentos();
        PAF->MemoriaFiscal("1", "1", dia + 0.75, dia, c.arquivo, c.porDatas, c.simplificada, arquivo);
        QStringList linhas;
        if (c.arquivo) {
            EXPECT_EQ(Documentos(), antes);
            QFile f(arquivo);
            ASSERT_TRUE(f.open(QIODevice::ReadOnly));
            linhas = QString::fromUtf8(f.readAll()).split("\r\n", Qt::SkipEmptyParts);
        } else {
            EXPECT_FALSE(QFile::exists(arquivo));
            EXPECT_EQ(Documentos(), antes + QStringList("LMF"));
            linhas = UltimoDocumento();
        }
        EXPECT_TRUE(linhas.contains(QString::fromUtf8(c.titulo)));
        EXPECT_TRUE(linhas.contains(QString::fromUtf8(c.faixa)));
        // The one reduction, its rates only in the complete form.
        EXPECT_EQ(linhas.filter(QRegularExpression("^CRZ:0001 CRO:001 ")).size(), 1);
        EXPECT_EQ(linhas.filter("  01 T18,00%: 20,00").size(), c.simplificada ? 0 : 1);
    }
    // A reduction number that is no number passes to the caller.
    EXPECT_THROW(PAF->MemoriaFiscal("um", "1", 0, 0, false, false, true, QString()), Exception);
    EXPECT_TRUE(FDialogos.Records().isEmpty());
}

TEST_F(ImpressoraPAF, ReductionZRefusedByThePrinterShowsItsMessage)
{
    // Yesterday's coupon left open overnight: the printer refuses the Z.
    FreezeClock(EncodeDate(2026, 12, 9) + EncodeTime(22, 0, 0, 0));
    AbreDia();
    ASSERT_TRUE(PAF->AbreCupomFiscal());
    FreezeClock(EncodeDate(2026, 12, 10) + EncodeTime(8, 0, 0, 0));
    FDialogos.Expect(mtError, "Erro ao comunicar com a impressora!");
    PAF->EmiteReducaoZ();
    EXPECT_EQ(FDialogos.Pending(), 0);
    EXPECT_EQ(StrToInt(ECF->NumCRZ()), 0);

    // The movement date is read outside the protected block: no answer reaches the caller.
    ECF->SetDesligada(true);
    EXPECT_THROW(PAF->EmiteReducaoZ(), EFscECF);
    EXPECT_EQ(FDialogos.Pending(), 0);
    ECF->SetDesligada(false);

    // With the coupon cancelled the same call reduces yesterday's day.
    ASSERT_TRUE(PAF->CancelaCupomECF());
    PAF->EmiteReducaoZ();
    EXPECT_EQ(StrToInt(ECF->NumCRZ()), 1);
    EXPECT_EQ(ECF->Estado(), TFscECFEstado::estRequerX);
}

// ---- The start-up check of the terminal file against the printer

TEST_F(ImpressoraPAF, TerminalFileCheckedAgainstThePrinter)
{
    AbreDia();
    Cupom();
    ECF->ReducaoZ();
    ASSERT_TRUE(Dm()->GravaDadosUltimaReducaoZ(false));
    const QString serie = ECF->NumSerie();
    PAF->GravaArqINI(serie, "25,50", QString(), 17);
    PAF->CapturaDadosECF();
    QString mensagem;
    EXPECT_TRUE(PAF->VerificacoesPAFECF(mensagem));
    EXPECT_TRUE(mensagem.isEmpty());

    // Another serial in the file.
    PAF->GravaArqINI("OUTRA", "25,50", QString(), 17);
    EXPECT_FALSE(PAF->VerificacoesPAFECF(mensagem));
    EXPECT_EQ(mensagem, "Serial do ECF não confere. Verifique!");

    // A grand total 0,01 off still passes; 0,02 off goes to the reductions, which agree, so the
    // file is refreshed from the printer.
    mensagem.clear();
    PAF->GravaArqINI(serie, "25,49", QString(), 17);
    EXPECT_TRUE(PAF->VerificacoesPAFECF(mensagem));
    PAF->GravaArqINI(serie, "25,48", QString(), 17);
    EXPECT_TRUE(PAF->VerificacoesPAFECF(mensagem)) << mensagem.toStdString();
    EXPECT_TRUE(mensagem.isEmpty());
    EXPECT_EQ(PAF->gGT, "25,50");
    EXPECT_TRUE(QFile::exists(FPasta.filePath("TempECF.ini")));

    // The last reduction stored differs from the printer's.
    Executa("update REGISTRO60M set VENDA_BRUTA = 25.4");
    PAF->GravaArqINI(serie, "1,00", QString(), 17);
    EXPECT_FALSE(PAF->VerificacoesPAFECF(mensagem));
    EXPECT_EQ(mensagem, "O GT, CRO, CRZ ou Venda bruta não confere. Verifique!");

    // A printer clock on another day is a notice only.
    PAF->GravaArqINI(serie, "25,50", QString(), 17);
    PAF->CapturaDadosECF();
    gDadosECF.Data = EncodeDate(2026, 12, 9);
    mensagem.clear();
    EXPECT_TRUE(PAF->VerificacoesPAFECF(mensagem));
    EXPECT_EQ(mensagem, "A Data ECF não confere. Verifique!");
}

// A grand total in the file that differs from the printer's is accepted only when the last
// reduction stored for the printer agrees with the printer's own: restarts not ahead of the
// printer's, the same reduction counter and the same gross sales.
TEST_F(ImpressoraPAF, GrandTotalOffIsCheckedAgainstTheLastReductionStored)
{
    AbreDia();
    Cupom();
    ECF->ReducaoZ();
    ASSERT_TRUE(Dm()->GravaDadosUltimaReducaoZ(false));
    const QString serie = ECF->NumSerie();
    PAF->CapturaDadosECF();
    const QString confere = "O GT, CRO, CRZ ou Venda bruta não confere. Verifique!";
    const struct {
        const char* caso;
        QString alteracao; // of the stored row, undone afterwards
        bool aceito;
    } casos[] = {
        { "as stored", QString(), true },
        { "an earlier restart stored", "CONTADOR_REINICIO = 0", true },
        { "a later restart stored", "CONTADOR_REINICIO = 2", false },
        { "another reduction stored", "CONTADOR_REDUCAO = 2", false },
        { "other gross sales stored", "VENDA_BRUTA = 25.49", false },
        { "another printer's reduction", "SERIAECF = 'OUTRA'", false },
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.caso);
        const QString original
            = "CONTADOR_REINICIO = 1, CONTADOR_REDUCAO = 1, VENDA_BRUTA = 25.5, SERIAECF = '" + serie + "'";
        Executa("update REGISTRO60M set " + original);
        if (!c.alteracao.isEmpty())
            Executa("update REGISTRO60M set " + c.alteracao);
        PAF->GravaArqINI(serie, "1,00", QString(), 17);
        QString mensagem;
        EXPECT_EQ(PAF->VerificacoesPAFECF(mensagem), c.aceito);
        EXPECT_EQ(mensagem, c.aceito ? QString() : confere);
        // Accepted, the file takes the printer's grand total; refused, it stays as it was.
        PAF->LeArquivoINI();
        EXPECT_EQ(PAF->gGT, c.aceito ? "25,50" : "1,00");
    }
}

TEST_F(ImpressoraPAF, TerminalFileRefreshedOnlyInKindZero)
{
    AbreDia();
    Cupom();
    PAF->GravaArqINI("VELHA", "0,00", QString(), 17);
    gTipoDocFiscal = 2;
    PAF->AtualizaINI(false);
    EXPECT_EQ(TIniFile(TFuncoesPAF::NomeArquivoINI()).ReadString("PAFECF", "Serial", "").isEmpty(), false);
    PAF->LeArquivoINI();
    EXPECT_EQ(PAF->gSerial, "VELHA");
    gTipoDocFiscal = 0;
    PAF->AtualizaINI(false);
    PAF->LeArquivoINI();
    EXPECT_EQ(PAF->gSerial, ECF->NumSerie());
    EXPECT_EQ(PAF->gGT, "25,50");
}

// ---- Reductions imported from a SPED file

TEST_F(ImpressoraPAF, SpedReductionsOfThisPrinterOnly)
{
    const QString serie = ECF->NumSerie();
    const QString sped = FPasta.filePath("sped.txt");
    QFile f(sped);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    const QString texto = QStringLiteral("|0000|017|0|01122026|31122026|LOJA|\r\n"
                                         "|C405|01122026|9|99|999|9,99|9,99|\r\n" // before any C400
                                         "|C400|2D|ECF-IF|OUTRA0000001|002|\r\n"
                                         "|C405|02122026|3|30|300|3000,00|300,00|\r\n"
                                         "|C420|01T1800|100,00|01||\r\n"
                                         "|C400|2D|ECF-IF| %1 |001|\r\n"
                                         "|C405|03122026|2|17|245|12345,67|890,12|\r\n"
                                         "|C420|01T1800|500,00|01||\r\n"
                                         "|C420|F1|390,12|||\r\n"
                                         "|C490|000|5102|18,00|890,12|\r\n"
                                         "|C990|9|\r\n")
                              .arg(serie);
    f.write(texto.toLatin1());
    f.close();
    TDmPelgrum* dm = Dm();
    ASSERT_TRUE(dm->GravaDadosReducaoArqSPED(sped));
    EXPECT_EQ(
        LinhasDaConsulta("select SERIAECF, CONTADOR_REINICIO, CONTADOR_REDUCAO, COO_INICIAL, COO_FINAL, GRANDE_TOTAL, "
                         "VENDA_BRUTA, DATA_MOVIMENTO from REGISTRO60M")
            .join('\n')
            .toStdString(),
        (serie + "|2|17|0|245|12345,67|890,12|03/12/2026").toStdString());
    EXPECT_EQ(LinhasDaConsulta("select ALIQUOTA_TRIB, TOTALIZADOR, CONTADOR_REDUCAO from REGISTRO60A order by ID"),
        QStringList({ "01T1800|500|17", "F1|390,12|17" }));
    // The same file again adds nothing; a missing file is no failure; a bad date is.
    ASSERT_TRUE(dm->GravaDadosReducaoArqSPED(sped));
    EXPECT_EQ(Valor("select count(*) from REGISTRO60A").toInt(), 2);
    EXPECT_TRUE(dm->GravaDadosReducaoArqSPED(FPasta.filePath("nada.txt")));
    QFile ruim(FPasta.filePath("ruim.txt"));
    ASSERT_TRUE(ruim.open(QIODevice::WriteOnly));
    ruim.write(("|C400|2D|ECF-IF|" + serie.toLatin1() + "|001|\r\n|C405|32132026|2|18|1|1|1|\r\n"));
    ruim.close();
    EXPECT_FALSE(dm->GravaDadosReducaoArqSPED(ruim.fileName()));
    EXPECT_EQ(Valor("select count(*) from REGISTRO60M").toInt(), 1);
}

} // namespace

namespace {

// The parameter report of each state's profile, printed as a management report and logged as "RG".
TEST_F(ImpressoraPAF, ParameterReportByState)
{
    AbreDia();
    const struct {
        const char* uf;
        const char* perfil;
    } casos[] = { { "GO", "W" }, { "RJ", "W" }, { "MS", "V" }, { "ES", "Y" }, { "SP", "ND" } };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.uf);
        Executa("delete from EMPRESA");
        Executa(QStringLiteral("insert into EMPRESA (ID, RAZAO_SOCIAL, UF) values (1, 'LOJA', '%1')")
                    .arg(QLatin1String(c.uf)));
        const int antes = Siglas().size();
        Dm()->Imprime_ParametrosPAFECF();
        const QStringList doc = UltimoDocumento();
        const qsizetype corpo = doc.indexOf(QStringLiteral("01 RELATORIO GERAL")) + 1;
        ASSERT_GT(corpo, 0) << doc.join('\n').toStdString();
        EXPECT_EQ(doc.mid(corpo, 2),
            QStringList(
                { QStringLiteral("UF: ") + c.uf, QStringLiteral("PERFIL DE REQUISITO CONFIGURADO: ") + c.perfil }))
            << doc.join('\n').toStdString();
        EXPECT_EQ(Siglas().mid(antes), QStringList { "RG" });
    }
}

} // namespace
