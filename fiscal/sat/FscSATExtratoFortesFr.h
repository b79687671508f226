#pragma once
// The CF-e extract as a banded report: printed on a system print queue, shown in a preview, or
// exported to PDF or HTML. The layout is the two reports of TFscSATExtratoFortesFr.

#include "fiscal/sat/FscSATExtratoClass.h"
#include "platform/print/BandReport.h"

#include <QStringList>

class TFscSATExtratoFortes : public TFscSATExtratoFortesClass {
    Q_OBJECT
public:
    explicit TFscSATExtratoFortes(TComponent* AOwner = nullptr);

    void ImprimirExtrato(dfeCFe::TCFe* ACFe = nullptr) override;
    void ImprimirExtratoResumido(dfeCFe::TCFe* ACFe = nullptr) override;
    void ImprimirExtratoCancelamento(dfeCFe::TCFe* ACFe = nullptr, dfeCFeCanc::TCFeCanc* ACFeCanc = nullptr) override;

private:
    void ExecutarRelatorio();
};

// The two report layouts and their handlers; lives for one print.
class TFscSATExtratoFortesFr {
public:
    explicit TFscSATExtratoFortesFr(TFscSATExtratoFortes* AOwner);
    ~TFscSATExtratoFortesFr();
    TFscSATExtratoFortesFr(const TFscSATExtratoFortesFr&) = delete;
    TFscSATExtratoFortesFr& operator=(const TFscSATExtratoFortesFr&) = delete;

    TBandReport rlVenda;
    TBandReport rlCancelamento;
    bool fResumido = false;

    // Millimetres of paper the report asks for.
    int CalcularAlturaRelatorio(const TBandReport& Relatorio) const;

    // The designed heights, in pixels, the paper height is computed from.
    static constexpr int kAlturaDetItem = 204;
    static constexpr int kAlturaCabecalho = 264;
    static constexpr int kAlturaRodape = 331;
    static constexpr int kAlturaObsContrib = 84;
    static constexpr int kAlturaCabecalhoCan = 133;
    static constexpr int kAlturaDadosCupomCancelado = 78;
    static constexpr int kAlturaCanRodape = 589;
    static constexpr int kAlturaTeste = 84;

private:
    struct Bloco; // SAT number, date, key, bar codes and QR code of one document
    void MontarVenda();
    void MontarCancelamento();
    void MontarBloco(TReportBand& Banda, Bloco& B, int AlturaQR);
    void PreencherBloco(Bloco& B, int nserieSAT, TDateTime Momento, const QString& ID, double vCFe,
        const QString& CNPJCPF, const QString& assinaturaQRCODE);
    void rlVendaBeforePrint();
    void rlCancelamentoBeforePrint();
    bool rlbDetItemBeforePrint();
    QString MontarEnderecoEmitente() const;
    QString MontarDocumentosEmitente() const;
    QString TextoConsumidor(const QString& Caption) const;
    const dfeCFe::TCFe& CFe() const;

    TFscSATExtratoFortes* fFscSATExtrato;
    int fNumItem = 0;
    int fNumPagto = 0;
    int fNumObs = 0;
    QStringList fObsFisco;

    struct Campos; // the elements the handlers fill
    std::unique_ptr<Campos> F;
};
