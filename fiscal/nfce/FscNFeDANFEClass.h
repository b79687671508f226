#pragma once
// TFscNFeDANFEClass: the base of every DANFE layout. It holds the printing settings the layouts
// share, the two-way link to the NF-e component and the text helpers of the item columns; it
// prints nothing itself, so each printing operation raises until a layout replaces it.

#include "fiscal/xml/dfeConversao.h"
#include "platform/comp/Component.h"
#include "platform/sys/Currency.h"

#include <QPointer>
#include <QString>

class TFscNFe;
namespace dfeNFe {
class TNFe;
}

// Decimal places of the item columns, by number or by mask.
class TCasasDecimais : public TComponent {
    Q_OBJECT
public:
    explicit TCasasDecimais(TComponent* AOwner = nullptr);

    TDetFormato Formato = tdetInteger;
    int qCom() const { return FqCom; }
    void SetqCom(int Value); // 0 to 4, anything else 2
    int vUnCom() const { return FvUnCom; }
    void SetvUnCom(int Value); // 0 to 10, anything else 2
    QString Mask_qCom = QStringLiteral(",0.00");
    QString Mask_vUnCom = QStringLiteral(",0.00");

private:
    int FqCom = 2;
    int FvUnCom = 2;
};

class TFscNFeDANFEClass : public TFscComponent {
    Q_OBJECT
public:
    explicit TFscNFeDANFEClass(TComponent* AOwner = nullptr);
    ~TFscNFeDANFEClass() override;

    // The link is kept on both sides: the component gets this DANFE as its own. Anything but a
    // TFscNFe raises.
    TFscNFe* FscNFe() const;
    void SetFscNFe(TComponent* Value);

    QString Logo;
    QString Sistema;
    QString Usuario;
    // Read trimmed with a trailing "/"; a blank value keeps the folder it had.
    QString PathPDF() const;
    void SetPathPDF(const QString& Value);
    QString Impressora;
    bool ImprimeNomeFantasia = false;
    bool ImprimirTotalLiquido = true;
    bool MostrarPreview = true;
    bool MostrarStatus = true;
    TdfeTipoImpressao TipoDANFE = tiSemGeracao;
    int NumCopias = 1;
    bool ExpandirLogoMarca = false;
    QString Fax;
    QString Site;
    QString Email;
    bool ImprimeDescPorc = false;
    QString ProtocoloNFe;
    double MargemInferior = 0.8;
    double MargemSuperior = 0.8;
    double MargemEsquerda = 0.6;
    double MargemDireita = 0.51;
    TCasasDecimais* CasasDecimais() const { return FCasasDecimais; }
    bool ExibeResumoCanhoto = false;
    QString ExibeResumoCanhoto_Texto;
    bool FormularioContinuo = false;
    int TamanhoFonte_DemaisCampos = 10;
    int ProdutosPorPagina = 0;
    bool ImprimirDetalhamentoEspecifico = true;
    bool NFeCancelada = false;
    bool ImprimeItens = true;
    bool ViaConsumidor = true;
    Currency vTroco;
    bool ImprimeEmUmaLinha = true;
    bool UsaCodigoEanImpressao = false;
    bool ImprimeDescAcrescItem = true;
    int TamanhoLogoHeight = 0;
    int TamanhoLogoWidth = 0;
    int RecuoEndereco = 0;
    int RecuoEmpresa = 0;
    bool LogoEmCima = false;
    int TamanhoFonteEndereco = 0;
    int RecuoLogo = 0;
    bool TributosSeparadamente = false;
    Currency vTribFed;
    Currency vTribEst;
    Currency vTribMun;
    QString FonteTributos;
    QString ChaveTributos;
    TPosRecibo PosCanhoto = prCabecalho;

    // A null note: the layout takes its note from the linked component.
    virtual void ImprimirDANFE(dfeNFe::TNFe* NFE = nullptr);
    virtual void ImprimirDANFECancelado(dfeNFe::TNFe* NFE = nullptr);
    virtual void ImprimirDANFEResumido(dfeNFe::TNFe* NFE = nullptr);
    virtual void ImprimirDANFEPDF(dfeNFe::TNFe* NFE = nullptr);
    virtual void ImprimirDANFEResumidoPDF(dfeNFe::TNFe* NFE = nullptr);
    virtual void ImprimirEVENTO(dfeNFe::TNFe* NFE = nullptr);
    virtual void ImprimirEVENTOPDF(dfeNFe::TNFe* NFE = nullptr);
    virtual void ImprimirINUTILIZACAO(dfeNFe::TNFe* NFE = nullptr);
    virtual void ImprimirINUTILIZACAOPDF(dfeNFe::TNFe* NFE = nullptr);

    // Item columns, always with "," for decimals and "." for thousands.
    QString FormatQuantidade(double dValor, bool dForcarDecimais = true) const;
    QString FormatValorUnitario(double dValor) const;
    QString ManterCodigo(const QString& scEAN, const QString& scProd) const;
    QString ManterNomeImpresso(const QString& sXNome, const QString& sXFant) const;
    QString ManterQuantidades(double dQCom, double dQTrib = 0) const;
    QString ManterUnidades(const QString& sUCom, const QString& sUTrib = QString()) const;
    QString ManterValoresUnitarios(double dVCom, double dVTrib = 0) const;

protected:
    [[noreturn]] void NaoImplementado(const QString& Operacao) const;

private:
    QPointer<TFscNFe> FFscNFe;
    QString FPathPDF;
    TCasasDecimais* FCasasDecimais;
};
