// The registers of the PAF-ECF register file after D3: the fuel-station and restaurant registers
// (B2, C2, S2, S3) and R01 to R07 over every terminal of the database.

#include "core/uDmAuxiliar.h"
#include "core/uDmFsc.h"
#include "core/uDmPelgrum.h"
#include "core/uFuncoesPAFECF.h"
#include "core/uLibrary.h"
#include "fiscal/paf/LinhaFixa.h"
#include "fiscal/paf/RegistrosPAFLeitura.h"
#include "fiscal/paf/TotalizadorZ.h"
#include "platform/comp/FscECF.h"
#include "platform/db/ClientDataSet.h"
#include "platform/db/SQLQuery.h"
#include "platform/sys/DateTime.h"
#include "platform/sys/Format.h"

#include <QHash>
#include <algorithm>
#include <cmath>
#include <limits>
#include <tuple>
#include <vector>

namespace registros_paf {

// The printer's rate totalisers: rate in cents to the totaliser number.
QHash<qint64, QString> Totalizadores(TFuncoesPAF* paf)
{
    // The dataset is a scratch table for this call: RetornaIndiceAliquota is handed it empty, and
    // the loop below copies its rows into the hash. The two field names and types have to match
    // what that routine writes.
    TClientDataSet cds;
    cds.FieldDefs().Add(QStringLiteral("TOTALIZADOR"), TFieldType::ftString, 2);
    cds.FieldDefs().Add(QStringLiteral("ALIQUOTA"), TFieldType::ftFloat);
    cds.CreateDataSet();
    TClientDataSet* p = &cds;
    paf->RetornaIndiceAliquota(p);
    QHash<qint64, QString> t;
    for (cds.First(); !cds.Eof(); cds.Next()) {
        // The rate becomes a whole number so that it can serve as a hash key: 18 gives 1800 and
        // 17.5 gives 1750. Rounding absorbs the small error of the floating-point product.
        // porAliquota in the R05 writer builds its key the same way, and the two must stay alike
        // or no rate would be found.
        const qint64 chave = std::llround(Num(&cds, "ALIQUOTA") * 100);
        // When two totalisers carry the same rate, the first row keeps it and later ones are
        // passed over.
        if (!t.contains(chave))
            t.insert(chave, Txt(&cds, "TOTALIZADOR"));
    }
    return t;
}

// The start of an R04, R05 or R07 line of the terminal in hand: its printer's serial, letter and
// model (filled with "?" when the row failed its check) and the document kind "01".
TLinhaFixa LinhaDoECF(const QString& registro, const TFuncoesPAF* paf, const QString& letra, bool falhou)
{
    // Serial and model come from the state of the printer object, not from an argument, so the
    // callers run RetornaDadosImpressora for the terminal before they build its lines. The letter
    // is passed in because they work it out once per terminal.
    TLinhaFixa l(registro);
    // The fields after the register code take 20 + 1 + 20 + 2 = 43 places. The lines of the manual
    // invoices, which have no printer, fill the same 43 with 41 blanks and "00".
    l.X(paf->pSerial, 20).X(letra, 1).X(PreencheInterrogacao(paf->pModeloECF, 20, falhou), 20).Fixo("01");
    return l;
}

// The coupons of a terminal in the period as R04, R05 and R07 take them (those Dados_Pedido gives
// for the fiscal files): whole days, on a printer, not NFC-e. Read in the table's order: sorting
// every column of a month's rows made the server spill them to disk, so the writers put them in
// PEDIDO_NUM order themselves.
std::unique_ptr<TSQLQuery> CuponsDoPeriodo(
    const QString& colunas, const QString& juncao, TDateTime pDatai, TDateTime pDataf, const QString& caixa)
{
    // The column list and the join are pasted into the SQL as text, so they must be constants of
    // the code; the dates and the terminal travel as parameters. The sale's table has the alias p,
    // which the callers' columns and joins rely on.
    auto q = Consulta({ QStringLiteral("select ") + colunas + QStringLiteral(" from pedido p"), juncao,
        QStringLiteral("where p.data_entrega >= :pDatai and p.data_entrega < :pDiaSeguinte"),
        // "+ 0" keeps the COO index out: almost every sale has a COO, so its range would be read
        // whole, and the server would then leave out the terminal's index.
        QStringLiteral("and p.coo + 0 > 0 and p.modelo <> '65'"),
        QStringLiteral("and p.caixa = cast(:pCaixa as varchar(1000))") });
    // The period is half open, with the times of day cut off: 1 to 31 January becomes from 1
    // January 00:00 up to, but not including, 1 February 00:00. A sale at 23:59 on the last day is
    // therefore still taken.
    q->ParamByName(QStringLiteral("pDatai"))->SetAsDateTime(DateOf(pDatai));
    q->ParamByName(QStringLiteral("pDiaSeguinte"))->SetAsDateTime(IncDay(DateOf(pDataf)));
    q->ParamByName(QStringLiteral("pCaixa"))->SetAsString(caixa);
    q->Open();
    return q;
}

} // namespace registros_paf

using namespace registros_paf; // NOLINT: the helpers above are this file's own

