// Dispensing registration, meter continuity, communication and tank losses, the station file and
// the Companytec link of TDmPosto.
#include "core/uDmPelgrum.h"
#include "core/uFuncoesPAFECF.h"
#include "core/uLibrary.h"
#include "fuel/uDmPosto.h"
#include "platform/db/ScopedTransaction.h"
#include "platform/ini/IniFile.h"
#include "platform/sys/Clock.h"
#include "platform/sys/Format.h"
#include "platform/ui/Dialogs.h"

#include <cmath>

namespace {

// Nozzle texts come from the controller: typed wide, a text longer than the column finds
// nothing instead of failing.
const QString kBico = QStringLiteral("cast(:pBico as varchar(255))");

// Falls back to two decimals while the data module or its PAFECF object does not exist, so a price
// can be cut without either of them.
int DecimaisTerminal()
{
    return DmPelgrum && DmPelgrum->PAFECF ? DmPelgrum->PAFECF->gDecimais : 2;
}

// The product's litres leave (kind 0) or enter its stock in both counters, with a movement row.
void MovimentaEstoquePosto(int IDProduto, double Litros, int TipoMov)
{
    // Kind 0 turns 30 litres into -30; any other kind leaves them at +30. The same signed value
    // feeds both counters and the movement row, so the three agree on direction.
    const double delta = TipoMov == 0 ? -Litros : Litros;
    MovimentaEstoqueProduto(IDProduto, delta);
    MovimentaEstoqueEmpresa(IDProduto, gIDEmpresa, delta);
    // Runs after the counters have moved: it copies the quantity as it stands at that moment into
    // the day's stock and stamps it with the database's own date and time.
    auto dia = Consulta({ QStringLiteral("update estoque x set"), QStringLiteral("x.estoque_dia = x.quantidade,"),
        QStringLiteral("x.data_estoque = current_date,"), QStringLiteral("x.hora_estoque = current_time"),
        QStringLiteral("where x.idproduto = :pIDProd"), QStringLiteral("and x.idempresa = :pIDEmpresa") });
    dia->ParamByName(QStringLiteral("pIDProd"))->SetAsInteger(IDProduto);
    dia->ParamByName(QStringLiteral("pIDEmpresa"))->SetAsInteger(gIDEmpresa);
    dia->ExecSQL();
    auto mov
        = Consulta({ QStringLiteral("insert into movimento_est (id, idproduto, quantidade, data, hora, idempresa)"),
            QStringLiteral("values (:pID, :pIDProd, :pQuant, :pData, :pHora, :pIDEmpresa)") });
    mov->ParamByName(QStringLiteral("pID"))->SetAsInteger(RetornaProximoID(QStringLiteral("MOVIMENTO_EST")));
    mov->ParamByName(QStringLiteral("pIDProd"))->SetAsInteger(IDProduto);
    mov->ParamByName(QStringLiteral("pQuant"))->SetAsFloat(delta);
    mov->ParamByName(QStringLiteral("pData"))->SetAsDateTime(DataAtual());
    mov->ParamByName(QStringLiteral("pHora"))->SetAsDateTime(HoraAtual());
    mov->ParamByName(QStringLiteral("pIDEmpresa"))->SetAsInteger(gIDEmpresa);
    mov->ExecSQL();
}

// Signs a dispensing row as it is stored, every column as the signature check reads it.
void AssinaAbastecimento(int ID)
{
    ReassinaLinhas(*gConexao, QStringLiteral("abastecimentos"), QStringLiteral("*"), QStringLiteral("id"), ID);
}

// The SQL lines must contain kBico, since pBico is bound here. The query comes back unopened, so
// the caller binds its remaining parameters and then opens or executes it.
std::unique_ptr<TSQLQuery> ConsultaNozzle(std::initializer_list<QString> linhas, const QString& NumBico)
{
    auto qry = Consulta(linhas);
    qry->ParamByName(QStringLiteral("pBico"))->SetAsString(NumBico);
    return qry;
}

// Leaves the query open on its first row. The callers pass a temporary query, which is destroyed
// once the answer is known.
bool TemLinhaPosto(TSQLQuery& qry)
{
    qry.Open();
    return !qry.Eof();
}

// Seconds from the start of a loss (its day and time) to now.
double SegundosDesde(TDateTime Dia, TDateTime Hora)
{
    // Day and time are added as one number of days, so a loss may cross midnight: from 23:55 to
    // 00:05 of the next day gives 600 seconds.
    const double inicio = double(DateOf(Dia)) + double(TimeOf(Hora));
    // Whole seconds: the day fractions of the two moments do not subtract exactly.
    return double(std::llround((double(Now()) - inicio) * 86400.0));
}

// The controller's date and time as the fingerprint keeps them.
QString MomentoCBC(const uFuncoesPosto::TAbastecimentoCBC& Abast)
{
    // The duplicate check and the insert into abast_recebidos both build the moment here. Changing
    // the format or the cut would stop new readings from matching fingerprints already stored.
    return (Abast.Data.trimmed() + QLatin1Char(' ') + Abast.Hora.trimmed()).left(40);
}

} // namespace

