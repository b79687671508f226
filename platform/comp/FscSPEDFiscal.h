#pragma once
// The EFD ICMS/IPI text writer: the registers of the published layout, version by version, on
// the SPED core. COD_VER 0 to 9 select the published layout codes 001 to 010 (the periods up to
// December 2016); the opening's version field is written from it.

#include "platform/comp/FscSPEDCore.h"

class TFscSPEDFiscal : public TFscSPEDCore {
    Q_OBJECT
public:
    explicit TFscSPEDFiscal(TComponent* AOwner = nullptr);

    QString About() const override { return QStringLiteral("FscSPEDFiscal"); }

    static constexpr int kVersoes = 10;
    int COD_VER() const { return FCOD_VER; }
    // Any value is kept; one outside 0 to 9 stops the first register and the saving.
    void SetCOD_VER(int v) { FCOD_VER = v; }
    // "001" to "010"; raises for a version out of range.
    static QString CodigoVersao(int codVer);
    // The version (0 to 9) whose layout serves the period (the one in force on Inicio's day); raises
    // for a period PeriodoRecusado refuses and, naming the last period served, for one outside
    // January 2008 to December 2016.
    static int VersaoDoPeriodo(TDateTime Inicio, TDateTime Fim, bool InicioOuFimDeAtividade = false);
    // Why the file cannot cover the period (it is monthly: a whole month, or a part of one when the
    // activity starts or ends in it), or an empty text.
    static QString PeriodoRecusado(TDateTime Inicio, TDateTime Fim, bool InicioOuFimDeAtividade = false);

protected:
    const QHash<QByteArray, TSPEDRegistroLeiaute>& Leiaute() const override;
    QByteArray Blocos() const override;
    void PreencheAbertura(TRegistroSPED& r0000) const override;

private:
    int FCOD_VER = 0;
};
