// The fuel data module's openers, its new-record and before-post rules and its display set-up.

#include "core/uLibrary.h"
#include "platform/sys/Format.h"
#include "tests/fuel/DmPostoTeste.h"

#include <functional>

namespace {

using V = std::vector<int>;

// One row of the table: how to open a dataset, where to find it and which rows must come. Both
// functions take the module as an argument because the table is built once and used by tests with
// modules of their own, so no dataset pointer may be kept in it.
struct CasoAbertura {
    const char* nome;
    std::function<bool(TDmPosto*)> abre;
    std::function<TClientDataSet*(TDmPosto*)> dados;
    V esperado; // ids (or the column named below) of the rows that came; none: the opener answers false
    // Last and with a default, so that a row can leave it out. The book and its pages name
    // NUM_LIVRO and NUM_PAGINA, since their expected values are those numbers and not keys.
    const char* campo = "ID";
};

// These five give a name to the datasets that several rows of the table read; a dataset read by
// only one or two rows gets its accessor written in the row itself.
TClientDataSet* Abast(TDmPosto* d)
{
    return d->CdsAbastecimentos;
}
TClientDataSet* Abast1(TDmPosto* d)
{
    return d->CdsAbastecimentos1;
}
TClientDataSet* Bicos(TDmPosto* d)
{
    return d->CdsBicos;
}
TClientDataSet* Perdas(TDmPosto* d)
{
    return d->CdsBicoPerda;
}
TClientDataSet* Bombas(TDmPosto* d)
{
    return d->CdsBombas;
}

// The table serves two tests: over the filled station, where rows and answer must match, and over
// the empty tables, where the same openers must all answer false. A new row must therefore hold in
// both.
const std::vector<CasoAbertura>& Casos()
{
    // The first argument of the dispensing openers is a pump's number, not its key: 12 brings 7
    // and 9, while 1, a key that exists, brings nothing. The second argument wins over it when it
    // is not 0: (11, 4) brings row 4 alone, and (12, -1) brings all nine rows, although 12 by
    // itself would leave two. Values with a quote or too long, such as "0'" or "013", must bring
    // no rows instead of an error or a wider result.
    static const std::vector<CasoAbertura> casos {
        // Dispensings: id 0 (pending or on a note), with and without a pump number; above 0; below 0.
        { "abast pendentes", [](TDmPosto* d) { return d->Dados_Abastecimentos(0, 0); }, Abast,
            { 1, 3, 5, 6, 7, 8, 9 } },
        { "abast bomba 11", [](TDmPosto* d) { return d->Dados_Abastecimentos(11, 0); }, Abast, { 1, 3, 5, 6, 8 } },
        { "abast bomba 12", [](TDmPosto* d) { return d->Dados_Abastecimentos(12, 0); }, Abast, { 7, 9 } },
        { "abast bomba id 1 nao e numero", [](TDmPosto* d) { return d->Dados_Abastecimentos(1, 0); }, Abast, {} },
        { "abast id", [](TDmPosto* d) { return d->Dados_Abastecimentos(11, 4); }, Abast, { 4 } },
        { "abast id ausente", [](TDmPosto* d) { return d->Dados_Abastecimentos(0, 99); }, Abast, {} },
        { "abast todos", [](TDmPosto* d) { return d->Dados_Abastecimentos(12, -1); }, Abast,
            { 1, 2, 3, 4, 5, 6, 7, 8, 9 } },
        // The screen's list leaves out those on a coupon (7) and those on a live sale item (5).
        { "lista pendentes", [](TDmPosto* d) { return d->Dados_Abastecimentos1(0, 0); }, Abast1, { 1, 3, 6, 8, 9 } },
        { "lista bomba 12", [](TDmPosto* d) { return d->Dados_Abastecimentos1(12, 0); }, Abast1, { 9 } },
        { "lista id", [](TDmPosto* d) { return d->Dados_Abastecimentos1(0, 7); }, Abast1, { 7 } },
        { "lista todos", [](TDmPosto* d) { return d->Dados_Abastecimentos1(0, -5); }, Abast1,
            { 1, 2, 3, 4, 5, 6, 7, 8, 9 } },
        // Nozzles: all; by pump, by tank, by both; by controller number.
        { "bicos", [](TDmPosto* d) { return d->Dados_Bicos(); }, Bicos, { 1, 2, 3, 4 } },
        { "bicos da bomba", [](TDmPosto* d) { return d->Dados_Bicos(1, 0); }, Bicos, { 1, 2 } },
        { "bicos do tanque", [](TDmPosto* d) { return d->Dados_Bicos(0, 1); }, Bicos, { 1, 3 } },
        { "bicos bomba e tanque", [](TDmPosto* d) { return d->Dados_Bicos(2, 2); }, Bicos, { 4 } },
        { "bicos sem filtro", [](TDmPosto* d) { return d->Dados_Bicos(0, -1); }, Bicos, { 1, 2, 3, 4 } },
        { "bicos bomba ausente", [](TDmPosto* d) { return d->Dados_Bicos(9, 1); }, Bicos, {} },
        { "bico pelo numero", [](TDmPosto* d) { return d->Dados_Bicos(QStringLiteral("03")); }, Bicos, { 3 } },
        { "bico com aspas", [](TDmPosto* d) { return d->Dados_Bicos(QStringLiteral("0'")); }, Bicos, {} },
        { "bico longo", [](TDmPosto* d) { return d->Dados_Bicos(QStringLiteral("013")); }, Bicos, {} },
        // Meter discontinuities: pending or not, each kind.
        { "perdas do bico", [](TDmPosto* d) { return d->Dados_Bicos_Perda(QStringLiteral("01"), QString(), 0); },
            Perdas, { 1, 2, 3 } },
        { "perdas pendentes", [](TDmPosto* d) { return d->Dados_Bicos_Perda(QStringLiteral("01"), "S", 0); }, Perdas,
            { 1, 3 } },
        { "perdas pendentes sem trava", [](TDmPosto* d) { return d->Dados_Bicos_Perda("01", "S", 1); }, Perdas, { 3 } },
        { "perdas pendentes com trava", [](TDmPosto* d) { return d->Dados_Bicos_Perda("01", "S", 2); }, Perdas, { 1 } },
        { "perdas com trava", [](TDmPosto* d) { return d->Dados_Bicos_Perda("01", "", 2); }, Perdas, { 1 } },
        { "perdas resolvidas sem trava", [](TDmPosto* d) { return d->Dados_Bicos_Perda("01", "N", 1); }, Perdas,
            { 2 } },
        { "perdas tipo 3 e ambas", [](TDmPosto* d) { return d->Dados_Bicos_Perda("01", "S", 3); }, Perdas, { 1, 3 } },
        { "perdas pendente colado", [](TDmPosto* d) { return d->Dados_Bicos_Perda("01", "S' or 'a'='a", 0); }, Perdas,
            {} },
        { "perdas bico com aspas", [](TDmPosto* d) { return d->Dados_Bicos_Perda("0'", "", 0); }, Perdas, {} },
        { "perda pelo id", [](TDmPosto* d) { return d->Dados_Bicos_Perda(4); }, Perdas, { 4 } },
        { "perda id ausente", [](TDmPosto* d) { return d->Dados_Bicos_Perda(99); }, Perdas, {} },
        { "bombas", [](TDmPosto* d) { return d->Dados_Bomba(); }, Bombas, { 1, 2 } },
        { "bomba pelo id", [](TDmPosto* d) { return d->Dados_Bomba(2); }, Bombas, { 2 } },
        { "bomba ausente", [](TDmPosto* d) { return d->Dados_Bomba(12); }, Bombas, {} },
        { "lacres da bomba", [](TDmPosto* d) { return d->Dados_Bomba_Lacre(1); },
            [](TDmPosto* d) { return d->CdsBombasLacre; }, { 1, 2 } },
        { "lacres bomba ausente", [](TDmPosto* d) { return d->Dados_Bomba_Lacre(9); },
            [](TDmPosto* d) { return d->CdsBombasLacre; }, {} },
        { "config", [](TDmPosto* d) { return d->Dados_ConfigPosto(); }, [](TDmPosto* d) { return d->CdsConfigPosto; },
            { 1 } },
        { "livro aberto", [](TDmPosto* d) { return d->Dados_LivroLMC(); }, [](TDmPosto* d) { return d->CdsLivroLMC; },
            { 2 }, "NUM_LIVRO" },
        { "paginas do livro", [](TDmPosto* d) { return d->Dados_LivroLMCPag(2); },
            [](TDmPosto* d) { return d->CdsLivroLMCPag; }, { 1, 2 }, "NUM_PAGINA" },
        { "paginas livro ausente", [](TDmPosto* d) { return d->Dados_LivroLMCPag(3); },
            [](TDmPosto* d) { return d->CdsLivroLMCPag; }, {}, "NUM_PAGINA" },
        { "intervencoes", [](TDmPosto* d) { return d->Dados_PlacaAbastec(); },
            [](TDmPosto* d) { return d->CdsPlacasAbastec; }, { 1, 2, 3 } },
        { "tanque pelo id", [](TDmPosto* d) { return d->Dados_Tanque(2); }, [](TDmPosto* d) { return d->CdsTanques; },
            { 2 } },
        { "tanque pelo numero nao", [](TDmPosto* d) { return d->Dados_Tanque(21); },
            [](TDmPosto* d) { return d->CdsTanques; }, {} },
        { "tanques", [](TDmPosto* d) { return d->Dados_Tanque(); }, [](TDmPosto* d) { return d->CdsTanques; },
            { 1, 2 } },
        // Today's unprinted losses, today by the database's clock.
        { "perdas de tanque", [](TDmPosto* d) { return d->Dados_TanquePerda(); },
            [](TDmPosto* d) { return d->CdsTanquePerda; }, { 1 } },
        { "retidos", [](TDmPosto* d) { return d->Dados_AbastTemp(); }, [](TDmPosto* d) { return d->CdsAbastTemp; },
            { 1, 2, 3 } },
    };
    // The reference stays good after the return because the table is static; its rows are built on
    // the first call only.
    return casos;
}

} // namespace

