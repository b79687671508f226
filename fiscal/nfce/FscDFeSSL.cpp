/*
 * Holds the certificate and transport settings and passes each operation to the one back-end the
 * facade owns. The back-end keeps a pointer to the facade and reads the settings from it when it
 * works, so a setter that changes the certificate's source or a password unloads the certificate
 * instead of handing over the new value. Until SetSSLLib picks a library, the plain base class is
 * in place: its getters give empty values and its operations throw. The base also builds the
 * signature template that is filled when signing and tidies the XML that comes back.
 */
#include "fiscal/nfce/FscDFeSSL.h"

#include "fiscal/nfce/FscDFeCapicom.h"
#include "fiscal/nfce/FscDFeOpenSSL.h"
#include "fiscal/xml/dfeAuxiliar.h"
#include "platform/sys/Clock.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <algorithm>

QString SSLDgstToStr(TSSLDgst Digest)
{
    // Indexed by the enum value, so the order must be that of TSSLDgst.
    static const char* const nomes[]
        = { "dgstMD2", "dgstMD4", "dgstMD5", "dgstRMD160", "dgstSHA", "dgstSHA1", "dgstSHA256", "dgstSHA512" };
    return QString::fromLatin1(nomes[Digest]);
}

QString DFeNormalizarNumeroSerie(const QString& NumeroSerie)
{
    // Blanks go wherever they stand, tabs and line ends just at the two ends: "0a 1b" becomes
    // "0A1B".
    QString r = NumeroSerie;
    r.remove(u' ');
    return r.toUpper().trimmed();
}

// --- password kept scrambled ---------------------------------------------------------------

QByteArray TDFeSenha::Embaralhar(const QByteArray& Dados, const QByteArray& Chave)
{
    // Without a key the data passes through as it is, which also keeps the remainder below from
    // dividing by zero.
    if (Chave.isEmpty())
        return Dados;
    QByteArray r = Dados;
    for (qsizetype i = 1; i <= r.size(); ++i) {
        // Counting from 1, the key repeats over the data. With a key of 9 characters, i = 9 has
        // remainder 0 and takes the last one, and i = 10 has remainder 1 and starts over at the
        // first. A byte 0x41 under key byte 0x31 becomes 0x70, and a second pass gives 0x41 again.
        const qsizetype resto = i % Chave.size();
        const char k = Chave.at(resto == 0 ? Chave.size() - 1 : resto - 1);
        // Equal bytes stay so that no zero byte is produced; the rule is its own inverse.
        if (r.at(i - 1) != k)
            r[i - 1] = char(r.at(i - 1) ^ k);
    }
    return r;
}

bool TDFeSenha::Definir(const QByteArray& Senha)
{
    // The new password is scrambled with the current key and compared in that form, so the held
    // one need not be restored. With no key yet, as at the start or after Limpar, even an empty
    // password counts as a change.
    if (!FK.isEmpty() && Embaralhar(Senha, FK) == FDados)
        return false;
    int h, m, s, ms;
    DecodeTime(Now(), h, m, s, ms);
    // The key is the time of day padded to a fixed 9 digits: 14:05:09.037 gives "140509037". The
    // padding means it is never empty.
    FK = QStringLiteral("%1%2%3%4")
             .arg(h, 2, 10, QChar(u'0'))
             .arg(m, 2, 10, QChar(u'0'))
             .arg(s, 2, 10, QChar(u'0'))
             .arg(ms, 3, 10, QChar(u'0'))
             .toLatin1();
    FDados = Embaralhar(Senha, FK);
    return true;
}

QByteArray TDFeSenha::Ler() const
{
    return Embaralhar(FDados, FK);
}

void TDFeSenha::Limpar()
{
    // Overwritten first, because clear alone gives the buffer back with its bytes still in it.
    FDados.fill('\0');
    FDados.clear();
    FK.clear();
}

// --- names out of certificate texts -----------------------------------------------------------

