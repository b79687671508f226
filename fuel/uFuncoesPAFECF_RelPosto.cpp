// The fuel events' management reports on the fiscal printer. A report the printer did not open
// takes no lines and marks no row: its refusal was shown once.
#include "core/uFuncoesPAFECF.h"
#include "core/uLibrary.h"
#include "fuel/uDmPosto.h"
#include "platform/db/ClientDataSet.h"
#include "platform/db/Field.h"
#include "platform/db/SQLQuery.h"
#include "platform/sys/Format.h"

namespace relposto {

// Sent as a spacer line, as wide as most of the titles.
const QString kBranca(44, QLatin1Char(' '));

QString Titulo(const QString& texto, int tamanho)
{
    return CompletaEspacos(texto, 1, tamanho);
}

// Used for the tank or nozzle number in the "#" lines; the readable lines print the number as it
// is stored. RelatorioAfericao is the exception and puts the nozzle in its "#AB" line just as the
// caller passed it.
QString Z2(const QString& v)
{
    return ZerosEsquerda(v, 2);
}

QString Volume(double v)
{
    return FormatFloat(QStringLiteral("0.000"), v);
}

// The three decimals are applied before the width, so 1234.5 reaches ZerosEsquerda as "1234.500",
// and the 11 characters include the decimal separator.
QString Z11(double v)
{
    return ZerosEsquerda(Volume(v), 11);
}

QString Hora(TDateTime t)
{
    return FormatDateTime(QStringLiteral("hh:nn:ss"), t);
}

// Looks only at the time of day and drops the milliseconds: 01:02:03 gives 3723. The date part has
// to be counted separately, as Duracao does with its dias.
int SegundosDoDia(TDateTime t)
{
    int h = 0, m = 0, s = 0, ms = 0;
    DecodeTime(t, h, m, s, ms);
    return h * 3600 + m * 60 + s;
}

// A duration as "hh:mm:ss": the days between the two dates count whole, and an end before the
// start on one day is taken as the next day's (the interval crossed midnight unrecorded).
QString Duracao(TDateTime inicio, TDateTime fim, int dias)
{
    // From 23:50:00 to 00:10:00 with dias 0 this is 600 - 85800 = -85200; one added day makes it
    // 1200, printed as "00:20:00". With dias 1 it is 1200 at once, so a midnight that is already
    // counted is not added twice.
    qint64 seg = qint64(dias) * 86400 + SegundosDoDia(fim) - SegundosDoDia(inicio);
    while (seg < 0)
        seg += 86400;
    // The hours do not wrap at 24, and the width of 2 is only a minimum: 90000 seconds print as
    // "25:00:00".
    return QStringLiteral("%1:%2:%3")
        .arg(seg / 3600, 2, 10, QLatin1Char('0'))
        .arg(seg / 60 % 60, 2, 10, QLatin1Char('0'))
        .arg(seg % 60, 2, 10, QLatin1Char('0'));
}

// The alerts go on the fiscal printer's paper; a terminal of another kind has none to print them
// on, so it records each alert as reported, and the alert's course (the return of communication
// after its loss) goes on as it would.
bool SemImpressoraFiscal()
{
    return gTipoDocFiscal != cDocECF;
}

} // namespace relposto

void TFuncoesPAF::RelatorioAfericao(
    int Codigo, const QString& Bico, const QString& Combustivel, double quantiade, double EI, double EF)
{
    using namespace relposto;
    // The calibration itself is recorded by the caller; a terminal with no fiscal printer has no
    // paper to report it on.
    if (SemImpressoraFiscal())
        return;
    // A refused opening returns before any line, and the closing call is skipped too, since there
    // is no report to close.
    if (!Abre_RelatorioGerencial(gIndiceAfericao))
        return;
    // The 10 characters of the label plus at most 32 of the fuel name make 42, which fits the 44
    // of the title. The "#AB" line repeats the nozzle and the quantity together with both meter
    // readings.
    for (const QString& linha : { Titulo(QStringLiteral("AFERICAO DE BICO"), 44), kBranca,
             QStringLiteral("COD.PROD: ") + QString::number(Codigo), QStringLiteral("NUM.BICO: ") + Bico,
             QStringLiteral("ESPPECIE: ") + Combustivel.left(32), QStringLiteral("QUANTIDADE: ") + Volume(quantiade),
             kBranca,
             QStringLiteral("#AB:B") + Bico + QStringLiteral(" EI") + Z11(EI) + QStringLiteral(" EF") + Z11(EF)
                 + QStringLiteral(" V") + Volume(quantiade) })
        ImprimeRelatorioGerencial(linha);
    FechaRelatorioGerencial(0);
}