// All cases run one after another on the same module, so an opener must also drop what the case
// before it left. After "abast bomba 11" has brought 1, 3, 5, 6 and 8, "abast bomba 12" has to
// show 7 and 9 alone.
TEST_F(DmPostoTeste, CadaAberturaTrazAsLinhasDoSeuRamo)
{
    for (const CasoAbertura& c : Casos()) {
        // The checks below don't stop the loop when they fail, so the name is what tells which row
        // of the table went wrong.
        SCOPED_TRACE(c.nome);
        // The answer must agree with the rows: true with at least one, false with none. The opener
        // has to run before the next check, which reads what it loaded.
        EXPECT_EQ(c.abre(FPosto.get()), !c.esperado.empty());
        EXPECT_EQ(Ids(c.dados(FPosto.get()), c.campo), c.esperado);
    }
}

// The expected ids are left aside here. Even an opener that normally lists everything, such as the
// one for all nozzles, must report false when its table has no rows, and must leave its dataset
// empty.
TEST_F(DmPostoVazioTeste, CadaAberturaDaFalsoSobreTabelasVazias)
{
    for (const CasoAbertura& c : Casos()) {
        SCOPED_TRACE(c.nome);
        EXPECT_FALSE(c.abre(FPosto.get()));
        EXPECT_TRUE(c.dados(FPosto.get())->IsEmpty());
    }
}

