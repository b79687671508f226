// The helper unit's data-access family: the commit helper, the key generator, the one-statement
// queries on the shared connection, the shared in-memory fuel datasets and the process-wide records.

#include "core/uLibrary.h"
#include "platform/db/ClientDataSet.h"
#include "platform/db/Commit.h"
#include "platform/db/DatabaseError.h"
#include "platform/db/SQLQuery.h"
#include "platform/db/ScopedTransaction.h"
#include "platform/sys/Exceptions.h"
#include "platform/sys/Format.h"
#include "platform/ui/Dialogs.h"

#include <QDir>
#include <QElapsedTimer>
#include <QList>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QThread>
#include <algorithm>
#include <ibase.h>
#include <initializer_list>
#include <utility>

// Reads and writes the station's tables through one shared connection and repeats work that loses
// a row lock to another terminal. Consulta builds a query on gConexao; the caller binds its
// parameters, then opens it or executes it. GravaAlteracoes and ExecutaAcaoConcorrente start a
// transaction when none is open and let RepeteEmConflito run the whole of it again after a lock
// error; inside an open transaction they join it and leave that error to its owner. gConexao must
// be set first, and gIDEmpresa before the queries that filter by it. The shared state is plain
// globals without a lock, so it counts on one thread at a time.
TSQLConnection* gConexao = nullptr;
// Read at the moment of each call by the stock, stock-closing, last-order and registro61 queries,
// so changing it redirects them from the next call on.
int gIDEmpresa = 0;
int gTipoDocFiscal = cDocECF;
// This total and the credit one below are the results of CalculaTotaisCaixaDia, which returns
// nothing; they hold the figures of its last call only.
Currency gTotalDebitoCaixa;
Currency gTotalCreditoCaixa;
// A plain view of a dataset owned by DonoEncerrantes, as gCdsBicos is of the one in DonoBicos.
// Both are null before creation and after LiberaCdsCompartilhados, and must not be deleted through
// these pointers.
TClientDataSet* gCdsEncerrantes = nullptr;
TClientDataSet* gCdsBicos = nullptr;
TClienteCupom gClienteCupom;
TDadosECF gDadosECF;
TAbastecimento gAbastecimento;
TDateTime gDataDocECF;
TDateTime gHoraDocECF;
int gTipoEmpresa = 0;
int gTipoComissao = 0;
double gMargemLucro = 0;
int gTipoCalcPerc = 0;
QString gAtualizarPreco;
QString gEstoqueNegativo;
QString gPermitirValorNegativo;
QString gNumPedSeq;
QString gControlarEstComp;
QString gVerificaGTIN;
QString gGerarGTIN;
QString gNomeApp;
QString gNomeImpressora;
int gIDPerfilUsuario = 0;
int gTipoUsuario = 0;

// Hands back an unopened query owned by the caller. Each piece becomes a line of its own, so
// pieces need no trailing space but a word cannot be split between two. It takes gConexao as it
// stands, without the check that Conexao() makes.
std::unique_ptr<TSQLQuery> Consulta(std::initializer_list<QString> linhas)
{
    auto qry = std::make_unique<TSQLQuery>();
    qry->SetSQLConnection(gConexao);
    qry->SQL().Clear();
    for (const QString& l : linhas)
        qry->SQL().Add(l);
    return qry;
}

namespace {

// The shared connection, or a clear error while there is none.
TSQLConnection& Conexao()
{
    // Checked at each call, not once, because the global may be set or cleared while the program
    // runs.
    if (!gConexao)
        throw EDatabaseError(QStringLiteral("Sem conexão com o banco de dados"));
    return *gConexao;
}

// The dataset-owning globals live until the program frees them.
std::unique_ptr<TClientDataSet>& DonoEncerrantes()
{
    // Built on first use, so it does not depend on the order in which globals of different units
    // are initialised.
    static std::unique_ptr<TClientDataSet> cds;
    return cds;
}

std::unique_ptr<TClientDataSet>& DonoBicos()
{
    static std::unique_ptr<TClientDataSet> cds;
    return cds;
}

} // namespace

// ---- Commit helper and key generator ----

namespace {

// Tries of a retried action running now (one at most: an action inside another is part of it),
// and the messages its current try holds back until it commits.
int sAcoesRepetidas = 0;
QList<std::function<void()>> sAvisosDaAcao;

// Runs Tentativa, one whole try in a transaction of its own that waits at most kEsperaBloqueio
// seconds for a locked row, again after a lock error, as ExecutaAcaoConcorrente tells.
void RepeteEmConflito(const std::function<void()>& Tentativa, const std::function<void()>& AntesDeRepetir)
{
    // Counts only the waits that ran their whole length. A conflict reported at once, such as a
    // deadlock, does not use up one of the kTentativasBloqueio; the total time bounds those.
    int esperasVencidas = 0;
    QElapsedTimer desdeOInicio;
    desdeOInicio.start();
    // The loop has no limit of its own: it ends by returning after a commit or by throwing. The
    // try number only widens the pause below: after try 1 it is 10 to 49 ms, and from try 10 on it
    // stays at 10 to 229 ms.
    for (int tentativa = 1;; ++tentativa) {
        // Restarted for each try, so EsperaVencida judges this try alone, while desdeOInicio keeps
        // measuring the whole operation with its pauses.
        QElapsedTimer duracao;
        duracao.start();
        try {
            sAvisosDaAcao.clear();
            ++sAcoesRepetidas;
            // The guard lowers the counter however the try ends, and before a catch block below
            // runs. By the time messages are told the counter is down again, so AvisaAoGravar
            // called from one of them speaks at once instead of queueing into a list nobody will
            // read.
            const auto fim = qScopeGuard([] { --sAcoesRepetidas; });
            Tentativa();
        } catch (const EFirebirdError& e) {
            sAvisosDaAcao.clear();
            // Repeating helps only when another transaction was in the way. Any other engine error
            // would come back the same, so it goes on unchanged to the caller.
            if (!e.LockConflict())
                throw;
            if (EsperaVencida(e, duracao.elapsed()))
                ++esperasVencidas;
            // kLimiteConcorrencia is in seconds and elapsed() in milliseconds, hence the factor.
            // The limit is looked at only after a failed try, so a try under way is never cut
            // short and the total can run past it.
            if (esperasVencidas >= kTentativasBloqueio || desdeOInicio.elapsed() >= kLimiteConcorrencia * 1000)
                throw EConflitoTerminais();
            // Others keep finishing the same rows: a pause of random length lets one of them
            // through instead of meeting it again at once, and no terminal keeps losing to the others.
            QThread::msleep(unsigned(QRandomGenerator::global()->bounded(10, 30 + 20 * std::min(tentativa, 10))));
            // Runs only between two tries, never before the first or after the last, so it is the
            // place to put back what the failed try changed in memory. An exception thrown here
            // leaves the function and ends the repeating.
            if (AntesDeRepetir)
                AntesDeRepetir();
            continue;
        } catch (...) {
            // Messages queued by a try that did not commit would tell of something that was
            // undone, so they go before the error travels on.
            sAvisosDaAcao.clear();
            throw;
        }
        // Told once, for the try that stands.
        const QList<std::function<void()>> avisos = std::exchange(sAvisosDaAcao, {});
        // Walks a local list, since a message may itself start a repeated action, which clears the
        // shared one. The commit is already done here, so an exception from a message reaches the
        // caller without undoing or repeating anything.
        for (const auto& aviso : avisos)
            aviso();
        return;
    }
}

} // namespace