QString DFeCNPJDoSubject(const QString& Subject)
{
    // Expects the holder's name and number joined by a colon: "CN=EMPRESA LTDA:12345678000195,
    // OU=X" gives "12345678000195". A shorter number is cut out with some of the text behind it,
    // which the digit filter drops: "CN=NOME:12345678901, OU=X" takes "12345678901, O" and returns
    // 11 digits. Callers must therefore check the length.
    const qsizetype cn = Subject.indexOf(QLatin1String("CN="));
    if (cn < 0)
        return {};
    const qsizetype dp = Subject.indexOf(u':', cn);
    if (dp < 0)
        return {};
    return SomenteDigitos(Subject.mid(dp + 1, 14));
}

QString DFeRazaoSocialDoSubject(const QString& Subject)
{
    const qsizetype cn = Subject.indexOf(QLatin1String("CN="));
    const QString resto = cn < 0 ? Subject : Subject.mid(cn + 3);
    // The colon before the number ends the name; without a colon the first comma does. Both
    // "CN=LOJA SA:12345678000195, O=X" and "CN=LOJA SA, O=X" give "LOJA SA". With neither, the
    // whole rest is returned.
    qsizetype fim = resto.indexOf(u':');
    if (fim < 0)
        fim = resto.indexOf(u',');
    return fim < 0 ? resto : resto.left(fim);
}

QString DFeCertificadoraDoIssuer(const QString& Issuer)
{
    const qsizetype cn = Issuer.indexOf(QLatin1String("CN="));
    const QString resto = cn < 0 ? Issuer : Issuer.mid(cn + 3);
    // "CN=AC EXEMPLO RFB G5, O=X" is cut before "RFB" and trimmed to "AC EXEMPLO". An issuer
    // without that mark is cut at the first comma.
    qsizetype fim = resto.indexOf(QLatin1String("RFB"));
    if (fim < 0)
        fim = resto.indexOf(u',');
    return (fim < 0 ? resto : resto.left(fim)).trimmed();
}

// --- back-end base ---------------------------------------------------------------------------

TDFeSSLClass::TDFeSSLClass(TDFeSSL* ADFeSSL)
    : FpDFeSSL(ADFeSSL)
{
}

void TDFeSSLClass::NaoSuportado(const QString& Operacao) const
{
    throw EFscDFeException(u'"' + Operacao + QStringLiteral("\" não suportado em: ") + ClassName());
}

QString TDFeSSLClass::SignatureElement(const QString& URI, bool AddX509Data, const QString& IdSignature) const
{
    // IdSignature goes in as it is, right behind the namespace attribute, so a value that is not
    // empty must start with a blank and be a whole attribute, such as Id="x" with a blank before
    // it. The empty DigestValue, SignatureValue and X509Certificate elements are the places that
    // signing fills.
    QString r = QStringLiteral("<Signature xmlns=\"http://www.w3.org/2000/09/xmldsig#\"") + IdSignature
        + QStringLiteral("><SignedInfo>"
                         "<CanonicalizationMethod Algorithm=\"http://www.w3.org/TR/2001/REC-xml-c14n-20010315\" />"
                         "<SignatureMethod Algorithm=\"http://www.w3.org/2000/09/xmldsig#rsa-sha1\" />");
    // An empty URI refers to the whole document; otherwise the reference names the element that
    // carries this Id.
    r += URI.isEmpty() ? QStringLiteral("<Reference URI=\"\">") : QStringLiteral("<Reference URI=\"#%1\">").arg(URI);
    r += QStringLiteral(
        "<Transforms>"
        "<Transform Algorithm=\"http://www.w3.org/2000/09/xmldsig#enveloped-signature\" />"
        "<Transform Algorithm=\"http://www.w3.org/TR/2001/REC-xml-c14n-20010315\" />"
        "</Transforms>"
        "<DigestMethod Algorithm=\"http://www.w3.org/2000/09/xmldsig#sha1\" />"
        "<DigestValue></DigestValue></Reference></SignedInfo><SignatureValue></SignatureValue><KeyInfo>");
    if (AddX509Data)
        r += QStringLiteral("<X509Data><X509Certificate></X509Certificate></X509Data>");
    r += QStringLiteral("</KeyInfo></Signature>");
    return r;
}