// The list is a result loaded by the opener, so each change to the orders is followed by a new
// call before anything is checked. Without it the checks would read the rows of the previous
// state.
TEST_F(DmPostoTeste, ListaDaTelaEscondeAbastecimentoEmVendaVivaEMostraAoCancelar)
{
    TDmPosto* d = FPosto.get();
    // Dispensing 5 is on a live sale item of CFOP 5656; dispensing 1 only on a 5929 one.
    d->Dados_Abastecimentos1(0, 0);
    // Both rows are pending and both are on an order item; the CFOP of the item makes the
    // difference. 5 is held back by 5656, and 1 stays on the list because 5929 doesn't count as a
    // sale of the fuel.
    EXPECT_FALSE(d->CdsAbastecimentos1->Locate(QStringLiteral("ID"), 5));
    EXPECT_TRUE(d->CdsAbastecimentos1->Locate(QStringLiteral("ID"), 1));
    // Its item cancelled (F6) in the order still open: back on the list.
    Executa("update PEDIDO_ITENS set CANCELADO = 'S' where ID_ABASTECIMENTO = 5");
    d->Dados_Abastecimentos1(0, 0);
    // The five rows of the plain pending list plus 5. Row 7 is still missing, because its coupon
    // hides it whatever happens to the items.
    EXPECT_EQ(Ids(d->CdsAbastecimentos1), (V { 1, 3, 5, 6, 8, 9 }));
    Executa("update PEDIDO_ITENS set CANCELADO = 'N' where ID_ABASTECIMENTO = 5");
    d->Dados_Abastecimentos1(0, 0);
    // Hidden again once the item is live, which also confirms the starting state for the null
    // cases that follow.
    EXPECT_FALSE(d->CdsAbastecimentos1->Locate(QStringLiteral("ID"), 5));
    // An item without a CFOP, or an order without its flag, still holds it: it must not be sold twice.
    const struct {
        // The first statement blanks one column and the second puts it back, so that each pass
        // tests a single null and the next one starts from a complete sale.
        const char *sem, *volta;
    } vazios[] = {
        { "update PEDIDO_ITENS set CFOP = null where ID_ABASTECIMENTO = 5",
            "update PEDIDO_ITENS set CFOP = '5656' where ID_ABASTECIMENTO = 5" },
        { "update PEDIDO set CANCELADO = null where ID = 1", "update PEDIDO set CANCELADO = 'N' where ID = 1" },
    };
    for (const auto& v : vazios) {
        SCOPED_TRACE(v.sem);
        Executa(v.sem);
        d->Dados_Abastecimentos1(0, 0);
        // In SQL a comparison with null is neither true nor false. A plain test on CFOP or
        // CANCELADO would drop the item from the live sales and show 5 again, so null has to be
        // handled on its own.
        EXPECT_FALSE(d->CdsAbastecimentos1->Locate(QStringLiteral("ID"), 5));
        Executa(v.volta);
    }
    // Cancelling the whole order frees the dispensing just as cancelling its item does, here with
    // the item itself still marked 'N'.
    Executa("update PEDIDO set CANCELADO = 'S' where ID = 1");
    d->Dados_Abastecimentos1(0, 0);
    EXPECT_EQ(Ids(d->CdsAbastecimentos1), (V { 1, 3, 5, 6, 8, 9 }));
    // The other list never hid it.
    Executa("update PEDIDO set CANCELADO = 'N' where ID = 1");
    // The order is live again at this point, so row 5 is back in the state in which the screen's
    // list hides it; the pending list must show it all the same.
    d->Dados_Abastecimentos(0, 0);
    EXPECT_TRUE(d->CdsAbastecimentos->Locate(QStringLiteral("ID"), 5));
}

