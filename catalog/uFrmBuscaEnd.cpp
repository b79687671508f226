/*
 * Finds addresses through two web services and hands one back in the form's string members.
 * Pesquisar, started by F2 or by leaving a filled CEP field, empties the result dataset, picks the
 * service by Opcao and fills the rows the grid shows. Escolhe copies the current row into sCEP,
 * sEndereco and the other members and accepts; reject empties sEndereco, so an empty sEndereco
 * after closing means no choice. PesquisaCEP uses the same members as working space, so their
 * values count as a choice only once the dialog is accepted.
 */
#include "catalog/uFrmBuscaEnd.h"

#include "catalog/ICEP1.h"
#include "catalog/wscep.h"
#include "platform/db/ClientDataSet.h"
#include "platform/ini/IniFile.h"
#include "platform/sys/ProgramFolder.h"
#include "platform/ui/Actions.h"
#include "platform/ui/DataGrid.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/EnterAsTab.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QFocusEvent>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QShowEvent>
#include <QSpinBox>
#include <QVBoxLayout>

QList<TLogradouroLido> LerLogradouros(const QString& Resposta)
{
    QList<TLogradouroLido> lidos;
    const QStringList linhas = Resposta.split(QLatin1Char('\n'));
    // Cuts the first and last character whatever they are, so a quoted "Centro" becomes Centro.
    // Text shorter than two characters becomes empty.
    auto semPontas = [](const QString& t) { return t.size() < 2 ? QString() : t.mid(1, t.size() - 2); };
    for (QString linha : linhas) {
        // With CR LF line ends the split leaves the CR behind. If it stayed, a line stopping right
        // after the city's hyphen would have the CR as its state text and be stored as complete.
        if (linha.endsWith(QLatin1Char('\r')))
            linha.chop(1);
        int n = 0;
        QString coletado;
        TLogradouroLido atual;
        for (QChar c : linha) {
            // The reset waits for the first character of an address, so a hyphen that ends the
            // line opens no empty address after the one it closed.
            if (n == 0) {
                atual = {};
                n = 1;
            }
            if (c != QLatin1Char('-')) {
                coletado += c;
                continue;
            }
            switch (n) {
            case 1:
                atual.CEP = coletado.trimmed();
                break;
            case 2:
                atual.ENDERECO = semPontas(coletado);
                break;
            case 3:
                atual.BAIRRO = semPontas(coletado);
                break;
            case 4:
                atual.CIDADE = semPontas(coletado);
                break;
            case 5:
                atual.UF = coletado.trimmed();
                break;
            }
            coletado.clear();
            if (++n == 6) {
                lidos << atual;
                n = 0;
            }
        }
        // A state that runs to the end of the line has no closing hyphen and is stored here. With
        // n at 5 and nothing collected, the line stopped after the city and is dropped.
        if (n == 5 && !coletado.isEmpty()) {
            atual.UF = coletado.trimmed();
            lidos << atual;
        }
        // Whatever the line left unfinished goes with it.
    }
    return lidos;
}

TConfigCEP TConfigCEP::Ler()
{
    const TIniFile ini(ProgramFile(QStringLiteral("config.ini")));
    const QString secao = QStringLiteral("CEP");
    TConfigCEP c;
    c.URL_CEP = ini.ReadString(secao, QStringLiteral("URL_CEP"), QString()).trimmed();
    c.URL_LOGRADOURO = ini.ReadString(secao, QStringLiteral("URL_LOGRADOURO"), QString()).trimmed();
    c.ARQUIVO_CA = ini.ReadString(secao, QStringLiteral("ARQUIVO_CA"), QString()).trimmed();
    // A relative ARQUIVO_CA goes through ProgramFile, as config.ini itself does. An empty one
    // stays empty, so the setting remains recognisable as not given.
    if (!c.ARQUIVO_CA.isEmpty() && QFileInfo(c.ARQUIVO_CA).isRelative())
        c.ARQUIVO_CA = ProgramFile(c.ARQUIVO_CA);
    const int t = ini.ReadInteger(secao, QStringLiteral("TIMEOUT"), 10);
    // Accepts 1 to 600; 0, -5 or 601 falls back to 10. The upper bound also keeps the later
    // multiplication by 1000 well within an int, at 600000.
    c.TIMEOUT = t > 0 && t <= 600 ? t : 10;
    return c;
}