// ---- Station file ----

void TDmPosto::GravaArquivoConfigPosto()
{
    // The inner joins leave out a nozzle without a tank or a pump. The order by nozzle key decides
    // which number each entry gets in the file.
    auto qry = Consulta({ QStringLiteral("select tq.tanque_numero,bo.bomba_numero,bi.bico_concentrador"),
        QStringLiteral("from tanques_abastec tq,bicos_abastec bi, bombas_abastec bo"),
        QStringLiteral("where bi.id_tanque = tq.id"), QStringLiteral("and bi.id_bomba = bo.id"),
        QStringLiteral("order by bi.id") });
    qry->Open();
    // With no linked nozzle the method leaves before the file is touched, so the section already
    // there stays as it is.
    if (qry->Eof())
        return;
    TIniFile ini(TFuncoesPAF::NomeArquivoINI());
    ini.BeginUpdate();
    // A longer earlier layout would otherwise leave its last entries behind.
    ini.EraseSection(QStringLiteral("POSTO"));
    // Numbering starts at 1, and the three entries with the same number describe one nozzle:
    // TANQUE_2, BOMBA_2 and BICO_2 all come from the second row. Tank and pump numbers are written
    // with width 5, the nozzle with width 2.
    for (int i = 1; !qry->Eof(); ++i, qry->Next()) {
        const QString n = QString::number(i);
        ini.WriteString(QStringLiteral("POSTO"), QStringLiteral("TANQUE_") + n,
            EmbaralhaTexto(ZerosEsquerda(qry->Fields(0)->AsString(), 5), cChaveSistema));
        ini.WriteString(QStringLiteral("POSTO"), QStringLiteral("BOMBA_") + n,
            EmbaralhaTexto(ZerosEsquerda(qry->Fields(1)->AsString(), 5), cChaveSistema));
        ini.WriteString(QStringLiteral("POSTO"), QStringLiteral("BICO_") + n,
            EmbaralhaTexto(ZerosEsquerda(qry->Fields(2)->AsString(), 2), cChaveSistema));
    }
    ini.EndUpdate();
}

// ---- Registration ----

void TDmPosto::AbreParaInclusao(TClientDataSet* Cds, TSQLQuery* Qry, const QString& Tabela)
{
    // No row through the key's index: a constant false condition still reads the whole table.
    PreparaTrio(Cds, Qry, { QStringLiteral("select * from ") + Tabela, QStringLiteral("where a.id is null") });
    // The trio is opened for its columns, so an empty result is the expected one and the answer is
    // not tested. The table text must bring the alias a, because the condition names a.id.
    AbreTrio(Cds);
}

// Fills the columns that the final and the held dispensing share, in whichever dataset it is
// given. The row is left unposted: the caller still sets date and time and then posts it.
// IDProduto returns the product found, or 0, which tells the caller there is no stock to move.
void TDmPosto::PreencheAbastecimento(TClientDataSet* Cds, const QString& pNumBico, double pEncerrante, double pLitros,
    double pValUnit, bool pRemanecente, bool pAutomatico, const QString& pNumNota, int& IDProduto)
{
    IDProduto = 0;
    QString descricao;
    // The order matters: Dados_Bicos loads the nozzle whose ID_TANQUE the second call needs. If
    // either finds nothing, the row goes on without a product.
    if (Dados_Bicos(pNumBico) && Dados_Tanque(CdsBicosID_TANQUE->AsInteger())) {
        IDProduto = CdsTanquesID_PRODUTO->AsInteger();
        auto prod = Consulta({ QStringLiteral("select p.descricao from produtos p where p.id = :pID") });
        prod->ParamByName(QStringLiteral("pID"))->SetAsInteger(IDProduto);
        prod->Open();
        if (!prod->Eof())
            descricao = prod->Fields(0)->AsString();
    }
    // The total is built from the price as stored, not from the price received, so price times
    // litres matches the row. With a stored price of 5.89, 10.123 litres give 59.62447, which is
    // not rounded here.
    const double preco = TruncaValor(DecimaisTerminal(), pValUnit).ToDouble();
    Cds->Append();
    Cds->FieldByName(QStringLiteral("NUM_BICO"))->SetAsString(pNumBico.left(2));
    Cds->FieldByName(QStringLiteral("ENCERRANTE"))->SetAsFloat(pEncerrante);
    Cds->FieldByName(QStringLiteral("LITROS"))->SetAsFloat(pLitros);
    Cds->FieldByName(QStringLiteral("PRECO_UNIT"))->SetAsFloat(preco);
    Cds->FieldByName(QStringLiteral("VALOR_TOTAL"))->SetAsFloat(preco * pLitros);
    // Without a product both columns are left unset, so the row carries no product key 0.
    if (IDProduto > 0) {
        Cds->FieldByName(QStringLiteral("IDPRODUTO"))->SetAsInteger(IDProduto);
        Cds->FieldByName(QStringLiteral("DESCRICAO"))->SetAsString(descricao.left(50));
    }
    if (pRemanecente)
        Cds->FieldByName(QStringLiteral("REMANECENTE"))->SetAsString(QStringLiteral("S"));
    if (pAutomatico)
        Cds->FieldByName(QStringLiteral("AUTOMATICO"))->SetAsString(QStringLiteral("S"));
    if (!pNumNota.isEmpty())
        Cds->FieldByName(QStringLiteral("NOTAFISCAL_NUM"))->SetAsString(pNumNota.left(10));
}