// Display text, edit text and masks are settings of the field objects. The texts need a current
// row, hence the openers and Locate; formats and masks can be read from datasets that this test
// doesn't open.
TEST_F(DmPostoTeste, ListasDeAbastecimentoMostramTresDecimais)
{
    TDmPosto* d = FPosto.get();
    // Asks for dispensing 2 alone, so that it is the current row for the texts below. With no row
    // they would mean nothing, so the test stops here on failure.
    ASSERT_TRUE(d->Dados_Abastecimentos(0, 2));
    EXPECT_EQ(d->CdsAbastecimentosLITROS->DisplayText(), QStringLiteral("20,500"));
    // The meter 1030.5 shown with a dot for thousands, a comma for decimals and zeros up to three
    // places.
    EXPECT_EQ(d->CdsAbastecimentosENCERRANTE->DisplayText(), QStringLiteral("1.030,500"));
    EXPECT_EQ(d->CdsAbastecimentosHORA_ABASTEC->DisplayText(), QStringLiteral("08:30"));
    // An edited meter reads back as it was shown: no thousands separator, three decimals.
    EXPECT_EQ(d->CdsAbastecimentosENCERRANTE->Text(), QStringLiteral("1030,500"));
    // The amount is money: two decimals.
    d->CdsAbastecimentos->Edit();
    // A value can only be set in edit state, hence the Edit before it and the Cancel after it:
    // 117.8 serves to see the second decimal filled in and is not kept.
    d->CdsAbastecimentosVALOR_TOTAL->SetAsFloat(117.8);
    EXPECT_EQ(d->CdsAbastecimentosVALOR_TOTAL->DisplayText(), QStringLiteral("117,80"));
    d->CdsAbastecimentos->Cancel();
    ASSERT_TRUE(d->Dados_AbastTemp());
    // The row with 5.5 litres; the next check reads whichever row is current.
    d->CdsAbastTemp->Locate(QStringLiteral("ID"), 2);
    EXPECT_EQ(d->CdsAbastTemp->FieldByName(QStringLiteral("LITROS"))->DisplayText(), QStringLiteral("5,500"));
    ASSERT_TRUE(d->Dados_Tanque(1));
    EXPECT_EQ(d->CdsTanquesEST_FISICO->DisplayFormat(), QStringLiteral("###,###,###0.000"));
    // The casts give the braced list a single element type; without a common type the loop could
    // not deduce one from fields of different classes.
    for (TField* f :
        { static_cast<TField*>(d->CdsBombasLacreDATA_APLIC), static_cast<TField*>(d->CdsLivroLMCDATA_ABERTURA),
            static_cast<TField*>(d->CdsLivroLMCDATA_FECHAMENTO), static_cast<TField*>(d->CdsLivroLMCPagDATA_PAGINA),
            static_cast<TField*>(d->CdsAbastecimentos1DATA), static_cast<TField*>(d->CdsTanquesDATA_ESTOQUE) }) {
        EXPECT_EQ(f->DisplayFormat(), QStringLiteral("dd/mm/yyyy")) << f->FieldName().toStdString();
        // The space after the last semicolon belongs to the mask, so the comparison fails if it is
        // trimmed.
        EXPECT_EQ(f->EditMask(), QStringLiteral("!99/99/0000;1; ")) << f->FieldName().toStdString();
    }
    EXPECT_EQ(d->CdsAbastecimentos1HORA_EMISSAO->EditMask(), QStringLiteral("!90:00;1;"));
}

