/*
 * Reads an X.509 certificate, alone or from a PKCS#12 container, and derives from it the text
 * fields that the back-ends show and compare. LerPFX and LerX509 both begin with Limpar, set FCert
 * and then call LerFatos, which fills the fields. The object owns FCert and FPrivKey until Limpar
 * frees them. CalcHash digests a stream, or signs it with the private key that LerPFX left.
 */
#include "fiscal/nfce/FscDFeCertificado.h"

#include "fiscal/xml/dfeAuxiliar.h"
#include "platform/sys/Clock.h"

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pkcs12.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

namespace {

QString NomeX509(const X509_NAME* nome)
{
    BIO* bio = BIO_new(BIO_s_mem());
    X509_NAME_print_ex(bio, nome, 0, 0x20000);
    char* dados = nullptr;
    const long n = BIO_get_mem_data(bio, &dados);
    // The pointer refers to memory inside the BIO, so the text is copied before the BIO is freed.
    QString r = QString::fromUtf8(dados, n);
    BIO_free(bio);
    return r.replace(u'\n', u' ').trimmed();
}

} // namespace

// Works on the digits alone, so a trailing "Z" is dropped and the time is taken as written, with
// no zone conversion. Text that gives no valid date and time returns an empty TDateTime.
TDateTime DFeDataDeASN1(const QByteArray& Texto)
{
    QByteArray d;
    for (char c : Texto)
        if (c >= '0' && c <= '9')
            d += c;
    // Twelve digits mean a two-digit year. The century comes from the current year: in a year that
    // begins with 20, "20" goes in front and makes 14 digits.
    if (d.size() == 12) {
        int ano, mes, dia;
        DecodeDate(Date(), ano, mes, dia);
        d.prepend(QByteArray::number(ano).left(2));
    }
    if (d.size() < 14)
        return TDateTime();
    TDateTime data, hora;
    if (!TryEncodeDate(d.mid(0, 4).toInt(), d.mid(4, 2).toInt(), d.mid(6, 2).toInt(), data)
        || !TryEncodeTime(d.mid(8, 2).toInt(), d.mid(10, 2).toInt(), d.mid(12, 2).toInt(), 0, hora))
        return TDateTime();
    return TDateTime(data.Value() + hora.Value());
}

QString DFeCNPJDeExtensao(const QByteArray& DadosExtensao)
{
    static const QByteArray cnpj("\x01\x03\x03\xA0\x10", 5);
    static const QByteArray cpf("\x01\x03\x01\xA0\x34", 5);
    qsizetype p = DadosExtensao.indexOf(cnpj);
    if (p >= 0) {
        // Looks at the 16 bytes after the marker and keeps at most 14 characters. With the marker
        // at 20, bytes 25 to 40 are examined.
        const QString r = SomenteDigitos(QString::fromLatin1(DadosExtensao.mid(p + cnpj.size(), 16))).left(14);
        if (!r.isEmpty())
            return r;
    }
    p = DadosExtensao.indexOf(cpf);
    // Skips 10 bytes after the marker and takes the next 11: with the marker at 20, those are
    // bytes 35 to 45.
    if (p >= 0)
        return QString::fromLatin1(DadosExtensao.mid(p + cpf.size() + 10, 11));
    return {};
}

void TDFeCertificadoX509::Limpar()
{
    EVP_PKEY_free(FPrivKey);
    // The OpenSSL free functions accept null, so with the pointers reset Limpar can run again at
    // no risk of a second free.
    FPrivKey = nullptr;
    X509_free(FCert);
    FCert = nullptr;
    CNPJ.clear();
    RazaoSocial.clear();
    Certificadora.clear();
    NumSerie.clear();
    SubjectName.clear();
    IssuerName.clear();
    Validade = TDateTime();
    CertAsDER.clear();
}

bool TDFeCertificadoX509::LerPFX(const QByteArray& DadosPFX, const QByteArray& Senha)
{
    Limpar();
    BIO* bio = BIO_new_mem_buf(DadosPFX.constData(), int(DadosPFX.size()));
    PKCS12* p12 = d2i_PKCS12_bio(bio, nullptr);
    BIO_free(bio);
    if (!p12)
        return false;
    const QByteArray senha = Senha; // keeps the bytes alive and zero-terminated
    // On success the key and the certificate belong to this object and are freed by Limpar.
    const bool ok = PKCS12_parse(p12, senha.constData(), &FPrivKey, &FCert, nullptr) == 1;
    PKCS12_free(p12);
    // A container that opens but holds no certificate is refused too; Limpar then frees a key that
    // may have been read.
    if (!ok || !FCert) {
        Limpar();
        return false;
    }
    LerFatos();
    return true;
}

bool TDFeCertificadoX509::LerX509(const QByteArray& X509Base64)
{
    Limpar();
    const QByteArray der = QByteArray::fromBase64(X509Base64);
    // d2i_X509 advances the pointer it is given, so it gets a separate one and der keeps its
    // start.
    const unsigned char* p = reinterpret_cast<const unsigned char*>(der.constData());
    FCert = d2i_X509(nullptr, &p, long(der.size()));
    if (!FCert)
        return false;
    LerFatos();
    // Comes after LerFatos, which stores its own encoding: the caller's text is kept exactly as
    // given. No private key is set on this path.
    CertAsDER = X509Base64;
    return true;
}

QByteArray TDFeCertificadoX509::CertificadoDER() const
{
    if (!FCert)
        return {};
    unsigned char* buf = nullptr;
    // With a null buffer OpenSSL allocates one that must be freed here; a negative length marks
    // failure and gives an empty result.
    const int n = i2d_X509(FCert, &buf);
    QByteArray r(reinterpret_cast<const char*>(buf), n > 0 ? n : 0);
    OPENSSL_free(buf);
    return r;
}