namespace {

// Starts in lower case and has no full stop because MotivoFalhaGravacao returns it as a fragment
// for a longer sentence; the exception below raises the first letter to make a sentence of it.
const QString kOutroTerminal
    = QStringLiteral("outro terminal está gravando os mesmos registros e não os liberou a tempo");

} // namespace

// Says that nothing was recorded, so it may only be thrown once the whole operation has been
// rolled back, as RepeteEmConflito does when it gives up.
EConflitoTerminais::EConflitoTerminais()
    : EDatabaseError(kOutroTerminal.left(1).toUpper() + kOutroTerminal.mid(1)
        + QStringLiteral("; nada desta operação foi gravado.\r\nTente novamente em instantes."))
{
}

namespace {

// A conflict arrives in two forms: the engine's own lock error, from code that did not repeat, and
// EConflitoTerminais, after the repeating gave up. Both need testing, as the second carries no
// engine error to ask about.
bool ConflitoDeTerminais(const std::exception& e)
{
    const auto* erro = dynamic_cast<const EFirebirdError*>(&e);
    return dynamic_cast<const EConflitoTerminais*>(&e) || (erro && erro->LockConflict());
}

} // namespace

// Gives a complete message for the user. For a conflict it states that nothing was saved, so it
// suits a failure that undid the whole operation; where something remains valid,
// MotivoFalhaGravacao gives the reason alone.
QString MensagemFalhaGravacao(const std::exception& e)
{
    return ConflitoDeTerminais(e) ? EConflitoTerminais().Message() : ExceptionMessage(e);
}

// Returns just the reason, without claiming that the operation was undone, so the caller can place
// it after its own account of what still stands.
QString MotivoFalhaGravacao(const std::exception& e)
{
    if (ConflitoDeTerminais(e))
        return kOutroTerminal;
    // What was issued stands: nothing is to be done again, only room made for its record.
    const auto* erro = dynamic_cast<const EFirebirdError*>(&e);
    // The advice names a folder, so it is given only when one can be worked out from the
    // connection's database setting; otherwise the engine's text is returned below.
    if (erro && erro->DiskFull() && gConexao && !DatabaseFolder(gConexao->Params.Database).isEmpty())
        return QStringLiteral("o disco da pasta de dados \"%1\" está cheio. Libere espaço nele (apague arquivos que "
                              "não sejam do sistema ou amplie o disco)")
            .arg(QDir::toNativeSeparators(DatabaseFolder(gConexao->Params.Database)));
    return ExceptionMessage(e);
}

// Sorts the failure three ways: a conflict gets the terminal message, an error that is not the
// engine's keeps its own text, and any other engine error gets a sentence in Portuguese with the
// engine's text as detail.
QString MensagemDesistencia(const std::exception& e)
{
    if (ConflitoDeTerminais(e) || !dynamic_cast<const EFirebirdError*>(&e))
        return MensagemFalhaGravacao(e);
    // The engine's own words, in English, are for whoever looks into it: the cashier reads ours.
    return QStringLiteral("O banco de dados recusou a gravação; nada desta operação foi gravado.\r\nDetalhe: ")
        + ExceptionMessage(e);
}

// Tells a wait that ran out from a conflict reported at once. Either the engine names the timeout,
// or the try lasted to within one second of the allowed wait: a kEsperaBloqueio of 5 would put
// that mark at 4000 ms. DuracaoMs covers the whole try, not the wait alone.
bool EsperaVencida(const std::exception& e, qint64 DuracaoMs)
{
    const auto* erro = dynamic_cast<const EFirebirdError*>(&e);
    // A wait that ran (about) its whole length.
    return erro && erro->LockConflict()
        && (erro->HasCode(isc_lock_timeout) || DuracaoMs >= (kEsperaBloqueio - 1) * 1000);
}

// Meant for a catch block inside a step: true says the error must be thrown on, because an outer
// RepeteEmConflito is there to run everything again. Outside a repeated action it is false, and
// the step answers the error itself.
bool ConflitoDaAcao(const std::exception& e)
{
    const auto* erro = dynamic_cast<const EFirebirdError*>(&e);
    return sAcoesRepetidas > 0 && erro && erro->LockConflict();
}

// Within a repeated action the message waits for the commit and is dropped if the try fails, so a
// step run three times speaks once. It may run after the step has returned, so it must capture by
// value whatever belongs to the step; otherwise it runs immediately.
void AvisaAoGravar(const std::function<void()>& Aviso)
{
    if (sAcoesRepetidas > 0 && gConexao && gConexao->InTransaction())
        sAvisosDaAcao << Aviso;
    else
        Aviso();
}

