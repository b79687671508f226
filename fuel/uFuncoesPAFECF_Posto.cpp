// The fuel station's reads of the terminal-state object.
#include "core/uFuncoesPAFECF.h"
#include "core/uLibrary.h"
#include "platform/db/SQLQuery.h"

namespace {

// Nozzle texts come from the controller: bound, typed wide.
std::unique_ptr<TSQLQuery> ConsultaBicoPAF(std::initializer_list<QString> linhas, const QString& pBico)
{
    auto qry = Consulta(linhas);
    // The parameter has to be bound before Open, which runs the query.
    qry->ParamByName(QStringLiteral("pBico"))->SetAsString(pBico);
    qry->Open();
    return qry;
}

} // namespace

double TFuncoesPAF::RetornaVolPerdaPendente(const QString& pBico)
{
    auto qry = ConsultaBicoPAF(
        { QStringLiteral("select sum(b.volume) as Volume"), QStringLiteral("from bico_perdas b"),
            QStringLiteral("where b.numbico = cast(:pBico as varchar(255))"), QStringLiteral("and b.pendente = 'S'") },
        pBico);
    // A sum over no matching rows still returns one row, holding null, so Eof does not tell
    // whether any pending loss was found.
    return qry->Eof() ? 0.0 : qry->Fields(0)->AsFloat();
}

double TFuncoesPAF::RetornaUltimoEncerranteBico(const QString& pBico)
{
    // The meter comes from a stored procedure that is selected from like a table; if it returns no
    // row the result is 0.
    auto qry = ConsultaBicoPAF(
        { QStringLiteral("select enc_final from proc_retorna_enc_final_real(cast(:pBico as varchar(255)))") }, pBico);
    return qry->Eof() ? 0.0 : qry->Fields(0)->AsFloat();
}

// Only the existence of a row counts, so the selected id is never read. The day is bound as a
// date, and the nozzle is matched by its controller code.
bool TFuncoesPAF::VerificaRegistro1320(const QString& pBico, TDateTime pData)
{
    auto qry = Consulta({ QStringLiteral("select p.id from placas_abastec p"),
        QStringLiteral("inner join bicos_abastec b on b.id = p.id_bico"),
        QStringLiteral("where b.bico_concentrador = cast(:pBico as varchar(255))"),
        QStringLiteral("and p.data = :pData") });
    qry->ParamByName(QStringLiteral("pBico"))->SetAsString(pBico);
    qry->ParamByName(QStringLiteral("pData"))->SetAsDate(pData);
    qry->Open();
    return !qry->Eof();
}

void TFuncoesPAF::LimpaInformacaoPerdaComunicacao()
{
    // There is no condition, so every row goes, along with the printed marks that the
    // communication reports set in this table.
    Consulta({ QStringLiteral("delete from bico_comunica") })->ExecSQL();
}