TFrmBuscaEnd::TFrmBuscaEnd(QWidget* parent)
    : TFrmPadrao(parent)
    , Config(TConfigCEP::Ler())
{
    setObjectName(QStringLiteral("FrmBuscaEnd"));
    setWindowTitle(QStringLiteral("Pesquisa de Endereço"));
    resize(700, 420);

    // FCds owns the dataset and CdsResultado is a plain pointer to the same object, so nobody may
    // delete it through CdsResultado. The field definitions must come before CreateDataSet, which
    // builds the dataset from them.
    FCds = std::make_unique<TClientDataSet>();
    CdsResultado = FCds.get();
    CdsResultado->setObjectName(QStringLiteral("CdsResultado"));
    CdsResultado->FieldDefs().Add(QStringLiteral("CEP"), TFieldType::ftString, 10);
    CdsResultado->FieldDefs().Add(QStringLiteral("ENDERECO"), TFieldType::ftString, 50);
    CdsResultado->FieldDefs().Add(QStringLiteral("CIDADE"), TFieldType::ftString, 30);
    CdsResultado->FieldDefs().Add(QStringLiteral("BAIRRO"), TFieldType::ftString, 30);
    CdsResultado->FieldDefs().Add(QStringLiteral("UF"), TFieldType::ftString, 2);
    CdsResultado->CreateDataSet();
    CdsResultado->EmptyDataSet();

    auto* grupo = new QGroupBox(QStringLiteral(" Opção "), this);
    auto* grupoLayout = new QHBoxLayout(grupo);
    RgOpcao = new QButtonGroup(this);
    RgOpcao->setObjectName(QStringLiteral("RgOpcao"));
    for (int i = 0; i < 2; ++i) {
        auto* r
            = new QRadioButton(i == 0 ? QStringLiteral("0 - Por Cep") : QStringLiteral("1 - Por Logradouro"), grupo);
        r->setObjectName(QStringLiteral("RbOpcao%1").arg(i));
        RgOpcao->addButton(r, i);
        grupoLayout->addWidget(r);
    }
    RgOpcao->button(0)->setChecked(true);
    // idClicked comes from the operator's clicks and not from setChecked, so SetOpcao can check a
    // button without calling itself again. Code that changes the mode must therefore use SetOpcao,
    // or the label will not follow.
    connect(RgOpcao, &QButtonGroup::idClicked, this, [this](int id) { SetOpcao(id); });

    auto* form = new QFormLayout;
    LblBusca = new QLabel(QStringLiteral("CEP"), this);
    LblBusca->setObjectName(QStringLiteral("LblBusca"));
    EdtBusca = new QLineEdit(this);
    EdtBusca->setObjectName(QStringLiteral("EdtBusca"));
    // Lets eventFilter see the field lose focus, which starts a CEP search without F2.
    EdtBusca->installEventFilter(this);
    form->addRow(LblBusca, EdtBusca);
    CbxUF = new QComboBox(this);
    CbxUF->setObjectName(QStringLiteral("CbxUF"));
    // The empty first entry stands for no state chosen; Pesquisar refuses a street search while it
    // is selected.
    CbxUF->addItem(QString());
    for (const char* uf : { "AC", "AL", "AM", "AP", "BA", "CE", "DF", "ES", "GO", "MA", "MG", "MS", "MT", "PA", "PB",
             "PE", "PI", "PR", "RJ", "RN", "RO", "RR", "RS", "SC", "SE", "SP", "TO" })
        CbxUF->addItem(QString::fromLatin1(uf));
    form->addRow(QStringLiteral("UF"), CbxUF);
    EdtRegistros = new QSpinBox(this);
    EdtRegistros->setObjectName(QStringLiteral("EdtRegistros"));
    EdtRegistros->setRange(1, 999);
    EdtRegistros->setValue(50);
    form->addRow(QStringLiteral(" Registros "), EdtRegistros);
    MemResposta = new QPlainTextEdit(this);
    MemResposta->setObjectName(QStringLiteral("MemResposta"));
    // Stays hidden and holds the street service's raw answer, set by PesquisaLogradouro.
    MemResposta->setVisible(false);

    auto* resultado = new QGroupBox(QStringLiteral(" Resultado da Busca "), this);
    auto* resultadoLayout = new QVBoxLayout(resultado);
    GridResultado = new TDBGrid(resultado);
    GridResultado->setObjectName(QStringLiteral("GridResultado"));
    GridResultado->SetDataSet(CdsResultado);
    GridResultado->SetColumns(
        { { QStringLiteral("CEP"), QStringLiteral("CEP") }, { QStringLiteral("ENDERECO"), QStringLiteral("Endereço") },
            { QStringLiteral("CIDADE"), QStringLiteral("Cidade") },
            { QStringLiteral("BAIRRO"), QStringLiteral("Bairro") }, { QStringLiteral("UF"), QStringLiteral("UF") } });
    GridResultado->setSelectionBehavior(QAbstractItemView::SelectRows);
    resultadoLayout->addWidget(GridResultado);
    connect(GridResultado, &TDBGrid::EnterPressed, this, [this](int) { RunGuarded([this] { Escolhe(); }); });
    connect(GridResultado, &QAbstractItemView::doubleClicked, this,
        [this](const QModelIndex&) { RunGuarded([this] { Escolhe(); }); });

    QAction* actPesquisar = NewAction(this, QStringLiteral("ActPesquisar"), QStringLiteral("F2 - Pesquisar"),
        ShortCut(Qt::Key_F2), [this] { Pesquisar(); });
    QAction* actEncerrar = NewAction(this, QStringLiteral("ActEncerrar"), QStringLiteral("F10 - Encerrar"),
        ShortCut(Qt::Key_F10), [this] { reject(); });
    BtnPesquisar = new QPushButton(actPesquisar->text(), this);
    BtnPesquisar->setObjectName(QStringLiteral("BtnPesquisar"));
    BtnEncerrar = new QPushButton(actEncerrar->text(), this);
    BtnEncerrar->setObjectName(QStringLiteral("BtnEncerrar"));
    // Buttons in a dialog are auto-default unless told otherwise and would take an Enter meant for
    // a field or the grid.
    for (QPushButton* b : { BtnPesquisar, BtnEncerrar })
        b->setAutoDefault(false);
    connect(BtnPesquisar, &QPushButton::clicked, actPesquisar, &QAction::trigger);
    connect(BtnEncerrar, &QPushButton::clicked, actEncerrar, &QAction::trigger);
    auto* botoes = new QHBoxLayout;
    botoes->addStretch(1);
    botoes->addWidget(BtnPesquisar);
    botoes->addWidget(BtnEncerrar);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(grupo);
    layout->addLayout(form);
    layout->addWidget(MemResposta);
    layout->addWidget(resultado, 1);
    layout->addLayout(botoes);
    TEnterAsTab::Install(this);
}

