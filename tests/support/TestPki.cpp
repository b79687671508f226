/*
 * Generates RSA keys and certificates in memory with OpenSSL and returns each as PEM, DER and
 * PKCS#12, with the PEM certificate and the PKCS#12 also written to disk. The constructor makes
 * two self-signed CAs first, because the other certificates are signed with the key of one or the
 * other. Emitir does the whole issue and also gives back the live OpenSSL handles, which the
 * constructor releases through Liberar when no further signature needs them. A failed check in
 * Exigir throws, and the exception leaves through Instancia.
 */
#include "tests/support/TestPki.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <memory>
#include <openssl/asn1.h>
#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/pkcs12.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <stdexcept>

namespace {

// Plain pointers with no destructor: whoever receives them from Emitir owns them and must call
// Liberar once.
struct TEmissor {
    X509* cert = nullptr;
    EVP_PKEY* chave = nullptr;
};

// The constructor fills this with designated initializers, which C++ accepts only in declaration
// order, so moving a member breaks those calls.
struct TPedidoCert {
    QByteArray cn {};
    QByteArray serie {}; // hexadecimal
    QByteArray san {}; // OpenSSL configuration text ("IP:127.0.0.1"), optional
    QByteArray cnpjExtensao {}; // value of the ICP-Brasil CNPJ identifier, optional
    bool ca = false;
    bool servidor = false;
    // Validity: "YYMMDDHHMMSSZ" texts; empty notBefore means a day ago.
    QByteArray naoAntes {};
    // Two-digit years below 50 mean 20xx, so this is the end of 30 June 2035.
    QByteArray naoDepois = "350630235959Z";
};

void Exigir(bool ok, const char* passo)
{
    if (!ok)
        throw std::runtime_error(std::string("test PKI: ") + passo);
}

// Takes ownership of the BIO. The bytes are copied before the free because the pointer leads into
// the BIO's own buffer.
QByteArray BioParaBytes(BIO* bio)
{
    char* dados = nullptr;
    const long n = BIO_get_mem_data(bio, &dados);
    QByteArray r(dados, int(n));
    BIO_free(bio);
    return r;
}

// Builds the extension from OpenSSL's configuration syntax. The context supplies the subject
// certificate, whose public key must already be set when the value is "hash". X509_add_ext stores
// a copy, hence the free here.
void AdicionarExt(X509* x, X509* emissor, int nid, const char* valor)
{
    X509V3_CTX ctx;
    X509V3_set_ctx(&ctx, emissor, x, nullptr, nullptr, 0);
    X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, valor);
    Exigir(ext, valor);
    X509_add_ext(x, ext, -1);
    X509_EXTENSION_free(ext);
}

