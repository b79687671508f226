/*
 * Answers small lookups on meters, nozzles and the dispensings of an order, and prints two
 * management reports through PAFECF: the dispensings with status 1 and the meter control by
 * nozzle. Both reports run their query first, open the report only when there are rows, print line
 * by line and then close it. The meter control draws on DmPosto, which must exist by then, and
 * weighs stored readings against the controller's.
 */
#include "core/uDmPelgrum.h"
#include "core/uFuncoesPAFECF.h"
#include "core/uLibrary.h"
#include "fuel/uDmPosto.h"
#include "platform/db/SQLQuery.h"
#include "platform/sys/Format.h"
#include "platform/ui/Dialogs.h"

// The coalesce makes the aggregate yield one row with 0 when the product has no items, so the
// first field is read without testing Eof.
double TDmPelgrum::RetornaEnceranteFinal(int pIDProd)
{
    auto qry = Consulta({ QStringLiteral("select coalesce(max(i.ef),0) from pedido_itens i"),
        QStringLiteral("where i.idproduto = :pIDProd") });
    qry->ParamByName(QStringLiteral("pIDProd"))->SetAsInteger(pIDProd);
    qry->Open();
    return qry->Fields(0)->AsFloat();
}

// Goes from product to tank to nozzle; with several nozzles the lowest id wins, and a product
// without one gives an empty string.
QString TDmPelgrum::RetornaBicoProduto(int pIDProd)
{
    auto qry = Consulta({ QStringLiteral("select first 1 b.bico_concentrador"),
        QStringLiteral("from tanques_abastec t inner join bicos_abastec b on b.id_tanque = t.id"),
        QStringLiteral("where t.id_produto = :pIDProd"), QStringLiteral("order by b.id") });
    qry->ParamByName(QStringLiteral("pIDProd"))->SetAsInteger(pIDProd);
    qry->Open();
    return qry->Eof() ? QString() : qry->Fields(0)->AsString();
}

// Highest stored meter of the loss record's nozzle minus the record's own ef: 1500.250 against
// 1480.000 gives 20.250. The result is negative when ef is the higher, and 0 when the id is
// unknown.
double TDmPelgrum::RetornaVolNotasDescontinuidade(int pIDPerda)
{
    auto qry = Consulta({ QStringLiteral("select coalesce((select max(a.encerrante) from abastecimentos a"),
        QStringLiteral("where a.num_bico = p.numbico), 0) - coalesce(p.ef, 0)"), QStringLiteral("from bico_perdas p"),
        QStringLiteral("where p.id = :pID") });
    qry->ParamByName(QStringLiteral("pID"))->SetAsInteger(pIDPerda);
    qry->Open();
    return qry->Eof() ? 0.0 : qry->Fields(0)->AsFloat();
}

namespace pelgrumposto {

// Meter text at a fixed width: 1234.5 becomes eight characters with its three decimals and gets
// three zeros in front.
QString Z11(double v)
{
    return ZerosEsquerda(FormatFloat(QStringLiteral("0.000"), v), 11);
}

// The meter report compares doubles with != and <, so its readings pass through here first to be
// compared at the same three decimals.
double Tres(double v)
{
    return TruncaValor(3, v).ToDouble();
}

} // namespace pelgrumposto