// The controller's date, time and total are accepted but not used: the row takes the terminal's
// clock, and its total is worked out again from price and litres. GravaAbastecimentoLido therefore
// keeps the controller's own moment in the fingerprint.
void TDmPosto::RegistraAbastecimentos(const QString& pNumBico, const QString&, const QString&, double pEncerrante,
    double pLitros, double pValUnit, double, bool pRemanecente, bool pAutomatico, const QString& pNumNota)
{
    // An unknown nozzle is refused before anything is written. The held registration has no such
    // check and stores the row without a product.
    if (!Dados_Bicos(pNumBico))
        throw Exception(QStringLiteral("Bico ") + pNumBico + QStringLiteral(" não cadastrado."));
    // The dispensing and its stock stand together; a row another terminal holds runs both again.
    ExecutaAcaoConcorrente([&] {
        // Opened inside the action, so a second run starts from an empty dataset and does not
        // carry over the row appended by the first.
        AbreParaInclusao(CdsAbastecimentos, QryAbastecimentos, QStringLiteral("abastecimentos a"));
        int produto = 0;
        PreencheAbastecimento(
            CdsAbastecimentos, pNumBico, pEncerrante, pLitros, pValUnit, pRemanecente, pAutomatico, pNumNota, produto);
        CdsAbastecimentosDATA_ABAST->SetAsDateTime(Date());
        CdsAbastecimentosHORA_ABASTEC->SetAsDateTime(Time());
        // A dispensing that arrives with its note number starts at status 3, which
        // EnviaParaAfericao does not accept. Without a number the status is not set here.
        if (!pNumNota.isEmpty())
            CdsAbastecimentosSTATUS_ABASTEC->SetAsInteger(3);
        CdsAbastecimentos->Post();
        // A failed write has to leave the action as an exception. A plain return would let it
        // finish normally as if the dispensing had been stored.
        if (!GravaAlteracoes(CdsAbastecimentos))
            throw EAbort();
        if (produto > 0)
            MovimentaEstoquePosto(produto, pLitros, 0);
    });
}

// Holds the dispensing in abast_pendente under the date and time received, not the terminal's
// clock. No stock moves here: MoveAbastecimentosTemporarios takes the litres out when the row
// becomes final. The total received is ignored, as in RegistraAbastecimentos.
void TDmPosto::RegistraAbastTemporario(const QString& pNumBico, const QString& pData, const QString& pHora,
    double pEncerrante, double pLitros, double pValUnit, double, bool pRemanecente, bool pAutomatico,
    const QString& pNumNota)
{
    // Read first: a date or time that does not read stores nothing.
    const TDateTime data = StrToDate(pData);
    // Like the date above, a text that does not convert raises an exception, so callers with
    // doubtful text must test it beforehand, as GravaAbastecimentoLido does.
    const TDateTime hora = StrToTime(pHora);
    ExecutaAcaoConcorrente([&] {
        AbreParaInclusao(CdsAbastTemp, QryAbastTemp, QStringLiteral("abast_pendente a"));
        int produto = 0;
        PreencheAbastecimento(
            CdsAbastTemp, pNumBico, pEncerrante, pLitros, pValUnit, pRemanecente, pAutomatico, pNumNota, produto);
        CdsAbastTempDATA_ABAST->SetAsDateTime(data);
        CdsAbastTempHORA_ABASTEC->SetAsDateTime(hora);
        CdsAbastTemp->Post();
        if (!GravaAlteracoes(CdsAbastTemp))
            throw EAbort();
    });
}