void TFuncoesPAF::RelatorioDescontinuidadeEncerrante(const QString& Bomba, const QString& Bico, const QString& Motivo,
    const QString& Justifica, const QString& Justifica1, const QString& Justifica2, const QString& Medidas,
    const QString& Medidas1, const QString& Medidas2, TDateTime Data, TDateTime hora, double EI, double EF)
{
    using namespace relposto;
    // No table row is tied to this report, so a refused opening has nothing to leave unmarked.
    if (!Abre_RelatorioGerencial(gIndiceDescontinua))
        return;
    // The justification and measure texts are sent as one line each even when empty, so the report
    // has the same number of lines for any input.
    for (const QString& linha : { Titulo(QStringLiteral("DESCONTINUIDADE DE ENCERRANTES"), 44), kBranca,
             QStringLiteral("Numero Bomba: ") + Bomba, QStringLiteral("Numero Bico: ") + Bico,
             QStringLiteral("Data Ocorrencia: ") + FormatDateTime(QStringLiteral("dd/mm/yyyy"), Data),
             QStringLiteral("Hora Ocorrencia: ") + Hora(hora), QStringLiteral("Motivo Ocorrencia: ") + Motivo,
             QStringLiteral("Justificativa: "), Justifica, Justifica1, Justifica2, QStringLiteral("Medidas: "), Medidas,
             Medidas1, Medidas2,
             QStringLiteral("#DE:B") + Z2(Bico) + QStringLiteral(" EI") + Z11(EI) + QStringLiteral(" EF") + Z11(EF) })
        ImprimeRelatorioGerencial(linha);
    FechaRelatorioGerencial(0);
}

// Prints from the dataset's current row onwards and leaves it at the end. The caller has to
// position it first: a second call without moving it back would print the heading alone.
void TFuncoesPAF::RelatorioEstoqueCombustivel(TClientDataSet* CdsTanqueEstoque)
{
    using namespace relposto;
    if (!Abre_RelatorioGerencial(gIndiceEstFisico))
        return;
    ImprimeRelatorioGerencial(QStringLiteral("ESTOQUE FISICO DE COMBUSTÍVEIS"));
    // Stock rows are only read here and nothing is marked as printed, so the same stock can be
    // reported again.
    for (; !CdsTanqueEstoque->Eof(); CdsTanqueEstoque->Next())
        ImprimeRelatorioGerencial(QStringLiteral("#EF:TA=")
            + Z2(CdsTanqueEstoque->FieldByName(QStringLiteral("TANQUE_NUMERO"))->AsString()) + QStringLiteral(" VOL=")
            + FormataEstoqueTanque(CdsTanqueEstoque->FieldByName(QStringLiteral("EST_FISICO"))->AsFloat())
            + QStringLiteral(" ") + CdsTanqueEstoque->FieldByName(QStringLiteral("DESCRICAO"))->AsString());
    FechaRelatorioGerencial(0);
}

void TFuncoesPAF::RelatorioPerdaCombustive(TClientDataSet* CdsTanquePerda)
{
    using namespace relposto;
    // Without a fiscal printer the rows still get the mark that a printed report would give them.
    if (SemImpressoraFiscal()) {
        for (; !CdsTanquePerda->Eof(); CdsTanquePerda->Next())
            GravaPerdaCombustivelImpresso(CdsTanquePerda->FieldByName(QStringLiteral("ID"))->AsInteger());
        return;
    }
    // On refusal the dataset has not moved and no row is marked, so the same losses can be
    // reported later.
    if (!Abre_RelatorioGerencial(gIndicePerdaEst))
        return;
    ImprimeRelatorioGerencial(QStringLiteral("PERDA DE COMBUSTÍVEIS"));
    for (; !CdsTanquePerda->Eof(); CdsTanquePerda->Next()) {
        ImprimeRelatorioGerencial(QStringLiteral("#PE:TQ=")
            + Z2(CdsTanquePerda->FieldByName(QStringLiteral("TANQUE_NUMERO"))->AsString()) + QStringLiteral(" VOL=")
            + FormataEstoqueTanque(CdsTanquePerda->FieldByName(QStringLiteral("QUANTIDADE"))->AsFloat())
            + QStringLiteral(" ") + CdsTanquePerda->FieldByName(QStringLiteral("DESCRICAO"))->AsString());
        // Marked right after its own line. If an exception stops the loop, the rows already sent
        // keep their mark and the others stay unmarked.
        GravaPerdaCombustivelImpresso(CdsTanquePerda->FieldByName(QStringLiteral("ID"))->AsInteger());
    }
    FechaRelatorioGerencial(0);
}