QByteArray TDFeSSLClass::Assinar(
    const QByteArray&, const QString&, const QString&, const QString&, const QString&, const QString&)
{
    throw EFscDFeException(ClassName() + QStringLiteral(".Assinar, não implementado"));
}

QByteArray TDFeSSLClass::Enviar(const QByteArray&, const QString&, const QString&, const QString&)
{
    throw EFscDFeException(ClassName() + QStringLiteral(".Enviar não implementado"));
}

bool TDFeSSLClass::Validar(const QByteArray&, const QString&, QString&)
{
    // NaoSuportado is declared noreturn, so this method and the ones like it need no return value.
    NaoSuportado(QStringLiteral("Validar"));
}

bool TDFeSSLClass::VerificarAssinatura(const QByteArray&, QString&, const QString&, const QString&, const QString&)
{
    NaoSuportado(QStringLiteral("ValidarAssinatura"));
}

QByteArray TDFeSSLClass::CalcHash(QIODevice&, TSSLDgst, bool)
{
    NaoSuportado(QStringLiteral("CalcHash"));
}

QString TDFeSSLClass::SelecionarCertificado()
{
    NaoSuportado(QStringLiteral("SelecionarCertificado"));
}

QByteArray TDFeSSLClass::InserirSignature(
    const QByteArray& ConteudoXML, const QString& docElement, bool AddX509Data, const QString& IdSignature) const
{
    // The reference comes from the document itself, so the Id must be in place before the template
    // is added.
    const QString URI = ExtraiURI(ConteudoXML);
    // The tag is matched exactly, so docElement must carry its prefix if the document uses one:
    // "NFe" finds "</NFe>" but not "</ns:NFe>".
    const QByteArray fim = "</" + docElement.toUtf8() + '>';
    const qsizetype p = ConteudoXML.lastIndexOf(fim);
    if (p < 0)
        throw EFscDFeException(QStringLiteral("Não encontrei final do elemento: ") + QString::fromUtf8(fim));
    const QByteArray assinatura = SignatureElement(URI, AddX509Data, IdSignature).toUtf8();
    QByteArray r;
    r.reserve(p + assinatura.size() + fim.size());
    r.append(ConteudoXML.constData(), p).append(assinatura).append(fim);
    return r;
}

namespace {

bool DeclaraUTF8(const QByteArray& xml)
{
    // Just the first 50 bytes count, enough for the usual declaration, where the encoding ends at
    // byte 36. The quotes must be double ones, while upper and lower case are alike.
    return xml.left(50).toLower().contains("encoding=\"utf-8\"");
}

// The XML declaration at the start of the text ("<?xml ... ?>"), empty when none.
QByteArray Declaracao(const QByteArray& xml)
{
    if (!xml.startsWith("<?xml"))
        return {};
    const qsizetype fim = xml.indexOf("?>");
    return fim < 0 ? QByteArray() : xml.left(fim + 2);
}

} // namespace

