#pragma once
// TFrmNFCeEmitida: today's issued electronic notes, to pick one for its cancellation. Rows are
// coloured by their status; a cancelled note cannot be picked.

#include "checkout/uFrmNFCeLista.h"

#include <QColor>

class TFrmNFCeEmitida : public TFrmNFCeLista {
    Q_OBJECT
public:
    explicit TFrmNFCeEmitida(QWidget* parent = nullptr);

    // The text colour of a row of that STATUS_NFE.
    static QColor CorStatus(const QString& Status);

protected:
    bool PodeEscolher() override;
    void ParametrosLista() override;
};
