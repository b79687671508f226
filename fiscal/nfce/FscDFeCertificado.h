#pragma once
// A certificate with its private key read from PKCS#12 bytes (or a certificate alone from Base64
// DER) and the facts the fiscal layer reads from it. Shared by the back-ends that work through
// OpenSSL. The key and the PKCS#12 bytes stay in memory only.

#include "fiscal/nfce/FscDFeSSL.h"

#include <openssl/types.h>

class TDFeCertificadoX509 {
public:
    TDFeCertificadoX509() = default;
    ~TDFeCertificadoX509() { Limpar(); }
    TDFeCertificadoX509(const TDFeCertificadoX509&) = delete;
    TDFeCertificadoX509& operator=(const TDFeCertificadoX509&) = delete;

    bool LerPFX(const QByteArray& DadosPFX, const QByteArray& Senha);
    bool LerX509(const QByteArray& X509Base64);
    void Limpar();
    bool Carregado() const { return FCert != nullptr; }
    bool TemChavePrivada() const { return FPrivKey != nullptr; }

    X509* Cert() const { return FCert; }
    EVP_PKEY* PrivKey() const { return FPrivKey; }
    // For the TLS layer: DER certificate and the unencrypted DER key (PKCS#8), in memory only.
    QByteArray CertificadoDER() const;
    QByteArray ChavePrivadaDER() const;

    QString CNPJ, RazaoSocial, Certificadora, NumSerie, SubjectName, IssuerName;
    TDateTime Validade;
    QByteArray CertAsDER; // Base64

    // The raw digest of the device from its start, signed with the private key when asked.
    // NomeDigest is the OpenSSL name; a digest the loaded providers lack raises Mensagem.
    QByteArray CalcHash(QIODevice& AStream, const char* NomeDigest, int NidEsperado, bool Assinar,
        const QString& MensagemNaoSuportado) const;

private:
    void LerFatos();

    X509* FCert = nullptr;
    EVP_PKEY* FPrivKey = nullptr;
};

// ASN.1 time digits ("YYMMDDHHMMSSZ" or "YYYYMMDDHHMMSSZ") as a moment; a two-digit year takes
// the current century.
TDateTime DFeDataDeASN1(const QByteArray& Texto);
// The CNPJ carried in certificate extension bytes (the ICP-Brasil identifier's value), or the
// responsible person's CPF when no CNPJ is there; empty when neither.
QString DFeCNPJDeExtensao(const QByteArray& DadosExtensao);