// Reports rows of bico_comunica from the current one onwards and sets their impresso to 1.
// RelatorioRetornoComunicacao later sets 2 on the rows it is given, so the value tells which of
// the two alerts was the last one recorded.
void TFuncoesPAF::RelatorioPerdaComunicacao(TClientDataSet* CdsBicoComunica)
{
    using namespace relposto;
    TClientDataSet* c = CdsBicoComunica;
    if (SemImpressoraFiscal()) {
        for (; !c->Eof(); c->Next())
            GravaRegistrodePerdaImpresso(c->FieldByName(QStringLiteral("ID"))->AsInteger(), 1);
        return;
    }
    // Comes before the first read, so a refusal leaves both the rows and the dataset position
    // untouched.
    if (!Abre_RelatorioGerencial(gIndicePerdaCom))
        return;
    ImprimeRelatorioGerencial(Titulo(QStringLiteral("ALERTA: PERDA DE COMUNICACAO"), 44));
    ImprimeRelatorioGerencial(kBranca);
    for (; !c->Eof(); c->Next()) {
        // Read once for two uses: as stored in the readable line and through Z2 in the "#PC" line.
        // With a two-digit nozzle, the label, the dash and 35 characters of fuel name make exactly
        // 44.
        const QString bico = c->FieldByName(QStringLiteral("NUM_BICO"))->AsString();
        for (const QString& linha :
            { QStringLiteral("COD.PROD: ") + c->FieldByName(QStringLiteral("ID_PRODUTO"))->AsString(),
                QStringLiteral("BICO: ") + bico + QStringLiteral("-")
                    + c->FieldByName(QStringLiteral("COMBUSTIVEL"))->AsString().left(35),
                QStringLiteral("INICIO: ") + Hora(c->FieldByName(QStringLiteral("INICIO"))->AsDateTime()),
                QStringLiteral("#PC:B") + Z2(bico) + QStringLiteral(" EF")
                    + Z11(c->FieldByName(QStringLiteral("EF"))->AsFloat()),
                kBranca })
            ImprimeRelatorioGerencial(linha);
        // 1 records the loss alert, after the lines of this nozzle have been sent.
        GravaRegistrodePerdaImpresso(c->FieldByName(QStringLiteral("ID"))->AsInteger(), 1);
    }
    FechaRelatorioGerencial(0);
}

void TFuncoesPAF::RelatorioRetornoComunicacao(TClientDataSet* CdsBicoComunica)
{
    using namespace relposto;
    TClientDataSet* c = CdsBicoComunica;
    // Every row is marked 2 without printing, just as the loss alert marks 1 on such a terminal,
    // so the loss and return sequence stays the same with or without a printer.
    if (SemImpressoraFiscal()) {
        for (; !c->Eof(); c->Next())
            GravaRegistrodePerdaImpresso(c->FieldByName(QStringLiteral("ID"))->AsInteger(), 2);
        return;
    }
    if (!Abre_RelatorioGerencial(gIndiceRetCom))
        return;
    ImprimeRelatorioGerencial(Titulo(QStringLiteral("ALERTA: RETORNO DE COMUNICACAO"), 44));
    ImprimeRelatorioGerencial(kBranca);
    for (; !c->Eof(); c->Next()) {
        const QString bico = c->FieldByName(QStringLiteral("NUM_BICO"))->AsString();
        const TDateTime inicio = c->FieldByName(QStringLiteral("INICIO"))->AsDateTime();
        // Duracao is given 0 days below, so only the times of day count: 22:00:00 to 08:00:00
        // prints "10:00:00".
        const TDateTime fim = c->FieldByName(QStringLiteral("FIM"))->AsDateTime();
        for (const QString& linha :
            { QStringLiteral("COD.PROD: ") + c->FieldByName(QStringLiteral("ID_PRODUTO"))->AsString(),
                QStringLiteral("BICO:") + bico + QStringLiteral("-")
                    + c->FieldByName(QStringLiteral("COMBUSTIVEL"))->AsString().left(35),
                QStringLiteral("INICIO: ") + Hora(inicio) + QStringLiteral(" FIM: ") + Hora(fim)
                    + QStringLiteral(" TEMPO: ") + Duracao(inicio, fim, 0),
                QStringLiteral("#RC:B") + Z2(bico) + QStringLiteral(" EF")
                    + Z11(c->FieldByName(QStringLiteral("EI"))->AsFloat()),
                kBranca })
            ImprimeRelatorioGerencial(linha);
        // 2 replaces the 1 of the loss alert on the same row.
        GravaRegistrodePerdaImpresso(c->FieldByName(QStringLiteral("ID"))->AsInteger(), 2);
    }
    FechaRelatorioGerencial(0);
}