QByteArray TDFeSSLClass::AjustarXMLAssinado(const QByteArray& ConteudoXML, const QByteArray& X509Certificado)
{
    QByteArray xml = ConteudoXML;
    // A declaration that does not name UTF-8 is dropped whole. With no declaration the size is 0
    // and nothing is removed.
    if (!DeclaraUTF8(xml))
        xml.remove(0, Declaracao(xml).size());
    // remove_if only moves the kept bytes to the front; resize then cuts off the leftover tail.
    xml.resize(std::remove_if(xml.begin(), xml.end(), [](char c) { return c == '\n' || c == '\r'; }) - xml.begin());

    // The last signature is the one just made when a document carries several, so the certificate
    // and blank handling below starts there and leaves earlier ones as they are.
    const qsizetype pSig = xml.lastIndexOf("<SignatureValue>");
    if (pSig < 0)
        return xml;

    const QByteArray abre = "<X509Certificate>";
    const QByteArray fecha = "</X509Certificate>";
    const qsizetype pIni = xml.indexOf(abre, pSig);
    if (!X509Certificado.isEmpty()) {
        const QByteArray elemento = abre + X509Certificado + fecha;
        if (pIni >= 0) {
            // Runs from the first certificate of this signature to the last end tag, so a chain of
            // three elements shrinks to the single given one.
            const qsizetype pFim = xml.lastIndexOf(fecha);
            if (pFim > pIni)
                xml.replace(pIni, pFim + fecha.size() - pIni, elemento);
        } else {
            // An element left empty may have been written in its short form, which the search
            // above does not match.
            const qsizetype pVazio = xml.indexOf("<X509Certificate/>", pSig);
            if (pVazio >= 0)
                xml.replace(pVazio, qsizetype(sizeof("<X509Certificate/>") - 1), elemento);
        }
    } else if (pIni >= 0) {
        // Cuts from the first opening tag up to the last one, which leaves the last certificate.
        // With a single certificate both positions are equal and nothing is removed.
        const qsizetype pUltimo = xml.lastIndexOf(abre);
        xml.remove(pIni, pUltimo - pIni);
    }

    // Blanks mean nothing in Base64, but here they also go from between the tags. No tag in this
    // stretch may have attributes, since its name and attribute would run together; the template
    // has none there.
    const qsizetype pKeyInfo = xml.indexOf("</KeyInfo>", pSig);
    if (pKeyInfo > pSig) {
        QByteArray meio = xml.mid(pSig, pKeyInfo - pSig);
        meio.replace(" ", "");
        xml.replace(pSig, pKeyInfo - pSig, meio);
    }
    return xml;
}

// --- facade ----------------------------------------------------------------------------------

TDFeSSL::TDFeSSL()
{
    Clear();
}

TDFeSSL::~TDFeSSL()
{
    // The back-end is destroyed after the private settings declared below it, so its destructor
    // must not read them through its pointer. Unloading here happens while they still exist.
    if (FSSLClass)
        FSSLClass->DescarregarCertificado();
}

void TDFeSSL::Clear()
{
    // Returns to the base back-end, so SetSSLLib must be called again before signing or sending.
    // The certificate folder and its password, ArquivoCA and AntesDeAssinar keep their values.
    FArquivoPFX.clear();
    FDadosPFX.clear();
    FNumeroSerie.clear();
    ProxyHost.clear();
    ProxyPort.clear();
    ProxyUser.clear();
    ProxyPass.clear();
    FSenha.Limpar();
    NameSpaceURI.clear();
    FSSLLib = libNone;
    TimeOut = 5000;
    UseCertificateHTTP = true;
    if (FSSLClass)
        FSSLClass->DescarregarCertificado();
    FSSLClass.reset();
    FSSLClass = std::make_unique<TDFeSSLClass>(this);
}

void TDFeSSL::SetSSLLib(TSSLLib Value)
{
    // The second test lets the same library be chosen again if an earlier construction threw and
    // left no back-end.
    if (Value == FSSLLib && FSSLClass)
        return;
    if (FSSLClass)
        FSSLClass->DescarregarCertificado();
    // The old back-end is gone before the new one is built. The settings stay in the facade, so
    // the new one can load the certificate from them.
    FSSLClass.reset();
    switch (Value) {
    case libOpenSSL:
        FSSLClass = std::make_unique<TDFeOpenSSL>(this);
        break;
    case libCapicom:
        FSSLClass = std::make_unique<TDFeCapicom>(this);
        break;
    case libCapicomSoap:
        FSSLClass = std::make_unique<TDFeCapicomSoap>(this);
        break;
    default:
        FSSLClass = std::make_unique<TDFeSSLClass>(this);
    }
    FSSLLib = Value;
}

void TDFeSSL::SetArquivoPFX(const QString& Value)
{
    if (Value == FArquivoPFX)
        return;
    FArquivoPFX = Value;
    // Otherwise the bytes of the former file would stay as the fallback when the new one cannot be
    // read.
    FDadosPFX.clear();
    DescarregarCertificado();
}

