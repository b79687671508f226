// The price query of the sale screen.

#include "checkout/uFrmPrecoProduto.h"

#include "checkout/uFrmIdenticaCliente.h"
#include "core/uLibrary.h"
#include "platform/db/SQLQuery.h"
#include "platform/sys/Format.h"
#include "platform/ui/Actions.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/EnterAsTab.h"

#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

TFrmPrecoProduto::TFrmPrecoProduto(QWidget* parent)
    : TFrmPadrao(parent)
{
    setObjectName(QStringLiteral("FrmPrecoProduto"));
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    setFixedSize(677, 266);
    setStyleSheet(QStringLiteral("TFrmPrecoProduto { background: grey; } QLabel { color: white; font-weight: bold; }"));
    auto* raiz = new QVBoxLayout(this);
    // Stacks a caption over its field; leitura makes the field display-only, as the description
    // and the price are.
    auto campo = [this, raiz](const char* nome, const char* titulo, bool leitura) {
        raiz->addWidget(new QLabel(QString::fromUtf8(titulo), this));
        auto* e = new QLineEdit(this);
        e->setObjectName(QString::fromUtf8(nome));
        e->setReadOnly(leitura);
        raiz->addWidget(e);
        return e;
    };
    EdtCodigo = campo("EdtCodigo", "Código do produto", false);
    EdtDescricao = campo("EdtDescricao", "Descrição", true);
    EdtPreco = campo("EdtPreco", "Preço", true);
    // Leaving the code field is what starts the search; see eventFilter.
    EdtCodigo->installEventFilter(this);
    NewAction(this, QStringLiteral("ActMenuFiscal"), QString(),
        ShortCut(Qt::Key_M, Qt::ControlModifier | Qt::AltModifier), [] { VerificaMenuFiscalDialogo(); });
    TEnterAsTab::Install(this);
}

void TFrmPrecoProduto::ConsultaPreco()
{
    // The old result goes first, so a code that is not found never stands beside the previous
    // product's price.
    EdtDescricao->clear();
    EdtPreco->clear();
    QString codigo = EdtCodigo->text().trimmed();
    auto qry
        = Consulta({ QStringLiteral("select p.ean13,p.descricao,p.preco_venda"), QStringLiteral("from produtos p") });
    bool valido = true;
    // The length, after trimming, picks the key: "123" is searched as id 123, while the seven
    // characters "7891234" are taken as a bar code.
    if (codigo.size() < 7) {
        // The code is bound, never pasted into the statement; a code that is no id finds nothing.
        bool numero = false;
        const int id = codigo.toInt(&numero);
        // With "12a" the conversion fails: valido turns false, the query is never opened, and the
        // code ends in the same message as an unknown product.
        valido = numero;
        qry->SQL().Add(QStringLiteral("where p.id = :pCodigo"));
        qry->ParamByName(QStringLiteral("pCodigo"))->SetAsInteger(numero ? id : 0);
    } else {
        // "7891234" becomes "0000007891234" and is written back to the field, so leaving it again
        // searches the same code. Thirteen characters or more are used as typed.
        if (codigo.size() < 13) {
            codigo = ZerosEsquerda(codigo, 13);
            EdtCodigo->setText(codigo);
        }
        qry->SQL().Add(QStringLiteral("where p.ean13 = :pCodigo"));
        qry->ParamByName(QStringLiteral("pCodigo"))->SetAsString(codigo);
    }
    if (valido) {
        qry->Open();
        if (!qry->IsEmpty()) {
            EdtDescricao->setText(qry->FieldByName(QStringLiteral("descricao"))->AsString());
            EdtPreco->setText(QStringLiteral("R$")
                + FormatFloat(QStringLiteral("0.00"), qry->FieldByName(QStringLiteral("preco_venda"))->AsFloat()));
            // A found product leaves here; an invalid id and an empty result both fall through to
            // the warning.
            return;
        }
    }
    MessageDlg(QStringLiteral("Produto não encontrado no cadastro. Verifique!!!"), mtWarning, { mbOK });
}

void TFrmPrecoProduto::EdtCodigoExit()
{
    // An empty field is passed over in silence, so moving through it raises no warning.
    if (!EdtCodigo->text().trimmed().isEmpty())
        ConsultaPreco();
}

bool TFrmPrecoProduto::eventFilter(QObject* watched, QEvent* event)
{
    // The visibility test keeps a focus loss on a hidden window from querying. The event still
    // goes on to the base class, as the field needs it for its own focus handling.
    if (watched == EdtCodigo && event->type() == QEvent::FocusOut && isVisible())
        RunGuarded([this] { EdtCodigoExit(); });
    return TFrmPadrao::eventFilter(watched, event);
}
