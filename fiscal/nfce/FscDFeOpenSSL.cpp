/*
 * Signs, verifies, validates, digests and sends fiscal XML with a PKCS#12 certificate that is read
 * when first needed. The PFX bytes, the password and the transport settings stay in the owning
 * TDFeSSL; the parsed certificate and the flag telling that it was loaded are kept here. Getters,
 * signing and sending call CarregarCertificado while that flag is false, and a change of settings
 * in the owner calls DescarregarCertificado, so the next use loads again. The xmlsec steps are
 * free functions that take all they need as arguments.
 */
#include "fiscal/nfce/FscDFeOpenSSL.h"

#include "fiscal/nfce/FscDFeHttp.h"
#include "fiscal/nfce/FscDFeXmlSec.h"

#include <QFile>
#include <QFileInfo>
#include <openssl/crypto.h>
#include <openssl/objects.h>

QByteArray DFeAssinarComXmlSec(const TDFeSSLClass& Classe, const QByteArray& ConteudoXML, const QString& docElement,
    const QString& infElement, const QString& SignatureNode, const QString& SelectionNamespaces,
    const QString& IdSignature, const QByteArray& DadosPFX, const QByteArray& Senha, const QByteArray& CertAsDER)
{
    // The check has to run on the caller's text, because the next step puts in a DOCTYPE of its
    // own.
    DFeXmlSec::RecusarDTD(ConteudoXML);
    QByteArray xml = DFeXmlSec::InserirDocType(ConteudoXML, infElement);
    if (!XmlEstaAssinado(xml) || !SignatureNode.isEmpty())
        xml = Classe.InserirSignature(xml, docElement, true, IdSignature);
    // Works on the template already in the document, so the insertion above must come first.
    // InserirSignature throws when the end tag of docElement is missing.
    xml = DFeXmlSec::Assinar(xml, DadosPFX, Senha, infElement, SignatureNode, SelectionNamespaces);
    xml = TDFeSSLClass::AjustarXMLAssinado(xml, CertAsDER);
    if (!infElement.isEmpty()) {
        const QByteArray doctype = DFeXmlSec::DocType(infElement);
        // The DOCTYPE is found by its exact text after AjustarXMLAssinado has taken out the line
        // breaks, so that text must hold none itself.
        const qsizetype p = xml.indexOf(doctype);
        if (p >= 0)
            xml.remove(p, doctype.size());
    }
    return xml;
}

QByteArray DFeCertificadoDoXML(const QByteArray& ConteudoXML)
{
    // The lower-case copy serves for searching alone. It has the same length byte for byte, so
    // positions found in it are valid in the original, whose Base64 must keep its case.
    const QByteArray baixo = ConteudoXML.toLower();
    const qsizetype ini = baixo.indexOf("<x509certificate>");
    if (ini < 0)
        return {};
    // sizeof counts the closing zero of the literal, hence the minus one: 18 - 1 gives the 17
    // characters of the tag.
    const qsizetype dados = ini + qsizetype(sizeof("<x509certificate>") - 1);
    const qsizetype fim = baixo.indexOf("</x509certificate>", dados);
    return fim < 0 ? QByteArray() : ConteudoXML.mid(dados, fim - dados).trimmed();
}

bool DFeVerificarComXmlSec(const QByteArray& ConteudoXML, QString& MsgErro, const QString& infElement,
    const QString& SignatureNode, const QString& SelectionNamespaces)
{
    // A failed start of the library or a refused DTD is reported as false plus a message, so
    // callers handle it like a bad signature. What Verificar itself throws is outside this block.
    try {
        DFeXmlSec::Inicializar();
        DFeXmlSec::RecusarDTD(ConteudoXML);
    } catch (const Exception& e) {
        MsgErro = e.Message();
        return false;
    }
    const QByteArray der = QByteArray::fromBase64(DFeCertificadoDoXML(ConteudoXML));
    return DFeXmlSec::Verificar(DFeXmlSec::InserirDocType(ConteudoXML, infElement), der, infElement, SignatureNode,
        SelectionNamespaces, MsgErro);
}

TDFeOpenSSL::TDFeOpenSSL(TDFeSSL* ADFeSSL)
    : TDFeSSLClass(ADFeSSL)
{
}

TDFeOpenSSL::~TDFeOpenSSL()
{
    // Inside a destructor the call reaches this class's own version. It also clears what DFeXmlSec
    // holds, which is no member and would outlive the object.
    DescarregarCertificado();
}

// Loads when the wanted field is empty and nothing was loaded yet. Without the second test, a
// certificate that really lacks the field would be read again on each call. Without the first,
// fields filled by LerX509Info, which leaves the flag false, would be replaced by those of the
// PFX.
void TDFeOpenSSL::CarregarSeVazio(bool vazio)
{
    if (vazio && !FpCertificadoLido)
        CarregarCertificado();
}