// Unlike the loss and return alerts, this report marks no row, so impresso keeps its value and the
// same nozzles can be listed again. The interruption is still open, so every row gets the same end
// time, taken from the printer's last document.
void TFuncoesPAF::RelatorioSemComunicacao(TClientDataSet* CdsBicoComunica)
{
    using namespace relposto;
    TClientDataSet* c = CdsBicoComunica;
    // Taken before the report is opened, like the time below, so that both ends of the interval
    // come from the printer's state before this document.
    const TDateTime movimento = TDmPosto::DataMovimentoECF();
    // Read before this report, itself a printer document, moves it.
    const TDateTime fim = gHoraDocECF;
    if (!Abre_RelatorioGerencial(gIndiceSemCom))
        return;
    ImprimeRelatorioGerencial(Titulo(QStringLiteral("ALERTA: SEM COMUNICACAO"), 37));
    for (; !c->Eof(); c->Next()) {
        const QString bico = c->FieldByName(QStringLiteral("NUM_BICO"))->AsString();
        const TDateTime inicio = c->FieldByName(QStringLiteral("INICIO"))->AsDateTime();
        // DateOf drops the time of day, so the subtraction below starts from a whole day number.
        const TDateTime dia = DateOf(c->FieldByName(QStringLiteral("DATA_MOVIMENTO"))->AsDateTime());
        // A TDateTime counts days, so the difference is the number of days. Adding 0.5 before the
        // cut rounds it, and 1.9999 still gives 2. A missing date (0) or one that is not before
        // the movement day gives 0. With 2 days, 22:00:00 to 08:00:00 prints "34:00:00".
        const int dias = dia > 0 && movimento > dia ? int(movimento - dia + 0.5) : 0;
        for (const QString& linha :
            { QStringLiteral("COD.PROD: ") + c->FieldByName(QStringLiteral("ID_PRODUTO"))->AsString(),
                QStringLiteral("BICO: ") + bico + QStringLiteral("-")
                    + c->FieldByName(QStringLiteral("COMBUSTIVEL"))->AsString().left(35),
                QStringLiteral("INICIO: ") + Hora(inicio) + QStringLiteral(" FIM: ") + Hora(fim)
                    + QStringLiteral(" TEMPO: ") + Duracao(inicio, fim, dias),
                QStringLiteral("#SC:B") + Z2(bico) + QStringLiteral(" EF")
                    + Z11(c->FieldByName(QStringLiteral("EF"))->AsFloat()),
                kBranca })
            ImprimeRelatorioGerencial(linha);
    }
    FechaRelatorioGerencial(0);
}

// Touches the one row with this id; an id that matches no row changes nothing and raises no error
// here.
void TFuncoesPAF::GravaPerdaCombustivelImpresso(int pID)
{
    auto qry = Consulta({ QStringLiteral("update tanque_perdas tq set"), QStringLiteral("tq.impresso = 1"),
        QStringLiteral("where tq.id = :pID") });
    qry->ParamByName(QStringLiteral("pID"))->SetAsInteger(pID);
    qry->ExecSQL();
}

// The state is a parameter because both alerts share this update: 1 after a loss, 2 after a
// return.
void TFuncoesPAF::GravaRegistrodePerdaImpresso(int pID, int pImpresso)
{
    auto qry = Consulta({ QStringLiteral("update bico_comunica b set"), QStringLiteral("b.impresso = :pImpresso"),
        QStringLiteral("where b.id = :pID") });
    qry->ParamByName(QStringLiteral("pImpresso"))->SetAsInteger(pImpresso);
    qry->ParamByName(QStringLiteral("pID"))->SetAsInteger(pID);
    qry->ExecSQL();
}

int TFuncoesPAF::RetornaTotalAbastcimentoCupom(int pIDCupom)
{
    // Counts item lines, not distinct products, so the same fuel sold twice on one order counts 2.
    // The join with produtos is what restricts the count to fuel and drops items without a
    // product.
    auto qry = Consulta({ QStringLiteral("select count(i.idpedido) as total"),
        QStringLiteral("from pedido_itens i, produtos p"), QStringLiteral("where p.id = i.idproduto"),
        QStringLiteral("and i.idpedido = :pID"), QStringLiteral("and p.combustivel = 'S'") });
    qry->ParamByName(QStringLiteral("pID"))->SetAsInteger(pIDCupom);
    qry->Open();
    // A count returns a row even when nothing matches, so an order without fuel gives 0 from the
    // field itself.
    return qry->Eof() ? 0 : qry->Fields(0)->AsInteger();
}
