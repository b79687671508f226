// The station's bookkeeping around the dispensings: measured tank stock, pump interventions, the
// LMC book and the gaps between a nozzle's meter readings.
#include "core/uDmFsc.h"
#include "core/uLibrary.h"
#include "fuel/uDmPosto.h"
#include "platform/comp/FscECF.h"
#include "platform/db/ClientDataSet.h"
#include "platform/db/SQLQuery.h"
#include "platform/db/ScopedTransaction.h"
#include "platform/sys/Clock.h"
#include "platform/sys/Format.h"

#include <cmath>
#include <functional>
#include <vector>

namespace postoestoque {

// Passing both sides of a comparison through this first lets the callers compare volumes with a
// plain ==, since digits beyond the third decimal no longer tell them apart.
double Trunca3(double v)
{
    return TruncaValor(3, v).ToDouble();
}

} // namespace postoestoque

// Each write below is an action of its own (or part of the caller's): a row another terminal
// holds is waited for a bounded time, and the operator reads why in plain words when it gives up.

void TDmPosto::LimpaEstoqueFisicoAnterior()
{
    // Zero is what VerificaInformacaoEstFisico takes as "not measured", so after this each tank
    // that had a positive stock is reported again until GravaEstoqueFisico stores a new one. Null
    // and negative values stay as they are.
    ExecutaAcaoConcorrente([] {
        Consulta({ QStringLiteral("update tanques_abastec x set"), QStringLiteral("x.est_fisico = 0"),
                     QStringLiteral("where x.est_fisico > 0") })
            ->ExecSQL();
    });
}

// The date and time of the measurement come from the database's clock, not the terminal's. A
// pEstoque of 0 is stored, but VerificaInformacaoEstFisico will still list the tank as lacking a
// measurement.
void TDmPosto::GravaEstoqueFisico(int pID, double pEstoque)
{
    auto qry = Consulta({ QStringLiteral("update tanques_abastec x set"),
        QStringLiteral("x.data_estoque = current_date,"), QStringLiteral("x.hora_estoque = current_time,"),
        QStringLiteral("x.est_fisico = :pEstoque"), QStringLiteral("where x.id = :pID") });
    qry->ParamByName(QStringLiteral("pEstoque"))->SetAsFloat(pEstoque);
    qry->ParamByName(QStringLiteral("pID"))->SetAsInteger(pID);
    ExecutaAcaoConcorrente([&qry] { qry->ExecSQL(); });
}

// True means something is missing: at least one tank has a null or zero measured stock. Tanques
// then holds their numbers, each followed by a comma and a space, the last one too ("1, 3, "), so
// a caller showing it must expect that ending.
bool TDmPosto::VerificaInformacaoEstFisico(QString& Tanques)
{
    auto qry = Consulta({ QStringLiteral("select x.tanque_numero from tanques_abastec x"),
        QStringLiteral("where (x.est_fisico is null or x.est_fisico = 0)"),
        QStringLiteral("order by x.tanque_numero") });
    qry->Open();
    Tanques.clear();
    for (; !qry->Eof(); qry->Next())
        Tanques += qry->Fields(0)->AsString() + QStringLiteral(", ");
    return !Tanques.isEmpty();
}

// Compares by nozzle, not by tank: the join repeats a tank's measured stock for each nozzle fed by
// it, and a tank without nozzles is not compared at all.
void TDmPosto::ConfrontaEstoqueFisico()
{
    using postoestoque::Trunca3;
    auto qry = Consulta({ QStringLiteral("select b.bico_concentrador,t.est_fisico from tanques_abastec t"),
        QStringLiteral("inner join bicos_abastec b on b.id_tanque = t.id"),
        QStringLiteral("order by b.bico_concentrador") });
    qry->Open();
    // The rows are copied out so that the query is closed before the loop below calls methods that
    // may read and write on their own.
    QList<std::pair<QString, double>> bicos;
    for (; !qry->Eof(); qry->Next())
        bicos << std::make_pair(qry->Fields(0)->AsString(), qry->Fields(1)->AsFloat());
    qry->Close();
    for (const auto& [bico, fisico] : bicos) {
        // Both figures are cut to three decimals before the exact comparison; 1000.0004 against
        // 1000.0001 counts as equal and the nozzle is skipped.
        const double sistema = Trunca3(RetornaEstoqueBico(bico));
        const double medido = Trunca3(fisico);
        if (sistema == medido)
            continue;
        // Only the size of the difference is kept: 1000 in the system and 980 measured gives 20.
        const double perda = std::fabs(Trunca3(medido - sistema));
        if (!VerificaBicoLiberadoEstoque(bico))
            GravaPerdaCombustivel(bico, perda);
    }
}