// FCds is destroyed right after this body, but the grid is a child widget and lives until the base
// class destructor. Detaching it here keeps it from pointing at a dataset that is gone.
TFrmBuscaEnd::~TFrmBuscaEnd()
{
    GridResultado->SetDataSet(nullptr);
}

// The result is 0 for CEP or 1 for street. The constructor checks button 0, so the exclusive group
// has a checked button from then on.
int TFrmBuscaEnd::Opcao() const
{
    return RgOpcao->checkedId();
}

// Any value other than 1 selects the CEP mode, so SetOpcao(7) checks button 0 and shows the label
// CEP.
void TFrmBuscaEnd::SetOpcao(int Opcao)
{
    RgOpcao->button(Opcao == 1 ? 1 : 0)->setChecked(true);
    LblBusca->setText(Opcao == 1 ? QStringLiteral("Logradouro") : QStringLiteral("CEP"));
}

void TFrmBuscaEnd::showEvent(QShowEvent* event)
{
    TFrmPadrao::showEvent(event);
    // A spontaneous show comes from the window system, such as restoring a minimised window, and
    // leaves the focus where the operator had it.
    if (!event->spontaneous())
        EdtBusca->setFocus();
}

// Empties the old rows before any check, so a refused or failed search cannot leave an earlier
// result to be picked. The state and the service address are checked before the window is
// disabled, as those exits need no restoring.
void TFrmBuscaEnd::Pesquisar()
{
    CdsResultado->EmptyDataSet();
    if (Opcao() == 1 && CbxUF->currentText().isEmpty()) {
        Dialogs().Warning(QStringLiteral("É necessário informar a UF!!!"));
        return;
    }
    const QString endereco = Opcao() == 0 ? Config.URL_CEP : Config.URL_LOGRADOURO;
    if (endereco.isEmpty()) {
        Dialogs().Warning(
            QStringLiteral("O endereço do serviço de consulta não está configurado em config.ini [CEP]."));
        return;
    }
    // The call waits with the window painted; nothing here may start a second one meanwhile.
    // The grid takes the keys once the window is enabled again (a disabled window gives its
    // controls none), on its first row, also after a failed call.
    setEnabled(false);
    // Doing the restoring in a destructor covers a normal return as well as an exception thrown by
    // either search.
    struct TReabilita {
        TFrmBuscaEnd* w;
        ~TReabilita()
        {
            w->setEnabled(true);
            if (w->CdsResultado->Active() && !w->CdsResultado->IsEmpty())
                w->CdsResultado->First();
            w->GridResultado->setFocus();
        }
    } reabilita { this };
    if (Opcao() == 0)
        PesquisaCEP();
    else
        PesquisaLogradouro();
}

