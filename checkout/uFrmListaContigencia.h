#pragma once
// TFrmListaContigencia: the NFC-e notes issued in offline contingency, to send them or to correct
// the protocol, receipt and emission type of one that reached the authority another way.

#include "core/uFrmPadrao.h"
#include "platform/db/ClientDataSet.h"
#include "platform/ui/DataGrid.h"

#include <memory>

class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QWidget;
class TComponent;
class TSQLQuery;
class TDataSetProvider;

class TFrmListaContigencia : public TFrmPadrao {
    Q_OBJECT
public:
    explicit TFrmListaContigencia(QWidget* parent = nullptr);
    ~TFrmListaContigencia() override;

    TSQLQuery* QryLista = nullptr;
    TDataSetProvider* DspLista = nullptr;
    TClientDataSet* CdsLista = nullptr;
    TDBGrid* DBGrid1 = nullptr;
    QPushButton *BtnEnviar, *BtnAjustar, *BtnFechar, *BtnConfirmar, *BtnCancelar;
    QWidget* PnAjuste;
    QLineEdit *EdtProtocolo, *EdtRecibo;
    QComboBox* RgTipoEmissao; // item n - 1 is emission type n
    QPlainTextEdit* MemoXML;

    void AbreLista();
    void BtnEnviarClick();
    void BtnAjustarClick();
    void BtnConfirmarClick();
    void BtnCancelarClick();

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The file dialog in the NF-e component's save folder; empty when nothing was chosen.
    QString EscolheArquivoXML();

    std::unique_ptr<TComponent> FDados;
    bool FAberta = false;
};