void TDFeSSL::SetDadosPFX(const QByteArray& Value)
{
    // TDFeOpenSSL calls this while loading, and equal bytes then cause no unload. The file name is
    // kept and comes first at the next load, so to work from bytes, clear ArquivoPFX first and set
    // the bytes afterwards: the other order would clear them.
    if (Value == FDadosPFX)
        return;
    FDadosPFX = Value;
    DescarregarCertificado();
}

void TDFeSSL::SetNumeroSerie(const QString& Value)
{
    if (Value == FNumeroSerie)
        return;
    FNumeroSerie = DFeNormalizarNumeroSerie(Value);
    DescarregarCertificado();
}

void TDFeSSL::SetSenha(const QByteArray& Value)
{
    // Setting the same password again keeps the loaded certificate.
    if (FSenha.Definir(Value))
        DescarregarCertificado();
}

void TDFeSSL::SetPastaCertificados(const QString& Value)
{
    if (Value == FPastaCertificados)
        return;
    FPastaCertificados = Value;
    DescarregarCertificado();
}

void TDFeSSL::SetSenhaRepositorio(const QByteArray& Value)
{
    if (FSenhaRepositorio.Definir(Value))
        DescarregarCertificado();
}

QByteArray TDFeSSL::Assinar(const QByteArray& ConteudoXML, const QString& docElement, const QString& infElement,
    const QString& SignatureNode, const QString& SelectionNamespaces, const QString& IdSignature)
{
    // Remembers the caller's UTF-8 declaration as written, since signing may write it in another
    // form; it is put back at the end.
    const QByteArray declaracao = DeclaraUTF8(ConteudoXML) ? [&] {
        const qsizetype ini = ConteudoXML.indexOf("<?");
        const qsizetype fim = ini < 0 ? -1 : ConteudoXML.indexOf("?>", ini);
        return fim < 0 ? QByteArray() : ConteudoXML.mid(ini, fim + 2 - ini);
    }()
                                                         : QByteArray();

    // The handler gets a copy. If it changes the copy, that is the result and the back-end is not
    // called, so a handler can sign by itself or just look on.
    if (AntesDeAssinar) {
        QByteArray copia = ConteudoXML;
        AntesDeAssinar(copia, docElement, infElement, SignatureNode, SelectionNamespaces, IdSignature);
        if (copia != ConteudoXML)
            return copia;
    }

    QByteArray assinado
        = FSSLClass->Assinar(ConteudoXML, docElement, infElement, SignatureNode, SelectionNamespaces, IdSignature);
    if (!declaracao.isEmpty()) {
        // Replaces a declaration that differs but adds none: when the signed text came back
        // without one, it stays so.
        const QByteArray atual = Declaracao(assinado);
        if (!atual.isEmpty() && atual != declaracao)
            assinado.replace(0, atual.size(), declaracao);
    }
    return assinado;
}

QByteArray TDFeSSL::Enviar(
    QByteArray& ConteudoXML, const QString& URL, const QString& SoapAction, const QString& MimeType)
{
    return FSSLClass->Enviar(ConteudoXML, URL, SoapAction, MimeType);
}

bool TDFeSSL::Validar(const QByteArray& ConteudoXML, const QString& ArqSchema, QString& MsgErro)
{
    MsgErro.clear();
    // A missing schema is an error of setup and throws, whereas a document that fails validation
    // is told by the result and MsgErro.
    if (ArqSchema.trimmed().isEmpty())
        throw EFscDFeException(QStringLiteral("Arquivo de Schema não especificado"));
    if (!QFileInfo::exists(ArqSchema))
        throw EFscDFeException(QStringLiteral("Arquivo \r\n%1\r\nNão encontrado").arg(ArqSchema));
    return FSSLClass->Validar(ConteudoXML, ArqSchema, MsgErro);
}

