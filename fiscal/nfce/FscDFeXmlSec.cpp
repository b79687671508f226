/*
 * Signs XML, verifies signatures and validates against schemas with libxml2 and xmlsec. Each of
 * the three entry points first calls Inicializar, which sets the libraries up once, then parses
 * its input through Interpretar and works on the resulting tree. Assinar and Verificar share
 * NoAssinatura to find the signature element. The private key and the parsed schemas are kept
 * between calls in globals, which TFinalizador releases at exit before it shuts the libraries
 * down. While gRestrito is set, the entity loader installed here refuses every external load.
 */
#include "fiscal/nfce/FscDFeXmlSec.h"

#include "fiscal/nfce/FscDFeUtil.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <atomic>
#include <libxml/parser.h>
#include <libxml/parserInternals.h>
#include <libxml/tree.h>
#include <libxml/xmlsave.h>
#include <libxml/xmlschemas.h>
#include <libxslt/security.h>
#include <libxslt/xslt.h>
#include <map>
#include <memory>
#include <utility>
#include <xmlsec/crypto.h>
#include <xmlsec/errors.h>
#include <xmlsec/xmldsig.h>
#include <xmlsec/xmlsec.h>
#include <xmlsec/xmltree.h>

namespace {

bool gIniciado = false;
xmlExternalEntityLoader gCarregadorPadrao = nullptr;
// Set while a fiscal document is parsed, signed or checked: it may pull in nothing at all.
// Other readers of the process (our own schema files) keep libxml2's no-network loader.
bool gRestrito = false;
// Grows with each refused load and is never reset; a caller compares two readings to see whether
// an operation was refused something.
std::atomic<int> gRecusas { 0 };

// The key read from the last PKCS#12 is kept (in memory only) until the certificate is unloaded:
// opening the PKCS#12 costs more than the signature itself.
struct TChaveGuardada {
    // SHA-256 over the PKCS#12 bytes, the password length and the password, so a change of either
    // certificate or password misses the kept key. The password itself is not stored.
    QByteArray impressao;
    xmlSecKeyPtr chave = nullptr;
    void Limpar()
    {
        if (chave)
            xmlSecKeyDestroy(chave);
        chave = nullptr;
        impressao.clear();
    }
} gChave;

// The kept key itself: the signing context only borrows it.
xmlSecKeyPtr ChaveDoPFX(const QByteArray& DadosPFX, const QByteArray& Senha)
{
    QCryptographicHash h(QCryptographicHash::Sha256);
    h.addData(DadosPFX);
    h.addData(QByteArray::number(Senha.size()));
    h.addData(Senha);
    const QByteArray impressao = h.result();
    if (gChave.chave && gChave.impressao == impressao)
        return gChave.chave;
    // The old key goes before the new one is loaded, so a failed load leaves nothing kept and the
    // next call tries again.
    gChave.Limpar();
    const QByteArray senha = Senha; // zero-terminated copy
    xmlSecKeyPtr chave = xmlSecCryptoAppKeyLoadMemory(reinterpret_cast<const xmlSecByte*>(DadosPFX.constData()),
        static_cast<xmlSecSize>(DadosPFX.size()), xmlSecKeyDataFormatPkcs12, senha.constData(), nullptr, nullptr);
    if (!chave)
        return nullptr;
    gChave.chave = chave;
    gChave.impressao = impressao;
    return chave;
}

xmlParserInputPtr CarregadorSeguro(const char* URL, const char* ID, xmlParserCtxtPtr ctxt)
{
    if (!gRestrito && gCarregadorPadrao)
        return gCarregadorPadrao(URL, ID, ctxt);
    // Returning null makes libxml2 treat the entity as not loadable.
    ++gRecusas;
    return nullptr;
}

// Installed during parsing so that libxml2 does not print its messages; the caller learns of a
// failure from the null document.
void SemSaidaDeErro(void*, xmlErrorPtr) { }

// Holds gRestrito for a scope. The flag is a plain bool, so these guards must not be nested: the
// inner one would lift the restriction for the rest of the outer scope.
struct TRestrito {
    TRestrito() { gRestrito = true; }
    ~TRestrito() { gRestrito = false; }
};

// Parsed schemas kept for the run: parsing the NF-e schema costs far more than a validation.
// A file changed on disk (time or size) is parsed again.
struct TSchemaGuardado {
    QDateTime modificado;
    qint64 tamanho = 0;
    xmlDocPtr doc = nullptr;
    xmlSchemaPtr schema = nullptr;
};
std::map<QString, TSchemaGuardado> gSchemas;

void LiberarSchema(TSchemaGuardado& s)
{
    // The schema goes first because it points into the nodes of its document.
    if (s.schema)
        xmlSchemaFree(s.schema);
    if (s.doc)
        xmlFreeDoc(s.doc);
    s = {};
}

// Its one instance is created inside Inicializar, after the globals of this file, so it is
// destroyed before them and can still use the map and the key. Keys and schemas must be freed
// while the libraries are still up.
struct TFinalizador {
    ~TFinalizador()
    {
        if (!gIniciado)
            return;
        for (auto& [arquivo, s] : gSchemas)
            LiberarSchema(s);
        gSchemas.clear();
        gChave.Limpar();
        xmlSecCryptoShutdown();
        xmlSecCryptoAppShutdown();
        xmlSecShutdown();
        xsltCleanupGlobals();
        xmlCleanupParser();
    }
};

// Parses without network, DTD loading or entity substitution.
xmlDocPtr Interpretar(const QByteArray& xml)
{
    TRestrito restrito;
    xmlSetStructuredErrorFunc(nullptr, SemSaidaDeErro);
    // Without a recovery option, malformed input gives null instead of a partial tree.
    xmlDocPtr doc = xmlReadMemory(xml.constData(), int(xml.size()), nullptr, nullptr, XML_PARSE_NONET);
    xmlSetStructuredErrorFunc(nullptr, nullptr);
    return doc;
}

struct TDocumento {
    xmlDocPtr doc = nullptr;
    ~TDocumento() { xmlFreeDoc(doc); }
};

// Owns the signature context, and the key in it unless chaveEmprestada is set.
struct TContexto {
    xmlSecDSigCtxPtr ctx = nullptr;
    bool chaveEmprestada = false;
    ~TContexto()
    {
        // xmlSecDSigCtxDestroy also destroys signKey; detaching it first keeps the key in gChave
        // alive for the next signature.
        if (ctx && chaveEmprestada)
            ctx->signKey = nullptr;
        if (ctx)
            xmlSecDSigCtxDestroy(ctx);
    }
};

QString SemPrefixo(const QString& nome)
{
    const qsizetype p = nome.indexOf(u':');
    return p < 0 ? nome : nome.mid(p + 1);
}

// Compares the local name, without prefix. An empty ns accepts every namespace, and a null node
// simply does not match, so search results can be passed in unchecked.
bool Confere(xmlNodePtr no, const QByteArray& nome, const QByteArray& ns)
{
    if (!no || no->type != XML_ELEMENT_NODE || nome != reinterpret_cast<const char*>(no->name))
        return false;
    if (ns.isEmpty())
        return true;
    return no->ns && no->ns->href && ns == reinterpret_cast<const char*>(no->ns->href);
}

// Depth-first in document order. The loop also follows the siblings after the starting node, so
// the search is not confined to that node's subtree.
xmlNodePtr Procurar(xmlNodePtr no, const QByteArray& nome, const QByteArray& ns)
{
    for (; no; no = no->next) {
        if (Confere(no, nome, ns))
            return no;
        if (xmlNodePtr r = Procurar(no->children, nome, ns))
            return r;
    }
    return nullptr;
}

xmlNodePtr UltimoFilho(xmlNodePtr no)
{
    return no ? xmlLastElementChild(no) : nullptr;
}

xmlNodePtr NoAssinatura(
    xmlDocPtr doc, const QString& SignatureNode, const QString& infElement, const QString& SelectionNamespaces)
{
    xmlNodePtr raiz = xmlDocGetRootElement(doc);
    if (!raiz)
        throw EFscDFeException(QStringLiteral("Erro: Falha ao localizar o nó Raiz"));

    const QByteArray nome = SignatureNode.isEmpty() ? QByteArray(reinterpret_cast<const char*>(xmlSecNodeSignature))
                                                    : SemPrefixo(SignatureNode).toUtf8();
    QByteArray ns;
    // Takes the first text in double quotes: in xmlns:ds="urn:a" the quotes are at 9 and 15, which
    // leaves "urn:a". With no quotes or nothing between them, the XML-DSig namespace is used.
    const qsizetype a1 = SelectionNamespaces.indexOf(u'"');
    const qsizetype a2 = a1 < 0 ? -1 : SelectionNamespaces.indexOf(u'"', a1 + 1);
    if (a2 > a1)
        ns = SelectionNamespaces.mid(a1 + 1, a2 - a1 - 1).toUtf8();
    if (ns.isEmpty())
        ns = reinterpret_cast<const char*>(xmlSecDSigNs);

    xmlNodePtr base = raiz;
    if (!infElement.isEmpty()) {
        xmlNodePtr inf = Procurar(raiz, SemPrefixo(infElement).toUtf8(), {});
        if (!inf)
            throw EFscDFeException(QStringLiteral("Erro: Falha ao localizar o nó Raiz"));
        // The signature is looked for beside the signed element, hence its parent; if infElement
        // is itself the root, the search starts there.
        base = inf->parent && inf->parent->type == XML_ELEMENT_NODE ? inf->parent : inf;
    }

    // The order is the priority: last child near the signed element, then a search from there,
    // then the same two from the root. In a batch of several documents this prefers the signature
    // next to the first infElement.
    for (xmlNodePtr candidato :
        { UltimoFilho(base), Procurar(base, nome, ns), UltimoFilho(raiz), Procurar(raiz, nome, ns) })
        if (Confere(candidato, nome, ns))
            return candidato;
    throw EFscDFeException(QStringLiteral("Erro: Falha ao localizar o nó de Assinatura"));
}

// The document as xmlDocDumpMemory writes it, into a buffer sized from the input once.
QByteArray Despejar(xmlDocPtr doc, qsizetype tamanhoEsperado)
{
    // The extra 8192 bytes leave room for what signing adds: 10000 bytes of input reserve 18192.
    // The buffer still grows if that is too little.
    xmlBufferPtr buf = xmlBufferCreateSize(size_t(tamanhoEsperado) + 8192);
    xmlSaveCtxtPtr ctx = xmlSaveToBuffer(buf, reinterpret_cast<const char*>(doc->encoding), 0);
    QByteArray r;
    if (ctx) {
        xmlSaveDoc(ctx, doc);
        // Closing flushes the pending output, so the buffer may be read only after it.
        xmlSaveClose(ctx);
        r = QByteArray(reinterpret_cast<const char*>(xmlBufferContent(buf)), xmlBufferLength(buf));
    }
    xmlBufferFree(buf);
    return r;
}

// Only the document itself may be referenced: nothing is fetched from disk or network.
void Restringir(xmlSecDSigCtxPtr ctx)
{
    ctx->enabledReferenceUris = xmlSecTransformUriTypeEmpty | xmlSecTransformUriTypeSameDocument;
}

} // namespace

