#pragma once
// TFrmNFCePendente: the orders whose document was not issued or whose closing did not finish,
// for the resend. This terminal's own orders may be picked; another terminal's order whose
// document may exist is shown with its terminal and refused.

#include "checkout/uFrmNFCeLista.h"

class TFrmNFCePendente : public TFrmNFCeLista {
    Q_OBJECT
public:
    explicit TFrmNFCePendente(QWidget* parent = nullptr);

protected:
    bool PodeEscolher() override;
    void ParametrosLista() override;

private:
    static QString TerminalLocal();
};
