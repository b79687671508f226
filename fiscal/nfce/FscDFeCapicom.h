#pragma once
// The back-ends the program's configuration names (libCapicom, libCapicomSoap), on this platform:
// the certificate store is a folder of PKCS#12 files, one per certificate, named by its serial
// number in upper-case hexadecimal; signing, validation and verification run through xmlsec and
// libxml2 like the OpenSSL back-end, and posting through the same HTTPS transport.

#include "fiscal/nfce/FscDFeCertificado.h"
#include "fiscal/nfce/FscDFeHttp.h"
#include "fiscal/nfce/FscDFeSSL.h"

// The poster's own failure.
class EFscHTTPReqResp : public Exception {
public:
    using Exception::Exception;
};

class TDFeCapicom : public TDFeSSLClass {
public:
    explicit TDFeCapicom(TDFeSSL* ADFeSSL);
    ~TDFeCapicom() override;

    QString ClassName() const override { return QStringLiteral("TDFeCapicom"); }

    TDateTime GetCertDataVenc() override;
    QString GetCertNumeroSerie() override;
    QString GetCertIssuerName() override;
    QString GetCertCertificadora() override;
    QString GetCertSubjectName() override;
    QString GetCertRazaoSocial() override;
    QString GetCertCNPJ() override;
    int GetHTTPResultCode() override { return FHTTPResultCode; }
    int GetInternalErrorCode() override { return FInternalErrorCode; }

    QByteArray Assinar(const QByteArray& ConteudoXML, const QString& docElement, const QString& infElement,
        const QString& SignatureNode, const QString& SelectionNamespaces, const QString& IdSignature) override;
    QByteArray Enviar(
        const QByteArray& ConteudoXML, const QString& URL, const QString& SoapAction, const QString& MimeType) override;
    bool Validar(const QByteArray& ConteudoXML, const QString& ArqSchema, QString& MsgErro) override;
    bool VerificarAssinatura(const QByteArray& ConteudoXML, QString& MsgErro, const QString& infElement,
        const QString& SignatureNode, const QString& SelectionNamespaces) override;
    QByteArray CalcHash(QIODevice& AStream, TSSLDgst Digest, bool Assinar) override;
    void CarregarCertificado() override;
    void DescarregarCertificado() override;

    // The folder of the store: the setting, or "certificados/" in the program's folder.
    QString PastaRepositorio() const;

protected:
    virtual void ConfigurarHTTP(const QString& URL, const QString& SoapAction);
    virtual QByteArray Execute(const QByteArray& DataMsg);
    void CarregarSeNecessario();

    TDFeCertificadoX509 FCertificado;
    QString FNumCertCarregado;
    QByteArray FDadosCarregados; // PKCS#12 bytes of the loaded certificate, for xmlsec
    QByteArray FSenhaCarregada;
    TDFeHttpPedido FPedido;
    QString FMimeType;
    int FHTTPResultCode = 0;
    int FInternalErrorCode = 0;
};

class TDFeCapicomSoap : public TDFeCapicom {
public:
    using TDFeCapicom::TDFeCapicom;
    QString ClassName() const override { return QStringLiteral("TDFeCapicomSoap"); }

protected:
    void ConfigurarHTTP(const QString& URL, const QString& SoapAction) override;
    QByteArray Execute(const QByteArray& DataMsg) override;
};
