#pragma once
// The CF-e extract on the receipt printer: the extract is composed as lines of the printer tag
// language, whose widths follow the printer's column counts, and handed to the printer component.

#include "fiscal/sat/FscSATExtratoClass.h"
#include "printing/FscPosPrinter.h"

#include <QPointer>
#include <QStringList>
#include <memory>

enum TAutoSimNao : quint8 { rAuto, rSim, rNao };

class TFscSATExtratoESCPOS : public TFscSATExtratoClass {
    Q_OBJECT
public:
    explicit TFscSATExtratoESCPOS(TComponent* AOwner = nullptr);
    ~TFscSATExtratoESCPOS() override;

    // Not owned; dropped when the printer component goes away.
    TFscPosPrinter* PosPrinter() const { return FPosPrinter; }
    void SetPosPrinter(TFscPosPrinter* Value) { FPosPrinter = Value; }

    bool ImprimeEmUmaLinha = true;
    bool ImprimeDescAcrescItem = true;
    bool UsaCodigoEanImpressao = false;
    TAutoSimNao ImprimeChaveEmUmaLinha = rAuto;

    void ImprimirExtrato(dfeCFe::TCFe* ACFe = nullptr) override;
    void ImprimirExtratoResumido(dfeCFe::TCFe* ACFe = nullptr) override;
    void ImprimirExtratoCancelamento(dfeCFe::TCFe* ACFe = nullptr, dfeCFeCanc::TCFeCanc* ACFeCanc = nullptr) override;

    // The lines of the extract not yet printed (a failed print leaves them here).
    const QStringList& Buffer() const { return FBuffer; }

private:
    void MontarCabecalho(bool Cancelamento);
    void MontarItens();
    void MontarTotais(bool Resumido);
    void MontarPagamentos();
    void MontarObsFisco();
    void MontarEntrega();
    void MontarObsContribuinte(bool Resumido);
    void MontarTituloObsContribuinte();
    void MontarRodape(bool CortarPapel, bool Cancelamento);
    void MontarDadosCancelamento();
    struct DesligaPosPrinter {
        void operator()(TFscPosPrinter* Impressora) const;
    };
    using TDesligaPosPrinter = std::unique_ptr<TFscPosPrinter, DesligaPosPrinter>;
    // Switches the printer on; the result switches it off again when this print switched it on.
    TDesligaPosPrinter PrepararPosPrinter();
    void EnviarBuffer();

    int ColunasNormal() const;
    int ColunasCondensada() const;
    QString TagCodBarras() const;
    QString TextoChave(const QString& Chave) const;
    void MontarCodBarras(const QString& Chave, bool UmaLinhaSempreEmCode128c);
    QString LinhaQRCode(const QString& Conteudo) const;
    void MontarCorte();

    QPointer<TFscPosPrinter> FPosPrinter;
    QStringList FBuffer;
    bool FTituloObsContribuinte = false;
};
