#pragma once
// The checkout scale as the container holds it. No scale driver is reachable here: every model
// other than 0 is a virtual scale whose weights come from a script, the file "balanca.txt" in its
// folder (Pasta, else the TIVENCO_BAL_DIR environment variable, else "BalancaVirtual" below the
// program's folder), or one given by a test.
//
// The script: one answer per line, read in order, one per weight request; the last answer repeats
// once the script is used up. An answer is a weight in kilograms ("1.255" or "1,255"), or
// "INSTAVEL" (the scale answers -1), "NEGATIVO" (-2), "SOBRECARGA" (-10) or "SEMRESPOSTA" (no
// answer within the time-out: the request fails). Blank lines and lines starting with "#" are
// skipped. A script with any other line is refused with its line number.

#include "platform/comp/Component.h"
#include "platform/sys/Exceptions.h"

#include <QList>
#include <QString>
#include <QStringList>

// The scale component's model list; the number is what the terminal stores.
enum class TFscBALModelo {
    balNenhum,
    balFilizola,
    balToledo,
    balToledo2090,
    balToledo2180,
    balUrano,
    balLucasTec,
    balMagna,
    balDigitron,
    balMagellan,
    balUranoPOP,
    balLider,
    balRinnert,
    balMuller,
    balSaturno,
    balAFTS,
    balGenerica,
    balLibratek,
};

class EFscBAL : public Exception {
public:
    using Exception::Exception;
};

// The serial link; kept for the configuration, never opened by the virtual scale. Ordinals as the
// fiscal printer's.
struct TFscBALDevice {
    int Baud = 9600;
    int Data = 8;
    int Parity = 0;
    int Stop = 0;
    int HandShake = 0;
};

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
    TFscBALDevice& Device() { return FDevice; }
    const TFscBALDevice& Device() const { return FDevice; }
    QString Pasta() const;
    void SetPasta(const QString& v) { FPasta = v; }

    bool Ativo() const { return FAtivo; }
    // Refused while no scale model is chosen, or when the script file is malformed. The script
    // file is read here, unless a test gave one.
    void Ativar();
    void Desativar() { FAtivo = false; }

    // The weight on the scale; refused while the scale is off or when it does not answer within
    // TimeOut ms.
    double LePeso(int TimeOut = 2000);
    double UltimoPesoLido() const { return FUltimoPeso; }

    // One weight that every later reading answers.
    void SetPesoSimulado(double v);
    // A script given as its lines (see above); refused as the file would be.
    void SetRoteiro(const QStringList& linhas);
    // The script file of the folder.
    QString ArquivoRoteiro() const;

    // One answer of the script: a weight (or code) or no answer.
    struct TResposta {
        bool Responde = true;
        double Peso = 0;
    };
    // Reads a script; EFscBAL with the line number when a line is not an answer.
    static QList<TResposta> LeRoteiro(const QString& texto);

private:
    int FModelo = 0;
    QString FPorta = QStringLiteral("/dev/ttyS0");
    TFscBALDevice FDevice;
    QString FPasta;
    bool FAtivo = false;
    bool FRoteiroDado = false;
    QList<TResposta> FRoteiro;
    int FProxima = 0;
    double FUltimoPeso = 0;
};
