#pragma once
// The document validator of the component pack. GTIN (EAN-8, UPC-A, EAN-13, GTIN-14): digits
// only, of those lengths, with the modulo-10 check digit. State registration (docInscEst, the
// state in Complemento): each state's published lengths, prefixes and check digits, SP's rural
// "P" form, "ISENTO" for any state. Nothing here raises.

#include "platform/comp/Component.h"

#include <QString>

enum class TFscValTipoDocto { docGTIN, docInscEst };

class TFscValidador : public TFscComponent {
    Q_OBJECT
public:
    explicit TFscValidador(TComponent* AOwner = nullptr);

    QString About() const override { return QStringLiteral("FscValidador"); }

    TFscValTipoDocto TipoDocto() const { return FTipoDocto; }
    void SetTipoDocto(TFscValTipoDocto v) { FTipoDocto = v; }
    const QString& Documento() const { return FDocumento; }
    void SetDocumento(const QString& v) { FDocumento = v; }
    const QString& Complemento() const { return FComplemento; }
    void SetComplemento(const QString& v) { FComplemento = v; }
    // Characters dropped from the document before it is checked.
    const QString& IgnorarChar() const { return FIgnorarChar; }
    void SetIgnorarChar(const QString& v) { FIgnorarChar = v; }

    // A state registration in its state's mask (the document unchanged when no mask fits).
    QString Formatar() const;
    // The state registration rule alone: "./-" and blanks are ignored.
    static bool InscricaoEstadualValida(const QString& IE, const QString& UF);

    // True when the document is valid; otherwise MsgErro says why.
    bool Validar();
    const QString& MsgErro() const { return FMsgErro; }

private:
    TFscValTipoDocto FTipoDocto = TFscValTipoDocto::docGTIN;
    QString FDocumento;
    QString FComplemento;
    QString FIgnorarChar;
    QString FMsgErro;
};
