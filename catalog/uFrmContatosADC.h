#pragma once
// TFrmContatosADC: the extra contact people of one customer (the people module's
// CdsContatosADC), a list page and a record page.

#include "core/uFrmCadPadrao.h"

class QLineEdit;
class QPushButton;
class QTabWidget;
class TDBGrid;

class TFrmContatosADC : public TFrmCadPadrao {
    Q_OBJECT
public:
    explicit TFrmContatosADC(QWidget* parent = nullptr);
    ~TFrmContatosADC() override;

    int sIDContato = 0;

    QTabWidget* PageControl;
    TDBGrid* GridContatos;
    QLineEdit *EdtID, *EdtIDContato, *EdtNome, *EdtTelefone, *EdtRamal, *EdtEmail1, *EdtEmail2, *EdtSite;
    QWidget* FrameBotoes;

    void ActIncluirExecute() override;

protected:
    void showEvent(QShowEvent* event) override;
    void done(int r) override;
};
