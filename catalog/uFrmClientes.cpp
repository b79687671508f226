/*
 * Runs the contact search and acts on what it finds. ActLocalizarExecute builds the statement
 * through SQLPesquisa and opens CdsConsulta; picking, editing, deleting and printing then start
 * from that dataset. A new or edited contact goes through AbreCadastro, and PesquisaNoContato
 * repeats the search and goes back to that contact's row. In pick mode a chosen row leaves through
 * sCodCli and accept() instead of opening the record window.
 */
#include "catalog/uFrmClientes.h"

#include "catalog/uDMClientes.h"
#include "catalog/uFrmCadastroCliente.h"
#include "catalog/uFrmContatosADC.h"
#include "catalog/uFrmSelEndereco.h"
#include "core/uLibrary.h"
#include "platform/db/ClientDataSet.h"
#include "platform/db/SQLQuery.h"
#include "platform/sys/Format.h"
#include "platform/ui/DataGrid.h"
#include "platform/ui/Dialogs.h"

#include <QComboBox>
#include <QLineEdit>

TFrmClientes::TFrmClientes(QWidget* parent)
    : TFrmConsPadrao(parent)
{
    setObjectName(QStringLiteral("FrmClientes"));
    setWindowTitle(QStringLiteral("Consulta de Clientes"));
    // A short name may match most of the register: the first screen comes at once, the rest as
    // the grid reaches it.
    CdsConsulta->SetPacketRecords(40);
    // The query's columns under the record window's captions.
    GridDados->SetColumns({ { QStringLiteral("ID"), QStringLiteral("Código") },
        { QStringLiteral("NOME"), QStringLiteral("Nome") }, { QStringLiteral("CNPJ_CPF"), QStringLiteral("CNPJ/CPF") },
        { QStringLiteral("CIDADE_END"), QStringLiteral("Cidade") }, { QStringLiteral("UF_END"), QStringLiteral("UF") },
        { QStringLiteral("TELEFONE"), QStringLiteral("Telefone") },
        { QStringLiteral("ATIVO"), QStringLiteral("Ativo") },
        { QStringLiteral("TIPO_CONTATO"), QStringLiteral("Tipo de Contato") } });
    // Enter and loss of focus both end the editing, and ActLocalizarExecute itself moves the focus
    // to the grid, so the search runs only when PesquisaMudou() reports a change. A hidden window
    // or an empty text starts nothing.
    connect(EdtLocalizar, &QLineEdit::editingFinished, this, [this] {
        if (isVisible() && !EdtLocalizar->text().isEmpty() && PesquisaMudou())
            RunGuarded([this] { ActLocalizarExecute(); });
    });
    connect(GridDados, &TDBGrid::EnterPressed, this, [this](int) { RunGuarded([this] { GridDadosEscolhe(); }); });
    connect(GridDados, &QAbstractItemView::doubleClicked, this,
        [this](const QModelIndex&) { RunGuarded([this] { GridDadosEscolhe(); }); });
}

// The type left in Valor matters as much as its content: an int for a code, a string for a name,
// and ActLocalizarExecute binds the parameter by it. With type 1, "silva" gives STARTING WITH and
// "SILVA".
QStringList TFrmClientes::SQLPesquisa(int TipoPesq, const QString& Texto, QVariant& Valor)
{
    QStringList sql { QStringLiteral("select contato.id,contato.nome,contato.cnpj_cpf,"),
        QStringLiteral("contato.cidade_end,contato.uf_end,contato.telefone,"),
        QStringLiteral("contato.ativo, contato.tipo_contato from contato") };
    if (TipoPesq == 0) {
        Valor = StrToInt(Texto);
        sql << QStringLiteral("where contato.id = :pOpcao");
        return sql;
    }
    const QString texto = Texto.toUpper();
    // A LIKE with a parameter reads the whole table; STARTING WITH finds the same names through
    // the name index. A typed wildcard still means what LIKE makes of it.
    if (texto.contains(QLatin1Char('%')) || texto.contains(QLatin1Char('_'))) {
        // The closing % keeps the search open-ended: "ma%sa" becomes "MA%SA%".
        Valor = texto + QLatin1Char('%');
        sql << QStringLiteral("where contato.nome like :pOpcao");
    } else {
        Valor = texto;
        sql << QStringLiteral("where contato.nome starting with :pOpcao");
    }
    return sql;
}

void TFrmClientes::ActLocalizarExecute()
{
    QVariant valor;
    // Built before Close(), so a code that is not a whole number raises here and leaves the rows
    // of the last search open.
    const QStringList sql = SQLPesquisa(CbxTipoPesq->currentIndex(), EdtLocalizar->text(), valor);
    CdsConsulta->Close();
    QryConsulta->SQL().Clear();
    for (const QString& linha : sql)
        QryConsulta->SQL().Add(linha);
    // pOpcao is looked up among the parameters of the statement just built, so this has to come
    // after the new SQL and before ParamByName.
    CdsConsulta->FetchParams();
    if (valor.typeId() == QMetaType::Int)
        CdsConsulta->Params().ParamByName(QStringLiteral("pOpcao"))->SetAsInteger(valor.toInt());
    else
        CdsConsulta->Params().ParamByName(QStringLiteral("pOpcao"))->SetAsString(valor.toString());
    CdsConsulta->Open();
    // The keys go where there is something to do: the rows found, or the search when none was.
    if (CdsConsulta->IsEmpty()) {
        EdtLocalizar->setFocus();
        EdtLocalizar->selectAll();
    } else {
        GridDados->setFocus();
    }
}