// Returns true when the save went through. False means it failed, with the user told, or that the
// surrounding action was already doomed, with nothing said again. With no transaction open the
// save gets its own and is repeated on conflicts; inside one it gets a single try.
bool GravaAlteracoes(TClientDataSet* DataSet)
{
    TSQLConnection& conexao = Conexao();
    // Inside a user action's transaction the save is part of the action: a failure here dooms
    // the whole action, whose commit then rolls back without a second message.
    const quint32 acao = conexao.CurrentTransactionID();
    // An action a failed save doomed already rolls back whole: nothing more to save, nor to say.
    if (acao != 0 && conexao.RollbackOnly(acao))
        return false;
    // An exception outside the system's class goes on to the caller, the save rolled back first.
    try {
        // A transaction number of 0 means none is open. In an open one the lock wait was settled
        // when it started, so no wait is passed here.
        if (acao != 0)
            CommitDataSet(&conexao, DataSet);
        else
            RepeteEmConflito([&] { CommitDataSet(&conexao, DataSet, std::nullopt, kEsperaBloqueio); }, {});
        return true;
    } catch (const Exception& e) {
        // Showing a message here would hide the lock error from RepeteEmConflito, and the action
        // would be lost instead of tried again. The action is not marked either, since the next
        // try has a new transaction.
        if (acao != 0 && ConflitoDaAcao(e))
            throw;
        // Marked before the message appears, so the action is already bound to roll back while the
        // dialog is open.
        if (acao != 0)
            conexao.SetRollbackOnly(acao);
        // A row another terminal held past the wait: the cashier reads why in plain words.
        ShowMessage(MensagemFalhaGravacao(e));
        return false;
    }
}

// Passo may run several times, so each run must work from what it reads afresh and not add to
// values left by the run before; AntesDeRepetir can reset such values. When a transaction is
// already open Passo runs once and AntesDeRepetir is not used.
void ExecutaAcaoConcorrente(const std::function<void()>& Passo, const std::function<void()>& AntesDeRepetir)
{
    TSQLConnection& conexao = Conexao();
    if (conexao.InTransaction()) {
        // Part of the action that owns the transaction, which answers a lock error.
        TScopedTransaction parte(conexao);
        Passo();
        // Reached only if Passo did not throw; on an error the part is left uncommitted and the
        // exception goes to the owner of the transaction.
        parte.Commit();
        return;
    }
    RepeteEmConflito(
        [&] {
            // Created inside the lambda so that each try has a new transaction and sees what the
            // other terminal has committed meanwhile. It also ends during unwinding, so no lock is
            // kept through the pause before the next try.
            TScopedTransaction acao(conexao, std::nullopt, kEsperaBloqueio);
            Passo();
            acao.Commit();
        },
        AntesDeRepetir);
}

// The generator is the table name plus "_ID", so "pedido" draws from pedido_ID. Firebird does not
// take a drawn value back on rollback: two terminals never get the same number, but the sequence
// may have gaps.
int RetornaProximoID(const QString& Tabela)
{
    // The generator's name is checked by the connection, never spliced into SQL as given. The
    // value is drawn in the open transaction: the action's, else the read-only one.
    return int(Conexao().GenId(Tabela + QStringLiteral("_ID"), 1));
}

// ---- Products, stock and prices ----

double RetornaCustoProdComposto(int IDProduto)
{
    // Here produto_composto.id holds the composite product, repeated once per component, and
    // id_produto the component. Two units at 3.50 and half a unit at 4.00 give 7.00 + 2.00 = 9.00;
    // a product without components costs 0.
    auto qry = Consulta({ "select produto_composto.quantidade,", "produtos.preco_compra from produto_composto",
        "left outer join produtos on", "produto_composto.id_produto = produtos.id",
        "where produto_composto.id = :pID" });
    qry->ParamByName("pID")->SetAsInteger(IDProduto);
    qry->Open();
    double total = 0;
    while (!qry->Eof()) {
        total += qry->FieldByName("QUANTIDADE")->AsFloat() * qry->FieldByName("PRECO_COMPRA")->AsFloat();
        qry->Next();
    }
    return total;
}

// Stores Quantidade as the new balance, overwriting what is there, for the company in gIDEmpresa.
// To add or take away use MovimentaEstoqueEmpresa, which works from the stored value. The result
// says only that the statement ran, not that a row matched.
bool AtualizaEstoque(int IDProduto, double Quantidade)
{
    auto qry = Consulta({ "update estoque set", "estoque.quantidade = :pQuant", "where estoque.idproduto = :pIDProd",
        "and estoque.idempresa = :pIDempresa" });
    qry->ParamByName("pQuant")->SetAsFloat(Quantidade);
    qry->ParamByName("pIDProd")->SetAsInteger(IDProduto);
    qry->ParamByName("pIDempresa")->SetAsInteger(gIDEmpresa);
    qry->ExecSQL();
    return true;
}

// Quantidade is a signed difference: a balance of 10 with -3 becomes 7, and a null balance counts
// as 0 and becomes -3. False means the product has no stock row for that company; none is created,
// which is the work of CriaEstoqueEmpresa.
bool MovimentaEstoqueEmpresa(int IDProduto, int IDEmpresa, double Quantidade)
{
    // Relative to the stored value in one statement, so two terminals selling the same product
    // never lose one another's movement.
    auto qry = Consulta({ "update estoque set", "estoque.quantidade = coalesce(estoque.quantidade, 0) + :pQuant",
        "where estoque.idproduto = :pIDProd", "and estoque.idempresa = :pIDEmpresa" });
    qry->ParamByName("pQuant")->SetAsFloat(Quantidade);
    qry->ParamByName("pIDProd")->SetAsInteger(IDProduto);
    qry->ParamByName("pIDEmpresa")->SetAsInteger(IDEmpresa);
    // Inside an action a row another terminal holds is the action's to answer, by running all of it
    // again; on its own the statement is an action of its own.
    bool movido = false;
    // The parameters are bound once outside and stay the same for every try; movido is assigned
    // again each time, so it reflects the try that was committed.
    const auto executa = [&] {
        qry->ExecSQL();
        movido = qry->RowsAffected() > 0;
    };
    if (Conexao().InTransaction())
        executa();
    else
        ExecutaAcaoConcorrente(executa);
    return movido;
}

// For queries that give the sale item table the alias i. The iv_ names keep these columns apart
// from others in the same query and are the ones TLeitorItemVenda looks up, so the two lists must
// change together.
QString ColunasItemVenda()
{
    return QStringLiteral("i.id as iv_id,i.quantidade as iv_quantidade,i.valor as iv_valor,i.valor_total as iv_total,"
                          "i.valor_cobrado as iv_cobrado,i.desconto as iv_desconto,i.acrescimo as iv_acrescimo,"
                          "i.desconto_rateio as iv_desconto_rateio,i.acrescimo_rateio as iv_acrescimo_rateio");
}