QByteArray TDFeCertificadoX509::ChavePrivadaDER() const
{
    if (!FPrivKey)
        return {};
    unsigned char* buf = nullptr;
    const int n = i2d_PrivateKey(FPrivKey, &buf);
    QByteArray r(reinterpret_cast<const char*>(buf), n > 0 ? n : 0);
    // Overwrites OpenSSL's buffer with the private key before freeing it; the array returned is a
    // separate copy.
    OPENSSL_clear_free(buf, n > 0 ? size_t(n) : 0);
    return r;
}

// Needs a non-null FCert; both readers check it before they call.
void TDFeCertificadoX509::LerFatos()
{
    const ASN1_TIME* ate = X509_get0_notAfter(FCert);
    Validade
        = DFeDataDeASN1(QByteArray(reinterpret_cast<const char*>(ASN1_STRING_get0_data(ate)), ASN1_STRING_length(ate)));

    const ASN1_INTEGER* serie = X509_get0_serialNumber(FCert);
    // Two digits per byte, so a leading zero stays: bytes 0A 1B become "0A1B". TDFeCapicom
    // compares its configured serial with this form.
    NumSerie = QByteArray(reinterpret_cast<const char*>(ASN1_STRING_get0_data(serie)), ASN1_STRING_length(serie))
                   .toHex()
                   .toUpper();

    SubjectName = NomeX509(X509_get_subject_name(FCert));
    IssuerName = NomeX509(X509_get_issuer_name(FCert));
    RazaoSocial = DFeRazaoSocialDoSubject(SubjectName);
    Certificadora = DFeCertificadoraDoIssuer(IssuerName);

    CNPJ = DFeCNPJDoSubject(SubjectName);
    if (CNPJ.isEmpty()) {
        const QByteArray cnpjMarca("\x01\x03\x03\xA0\x10", 5);
        const QByteArray cpfMarca("\x01\x03\x01\xA0\x34", 5);
        // The marker is the outer loop, so the first one is sought in all extensions before the
        // second is tried at all.
        for (const QByteArray& marca : { cnpjMarca, cpfMarca }) {
            for (int i = 0; i < X509_get_ext_count(FCert); ++i) {
                const ASN1_OCTET_STRING* dados = X509_EXTENSION_get_data(X509_get_ext(FCert, i));
                const QByteArray bytes(
                    reinterpret_cast<const char*>(ASN1_STRING_get0_data(dados)), ASN1_STRING_length(dados));
                if (bytes.contains(marca)) {
                    CNPJ = DFeCNPJDeExtensao(bytes);
                    // Ends the search for this marker at the first extension that contains it; if
                    // that gave no text, the next marker follows.
                    break;
                }
            }
            if (!CNPJ.isEmpty())
                break;
        }
    }

    CertAsDER = CertificadoDER().toBase64();
}

QByteArray TDFeCertificadoX509::CalcHash(QIODevice& AStream, const char* NomeDigest, int NidEsperado, bool Assinar,
    const QString& MensagemNaoSuportado) const
{
    // Fetching through the providers refuses what the library cannot compute (MD2, MD4, SHA-0)
    // instead of handing back another algorithm's digest.
    EVP_MD* md = EVP_MD_fetch(nullptr, NomeDigest, nullptr);
    if (!md || EVP_MD_get_type(md) != NidEsperado) {
        EVP_MD_free(md);
        throw EFscDFeException(MensagemNaoSuportado);
    }
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    bool ok = Assinar ? EVP_DigestSignInit(ctx, nullptr, md, nullptr, FPrivKey) == 1
                      : EVP_DigestInit_ex(ctx, md, nullptr) == 1;
    // A seekable stream is hashed from its beginning, wherever it stood; a sequential one from its
    // current position.
    if (ok && AStream.isSequential() == false)
        AStream.seek(0);
    QByteArray bloco;
    while (ok) {
        // Reads in blocks to keep memory small: 70000 bytes arrive as 32768, 32768 and 4464, and
        // an empty block ends the loop.
        bloco = AStream.read(32768);
        if (bloco.isEmpty())
            break;
        ok = Assinar ? EVP_DigestSignUpdate(ctx, bloco.constData(), size_t(bloco.size())) == 1
                     : EVP_DigestUpdate(ctx, bloco.constData(), size_t(bloco.size())) == 1;
    }
    QByteArray r;
    if (ok) {
        if (Assinar) {
            size_t n = 0;
            // The first call, without a buffer, only asks for the largest size. The second writes
            // the signature and may set a smaller n, hence the second resize.
            ok = EVP_DigestSignFinal(ctx, nullptr, &n) == 1;
            r.resize(qsizetype(n));
            ok = ok && EVP_DigestSignFinal(ctx, reinterpret_cast<unsigned char*>(r.data()), &n) == 1;
            r.resize(qsizetype(n));
        } else {
            unsigned int n = 0;
            // Room for the longest digest, cut afterwards to the length really written, such as 20
            // bytes for SHA-1.
            r.resize(EVP_MAX_MD_SIZE);
            ok = EVP_DigestFinal_ex(ctx, reinterpret_cast<unsigned char*>(r.data()), &n) == 1;
            r.resize(qsizetype(n));
        }
    }
    EVP_MD_CTX_free(ctx);
    EVP_MD_free(md);
    // Checked after both frees, so the exception leaves no OpenSSL object behind.
    if (!ok)
        throw EFscDFeException(QStringLiteral("Erro ao calcular o Digest %1").arg(QString::fromLatin1(NomeDigest)));
    return r;
}
