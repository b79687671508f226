#pragma once
// TDFeOpenSSL: the back-end that works from a PKCS#12 certificate (a file or its bytes): xmlsec1
// signs and verifies, libxml2 validates, OpenSSL digests, and the HTTPS transport sends with the
// certificate as the TLS client certificate.

#include "fiscal/nfce/FscDFeCertificado.h"
#include "fiscal/nfce/FscDFeSSL.h"

enum TSSLType { LT_all, LT_SSLv2, LT_SSLv3, LT_TLSv1, LT_TLSv1_1, LT_TLSv1_2, LT_SSHv2 };

class TDFeOpenSSL : public TDFeSSLClass {
public:
    explicit TDFeOpenSSL(TDFeSSL* ADFeSSL);
    ~TDFeOpenSSL() override;

    QString ClassName() const override { return QStringLiteral("TDFeOpenSSL"); }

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

    bool LerPFXInfo(const QByteArray& pfxdata);
    bool LerX509Info(const QByteArray& X509Certificate);

    TSSLType SSLType() const { return FSSLType; }
    void SetSSLType(TSSLType Value);

    const TDFeCertificadoX509& Certificado() const { return FCertificado; }

private:
    void CarregarSeVazio(bool vazio);

    TDFeCertificadoX509 FCertificado;
    TSSLType FSSLType = LT_all;
    int FHTTPResultCode = 0;
    int FInternalErrorCode = 0;
};

// Shared by the back-ends that sign through xmlsec: the DOCTYPE declaring Id, the template when
// the document has none (or a node was named), signing with the PKCS#12 key, post-processing
// with the certificate, and the DOCTYPE removed again.
QByteArray DFeAssinarComXmlSec(const TDFeSSLClass& Classe, const QByteArray& ConteudoXML, const QString& docElement,
    const QString& infElement, const QString& SignatureNode, const QString& SelectionNamespaces,
    const QString& IdSignature, const QByteArray& DadosPFX, const QByteArray& Senha, const QByteArray& CertAsDER);
// The certificate embedded in the document (first X509Certificate, any case), Base64 text.
QByteArray DFeCertificadoDoXML(const QByteArray& ConteudoXML);
bool DFeVerificarComXmlSec(const QByteArray& ConteudoXML, QString& MsgErro, const QString& infElement,
    const QString& SignatureNode, const QString& SelectionNamespaces);