// Looks each field up by name once, so that reading a row costs no search. It keeps pointers to
// the dataset's fields and must not be used after they are gone. The upper-case names match
// because Firebird folds unquoted aliases to upper case.
TLeitorItemVenda::TLeitorItemVenda(TDataSet& Consulta)
    : FId(Consulta.FieldByName(QStringLiteral("IV_ID")))
    , FQuantidade(Consulta.FieldByName(QStringLiteral("IV_QUANTIDADE")))
    , FValor(Consulta.FieldByName(QStringLiteral("IV_VALOR")))
    , FTotal(Consulta.FieldByName(QStringLiteral("IV_TOTAL")))
    , FCobrado(Consulta.FieldByName(QStringLiteral("IV_COBRADO")))
    , FDesconto(Consulta.FieldByName(QStringLiteral("IV_DESCONTO")))
    , FAcrescimo(Consulta.FieldByName(QStringLiteral("IV_ACRESCIMO")))
    , FDescontoRateio(Consulta.FieldByName(QStringLiteral("IV_DESCONTO_RATEIO")))
    , FAcrescimoRateio(Consulta.FieldByName(QStringLiteral("IV_ACRESCIMO_RATEIO")))
{
}

// Reads whatever row the dataset stands on at the time of the call, so one reader serves a whole
// loop of Next calls.
TItemVenda TLeitorItemVenda::operator()() const
{
    // A null charged value falls back to the item's total: a total of 50 with null gives 50, with
    // 45 charged gives 45. A charged value of 0 is kept as 0, since only null triggers the
    // fallback.
    TItemVenda item { FId->AsLargeInt(), FQuantidade->AsFloat(), FValor->AsFloat(),
        (FCobrado->IsNull() ? FTotal : FCobrado)->AsFloat(), FDesconto->AsFloat(), FAcrescimo->AsFloat() };
    // Only null means that no apportionment was stored. Two zeros count as apportioned, which is
    // why callers get this flag as well as the amounts.
    item.Rateado = !FDescontoRateio->IsNull() && !FAcrescimoRateio->IsNull();
    item.DescontoRateio = FDescontoRateio->AsFloat();
    item.AcrescimoRateio = FAcrescimoRateio->AsFloat();
    return item;
}

// Stores a new md5registro in each selected row and returns how many rows were signed. Colunas
// must include ID and be the same columns the later check reads, or the signatures will not agree.
// Table, column and key names go into the SQL as text, so they must be names fixed in the program;
// only Valor is bound.
int ReassinaLinhas(
    TSQLConnection& Conexao, const QString& Tabela, const QString& Colunas, const QString& Chave, int Valor)
{
    TSQLQuery linhas;
    linhas.SetSQLConnection(&Conexao);
    linhas.SQL().Add(QStringLiteral("select %1 from %2").arg(Colunas, Tabela));
    // An empty Chave leaves out the filter and signs the entire table, in which case Valor is
    // ignored.
    if (!Chave.isEmpty()) {
        linhas.SQL().Add(QStringLiteral("where %1.%2 = :pValor").arg(Tabela, Chave));
        linhas.ParamByName(QStringLiteral("pValor"))->SetAsInteger(Valor);
    }
    // Read whole before the first update: the signatures are of the rows as they stand.
    QList<std::pair<int, QString>> assinaturas;
    for (linhas.Open(); !linhas.Eof(); linhas.Next())
        assinaturas.append({ linhas.FieldByName(QStringLiteral("ID"))->AsInteger(), GeraMD5Registro(&linhas) });
    linhas.Close();
    TSQLQuery assina;
    assina.SetSQLConnection(&Conexao);
    // One statement serves all rows, with only the two parameters changing. It finds rows by id
    // whatever Chave was used for the selection.
    assina.SQL().Add(QStringLiteral("update %1 set md5registro = :pMD5 where id = :pID").arg(Tabela));
    for (const auto& [id, md5] : assinaturas) {
        assina.ParamByName(QStringLiteral("pMD5"))->SetAsString(md5);
        assina.ParamByName(QStringLiteral("pID"))->SetAsInteger(id);
        assina.ExecSQL();
    }
    return int(assinaturas.size());
}

// Relative to the stored value in one statement, so two terminals selling the same product never
// lose one another's movement; the row stays locked from the change to the signature, so the
// signature covers the stock that is stored.
void MovimentaEstoqueProduto(int IDProduto, double Quantidade)
{
    // Inside an action a row another terminal holds is the action's to answer.
    ExecutaAcaoConcorrente([&] {
        // Stock, date, time and sincronizado change together, before the signing, because the
        // signature reads every column; altering one afterwards would leave it describing an older
        // row. Built inside the action, so a repeated try also takes a fresh date and time.
        auto qry = Consulta({ "update produtos set", "produtos.estoque = coalesce(produtos.estoque, 0) + :pQuant,",
            "produtos.data_estoque = :pData,", "produtos.hora_estoque = :pHora,", "produtos.sincronizado = 'N'",
            "where produtos.id = :pID" });
        qry->ParamByName("pQuant")->SetAsFloat(Quantidade);
        qry->ParamByName("pData")->SetAsDateTime(DataAtual());
        qry->ParamByName("pHora")->SetAsDateTime(HoraAtual());
        qry->ParamByName("pID")->SetAsInteger(IDProduto);
        qry->ExecSQL();
        // Read inside this transaction: the row as it now stands, every column as the product
        // datasets and the signature check read it.
        ReassinaLinhas(*gConexao, QStringLiteral("produtos"), QStringLiteral("*"), QStringLiteral("id"), IDProduto);
    });
}

// Reads the balance per company in the estoque table, for gIDEmpresa. VerificaEstoqueSuficiente
// looks instead at the counter kept in produtos, so the two can give different answers for the
// same product.
double RetornaEstoque(int IDProduto)
{
    auto qry = Consulta({ "select estoque.quantidade from estoque", "where estoque.idproduto = :pIDProd",
        "and estoque.idempresa = :pIDEmpresa" });
    qry->ParamByName("pIDProd")->SetAsInteger(IDProduto);
    qry->ParamByName("pIDEmpresa")->SetAsInteger(gIDEmpresa);
    qry->Open();
    return qry->Fields(0)->AsFloat();
}