TDateTime TDFeOpenSSL::GetCertDataVenc()
{
    // A date value of zero stands for "not read yet".
    CarregarSeVazio(FCertificado.Validade.Value() == 0);
    return FCertificado.Validade;
}

QString TDFeOpenSSL::GetCertNumeroSerie()
{
    CarregarSeVazio(FCertificado.NumSerie.isEmpty());
    return FCertificado.NumSerie;
}

QString TDFeOpenSSL::GetCertIssuerName()
{
    CarregarSeVazio(FCertificado.IssuerName.isEmpty());
    return FCertificado.IssuerName;
}

QString TDFeOpenSSL::GetCertCertificadora()
{
    CarregarSeVazio(FCertificado.Certificadora.isEmpty());
    return FCertificado.Certificadora;
}

QString TDFeOpenSSL::GetCertSubjectName()
{
    CarregarSeVazio(FCertificado.SubjectName.isEmpty());
    return FCertificado.SubjectName;
}

QString TDFeOpenSSL::GetCertRazaoSocial()
{
    CarregarSeVazio(FCertificado.RazaoSocial.isEmpty());
    return FCertificado.RazaoSocial;
}

QString TDFeOpenSSL::GetCertCNPJ()
{
    CarregarSeVazio(FCertificado.CNPJ.isEmpty());
    return FCertificado.CNPJ;
}

void TDFeOpenSSL::CarregarCertificado()
{
    // The file comes before the bytes: when it can be read, its content replaces DadosPFX. Bytes
    // already held are the fallback for a file that is missing or cannot be opened.
    const QString arquivo = FpDFeSSL->ArquivoPFX();
    if (arquivo.isEmpty() && FpDFeSSL->DadosPFX().isEmpty()) {
        const QString inicio = FpDFeSSL->NumeroSerie().isEmpty()
            ? QStringLiteral("Certificado não informado.")
            : QStringLiteral("TDFeOpenSSL não suporta carga de Certificado pelo número de série.");
        throw EFscDFeException(inicio + QStringLiteral("\r\nUtilize \"ArquivoPFX\" ou \"DadosPFX\""));
    }
    if (!arquivo.isEmpty()) {
        // SetDadosPFX calls back into DescarregarCertificado when the bytes differ from those
        // held. It therefore has to run before LerPFXInfo, or it would wipe the certificate just
        // read.
        QFile f(arquivo);
        if (f.exists() && f.open(QIODevice::ReadOnly))
            FpDFeSSL->SetDadosPFX(f.readAll());
        else if (FpDFeSSL->DadosPFX().isEmpty())
            throw EFscDFeException(QStringLiteral("Arquivo: %1 não encontrado, e DadosPFX não informado").arg(arquivo));
    }
    // Reached with no bytes when the file exists but is empty.
    if (FpDFeSSL->DadosPFX().isEmpty())
        throw EFscDFeException(QStringLiteral("Erro ao Carregar Certificado"));
    if (!LerPFXInfo(FpDFeSSL->DadosPFX()))
        throw EFscDFeException(
            QStringLiteral("Erro ao ler informações do Certificado.\r\nProvavelmente a senha está errada"));
    // Set last, so that a first load that throws leaves it false and the next use tries again.
    FpCertificadoLido = true;
}

void TDFeOpenSSL::DescarregarCertificado()
{
    DFeXmlSec::EsquecerChave();
    FCertificado.Limpar();
    FpCertificadoLido = false;
}

bool TDFeOpenSSL::LerPFXInfo(const QByteArray& pfxdata)
{
    return FCertificado.LerPFX(pfxdata, FpDFeSSL->Senha());
}

// Fills the certificate fields without marking the PFX as loaded, so Assinar still loads the PFX
// before it signs.
bool TDFeOpenSSL::LerX509Info(const QByteArray& X509Certificate)
{
    return FCertificado.LerX509(X509Certificate);
}

void TDFeOpenSSL::SetSSLType(TSSLType Value)
{
    if (Value == FSSLType)
        return;
    // Only TLS 1.2 and later are offered; older protocols are refused with the library's name.
    static const char* const nomes[] = { "", "SSLv2", "SSLv3", "TLSv1", "TLSv1.1", "TLSv1.2", "SSHv2" };
    // The names are picked by the enum value, so the table must follow the order of TSSLType:
    // LT_TLSv1 is 3 and gives "TLSv1".
    if (Value != LT_all && Value != LT_TLSv1_2)
        throw EFscDFeException(
            QStringLiteral("%1, não suporta %2")
                .arg(QString::fromLatin1(OpenSSL_version(OPENSSL_VERSION)), QString::fromLatin1(nomes[Value])));
    FSSLType = Value;
}