bool TDFeSSL::VerificarAssinatura(const QByteArray& ConteudoXML, QString& MsgErro, const QString& infElement,
    const QString& SignatureNode, const QString& SelectionNamespaces)
{
    MsgErro.clear();
    return FSSLClass->VerificarAssinatura(ConteudoXML, MsgErro, infElement, SignatureNode, SelectionNamespaces);
}

QByteArray TDFeSSL::CalcHash(QIODevice* AStream, TSSLDgst Digest, TSSLHashOutput ModoSaida, bool Assinar)
{
    if (!AStream)
        throw EFscDFeException(QStringLiteral("Stream inválido"));
    // The overloads for bytes, lists and files end up here, so empty bytes, an empty list and an
    // empty file are refused too.
    if (AStream->size() == 0)
        throw EFscDFeException(QStringLiteral("Stream vazio"));
    const QByteArray bruto = FSSLClass->CalcHash(*AStream, Digest, Assinar);
    switch (ModoSaida) {
    case outHexa:
        return bruto.toHex().toUpper();
    case outBase64:
        return bruto.toBase64().trimmed();
    default:
        return bruto;
    }
}

QByteArray TDFeSSL::CalcHash(const QByteArray& AString, TSSLDgst Digest, TSSLHashOutput ModoSaida, bool Assinar)
{
    // QBuffer wants a pointer it may write through, hence the local copy. It is declared before
    // the buffer and so outlives it.
    QByteArray dados = AString;
    QBuffer b(&dados);
    b.open(QIODevice::ReadOnly);
    return CalcHash(&b, Digest, ModoSaida, Assinar);
}

QByteArray TDFeSSL::CalcHash(const QStringList& AStringList, TSSLDgst Digest, TSSLHashOutput ModoSaida, bool Assinar)
{
    QByteArray texto;
    // The last line gets its line end as well: "a" and "b" are digested as the 6 bytes
    // "a\r\nb\r\n".
    for (const QString& linha : AStringList)
        texto += linha.toUtf8() + "\r\n";
    return CalcHash(texto, Digest, ModoSaida, Assinar);
}

QByteArray TDFeSSL::CalcHashArquivo(const QString& NomeArquivo, TSSLDgst Digest, TSSLHashOutput ModoSaida, bool Assinar)
{
    QFile f(NomeArquivo);
    if (!f.open(QIODevice::ReadOnly))
        throw EFscDFeException(
            QStringLiteral("Não foi possível abrir o arquivo: %1 (%2)").arg(NomeArquivo, f.errorString()));
    return CalcHash(&f, Digest, ModoSaida, Assinar);
}

void TDFeSSL::CarregarCertificado()
{
    FSSLClass->CarregarCertificado();
}

void TDFeSSL::DescarregarCertificado()
{
    if (FSSLClass)
        FSSLClass->DescarregarCertificado();
}

QString TDFeSSL::SelecionarCertificado()
{
    // An empty serial means there is nothing to load. The base class throws here.
    const QString serie = FSSLClass->SelecionarCertificado();
    if (!serie.isEmpty())
        CarregarCertificado();
    return serie;
}

void TDFeSSL::ValidarCNPJCertificado(const QString& CNPJDocumento)
{
    // The comparison is made just when both sides have 14 digits. A document with an 11-digit CPF,
    // or a certificate without a CNPJ, passes without an error.
    const QString doc = SomenteDigitos(CNPJDocumento);
    if (doc.size() != 14)
        return;
    // May load the certificate first, so the errors of loading can come out of this check.
    const QString cert = SomenteDigitos(CertCNPJ());
    if (cert.size() != 14)
        return;
    if (!ValidarCNPJ(doc))
        throw EFscDFeException(QStringLiteral("Erro CNPJ Documento: CNPJ inválido"));
    // The first 8 digits name the company and the next 4 the branch, so one certificate serves all
    // branches: 12345678000195 and 12345678000276 both start with 12345678 and match.
    if (doc.left(8) != cert.left(8))
        throw EFscDFeException(QStringLiteral("O CNPJ do Documento é diferente do CNPJ do Certificado Digital"));
}