int RetornaTipoProduto(int IDProduto)
{
    auto qry = Consulta({ "select produtos.TIPOPROD from produtos", "where produtos.id = :pID" });
    qry->ParamByName("pID")->SetAsInteger(IDProduto);
    qry->Open();
    return qry->Fields(0)->AsInteger();
}

// An exact match is enough: a stock of 5 covers a request for 5. This only reads and reserves
// nothing, so another terminal may still move the stock before the sale is recorded.
bool VerificaEstoqueSuficiente(int IDProduto, double Quantidade)
{
    auto qry = Consulta({ "select produtos.estoque from produtos", "where produtos.id = :pIDProd" });
    qry->ParamByName("pIDProd")->SetAsInteger(IDProduto);
    qry->Open();
    return qry->Fields(0)->AsFloat() >= Quantidade;
}

// A closing covers a whole month of the company in gIDEmpresa, so the day plays no part: 15 March
// 2026 looks for month "03" and year "2026". The month needs its leading zero because the
// comparison is between texts.
bool VerificaFechamentoEstoque(TDateTime Data)
{
    int ano = 0, mes = 0, dia = 0;
    DecodeDate(Data, ano, mes, dia);
    // Bound, not spliced: the same texts the closing stores ("03", "2026").
    auto qry = Consulta({ "select * from fechamento_est", "where fechamento_est.mes = :pMes",
        "and fechamento_est.ano = :pAno", "and fechamento_est.idempresa = :pIDEmpresa" });
    qry->ParamByName("pMes")->SetAsString(FormatFloat("00", mes));
    qry->ParamByName("pAno")->SetAsString(QString::number(ano));
    qry->ParamByName("pIDEmpresa")->SetAsInteger(gIDEmpresa);
    qry->Open();
    return !qry->IsEmpty();
}

void AtualizaPrecoProduto(int IDProduto, int Tipo, Currency Valor)
{
    // Any other kind would leave the update without a column assignment.
    if (Tipo != 0 && Tipo != 1)
        throw EConvertError(QStringLiteral("Tipo de preço inválido: %1").arg(Tipo));
    // A column name cannot be a parameter, so one of two fixed texts is chosen: kind 0 sets the
    // purchase price, kind 1 the sale price.
    auto qry = Consulta({ "update produtos set",
        Tipo == 0 ? QStringLiteral("produtos.preco_compra = :pValor")
                  : QStringLiteral("produtos.preco_venda = :pValor"),
        "where produtos.id = :pID" });
    qry->ParamByName("pValor")->SetAsCurrency(Valor);
    qry->ParamByName("pID")->SetAsInteger(IDProduto);
    qry->ExecSQL();
}

// Worked out from the rows, not drawn from a generator: a highest number of 41 gives 42 and an
// empty table gives 1. Nothing is reserved until the row is stored, so asking twice gives the same
// number.
int RetornaProximoNumeroTamanho()
{
    auto qry = Consulta({ "select coalesce(max(p.numero),0)+1 as numero", "from produto_tamanho p" });
    qry->Open();
    return qry->Fields(0)->AsInteger();
}

QString RetornaDescricaoProduto(int IDProduto)
{
    auto qry = Consulta({ "select produtos.descricao from produtos", "where produtos.id = :pID" });
    qry->ParamByName("pID")->SetAsInteger(IDProduto);
    qry->Open();
    return qry->Fields(0)->AsString();
}

// Changes only a product and supplier pair that is already registered; for an unknown pair no row
// matches and none is inserted.
void AtualizaProdutoFornecedor(int IDProduto, int IDFornecedor, double Valor, TDateTime Data)
{
    auto qry = Consulta({ "update produto_fornecedor set", "produto_fornecedor.valor_compra = :pValor,",
        "produto_fornecedor.data_ultcompra = :pData", "where produto_fornecedor.idproduto = :pIDProd",
        "and produto_fornecedor.idfornecedor = :pIDFor" });
    qry->ParamByName("pValor")->SetAsFloat(Valor);
    qry->ParamByName("pData")->SetAsDate(Data);
    qry->ParamByName("pIDProd")->SetAsInteger(IDProduto);
    qry->ParamByName("pIDFor")->SetAsInteger(IDFornecedor);
    qry->ExecSQL();
}

// The id comes from the same generator that RetornaProximoID would use for "produto_aliquota", so
// rows added either way do not collide.
void InsereProdutoAliquota(int IDProduto, const QString& UF, const QString& CST, const QString& CFOP,
    const QString& CSOSN, double Aliquota, double ReducaoBase)
{
    auto qry = Consulta({ "insert into produto_aliquota (", "id,", "idproduto,", "uf,", "cst,", "cfop,", "aliquota,",
        "reducao_base,", "csosn)", "values (", "gen_id(produto_aliquota_id,1),", ":idproduto,", ":uf,", ":cst,",
        ":cfop,", ":aliquota,", ":reducao_base,", ":csosn)" });
    qry->ParamByName("idproduto")->SetAsInteger(IDProduto);
    qry->ParamByName("uf")->SetAsString(UF);
    qry->ParamByName("cst")->SetAsString(CST);
    qry->ParamByName("cfop")->SetAsString(CFOP);
    qry->ParamByName("aliquota")->SetAsFloat(Aliquota);
    qry->ParamByName("reducao_base")->SetAsFloat(ReducaoBase);
    qry->ParamByName("csosn")->SetAsString(CSOSN);
    qry->ExecSQL();
}