// ---- New-record rules ----

TEST_F(DmPostoTeste, NovasLinhasRecebemSeusValoresIniciais)
{
    TDmPosto* d = FPosto.get();
    // The day and time that the module must see as now. These fixed values and the clock under
    // which the tests run have to change together.
    const TDateTime hoje = EncodeDate(2026, 12, 10);
    const TDateTime hora = EncodeTime(14, 5, 9, 0);
    struct Caso {
        const char* nome;
        std::function<bool(TDmPosto*)> abre;
        // A plain pointer is enough here, unlike in the table of openers, because this table is
        // built inside the test, when the module already exists.
        TClientDataSet* dados;
        std::vector<std::pair<const char*, QVariant>>
            valores; // expected values; "hoje", "hora", "agora" stand for the clock
    };
    // Markers, not values: a column that expects one of them is compared with the clock and not
    // with the text. Day, time of day and both together are kept apart because DATA holds only the
    // day and HORA only the time, while DATA_MOVTO and HORA_MOVTO get the full moment.
    const QVariant HOJE(QStringLiteral("hoje")), HORA(QStringLiteral("hora")), AGORA(QStringLiteral("agora"));
    d->Dados_Bomba(2); // the seal takes the current pump
    // All keys are expected to be 101, although the cases run in one test, so these tables must
    // not draw from one common generator. The seal's case opens the seals of pump 1 but expects
    // ID_BOMBA 2: the value comes from the current row of the pumps, not from the filter of the
    // opener.
    const std::vector<Caso> casos {
        { "abastecimento", [](TDmPosto* p) { return p->Dados_Abastecimentos(0, 0); }, d->CdsAbastecimentos,
            { { "ID", 101 }, { "DATA", HOJE }, { "HORA", HORA }, { "STATUS_ABASTEC", 1 }, { "REMANECENTE", "N" },
                { "AUTOMATICO", "N" }, { "DATA_ABAST", QVariant() }, { "MD5REGISTRO", QVariant() } } },
        { "retido", [](TDmPosto* p) { return p->Dados_AbastTemp(); }, d->CdsAbastTemp,
            { { "ID", 101 }, { "DATA", HOJE }, { "HORA", HORA }, { "STATUS_ABASTEC", 1 }, { "REMANECENTE", "N" },
                { "AUTOMATICO", "N" } } },
        { "bico", [](TDmPosto* p) { return p->Dados_Bicos(); }, d->CdsBicos,
            { { "ID", 101 }, { "ATIVO", QVariant() } } },
        { "tanque", [](TDmPosto* p) { return p->Dados_Tanque(); }, d->CdsTanques, { { "ID", 101 } } },
        { "config", [](TDmPosto* p) { return p->Dados_ConfigPosto(); }, d->CdsConfigPosto,
            { { "ID", 101 }, { "PORTA_CBC", 0 }, { "IP_CBC", "localhost" }, { "TIPO_CBC", 0 }, { "PORTA_IP_CBC", 2001 },
                { "CBC_IDENTIFICADOR", "N" }, { "CONCENTRADOR", QVariant() } } },
        { "perda de bico", [](TDmPosto* p) { return p->Dados_Bicos_Perda(1); }, d->CdsBicoPerda,
            { { "ID", 101 }, { "PENDENTE", "S" }, { "DATA_MOVTO", AGORA }, { "HORA_MOVTO", AGORA },
                { "TRAVA_ABAST", QVariant() } } },
        { "intervencao", [](TDmPosto* p) { return p->Dados_PlacaAbastec(); }, d->CdsPlacasAbastec,
            { { "ID", 101 }, { "DATA", HOJE }, { "HORA", HORA } } },
        { "lacre", [](TDmPosto* p) { return p->Dados_Bomba_Lacre(1); }, d->CdsBombasLacre,
            { { "ID", 101 }, { "ID_BOMBA", 2 }, { "NUM_LACRE", QVariant() } } },
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        c.abre(d);
        // Append is what fires the new-record rule, so the dataset must be open by now. The
        // opener's answer is not checked, since only the new row matters.
        c.dados->Append();
        for (const auto& [campo, esperado] : c.valores) {
            SCOPED_TRACE(campo);
            TField* f = c.dados->FieldByName(QString::fromLatin1(campo));
            // An empty QVariant means that the field must stay null, so it is asked first. Times
            // are compared with a margin of 1e-8 of a day, about 0.9 milliseconds, because a time
            // stored as a fraction of a day is not exact. What is left is compared as text, 101 as
            // "101".
            if (!esperado.isValid())
                EXPECT_TRUE(f->IsNull());
            else if (esperado == HOJE)
                EXPECT_DOUBLE_EQ(double(f->AsDateTime()), double(hoje));
            else if (esperado == HORA)
                EXPECT_NEAR(double(f->AsDateTime()), double(hora), 1e-8);
            else if (esperado == AGORA)
                EXPECT_NEAR(double(f->AsDateTime()), double(hoje + hora), 1e-8);
            else
                EXPECT_EQ(f->AsString(), esperado.toString());
        }
        // Drops the unsaved row and leaves the dataset out of insert state. The key it drew is not
        // given back.
        c.dados->Cancel();
    }
    // The pump takes its key from its own generator, not the nozzles'.
    d->Dados_Bomba();
    d->CdsBombas->Append();
    // The nozzle case above has already taken 101 from BICOS_ABASTEC_ID, so a pump drawing from
    // that generator would get 102 here, and the check on the generator below would find 102 as
    // well.
    EXPECT_EQ(d->CdsBombasID->AsInteger(), 101);
    d->CdsBombas->Cancel();
    EXPECT_EQ(Gerador(QStringLiteral("BICOS_ABASTEC_ID")), 101);
}

