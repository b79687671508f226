/*
 * Keeps a PAF-ECF identification in one enciphered file and brings it back. Saving turns the
 * identification into compact JSON with Texto, seals it with Cifra and only then touches the disk;
 * opening goes the other way through Decifra and LeTexto and assigns FIdentPAF last. The helpers
 * refuse control characters in both directions, and two tables of member names drive the writing
 * as well as the reading of the parameters. The four layers are static and use no state of the
 * object, and the faults they find leave as EFscAAC.
 */
#include "platform/comp/FscAAC.h"

#include <QCryptographicHash>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <memory>
#include <openssl/evp.h>
#include <openssl/rand.h>

namespace {

// The mark opens the file and is also fed to the cipher as authenticated data, so Cifra and
// Decifra must use the same bytes. Changing it makes files already written unreadable.
const QByteArray kAacMarca = QByteArrayLiteral("AAC1");
// Twelve bytes is the nonce length OpenSSL assumes for GCM, which is why no call sets it. Another
// length would need its own control call on both sides.
constexpr int kAacNonce = 12;
// The full GCM tag. With the mark and the nonce it makes the smallest acceptable file 4 + 12 + 16
// = 32 bytes, one that holds an empty text.
constexpr int kAacTag = 16;
// Far beyond any identification; a bigger file is not one of ours.
constexpr qint64 kAacMaximo = 1 << 20;

// Lets a unique_ptr own the cipher context, so it is freed also when AacFalha throws halfway
// through Cifra or Decifra.
struct TAacLiberaCtx {
    void operator()(EVP_CIPHER_CTX* c) const { EVP_CIPHER_CTX_free(c); }
};

// Being noreturn, it lets callers go straight on after a failed check without a return of their
// own.
[[noreturn]] void AacFalha(const QString& texto)
{
    throw EFscAAC(QStringLiteral("AAC: ") + texto);
}

// The cipher key from the secret; the secret is wiped here, whatever happens next.
QByteArray AacChave(QByteArray& segredo)
{
    // Refused before hashing, because the hash of nothing is still a well-formed 32-byte key.
    // TFscAAC::Chave relies on this check when no handler is set.
    if (segredo.isEmpty())
        AacFalha(QStringLiteral("chave não informada"));
    // SHA-256 gives 32 bytes whatever the length of the secret, exactly the key size AES-256
    // takes.
    QByteArray chave = QCryptographicHash::hash(segredo, QCryptographicHash::Sha256);
    // The wipe has to follow the hash, which reads the same buffer.
    segredo.fill('\0');
    return chave;
}

// A view of the array's own bytes for OpenSSL, not a copy: the pointer holds only while the array
// lives and is not changed.
const unsigned char* AacU(const QByteArray& b)
{
    return reinterpret_cast<const unsigned char*>(b.constData());
}

// ---- The text: each field a JSON member of its name

void AacConfere(const QString& campo, const QString& valor)
{
    // A line break or another control character would print as lines of its own.
    for (const QChar c : valor)
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            AacFalha(QStringLiteral("texto inválido em %1").arg(campo));
}

// Both texts are checked before the object is built. The path in campo goes into the message, for
// example "Paf.PrincipalExe.MD5".
QJsonObject AacArquivo(const TFscECFArquivoPAF& a, const QString& campo)
{
    AacConfere(campo + QStringLiteral(".Nome"), a.Nome);
    AacConfere(campo + QStringLiteral(".MD5"), a.MD5);
    return { { QStringLiteral("Nome"), a.Nome }, { QStringLiteral("MD5"), a.MD5 } };
}

// A member of the kind asked, or undefined when left out; any other kind is refused.
QJsonValue AacMembro(
    const QJsonObject& o, const QString& membro, bool (QJsonValue::*tipo)() const, const QString& falha)
{
    // A missing member comes back undefined, while a JSON null is a present value of another kind
    // and is refused below.
    const QJsonValue v = o.value(membro);
    if (!v.isUndefined() && !(v.*tipo)())
        AacFalha(falha);
    // For an undefined value the callers' toString, toObject, toArray and toBool give an empty
    // text, group or list, or false, so a text with fewer members can still be read.
    return v;
}

// Applies the same control-character rule as the writing side, so a text made elsewhere cannot
// bring in what Texto would have refused.
QString AacTexto(const QJsonObject& o, const QString& membro, const QString& campo)
{
    const QString s = AacMembro(o, membro, &QJsonValue::isString, campo + QStringLiteral(" não é texto")).toString();
    AacConfere(campo, s);
    return s;
}

// A missing group becomes an empty object, and the texts then looked up in it come out empty as
// well.
QJsonObject AacObjeto(const QJsonObject& o, const QString& membro, const QString& campo)
{
    return AacMembro(o, membro, &QJsonValue::isObject, campo + QStringLiteral(" não é um grupo")).toObject();
}

// The message uses the member name alone, without a path, because the lists read through here sit
// at the root.
QJsonArray AacLista(const QJsonObject& o, const QString& membro)
{
    return AacMembro(o, membro, &QJsonValue::isArray, membro + QStringLiteral(" não é uma lista")).toArray();
}

bool AacSimNao(const QJsonObject& o, const QString& membro, const QString& campo)
{
    return AacMembro(o, membro, &QJsonValue::isBool, campo + QStringLiteral(" não é verdadeiro ou falso")).toBool();
}

// The texts and marks of the parameters with the names of their members.
struct TAacCampoTexto {
    // A member name paired with a pointer to the field it fills. AacParametros and AacLeParametros
    // walk the same pairs, so one entry serves both directions.
    const char* membro;
    QString TFscECFParametrosPAF::*campo;
};
struct TAacCampoMarca {
    const char* membro;
    bool TFscECFParametrosPAF::*campo;
};
// The names are part of the stored format. After a rename, a file written earlier would lack the
// new member and the field would read back empty without an error.
const TAacCampoTexto kAacTextos[] = {
    { "PerfilRequisitos", &TFscECFParametrosPAF::PerfilRequisitos },
    { "TipoFuncionamento", &TFscECFParametrosPAF::TipoFuncionamento },
    { "TipoDesenvolvimento", &TFscECFParametrosPAF::TipoDesenvolvimento },
    { "Integracao", &TFscECFParametrosPAF::Integracao },
};
// A mark that is missing from a file reads as false, so an entry added here does not stop older
// files from opening.
const TAacCampoMarca kAacMarcas[] = {
    { "PreVenda", &TFscECFParametrosPAF::PreVenda },
    { "DAVECF", &TFscECFParametrosPAF::DAVECF },
    { "DAVImpressoraNaoFiscal", &TFscECFParametrosPAF::DAVImpressoraNaoFiscal },
    { "DAVOS", &TFscECFParametrosPAF::DAVOS },
    { "IndiceTecnicoProducao", &TFscECFParametrosPAF::IndiceTecnicoProducao },
    { "PostoCombustiveis", &TFscECFParametrosPAF::PostoCombustiveis },
    { "RestauranteECF", &TFscECFParametrosPAF::RestauranteECF },
    { "RestauranteComum", &TFscECFParametrosPAF::RestauranteComum },
    { "FarmaciaManipulacao", &TFscECFParametrosPAF::FarmaciaManipulacao },
    { "OficinaConserto", &TFscECFParametrosPAF::OficinaConserto },
    { "TransportePassageiros", &TFscECFParametrosPAF::TransportePassageiros },
};

QJsonObject AacParametros(const TFscECFParametrosPAF& p)
{
    QJsonObject o;
    for (const TAacCampoTexto& c : kAacTextos) {
        const QString membro = QLatin1String(c.membro);
        // Checked before it is inserted, so a refused text ends the whole save while the file is
        // still untouched.
        AacConfere(QStringLiteral("Parametros.") + membro, p.*c.campo);
        o.insert(membro, p.*c.campo);
    }
    for (const TAacCampoMarca& c : kAacMarcas)
        o.insert(QLatin1String(c.membro), p.*c.campo);
    return o;
}

// Starts from a default set of parameters and overwrites the fields named in the two tables.
TFscECFParametrosPAF AacLeParametros(const QJsonObject& o)
{
    TFscECFParametrosPAF p;
    for (const TAacCampoTexto& c : kAacTextos)
        p.*c.campo = AacTexto(o, QLatin1String(c.membro), QStringLiteral("Parametros.") + c.membro);
    for (const TAacCampoMarca& c : kAacMarcas)
        p.*c.campo = AacSimNao(o, QLatin1String(c.membro), QStringLiteral("Parametros.") + c.membro);
    return p;
}

TFscECFArquivoPAF AacLeArquivo(const QJsonObject& o, const QString& campo)
{
    // Filled by position: the first text goes to Nome and the second to MD5. Both are texts, so
    // the compiler would not notice them swapped.
    return { AacTexto(o, QStringLiteral("Nome"), campo + QStringLiteral(".Nome")),
        AacTexto(o, QStringLiteral("MD5"), campo + QStringLiteral(".MD5")) };
}

} // namespace

