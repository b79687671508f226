#pragma once
// TFrmNFCePendente: the orders whose document was not issued or whose closing did not finish,
// for the resend.

#include "checkout/uFrmNFCeLista.h"

class TFrmNFCePendente : public TFrmNFCeLista {
    Q_OBJECT
public:
    explicit TFrmNFCePendente(QWidget* parent = nullptr);
};