// Adds the missing stock rows of a company, for one product or, when IDProduto is 0 or negative,
// for all of them. Rows that exist keep their balance, so a second run adds nothing.
bool CriaEstoqueEmpresa(int IDProduto, int IDEmpresa, double Quantidade)
{
    auto produtos = Consulta({ "select produtos.id,produtos.estoque from produtos" });
    if (IDProduto > 0) {
        produtos->SQL().Add("where produtos.id = :pIDProd");
        produtos->ParamByName("pIDProd")->SetAsInteger(IDProduto);
    }
    auto estoque = Consulta(
        { "select * from estoque", "where estoque.idproduto = :pIDProd", "and estoque.idempresa = :pIDEmpresa" });
    auto insere = Consulta({ "insert into estoque(id,idempresa,idproduto,quantidade)",
        "values(gen_id(estoque_id,1),:pIDEmpresa,:pidProd,:pQuant)" });
    produtos->Open();
    while (!produtos->Eof()) {
        const int id = produtos->FieldByName("ID")->AsInteger();
        // The same query is used again for each product, so it is closed before new parameters are
        // bound and it is reopened.
        estoque->Close();
        estoque->ParamByName("pIDProd")->SetAsInteger(id);
        estoque->ParamByName("pIDEmpresa")->SetAsInteger(IDEmpresa);
        estoque->Open();
        const bool existe = !estoque->IsEmpty();
        estoque->Close();
        // A Quantidade above 0 is used for each new row; otherwise the product's own counter is
        // taken. With a counter of 12, a Quantidade of 5 stores 5 and a Quantidade of 0 stores 12.
        if (!existe) {
            insere->ParamByName("pIDEmpresa")->SetAsInteger(IDEmpresa);
            insere->ParamByName("pidProd")->SetAsInteger(id);
            // The product's own counter taken as a whole number, as the data layer converts it.
            const double quant = Quantidade > 0 ? Quantidade : double(produtos->FieldByName("ESTOQUE")->AsInteger());
            insere->ParamByName("pQuant")->SetAsFloat(quant);
            insere->ExecSQL();
        }
        produtos->Next();
    }
    return true;
}

// ---- Sales, cash and fiscal rows ----

bool VerificaNumeroPedido(const QString& NumPedido)
{
    // Looks through the orders of all companies, as the query does not filter by gIDEmpresa: a
    // number used by one counts as taken for the others.
    auto qry = Consulta({ "select pedido.pedido_num from pedido", "where pedido.pedido_num = :pNumPed" });
    qry->ParamByName("pNumPed")->SetAsString(NumPedido);
    qry->Open();
    return !qry->IsEmpty();
}

// Sums one day's cash movements by type, for one terminal or, with an empty Caixa, for all.
// Movements of 100 and 50 marked "C" and 30 marked "D" leave 150 in the credit global and 30 in
// the debit one.
void CalculaTotaisCaixaDia(TDateTime Data, const QString& Caixa)
{
    // Cleared first because a type without movements brings no row; without this the figures of
    // the previous call would remain.
    gTotalDebitoCaixa = Currency();
    gTotalCreditoCaixa = Currency();
    auto qry = Caixa.isEmpty()
        ? Consulta({ "select caixa_mov.dc,sum(caixa_mov.valor) from caixa_mov", "where caixa_mov.data_mov = :pData",
            "group by caixa_mov.dc" })
        // Several terminals share the tables: one terminal's totals never count another's rows.
        : Consulta({ "select caixa_mov.dc,sum(caixa_mov.valor) from caixa_mov",
            "inner join caixa c on c.id = caixa_mov.id_caixa", "where caixa_mov.data_mov = :pData",
            "and c.caixa = :pCaixa", "group by caixa_mov.dc" });
    qry->ParamByName("pData")->SetAsDate(Data);
    if (!Caixa.isEmpty())
        qry->ParamByName("pCaixa")->SetAsString(Caixa);
    qry->Open();
    while (!qry->Eof()) {
        const QString dc = qry->Fields(0)->AsString();
        const Currency soma = qry->Fields(1)->AsCurrency();
        // Only the exact codes "D" and "C" count; a row with any other code, or none, enters
        // neither total.
        if (dc == QLatin1String("D"))
            gTotalDebitoCaixa = gTotalDebitoCaixa + soma;
        else if (dc == QLatin1String("C"))
            gTotalCreditoCaixa = gTotalCreditoCaixa + soma;
        qry->Next();
    }
}

int ContaFormaPagVinculada(int IDPedido)
{
    // The parentheses matter, because "and" binds tighter than "or": without them, linked rows of
    // type 2 from every order would be counted, and type 1 rows of this order even when not
    // linked.
    auto qry = Consulta({ "select count(p.id) from pedido_formapag p", "where p.idpedido = :pID",
        "and (p.tipo_documento = 1 or p.tipo_documento = 2)", "and p.VINCULAR = 'S'" });
    qry->ParamByName("pID")->SetAsInteger(IDPedido);
    qry->Open();
    return qry->Fields(0)->AsInteger();
}

QString RetornaNumeroMesa(int IDMesa)
{
    auto qry = Consulta({ "select m.numero_mesa from mesas_abertas m", "where m.id = :pID" });
    qry->ParamByName("pID")->SetAsInteger(IDMesa);
    qry->Open();
    return qry->Fields(0)->AsString();
}

void AtualizaStatusMesa(int IDMesa, int Status)
{
    auto qry
        = Consulta({ "update mesas_abertas set", "mesas_abertas.STATUS = :pStatus", "where mesas_abertas.id = :pID" });
    qry->ParamByName("pStatus")->SetAsInteger(Status);
    qry->ParamByName("pID")->SetAsInteger(IDMesa);
    qry->ExecSQL();
}

// Takes the highest coo of that terminal in the current company, which is not necessarily that of
// the order stored last.
int RetornaUltimoCOO(const QString& Caixa)
{
    auto qry = Consulta({ "select max(pedido.coo) as coo from pedido", "where pedido.idempresa = :pEmpresa",
        "and pedido.caixa = :pCaixa" });
    qry->ParamByName("pEmpresa")->SetAsInteger(gIDEmpresa);
    qry->ParamByName("pCaixa")->SetAsString(Caixa);
    qry->Open();
    return qry->Fields(0)->AsInteger();
}

int RetornaUltimoPedido(const QString& Caixa)
{
    auto qry = Consulta({ "select max(pedido.id) as id from pedido", "where pedido.idempresa = :pEmpresa",
        "and pedido.caixa = :pCaixa" });
    qry->ParamByName("pEmpresa")->SetAsInteger(gIDEmpresa);
    qry->ParamByName("pCaixa")->SetAsString(Caixa);
    qry->Open();
    return qry->Fields(0)->AsInteger();
}