// Overwrites the nozzle's stored meter without comparing it with the old one. A nozzle that is not
// registered matches no row, and nothing is reported.
void TDmPosto::GravaEncerranteBico(const QString& pNumBico, double pEncerrante)
{
    auto qry
        = ConsultaNozzle({ QStringLiteral("update bicos_abastec b set"), QStringLiteral("b.encerrante = :pEncerrante"),
                             QStringLiteral("where b.bico_concentrador = ") + kBico },
            pNumBico);
    qry->ParamByName(QStringLiteral("pEncerrante"))->SetAsFloat(pEncerrante);
    qry->ExecSQL();
}

void TDmPosto::MoveAbastecimentosTemporarios(const QString& NumBico)
{
    // The moved rows and their stock stand together; a row another terminal holds runs both again.
    ExecutaAcaoConcorrente([&] {
        // A step of 0 reads the generator without advancing it. If it stands at 120, rows the
        // procedure then inserts get 121 and up, which is how they are found below. The read must
        // come before the procedure runs.
        auto antes = Consulta({ QStringLiteral("select gen_id(abastecimentos_id, 0) from rdb$database") });
        antes->Open();
        const qint64 ultimo = antes->Fields(0)->AsLargeInt();
        antes->Close();
        auto move = ConsultaNozzle(
            { QStringLiteral("execute procedure proc_move_abastec_pendente(") + kBico + QStringLiteral(")") }, NumBico);
        move->ExecSQL();
        // The rows the procedure moved: new keys of the nozzle, drawn inside this transaction.
        auto movidos
            = ConsultaNozzle({ QStringLiteral("select a.id, a.idproduto, a.litros from abastecimentos a"),
                                 QStringLiteral("where a.id > :pUltimo"), QStringLiteral("and a.num_bico = ") + kBico,
                                 QStringLiteral("order by a.id") },
                NumBico);
        movidos->ParamByName(QStringLiteral("pUltimo"))->SetAsLargeInt(ultimo);
        movidos->Open();
        struct TMovido {
            int ID, Produto;
            double Litros;
        };
        // The rows are copied to memory and the cursor closed before the loop, because signing
        // works on the same table the cursor reads.
        std::vector<TMovido> linhas;
        for (; !movidos->Eof(); movidos->Next())
            linhas.push_back(
                { movidos->Fields(0)->AsInteger(), movidos->Fields(1)->AsInteger(), movidos->Fields(2)->AsFloat() });
        movidos->Close();
        for (const TMovido& m : linhas) {
            // The procedure writes the rows inside the database, where this program's signing does
            // not run, so each one is signed here after the move.
            AssinaAbastecimento(m.ID);
            // Holding moved no stock: the litres leave it now.
            if (m.Produto > 0)
                MovimentaEstoquePosto(m.Produto, m.Litros, 0);
        }
    });
}

// Clears the pending mark on every loss recorded for the nozzle, not just the latest one.
void TDmPosto::ResolveDescontinuidade(const QString& NumBico)
{
    ConsultaNozzle({ QStringLiteral("update bico_perdas b set"), QStringLiteral("b.pendente = 'N'"),
                       QStringLiteral("where b.numbico = ") + kBico },
        NumBico)
        ->ExecSQL();
}

// Two readings are the same dispensing when nozzle, controller moment, meter and litres all match.
// The price takes no part, so a reading repeated with another price still counts as stored.
bool TDmPosto::AbastecimentoJaGravado(const uFuncoesPosto::TAbastecimentoCBC& Abast)
{
    auto digital = ConsultaNozzle(
        { QStringLiteral("select 1 from abast_recebidos r"), QStringLiteral("where r.num_bico = ") + kBico,
            QStringLiteral("and r.data_hora_cbc = cast(:pMomento as varchar(255))"),
            QStringLiteral("and r.encerrante_mil = :pEnc and r.litros_mil = :pLitros") },
        Abast.Bico);
    digital->ParamByName(QStringLiteral("pMomento"))->SetAsString(MomentoCBC(Abast));
    // Meter and litres are compared as whole thousandths, 12345.678 becoming 12345678, because
    // equality between floating values could miss a repeated reading. GravaAbastecimentoLido
    // stores them with the same rounding.
    digital->ParamByName(QStringLiteral("pEnc"))->SetAsLargeInt(std::llround(Abast.Encerrante * 1000));
    digital->ParamByName(QStringLiteral("pLitros"))->SetAsLargeInt(std::llround(Abast.Litros * 1000));
    return TemLinhaPosto(*digital);
}