// Writes one B2 line per row of placas_abastec in the period, in key order. The joins are inner
// ones, so a row whose nozzle or pump is no longer registered gives no line.
void TDmPelgrum::CriaRegistroB2(TDateTime pDatai, TDateTime pDataf)
{
    // The company has to be loaded before its CNPJ is read. The number is copied into a string
    // here because each line repeats it.
    Dados_Empresa(gIDEmpresa);
    const QString cnpj = CdsEmpresaCNPJ_CPF->AsString();
    auto qry = Consulta({ QStringLiteral("select bo.bomba_numero,bi.bico_concentrador, p.data,"),
        QStringLiteral("p.hora,p.motivo,p.cnpj,p.cpf,p.num_lacre_out,"),
        QStringLiteral("p.num_lacre_in,p.encerrante_out,p.encerrante_in"),
        QStringLiteral("from placas_abastec p, bombas_abastec bo, bicos_abastec bi"),
        QStringLiteral("where p.id_bico = bi.id"), QStringLiteral("and bi.id_bomba = bo.id"),
        QStringLiteral("and p.data >= :pDatai and p.data < :pDiaSeguinte"), QStringLiteral("order by p.id") });
    // The upper bound is the day after pDataf and is compared with "<", so rows of the last day
    // count even if the column holds a time.
    qry->ParamByName(QStringLiteral("pDatai"))->SetAsDate(pDatai);
    qry->ParamByName(QStringLiteral("pDiaSeguinte"))->SetAsDate(IncDay(pDataf));
    qry->Open();
    for (; !qry->Eof(); qry->Next()) {
        TDataSet* q = qry.get();
        // MOTIVO is cut to 49 characters although its field is 50 wide.
        EscreveLinha(TLinhaFixa(QStringLiteral("B2"))
                         .N(cnpj, 14, "CNPJ")
                         .X(Txt(q, "BOMBA_NUMERO"), 3)
                         .X(Txt(q, "BICO_CONCENTRADOR"), 3)
                         .Data(Dt(q, "DATA"))
                         .Hora(Dt(q, "HORA"))
                         .X(Txt(q, "MOTIVO").left(49), 50)
                         .N(Txt(q, "CNPJ"), 14, "CNPJ da empresa")
                         .N(Txt(q, "CPF"), 11, "CPF do técnico")
                         .X(Txt(q, "NUM_LACRE_OUT"), 15)
                         .X(Txt(q, "NUM_LACRE_IN"), 15)
                         .Q(Num(q, "ENCERRANTE_OUT"), 15, "encerrante anterior")
                         .Q(Num(q, "ENCERRANTE_IN"), 15, "encerrante posterior"));
    }
}

// Writes one C2 line per dispensing in the period. The outer joins keep a dispensing whose nozzle,
// tank or pump is not registered. The nozzle is matched by its concentrator number, not by key, so
// that number must be unique in bicos_abastec: two nozzles sharing it would write the dispensing
// twice.
void TDmPelgrum::CriaRegistroC2(TDateTime pDatai, TDateTime pDataf)
{
    Dados_Empresa(gIDEmpresa);
    const QString cnpj = CdsEmpresaCNPJ_CPF->AsString();
    auto qry = Consulta({ QStringLiteral("select a.id,a.idproduto,t.tanque_numero,bo.bomba_numero,"),
        QStringLiteral("bi.bico_concentrador,a.descricao,a.data,a.notafiscal_num,"),
        QStringLiteral("a.hora,a.encerrante,a.litros,a.status_abastec,a.numserieecf,"),
        QStringLiteral("a.data_emissao,a.hora_emissao,a.coo_cupom,a.data_abast,a.hora_abastec"),
        QStringLiteral("from abastecimentos a"),
        QStringLiteral("left outer join bicos_abastec bi on bi.bico_concentrador = a.num_bico"),
        QStringLiteral("left outer join tanques_abastec t on bi.id_tanque = t.id"),
        QStringLiteral("left outer join bombas_abastec bo on bi.id_bomba = bo.id"),
        QStringLiteral("where a.data_abast >= :pDatai"), QStringLiteral("and a.data_abast < :pDiaSeguinte"),
        QStringLiteral("order by a.id") });
    qry->ParamByName(QStringLiteral("pDatai"))->SetAsDate(pDatai);
    qry->ParamByName(QStringLiteral("pDiaSeguinte"))->SetAsDate(IncDay(pDataf));
    qry->Open();
    // The texts stand in the order of the codes 1 to 4 and are picked with status - 1, so code 3
    // gives "EMITIDO NF". A new code needs its text here and a wider range check in the loop.
    static const char* const kStatus[] = { "PENDENTE", "AFERICAO", "EMITIDO NF", "EMITIDO CF" };
    // Turns a number kept as text into an integer: " 07 " gives 7, while empty text or text such
    // as "2A" gives 0. That lets a dispensing without a registered tank or pump go out with zero
    // in those fields.
    auto numero = [](const QString& t) {
        bool ok = false;
        const qint64 n = t.trimmed().toLongLong(&ok);
        return ok ? n : 0;
    };
    for (; !qry->Eof(); qry->Next()) {
        TDataSet* q = qry.get();
        const qint64 id = Int(q, "ID");
        const qint64 status = Int(q, "STATUS_ABASTEC");
        // This check guards the index into kStatus further down. The code after it has no path for
        // another status, so it counts on ErroCodigoSemValor not returning.
        if (status < 1 || status > 4)
            ErroCodigoSemValor(
                QStringLiteral("ABASTECIMENTOS"), id, QStringLiteral("STATUS_ABASTEC"), QString::number(status));
        // A failed check does not stop the line or drop the row. In C2 it shows in the product
        // description, which PreencheInterrogacao then marks, where other registers mark the
        // printer's model.
        const bool falhou = !VerificaMD5Registro(9, int(id), 0);
        TLinhaFixa l(QStringLiteral("C2"));
        l.N(cnpj, 14, "CNPJ").X(QString::number(Int(q, "IDPRODUTO")), 15);
        l.N(numero(Txt(q, "TANQUE_NUMERO")), 2, "tanque").Brancos(1);
        l.N(numero(Txt(q, "BOMBA_NUMERO")), 2, "bomba").Brancos(1);
        l.N(numero(Txt(q, "BICO_CONCENTRADOR")), 2, "bico").Brancos(1);
        // The row holds the meter reading after the dispensing, and the one before it is worked
        // out: a reading of 1500 with 20 litres gives 1480 as the initial value.
        const double encerrante = Num(q, "ENCERRANTE");
        const double litros = Num(q, "LITROS");
        // The marking is done at the full width of 20 and the cut to 19 comes after it, so a
        // marked description has the same length limit as an ordinary one.
        l.X(PreencheInterrogacao(Txt(q, "DESCRICAO"), 20, falhou).left(19), 20)
            .Data(Dt(q, "DATA_ABAST"))
            .Hora(Dt(q, "HORA_ABASTEC"))
            .Q(encerrante - litros, 15, "encerrante inicial")
            .Q(encerrante, 15, "encerrante final")
            .X(QLatin1String(kStatus[status - 1]), 10);
        // Only a dispensing with status 4 has coupon data to show. The others fill the same room:
        // 34 blanks for serial, date and hour (20 + 8 + 6) and nine zeros for the COO, so the
        // invoice number and volume keep their positions.
        if (status == 4)
            l.X(Txt(q, "NUMSERIEECF"), 20)
                .Data(Dt(q, "DATA_EMISSAO"))
                .Hora(Dt(q, "HORA_EMISSAO"))
                .N(Int(q, "COO_CUPOM"), 9, "COO");
        else
            l.Brancos(34).Zeros(9);
        // An NF-e number reaches nine digits: the six places take its last six.
        l.N(numero(Txt(q, "NOTAFISCAL_NUM")) % 1000000, 6, "nota fiscal").Q(litros, 10, "volume");
        EscreveLinha(l);
    }
}