// Returns the first and last num_ordem of the day: 101, 102 and 105 give "101" and "105". Ultimo
// is assigned only as rows are read, so on a day without rows it keeps what the caller passed in.
void RetornaFaixaRegistro61(QString& Primeiro, QString& Ultimo, TDateTime Data)
{
    auto qry = Consulta({ "select registro61.num_ordem from registro61", "where registro61.data_emissao = :pData",
        "and registro61.idempresa = :pIDEmpresa", "order by registro61.num_ordem" });
    qry->ParamByName("pData")->SetAsDate(Data);
    qry->ParamByName("pIDEmpresa")->SetAsInteger(gIDEmpresa);
    qry->Open();
    Primeiro = qry->Fields(0)->AsString();
    while (!qry->Eof()) {
        Ultimo = qry->Fields(0)->AsString();
        qry->Next();
    }
}

// Counts by walking the whole dataset, which must be open and able to go back to its start. The
// caller's position is not kept: it ends on the first row.
int ContaRegistros(TDataSet* Query)
{
    int n = 0;
    Query->First();
    while (!Query->Eof()) {
        ++n;
        Query->Next();
    }
    Query->First();
    return n;
}

// ---- Service orders ----

TDateTime RetornaTempoGastoOS(int IDOS)
{
    auto qry = Consulta({ "select os_horas.tempo_gasto from os_horas", "where os_horas.id_os = :pID" });
    qry->ParamByName("pID")->SetAsInteger(IDOS);
    qry->Open();
    // A TDateTime counts days, so times add up as fractions: 1h30 is 0.0625 and 3h is 0.125,
    // together 0.1875 or 4h30. A sum above 24 hours passes 1, and a display of the time part alone
    // would drop the whole days.
    double total = 0;
    while (!qry->Eof()) {
        total += qry->Fields(0)->AsDateTime();
        qry->Next();
    }
    return TDateTime(total);
}

// Joins the texts of all entries of the service order exactly as stored, adding no separator; an
// order without entries gives an empty text.
QString RetornaServicoRealizadoOS(int IDOS)
{
    auto qry = Consulta({ "select os_horas.realizado from os_horas", "where os_horas.id_os = :pID" });
    qry->ParamByName("pID")->SetAsInteger(IDOS);
    qry->Open();
    QString texto;
    while (!qry->Eof()) {
        texto += qry->Fields(0)->AsString();
        qry->Next();
    }
    return texto;
}

// ---- Fuel pumps, nozzles and tanks ----

double RetornaEstoqueBico(const QString& NumBico)
{
    // Goes from nozzle to tank to product to stock. The balance belongs to the product, so nozzles
    // fed by tanks of the same product show the same figure, not a share of it.
    auto qry = Consulta({ "select estoque.quantidade from", "estoque,tanques_abastec,bicos_abastec",
        "where estoque.idproduto = tanques_abastec.id_produto", "and tanques_abastec.id = bicos_abastec.id_tanque",
        "and bicos_abastec.bico_concentrador = :pNumBico" });
    qry->ParamByName("pNumBico")->SetAsString(NumBico);
    qry->Open();
    return qry->Fields(0)->AsFloat();
}

// Appends to DataSet without clearing it, so the caller empties it when starting afresh. It must
// be open and have the columns that CriaCdsEncerrantes defines. Items lacking a tank, pump, nozzle
// or fuelling record drop out, because the joins need a match in each table.
void CarregaEncerrantesPedido(TClientDataSet* DataSet, int IDPedido, bool Agrupado)
{
    std::unique_ptr<TSQLQuery> qry;
    // Grouping gives one row per nozzle with the lowest opening and highest closing reading:
    // fuellings from 1000 to 1020 and from 1020 to 1050 become 1000 to 1050. Automatic and manual
    // fuellings stay apart, as a.automatico is part of the group.
    if (Agrupado)
        qry = Consulta({ "select t.tanque_numero,bo.bomba_numero,", "bi.bico_concentrador,a.automatico,",
            "min(i.ei) as ei,max(i.ef) as ef", "from pedido_itens i, tanques_abastec t,",
            "bombas_abastec bo, bicos_abastec bi,", "abastecimentos a", "where t.id = i.id_tanque",
            "and bo.id = i.id_bomba", "and bi.id = i.id_bico", "and i.idpedido = :pID", "and a.id = i.id_abastecimento",
            "group by t.tanque_numero,bo.bomba_numero,", "bi.bico_concentrador,a.automatico" });
    else
        qry = Consulta({ "select t.tanque_numero,bo.bomba_numero,", "bi.bico_concentrador,i.ei,i.ef,a.automatico",
            "from pedido_itens i, tanques_abastec t,", "bombas_abastec bo, bicos_abastec bi,abastecimentos a",
            "where t.id = i.id_tanque", "and bo.id = i.id_bomba", "and bi.id = i.id_bico", "and i.idpedido = :pID",
            "and a.id = i.id_abastecimento" });
    qry->ParamByName("pID")->SetAsInteger(IDPedido);
    qry->Open();
    while (!qry->Eof()) {
        DataSet->Append();
        DataSet->FieldByName("TANQUE")->SetValue(qry->FieldByName("TANQUE_NUMERO")->Value());
        DataSet->FieldByName("BOMBA")->SetValue(qry->FieldByName("BOMBA_NUMERO")->Value());
        DataSet->FieldByName("BICO")->SetValue(qry->FieldByName("BICO_CONCENTRADOR")->Value());
        DataSet->FieldByName("EI")->SetValue(qry->FieldByName("EI")->Value());
        DataSet->FieldByName("EF")->SetValue(qry->FieldByName("EF")->Value());
        DataSet->FieldByName("AUTO")->SetValue(qry->FieldByName("AUTOMATICO")->Value());
        DataSet->Post();
        qry->Next();
    }
}

