#pragma once
// The DANFE NFC-e on a 74 mm roll as a banded report: printed on a system print queue, shown in a
// preview or exported to PDF; also the receipt of a cancelled NFC-e. The layout is the two
// reports of TFscNFeDANFCeFortesFr, made anew for every print.

#include "fiscal/nfce/FscNFeDANFEClass.h"
#include "platform/print/BandReport.h"

#include <QStringList>
#include <memory>

class TFscNFeDANFCeFortes : public TFscNFeDANFEClass {
    Q_OBJECT
public:
    explicit TFscNFeDANFCeFortes(TComponent* AOwner = nullptr);

    void ImprimirDANFE(dfeNFe::TNFe* NFE = nullptr) override;
    void ImprimirDANFEResumido(dfeNFe::TNFe* NFE = nullptr) override;
    void ImprimirDANFEPDF(dfeNFe::TNFe* NFE = nullptr) override;
    void ImprimirDANFEResumidoPDF(dfeNFe::TNFe* NFE = nullptr) override;
    void ImprimirDANFECancelado(dfeNFe::TNFe* NFE = nullptr) override;

    // The note of the print in progress.
    dfeNFe::TNFe* pNFe() const { return FpNFe; }

private:
    enum class TRelatorio { Venda, Cancelamento };
    void Executar(dfeNFe::TNFe* NFE, TRelatorio Qual, bool Resumido, bool PDF);

    dfeNFe::TNFe* FpNFe = nullptr;
};

// The two report layouts and their handlers; lives for one print of one note.
class TFscNFeDANFCeFortesFr {
public:
    enum TFiltro { fiNenhum, fiPDF, fiHTML };

    TFscNFeDANFCeFortesFr(TFscNFeDANFCeFortes* AOwner, const dfeNFe::TNFe& ANFe);
    ~TFscNFeDANFCeFortesFr();
    TFscNFeDANFCeFortesFr(const TFscNFeDANFCeFortesFr&) = delete;
    TFscNFeDANFCeFortesFr& operator=(const TFscNFeDANFCeFortesFr&) = delete;

    TBandReport rlVenda;
    TBandReport rlCancelamento;
    bool fResumido = false;
    TFiltro fFiltro = fiNenhum;

    // Millimetres of roll each report asks for, from the design heights below.
    int AlturaVendaMM() const;
    int AlturaCancelamentoMM() const;

    // Design heights of the bands in report units (3.75 to the millimetre), the paper height is
    // worked out from.
    static constexpr double kUnidadesPorMM = 3.75;
    static constexpr double kFolgaPorItem = 5.4;
    static constexpr int kAlturaDetItem = 26;
    static constexpr int kAlturaCabecalho = 96;
    static constexpr int kAlturaLegenda = 14;
    static constexpr int kAlturaPagamento = 62;
    static constexpr int kAlturaMensagemFiscal = 118;
    static constexpr int kAlturaConsumidor = 36;
    static constexpr int kAlturaRodape = 236;
    static constexpr int kAlturaMinimaMM = 300;
    static constexpr int kAcrescimoMM = 20;
    // The cancellation: content only, no per-item term.
    static constexpr int kAlturaCabecalhoCan = 74;
    static constexpr int kAlturaTitulosCan = 40;
    static constexpr int kAlturaObsContribCan = 40;
    static constexpr int kAlturaConsumidorCan = 50;
    static constexpr int kAlturaMensagemFiscalCan = 84;
    static constexpr int kAlturaRodapeCan = 210;
    static constexpr int kAlturaMinimaCanMM = 100;
    static constexpr int kAcrescimoCanMM = 10;

    static constexpr double kLarguraMM = 74;
    static const QString kSistemaPadrao;

private:
    void MontarVenda();
    void MontarCancelamento();
    void rlVendaBeforePrint();
    void rlCancelamentoBeforePrint();
    bool rlbDetItemBeforePrint();
    QString EnderecoEmitente() const;
    QString TextoConsumidor(const QString& TituloEstrangeiro) const;
    QString EnderecoConsumidor() const;
    QString Protocolo() const;
    QImage QRCode() const;
    QImage Logo() const;
    void AplicarLogo(TReportElement& Imagem) const;
    const dfeNFe::TNFe& NFe() const { return pNFe; }

    TFscNFeDANFCeFortes* fFscNFeDANFCeFortes;
    const dfeNFe::TNFe& pNFe;
    int fNumItem = 0;
    int fNumPagto = 0;
    Currency fTotalPagto;
    int fNumObs = 0;
    QStringList fObsFisco;
    int fHeightDetItem = kAlturaDetItem;

    struct Campos; // the elements the handlers fill
    std::unique_ptr<Campos> F;
};