// Writes the tables with status 0 in two passes: first an S2 line for each table, then the S3
// lines of their items. One query over the tables serves both passes, which keeps the two
// registers in the same key order.
void TDmPelgrum::CriaRegistroS2(TDateTime pDatai, TDateTime pDataf)
{
    Dados_Empresa(gIDEmpresa);
    const QString cnpj = CdsEmpresaCNPJ_CPF->AsString();
    auto mesas = Consulta({ QStringLiteral("select distinct m.id,m.data,m.hora,m.status,m.valor,"),
        QStringLiteral("       m.cer_conferencia,m.numero_mesa,m.coo"), QStringLiteral("from mesas_abertas m"),
        QStringLiteral("where m.data >= :pDatai"), QStringLiteral("and m.data < :pDiaSeguinte"),
        QStringLiteral("and m.status = 0"), QStringLiteral("order by m.id") });
    mesas->ParamByName(QStringLiteral("pDatai"))->SetAsDate(pDatai);
    mesas->ParamByName(QStringLiteral("pDiaSeguinte"))->SetAsDate(IncDay(pDataf));
    mesas->Open();
    // With no table in the period there is nothing to write, and leaving here also spares the call
    // to the printer.
    if (mesas->Eof())
        return;
    // The serial read now from the printer; the terminal's record when the printer does not answer.
    QString serial;
    // The pointers are tested before use, and an Exception from the printer is swallowed on
    // purpose: the register must come out even when the device is off. An empty serial is the
    // signal for the fallback below.
    try {
        if (DmFsc && DmFsc->FscECF1 && DmFsc->FscECF1->Ativo())
            serial = DmFsc->FscECF1->NumSerie().trimmed();
    } catch (const Exception&) {
        // Leaves no doubt that the serial is empty after a failure, since that is what the next
        // test looks at.
        serial.clear();
    }
    // Dados_PDV loads the terminal's record, so CdsPDVSERIAL_ECF may be read only after it has
    // answered true. If it answers false the serial stays empty, and the S2 lines are still
    // written.
    if (serial.isEmpty() && Dados_PDV(PAFECF->gCaixa))
        serial = CdsPDVSERIAL_ECF->AsString();
    for (; !mesas->Eof(); mesas->Next()) {
        TDataSet* m = mesas.get();
        const qint64 coo = Int(m, "COO");
        TLinhaFixa l(QStringLiteral("S2"));
        l.N(cnpj, 14, "CNPJ")
            .Data(Dt(m, "DATA"))
            .Hora(Dt(m, "HORA"))
            .N(Txt(m, "NUMERO_MESA"), 13, "número da mesa")
            .V(Num(m, "VALOR"), 13, "valor");
        // A table with a COO shows that number and the serial. Without one, 29 blanks take the
        // place of both (9 + 20), so the line keeps its length.
        if (coo >= 1)
            l.N(coo, 9, "COO").X(serial, 20);
        else
            l.Brancos(29);
        EscreveLinha(l);
    }
    // The item query is built once and run again for each table through its :pID parameter. The
    // join with produtos is an inner one: an item whose product no longer exists gives no S3 line.
    auto itens = Consulta(
        { QStringLiteral("select p.ean13,p.descricao,i.quant,"), QStringLiteral("       p.unidade,i.preco_unit"),
            QStringLiteral("from mesas_itens i, produtos p"), QStringLiteral("where p.id = i.id_produto"),
            QStringLiteral("and i.id_mesa = :pID"), QStringLiteral("order by i.id") });
    // The first pass left the cursor at the end, so this one goes back to the first table. The
    // query must stay open until here.
    for (mesas->First(); !mesas->Eof(); mesas->Next()) {
        TDataSet* m = mesas.get();
        // Closing comes before the new key: the query has to be run again for this table, and
        // while it stayed open it would still hold the items of the table before.
        itens->Close();
        itens->ParamByName(QStringLiteral("pID"))->SetAsInteger(int(Int(m, "ID")));
        itens->Open();
        for (; !itens->Eof(); itens->Next()) {
            TDataSet* i = itens.get();
            // Date, hour and table number are taken from the table's row, not from the item, so
            // that each S3 line carries the same identification as its S2 line.
            EscreveLinha(TLinhaFixa(QStringLiteral("S3"))
                             .N(cnpj, 14, "CNPJ")
                             .Data(Dt(m, "DATA"))
                             .Hora(Dt(m, "HORA"))
                             .N(Txt(m, "NUMERO_MESA"), 13, "número da mesa")
                             .X(Txt(i, "EAN13"), 14)
                             .X(Txt(i, "DESCRICAO"), 100)
                             .Q(Num(i, "QUANT"), 7, "quantidade")
                             .X(Txt(i, "UNIDADE"), 3)
                             .V(Num(i, "PRECO_UNIT"), 8, "valor unitário")
                             .Fixo("32"));
        }
    }
}