void TFrmClientes::GridDadosEscolhe()
{
    // In pick mode an empty or closed list does nothing and the window stays open.
    if (sApenasConsulta) {
        if (CdsConsulta->Active() && !CdsConsulta->IsEmpty()) {
            sCodCli = CdsConsulta->FieldByName(QStringLiteral("ID"))->AsInteger();
            accept();
        }
        return;
    }
    ActAlterarExecute();
}

// sIDCliente works both ways: it takes the contact in and is read back after exec(). The record
// window only points to the other two windows, which are locals here; the pointers hold because
// exec() does not return until the dialog has ended.
int TFrmClientes::AbreCadastro(int IDCliente)
{
    TFrmCadastroCliente cadastro(this);
    TFrmSelEndereco selEndereco(this);
    TFrmContatosADC contatosADC(this);
    cadastro.FrmSelEndereco = &selEndereco;
    cadastro.FrmContatosADC = &contatosADC;
    cadastro.sIDCliente = IDCliente;
    cadastro.exec();
    return cadastro.sIDCliente;
}

// With IDCliente 0 the list is still reread, but no row is looked for. The search uses the text
// now in EdtLocalizar, so a contact saved under another name may not be in it.
void TFrmClientes::PesquisaNoContato(int IDCliente)
{
    ActLocalizarExecute();
    // The contact just saved is the list's current row when the search lists it.
    if (IDCliente > 0 && CdsConsulta->Active() && !CdsConsulta->IsEmpty())
        CdsConsulta->Locate(QStringLiteral("ID"), IDCliente);
}

void TFrmClientes::ActNovoExecute()
{
    PesquisaNoContato(AbreCadastro(0));
}

void TFrmClientes::ActAlterarExecute()
{
    // Without a current row the ID passed is 0, which opens the window on a new contact, as
    // ActNovoExecute does.
    const bool comLinha = CdsConsulta->Active() && !CdsConsulta->IsEmpty();
    PesquisaNoContato(AbreCadastro(comLinha ? CdsConsulta->FieldByName(QStringLiteral("ID"))->AsInteger() : 0));
}

void TFrmClientes::ActExcluirExecute()
{
    if (!CdsConsulta->Active() || CdsConsulta->IsEmpty())
        return;
    // The row is not deleted from the search list: the contact is loaded by its ID into the
    // module's own dataset and deleted there. If it no longer exists, the method ends before
    // asking.
    DmClientes->Dados_Contato(CdsConsulta->FieldByName(QStringLiteral("ID"))->AsInteger());
    if (DmClientes->CdsContatos->IsEmpty())
        return;
    if (!Dialogs().Confirm(QStringLiteral("Confirma a exclusão do produto selecionado?")))
        return;
    DmClientes->CdsContatos->Delete();
    // A refused deletion must not stay pending in the module's change log for its next save.
    if (!GravaAlteracoes(DmClientes->CdsContatos))
        DmClientes->CdsContatos->CancelUpdates();
    // The list is reread after a refused deletion too, so it shows what is really stored.
    ActLocalizarExecute();
}

TRelatorioPaginado TFrmClientes::MontaRelatorio()
{
    TRelatorioPaginado r;
    r.Titulo = QStringLiteral("Relatório de Clientes");
    r.Colunas = { { QStringLiteral("Código"), 50, TRLAlign::Right }, { QStringLiteral("Nome"), 230 },
        { QStringLiteral("CNPJ/CPF"), 110 }, { QStringLiteral("Cidade"), 130 }, { QStringLiteral("UF"), 30 },
        { QStringLiteral("Telefone"), 90 }, { QStringLiteral("Ativo"), 40 }, { QStringLiteral("Tipo"), 40 } };
    // Before any search the report has its title and columns but no rows.
    if (!CdsConsulta->Active())
        return r;
    // Values are placed by position, so this list must keep the order and number of r.Colunas.
    const char* const campos[]
        = { "ID", "NOME", "CNPJ_CPF", "CIDADE_END", "UF_END", "TELEFONE", "ATIVO", "TIPO_CONTATO" };
    // The loop leaves the cursor at the end, so the row number is kept to bring the user back to
    // the same row. It is restored before EnableControls, while the grid is still not following
    // the cursor.
    const int atual = CdsConsulta->RecNo();
    CdsConsulta->DisableControls();
    for (CdsConsulta->First(); !CdsConsulta->Eof(); CdsConsulta->Next()) {
        QStringList linha;
        for (const char* campo : campos)
            linha << CdsConsulta->FieldByName(QLatin1String(campo))->AsString();
        r.Linhas << linha;
    }
    if (atual > 0)
        CdsConsulta->SetRecNo(atual);
    CdsConsulta->EnableControls();
    return r;
}

void TFrmClientes::ActImprimirExecute()
{
    const TRelatorioPaginado relatorio = MontaRelatorio();
    VisualizarRelatorio(relatorio);
}
