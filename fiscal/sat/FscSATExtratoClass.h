#pragma once
// The common base of the CF-e extract printers: options shared by every layout, the link to the
// SAT component, the choice of the documents to print and the QR code content.

#include "platform/comp/Component.h"
#include "platform/sys/DateTime.h"

#include <QImage>
#include <QPointer>
#include <QString>

class TFscSAT;
namespace dfeCFe {
class TCFe;
}
namespace dfeCFeCanc {
class TCFeCanc;
}

enum TFscSATExtratoLayOut : quint8 { lCompleto, lResumido, lCancelamento };
enum TFscSATExtratoFiltro : quint8 { fiNenhum, fiPDF, fiHTML };

// Report margins in millimetres.
class TFscSATExtratoMargem {
public:
    int Topo = 2;
    int Esquerda = 2;
    int Fundo = 4;
    int Direita = 2;
};

class TFscSATExtratoClass : public TFscComponent {
    Q_OBJECT
public:
    explicit TFscSATExtratoClass(TComponent* AOwner = nullptr);
    ~TFscSATExtratoClass() override;

    QString About() const override { return QStringLiteral("FscSATExtratoClass"); }

    // The layout and documents of the print in progress (not owned).
    TFscSATExtratoLayOut LayOut() const { return FLayOut; }
    dfeCFe::TCFe* CFe() const { return FCFe; }
    dfeCFeCanc::TCFeCanc* CFeCanc() const { return FCFeCanc; }

    // The SAT component served; anything else raises "FscSATExtrato.SAT deve ser do tipo TFscSAT".
    TFscSAT* FscSAT() const;
    void SetFscSAT(TComponent* Value);

    // Each descendant calls the base operation first, then prints.
    virtual void ImprimirExtrato(dfeCFe::TCFe* ACFe = nullptr);
    virtual void ImprimirExtratoResumido(dfeCFe::TCFe* ACFe = nullptr);
    virtual void ImprimirExtratoCancelamento(dfeCFe::TCFe* ACFe = nullptr, dfeCFeCanc::TCFeCanc* ACFeCanc = nullptr);

    // Key | yyyymmddhhmmss | value with two decimals | consumer | QR signature.
    static QString CalcularConteudoQRCode(
        const QString& ID, TDateTime dEmi_hEmi, double Valor, const QString& CNPJCPF, const QString& assinaturaQRCODE);

    QString Mask_qCom = QStringLiteral(",0.0000");
    QString Mask_vUnCom = QStringLiteral(",0.000");
    bool ImprimeQRCode = true;
    bool MostrarPreview = false;
    bool MostrarSetup = false;
    QString SoftwareHouse = QStringLiteral("Projeto Fsc");
    QString Site = QStringLiteral("Tivenco - sistema de ponto de venda");
    TFscSATExtratoFiltro Filtro = fiNenhum;
    QString MsgAppQRCode = QStringLiteral("Consulte o QR Code pelo aplicativo  \"De olho na nota\", disponível na "
                                          "AppStore (Apple) e PlayStore (Android)");
    QString PrinterName;

    const QImage& PictureLogo() const { return FPictureLogo; }
    void SetPictureLogo(const QImage& v) { FPictureLogo = v.copy(); }
    int NumCopias() const { return FNumCopias; }
    void SetNumCopias(int v) { FNumCopias = v; }
    // A name without a folder reads as the program's folder followed by it.
    QString NomeArquivo() const;
    void SetNomeArquivo(const QString& v) { FNomeArquivo = v; }

protected:
    void AtribuirCFe(dfeCFe::TCFe* ACFe);
    void AtribuirCFeCanc(dfeCFeCanc::TCFeCanc* ACFeCanc);

private:
    void ExigirFscSAT() const;

    TFscSATExtratoLayOut FLayOut = lCompleto;
    dfeCFe::TCFe* FCFe = nullptr;
    dfeCFeCanc::TCFeCanc* FCFeCanc = nullptr;
    QPointer<TFscSAT> FFscSAT;
    QImage FPictureLogo;
    int FNumCopias = 1;
    QString FNomeArquivo;
};

// The intermediate class of the report extract.
class TFscSATExtratoFortesClass : public TFscSATExtratoClass {
    Q_OBJECT
public:
    explicit TFscSATExtratoFortesClass(TComponent* AOwner = nullptr)
        : TFscSATExtratoClass(AOwner)
    {
    }

    QString About() const override { return QStringLiteral("FscSATExtratoFortes ver: 0.1.0"); }

    int LarguraBobina = 302; // screen pixels at 96 per inch, about 80 mm
    TFscSATExtratoMargem Margens;
    int EspacoFinal = 0;
};
