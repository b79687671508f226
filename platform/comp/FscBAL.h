#pragma once
// The scale as the container holds it: model, port, on and off, and a weight reading. No scale
// driver exists yet; the reading answers the weight a test or the demo gives it.

#include "platform/comp/Component.h"

#include <QString>

class TFscBAL : public TFscComponent {
    Q_OBJECT
public:
    explicit TFscBAL(TComponent* AOwner = nullptr);

    QString About() const override { return QStringLiteral("FscBAL"); }

    int Modelo() const { return FModelo; }
    void SetModelo(int v);
    const QString& Porta() const { return FPorta; }
    // Refused while the scale is on.
    void SetPorta(const QString& v);

    bool Ativo() const { return FAtivo; }
    // Refused while no scale model is chosen.
    void Ativar();
    void Desativar() { FAtivo = false; }

    // The weight on the scale; refused while the scale is off. TimeOut (ms) is how long a real
    // scale may take to answer.
    double LePeso(int TimeOut = 2000);
    double UltimoPesoLido() const { return FUltimoPeso; }

    // The weight the next readings answer.
    void SetPesoSimulado(double v) { FPesoSimulado = v; }

private:
    int FModelo = 0;
    QString FPorta = QStringLiteral("/dev/ttyS0");
    bool FAtivo = false;
    double FPesoSimulado = 0;
    double FUltimoPeso = 0;
};