// The pumps are not opened, so there is no current pump to copy. The seal must then have a null
// pump, not 0 or the 1 passed to the opener, and still get its key.
TEST_F(DmPostoVazioTeste, LacreSemBombaAbertaFicaSemBomba)
{
    FPosto->Dados_Bomba_Lacre(1);
    FPosto->CdsBombasLacre->Append();
    EXPECT_TRUE(FPosto->CdsBombasLacreID_BOMBA->IsNull());
    EXPECT_EQ(FPosto->CdsBombasLacreID->AsInteger(), 101);
}

// Follows the defaults past the dataset and into the table: false from the opener shows that no
// configuration exists, then an appended row is posted untouched and saved.
TEST_F(DmPostoVazioTeste, NovaConfiguracaoGravadaGuardaOsPadroes)
{
    TDmPosto* d = FPosto.get();
    EXPECT_FALSE(d->Dados_ConfigPosto());
    d->CdsConfigPosto->Append();
    d->CdsConfigPosto->Post();
    // Post only keeps the row in the dataset; this call writes it to the database, which the query
    // below reads.
    ASSERT_TRUE(GravaAlteracoes(d->CdsConfigPosto));
    // Joining with || gives null as soon as one part is null, so a single default that was not
    // stored would empty the whole text and fail the check.
    EXPECT_EQ(Valor("select PORTA_CBC || '|' || IP_CBC || '|' || TIPO_CBC || '|' || PORTA_IP_CBC || '|' || "
                    "CBC_IDENTIFICADOR from CONFIG_POSTO where ID = 101")
                  .toString(),
        QStringLiteral("0|localhost|0|2001|N"));
}

