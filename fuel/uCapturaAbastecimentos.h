#pragma once
// The capture of finished dispensings while the dispensing screen is open: a 2-second timer that
// connects to the pump controller (ControlTech or Companytec), stores what it reports, watches
// the communication of the controller and of each nozzle, answers the command files and pushes
// the prices. It hands its host the status text and colour to show.

#include "fuel/uFuncoesPosto.h"

#include <QColor>
#include <QObject>
#include <QString>
#include <functional>
#include <optional>

class QStandardItemModel;
class QTimer;

// The read mode of the Companytec cycle, copied from config_posto when the screen is shown:
// "N" plain reads, anything else identified reads.
extern QString gCBCIdentificador;

class TCapturaAbastecimentos : public QObject {
    Q_OBJECT
public:
    explicit TCapturaAbastecimentos(QObject* parent = nullptr);
    ~TCapturaAbastecimentos() override;

    // Interval 2000 ms, created stopped; AtivaConexaoConcentrador starts it.
    QTimer* Timer1 = nullptr;
    bool sConectado = false;
    bool sComunica = false;
    int ztot = 0;
    // One row per ControlTech nozzle: the caption (two-digit nozzle, CR, running quantity) and,
    // in RoleImagem, the nozzle state's image.
    QStandardItemModel* ListaAbastecimentos = nullptr;
    static constexpr int RoleImagem = Qt::UserRole + 1;
    QString QuantidadeAtual, PrecoAtual;

    // What the host shows on its status panel.
    std::function<void(const QString&)> OnStatusTexto;
    std::function<void(const QColor&)> OnStatusCor;
    // The pending reports of the tick's first step (communication loss 1, its return 2, tank
    // losses 3); nothing is printed or marked without it.
    std::function<void(int)> OnImprimeRelatorio;
    // A dispensing was stored and committed as sellable (not held).
    std::function<void()> OnAbastecimentoGravado;
    // The pauses after connecting and after each ControlTech cycle: a wait that repaints but
    // takes no input.
    int Pausa = 1000;

    // One tick; a stop during one of its waits ends it at its next step.
    void Timer1Timer();
    // The connect toggle: stops a running capture, or closes the link and starts it.
    void AtivaConexaoConcentrador();
    // The ControlTech nozzle list into ListaAbastecimentos; the count.
    int CarregaListaBicos();
    // Stops the capture for good (the host closing).
    void Parar();
    bool Ativo() const { return FAtivo; }

    void ProcessaArquivoComando();
    bool VerificaLinkConcentrador();
    void CapturaAbastecimentosCompanytec();
    void CapturaAbastecimentosControlTech();
    void VerificaRelatoriosPendentes();
    void VerificaComunicacaoBicosInativos();
    // The fuel prices to every nozzle of the controller; ztot counts them.
    void EnviaPrecos();

private:
    // Communication back for every active nozzle, with the meter the controller reports.
    void FecharIntervalosAtivos();
    void Status(const QString& texto);
    void Cor(const QColor& cor);
    // False when the capture was stopped during the wait (or the object is gone: the caller
    // returns at once, touching nothing).
    bool Espera(int ms);
    // Stores a record; false when it could not (kept to be tried again).
    bool TrataAbastecimentoCompanytec(uFuncoesPosto::TAbastecimentoCBC Abast, bool Identificado);
    // A record whose nozzle is not registered or whose moment does not read: held as it came.
    static bool SeguraIrregular(const uFuncoesPosto::TAbastecimentoCBC& Abast);
    // The ControlTech nozzle's turn; false when the stock block ends the tick.
    bool ProcessaBicoControlTech(int Linha);

    bool FAtivo = false;
    bool FEmTick = false;
    // A Companytec record read but not yet committed: stored before the controller is read again.
    std::optional<uFuncoesPosto::TAbastecimentoCBC> FRegistroPendente;
};