// Adds at most one row, with the CEP exactly as typed. An answer without a street counts as
// nothing found, even if it brings a city, and leaves the grid empty.
void TFrmBuscaEnd::PesquisaCEP()
{
    sCEP = EdtBusca->text();
    // sEndereco tells below whether the service found anything, so a value left from an earlier
    // search would be added as a result for the new CEP.
    sUF.clear();
    sCidade.clear();
    sBairro.clear();
    sEndereco.clear();
    // TIMEOUT is in seconds and is passed in thousandths, so the default 10 becomes 10000.
    cepwsdlPortType servico(Config.URL_CEP, Config.ARQUIVO_CA, Config.TIMEOUT * 1000);
    servico.ConsultarCEP(sUsuario, sSenha, sCEP, sEndereco, sBairro, sCidade, sUF);
    if (sEndereco.isEmpty())
        return;
    CdsResultado->Append();
    CdsResultado->FieldByName(QStringLiteral("CEP"))->SetAsString(sCEP);
    CdsResultado->FieldByName(QStringLiteral("ENDERECO"))->SetAsString(sEndereco);
    CdsResultado->FieldByName(QStringLiteral("BAIRRO"))->SetAsString(sBairro);
    CdsResultado->FieldByName(QStringLiteral("CIDADE"))->SetAsString(sCidade);
    CdsResultado->FieldByName(QStringLiteral("UF"))->SetAsString(sUF);
    CdsResultado->Post();
}

// Sends the name, the state and the wanted number of records, then turns each address that
// LerLogradouros returns into a row. A blank answer ends with a warning before the dataset is
// touched.
void TFrmBuscaEnd::PesquisaLogradouro()
{
    ICEP servico(Config.URL_LOGRADOURO, Config.ARQUIVO_CA, Config.TIMEOUT * 1000);
    const QString resposta
        = servico.LogradourosPorNome(EdtBusca->text(), CbxUF->currentText(), QString::number(EdtRegistros->value()));
    MemResposta->setPlainText(resposta);
    if (resposta.trimmed().isEmpty()) {
        Dialogs().Warning(QStringLiteral("Não foram encontrado dados com as informações passadas!!!"));
        return;
    }
    // Keeps the grid from following every Append and Post; EnableControls lets it catch up once,
    // and First then puts it on the top row.
    CdsResultado->DisableControls();
    for (const TLogradouroLido& l : LerLogradouros(resposta)) {
        CdsResultado->Append();
        CdsResultado->FieldByName(QStringLiteral("CEP"))->SetAsString(l.CEP);
        CdsResultado->FieldByName(QStringLiteral("ENDERECO"))->SetAsString(l.ENDERECO);
        CdsResultado->FieldByName(QStringLiteral("BAIRRO"))->SetAsString(l.BAIRRO);
        CdsResultado->FieldByName(QStringLiteral("CIDADE"))->SetAsString(l.CIDADE);
        CdsResultado->FieldByName(QStringLiteral("UF"))->SetAsString(l.UF);
        CdsResultado->Post();
    }
    CdsResultado->EnableControls();
    CdsResultado->First();
}

// A CEP search fills sEndereco before anything is picked, so it must be emptied before the base
// class closes the dialog. The other members keep their values.
void TFrmBuscaEnd::reject()
{
    sEndereco.clear();
    TFrmPadrao::reject();
}

// Copies all five fields before accept, replacing whatever a CEP search left in them. With no rows
// it does nothing and the dialog stays open.
void TFrmBuscaEnd::Escolhe()
{
    if (CdsResultado->IsEmpty())
        return;
    sEndereco = CdsResultado->FieldByName(QStringLiteral("ENDERECO"))->AsString();
    sBairro = CdsResultado->FieldByName(QStringLiteral("BAIRRO"))->AsString();
    sCidade = CdsResultado->FieldByName(QStringLiteral("CIDADE"))->AsString();
    sUF = CdsResultado->FieldByName(QStringLiteral("UF"))->AsString();
    sCEP = CdsResultado->FieldByName(QStringLiteral("CEP"))->AsString();
    accept();
}

// Searches when the operator leaves a filled CEP field by Tab or mouse. The isEnabled test ignores
// the focus loss caused by Pesquisar disabling the window, which would otherwise start a second
// search. In street mode leaving the field does nothing, since the state is still to be chosen.
// The event is passed on to the base class in every case.
bool TFrmBuscaEnd::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == EdtBusca && event->type() == QEvent::FocusOut && isVisible() && isEnabled()) {
        // Focus moved by a plain setFocus call carries another reason, so code that moves the
        // focus does not start a search.
        const auto motivo = static_cast<QFocusEvent*>(event)->reason();
        if ((motivo == Qt::TabFocusReason || motivo == Qt::MouseFocusReason) && Opcao() == 0
            && !EdtBusca->text().isEmpty())
            RunGuarded([this] { Pesquisar(); });
    }
    return TFrmPadrao::eventFilter(watched, event);
}