// Writes one R01 line per terminal, joining three records: the terminal's own, loaded inside the
// loop, and the company's and the software house's, loaded once before it because they are the
// same on each line.
void TDmPelgrum::CriaRegistroR01(TDateTime pDatai, TDateTime pDataf)
{
    Dados_DadosTecnicos();
    Dados_Empresa(gIDEmpresa);
    // The check is made on the technical data row and not on the terminal, so a single failure
    // marks the printer model on the R01 line of all terminals.
    const bool falhou = !VerificaMD5Registro(4, CdsDadosTecnicosID->AsInteger(), 0);
    for (const QString& caixa : Terminais(this)) {
        // A terminal whose record cannot be loaded is left out. Going on would write the fields of
        // whichever terminal was loaded before it.
        if (!Dados_PDV(caixa))
            continue;
        // Zero counts as missing just like null: a TDateTime of 0 is 30 December 1899 and would
        // otherwise go out as if it were a real date. The hour is tested on its own, so one of the
        // two can be blank while the other is filled.
        const bool semData = CdsPDVDATA_SB->IsNull() || CdsPDVDATA_SB->AsDateTime() == 0;
        const bool semHora = CdsPDVHORA_SB->IsNull() || CdsPDVHORA_SB->AsDateTime() == 0;
        TLinhaFixa l(QStringLiteral("R01"));
        l.X(CdsPDVSERIAL_ECF->AsString(), 20)
            .X(Letra(CdsPDVLETRA_ADD->AsString()), 1)
            .X(CdsPDVTIPO_ECF->AsString(), 7)
            .X(CdsPDVMARCA_ECF->AsString(), 20)
            .X(PreencheInterrogacao(CdsPDVMODELO_ECF->AsString(), 20, falhou), 20)
            .X(CdsPDVVERSAO_ECF->AsString(), 10);
        // A missing date still takes its eight places, and a missing hour below its six; otherwise
        // all the fields after them would shift to the left.
        if (semData)
            l.Brancos(8);
        else
            l.Data(CdsPDVDATA_SB->AsDateTime());
        if (semHora)
            l.Brancos(6);
        else
            l.Hora(CdsPDVHORA_SB->AsDateTime());
        l.X(caixa, 3)
            .N(CdsEmpresaCNPJ_CPF->AsString(), 14, "CNPJ")
            .X(CdsEmpresaINSCRICAO_RG->AsString(), 14)
            .N(CdsDadosTecnicosCNPJ->AsString(), 14, "CNPJ da software house")
            .N(CdsDadosTecnicosINSCEST->AsString(), 14, "IE da software house")
            .N(CdsDadosTecnicosINSCMUN->AsString(), 14, "IM da software house")
            .X(CdsDadosTecnicosEMPRESA->AsString(), 40)
            .X(CdsDadosTecnicosDENOMINACAO->AsString(), 40)
            .X(CdsDadosTecnicosVERSAO->AsString(), 10)
            .X(CdsDadosTecnicosMD5->AsString(), 32)
            .Data(pDatai)
            .Data(pDataf)
            .X(SomenteNumeros(CdsDadosTecnicosVERSAO_ERPAFECF->AsString()), 4);
        EscreveLinha(l);
    }
}

// Writes the R02 lines of all terminals before the first R03 line, which is why the terminals are
// walked twice and the reductions loaded twice. The list of terminals is read once, so both walks
// follow the same order.
void TDmPelgrum::CriaRegistroR02R03(TDateTime pDatai, TDateTime pDataf)
{
    const QStringList caixas = Terminais(this);
    for (const QString& caixa : caixas) {
        // Has to come first for each terminal: the letter written in the line is read from PAFECF,
        // which otherwise would still describe the terminal before.
        RetornaDadosImpressora(caixa);
        Dados_60M(pDatai, pDataf, caixa, 0);
        // The checker is bound to the dataset, so it is created after Dados_60M has loaded this
        // terminal's rows, and Integra is called while the cursor stands on the row being checked.
        TVerificaLinhas verifica(this, Cds60M, 5);
        for (Cds60M->First(); !Cds60M->Eof(); Cds60M->Next()) {
            const QString modelo = RetornaModeloECF(Cds60MSERIAECF->AsString());
            const bool falhou = !verifica.Integra(Cds60MID->AsInteger(), 0);
            EscreveLinha(TLinhaFixa(QStringLiteral("R02"))
                             .X(Cds60MSERIAECF->AsString(), 20)
                             .X(Letra(PAFECF->pLetraMFAds), 1)
                             .X(PreencheInterrogacao(modelo, 20, falhou), 20)
                             .Fixo("01")
                             .N(Int(Cds60M, "CONTADOR_REDUCAO"), 6, "CRZ")
                             .N(Int(Cds60M, "COO_FINAL"), 9, "COO")
                             .N(Int(Cds60M, "CONTADOR_REINICIO"), 6, "CRO")
                             .Data(Dt(Cds60M, "DATA_MOVIMENTO"))
                             .Data(Dt(Cds60M, "DATA_EMISSAO"))
                             .Hora(Dt(Cds60M, "HORA_EMISSAO"))
                             .V(Num(Cds60M, "VENDA_BRUTA"), 14, "venda bruta")
                             .Fixo("N"));
        }
    }
    // The second walk repeats the loads because Cds60M now holds the last terminal's reductions
    // and PAFECF its printer.
    for (const QString& caixa : caixas) {
        RetornaDadosImpressora(caixa);
        Dados_60M(pDatai, pDataf, caixa, 0);
        for (Cds60M->First(); !Cds60M->Eof(); Cds60M->Next()) {
            const qint64 crz = Int(Cds60M, "CONTADOR_REDUCAO");
            // Loads the totalisers of the reduction on which Cds60M stands. Its cursor must not
            // move until the inner loop is over, since the check below still reads the reduction's
            // key from it.
            Dados_60A(Cds60MID->AsInteger());
            TVerificaLinhas verifica(this, Cds60A, 6);
            // The number starts again at each reduction and goes up on every totaliser, including
            // those whose code does not show it. If the third row is the first one under
            // substitution, its code is F03, not F01.
            int i = 0;
            for (Cds60A->First(); !Cds60A->Eof(); Cds60A->Next()) {
                ++i;
                const QString modelo = RetornaModeloECF(Cds60ASERIAECF->AsString());
                // A totaliser is identified by two keys, the reduction's and its own, whereas the
                // R02 check passes 0 as the second.
                const bool falhou = !verifica.Integra(Cds60MID->AsInteger(), Cds60AID->AsInteger());
                const QString indice = QStringLiteral("%1").arg(i, 2, 10, QLatin1Char('0'));
                // A service totaliser (a reduction read from a SPED file) keeps the table's code.
                QString codigo = TotalizadorISS(Cds60AALIQUOTA_TRIB->AsString());
                if (codigo.isEmpty()) {
                    // Reached only when the row is not a service totaliser. The codes carrying a
                    // number put it before the T of a rate but after the letter of the others:
                    // with a four-digit rate such as 1800, the first row gives 01T1800, which
                    // fills the seven places of the field.
                    const TTotalizadorZ t = ClassificaTotalizadorZ(Cds60AALIQUOTA_TRIB->AsString());
                    switch (t.Tipo) {
                    case TTipoTotalizadorZ::Aliquota:
                        codigo = indice + QLatin1Char('T') + t.Aliquota;
                        break;
                    case TTipoTotalizadorZ::Substituicao:
                        codigo = QLatin1Char('F') + indice;
                        break;
                    case TTipoTotalizadorZ::Isencao:
                        codigo = QLatin1Char('I') + indice;
                        break;
                    case TTipoTotalizadorZ::NaoTributado:
                        codigo = QLatin1Char('N') + indice;
                        break;
                    case TTipoTotalizadorZ::Desconto:
                        // From here on the codes are fixed texts without the row's number.
                        codigo = QStringLiteral("DT");
                        break;
                    case TTipoTotalizadorZ::Acrescimo:
                        codigo = QStringLiteral("AT");
                        break;
                    case TTipoTotalizadorZ::Cancelamento:
                        codigo = QStringLiteral("Can-T");
                        break;
                    case TTipoTotalizadorZ::NaoFiscal:
                        codigo = QStringLiteral("OPNF");
                        break;
                    case TTipoTotalizadorZ::Desconhecido:
                        // No code can be made for an unknown totaliser, and codigo would stay
                        // empty. The method counts on this call not returning.
                        ErroCodigoSemValor(QStringLiteral("REGISTRO60A"), Cds60AID->AsInteger(),
                            QStringLiteral("ALIQUOTA_TRIB"), Cds60AALIQUOTA_TRIB->AsString());
                    }
                }
                // The CRZ is the one of the parent reduction, which together with the serial ties
                // the R03 line to its R02 line.
                EscreveLinha(TLinhaFixa(QStringLiteral("R03"))
                                 .X(Cds60ASERIAECF->AsString(), 20)
                                 .X(Letra(PAFECF->pLetraMFAds), 1)
                                 .X(PreencheInterrogacao(modelo, 20, falhou), 20)
                                 .Fixo("01")
                                 .N(crz, 6, "CRZ")
                                 .X(codigo, 7)
                                 .V(Num(Cds60A, "TOTALIZADOR"), 13, "valor acumulado"));
            }
        }
    }
}

