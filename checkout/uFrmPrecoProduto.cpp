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

namespace {

QString L(const char* texto)
{
    return QString::fromUtf8(texto);
}

} // namespace

TFrmPrecoProduto::TFrmPrecoProduto(QWidget* parent)
    : TFrmPadrao(parent)
{
    setObjectName(L("FrmPrecoProduto"));
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    setFixedSize(677, 266);
    setStyleSheet(L("TFrmPrecoProduto { background: grey; } QLabel { color: white; font-weight: bold; }"));
    auto* raiz = new QVBoxLayout(this);
    auto campo = [this, raiz](const char* nome, const char* titulo, bool leitura) {
        raiz->addWidget(new QLabel(L(titulo), this));
        auto* e = new QLineEdit(this);
        e->setObjectName(L(nome));
        e->setReadOnly(leitura);
        raiz->addWidget(e);
        return e;
    };
    EdtCodigo = campo("EdtCodigo", "Código do produto", false);
    EdtDescricao = campo("EdtDescricao", "Descrição", true);
    EdtPreco = campo("EdtPreco", "Preço", true);
    EdtCodigo->installEventFilter(this);
    NewAction(this, L("ActMenuFiscal"), QString(), ShortCut(Qt::Key_M, Qt::ControlModifier | Qt::AltModifier),
        [] { VerificaMenuFiscalDialogo(); });
    TEnterAsTab::Install(this);
}

void TFrmPrecoProduto::ConsultaPreco()
{
    EdtDescricao->clear();
    EdtPreco->clear();
    QString codigo = EdtCodigo->text().trimmed();
    auto qry = Consulta({ L("select p.ean13,p.descricao,p.preco_venda"), L("from produtos p") });
    bool valido = true;
    if (codigo.size() < 7) {
        // The code is bound, never pasted into the statement; a code that is no id finds nothing.
        bool numero = false;
        const int id = codigo.toInt(&numero);
        valido = numero;
        qry->SQL().Add(L("where p.id = :pCodigo"));
        qry->ParamByName(L("pCodigo"))->SetAsInteger(numero ? id : 0);
    } else {
        if (codigo.size() < 13) {
            codigo = ZerosEsquerda(codigo, 13);
            EdtCodigo->setText(codigo);
        }
        qry->SQL().Add(L("where p.ean13 = :pCodigo"));
        qry->ParamByName(L("pCodigo"))->SetAsString(codigo);
    }
    if (valido) {
        qry->Open();
        if (!qry->IsEmpty()) {
            EdtDescricao->setText(qry->FieldByName(L("descricao"))->AsString());
            EdtPreco->setText(L("R$") + FormatFloat(L("0.00"), qry->FieldByName(L("preco_venda"))->AsFloat()));
            return;
        }
    }
    MessageDlg(L("Produto não encontrado no cadastro. Verifique!!!"), mtWarning, { mbOK });
}

void TFrmPrecoProduto::EdtCodigoExit()
{
    if (!EdtCodigo->text().trimmed().isEmpty())
        ConsultaPreco();
}

bool TFrmPrecoProduto::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == EdtCodigo && event->type() == QEvent::FocusOut && isVisible())
        RunGuarded([this] { EdtCodigoExit(); });
    return TFrmPadrao::eventFilter(watched, event);
}