// False means an exception was caught; an empty list and a report that did not open both return
// true.
bool TDmPelgrum::AbastecimentosPendentes()
{
    using pelgrumposto::Z11;
    try {
        auto qry = Consulta({ QStringLiteral("select t.tanque_numero,bo.bomba_numero,"),
            QStringLiteral("bi.bico_concentrador,p.descricao,a.data,"),
            QStringLiteral("a.hora,a.encerrante,a.litros,a.status_abastec"),
            QStringLiteral("from abastecimentos a, tanques_abastec t,"),
            QStringLiteral("bombas_abastec bo, bicos_abastec bi, produtos p"),
            QStringLiteral("where bi.bico_concentrador = a.num_bico"), QStringLiteral("and t.id = bi.id_tanque"),
            QStringLiteral("and bo.id = bi.id_bomba"), QStringLiteral("and p.id = t.id_produto"),
            QStringLiteral("and a.status_abastec = 1"),
            QStringLiteral("order by a.data_abast, a.hora_abastec, a.id") });
        qry->Open();
        if (qry->Eof()) {
            Dialogs().Warning(QStringLiteral("Não há abastecimentos pendentes!!"));
            return true;
        }
        // Not opened: the refusal was the one message.
        if (!PAFECF->Abre_RelatorioGerencial(PAFECF->gIndiceAbastec))
            return true;
        PAFECF->ImprimeRelatorioGerencial(QStringLiteral("ABASTECIMENTOS PENDENTES"));
        for (; !qry->Eof(); qry->Next()) {
            // The table keeps the meter after the dispensing, so the opening one is derived:
            // 1500.000 with 20.500 litres prints EI 1479.500.
            const double ef = qry->FieldByName(QStringLiteral("encerrante"))->AsFloat();
            const double litros = qry->FieldByName(QStringLiteral("litros"))->AsFloat();
            const int bico = qry->FieldByName(QStringLiteral("bico_concentrador"))->AsString().trimmed().toInt();
            PAFECF->ImprimeRelatorioGerencial(QStringLiteral("#AP:B") + ZerosEsquerda(QString::number(bico), 2)
                + QStringLiteral(" EI") + Z11(ef - litros) + QStringLiteral(" EF") + Z11(ef) + QStringLiteral(" V")
                + FormatFloat(QStringLiteral("0.000"), litros) + QStringLiteral(" "));
        }
        PAFECF->FechaRelatorioGerencial(0);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

// Prints one line per nozzle, or two when a discontinuity was registered for the movement day,
// splitting the sale at its hour.
void TDmPelgrum::EmiteControleEncerranteReducaoZ()
{
    using pelgrumposto::Tres;
    using pelgrumposto::Z11;
    auto qry = Consulta({ QStringLiteral("select t.tanque_numero,bo.bomba_numero,bi.bico_concentrador,"),
        QStringLiteral("p.descricao,bi.ativo,bi.id"), QStringLiteral("from bicos_abastec bi"),
        QStringLiteral("inner join tanques_abastec t on t.id = bi.id_tanque"),
        QStringLiteral("inner join bombas_abastec bo on bo.id = bi.id_bomba"),
        QStringLiteral("inner join produtos p on p.id = t.id_produto"),
        QStringLiteral("group by t.tanque_numero,bo.bomba_numero,bi.bico_concentrador,p.descricao,bi.ativo,bi.id"),
        QStringLiteral("order by bi.bico_concentrador") });
    qry->Open();
    if (qry->Eof())
        return;
    TDmPosto* posto = DmPosto;
    // Drops to false at the first zero reading: the remaining nozzles are not asked, keep cbc at 0
    // and go by the stored meters.
    bool leConcentrador = true;
    const TDateTime z = RetornaDataUltimaRedZ();
    if (!PAFECF->Abre_RelatorioGerencial(PAFECF->gIndiceEncerrante))
        return;
    PAFECF->ImprimeRelatorioGerencial(QStringLiteral("CONTROLE DE ENCERRANTES"));
    for (; !qry->Eof(); qry->Next()) {
        const QString bico = qry->FieldByName(QStringLiteral("bico_concentrador"))->AsString();
        const int idBico = qry->FieldByName(QStringLiteral("id"))->AsInteger();
        const bool ativo = qry->FieldByName(QStringLiteral("ativo"))->AsString() == QLatin1String("S");
        const TDateTime m = TDmPosto::DataMovimentoECF();
        double cbc = 0;
        if (leConcentrador) {
            cbc = Tres(posto->RetornaEncBicoConcentrador(bico));
            leConcentrador = cbc != 0;
        }
        const bool movHoje = posto->VerificaMovtoBicoAbast(m, bico);
        const bool movVenda = posto->VerificaMovimentoBico(z, bico) || posto->VerificaMovimentoBicoNF(z, bico);

        double ei = Tres(posto->RetornaEncerranteUltZ(z, bico));
        double v = 0, out = 0, in = 0;
        posto->RetornaDadosVespeb(v, out, in, idBico, z);
        v = Tres(v);
        in = Tres(in);
        // A registered meter difference moves the opening only if it is not there yet. With v 50,
        // ei 1000 and in 1050, ei becomes 1050; with v -50, ei 1050, in 1000 and cbc 1010, it
        // becomes 1000.
        if (v > 0 && ei < in)
            ei = Tres(ei + v);
        else if (v < 0 && ei > in && ei > cbc)
            ei = Tres(ei - std::abs(v));

        // Without dispensings on the movement day the meter has not moved, so it closes where it
        // opened.
        double ef = movHoje ? Tres(posto->RetornaEncerranteFim(m, bico)) : ei;
        // For an active nozzle a positive controller reading replaces a differing stored one; a
        // zero on either side leaves ef alone.
        if (cbc != ef && cbc > 0 && ef > 0 && ativo)
            ef = cbc;

        const QString b = QStringLiteral("#CE:B") + ZerosEsquerda(bico, 2) + QStringLiteral("  ");
        double encIn = 0, encOut = 0;
        TDateTime hora;
        // The first line runs from ei to the meter taken out, the second from the meter put in to
        // ef, each with the litres of its side of hora.
        if (posto->RetornaDadosDescontinuidade(encIn, encOut, hora, idBico, m)) {
            const double antes = movVenda ? posto->RetornaQuantVendidaPeriodo(m, hora, bico, 0) : 0;
            const double depois = movVenda ? posto->RetornaQuantVendidaPeriodo(m, hora, bico, 1) : 0;
            PAFECF->ImprimeRelatorioGerencial(b + QStringLiteral("EI") + Z11(ei) + QStringLiteral(" EF")
                + Z11(Tres(encOut)) + QStringLiteral(" V") + FormatFloat(QStringLiteral("0.000"), antes));
            PAFECF->ImprimeRelatorioGerencial(b + QStringLiteral("EI") + Z11(Tres(encIn)) + QStringLiteral(" EF")
                + Z11(ef) + QStringLiteral(" V") + FormatFloat(QStringLiteral("0.000"), depois));
        } else {
            const double vendido = movVenda ? posto->RetornaQuantVendida(z, bico) : 0;
            PAFECF->ImprimeRelatorioGerencial(b + QStringLiteral("EI") + Z11(ei) + QStringLiteral(" EF") + Z11(ef)
                + QStringLiteral(" V") + FormatFloat(QStringLiteral("0.000"), vendido));
        }
    }
    PAFECF->FechaRelatorioGerencial(0);
}

// An item number of zero or less returns the dispensings of the whole order, in item order; items
// without a dispensing are left out.
QList<int> TDmPelgrum::AbastecimentosDoPedido(int pIDPedido, int pNumItem)
{
    auto qry = Consulta({ "select i.id_abastecimento from pedido_itens i", "where i.idpedido = :pID",
        "and i.id_abastecimento is not null and i.id_abastecimento > 0" });
    if (pNumItem > 0)
        qry->SQL().Add(QStringLiteral("and i.num_item = :pItem"));
    qry->SQL().Add(QStringLiteral("order by i.num_item"));
    qry->ParamByName(QStringLiteral("pID"))->SetAsInteger(pIDPedido);
    // The parameter exists only if the line above was added, so both tests must stay the same.
    if (pNumItem > 0)
        qry->ParamByName(QStringLiteral("pItem"))->SetAsInteger(pNumItem);
    qry->Open();
    QList<int> ids;
    for (; !qry->Eof(); qry->Next())
        ids << qry->Fields(0)->AsInteger();
    return ids;
}
