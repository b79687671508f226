#pragma once
// TFrmMenuFiscal: the legal menu of the counter. Each button prints one of the printer's readings
// or reports, or writes one file (most signed with an EAD line) into the Menu Fiscal folder.

#include "core/uFrmPadrao.h"
#include "platform/comp/FscECF.h"
#include "platform/sys/DateTime.h"

#include <memory>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QDateEdit;
class QGroupBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QStatusBar;
class TClientDataSet;
class TFuncoesPAF;

// The "N3" lines of ArqMD5.txt: the one named Principal (case and blanks aside) is the main
// program, every other one another file. Lines of any length are read without over-reading.
void LeLinhasN3ArqMD5(
    const QByteArray& Conteudo, const QString& Principal, TFscECFIdentificacaoPAF& Id, bool& AchouPrincipal);

class TFrmMenuFiscal : public TFrmPadrao {
    Q_OBJECT
public:
    explicit TFrmMenuFiscal(QWidget* parent = nullptr);
    ~TFrmMenuFiscal() override;

    QGroupBox* GrpFaixa;
    QLineEdit *EdInicio, *EdFim;
    QDateEdit *Datai, *Dataf;
    QCheckBox *ChData, *ChCOO;
    QGroupBox *RdLMF, *RdEstoque;
    QButtonGroup *GrupoLMF, *GrupoEstoque;
    QComboBox *CbxMes, *CbxAno;
    QLineEdit* EdtCNPJCPF;
    QStatusBar* StatusBar1;
    QLabel* PainelStatus;
    QProgressBar *ProgressBar1, *ProgressBar2;
    QPushButton *BtnLeituraX, *BtnLMF, *BtnArqMF, *BtnArquivo, *BtnArq1704, *BtnIdentifica, *BtnVendas, *BtnTabIndTec,
        *BtnParamentros, *BtnMovimento, *BtnTransfMesa, *BtnEncerrantes, *BtnAbastecPend, *BtnEspelho, *BtnFiscoRedZ,
        *BtnFiscoEst, *BtnVendasIdent, *BtnEncerrar;
    std::unique_ptr<TClientDataSet> CdsInventario, CdsUFST;
    QString NomeArquivo;

    void FormShow();
    void ChDataClick();
    void ChCOOClick();
    void BtnLeituraXClick();
    void BtnLMFClick();
    void BtnArqMFClick();
    void BtnArquivoClick();
    void BtnArq1704Click();
    void BtnEspelhoClick();
    void BtnIdentificaClick();
    void BtnVendasClick();
    void BtnTabIndTecClick();
    void BtnParamentrosClick();
    void BtnMovimentoClick();
    void BtnTransfMesaClick();
    void BtnEncerrantesClick();
    void BtnAbastecPendClick();
    void BtnFiscoRedZClick();
    void BtnFiscoEstClick();
    void BtnVendasIdentClick();
    void BtnEncerrarClick();

    QString GeraNomeArquivo(bool pExtensao) const;
    // The registers file's name: the national code zero-filled to 6, the serial's last 14
    // characters, the first day.
    QString NomeArquivoRegistros() const;
    // The serial names files: the printer's, or the terminal's recorded one with the printer off.
    QString SerialECF() const;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void CarregaMesAno();
    void GeraArquivoVendasPeriodo(const QString& Tipo, TDateTime pDatai, TDateTime pDataf);
    // A name part taken from data that would leave the folder is refused with a message.
    bool NomeValido(const QString& Parte) const;
    void ArquivoMemoria(bool MFD);
    // Arq. AC 17/04 and Espelho MFD: the printer's file, its old EAD removed, signed anew.
    void ArquivoMFDAssinado(const QString& Aguarde, const QString& Nome,
        bool (TFuncoesPAF::*Gera)(const QString&, const QString&, const QString&, TDateTime, TDateTime, bool));
    TDateTime DataInicial() const;
    TDateTime DataFinal() const;
};
