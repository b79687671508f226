#pragma once
// The fiscal printer as the container holds it: its link settings and its events. No printer is
// connected yet: model 0 refuses to start, and the counters and serial read empty. The
// after-events are raised through Dispara so that the handlers bound to them can be exercised.

#include "platform/comp/Component.h"
#include "platform/sys/DateTime.h"

#include <QString>
#include <functional>

enum class TFscECFEstado { estNaoInicializada, estDesconhecido, estLivre, estVenda, estPagamento, estRelatorio };

// The events raised after a printer document, in the order the container binds them.
enum class TFscECFDepois {
    AbreCupom,
    FechaCupom,
    FechaNaoFiscal,
    FechaRelatorio,
    AbreRelatorioGerencial,
    LeituraX,
    ReducaoZ,
    Sangria,
    Suprimento,
};

class TFscECF : public TFscComponent {
    Q_OBJECT
public:
    explicit TFscECF(TComponent* AOwner = nullptr);

    QString About() const override { return QStringLiteral("FscECF"); }

    int Modelo() const { return FModelo; }
    void SetModelo(int v) { FModelo = v; }
    const QString& Porta() const { return FPorta; }
    void SetPorta(const QString& v);
    int TimeOut() const { return FTimeOut; }
    void SetTimeOut(int v) { FTimeOut = v; }
    int Velocidade() const { return FVelocidade; }
    void SetVelocidade(int v) { FVelocidade = v; }

    bool Ativo() const { return FAtivo; }
    // Refused with a message while no printer model is chosen.
    void Ativar();
    void Desativar() { FAtivo = false; }

    // The serial and the counters: empty while no printer is connected.
    QString NumSerie() const { return {}; }
    QString NumCupom() const { return {}; }
    QString NumCDC() const { return {}; }
    QString NumGNF() const { return {}; }
    QString NumGRG() const { return {}; }
    QString NumCCF() const { return {}; }
    QString NumCRZ() const { return {}; }
    QString NumCRO() const { return {}; }
    TFscECFEstado Estado() const { return TFscECFEstado::estNaoInicializada; }
    // The printer's clock: the machine's clock unless a test sets one.
    TDateTime DataHora() const;
    void SetDataHora(TDateTime v) { FDataHora = v; }

    // Raises the after-event of a document.
    void Dispara(TFscECFDepois evento);
    // Raises the out-of-paper error event.
    void DisparaSemPapel();

    std::function<void()> OnDepoisAbreCupom, OnDepoisFechaCupom, OnDepoisFechaNaoFiscal, OnDepoisFechaRelatorio,
        OnDepoisAbreRelatorioGerencial, OnDepoisLeituraX, OnDepoisReducaoZ, OnDepoisSangria, OnDepoisSuprimento;
    std::function<void()> OnErrorSemPapel, OnMsgPoucoPapel, OnMsgAguarde, OnErrorCancelaNaoFiscal,
        OnErrorFechaNaoFiscal, OnErrorFechaRelatorio, OnAguardandoRespostaChange, OnChangeEstado;

private:
    int FModelo = 0;
    QString FPorta = QStringLiteral("/dev/ttyS0");
    int FTimeOut = 3;
    int FVelocidade = 9600;
    bool FAtivo = false;
    TDateTime FDataHora = 0;
};