// Writes four groups in a fixed order: the coupons of all terminals as R04, the manual invoices as
// R04, the coupons' items as R05, and the manual invoices' items as R05. While R04 is written, the
// place of each sale is noted in ordemDosCupons, and R05 sorts by that place, so R04 must run
// first.
void TDmPelgrum::CriaRegistroR04R05(TDateTime pDatai, TDateTime pDataf)
{
    const QStringList caixas = Terminais(this);
    const QString placeholder = QStringLiteral("11111111111");
    // Each terminal's coupons by PEDIDO_NUM (then key), the order R05 follows too.
    QHash<QString, QHash<qint64, qsizetype>> ordemDosCupons;
    for (const QString& caixa : caixas) {
        RetornaDadosImpressora(caixa);
        const QString letra = Letra(PAFECF->pLetraMFAds);
        // The line is built while the query stands on the row, since both the fields and the check
        // need it there. It is then kept beside its two sort keys until all rows have been read.
        struct TCupomR04 {
            qint64 Numero, ID;
            TLinhaFixa Linha;
        };
        std::vector<TCupomR04> cupons;
        auto qry = CuponsDoPeriodo(ColunasAssinadasPedido(QStringLiteral("p")), QString(), pDatai, pDataf, caixa);
        TDataSet* p = qry.get();
        // The columns are looked up once, before the loop, and not by name on each row. These
        // pointers belong to the query and are of no use once it is released below.
        TField *fID = ColunaPAF(p, "ID"), *fNumero = ColunaPAF(p, "PEDIDO_NUM"), *fDesconto = ColunaPAF(p, "DESCONTO"),
               *fAcrescimo = ColunaPAF(p, "ACRESCIMO"), *fCnpjCpf = ColunaPAF(p, "CNPJCPF"),
               *fCCF = ColunaPAF(p, "CCF"), *fCOO = ColunaPAF(p, "COO"), *fEntrega = ColunaPAF(p, "DATA_ENTREGA"),
               *fValor = ColunaPAF(p, "VALOR"), *fTotal = ColunaPAF(p, "VALOR_TOTAL"),
               *fCancelado = ColunaPAF(p, "CANCELADO"), *fCliente = ColunaPAF(p, "CLIENTE");
        TVerificaLinhas verifica(this, p, 0);
        for (; !p->Eof(); p->Next()) {
            const qint64 id = Int(fID);
            const bool falhou = !verifica.Integra(int(id), 0);
            const double desconto = Num(fDesconto);
            const double acrescimo = Num(fAcrescimo);
            const QString documento = Txt(fCnpjCpf);
            // Eleven ones are what a sale without an identified customer carries as its document.
            // Such a sale goes out with neither name nor document, even if the row has a name.
            const bool identificado = documento.trimmed() != placeholder;
            // The discount and surcharge marks follow the amounts: "V" when above zero, blank
            // otherwise. The later mark has room for one of the two, and the discount wins: a sale
            // with 5.00 off and 2.00 added gets "D", one with only the 2.00 gets "A".
            cupons.push_back({ Int(fNumero), id,
                LinhaDoECF(QStringLiteral("R04"), PAFECF, letra, falhou)
                    .N(Int(fCCF), 9, "CCF")
                    .N(Int(fCOO), 9, "COO")
                    .Data(Dt(fEntrega))
                    .V(Num(fValor), 14, "subtotal")
                    .V(desconto, 13, "desconto")
                    .Fixo(desconto > 0 ? "V" : " ")
                    .V(acrescimo, 13, "acréscimo")
                    .Fixo(acrescimo > 0 ? "V" : " ")
                    .V(Num(fTotal), 14, "valor total")
                    .X(Txt(fCancelado), 1)
                    .Zeros(13)
                    .Fixo(desconto > 0 ? "D" : (acrescimo > 0 ? "A" : " "))
                    .X(identificado ? Txt(fCliente) : QString(), 40)
                    .N(identificado ? documento : QString(), 14, "CPF/CNPJ") });
        }
        // Frees the rows before the sort and the writing. Neither p nor the field pointers may be
        // used after this.
        qry.reset();
        // The key breaks ties between sales with the same number. std::sort keeps no order among
        // equals, so without it two runs could list them differently.
        std::sort(cupons.begin(), cupons.end(),
            [](const TCupomR04& a, const TCupomR04& b) { return std::tie(a.Numero, a.ID) < std::tie(b.Numero, b.ID); });
        QHash<qint64, qsizetype>& ordem = ordemDosCupons[caixa];
        for (const TCupomR04& c : cupons) {
            // The size is taken before the sale goes in, so it is the sale's place counted from 0:
            // sales with keys 40 and 12, in that order, get 0 and 1.
            ordem.insert(c.ID, ordem.size());
            EscreveLinha(c.Linha);
        }
    }
    // DmAuxiliar may be absent, and then the file has no manual invoices. The rows come through
    // its shared QryAux, which is closed after use because the R05 part opens it again.
    if (DmAuxiliar && DmAuxiliar->AbreDadosReg61R4(pDatai, pDataf)) {
        for (TSQLQuery* r = DmAuxiliar->QryAux; !r->Eof(); r->Next()) {
            const double valor = Num(r, "VALOR");
            // A manual invoice has no printer, so 41 blanks stand for serial, letter and model,
            // and "00" takes the place of "01". Discount and surcharge are zero, which is why the
            // same value serves as subtotal and as total.
            EscreveLinha(TLinhaFixa(QStringLiteral("R04"))
                             .Brancos(41)
                             .Fixo("00")
                             .N(Txt(r, "NUM_ORDEM"), 9, "CCF")
                             .Zeros(9)
                             .Data(Dt(r, "DATA_EMISSAO"))
                             .V(valor, 14, "subtotal")
                             .Zeros(13)
                             .Brancos(1)
                             .Zeros(13)
                             .Brancos(1)
                             .V(valor, 14, "valor total")
                             .Fixo("S")
                             .Zeros(13)
                             .Brancos(1)
                             .X(Txt(r, "NOME"), 40)
                             .N(Txt(r, "CNPJ_CPF"), 14, "CPF/CNPJ"));
        }
        DmAuxiliar->QryAux->Close();
    }

    // R05: one running counter over every terminal and the manual invoices.
    const QHash<qint64, QString> totalizadores = Totalizadores(PAFECF);
    int contador = 0;
    TProdutosLidos produtos;
    // Joins the totaliser's number, a T and the rate. If the printer lists 18 under totaliser 03,
    // the code starts with 03T; a rate it does not list starts with 00T and raises no error.
    auto porAliquota = [&](double aliquota) {
        const QString rate = AliquotaQuatroDigitos(aliquota);
        return totalizadores.value(std::llround(aliquota * 100), QStringLiteral("00")) + QLatin1Char('T') + rate;
    };
    // Reads contador by reference, so it must be called after the item has been counted. Two
    // digits are a minimum, not a limit: 7 gives I07 and 128 gives I128.
    auto letraContador
        = [&](char letra) { return QLatin1Char(letra) + QStringLiteral("%1").arg(contador, 2, 10, QLatin1Char('0')); };
    // A dispensing's unit price has three decimals, and the line says so.
    auto fim = [](TLinhaFixa& l, bool abastecimento) {
        l.Zeros(7).Zeros(13).Zeros(13).Fixo(abastecimento ? "TT33" : "TT32");
    };
    // A copy of what the line needs from an item. The lines cannot be built while reading, because
    // the tax data comes from products that are loaded only after all the items are known.
    struct TItemR05 {
        qsizetype Cupom = 0; // the coupon's place in R04
        qint64 ID = 0, IDProduto = 0, COO = 0, CCF = 0, Item = 0;
        bool Falhou = false;
        QString Cancelado, EAN, Descricao;
        double Quantidade = 0, Valor = 0, Desconto = 0, Acrescimo = 0, Total = 0;
        bool Abastecimento = false;
    };
    for (const QString& caixa : caixas) {
        RetornaDadosImpressora(caixa);
        const QString letra = Letra(PAFECF->pLetraMFAds);
        // The places noted for this terminal's sales while R04 was written. A terminal without
        // sales gives an empty table.
        const QHash<qint64, qsizetype> ordem = ordemDosCupons.value(caixa);
        std::vector<TItemR05> itens;
        {
            // The columns of Dados_PedidoItens: the sale's COO and CCF come as COO_1 and CCF_1.
            auto qry = CuponsDoPeriodo(QStringLiteral("i.*, p.coo, p.ccf"),
                QStringLiteral("inner join pedido_itens i on i.idpedido = p.id"), pDatai, pDataf, caixa);
            // The field pointers below live as long as the query, which ends with this block. What
            // the lines need later is copied into TItemR05.
            TDataSet* it = qry.get();
            TField *fPedido = ColunaPAF(it, "IDPEDIDO"), *fID = ColunaPAF(it, "ID"),
                   *fProduto = ColunaPAF(it, "IDPRODUTO"), *fCancelado = ColunaPAF(it, "CANCELADO"),
                   *fCOO = ColunaPAF(it, "COO_1"), *fCCF = ColunaPAF(it, "CCF_1"), *fItem = ColunaPAF(it, "NUM_ITEM"),
                   *fEan = ColunaPAF(it, "EAN13"), *fDescricao = ColunaPAF(it, "DESCRICAO"),
                   *fQuantidade = ColunaPAF(it, "QUANTIDADE"), *fValor = ColunaPAF(it, "VALOR"),
                   *fDesconto = ColunaPAF(it, "DESCONTO"), *fAcrescimo = ColunaPAF(it, "ACRESCIMO"),
                   *fTotal = ColunaPAF(it, "VALOR_TOTAL"), *fCobrado = ColunaPAF(it, "VALOR_COBRADO"),
                   *fAbastecimento = ColunaPAF(it, "ID_ABASTECIMENTO");
            TVerificaLinhas verifica(this, it, 1);
            for (; !it->Eof(); it->Next()) {
                TItemR05 i;
                const qint64 pedido = Int(fPedido);
                // A sale missing from the table would get place 0 and mix with the first coupon.
                // R04 and R05 both read through CuponsDoPeriodo with the same dates and terminal,
                // and that has to stay so.
                i.Cupom = ordem.value(pedido);
                i.ID = Int(fID);
                i.Falhou = !verifica.Integra(int(pedido), int(i.ID));
                i.IDProduto = Int(fProduto);
                i.COO = Int(fCOO);
                i.CCF = Int(fCCF);
                i.Item = Int(fItem);
                i.Cancelado = Txt(fCancelado);
                i.EAN = Txt(fEan);
                i.Descricao = Txt(fDescricao);
                i.Quantidade = Num(fQuantidade);
                i.Valor = Num(fValor);
                i.Desconto = Num(fDesconto);
                i.Acrescimo = Num(fAcrescimo);
                // What the till charged for it (a weighed item's total has more decimals: a row
                // without the charged value is cut as the till cuts).
                i.Total = fCobrado->IsNull() ? TruncaValor(PAFECF->gDecimais, Num(fTotal)).ToDouble() : Num(fCobrado);
                // A link to a dispensing is what marks the item as fuel. The flag decides both how
                // the unit price is written and the ending of the line.
                i.Abastecimento = Int(fAbastecimento) > 0;
                itens.push_back(std::move(i));
            }
        }
        // Follows the coupons in the order of R04 and, inside each coupon, the items by key.
        std::sort(itens.begin(), itens.end(),
            [](const TItemR05& a, const TItemR05& b) { return std::tie(a.Cupom, a.ID) < std::tie(b.Cupom, b.ID); });
        // Gathers each product once, however many items sold it, so that Prepara gets the whole
        // set before the loop asks for single products.
        QSet<qint64> idsProdutos;
        for (const TItemR05& i : itens)
            idsProdutos.insert(i.IDProduto);
        produtos.Prepara(idsProdutos);
        for (const TItemR05& i : itens) {
            // Counts each item, whatever its code, and does not start again at the next terminal.
            // After two taxed items, a third that is exempt gets I03.
            ++contador;
            const auto& produto = produtos.Produto(i.IDProduto);
            // The tax class and the rate come from the product's record, not from the item sold.
            const int tributacao = produto.Tributacao;
            const double aliquota = produto.Aliquota;
            // Cancellation is tested first and overrides the tax class; any state other than "N",
            // an empty one included, counts as cancelled. Then the class decides: for the twelfth
            // item, class 0 gives I12, 1 gives F12 and 3 gives N12, class 2 uses the printer's
            // totaliser, and class 4 gives 12S followed by the rate. Another class has no code, so
            // the error call must not return.
            QString codigo;
            if (i.Cancelado != QLatin1String("N"))
                codigo = QStringLiteral("Can-T");
            else if (tributacao == 0)
                codigo = letraContador('I');
            else if (tributacao == 1)
                codigo = letraContador('F');
            else if (tributacao == 3)
                codigo = letraContador('N');
            else if (tributacao == 2)
                codigo = porAliquota(aliquota);
            else if (tributacao == 4)
                codigo = QStringLiteral("%1").arg(contador, 2, 10, QLatin1Char('0')) + QLatin1Char('S')
                    + AliquotaQuatroDigitos(aliquota);
            else
                ErroCodigoSemValor(
                    QStringLiteral("PRODUTOS"), i.IDProduto, QStringLiteral("TRIBUTACAO"), QString::number(tributacao));
            TLinhaFixa l = LinhaDoECF(QStringLiteral("R05"), PAFECF, letra, i.Falhou);
            l.N(i.COO, 9, "COO")
                .N(i.CCF, 9, "CCF")
                .N(i.Item, 3, "número do item")
                .X(i.EAN, 14)
                .X(i.Descricao, 100)
                .Q(i.Quantidade, 7, "quantidade")
                .X(produto.Unidade, 3);
            // Must test the same flag as fim below: the price written here and the ending "TT33"
            // or "TT32" have to agree on the number of decimals.
            if (i.Abastecimento)
                l.Q(i.Valor, 8, "valor unitário");
            else
                l.V(i.Valor, 8, "valor unitário");
            l.V(i.Desconto, 8, "desconto")
                .V(i.Acrescimo, 8, "acréscimo")
                .V(i.Total, 14, "valor total")
                .X(codigo, 7)
                .X(i.Cancelado, 1);
            fim(l, i.Abastecimento);
            EscreveLinha(l);
        }
    }
    // The items of the manual invoices go on with the same counter, so their codes continue the
    // numbering of the coupons' items.
    if (DmAuxiliar && DmAuxiliar->AbreDadosReg61R5(pDatai, pDataf)) {
        QString ordemAnterior;
        int item = 0;
        for (TSQLQuery* r = DmAuxiliar->QryAux; !r->Eof(); r->Next()) {
            ++contador;
            const QString ordem = Txt(r, "NUM_ORDEM");
            // Numbers the items inside each order: rows of orders 10, 10, 11 get 1, 2, 1. It needs
            // the rows of an order to come together, as a return to an earlier order would start
            // at 1 again. Testing item for 0 makes the first row start at 1 whatever its order
            // holds.
            item = (item == 0 || ordem != ordemAnterior) ? 1 : item + 1;
            ordemAnterior = ordem;
            const QString cst = Txt(r, "CST").trimmed();
            // Here the tax class comes from the CST: 40 is exempt, 60 is tax already collected by
            // substitution and 41 is not taxed, with the same letters as the coupons' items. Any
            // other CST is treated as taxed at the rate of the row.
            QString codigo;
            if (cst == QLatin1String("40"))
                codigo = letraContador('I');
            else if (cst == QLatin1String("60"))
                codigo = letraContador('F');
            else if (cst == QLatin1String("41"))
                codigo = letraContador('N');
            else
                codigo = porAliquota(Num(r, "ALIQ_ICMS"));
            TLinhaFixa l(QStringLiteral("R05"));
            // The layout is that of a coupon's item, with 41 blanks and "00" for the printer. The
            // nine zeros fill the COO, and the order number goes in the place of the CCF, as it
            // does in the invoice's R04 line.
            l.Brancos(41)
                .Fixo("00")
                .Zeros(9)
                .N(ordem, 9, "CCF")
                .N(item, 3, "número do item")
                .X(QString::number(Int(r, "IDPRODUTO")), 14)
                .X(Txt(r, "DESCRICAO"), 100)
                .Q(Num(r, "QUANTIDADE"), 7, "quantidade")
                .X(Txt(r, "UNIDADE").trimmed(), 3)
                .V(Num(r, "VALOR"), 8, "valor unitário")
                .Zeros(8)
                .Zeros(8)
                .V(Num(r, "TOTAL"), 14, "valor total")
                .X(codigo, 7)
                .Fixo("N");
            fim(l, false);
            EscreveLinha(l);
        }
        DmAuxiliar->QryAux->Close();
    }
}