QByteArray TDFeOpenSSL::Assinar(const QByteArray& ConteudoXML, const QString& docElement, const QString& infElement,
    const QString& SignatureNode, const QString& SelectionNamespaces, const QString& IdSignature)
{
    if (ConteudoXML.isEmpty())
        return {};
    if (!FpCertificadoLido)
        CarregarCertificado();
    // DadosPFX holds the bytes even when just a file name was set, because CarregarCertificado
    // stored them there.
    return DFeAssinarComXmlSec(*this, ConteudoXML, docElement, infElement, SignatureNode, SelectionNamespaces,
        IdSignature, FpDFeSSL->DadosPFX(), FpDFeSSL->Senha(), FCertificado.CertAsDER);
}

QByteArray TDFeOpenSSL::Enviar(
    const QByteArray& ConteudoXML, const QString& URL, const QString& SoapAction, const QString& MimeType)
{
    TDFeHttpPedido p;
    if (FpDFeSSL->UseCertificateHTTP) {
        if (!FpCertificadoLido)
            CarregarCertificado();
        // A borrowed pointer: the certificate is a member and outlives the request, which ends
        // with this call.
        p.Certificado = &FCertificado;
    }
    p.URL = URL;
    p.Corpo = ConteudoXML;
    p.SoapAction = SoapAction;
    p.MimeType = MimeType;
    p.ArquivoCA = FpDFeSSL->ArquivoCA;
    p.ProxyHost = FpDFeSSL->ProxyHost;
    p.ProxyPort = FpDFeSSL->ProxyPort;
    p.ProxyUser = FpDFeSSL->ProxyUser;
    p.ProxyPass = FpDFeSSL->ProxyPass;
    p.TimeOut = FpDFeSSL->TimeOut;
    p.SomenteTLS12 = FSSLType == LT_TLSv1_2;
    const TDFeHttpResposta r = DFeHttpPost(p);
    // Both codes are stored before the test below can throw, so a caller that catches the
    // exception can still read them through the getters.
    FHTTPResultCode = r.HTTPResultCode;
    FInternalErrorCode = r.InternalErrorCode;
    // A reply that was cut short fails even with status 200. A status of 500 with internal code 0
    // gives "Erro Interno: 0", then "Erro HTTP: 500", then the transport's own text if there is
    // one.
    if (!r.Completa || (r.HTTPResultCode != 200 && r.HTTPResultCode != 202)) {
        QString msg = QStringLiteral("Erro Interno: %1\r\nErro HTTP: %2").arg(FInternalErrorCode).arg(FHTTPResultCode);
        if (!r.Erro.isEmpty())
            msg += QStringLiteral("\r\n") + r.Erro;
        throw EFscDFeException(msg);
    }
    return r.Corpo;
}

bool TDFeOpenSSL::Validar(const QByteArray& ConteudoXML, const QString& ArqSchema, QString& MsgErro)
{
    // A refused DTD becomes a false result with its message, the same way a failed validation is
    // reported.
    try {
        DFeXmlSec::RecusarDTD(ConteudoXML);
    } catch (const Exception& e) {
        MsgErro = e.Message();
        return false;
    }
    return DFeXmlSec::ValidarSchema(ConteudoXML, ArqSchema, MsgErro);
}

bool TDFeOpenSSL::VerificarAssinatura(const QByteArray& ConteudoXML, QString& MsgErro, const QString& infElement,
    const QString& SignatureNode, const QString& SelectionNamespaces)
{
    return DFeVerificarComXmlSec(ConteudoXML, MsgErro, infElement, SignatureNode, SelectionNamespaces);
}

QByteArray TDFeOpenSSL::CalcHash(QIODevice& AStream, TSSLDgst Digest, bool Assinar)
{
    // Both tables are indexed by TSSLDgst and must keep its order: dgstSHA1 is 5 and picks "sha1"
    // and NID_sha1.
    static const char* const nomes[] = { "md2", "md4", "md5", "rmd160", "sha", "sha1", "sha256", "sha512" };
    static const int nids[] = { NID_md2, NID_md4, NID_md5, NID_ripemd160, NID_sha, NID_sha1, NID_sha256, NID_sha512 };
    // The test is on the private key and not on the loaded flag, because a certificate read by
    // LerX509Info may have come without one. A plain digest needs no certificate and loads none.
    if (Assinar && !FCertificado.TemChavePrivada())
        CarregarCertificado();
    return FCertificado.CalcHash(AStream, nomes[Digest], nids[Digest], Assinar,
        QStringLiteral("Digest %1 não suportado em %2").arg(SSLDgstToStr(Digest), ClassName()));
}