// A null emissor makes the certificate self-signed. The handles in saida are overwritten without
// being freed, so a reused one must go through Liberar first.
TTestCertificado Emitir(const TPedidoCert& p, const TEmissor* emissor, TEmissor& saida, const QByteArray& senha,
    const QString& pasta, const QString& nomeArquivo)
{
    EVP_PKEY* chave = EVP_RSA_gen(2048);
    Exigir(chave, "RSA key");
    X509* x = X509_new();
    // The field counts from zero: 2 means version 3, the one that allows extensions.
    X509_set_version(x, 2);
    BIGNUM* bn = nullptr;
    // The serial is read as hexadecimal: "1001" becomes 4097. BN_hex2bn allocates the number
    // because bn is null.
    BN_hex2bn(&bn, p.serie.constData());
    BN_to_ASN1_INTEGER(bn, X509_get_serialNumber(x));
    BN_free(bn);
    if (p.naoAntes.isEmpty())
        X509_gmtime_adj(X509_getm_notBefore(x), -86400);
    else
        ASN1_TIME_set_string(X509_getm_notBefore(x), p.naoAntes.constData());
    Exigir(ASN1_TIME_set_string(X509_getm_notAfter(x), p.naoDepois.constData()) == 1, "notAfter");
    X509_set_pubkey(x, chave);

    X509_NAME* nome = X509_get_subject_name(x);
    X509_NAME_add_entry_by_txt(nome, "C", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("BR"), -1, -1, 0);
    X509_NAME_add_entry_by_txt(
        nome, "O", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("ICP-Brasil"), -1, -1, 0);
    X509_NAME_add_entry_by_txt(
        nome, "CN", MBSTRING_UTF8, reinterpret_cast<const unsigned char*>(p.cn.constData()), -1, -1, 0);
    X509* emissorCert = emissor ? emissor->cert : x;
    // Must follow the subject entries: for a CA the issuer is x itself, and the name is copied as
    // it stands now.
    X509_set_issuer_name(x, X509_get_subject_name(emissorCert));

    if (p.ca) {
        AdicionarExt(x, emissorCert, NID_basic_constraints, "critical,CA:TRUE");
        AdicionarExt(x, emissorCert, NID_key_usage, "critical,keyCertSign,cRLSign");
    } else {
        AdicionarExt(x, emissorCert, NID_basic_constraints, "critical,CA:FALSE");
        AdicionarExt(x, emissorCert, NID_key_usage, "critical,digitalSignature,keyEncipherment,nonRepudiation");
        AdicionarExt(x, emissorCert, NID_ext_key_usage, p.servidor ? "serverAuth" : "clientAuth,emailProtection");
    }
    AdicionarExt(x, emissorCert, NID_subject_key_identifier, "hash");

    // Both kinds of alternative name are gathered in one list, because a certificate may carry
    // this extension only once.
    GENERAL_NAMES* nomes = nullptr;
    if (!p.san.isEmpty()) {
        X509V3_CTX ctx;
        X509V3_set_ctx(&ctx, emissorCert, x, nullptr, nullptr, 0);
        X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, NID_subject_alt_name, p.san.constData());
        Exigir(ext, "SAN");
        nomes = static_cast<GENERAL_NAMES*>(X509V3_EXT_d2i(ext));
        X509_EXTENSION_free(ext);
    }
    if (!p.cnpjExtensao.isEmpty()) {
        if (!nomes)
            nomes = sk_GENERAL_NAME_new_null();
        // As in real e-CNPJ certificates: an OCTET STRING of 14 digits, 16 bytes in all.
        ASN1_OCTET_STRING* os = ASN1_OCTET_STRING_new();
        ASN1_OCTET_STRING_set(
            os, reinterpret_cast<const unsigned char*>(p.cnpjExtensao.constData()), int(p.cnpjExtensao.size()));
        ASN1_TYPE* valor = ASN1_TYPE_new();
        // Ownership moves up at each step: os into valor, valor into g, g into the list.
        // GENERAL_NAMES_free then releases them all, so none is freed separately.
        ASN1_TYPE_set(valor, V_ASN1_OCTET_STRING, os);
        GENERAL_NAME* g = GENERAL_NAME_new();
        Exigir(GENERAL_NAME_set0_othername(g, OBJ_txt2obj("2.16.76.1.3.3", 1), valor) == 1, "otherName");
        sk_GENERAL_NAME_push(nomes, g);
    }
    if (nomes) {
        X509_add1_ext_i2d(x, NID_subject_alt_name, nomes, 0, X509V3_ADD_DEFAULT);
        GENERAL_NAMES_free(nomes);
    }
    // Signing comes last since the signature covers all the fields and extensions set above; a
    // later change would invalidate it.
    Exigir(X509_sign(x, emissor ? emissor->chave : chave, EVP_sha256()) > 0, "sign");

    TTestCertificado r;
    r.Serie = QString::fromLatin1(p.serie).toUpper();
    BIO* b = BIO_new(BIO_s_mem());
    PEM_write_bio_X509(b, x);
    r.CertPEM = BioParaBytes(b);
    b = BIO_new(BIO_s_mem());
    i2d_X509_bio(b, x);
    r.CertDER = BioParaBytes(b);
    b = BIO_new(BIO_s_mem());
    PEM_write_bio_PrivateKey(b, chave, nullptr, nullptr, 0, nullptr, nullptr);
    r.ChavePEM = BioParaBytes(b);

    // The null after x means no CA chain goes into the file, only the key and its own certificate.
    PKCS12* p12 = PKCS12_create(
        senha.constData(), p.cn.constData(), chave, x, nullptr, NID_aes_256_cbc, NID_aes_256_cbc, 2048, 2048, 0);
    Exigir(p12, "PKCS#12");
    b = BIO_new(BIO_s_mem());
    i2d_PKCS12_bio(b, p12);
    r.Pfx = BioParaBytes(b);
    PKCS12_free(p12);

    r.ArquivoPfx = pasta + u'/' + nomeArquivo + QStringLiteral(".pfx");
    r.ArquivoCertPEM = pasta + u'/' + nomeArquivo + QStringLiteral(".pem");
    for (const auto& [arquivo, dados] :
        { std::pair { r.ArquivoPfx, r.Pfx }, std::pair { r.ArquivoCertPEM, r.CertPEM } }) {
        QFile f(arquivo);
        Exigir(f.open(QIODevice::WriteOnly) && f.write(dados) == dados.size(), "write");
    }

    saida.cert = x;
    saida.chave = chave;
    return r;
}