TFscAAC::TFscAAC(TComponent* AOwner)
    : TFscComponent(AOwner)
{
}

// Accepts a null printer. Should a printer have several such children, the first one found is
// used.
TFscAAC* TFscAAC::Anexado(const TFscECF* Impressora)
{
    return Impressora ? Impressora->findChild<TFscAAC*>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
}

// With no handler set the secret stays empty, and AacChave then reports the missing key.
QByteArray TFscAAC::Chave() const
{
    QByteArray segredo;
    if (OnGetChave)
        OnGetChave(segredo);
    return segredo;
}

void TFscAAC::AbrirArquivo()
{
    QFile f(FNomeArquivo);
    if (!f.open(QIODevice::ReadOnly))
        AacFalha(QStringLiteral("não foi possível ler o arquivo %1").arg(FNomeArquivo));
    // Read no further than a file of ours can reach, whatever the name points at.
    const QByteArray conteudo = f.read(kAacMaximo + 1);
    // The identification is assigned only once reading, deciphering and parsing have succeeded. A
    // file above the limit of 1048576 bytes arrives here as 1048577 bytes, which is enough for
    // Decifra to refuse it by size.
    FIdentPAF = LeTexto(Decifra(conteudo, Chave()));
}

void TFscAAC::SalvarArquivo()
{
    // The content is ready before the file is opened, so a refused text or a missing key leaves
    // the existing file alone.
    const QByteArray conteudo = Cifra(Texto(FIdentPAF), Chave());
    // QSaveFile writes to a temporary file and puts it in place at commit. When a write falls
    // short, commit is not reached and the old file remains.
    QSaveFile f(FNomeArquivo);
    if (!f.open(QIODevice::WriteOnly) || f.write(conteudo) != conteudo.size() || !f.commit())
        AacFalha(QStringLiteral("não foi possível gravar o arquivo %1").arg(FNomeArquivo));
}

