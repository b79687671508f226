#pragma once
// A small PKI made at test time with the OpenSSL API (no private key is ever committed): a test
// CA, two server certificates, e-CNPJ client certificates and their PKCS#12 files (AES, with a
// password), written into a temporary folder that lives as long as the test program.

#include <QByteArray>
#include <QString>

struct TTestCertificado {
    QByteArray CertPEM;
    QByteArray CertDER;
    QByteArray ChavePEM; // unencrypted, for the in-test server only
    QByteArray Pfx; // PKCS#12 with the PKI's password
    QString ArquivoPfx;
    QString ArquivoCertPEM;
    QString Serie; // upper-case hexadecimal, as written in the certificate
};

class TTestPki {
public:
    static const TTestPki& Instancia();

    QString Pasta;
    QByteArray Senha = "senha-teste";
    TTestCertificado CA;
    TTestCertificado Servidor127; // 127.0.0.1 in the subject alternative name
    TTestCertificado ServidorOutroNome; // another host name only
    TTestCertificado ServidorOutraCA; // 127.0.0.1, signed by a CA nobody trusts
    TTestCertificado ECNPJ; // CN "EMPRESA TESTE:12345678000195" + the CNPJ identifier
    TTestCertificado SoExtensao; // CNPJ only in the identifier
    TTestCertificado OutraEmpresa; // another company's CNPJ root
    TTestCertificado Vencido; // expired

private:
    TTestPki();
};