void Liberar(TEmissor& e)
{
    X509_free(e.cert);
    EVP_PKEY_free(e.chave);
}

} // namespace

const TTestPki& TTestPki::Instancia()
{
    static const TTestPki pki;
    return pki;
}

TTestPki::TTestPki()
{
    // Static because an automatic QTemporaryDir would delete the files when the constructor
    // returns.
    static QTemporaryDir dir;
    Pasta = dir.path();

    TEmissor ca, outraCa, tmp;
    CA = Emitir({ .cn = "AC TIVENCO TESTE RFB v5", .serie = "01", .ca = true }, nullptr, ca, Senha, Pasta, "ca");
    // Only the handles in outraCa are used afterwards; the returned copies are dropped.
    Emitir({ .cn = "AC DESCONHECIDA", .serie = "02", .ca = true }, nullptr, outraCa, Senha, Pasta, "outra-ca");

    // Nothing is signed by these certificates, so their handles are freed at once and tmp can
    // serve the next call.
    auto emitir = [&](const TPedidoCert& p, const TEmissor& emissor, const char* nome) {
        TTestCertificado c = Emitir(p, &emissor, tmp, Senha, Pasta, nome);
        Liberar(tmp);
        return c;
    };
    Servidor127 = emitir({ .cn = "127.0.0.1", .serie = "1001", .san = "IP:127.0.0.1", .servidor = true }, ca, "srv127");
    ServidorOutroNome
        = emitir({ .cn = "outro.exemplo.test", .serie = "1002", .san = "DNS:outro.exemplo.test", .servidor = true }, ca,
            "srvoutro");
    // Same CN and address as Servidor127, leaving the issuer as the difference that matters.
    ServidorOutraCA = emitir(
        { .cn = "127.0.0.1", .serie = "1003", .san = "IP:127.0.0.1", .servidor = true }, outraCa, "srvoutraca");
    ECNPJ = emitir({ .cn = "EMPRESA TESTE:12345678000195", .serie = "1A2B3C4D5E6F", .cnpjExtensao = "12345678000195" },
        ca, "ecnpj");
    SoExtensao
        = emitir({ .cn = "EMPRESA SO EXTENSAO", .serie = "2B3C", .cnpjExtensao = "11222333000181" }, ca, "soext");
    OutraEmpresa = emitir(
        { .cn = "OUTRA EMPRESA:11222333000181", .serie = "3C4D", .cnpjExtensao = "11222333000181" }, ca, "outra");
    // Same name and CNPJ as ECNPJ, valid from 1 January 2020 to 1 January 2021. The start is
    // explicit because the default, a day ago, would fall after the end.
    Vencido = emitir({ .cn = "EMPRESA TESTE:12345678000195",
                         .serie = "4D5E",
                         .cnpjExtensao = "12345678000195",
                         .naoAntes = "200101000000Z",
                         .naoDepois = "210101000000Z" },
        ca, "vencido");
    Liberar(ca);
    Liberar(outraCa);
}