// Chave is taken by value so that AacChave has a copy to wipe. A text of 100 bytes gives a file of
// 4 + 12 + 100 + 16 = 132 bytes.
QByteArray TFscAAC::Cifra(const QByteArray& Texto, QByteArray Chave)
{
    const QByteArray chave = AacChave(Chave);
    QByteArray nonce(kAacNonce, '\0');
    // A fresh random nonce for each call: GCM loses its protection when one key is used twice with
    // the same nonce.
    if (RAND_bytes(reinterpret_cast<unsigned char*>(nonce.data()), kAacNonce) != 1)
        AacFalha(QStringLiteral("não foi possível cifrar"));
    std::unique_ptr<EVP_CIPHER_CTX, TAacLiberaCtx> ctx(EVP_CIPHER_CTX_new());
    // GCM output is as long as its input; the 16 spare bytes are room for a block and are cut off
    // below.
    QByteArray cifrado(Texto.size() + 16, '\0');
    QByteArray tag(kAacTag, '\0');
    int n = 0, fim = 0;
    // The order is fixed by GCM: key and nonce, then the mark with a null output, which makes it
    // authenticated but not enciphered, then the text, the final step, and only then the tag. The
    // first n is overwritten by the text call.
    if (!ctx || EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, AacU(chave), AacU(nonce)) != 1
        || EVP_EncryptUpdate(ctx.get(), nullptr, &n, AacU(kAacMarca), int(kAacMarca.size())) != 1
        || EVP_EncryptUpdate(
               ctx.get(), reinterpret_cast<unsigned char*>(cifrado.data()), &n, AacU(Texto), int(Texto.size()))
            != 1
        || EVP_EncryptFinal_ex(ctx.get(), reinterpret_cast<unsigned char*>(cifrado.data()) + n, &fim) != 1
        || EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, kAacTag, tag.data()) != 1)
        AacFalha(QStringLiteral("não foi possível cifrar"));
    cifrado.truncate(n + fim);
    return kAacMarca + nonce + cifrado + tag;
}

