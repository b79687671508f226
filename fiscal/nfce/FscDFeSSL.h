#pragma once
// TDFeSSL: the one object through which the fiscal-document components reach the company's
// certificate (sign, send, validate, verify, digest). It forwards each operation to one owned
// back-end chosen by SSLLib. TDFeSSLClass is the back-end base: it carries the signature
// template and the post-processing of signed XML that all back-ends share.

#include "fiscal/nfce/FscDFeUtil.h"
#include "platform/sys/DateTime.h"

#include <QByteArray>
#include <QIODevice>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

enum TSSLLib { libNone, libOpenSSL, libCapicom, libCapicomSoap };
enum TSSLDgst { dgstMD2, dgstMD4, dgstMD5, dgstRMD160, dgstSHA, dgstSHA1, dgstSHA256, dgstSHA512 };
enum TSSLHashOutput { outHexa, outBase64, outBinary };

QString SSLDgstToStr(TSSLDgst Digest); // "dgstRMD160"

// A password kept scrambled in memory; the key is made anew whenever a different password is set.
class TDFeSenha {
public:
    // False when the password is the one already held (nothing changes then).
    bool Definir(const QByteArray& Senha);
    QByteArray Ler() const;
    void Limpar();
    bool Vazia() const { return FDados.isEmpty(); }
    const QByteArray& Embaralhada() const { return FDados; } // tests: never the plain text

    static QByteArray Embaralhar(const QByteArray& Dados, const QByteArray& Chave);

private:
    QByteArray FDados;
    QByteArray FK;
};

class TDFeSSL;

using TDFeSSLAntesDeAssinar
    = std::function<void(QByteArray& ConteudoXML, const QString& docElement, const QString& infElement,
        const QString& SignatureNode, const QString& SelectionNamespaces, const QString& IdSignature)>;

// Names read out of certificate subject and issuer texts.
QString DFeCNPJDoSubject(const QString& Subject);
QString DFeRazaoSocialDoSubject(const QString& Subject);
QString DFeCertificadoraDoIssuer(const QString& Issuer);

class TDFeSSLClass {
public:
    explicit TDFeSSLClass(TDFeSSL* ADFeSSL);
    virtual ~TDFeSSLClass() = default;
    TDFeSSLClass(const TDFeSSLClass&) = delete;
    TDFeSSLClass& operator=(const TDFeSSLClass&) = delete;

    // The run-time class name that the messages carry.
    virtual QString ClassName() const { return QStringLiteral("TDFeSSLClass"); }

    virtual TDateTime GetCertDataVenc() { return TDateTime(); }
    virtual QString GetCertNumeroSerie() { return {}; }
    virtual QString GetCertIssuerName() { return {}; }
    virtual QString GetCertCertificadora() { return {}; }
    virtual QString GetCertSubjectName() { return {}; }
    virtual QString GetCertRazaoSocial() { return {}; }
    virtual QString GetCertCNPJ() { return {}; }
    virtual int GetHTTPResultCode() { return 0; }
    virtual int GetInternalErrorCode() { return 0; }
    virtual bool GetCertTipo() { return false; }

    virtual QString SignatureElement(const QString& URI, bool AddX509Data, const QString& IdSignature = {}) const;

    virtual QByteArray Assinar(const QByteArray& ConteudoXML, const QString& docElement, const QString& infElement,
        const QString& SignatureNode, const QString& SelectionNamespaces, const QString& IdSignature);
    virtual QByteArray Enviar(
        const QByteArray& ConteudoXML, const QString& URL, const QString& SoapAction, const QString& MimeType);
    virtual bool Validar(const QByteArray& ConteudoXML, const QString& ArqSchema, QString& MsgErro);
    virtual bool VerificarAssinatura(const QByteArray& ConteudoXML, QString& MsgErro, const QString& infElement,
        const QString& SignatureNode, const QString& SelectionNamespaces);
    // The raw digest of the device's bytes from its start, signed with the private key when asked.
    virtual QByteArray CalcHash(QIODevice& AStream, TSSLDgst Digest, bool Assinar);
    virtual void CarregarCertificado() { }
    virtual void DescarregarCertificado() { }
    virtual QString SelecionarCertificado();

    bool CertificadoLido() const { return FpCertificadoLido; }

    // The template put before the last end tag of docElement (text after that tag is dropped).
    QByteArray InserirSignature(
        const QByteArray& ConteudoXML, const QString& docElement, bool AddX509Data, const QString& IdSignature) const;
    // Line breaks removed, one certificate element kept (the given one, or else the last one),
    // blanks removed from the signature value on.
    static QByteArray AjustarXMLAssinado(const QByteArray& ConteudoXML, const QByteArray& X509Certificado = {});

protected:
    [[noreturn]] void NaoSuportado(const QString& Operacao) const;

