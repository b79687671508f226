#pragma once
// TFrmPrincipalNFCe: the main window, the terminal's desktop: toolbar, menu and status bar. Its
// creation fixes the document kind and writes the terminal file on the first start; a one-shot
// timer then runs the start sequence (configuration, what the last run left pending, the program
// digest declaration, the operator's login and the sale screen).

#include <QMainWindow>
#include <QString>
#include <functional>

class QAction;
class QLabel;
class QMenu;
class QTimer;
class QToolButton;

class TFrmPrincipalNFCe : public QMainWindow {
    Q_OBJECT
public:
    explicit TFrmPrincipalNFCe(QWidget* parent = nullptr);
    ~TFrmPrincipalNFCe() override;

    QWidget* Panel1;
    QToolButton* SpeedButton1; // open the register
    QToolButton* SpeedButton2; // close the register
    QToolButton* SpeedButton3; // cash-in
    QToolButton* SpeedButton4; // cash-out
    QToolButton* SpeedButton5; // sale screen
    QToolButton* SpeedButton9; // about
    QToolButton* SpeedButton10; // leave
    QLabel* ImgLogoMarca;
    QList<QLabel*> StatusBar1; // the five panels
    QLabel* PnCaixa; // in the toolbar: whether this terminal's register is open
    QMenu* MenuNFCe;
    QAction* AbrirCaixa1;
    QAction* FecharCaixa1;
    QAction* LanarSuprimento1;
    QAction* EfetuarSangria1;
    QAction* PDV1;
    QAction* SobreoAplicativo1;
    QAction* Encerrar2;
    QAction* ActCupomFiscal;
    QAction* ActEncerrar;
    QAction* ActSangria;
    QAction* ActSuprimento;
    QAction* ActAbreCaixa;
    QAction* ActFechaCaixa;
    QAction* ActSintegra;
    QTimer* Timer1;

    void CarregarConfiguracao();
    void FormShow();
    // The start sequence; runs once.
    void Timer1Timer();
    void ShowHint(const QString& Hint);
    // Shows in PnCaixa whether this terminal's register is open, and for whom.
    void AtualizaSituacaoCaixa();

    // The commands: sale screen, cash-out, cash-in, opening and closing the register, about,
    // leave, and the fiscal-printer commands no control reaches.
    void btVendasClick();
    void btSangriaClick();
    void btSuprimentoClick();
    void ActAbreCaixaExecute();
    void ActFechaCaixaExecute();
    void SobreoAplicativo1Click();
    void ActEncerrarExecute();
    void CancelarDocumentoNoFiscal1Click();
    void CadastrarAliquotanoECF1Click();
    void CadastrarFormadePagamentonaImpressora1Click();

    // Where the sale screen opens once its checks pass; set by main, the sale screen being
    // checkout's.
    static std::function<void()> OnAbreTelaVenda;

    // True once the program's end was requested (failed login, company missing, leave command).
    bool Terminando() const { return FTerminando; }

    // Told of each step of the start sequence as it begins; tests follow the order through it.
    static std::function<void(const QString& Passo)> OnPasso;
    // How the program's end is requested; by default a quit of the message loop. Tests replace it.
    static std::function<void()> OnTerminaAplicacao;

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool event(QEvent* event) override;

private:
    void FormCreate();
    void TerminaAplicacao();
    // After the login, until the sale screen is up: the keys back on this window, on the control
    // that had them, which shows it.
    void RetomaTeclado();
    // False when the operator, asked because this terminal's register is open, stays.
    bool PodeEncerrar();
    // The cash-out and cash-in commands, told apart by Sangria.
    void MovimentoCaixa(bool Sangria);
    // Appends one movement to the register current in CdsCaixa and saves it.
    static void GravaMovimento(const QString& Historico, const QString& DC, double Valor);
    bool FMostrada = false;
    bool FTerminando = false;
};

extern TFrmPrincipalNFCe* FrmPrincipalNFCe;