namespace DFeXmlSec {

void EsquecerChave()
{
    gChave.Limpar();
}

int RecusasDeEntidadeExterna()
{
    return gRecusas;
}

void Inicializar()
{
    // gIniciado is set at the very end, so an initialization that threw is attempted again by the
    // next call.
    if (gIniciado)
        return;
    static TFinalizador finalizador;
    xmlInitParser();
    // Done once even if a later step fails. gCarregadorPadrao is set before the loader is
    // installed because CarregadorSeguro delegates to it.
    if (!gCarregadorPadrao) {
        gCarregadorPadrao = xmlNoNetExternalEntityLoader;
        xmlSetExternalEntityLoader(CarregadorSeguro);
        // Style sheets inside signatures may not touch files or the network.
        xsltSecurityPrefsPtr prefs = xsltNewSecurityPrefs();
        for (xsltSecurityOption op : { XSLT_SECPREF_READ_FILE, XSLT_SECPREF_WRITE_FILE, XSLT_SECPREF_CREATE_DIRECTORY,
                 XSLT_SECPREF_READ_NETWORK, XSLT_SECPREF_WRITE_NETWORK })
            xsltSetSecurityPrefs(prefs, op, xsltSecurityForbid);
        xsltSetDefaultSecurityPrefs(prefs);
    }
    xmlIndentTreeOutput = 1;
    if (xmlSecInit() < 0)
        throw EFscDFeException(QStringLiteral("Error: xmlsec initialization failed."));
    if (xmlSecCheckVersionExt(1, 2, 18, xmlSecCheckVersionABICompatible) != 1)
        throw EFscDFeException(QStringLiteral("Error: loaded xmlsec library version is not compatible."));
    if (xmlSecCryptoAppInit(nullptr) < 0)
        throw EFscDFeException(QStringLiteral("Error: crypto initialization failed."));
    if (xmlSecCryptoInit() < 0)
        throw EFscDFeException(QStringLiteral("Error: xmlsec-crypto initialization failed."));
    xmlSecErrorsDefaultCallbackEnableOutput(0);
    gIniciado = true;
}

// Declares the attribute Id of infElement as an XML ID. References such as "#N1" are resolved
// through declared IDs, so without this xmlsec would not find the element to digest.
QByteArray DocType(const QString& infElement)
{
    return "<!DOCTYPE test [<!ATTLIST " + infElement.toUtf8() + " Id ID #IMPLIED>]>";
}

QByteArray InserirDocType(const QByteArray& ConteudoXML, const QString& infElement)
{
    if (infElement.isEmpty())
        return ConteudoXML;
    QByteArray r = ConteudoXML;
    // A DOCTYPE must follow the XML declaration. If that takes 38 bytes, the mark is found at 36
    // and the insertion is at 38; without a declaration it goes to the start.
    const qsizetype p = r.indexOf("?>");
    r.insert(p < 0 ? 0 : p + 2, DocType(infElement));
    return r;
}

// Has to run on the text before InserirDocType, whose own DOCTYPE would be refused here. It is a
// plain byte search, so the words are refused inside comments too.
void RecusarDTD(const QByteArray& ConteudoXML)
{
    if (ConteudoXML.contains("<!DOCTYPE") || ConteudoXML.contains("<!ENTITY"))
        throw EFscDFeException(
            QStringLiteral("Erro: o XML declara DTD ou entidade própria, o que não é aceito em documentos fiscais"));
}

// The signature template must already be in the XML; xmlsec fills in its digest and signature
// values. Empty input returns empty, other failures throw. A DOCTYPE present in the input is still
// there in the result.
QByteArray Assinar(const QByteArray& ConteudoXML, const QByteArray& DadosPFX, const QByteArray& Senha,
    const QString& infElement, const QString& SignatureNode, const QString& SelectionNamespaces)
{
    Inicializar();
    if (ConteudoXML.isEmpty())
        return {};
    TContexto c;
    c.ctx = xmlSecDSigCtxCreate(nullptr);
    if (!c.ctx)
        throw EFscDFeException(QStringLiteral("Erro: Falha ao criar Ctx \"xmlSecDSigCtxCreate\""));
    Restringir(c.ctx);
    c.ctx->signKey = ChaveDoPFX(DadosPFX, Senha);
    // Set before the null check so that each way out, including a throw, leaves the kept key to
    // gChave.
    c.chaveEmprestada = true;
    if (!c.ctx->signKey)
        throw EFscDFeException(QStringLiteral("Erro: Falha ao ler a Chave Privada de DadosPFX"));

    TDocumento d;
    d.doc = Interpretar(ConteudoXML);
    if (!d.doc)
        throw EFscDFeException(QStringLiteral("Erro: Falha ao interpretar o XML \"xmlParseDoc\""));
    xmlNodePtr no = NoAssinatura(d.doc, SignatureNode, infElement, SelectionNamespaces);
    // Opened only now because the guard within Interpretar has already ended and cleared the flag.
    TRestrito restrito;
    const int r = xmlSecDSigCtxSign(c.ctx, no);
    if (r < 0)
        throw EFscDFeException(QStringLiteral("Erro %1: Falha ao assinar o Documento").arg(r));
    return Despejar(d.doc, ConteudoXML.size());
}

// Reports its own failures as false with a text in MsgErro, which stays untouched on success; only
// a failed Inicializar throws. The answer concerns the key in CertificadoDER.
bool Verificar(const QByteArray& ConteudoXML, const QByteArray& CertificadoDER, const QString& infElement,
    const QString& SignatureNode, const QString& SelectionNamespaces, QString& MsgErro)
{
    Inicializar();
    const auto* der = reinterpret_cast<const xmlSecByte*>(CertificadoDER.constData());
    const xmlSecSize tam = static_cast<xmlSecSize>(CertificadoDER.size());
    // The key is the embedded certificate's own public key, set on the context: no key manager
    // is needed (it would load the whole system trust store on every call for nothing).
    TContexto c;
    TDocumento d;
    d.doc = Interpretar(ConteudoXML);
    if (!d.doc) {
        MsgErro = QStringLiteral("Erro: Falha ao interpretar o XML \"xmlParseDoc\"");
        return false;
    }
    xmlNodePtr no = nullptr;
    try {
        no = NoAssinatura(d.doc, SignatureNode, infElement, SelectionNamespaces);
    } catch (const Exception& e) {
        MsgErro = e.Message();
        return false;
    }
    c.ctx = xmlSecDSigCtxCreate(nullptr);
    if (!c.ctx) {
        MsgErro = QStringLiteral("Erro: Falha ao criar Ctx \"xmlSecDSigCtxCreate\"");
        return false;
    }
    Restringir(c.ctx);
    // Loaded for this call alone: chaveEmprestada stays false, so the context destroys the key
    // with itself.
    c.ctx->signKey = xmlSecCryptoAppKeyLoadMemory(der, tam, xmlSecKeyDataFormatCertDer, nullptr, nullptr, nullptr);
    if (!c.ctx->signKey) {
        MsgErro = QStringLiteral("Erro: Falha ao ler a Chave Publica do Certificado");
        return false;
    }
    TRestrito restrito;
    if (xmlSecDSigCtxVerify(c.ctx, no) < 0) {
        MsgErro = QStringLiteral("Erro: Falha na verificação da Assinatura");
        return false;
    }
    // A return value of zero or more only says that the processing ran; whether the signature
    // matches is in status, so both tests are needed.
    if (c.ctx->status != xmlSecDSigStatusSucceeded) {
        MsgErro = QStringLiteral("Erro: Assinatura é inválida");
        return false;
    }
    return true;
}

namespace {

struct TErroCapturado {
    int codigo = 0;
    QString mensagem;
};

// Each report overwrites the one before, so the last error is the one that remains.
void CapturarErro(void* dados, xmlErrorPtr erro)
{
    auto* e = static_cast<TErroCapturado*>(dados);
    if (!erro)
        return;
    e->codigo = erro->code;
    e->mensagem = QString::fromUtf8(erro->message ? erro->message : "").trimmed();
}

} // namespace

bool ValidarSchema(const QByteArray& ConteudoXML, const QString& ArqSchema, QString& MsgErro)
{
    Inicializar();
    TDocumento d;
    d.doc = Interpretar(ConteudoXML);
    if (!d.doc || !xmlDocGetRootElement(d.doc)) {
        MsgErro = QStringLiteral("Erro: unable to parse");
        return false;
    }

    TErroCapturado erro;
    // Set after Interpretar, which resets the handler on leaving. TRestaurar is declared after
    // erro and so is destroyed first; otherwise libxml2 would keep a pointer to a dead local.
    xmlSetStructuredErrorFunc(&erro, CapturarErro);
    struct TRestaurar {
        ~TRestaurar() { xmlSetStructuredErrorFunc(nullptr, nullptr); }
    } restaurar;

    const QFileInfo info(ArqSchema);
    // Creates an empty entry for a new path. If loading fails below, the entry keeps a null
    // schema, so the next call reads the file again.
    TSchemaGuardado& guardado = gSchemas[info.absoluteFilePath()];
    if (!guardado.schema || guardado.modificado != info.lastModified() || guardado.tamanho != info.size()) {
        LiberarSchema(guardado);
        TDocumento schemaDoc;
        // No TRestrito is active here, so a schema may include its neighbouring files from disk;
        // the network stays closed.
        schemaDoc.doc
            = xmlReadFile(QFile::encodeName(ArqSchema).constData(), nullptr, XML_PARSE_NOENT | XML_PARSE_NONET);
        if (!schemaDoc.doc) {
            MsgErro = QStringLiteral("Erro: Schema não pode ser carregado ou está corrompido");
            return false;
        }
        xmlSchemaParserCtxtPtr pctx = xmlSchemaNewDocParserCtxt(schemaDoc.doc);
        if (!pctx) {
            MsgErro = QStringLiteral("Erro: unable to create a parser context for the schema");
            return false;
        }
        xmlSchemaPtr parsed = xmlSchemaParse(pctx);
        xmlSchemaFreeParserCtxt(pctx);
        if (!parsed) {
            MsgErro = QStringLiteral("Error: the schema itself is not valid");
            return false;
        }
        guardado.schema = parsed;
        // The schema refers to this tree, so ownership moves to the entry; the null left behind
        // stops TDocumento from freeing it.
        guardado.doc = std::exchange(schemaDoc.doc, nullptr);
        guardado.modificado = info.lastModified();
        guardado.tamanho = info.size();
    }
    xmlSchemaValidCtxtPtr vctx = xmlSchemaNewValidCtxt(guardado.schema);
    if (!vctx) {
        MsgErro = QStringLiteral("Error: unable to create a validation context for the schema");
        return false;
    }
    // Drops messages gathered while the schema was loaded, so the text below can only come from
    // the validation.
    erro = {};
    xmlSchemaSetValidStructuredErrors(vctx, CapturarErro, &erro);
    TRestrito restrito;
    const int r = xmlSchemaValidateDoc(vctx, d.doc);
    xmlSchemaFreeValidCtxt(vctx);
    if (r == 0)
        return true;
    // Zero means valid, a positive value invalid and a negative one an internal failure; the last
    // two both end here.
    MsgErro = QStringLiteral("%1 - %2").arg(erro.codigo).arg(erro.mensagem);
    return false;
}

} // namespace DFeXmlSec