    TDFeSSL* FpDFeSSL;
    bool FpCertificadoLido = false;
};

class TDFeSSL {
public:
    TDFeSSL();
    ~TDFeSSL();
    TDFeSSL(const TDFeSSL&) = delete;
    TDFeSSL& operator=(const TDFeSSL&) = delete;

    void Clear();

    QByteArray Assinar(const QByteArray& ConteudoXML, const QString& docElement, const QString& infElement,
        const QString& SignatureNode = {}, const QString& SelectionNamespaces = {}, const QString& IdSignature = {});
    QByteArray Enviar(
        QByteArray& ConteudoXML, const QString& URL, const QString& SoapAction, const QString& MimeType = {});
    bool Validar(const QByteArray& ConteudoXML, const QString& ArqSchema, QString& MsgErro);
    bool VerificarAssinatura(const QByteArray& ConteudoXML, QString& MsgErro, const QString& infElement = {},
        const QString& SignatureNode = {}, const QString& SelectionNamespaces = {});

    QByteArray CalcHash(QIODevice* AStream, TSSLDgst Digest, TSSLHashOutput ModoSaida = outHexa, bool Assinar = false);
    QByteArray CalcHash(
        const QByteArray& AString, TSSLDgst Digest, TSSLHashOutput ModoSaida = outHexa, bool Assinar = false);
    QByteArray CalcHash(
        const QStringList& AStringList, TSSLDgst Digest, TSSLHashOutput ModoSaida = outHexa, bool Assinar = false);
    QByteArray CalcHashArquivo(
        const QString& NomeArquivo, TSSLDgst Digest, TSSLHashOutput ModoSaida = outHexa, bool Assinar = false);

    void CarregarCertificado();
    void DescarregarCertificado();
    QString SelecionarCertificado();
    void ValidarCNPJCertificado(const QString& CNPJDocumento);

    TSSLLib SSLLib() const { return FSSLLib; }
    void SetSSLLib(TSSLLib Value);
    TDFeSSLClass* SSLClass() const { return FSSLClass.get(); }

    const QString& ArquivoPFX() const { return FArquivoPFX; }
    void SetArquivoPFX(const QString& Value);
    const QByteArray& DadosPFX() const { return FDadosPFX; }
    void SetDadosPFX(const QByteArray& Value);
    const QString& NumeroSerie() const { return FNumeroSerie; }
    void SetNumeroSerie(const QString& Value);
    QByteArray Senha() const { return FSenha.Ler(); }
    void SetSenha(const QByteArray& Value);

    // The certificate store folder and its password, and the extra CA file the transport trusts
    // beside the system store (the tax authorities' roots are not in it).
    const QString& PastaCertificados() const { return FPastaCertificados; }
    void SetPastaCertificados(const QString& Value);
    QByteArray SenhaRepositorio() const { return FSenhaRepositorio.Ler(); }
    void SetSenhaRepositorio(const QByteArray& Value);
    QString ArquivoCA;

    QString ProxyHost, ProxyPort, ProxyUser, ProxyPass;
    int TimeOut = 5000;
    QString NameSpaceURI;
    bool UseCertificateHTTP = true;
    TDFeSSLAntesDeAssinar AntesDeAssinar;

    TDateTime CertDataVenc() { return FSSLClass->GetCertDataVenc(); }
    QString CertNumeroSerie() { return FSSLClass->GetCertNumeroSerie(); }
    QString CertIssuerName() { return FSSLClass->GetCertIssuerName(); }
    QString CertCertificadora() { return FSSLClass->GetCertCertificadora(); }
    QString CertSubjectName() { return FSSLClass->GetCertSubjectName(); }
    QString CertRazaoSocial() { return FSSLClass->GetCertRazaoSocial(); }
    QString CertCNPJ() { return FSSLClass->GetCertCNPJ(); }
    bool CertTipo() { return FSSLClass->GetCertTipo(); }
    int HTTPResultCode() { return FSSLClass->GetHTTPResultCode(); }
    int InternalErrorCode() { return FSSLClass->GetInternalErrorCode(); }
    bool CertificadoLido() const { return FSSLClass->CertificadoLido(); }

private:
    TSSLLib FSSLLib = libNone;
    std::unique_ptr<TDFeSSLClass> FSSLClass;
    QString FArquivoPFX;
    QByteArray FDadosPFX;
    QString FNumeroSerie;
    TDFeSenha FSenha;
    QString FPastaCertificados;
    TDFeSenha FSenhaRepositorio;
};

// The serial as the settings keep it: no blanks, upper case.
QString DFeNormalizarNumeroSerie(const QString& NumeroSerie);
