#include "platform/comp/FscEAD.h"

#include "platform/sys/Exceptions.h"

#include <QCryptographicHash>
#include <QFile>
#include <memory>
#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>

namespace {

struct TLiberaPKey {
    void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};
struct TLiberaBio {
    void operator()(BIO* b) const { BIO_free(b); }
};
struct TLiberaCtx {
    void operator()(EVP_PKEY_CTX* c) const { EVP_PKEY_CTX_free(c); }
};

[[noreturn]] void Falha(const QString& texto)
{
    throw Exception(QStringLiteral("EAD: ") + texto);
}

// The EAD of an MD5 digest: the digest encrypted with the key handed over.
QString AssinaDigestoEAD(const TFscEADGetChave& ObtemChave, const QByteArray& Md5)
{
    QByteArray chave;
    if (ObtemChave)
        ObtemChave(chave);
    if (chave.trimmed().isEmpty())
        Falha(QStringLiteral("chave privada não informada"));

    std::unique_ptr<BIO, TLiberaBio> bio(BIO_new_mem_buf(chave.constData(), int(chave.size())));
    std::unique_ptr<EVP_PKEY, TLiberaPKey> pkey(
        bio ? PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr) : nullptr);
    // The key text is not needed any more; wipe it before anything can fail.
    chave.fill('\0');
    if (!pkey)
        Falha(QStringLiteral("chave privada inválida"));
    if (EVP_PKEY_get_base_id(pkey.get()) != EVP_PKEY_RSA || EVP_PKEY_get_bits(pkey.get()) != 1024)
        Falha(QStringLiteral("a chave privada deve ser RSA de 1024 bits"));

    std::unique_ptr<EVP_PKEY_CTX, TLiberaCtx> ctx(EVP_PKEY_CTX_new(pkey.get(), nullptr));
    size_t tamanho = 0;
    if (!ctx || EVP_PKEY_sign_init(ctx.get()) <= 0 || EVP_PKEY_CTX_set_rsa_padding(ctx.get(), RSA_PKCS1_PADDING) <= 0
        || EVP_PKEY_sign(ctx.get(), nullptr, &tamanho, reinterpret_cast<const unsigned char*>(Md5.constData()),
               size_t(Md5.size()))
            <= 0)
        Falha(QStringLiteral("não foi possível assinar"));
    QByteArray assinatura(qsizetype(tamanho), '\0');
    if (EVP_PKEY_sign(ctx.get(), reinterpret_cast<unsigned char*>(assinatura.data()), &tamanho,
            reinterpret_cast<const unsigned char*>(Md5.constData()), size_t(Md5.size()))
        <= 0)
        Falha(QStringLiteral("não foi possível assinar"));
    assinatura.truncate(qsizetype(tamanho));
    return QString::fromLatin1(assinatura.toHex());
}

} // namespace

TFscEAD::TFscEAD(TComponent* AOwner)
    : TFscComponent(AOwner)
{
}

QString TFscEAD::CalcularEAD(const QByteArray& Conteudo)
{
    return AssinaDigestoEAD(OnGetChavePrivada, QCryptographicHash::hash(Conteudo, QCryptographicHash::Md5));
}

QString TFscEAD::AssinarArquivoComEAD(const QString& Arquivo)
{
    // The file (tens of megabytes for a month's registers) is read once for its digest and the
    // EAD appended, not rewritten; an append that fails is cut back, so the file is left as it was.
    QFile entrada(Arquivo);
    if (!entrada.open(QIODevice::ReadOnly))
        Falha(QStringLiteral("não foi possível ler o arquivo %1").arg(Arquivo));
    const qint64 tamanho = entrada.size();
    QCryptographicHash md5(QCryptographicHash::Md5);
    if (!md5.addData(&entrada) || entrada.error() != QFileDevice::NoError)
        Falha(QStringLiteral("não foi possível ler o arquivo %1").arg(Arquivo));
    char ultimo = '\n';
    if (tamanho > 0 && (!entrada.seek(tamanho - 1) || !entrada.getChar(&ultimo)))
        Falha(QStringLiteral("não foi possível ler o arquivo %1").arg(Arquivo));
    entrada.close();
    QByteArray acrescimo = ultimo == '\n' ? QByteArray() : QByteArray("\r\n");
    md5.addData(acrescimo);
    const QString linha = QStringLiteral("EAD") + AssinaDigestoEAD(OnGetChavePrivada, md5.result());
    acrescimo += linha.toLatin1() + "\r\n";

    QFile saida(Arquivo);
    // A file changed since it was read is left alone: its digest would no longer match.
    if (!saida.open(QIODevice::WriteOnly | QIODevice::Append) || saida.size() != tamanho)
        Falha(QStringLiteral("não foi possível gravar o arquivo %1").arg(Arquivo));
    const bool gravou = saida.write(acrescimo) == acrescimo.size() && saida.flush();
    if (!gravou || saida.error() != QFileDevice::NoError) {
        saida.resize(tamanho);
        Falha(QStringLiteral("não foi possível gravar o arquivo %1").arg(Arquivo));
    }
    saida.close();
    return linha;
}

void TFscEAD::GeraChavePrivada(const QString& Arquivo)
{
    std::unique_ptr<EVP_PKEY, TLiberaPKey> pkey(EVP_RSA_gen(1024));
    std::unique_ptr<BIO, TLiberaBio> bio(BIO_new(BIO_s_mem()));
    if (!pkey || !bio
        || PEM_write_bio_PrivateKey_traditional(bio.get(), pkey.get(), nullptr, nullptr, 0, nullptr, nullptr) != 1)
        Falha(QStringLiteral("não foi possível gerar a chave privada"));
    char* dados = nullptr;
    const long tamanho = BIO_get_mem_data(bio.get(), &dados);
    QFile f(Arquivo);
    // Created with the owner's rights only, never readable by others even for a moment.
    if (!f.open(QIODevice::WriteOnly | QIODevice::NewOnly, QFile::ReadOwner | QFile::WriteOwner)
        || f.write(dados, tamanho) != tamanho || !f.flush())
        Falha(QStringLiteral("não foi possível gravar a chave privada em %1").arg(Arquivo));
}