// EF is the meter when the intervention starts (encerrante_out) and EI the meter when it ends
// (encerrante_in). A std::exception on the way, from the parameters or the write, is turned into
// false, so the caller must test the result to know whether the row exists.
bool TDmPosto::Gera_Registro_Manutencao_Bomba(double EF, double EI, int pIDBomba, int pIDTanque, int pIDBico,
    TDateTime pData, TDateTime pHora, const QString& pCNPJ, const QString& pCPF, const QString& pLacreOld,
    const QString& pLacreNew, const QString& pMotivo, const QString& pMotivo1, const QString& pMotivo2,
    const QString& pJustificativa, const QString& pJustificativa1, const QString& pJustificativa2,
    const QString& pMedidas, const QString& pMedidas1, const QString& pMedidas2)
{
    try {
        auto qry = Consulta({ QStringLiteral(
                                  "insert into placas_abastec (id, id_tanque, id_bomba, id_bico, data, hora,"),
            QStringLiteral("motivo, motivo1, motivo2, cnpj, cpf, num_lacre_out, num_lacre_in, encerrante_out,"),
            QStringLiteral("encerrante_in, vespeb, justificativa, justificativa1, justificativa2, medidas, medidas1,"),
            QStringLiteral("medidas2) values (:pID, :pIDTanque, :pIDBomba, :pIDBico, :pData, :pHora, :pMotivo,"),
            QStringLiteral(":pMotivo1, :pMotivo2, :pCNPJ, :pCPF, :pLacreOld, :pLacreNew, :pEF, :pEI, :pVespeb,"),
            QStringLiteral(":pJust, :pJust1, :pJust2, :pMed, :pMed1, :pMed2)") });
        // The names passed here must match the placeholders in the SQL above, without the colon.
        auto par = [&qry](const char* nome) { return qry->ParamByName(QLatin1String(nome)); };
        par("pIDTanque")->SetAsInteger(pIDTanque);
        par("pIDBomba")->SetAsInteger(pIDBomba);
        par("pIDBico")->SetAsInteger(pIDBico);
        par("pData")->SetAsDate(DateOf(pData));
        par("pHora")->SetAsTime(TimeOf(pHora));
        const std::pair<const char*, QString> textos[] = { { "pMotivo", pMotivo }, { "pMotivo1", pMotivo1 },
            { "pMotivo2", pMotivo2 }, { "pCNPJ", pCNPJ }, { "pCPF", pCPF }, { "pLacreOld", pLacreOld },
            { "pLacreNew", pLacreNew }, { "pJust", pJustificativa }, { "pJust1", pJustificativa1 },
            { "pJust2", pJustificativa2 }, { "pMed", pMedidas }, { "pMed1", pMedidas1 }, { "pMed2", pMedidas2 } };
        for (const auto& [nome, valor] : textos)
            par(nome)->SetAsString(valor);
        par("pEF")->SetAsFloat(EF);
        par("pEI")->SetAsFloat(EI);
        // Signed volume the meter moved during the intervention: from 1500 to 1520 stores 20, from
        // 1500 back to 1480 stores -20.
        par("pVespeb")->SetAsFloat(EI - EF);
        ExecutaAcaoConcorrente([&] {
            // The ID is drawn inside the action so that a repeated run takes its own number along
            // with its insert; the other parameters do not change between runs.
            par("pID")->SetAsInteger(RetornaProximoID(QStringLiteral("PLACAS_ABASTEC")));
            qry->ExecSQL();
        });
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

// Completes an intervention recorded earlier with its closing meter. The volume is stored as the
// caller gives it, not worked out from encerrante_out, so the caller must keep the two consistent.
// True means the update ran without a std::exception, not that pIDPlaca matched a row.
bool TDmPosto::Grava_Encerrante_Manutencao_Bomba(int pIDPlaca, double pEncerrante, double pVESPEB)
{
    try {
        auto qry = Consulta(
            { QStringLiteral("update placas_abastec p set"), QStringLiteral("p.encerrante_in = :pEncerrante,"),
                QStringLiteral("p.vespeb = :pVespeb"), QStringLiteral("where p.id = :pID") });
        qry->ParamByName(QStringLiteral("pEncerrante"))->SetAsFloat(pEncerrante);
        qry->ParamByName(QStringLiteral("pVespeb"))->SetAsFloat(pVESPEB);
        qry->ParamByName(QStringLiteral("pID"))->SetAsInteger(pIDPlaca);
        ExecutaAcaoConcorrente([&qry] { qry->ExecSQL(); });
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

// There is no where clause: the flag is set on all nozzles at once. Only the first character is
// kept, so "Sim" is stored as "S".
void TDmPosto::AtivaDesativaBicos(const QString& Ativo)
{
    // A value, never SQL: the flag is bound.
    auto qry = Consulta({ QStringLiteral("update bicos_abastec b set"), QStringLiteral("b.ativo = :pAtivo") });
    qry->ParamByName(QStringLiteral("pAtivo"))->SetAsString(Ativo.left(1));
    ExecutaAcaoConcorrente([&qry] { qry->ExecSQL(); });
}

void TDmPosto::Grava_RegistroLivroLMC(int pPagina, int pLivro, int pQuantPag, TDateTime pDataAbertura,
    TDateTime pDataFechamento, int pIDResponsavel, int pIDConferente, int pIDGerente)
{
    // When Dados_LivroLMC finds a book, only its current page and, if given, its closing data
    // change; pLivro, pQuantPag and pDataAbertura count only for a new one.
    if (Dados_LivroLMC()) {
        CdsLivroLMC->Edit();
    } else {
        CdsLivroLMC->Append();
        CdsLivroLMCNUM_LIVRO->SetAsInteger(pLivro);
        CdsLivroLMCQUANT_PAG->SetAsInteger(pQuantPag);
        CdsLivroLMCDATA_ABERTURA->SetAsDateTime(pDataAbertura);
    }
    CdsLivroLMCPAG_ATUAL_IMPRESSA->SetAsInteger(pPagina);
    // A zero closing date means the book stays open, and the three signatories are then ignored.
    // They are written only together with the date.
    if (pDataFechamento > 0) {
        CdsLivroLMCDATA_FECHAMENTO->SetAsDateTime(pDataFechamento);
        CdsLivroLMCID_RESPONSAVEL->SetAsInteger(pIDResponsavel);
        CdsLivroLMCID_CONFERENTE->SetAsInteger(pIDConferente);
        CdsLivroLMCID_GERENTE->SetAsInteger(pIDGerente);
    }
    CdsLivroLMC->Post();
    // Post only completes the edit in the dataset; GravaAlteracoes has to succeed as well. Its
    // failure is raised as EAbort, so the caller cannot carry on as if the page had been recorded.
    if (!GravaAlteracoes(CdsLivroLMC))
        throw EAbort();
}

namespace postoestoque {

// Encerrante is the meter at the end of the dispensing, so its start is Encerrante minus Litros:
// 1050 with 20 litres began at 1030.
struct TLeitura {
    double Encerrante, Litros;
    TDateTime Data;
};

// The nozzle's dispensings from that day on in meter order; pTipo 0 or 1 restricts them to that
// day and to the side of pHoraBase (1 at or after, 0 at or before), -1 leaves them whole.
QList<TLeitura> Leituras(TDateTime pDataMov, const QString& pNumBico, int pTipo, TDateTime pHoraBase)
{
    QStringList sql { QStringLiteral("select x.encerrante, x.litros, x.data_abast from abastecimentos x"),
        QStringLiteral("where x.num_bico = cast(:pBico as varchar(255))") };
    if (pTipo < 0) {
        sql << QStringLiteral("and x.data_abast >= :pData");
    } else {
        sql << QStringLiteral("and x.data_abast = :pData")
            << (pTipo == 1 ? QStringLiteral("and cast(x.hora_abastec as time) >= :pHora")
                           : QStringLiteral("and cast(x.hora_abastec as time) <= :pHora"));
    }
    // The walk in PrimeiroSalto compares neighbours, so it depends on this order; the id settles
    // rows with the same meter.
    sql << QStringLiteral("order by x.encerrante, x.id");
    auto qry = Consulta({ sql.join(QLatin1Char('\n')) });
    qry->ParamByName(QStringLiteral("pBico"))->SetAsString(pNumBico);
    qry->ParamByName(QStringLiteral("pData"))->SetAsDate(DateOf(pDataMov));
    if (pTipo >= 0)
        qry->ParamByName(QStringLiteral("pHora"))->SetAsTime(TimeOf(pHoraBase));
    qry->Open();
    QList<TLeitura> r;
    for (; !qry->Eof(); qry->Next())
        r << TLeitura { qry->Fields(0)->AsFloat(), qry->Fields(1)->AsFloat(), qry->Fields(2)->AsDateTime() };
    return r;
}

} // namespace postoestoque

namespace postoestoque {

// The walk both gap finders share: the first dispensing from index Desde on whose start meter is
// not where the previous one ended (beyond a hundredth of a litre); Indice gets its place, -1
// when there is none. SaltoAtras decides what a backward gap counts.
double PrimeiroSalto(const QList<TLeitura>& leituras, int Desde, double vespebModulo, double pVespeb,
    double& Quantidade, TDateTime& DataAbastec, const std::function<double(double, TDateTime)>& SaltoAtras, int& Indice)
{
    // These are the answers for an empty list or an index out of range. Passing back the -1 of an
    // earlier search therefore simply yields 0 again.
    Quantidade = 0;
    DataAbastec = Now();
    Indice = -1;
    if (Desde < 0 || Desde >= leituras.size())
        return 0;
    // The starting row is measured against its own start, so it cannot be a gap itself. This is
    // also what lets a caller resume on the row where the last gap was found.
    double anterior = Trunca3(leituras[Desde].Encerrante) - Trunca3(leituras[Desde].Litros);
    for (int i = Desde; i < leituras.size(); ++i) {
        const TLeitura& l = leituras[i];
        DataAbastec = l.Data;
        const double fim = Trunca3(l.Encerrante);
        const double litros = Trunca3(l.Litros);
        // The sign tells the direction. With the previous end at 1010, a row of 20 litres ending
        // at 1035 gives -5: it began at 1015, and 5 litres ran through the meter unrecorded.
        // Ending at 1025 gives +5: it began at 1005, behind the previous end.
        double salto = Trunca3(anterior + litros) - fim;
        // Unrecorded litres reach SaltoAtras as a positive size. An overlap is instead reduced by
        // an intervention that set the meter back: 5 with a vespebModulo of -5 becomes 0.
        if (salto < 0)
            salto = SaltoAtras(-salto, l.Data);
        else if (vespebModulo < 0)
            salto -= std::fabs(vespebModulo);
        // A jump of exactly the intervention's volume is explained by it and is not reported.
        if (salto == pVespeb)
            salto = 0;
        if (salto > 0.01) {
            // The found row's start is where the missing dispensing ended, and it is the value
            // returned. Quantidade is signed: 1015 - 1010 = 5 for unrecorded litres, 1005 - 1010 =
            // -5 for an overlap.
            const double inicio = fim - litros;
            Quantidade = inicio - anterior;
            Indice = i;
            return inicio;
        }
        // The walk goes on from the meter itself, not from the summed litres, so tolerated or
        // explained differences do not add up from row to row.
        anterior = fim;
    }
    return 0;
}

// Searches from the first row, for callers that want one gap and have no need of its position.
double PrimeiroSalto(const QList<TLeitura>& leituras, double vespebModulo, double pVespeb, double& Quantidade,
    TDateTime& DataAbastec, const std::function<double(double, TDateTime)>& SaltoAtras)
{
    int indice = -1;
    return PrimeiroSalto(leituras, 0, vespebModulo, pVespeb, Quantidade, DataAbastec, SaltoAtras, indice);
}

} // namespace postoestoque

// Covers everything from pDataMov on, and unrecorded litres count in full. Besides pVespeb it uses
// the member VESPEB as it stands at the call, which GeraCupomSaldoRemanescente sets for each
// nozzle.
double TDmPosto::GeraAbastecimentoSaldoRemanecente(
    double& Quantidade, TDateTime& DataAbastec, TDateTime pDataMov, const QString& pNumBico, double pVespeb)
{
    return postoestoque::PrimeiroSalto(postoestoque::Leituras(pDataMov, pNumBico, -1, 0), VESPEB, pVespeb, Quantidade,
        DataAbastec, [](double salto, TDateTime) { return salto; });
}

double TDmPosto::GeraAbastecimentoSaldoRemanecentePeriodo(double& Quantidade, TDateTime& DataAbastec,
    TDateTime pDataMov, const QString& pNumBico, double pVespeb, int pTipo, TDateTime pHoraBase)
{
    // Any pTipo other than 1 is read as 0, so the open-ended -1 of Leituras cannot be reached from
    // here.
    const auto leituras = postoestoque::Leituras(pDataMov, pNumBico, pTipo == 1 ? 1 : 0, pHoraBase);
    // Dados_Bicos must run before CdsBicosID is read, because it positions that dataset. With no
    // readings the lookup is skipped, and the ID stays 0 as it does for an unknown nozzle.
    const int idBico = !leituras.isEmpty() && Dados_Bicos(pNumBico) ? CdsBicosID->AsInteger() : 0;
    return postoestoque::PrimeiroSalto(leituras, VESPEB, pVespeb, Quantidade, DataAbastec, SaltoAtrasExplicado(idBico));
}

// PrimeiroSalto calls the result for jumps where the meter ran ahead of the recorded litres. The
// function keeps a pointer to this object, so it must not outlive it.
std::function<double(double, TDateTime)> TDmPosto::SaltoAtrasExplicado(int pIDBico)
{
    // A backward gap that an intervention of exactly that volume explains is no gap.
    return [this, pIDBico](double salto, TDateTime dia) {
        return VerificaDescontinuidadeRegistrada(pIDBico, dia, salto) ? 0.0 : salto;
    };
}

// A missing data module or printer object leads to today's date as well, not only a printer that
// fails to answer.
TDateTime TDmPosto::DataMovimentoECF()
{
    try {
        if (DmFsc && DmFsc->FscECF1)
            return DateOf(DmFsc->FscECF1->DataMovimento());
    } catch (const Exception&) {
        // A printer that does not tell its day leaves the work on today's.
    }
    return DataAtual();
}

namespace postoestoque {

// As the book keeps volumes: three decimals, rounded.
double Arredonda3(double v)
{
    return StrToFloat(FormatFloat(QStringLiteral("0.000"), v));
}

// One row of proc_retorna_remanecente, copied so that the query can be closed before the nozzles
// are worked on.
struct TSaldoBico {
    QString Bico, Quebra;
    double EI = 0, EF = 0, Valor = 0;
    int Tipo = 0, Produto = 0, IDBico = 0;
    TDateTime HoraQuebra, DataRedZ;
};

} // namespace postoestoque

// For each nozzle, the litres the meter shows but no record explains become SALDO. While it is
// positive, the gaps between the nozzle's readings are searched in meter order and registered as
// dispensings, each lowering SALDO. The totals live in members that the gap finders and other
// methods share, so nozzles must be handled one after another.
bool TDmPosto::GeraCupomSaldoRemanescente(bool FechamentoDia)
{
    using postoestoque::Arredonda3;
    using postoestoque::Trunca3;
    SALDO = VTACF = VTANF = AFER = VESPEB = 0;
    const TDateTime movimento = DataMovimentoECF();
    auto qry = Consulta({ QStringLiteral("select * from proc_retorna_remanecente(:pData)") });
    qry->ParamByName(QStringLiteral("pData"))->SetAsDate(movimento);
    qry->Open();
    std::vector<postoestoque::TSaldoBico> linhas;
    for (; !qry->Eof(); qry->Next()) {
        auto campo = [&qry](const char* nome) { return qry->FieldByName(QString::fromLatin1(nome)); };
        postoestoque::TSaldoBico l;
        l.Bico = campo("BICO_CONCENTRADOR")->AsString().trimmed();
        l.EI = campo("EI")->AsFloat();
        l.EF = campo("EF")->AsFloat();
        l.Quebra = campo("QUEBRA_NEGATIVA")->AsString().trimmed();
        l.Tipo = campo("TIPO")->AsInteger();
        l.HoraQuebra = campo("HORA_QUEBRA")->AsDateTime();
        l.DataRedZ = DateOf(campo("DATA_REDZ")->AsDateTime());
        l.Produto = campo("IDPRODUTO")->AsInteger();
        l.IDBico = campo("ID_BICO")->AsInteger();
        l.Valor = campo("VALOR")->AsFloat();
        linhas.push_back(l);
    }
    qry->Close();

    for (const auto& l : linhas) {
        // Anything but "N" counts as a broken meter sequence, an empty value included. Such a
        // nozzle has its litres and readings limited by HoraQuebra and Tipo.
        const bool negativa = l.Quebra != QLatin1String("N");
        double ef = Trunca3(l.EF);
        const double ei = Trunca3(l.EI);
        const double cbc = Trunca3(RetornaEncBicoConcentrador(l.Bico));
        // The concentrator's reading replaces the stored final meter when both are positive and
        // differ: 1520 wins over 1500, while a reading of 0 leaves 1500. A nozzle with a break
        // keeps the stored one.
        if (cbc != ef && cbc > 0 && ef > 0 && !negativa)
            ef = cbc;
        // Closing the day counts only the movement date; otherwise the litres are accumulated from
        // the row's DATA_REDZ.
        const TDateTime base = FechamentoDia ? movimento : l.DataRedZ;
        const QString acumulado = FechamentoDia ? QStringLiteral("N") : QStringLiteral("S");
        auto litros = [&](int status) {
            return Arredonda3(negativa
                    ? RetornaLitrosBicoHorario(l.Bico, l.Produto, status, base, acumulado, l.HoraQuebra, l.Tipo)
                    : RetornaLitrosBico(l.Bico, l.Produto, status, base, acumulado));
        };
        VTACF = litros(4);
        VTANF = litros(3);
        AFER = litros(2);
        // Must be set before the gap search below, which receives it both as the meter set-back
        // and as the explained volume.
        VESPEB = Trunca3(RetornaVolumePlacasBico(l.IDBico, base));
        // Meters 1000 to 1500 with 300, 100 and 20 litres accounted for and 30 of intervention
        // leave 50. Rounding after each step keeps a tiny binary residue from passing as a
        // positive balance.
        SALDO = Arredonda3(ef - ei);
        SALDO = Arredonda3(SALDO - VTACF);
        SALDO = Arredonda3(SALDO - VTANF);
        SALDO = Arredonda3(SALDO - AFER);
        // Only a positive intervention volume is taken off; a negative one would raise the
        // balance.
        if (VESPEB > 0)
            SALDO = Arredonda3(SALDO - VESPEB);
        const bool houveSaldo = SALDO > 0;
        const double saldo = SALDO;
        // A nozzle's generated dispensings, its discontinuities and its held ones stand together;
        // a row another terminal holds runs the nozzle's step again whole.
        ExecutaAcaoConcorrente([&] {
            // The loop below uses SALDO up, so a repeated run has to start from the saved figure.
            SALDO = saldo;
            // Read once: each gap filled leaves the meters before it continuous, so the walk goes on
            // from the gap instead of reading the nozzle's day again.
            QList<postoestoque::TLeitura> leituras;
            if (SALDO > 0)
                leituras = negativa ? postoestoque::Leituras(l.DataRedZ, l.Bico, l.Tipo == 1 ? 1 : 0, l.HoraQuebra)
                                    : postoestoque::Leituras(l.DataRedZ, l.Bico, -1, 0);
            const auto saltoAtras = negativa
                ? SaltoAtrasExplicado(l.IDBico)
                : std::function<double(double, TDateTime)>([](double salto, TDateTime) { return salto; });
            int desde = 0;
            while (SALDO > 0) {
                double quantidade = 0;
                TDateTime dia;
                int indice = -1;
                const double inicio
                    = postoestoque::PrimeiroSalto(leituras, desde, VESPEB, VESPEB, quantidade, dia, saltoAtras, indice);
                // The next search begins on the row that closed this gap, measured from its own
                // start. Each pass thus moves forward and the loop ends.
                desde = indice;
                // No gap is left to carry the rest of the balance, so the rest is dropped without
                // a dispensing.
                if (inicio <= 0) {
                    SALDO = 0;
                    break;
                }
                // With SALDO 50, a gap of 20 leaves 30; a following gap of 40 ends the loop but is
                // registered whole, not cut to 30. A negative quantity ends it too.
                if (quantidade >= SALDO || quantidade <= 0)
                    SALDO = 0;
                else
                    SALDO = Arredonda3(SALDO - quantidade);
                // A backward gap is no volume sold: registering it would put litres back in stock.
                if (quantidade > 0)
                    RegistraAbastecimentos(l.Bico,
                        FormatDateTime(QStringLiteral("dd/mm/yyyy"), FechamentoDia ? movimento : dia),
                        FormatDateTime(QStringLiteral("hh:nn:ss"), Now()), inicio, quantidade, l.Valor, l.Valor * SALDO,
                        true, true, QString());
            }
            // Tests the balance from before the loop, since SALDO is no longer positive here.
            if (houveSaldo)
                ResolveDescontinuidade(l.Bico);
            // Runs for nozzles without a balance too, and after the generated dispensings and
            // discontinuities are settled.
            MoveAbastecimentosTemporarios(l.Bico);
        });
    }
    return false;
}