// Undoes Cifra and gives back the text only when the tag matches both the mark and the enciphered
// bytes.
QByteArray TFscAAC::Decifra(const QByteArray& Arquivo, QByteArray Chave)
{
    const QByteArray chave = AacChave(Chave);
    // The lower bound keeps the length computed below from going negative; the upper one also
    // keeps it well within the int OpenSSL takes.
    if (!Arquivo.startsWith(kAacMarca) || Arquivo.size() < kAacMarca.size() + kAacNonce + kAacTag
        || Arquivo.size() > kAacMaximo)
        AacFalha(QStringLiteral("o arquivo não é um arquivo AAC"));
    // In a file of 132 bytes the nonce is at 4 to 15, the enciphered text at 16 to 115 and the tag
    // in the last 16.
    const QByteArray nonce = Arquivo.mid(kAacMarca.size(), kAacNonce);
    const QByteArray cifrado
        = Arquivo.mid(kAacMarca.size() + kAacNonce, Arquivo.size() - kAacMarca.size() - kAacNonce - kAacTag);
    QByteArray tag = Arquivo.right(kAacTag);
    std::unique_ptr<EVP_CIPHER_CTX, TAacLiberaCtx> ctx(EVP_CIPHER_CTX_new());
    QByteArray texto(cifrado.size() + 16, '\0');
    int n = 0, fim = 0;
    // Mirrors the steps of Cifra. The tag must be handed over before the final call, since that is
    // the call that compares it.
    if (!ctx || EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, AacU(chave), AacU(nonce)) != 1
        || EVP_DecryptUpdate(ctx.get(), nullptr, &n, AacU(kAacMarca), int(kAacMarca.size())) != 1
        || EVP_DecryptUpdate(
               ctx.get(), reinterpret_cast<unsigned char*>(texto.data()), &n, AacU(cifrado), int(cifrado.size()))
            != 1
        || EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, kAacTag, tag.data()) != 1)
        AacFalha(QStringLiteral("não foi possível decifrar o arquivo"));
    // Nothing of a text whose tag does not match is used.
    if (EVP_DecryptFinal_ex(ctx.get(), reinterpret_cast<unsigned char*>(texto.data()) + n, &fim) != 1)
        AacFalha(QStringLiteral("chave incorreta ou arquivo alterado"));
    texto.truncate(n + fim);
    return texto;
}

// Builds the whole JSON text or throws at the first field with a control character; LeTexto reads
// the same member names back.
QByteArray TFscAAC::Texto(const TFscECFIdentificacaoPAF& Identificacao)
{
    const TFscECFIdentificacaoPAF& i = Identificacao;
    // Checks a value and hands it on, so the check can stand inside the initialiser lists below.
    const auto texto = [](const QString& campo, const QString& valor) {
        AacConfere(campo, valor);
        return valor;
    };
    QJsonObject empresa {
        { QStringLiteral("RazaoSocial"), texto(QStringLiteral("Empresa.RazaoSocial"), i.Empresa.RazaoSocial) },
        { QStringLiteral("CNPJ"), texto(QStringLiteral("Empresa.CNPJ"), i.Empresa.CNPJ) },
        { QStringLiteral("Endereco"), texto(QStringLiteral("Empresa.Endereco"), i.Empresa.Endereco) },
        { QStringLiteral("Cidade"), texto(QStringLiteral("Empresa.Cidade"), i.Empresa.Cidade) },
        { QStringLiteral("UF"), texto(QStringLiteral("Empresa.UF"), i.Empresa.UF) },
        { QStringLiteral("CEP"), texto(QStringLiteral("Empresa.CEP"), i.Empresa.CEP) },
        { QStringLiteral("Telefone"), texto(QStringLiteral("Empresa.Telefone"), i.Empresa.Telefone) },
        { QStringLiteral("Contato"), texto(QStringLiteral("Empresa.Contato"), i.Empresa.Contato) },
        { QStringLiteral("Email"), texto(QStringLiteral("Empresa.Email"), i.Empresa.Email) },
    };
    QJsonObject paf { { QStringLiteral("Nome"), texto(QStringLiteral("Paf.Nome"), i.Paf.Nome) },
        { QStringLiteral("Versao"), texto(QStringLiteral("Paf.Versao"), i.Paf.Versao) },
        { QStringLiteral("PrincipalExe"), AacArquivo(i.Paf.PrincipalExe, QStringLiteral("Paf.PrincipalExe")) } };
    // The two lists are written even when empty, as empty arrays, unlike the parameters.
    QJsonArray outros;
    for (const TFscECFArquivoPAF& a : i.OutrosArquivos)
        outros.append(AacArquivo(a, QStringLiteral("OutrosArquivos")));
    QJsonArray ecfs;
    for (const QString& s : i.ECFsAutorizados)
        ecfs.append(texto(QStringLiteral("ECFsAutorizados"), s));
    QJsonObject raiz { { QStringLiteral("NumeroLaudo"), texto(QStringLiteral("NumeroLaudo"), i.NumeroLaudo) },
        { QStringLiteral("VersaoER"), texto(QStringLiteral("VersaoER"), i.VersaoER) },
        { QStringLiteral("Empresa"), empresa }, { QStringLiteral("Paf"), paf },
        { QStringLiteral("ArquivoListaAutenticados"),
            AacArquivo(i.ArquivoListaAutenticados, QStringLiteral("ArquivoListaAutenticados")) },
        { QStringLiteral("OutrosArquivos"), outros }, { QStringLiteral("ECFsAutorizados"), ecfs } };
    // Left out when none were declared, so such a text stays as it was before parameters existed.
    if (i.Parametros)
        raiz.insert(QStringLiteral("Parametros"), AacParametros(*i.Parametros));
    return QJsonDocument(raiz).toJson(QJsonDocument::Compact);
}