// Stores a controller reading once, and answers true when this call stored it, false when its
// fingerprint was already there. Dispensing and fingerprint are written in one action, so a
// repeated reading can be recognised from then on.
bool TDmPosto::GravaAbastecimentoLido(const uFuncoesPosto::TAbastecimentoCBC& Abast, bool Pendente)
{
    const QString momento = MomentoCBC(Abast);
    const qint64 encerrante = std::llround(Abast.Encerrante * 1000);
    const qint64 litros = std::llround(Abast.Litros * 1000);
    bool gravado = false;
    ExecutaAcaoConcorrente([&] {
        // The action may run more than once, so the answer of an abandoned run must not survive
        // into the next.
        gravado = false;
        // Checked inside the action, so a repeated run looks again and can see a reading stored by
        // another terminal in the meantime.
        if (AbastecimentoJaGravado(Abast))
            return;
        if (Pendente) {
            // A moment that does not read is held as the capture's; the fingerprint keeps what came.
            QString data = Abast.Data, hora = Abast.Hora;
            TDateTime d, h;
            // If either text fails, both are replaced from one reading of the clock, so a received
            // date is not joined to a capture time.
            if (!TryStrToDate(data, d) || !TryStrToTime(hora, h)) {
                const TDateTime agora = Now();
                data = DateToStr(agora);
                hora = TimeToStr(agora);
            }
            RegistraAbastTemporario(Abast.Bico, data, hora, Abast.Encerrante, Abast.Litros, Abast.PrecoUnit,
                Abast.Total, false, false, QString());
        } else {
            RegistraAbastecimentos(Abast.Bico, Abast.Data, Abast.Hora, Abast.Encerrante, Abast.Litros, Abast.PrecoUnit,
                Abast.Total, false, false, QString());
            // The nozzle's meter advances on this path alone; a held reading leaves it where it
            // was.
            GravaEncerranteBico(Abast.Bico, Abast.Encerrante);
        }
        // Written after the dispensing: if the registration throws, this insert is not reached,
        // and the reading can be offered again.
        auto grava = Consulta({ QStringLiteral("insert into abast_recebidos"),
            QStringLiteral("(num_bico, data_hora_cbc, encerrante_mil, litros_mil, gravado)"),
            QStringLiteral("values (:pBico, :pMomento, :pEnc, :pLitros, :pAgora)") });
        grava->ParamByName(QStringLiteral("pBico"))->SetAsString(Abast.Bico.left(2));
        grava->ParamByName(QStringLiteral("pMomento"))->SetAsString(momento);
        grava->ParamByName(QStringLiteral("pEnc"))->SetAsLargeInt(encerrante);
        grava->ParamByName(QStringLiteral("pLitros"))->SetAsLargeInt(litros);
        grava->ParamByName(QStringLiteral("pAgora"))->SetAsDateTime(Now());
        grava->ExecSQL();
        gravado = true;
    });
    return gravado;
}

// ---- Meter discontinuities ----

void TDmPosto::AdicionaPerdaBico(const QString& NumBico, const QString& Trava, double Volume, double ef, double ea)
{
    // CdsBicoPerda must already be open, which VerificaDescontinuidadeEncerrante sees to before
    // calling. There ef is the last known meter and ea the meter at which the new dispensing
    // began.
    CdsBicoPerda->Append();
    CdsBicoPerdaNUMBICO->SetAsString(NumBico.left(2));
    CdsBicoPerdaVOLUME->SetAsFloat(Volume);
    CdsBicoPerdaEF->SetAsFloat(ef);
    CdsBicoPerdaEA->SetAsFloat(ea);
    CdsBicoPerdaTRAVA_ABAST->SetAsString(Trava.left(1));
    CdsBicoPerda->Post();
    GravaAlteracoes(CdsBicoPerda);
}

// When the loss is not found, the meters become 0 and the date and time become now, but NumBico
// keeps the caller's value. EI is read from the EA column.
bool TDmPosto::RetornaDadosBicoPerda(
    QString& NumBico, double& EF, double& EI, TDateTime& Data, TDateTime& Hora, int IDPerda)
{
    if (!Dados_Bicos_Perda(IDPerda)) {
        EF = 0;
        EI = 0;
        Data = Now();
        Hora = Now();
        return false;
    }
    NumBico = CdsBicoPerdaNUMBICO->AsString();
    EF = CdsBicoPerdaEF->AsFloat();
    EI = CdsBicoPerdaEA->AsFloat();
    Data = CdsBicoPerdaDATA_MOVTO->AsDateTime();
    Hora = CdsBicoPerdaHORA_MOVTO->AsDateTime();
    return true;
}