// ---- Before post: the row signature ----

TEST_F(DmPostoTeste, AbastecimentoGravadoLevaAssinaturaQueOExameAceita)
{
    TDmPosto* d = FPosto.get();
    Dm(); // the main data module checks the signature
    d->Dados_Abastecimentos(0, 0);
    d->CdsAbastecimentos->Append();
    d->CdsAbastecimentosNUM_BICO->SetAsString(QStringLiteral("01"));
    d->CdsAbastecimentosDATA_ABAST->SetAsDateTime(EncodeDate(2026, 12, 10));
    d->CdsAbastecimentosHORA_ABASTEC->SetAsDateTime(EncodeTime(14, 5, 9, 0));
    // More decimals than the table keeps: the signature covers what it stores.
    d->CdsAbastecimentosENCERRANTE->SetAsFloat(1060.12345);
    d->CdsAbastecimentosLITROS->SetAsFloat(14.6239);
    d->CdsAbastecimentosPRECO_UNIT->SetAsFloat(6.29);
    d->CdsAbastecimentosVALOR_TOTAL->SetAsFloat(91.98);
    d->CdsAbastecimentosIDPRODUTO->SetAsInteger(10);
    d->CdsAbastecimentosDESCRICAO->SetAsString(QStringLiteral("GASOLINA COMUM"));
    // The signature is made on Post, so all the values it covers must be set before this line.
    d->CdsAbastecimentos->Post();
    const QString assinatura = d->CdsAbastecimentosMD5REGISTRO->AsString();
    // An MD5 written in hexadecimal has 32 characters.
    EXPECT_EQ(assinatura.size(), 32);
    ASSERT_TRUE(GravaAlteracoes(d->CdsAbastecimentos));

    EXPECT_EQ(Valor("select MD5REGISTRO from ABASTECIMENTOS where ID = 101").toString(), assinatura);
    // The meter given as 1060.12345 is kept as 1060.123. A signature made from the longer number
    // would not match one made from the stored row, and the check that follows would fail.
    EXPECT_DOUBLE_EQ(Valor("select ENCERRANTE from ABASTECIMENTOS where ID = 101").toDouble(), 1060.123);
    EXPECT_TRUE(DmPelgrum->VerificaMD5Registro(9, 101, 0));
    // A change made behind the program's back is found.
    Executa("update ABASTECIMENTOS set LITROS = 15 where ID = 101");
    // Only the litres were changed and the old signature is still in the row, so the text worked
    // out now gives another MD5.
    EXPECT_FALSE(DmPelgrum->VerificaMD5Registro(9, 101, 0));
    // A dispensing of the fixture, written without the program, has no signature to match.
    EXPECT_FALSE(DmPelgrum->VerificaMD5Registro(9, 1, 0));
}

