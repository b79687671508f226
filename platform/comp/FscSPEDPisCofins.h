#pragma once
// The EFD-Contribuições (PIS/PASEP and COFINS) text writer: the registers of the published layout
// on the SPED core. COD_VER is the version chosen in the settings: 0 writes the layout code 001,
// 1 and 2 the code 002, 3 the code 003 (which adds blocks I and P).

#include "platform/comp/FscSPEDCore.h"

class TFscSPEDPisCofins : public TFscSPEDCore {
    Q_OBJECT
public:
    explicit TFscSPEDPisCofins(TComponent* AOwner = nullptr);

    QString About() const override { return QStringLiteral("FscSPEDPisCofins"); }

    static constexpr int kVersoes = 4;
    int COD_VER() const { return FCOD_VER; }
    // Any value is kept; one outside 0 to 3 stops the first register and the saving.
    void SetCOD_VER(int v) { FCOD_VER = v; }
    // "001", "002" or "003"; raises for a version out of range.
    static QString CodigoVersao(int codVer);
    // The version choice whose layout code serves the period (the one in force on Inicio's day): 0
    // (code 001), 1 (002) or 3 (003); raises for a period that is not one whole month (a part of one
    // only with InicioOuFimDeAtividade) and, naming the last period served, for one outside January
    // 2011 to May 2018.
    static int VersaoDoPeriodo(TDateTime Inicio, TDateTime Fim, bool InicioOuFimDeAtividade = false);

protected:
    const QHash<QByteArray, TSPEDRegistroLeiaute>& Leiaute() const override;
    QByteArray Blocos() const override;
    void PreencheAbertura(TRegistroSPED& r0000) const override;
    // Participants, units and items are keyed per establishment (below 0140).
    bool RegistroComChave(const TSPEDRegistroLeiaute& l) const override { return l.Nivel == 3; }

private:
    int FCOD_VER = 0;
};