// Writes one R06 line per document of each terminal, except those with the code RV, which are
// passed over before the check.
void TDmPelgrum::CriaRegistroR06(TDateTime pDatai, TDateTime pDataf)
{
    for (const QString& caixa : Terminais(this)) {
        RetornaDadosImpressora(caixa);
        Dados_DocECF(pDatai, pDataf, caixa);
        TVerificaLinhas verifica(this, CdsControleDoc, 7);
        for (CdsControleDoc->First(); !CdsControleDoc->Eof(); CdsControleDoc->Next()) {
            const QString sigla = CdsControleDocSIGLA->AsString().trimmed();
            if (sigla == QLatin1String("RV"))
                continue;
            // The terminal being walked: COOs repeat across printers, so a lookup by COO and day
            // could give another terminal's serial.
            const QString serial = PAFECF->pSerial;
            const QString modelo = RetornaModeloECF(serial);
            const bool falhou = !verifica.Integra(CdsControleDocID->AsInteger(), 0);
            // For CN and CC the GRG is written as 0, whatever the row holds.
            const bool semGRG = sigla == QLatin1String("CN") || sigla == QLatin1String("CC");
            EscreveLinha(TLinhaFixa(QStringLiteral("R06"))
                             .X(serial, 20)
                             .X(Letra(PAFECF->pLetraMFAds), 1)
                             .X(PreencheInterrogacao(modelo, 20, falhou), 20)
                             .Fixo("01")
                             .N(Int(CdsControleDoc, "COO"), 9, "COO")
                             .N(Int(CdsControleDoc, "GNF"), 6, "GNF")
                             .N(semGRG ? 0 : Int(CdsControleDoc, "GRG"), 6, "GRG")
                             .N(Int(CdsControleDoc, "CDC"), 4, "CDC")
                             .X(sigla, 2)
                             .Data(Dt(CdsControleDoc, "DATA"))
                             .Hora(Dt(CdsControleDoc, "HORA")));
        }
    }
}