// Compares where this dispensing began with where the nozzle last stopped, and answers true when a
// gap was recorded. A meter of 1050 after 20 litres began at 1030; if the last known meter is
// 1025, a gap of 5 is stored with ef 1025 and ea 1030.
bool TDmPosto::VerificaDescontinuidadeEncerrante(
    const QString& pNumBico, double pEncerrante, double pLitros, TDateTime pData, bool pIdentificado, QString& Mensagem)
{
    // Both meters are brought to three decimals and held as Currency, so the test for zero below
    // is exact and floating residue does not pass for a gap.
    const Currency inicio = TruncaValor(3, pEncerrante - pLitros);
    const Currency ultimo = TruncaValor(3, DmPelgrum->PAFECF->RetornaUltimoEncerranteBico(pNumBico));
    const Currency gap = inicio - ultimo;
    if (gap == Currency())
        return false;
    const bool negativo = gap < Currency();
    // The larger warning needs a gap above 2000. A gap of exactly 2000, or a negative one of
    // whatever size, gets the plain text.
    Mensagem = gap > Currency(2000)
        ? QStringLiteral("Foi identificado descontinuidade do encerrante maior que 2000. Verifique!")
        : QStringLiteral("Foi identificado descontinuidade do encerrante. Verifique!");
    // A gap that is unidentified or negative is dropped when VerificaRegistro1320 answers true for
    // this nozzle and day. An identified positive gap skips that test and is recorded. The message
    // was already filled, so it is cleared before answering false.
    if ((!pIdentificado || negativo) && DmPelgrum->PAFECF->VerificaRegistro1320(pNumBico, pData)) {
        Mensagem.clear();
        return false;
    }
    // Called to load the CdsBicoPerda dataset that the next line appends to; whether it finds a
    // row does not matter here.
    Dados_Bicos_Perda(pNumBico, QString(), 0);
    AdicionaPerdaBico(pNumBico, QStringLiteral("S"), gap.ToDouble(), ultimo.ToDouble(), inicio.ToDouble());
    return true;
}

// ---- Communication losses ----

void TDmPosto::GravaPerdaComunicacaoBico(int Comunica, const QString& NumBico, double EI)
{
    auto qry = Consulta({ QStringLiteral("execute procedure proc_grava_perda_comunica_bc(:pComunica,") + kBico
        + QStringLiteral(",:EI)") });
    qry->ParamByName(QStringLiteral("pComunica"))->SetAsInteger(Comunica);
    qry->ParamByName(QStringLiteral("pBico"))->SetAsString(NumBico);
    qry->ParamByName(QStringLiteral("EI"))->SetAsFloat(EI);
    qry->ExecSQL();
}

// A loss is open while its fim is null, so true means the nozzle is still without communication.
bool TDmPosto::VerificaRegistroSemComunicacao(const QString& NumBico)
{
    return TemLinhaPosto(
        *ConsultaNozzle({ QStringLiteral("select b.id from bico_comunica b"),
                            QStringLiteral("where b.num_bico = ") + kBico, QStringLiteral("and b.fim is null") },
            NumBico));
}

bool TDmPosto::VerificaPerdaComunicacaoBicos()
{
    return TemLinhaPosto(
        *Consulta({ QStringLiteral("select b.id from bico_comunica b"), QStringLiteral("where b.fim is null") }));
}

// The sense is inverted: true means the procedure answered FALSE in liberado. No row at all counts
// as no general loss.
bool TDmPosto::VerificaPerdaComunicacaoGeral()
{
    auto qry = Consulta({ QStringLiteral("select liberado from proc_comunicacao_geral") });
    qry->Open();
    return !qry->Eof() && qry->Fields(0)->AsString().trimmed().toUpper() == QLatin1String("FALSE");
}

// Leaves the open losses in CdsBicoComunica for the caller, whatever the answer. A given day
// selects that day alone; a zero date selects everything up to today. SemComunicacao also lets in
// losses already printed.
bool TDmPosto::VerificaComunicacaoBicos(bool ReducaoZ, bool SemComunicacao, TDateTime pDataMov)
{
    QStringList sql { QStringLiteral("select * from bico_comunica bc"), QStringLiteral("where bc.fim is null"),
        QStringLiteral("and bc.comunicacao = 1"),
        pDataMov != 0 ? QStringLiteral("and bc.data_movimento = :pData")
                      : QStringLiteral("and bc.data_movimento <= :pData") };
    if (!SemComunicacao)
        sql << QStringLiteral("and bc.impresso = 0");
    sql << QStringLiteral("order by bc.data_movimento, bc.inicio, bc.id");
    PreparaTrio(CdsBicoComunica, QryBicoComunica, sql);
    CdsBicoComunica->Params().ParamByName(QStringLiteral("pData"))->SetAsDate(pDataMov != 0 ? pDataMov : Date());
    if (!AbreTrio(CdsBicoComunica))
        return false;
    // For the Z reduction one open loss is enough, however recent.
    if (ReducaoZ)
        return true;
    // The query's order puts the oldest loss first, and that one decides. One begun at 10:00:00
    // still gives false at 10:10:00 and gives true a second later.
    CdsBicoComunica->First();
    return SegundosDesde(CdsBicoComunicaDATA_MOVIMENTO->AsDateTime(), CdsBicoComunicaINICIO->AsDateTime()) > 600;
}