// Fixes the exact text that is signed. A change in column order, number format or the way empty
// fields are written would make signatures already stored stop matching.
TEST_F(DmPostoTeste, AssinaturaSegueOTextoDaLinha)
{
    // The row's values in column order, each as the signature writes it (the signature and the
    // two keys it skips left out): id, nozzle, date, time, meter, litres, price, total, status,
    // coupon, note, description, product, serial, issue date and time, dispensing date and time,
    // generated, automatic.
    Dm();
    TDmPosto* d = FPosto.get();
    d->Dados_Abastecimentos(0, 0);
    // Appending already fills id 101, the date, the time, status 1 and the two "N", so the text
    // below contains them although they are not set here.
    d->CdsAbastecimentos->Append();
    d->CdsAbastecimentosNUM_BICO->SetAsString(QStringLiteral("02"));
    d->CdsAbastecimentosENCERRANTE->SetAsFloat(700.5);
    d->CdsAbastecimentosLITROS->SetAsFloat(20);
    d->CdsAbastecimentosPRECO_UNIT->SetAsFloat(5.99);
    d->CdsAbastecimentosVALOR_TOTAL->SetAsFloat(119.8);
    d->CdsAbastecimentosDESCRICAO->SetAsString(QStringLiteral("DIESEL"));
    d->CdsAbastecimentosIDPRODUTO->SetAsInteger(11);
    d->CdsAbastecimentos->Post();
    // The values follow each other without separators. Numbers lose their trailing zeros, 700.5
    // giving "700,5", and an empty number, here the coupon, is written "0". The empty note and
    // serial add nothing. A time alone carries day zero, 30/12/1899, and the four dates and times
    // left empty are written as that day without an hour.
    const QString texto = QStringLiteral("101") + QStringLiteral("02") + QStringLiteral("10/12/2026")
        + QStringLiteral("30/12/1899 14:05:09") + QStringLiteral("700,5") + QStringLiteral("20")
        + QStringLiteral("5,99") + QStringLiteral("119,8") + QStringLiteral("1") + QStringLiteral("0")
        + QStringLiteral("DIESEL") + QStringLiteral("11") + QStringLiteral("30/12/1899").repeated(4)
        + QStringLiteral("NN");
    // Compares the signature of the posted row with the MD5 of the text put together by hand;
    // nothing needs to be saved for this.
    EXPECT_EQ(d->CdsAbastecimentosMD5REGISTRO->AsString(), MD5Texto(texto));
}