// Writes one R07 line per payment, terminal by terminal. The rows are read and checked first, then
// sorted in memory, then written.
void TDmPelgrum::CriaRegistroR07(TDateTime pDatai, TDateTime pDataf)
{
    // The payments of R04's sales, read once per terminal with the five columns of their sale in
    // one query without an engine sort (sorting whole payment rows made the server spill them to
    // disk), put here in the sales' order and each sale's own (that of Dados_PedidoFP), and checked
    // on the row read.
    struct TPagamentoR07 {
        qint64 Numero = 0, Pedido = 0, Ordem = 0, ID = 0; // Ordem: the document type as the engine would sort it
        qint64 COO = 0, CCF = 0;
        bool Falhou = false;
        QString Descricao, Cancelado;
        double Valor = 0;
    };
    const int tef = PAFECF->sTipoTef;
    // For types 0 and 2 the payments of a sale go by ascending document type, for the others by
    // descending.
    const bool tipoCrescente = tef == 0 || tef == 2;
    for (const QString& caixa : Terminais(this)) {
        RetornaDadosImpressora(caixa);
        const QString letra = Letra(PAFECF->pLetraMFAds);
        std::vector<TPagamentoR07> pagamentos;
        {
            // The sale's COO and CCF come as COO_1 and CCF_1, as in Dados_PedidoFP; its number and
            // state close the row, left out of the payment's check.
            auto fp = CuponsDoPeriodo(QStringLiteral("f.*, p.coo, p.ccf, p.pedido_num, p.cancelado"),
                QStringLiteral("inner join pedido_formapag f on f.idpedido = p.id"), pDatai, pDataf, caixa);
            TField *fPedido = ColunaPAF(fp.get(), "IDPEDIDO"), *fID = ColunaPAF(fp.get(), "ID"),
                   *fTipo = ColunaPAF(fp.get(), "TIPO_DOCUMENTO"), *fDescricao = ColunaPAF(fp.get(), "DESCRICAO"),
                   *fValor = ColunaPAF(fp.get(), "VALOR"), *fTroco = ColunaPAF(fp.get(), "TROCO"),
                   *fNumero = ColunaPAF(fp.get(), "PEDIDO_NUM"), *fCOO = ColunaPAF(fp.get(), "COO_1"),
                   *fCCF = ColunaPAF(fp.get(), "CCF_1"), *fCancelado = ColunaPAF(fp.get(), "CANCELADO");
            // The last argument goes with the two columns that close the select, pedido_num and
            // cancelado, which are not part of the payment's signed row. Adding or moving a column
            // at the end of that select means revising it.
            TVerificaLinhas verifica(this, fp.get(), 8, 2);
            for (; !fp->Eof(); fp->Next()) {
                TPagamentoR07 pg;
                pg.Numero = Int(fNumero);
                pg.Pedido = Int(fPedido);
                pg.ID = Int(fID);
                // Ascending puts an empty type first, descending last, as the engine does.
                if (fTipo->IsNull())
                    pg.Ordem = tipoCrescente ? std::numeric_limits<qint64>::min() : std::numeric_limits<qint64>::max();
                else
                    pg.Ordem = tipoCrescente ? Int(fTipo) : -Int(fTipo);
                pg.COO = Int(fCOO);
                pg.CCF = Int(fCCF);
                pg.Falhou = !verifica.Integra(int(pg.Pedido), int(pg.ID));
                pg.Descricao = Txt(fDescricao);
                pg.Cancelado = Txt(fCancelado);
                // The change is taken off, so the line shows what the sale kept: 50.00 handed over
                // with 10.00 of change gives 40.00.
                pg.Valor = Num(fValor) - Num(fTroco);
                pagamentos.push_back(std::move(pg));
            }
        }
        // The sales by PEDIDO_NUM, then key, as R04 lists them.
        std::sort(pagamentos.begin(), pagamentos.end(), [](const TPagamentoR07& a, const TPagamentoR07& b) {
            // Ordem ranks the payments inside a sale and the key settles payments of the same
            // type, so the result does not depend on the order in which the rows were read.
            return std::tie(a.Numero, a.Pedido, a.Ordem, a.ID) < std::tie(b.Numero, b.Pedido, b.Ordem, b.ID);
        });
        for (const TPagamentoR07& pg : pagamentos) {
            TLinhaFixa l = LinhaDoECF(QStringLiteral("R07"), PAFECF, letra, pg.Falhou);
            l.N(pg.COO, 9, "COO")
                .N(pg.CCF, 9, "CCF")
                .Zeros(6)
                .X(pg.Descricao, 15)
                .V(pg.Valor, 13, "valor")
                .X(pg.Cancelado, 1);
            // A cancelled sale repeats the payment's full value as reversed, and any state other
            // than "N" counts as cancelled, as in R05. Otherwise 13 zeros fill the field.
            if (pg.Cancelado != QLatin1String("N"))
                l.V(pg.Valor, 13, "valor estornado");
            else
                l.Zeros(13);
            EscreveLinha(l);
        }
    }
}