// Finds communication that has come back: rows already closed, with comunicacao 0 and impresso 1.
// ReducaoZ looks at the day of the last Z reduction instead of today. The rows stay in
// CdsBicoComunica.
bool TDmPosto::VerificaRetornoComunicacaoBico(bool ReducaoZ)
{
    PreparaTrio(CdsBicoComunica, QryBicoComunica,
        { QStringLiteral("select * from bico_comunica bc"), QStringLiteral("where bc.fim is not null"),
            QStringLiteral("and bc.comunicacao = 0"), QStringLiteral("and bc.data_movimento = :pData"),
            QStringLiteral("and bc.impresso = 1") });
    CdsBicoComunica->Params()
        .ParamByName(QStringLiteral("pData"))
        ->SetAsDate(ReducaoZ ? DmPelgrum->RetornaDataUltimaRedZ() : Date());
    return AbreTrio(CdsBicoComunica);
}

// ---- Tank losses ----

void TDmPosto::GravaPerdaCombustivel(const QString& NumBico, double EI)
{
    // The insert takes tank and product from the nozzle's registration, so an unknown nozzle
    // inserts nothing. The left join still records the loss when the product row is missing, with
    // a null description, and first 1 limits it to one row.
    auto qry
        = ConsultaNozzle({ QStringLiteral("insert into tanque_perdas"),
                             QStringLiteral("(id, data, tanque_numero, quantidade, impresso, num_bico, id_produto,"),
                             QStringLiteral("descricao, resolvido)"),
                             QStringLiteral("select first 1 gen_id(tanque_perdas_id,1), current_date,"),
                             QStringLiteral("t.tanque_numero, :pQuant, 0, b.bico_concentrador, t.id_produto,"),
                             QStringLiteral("p.descricao, 'N'"), QStringLiteral("from bicos_abastec b"),
                             QStringLiteral("inner join tanques_abastec t on t.id = b.id_tanque"),
                             QStringLiteral("left join produtos p on p.id = t.id_produto"),
                             QStringLiteral("where b.bico_concentrador = ") + kBico },
            NumBico);
    qry->ParamByName(QStringLiteral("pQuant"))->SetAsFloat(EI);
    qry->ExecSQL();
}

// True means the nozzle still has an unresolved tank loss, so callers must read it as pending
// rather than as released.
bool TDmPosto::VerificaBicoLiberadoEstoque(const QString& NumBico)
{
    return TemLinhaPosto(
        *ConsultaNozzle({ QStringLiteral("select t.id from tanque_perdas t"),
                            QStringLiteral("where t.num_bico = ") + kBico, QStringLiteral("and t.resolvido = 'N'") },
            NumBico));
}

void TDmPosto::ResolvePendenciaEstoqueCombustivel(const QString& NumBico)
{
    ConsultaNozzle({ QStringLiteral("update tanque_perdas x set"), QStringLiteral("x.resolvido = 'S'"),
                       QStringLiteral("where x.num_bico = ") + kBico },
        NumBico)
        ->ExecSQL();
}

// Goes through all the sale's items and closes the tank losses behind the fuels among them. The
// dataset is moved from its current row and left at its end.
void TDmPosto::VerificaResolvePennciaEstoqueCombustivel(TDataSet* fItens)
{
    for (fItens->First(); !fItens->Eof(); fItens->Next()) {
        const int produto = fItens->FieldByName(QStringLiteral("IDPRODUTO"))->AsInteger();
        auto comb = Consulta({ QStringLiteral("select p.combustivel from produtos p where p.id = :pID") });
        comb->ParamByName(QStringLiteral("pID"))->SetAsInteger(produto);
        comb->Open();
        if (comb->Eof() || comb->Fields(0)->AsString() != QLatin1String("S"))
            continue;
        // The item gives only its product, so the nozzle is looked up from it, and the losses are
        // resolved for that nozzle.
        const QString bico = RetornaBicoConcentrador(produto);
        if (VerificaBicoLiberadoEstoque(bico))
            ResolvePendenciaEstoqueCombustivel(bico);
    }
}

// ---- Companytec link ----

bool TDmPosto::ConectaConcentrador()
{
    // The configuration is read on each call, and only controller type 1 is handled. A port below
    // 1 means the network link by IP address; 1 or above is the serial port to open. An exception
    // becomes a warning and false, so callers need only test the answer.
    try {
        Dados_ConfigPosto();
        if (CdsConfigPostoTIPO_CBC->AsInteger() != 1)
            return false;
        if (CdsConfigPostoPORTA_CBC->AsInteger() < 1)
            return uFuncoesPosto::InicializaSocket(CdsConfigPostoIP_CBC->AsString().toLocal8Bit());
        return uFuncoesPosto::InicializaSerial(CdsConfigPostoPORTA_CBC->AsInteger());
    } catch (const std::exception&) {
        Dialogs().Warning(QStringLiteral("Erro ao executar comando de conexão com o concentrador!"));
        return false;
    }
}