namespace {

// Sums the litres of one nozzle, product and status; coalesce makes it 0 when nothing matches.
// Acumulado "N" takes only the day in Data, any other value takes that day and all later ones. A
// null Hora leaves out the time condition.
double LitrosBico(const QString& NumBico, int IDProduto, int Status, TDateTime Data, const QString& Acumulado,
    const TDateTime* Hora, int Sentido)
{
    auto qry = Consulta({ "select coalesce(sum(a.litros),0) as quant", "from abastecimentos a",
        Acumulado == QLatin1String("N") ? QStringLiteral("where a.data_abast = :pData")
                                        : QStringLiteral("where a.data_abast >= :pData") });
    // Sentido 1 keeps fuellings from that hour on, any other value those up to it, the hour itself
    // included both ways. The test is on the hour alone, so when several days are covered it
    // applies to each: from 18:00 on also leaves out the following mornings.
    if (Hora)
        qry->SQL().Add(Sentido == 1 ? QStringLiteral("and cast(a.hora_abastec as time) >= :pHora")
                                    : QStringLiteral("and cast(a.hora_abastec as time) <= :pHora"));
    qry->SQL().Add("and a.num_bico = :pBico");
    qry->SQL().Add("and a.idproduto = :pIdProd");
    qry->SQL().Add("and a.status_abastec = :pStatus");
    qry->ParamByName("pData")->SetAsDate(Data);
    if (Hora) {
        // Whole seconds, as the "hh:mm:ss" text the comparison used to carry.
        int h = 0, m = 0, s = 0, ms = 0;
        // Drops the milliseconds: 14:30:15.600 becomes 14:30:15, so a fuelling stored at 14:30:15
        // still counts as from that hour on.
        DecodeTime(*Hora, h, m, s, ms);
        qry->ParamByName("pHora")->SetAsTime(EncodeTime(h, m, s, 0));
    }
    qry->ParamByName("pBico")->SetAsString(NumBico);
    qry->ParamByName("pIdProd")->SetAsInteger(IDProduto);
    qry->ParamByName("pStatus")->SetAsInteger(Status);
    qry->Open();
    return qry->Fields(0)->AsFloat();
}

} // namespace

double RetornaLitrosBico(const QString& NumBico, int IDProduto, int Status, TDateTime Data, const QString& Acumulado)
{
    // With a null hour the last argument is never looked at, so 0 here is not a direction.
    return LitrosBico(NumBico, IDProduto, Status, Data, Acumulado, nullptr, 0);
}

double RetornaLitrosBicoHorario(const QString& NumBico, int IDProduto, int Status, TDateTime Data,
    const QString& Acumulado, TDateTime Hora, int Sentido)
{
    return LitrosBico(NumBico, IDProduto, Status, Data, Acumulado, &Hora, Sentido);
}

double RetornaVolumePlacasBico(int IDBico, TDateTime Data)
{
    auto qry = Consulta({ "select coalesce(sum(p.vespeb),0) as quant", "from placas_abastec p", "where p.data = :pData",
        "and p.id_bico = :pBico" });
    qry->ParamByName("pData")->SetAsDate(Data);
    qry->ParamByName("pBico")->SetAsInteger(IDBico);
    qry->Open();
    return qry->Fields(0)->AsFloat();
}

// A product may have several tanks and nozzles; only the first row the query returns is used.
QString RetornaBicoConcentrador(int IDProduto)
{
    auto qry = Consulta({ "select b.bico_concentrador", "from tanques_abastec t,bicos_abastec b",
        "where b.id_tanque = t.id", "and t.id_produto = :pIDProd" });
    qry->ParamByName("pIDProd")->SetAsInteger(IDProduto);
    qry->Open();
    return qry->Fields(0)->AsString();
}

int ContaBicos()
{
    auto qry = Consulta({ "select count(x.id) from bicos_abastec x" });
    qry->Open();
    return qry->Fields(0)->AsInteger();
}

bool VerificaBicoCadastrado(const QString& NumBico)
{
    // The nozzle number comes from the terminal file: bound, never spliced into the SQL. The cast
    // lets a text longer than the column find nothing, as the literal did, rather than fail.
    auto qry
        = Consulta({ "select x.id from bicos_abastec x", "where x.bico_concentrador = cast(:pBico as varchar(255))" });
    qry->ParamByName("pBico")->SetAsString(NumBico);
    qry->Open();
    return !qry->IsEmpty();
}

// Looks for the number given to the pump, not the id that the fuelling items refer to; the tank
// check below works the same way.
bool VerificaBombaCadastrada(int NumBomba)
{
    auto qry = Consulta({ "select x.id from bombas_abastec x", "where x.bomba_numero = :pBomba" });
    qry->ParamByName("pBomba")->SetAsInteger(NumBomba);
    qry->Open();
    return !qry->IsEmpty();
}

bool VerificaTanqueCadastrado(int NumTanque)
{
    auto qry = Consulta({ "select x.id from tanques_abastec x", "where x.tanque_numero = :pTanque" });
    qry->ParamByName("pTanque")->SetAsInteger(NumTanque);
    qry->Open();
    return !qry->IsEmpty();
}

// Builds the dataset completely before handing it over, so a failure on the way leaves the earlier
// one in place. A second call replaces and frees the earlier one, so pointers to it or its fields
// must not be kept across calls.
void CriaCdsEncerrantes()
{
    auto cds = std::make_unique<TClientDataSet>();
    cds->FieldDefs().Add("TANQUE", TFieldType::ftInteger);
    cds->FieldDefs().Add("BOMBA", TFieldType::ftInteger);
    cds->FieldDefs().Add("BICO", TFieldType::ftString, 2);
    cds->FieldDefs().Add("EI", TFieldType::ftFloat);
    cds->FieldDefs().Add("EF", TFieldType::ftFloat);
    cds->FieldDefs().Add("AUTO", TFieldType::ftString, 1);
    cds->CreateDataSet();
    cds->EmptyDataSet();
    DonoEncerrantes() = std::move(cds);
    // Must follow the handover at once: the assignment above has just freed any earlier dataset,
    // to which the global was still pointing.
    gCdsEncerrantes = DonoEncerrantes().get();
}

// Works as CriaCdsEncerrantes does, with the same replacement rule, but holds only the tank, pump
// and nozzle, without readings.
void CriaCdsBicos()
{
    auto cds = std::make_unique<TClientDataSet>();
    cds->FieldDefs().Add("TANQUE", TFieldType::ftInteger);
    cds->FieldDefs().Add("BOMBA", TFieldType::ftInteger);
    cds->FieldDefs().Add("BICO", TFieldType::ftString, 2);
    cds->CreateDataSet();
    cds->EmptyDataSet();
    DonoBicos() = std::move(cds);
    gCdsBicos = DonoBicos().get();
}

// The global views are cleared before the owners free the datasets, so neither points to a freed
// one at any moment. Calling it again does nothing, and the create functions can be used
// afterwards.
void LiberaCdsCompartilhados()
{
    gCdsEncerrantes = nullptr;
    gCdsBicos = nullptr;
    DonoEncerrantes().reset();
    DonoBicos().reset();
}