TFscECFIdentificacaoPAF TFscAAC::LeTexto(const QByteArray& Texto)
{
    QJsonParseError erro;
    const QJsonDocument doc = QJsonDocument::fromJson(Texto, &erro);
    // Valid JSON is not enough: a text whose top level is an array is refused too.
    if (erro.error != QJsonParseError::NoError || !doc.isObject())
        AacFalha(QStringLiteral("o conteúdo não é uma identificação do PAF-ECF"));
    const QJsonObject raiz = doc.object();
    TFscECFIdentificacaoPAF i;
    i.NumeroLaudo = AacTexto(raiz, QStringLiteral("NumeroLaudo"), QStringLiteral("NumeroLaudo"));
    i.VersaoER = AacTexto(raiz, QStringLiteral("VersaoER"), QStringLiteral("VersaoER"));
    const QJsonObject e = AacObjeto(raiz, QStringLiteral("Empresa"), QStringLiteral("Empresa"));
    // Reads one text of the company group and derives the path for the message from the same name.
    const auto empresa
        = [&e](const char* membro) { return AacTexto(e, QLatin1String(membro), QStringLiteral("Empresa.") + membro); };
    // Filled by position, so the order here must be the order of the fields in the company
    // structure. They are all texts, and a swap would compile.
    i.Empresa = { empresa("RazaoSocial"), empresa("CNPJ"), empresa("Endereco"), empresa("Cidade"), empresa("UF"),
        empresa("CEP"), empresa("Telefone"), empresa("Contato"), empresa("Email") };
    const QJsonObject p = AacObjeto(raiz, QStringLiteral("Paf"), QStringLiteral("Paf"));
    i.Paf.Nome = AacTexto(p, QStringLiteral("Nome"), QStringLiteral("Paf.Nome"));
    i.Paf.Versao = AacTexto(p, QStringLiteral("Versao"), QStringLiteral("Paf.Versao"));
    i.Paf.PrincipalExe = AacLeArquivo(AacObjeto(p, QStringLiteral("PrincipalExe"), QStringLiteral("Paf.PrincipalExe")),
        QStringLiteral("Paf.PrincipalExe"));
    const QString lista = QStringLiteral("ArquivoListaAutenticados");
    i.ArquivoListaAutenticados = AacLeArquivo(AacObjeto(raiz, lista, lista), lista);
    // A missing list gives no turns of the loop and leaves the field empty. One entry of another
    // kind refuses the whole text.
    for (const QJsonValue v : AacLista(raiz, QStringLiteral("OutrosArquivos"))) {
        if (!v.isObject())
            AacFalha(QStringLiteral("OutrosArquivos não é uma lista de arquivos"));
        i.OutrosArquivos << AacLeArquivo(v.toObject(), QStringLiteral("OutrosArquivos"));
    }
    for (const QJsonValue v : AacLista(raiz, QStringLiteral("ECFsAutorizados"))) {
        if (!v.isString())
            AacFalha(QStringLiteral("ECFsAutorizados não é uma lista de textos"));
        AacConfere(QStringLiteral("ECFsAutorizados"), v.toString());
        i.ECFsAutorizados << v.toString();
    }
    // Asks for presence, not content: an absent member leaves the parameters unset, while an empty
    // group sets them with empty texts and false marks.
    if (raiz.contains(QStringLiteral("Parametros")))
        i.Parametros = AacLeParametros(AacObjeto(raiz, QStringLiteral("Parametros"), QStringLiteral("Parametros")));
    return i;
}