void TDmPosto::DesconectaConcentrador()
{
    // Chooses socket or serial by the same rule as ConectaConcentrador, so the two must change
    // together.
    try {
        Dados_ConfigPosto();
        if (CdsConfigPostoTIPO_CBC->AsInteger() != 1)
            return;
        if (CdsConfigPostoPORTA_CBC->AsInteger() < 1)
            uFuncoesPosto::FechaSocket();
        else
            uFuncoesPosto::FechaSerial();
    } catch (const std::exception&) {
        Dialogs().Warning(QStringLiteral("Erro ao executar comando de desconexão com o concentrador!"));
    }
}

// Connects before reading and leaves the link open. Zero may be a failed connection, a failed
// reading or a real meter at zero; the caller cannot tell them apart.
double TDmPosto::RetornaEncBicoConcentrador(const QString& NumBico)
{
    if (!ConectaConcentrador())
        return 0;
    return ValorEncerrante(uFuncoesPosto::LeSTEncerrante(QStringLiteral("L"), NumBico));
}

// Joins all the digits and then puts the decimal point back by division: 012345,67 becomes 1234567
// divided by 100, which is 12345.67. FALHA and a text without digits both give 0.
double TDmPosto::ValorEncerrante(const QString& Texto)
{
    if (Texto.trimmed() == QLatin1String("FALHA"))
        return 0;
    QString digitos = SomenteNumeros(Texto);
    if (digitos.isEmpty())
        digitos = QStringLiteral("0");
    bool ok = false;
    const double valor = digitos.toDouble(&ok) / RetornaCasasDecimais(Texto);
    // More digits than a double holds are no meter.
    return ok && std::isfinite(valor) ? valor : 0;
}

// Returns the divisor, not the number of places: 12,5 gives 10 and 1250 gives 1. Counting starts
// at the first comma or point, so the text must not carry thousands separators: 1.234,56 would
// give 100000.
double TDmPosto::RetornaCasasDecimais(const QString& Valor)
{
    int pos = -1;
    for (int i = 0; i < Valor.size() && pos < 0; ++i)
        if (Valor.at(i) == QLatin1Char(',') || Valor.at(i) == QLatin1Char('.'))
            pos = i;
    if (pos < 0)
        return 1;
    int casas = 0;
    for (int i = pos + 1; i < Valor.size(); ++i)
        casas += Valor.at(i).isDigit() ? 1 : 0;
    // Capped at 300 places because a larger power could overflow a double to infinity.
    return std::pow(10.0, std::min(casas, 300));
}

// Moves a dispensing from status 1 to 2 and returns its litres to stock. False means the row was
// not at status 1 and nothing was changed.
bool TDmPosto::EnviaParaAfericao(int pID)
{
    // The product comes from the tank the nozzle is linked to now, not from the dispensing row.
    // The query is prepared once and opened anew in each run of the action.
    auto linha = Consulta({ QStringLiteral("select a.litros, t.id_produto from abastecimentos a"),
        QStringLiteral("inner join bicos_abastec b on b.bico_concentrador = a.num_bico"),
        QStringLiteral("inner join tanques_abastec t on t.id = b.id_tanque"), QStringLiteral("where a.id = :pID") });
    linha->ParamByName(QStringLiteral("pID"))->SetAsInteger(pID);
    bool tomado = false;
    ExecutaAcaoConcorrente([&] {
        tomado = false;
        // Taken by its status first: a dispensing sold or calibrated meanwhile elsewhere stays as it is.
        auto toma = Consulta({ QStringLiteral("update abastecimentos a set a.status_abastec = 2"),
            QStringLiteral("where a.id = :pID and a.status_abastec = 1") });
        toma->ParamByName(QStringLiteral("pID"))->SetAsInteger(pID);
        if (!TomaLinhaAbastecimento(*toma))
            return;
        linha->Open();
        // If the nozzle or its tank is no longer registered, the join finds nothing: the status
        // still changes, but no stock is moved.
        const double litros = linha->Eof() ? 0 : linha->Fields(0)->AsFloat();
        const int produto = linha->Eof() ? 0 : linha->Fields(1)->AsInteger();
        // Closed here so that a repeated run can open it again and read current values.
        linha->Close();
        AlteraStatusAbastecimento(pID, 2, 0, QString(), 0, 0);
        // Kind 1 adds the litres back, undoing the kind 0 movement made at registration.
        if (produto > 0)
            MovimentaEstoquePosto(produto, litros, 1);
        tomado = true;
    });
    return tomado;
}
