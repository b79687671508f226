/*
 * Keeps one certificate loaded and uses it for signing, for signed hashes and, when configured,
 * for HTTP posting. Work that needs it goes through CarregarSeNecessario, which compares the
 * loaded serial number with the configured one and loads again when they differ. Enviar fills
 * FPedido in ConfigurarHTTP and posts it in Execute; both are virtual, and the Soap class judges
 * the answer by other rules. Validating a document and verifying its signature load no certificate
 * here.
 */
#include "fiscal/nfce/FscDFeCapicom.h"

#include "fiscal/nfce/FscDFeOpenSSL.h"
#include "fiscal/nfce/FscDFeXmlSec.h"
#include "platform/sys/ProgramFolder.h"

#include <QDir>
#include <QFile>
#include <openssl/objects.h>
#include <openssl/x509v3.h>

namespace {

// A file that is missing or cannot be opened gives the same empty result as an empty file;
// CarregarCertificado treats them alike.
QByteArray LerArquivo(const QString& caminho)
{
    QFile f(caminho);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The CNPJ in the ICP-Brasil identifier (an otherName of the subject alternative name).
QString CNPJDaExtensao(X509* cert)
{
    QString r;
    // Returns a decoded structure that the caller owns, or null when the extension is absent. The
    // entries read below point into it, so it is freed only after the loop.
    auto* nomes = static_cast<GENERAL_NAMES*>(X509_get_ext_d2i(cert, NID_subject_alt_name, nullptr, nullptr));
    if (!nomes)
        return r;
    ASN1_OBJECT* oid = OBJ_txt2obj("2.16.76.1.3.3", 1);
    // Stops at the first matching entry that yields digits; one without digits lets the search go
    // on.
    for (int i = 0; i < sk_GENERAL_NAME_num(nomes) && r.isEmpty(); ++i) {
        const GENERAL_NAME* g = sk_GENERAL_NAME_value(nomes, i);
        if (g->type != GEN_OTHERNAME || OBJ_cmp(g->d.otherName->type_id, oid) != 0)
            continue;
        const ASN1_TYPE* v = g->d.otherName->value;
        if (v
            && (v->type == V_ASN1_OCTET_STRING || v->type == V_ASN1_PRINTABLESTRING || v->type == V_ASN1_UTF8STRING
                || v->type == V_ASN1_IA5STRING)) {
            const ASN1_STRING* s = v->value.asn1_string;
            for (int k = 0; k < ASN1_STRING_length(s); ++k) {
                const char c = char(ASN1_STRING_get0_data(s)[k]);
                // Keeps the digits and drops separators, so "12.345/6" gives "123456".
                if (c >= '0' && c <= '9')
                    r += QChar(c);
            }
        }
    }
    ASN1_OBJECT_free(oid);
    GENERAL_NAMES_free(nomes);
    return r;
}

} // namespace

TDFeCapicom::TDFeCapicom(TDFeSSL* ADFeSSL)
    : TDFeSSLClass(ADFeSSL)
{
}

TDFeCapicom::~TDFeCapicom()
{
    DescarregarCertificado();
}

QString TDFeCapicom::PastaRepositorio() const
{
    // The configured folder is returned as it stands; only an empty setting falls back to the
    // program's folder.
    const QString pasta = FpDFeSSL->PastaCertificados();
    return pasta.isEmpty() ? ProgramFile(QStringLiteral("certificados")) : pasta;
}

void TDFeCapicom::CarregarSeNecessario()
{
    // With no serial configured the comparison fails even after a load, so the file named by
    // ArquivoPFX is read again.
    if (FNumCertCarregado.isEmpty() || FNumCertCarregado != FpDFeSSL->NumeroSerie())
        CarregarCertificado();
}

void TDFeCapicom::CarregarCertificado()
{
    // Also guards direct calls: the certificate already loaded for this serial is kept and the
    // file is not read.
    if (!FNumCertCarregado.isEmpty() && FNumCertCarregado == FpDFeSSL->NumeroSerie())
        return;
    // The old certificate goes first, so a load that fails below leaves none loaded rather than
    // the previous one.
    DescarregarCertificado();

    QByteArray dados;
    QByteArray senha;
    const QString serie = FpDFeSSL->NumeroSerie();
    // A serial number takes precedence: ArquivoPFX is looked at only when none is set.
    if (!serie.isEmpty()) {
        const QString arquivo = FindFileNoCase(PastaRepositorio(), serie + QStringLiteral(".pfx"));
        dados = LerArquivo(arquivo);
        // Files of the store open with the store's password, or with the general one when that is
        // empty.
        senha = FpDFeSSL->SenhaRepositorio().isEmpty() ? FpDFeSSL->Senha() : FpDFeSSL->SenhaRepositorio();
    } else {
        // Without serial and file, the message depends on DadosPFX: this back-end does not load
        // from memory and says so when data was given.
        if (FpDFeSSL->ArquivoPFX().trimmed().isEmpty()) {
            if (FpDFeSSL->DadosPFX().isEmpty())
                throw EFscDFeException(QStringLiteral("Número de Série do Certificado Digital não especificado !"));
            throw EFscDFeException(QStringLiteral("TDFeCapicom não suporta carga de Certificado por DadosPFX.\r\n"
                                                  "Utilize \"NumeroSerie\" ou \"ArquivoPFX\""));
        }
        dados = LerArquivo(FpDFeSSL->ArquivoPFX());
        senha = FpDFeSSL->Senha();
    }

    // A file that is not this serial's certificate counts as not found.
    if (dados.isEmpty() || !FCertificado.LerPFX(dados, senha) || (!serie.isEmpty() && FCertificado.NumSerie != serie)) {
        // The container may have opened and still hold another serial, so the certificate just
        // read must be dropped. The comparison respects case and NumSerie is upper-case
        // hexadecimal: a setting of "0a1b" does not match "0A1B".
        FCertificado.Limpar();
        throw EFscDFeException(QStringLiteral("Certificado Digital não encontrado!"));
    }
    // Set only after every check has passed, since a filled number is what marks a certificate as
    // loaded.
    FNumCertCarregado = FCertificado.NumSerie;
    FDadosCarregados = dados;
    FSenhaCarregada = senha;
    // Must follow LerPFX, which fills CNPJ by its own search; the value from the alternative name
    // replaces that one.
    FCertificado.CNPJ = CNPJDaExtensao(FCertificado.Cert());
    FpCertificadoLido = true;
}

void TDFeCapicom::DescarregarCertificado()
{
    DFeXmlSec::EsquecerChave();
    FCertificado.Limpar();
    FNumCertCarregado.clear();
    FDadosCarregados.fill('\0');
    FDadosCarregados.clear();
    FSenhaCarregada.fill('\0');
    FSenhaCarregada.clear();
    FpCertificadoLido = false;
}

// Like the other certificate getters, it may load the certificate first and so may throw when none
// can be found.
TDateTime TDFeCapicom::GetCertDataVenc()
{
    CarregarSeNecessario();
    return FCertificado.Validade;
}

QString TDFeCapicom::GetCertNumeroSerie()
{
    CarregarSeNecessario();
    return FCertificado.NumSerie;
}

QString TDFeCapicom::GetCertIssuerName()
{
    CarregarSeNecessario();
    return FCertificado.IssuerName;
}

QString TDFeCapicom::GetCertCertificadora()
{
    CarregarSeNecessario();
    return FCertificado.Certificadora;
}

QString TDFeCapicom::GetCertSubjectName()
{
    CarregarSeNecessario();
    return FCertificado.SubjectName;
}

QString TDFeCapicom::GetCertRazaoSocial()
{
    CarregarSeNecessario();
    return FCertificado.RazaoSocial;
}

QString TDFeCapicom::GetCertCNPJ()
{
    CarregarSeNecessario();
    return FCertificado.CNPJ;
}

QByteArray TDFeCapicom::Assinar(const QByteArray& ConteudoXML, const QString& docElement, const QString& infElement,
    const QString& SignatureNode, const QString& SelectionNamespaces, const QString& IdSignature)
{
    // Must come before the next call, which passes on the container bytes, the password and the
    // certificate text that loading fills in.
    CarregarSeNecessario();
    return DFeAssinarComXmlSec(*this, ConteudoXML, docElement, infElement, SignatureNode, SelectionNamespaces,
        IdSignature, FDadosCarregados, FSenhaCarregada, FCertificado.CertAsDER);
}

bool TDFeCapicom::Validar(const QByteArray& ConteudoXML, const QString& ArqSchema, QString& MsgErro)
{
    // A refused document type becomes an ordinary validation failure with its text in MsgErro. The
    // schema check stays outside the try, so an exception from it would reach the caller.
    try {
        DFeXmlSec::RecusarDTD(ConteudoXML);
    } catch (const Exception& e) {
        MsgErro = e.Message();
        return false;
    }
    return DFeXmlSec::ValidarSchema(ConteudoXML, ArqSchema, MsgErro);
}

bool TDFeCapicom::VerificarAssinatura(const QByteArray& ConteudoXML, QString& MsgErro, const QString& infElement,
    const QString& SignatureNode, const QString& SelectionNamespaces)
{
    return DFeVerificarComXmlSec(ConteudoXML, MsgErro, infElement, SignatureNode, SelectionNamespaces);
}

QByteArray TDFeCapicom::CalcHash(QIODevice& AStream, TSSLDgst Digest, bool Assinar)
{
    const char* nome = nullptr;
    int nid = 0;
    switch (Digest) {
    case dgstMD2:
        nome = "md2", nid = NID_md2;
        break;
    case dgstMD4:
        nome = "md4", nid = NID_md4;
        break;
    case dgstMD5:
        nome = "md5", nid = NID_md5;
        break;
    case dgstSHA:
    // Both names select SHA-1. The numeric identifier goes along with the name so that
    // FCertificado can confirm which algorithm it received.
    case dgstSHA1:
        nome = "sha1", nid = NID_sha1;
        break;
    case dgstSHA256:
        nome = "sha256", nid = NID_sha256;
        break;
    case dgstSHA512:
        nome = "sha512", nid = NID_sha512;
        break;
    default:
        throw EFscDFeException(QStringLiteral("Digest %1 não suportado em %2").arg(SSLDgstToStr(Digest), ClassName()));
    }
    // A plain digest needs no key, so it works with no certificate configured.
    if (Assinar)
        CarregarSeNecessario();
    return FCertificado.CalcHash(AStream, nome, nid, Assinar,
        QStringLiteral("Digest %1 não suportado em %2").arg(SSLDgstToStr(Digest), ClassName()));
}

QByteArray TDFeCapicom::Enviar(
    const QByteArray& ConteudoXML, const QString& URL, const QString& SoapAction, const QString& MimeType)
{
    // Set before ConfigurarHTTP, which copies it into the request; an empty argument selects the
    // SOAP 1.2 type.
    FMimeType = MimeType.isEmpty() ? QStringLiteral("application/soap+xml") : MimeType;
    ConfigurarHTTP(URL, SoapAction);
    return Execute(ConteudoXML);
}

void TDFeCapicom::ConfigurarHTTP(const QString& URL, const QString& SoapAction)
{
    // Starts from an empty request so that no certificate pointer or body stays from the previous
    // post.
    FPedido = {};
    if (FpDFeSSL->UseCertificateHTTP) {
        CarregarSeNecessario();
        // The request borrows a pointer to the member and does not own it; a later unload empties
        // the object it points to.
        FPedido.Certificado = &FCertificado;
    }
    FPedido.ProxyHost = FpDFeSSL->ProxyHost;
    FPedido.ProxyPort = FpDFeSSL->ProxyPort;
    FPedido.ProxyUser = FpDFeSSL->ProxyUser;
    FPedido.ProxyPass = FpDFeSSL->ProxyPass;
    FPedido.TimeOut = FpDFeSSL->TimeOut;
    FPedido.ArquivoCA = FpDFeSSL->ArquivoCA;
    FPedido.URL = URL;
    FPedido.SoapAction = SoapAction;
    FPedido.MimeType = FMimeType;
}

QByteArray TDFeCapicom::Execute(const QByteArray& DataMsg)
{
    try {
        FPedido.Corpo = DataMsg;
        const TDFeHttpResposta r = DFeHttpPost(FPedido);
        // Stored before the body is tested, so the getters and the error text below report the
        // codes of this post.
        FHTTPResultCode = r.HTTPResultCode;
        FInternalErrorCode = r.InternalErrorCode;
        // The poster counts any answer with a body as delivered; the caller reads faults from it.
        if (r.Corpo.isEmpty())
            throw EFscHTTPReqResp(QStringLiteral("Erro: Requisição não enviada.\r\n%1 - %2")
                                      .arg(r.InternalErrorCode)
                                      .arg(r.Erro.isEmpty() ? QStringLiteral("Resposta vazia") : r.Erro));
        return r.Corpo;
    } catch (const Exception& e) {
        // Also catches the EFscHTTPReqResp thrown above, so callers see an EFscDFeException that
        // carries both codes and the inner text.
        throw EFscDFeException(QStringLiteral("Erro Interno: %1\r\nErro HTTP: %2\r\n%3")
                                   .arg(FInternalErrorCode)
                                   .arg(FHTTPResultCode)
                                   .arg(e.Message()));
    }
}

void TDFeCapicomSoap::ConfigurarHTTP(const QString& URL, const QString& SoapAction)
{
    TDFeCapicom::ConfigurarHTTP(URL, SoapAction);
}

QByteArray TDFeCapicomSoap::Execute(const QByteArray& DataMsg)
{
    FPedido.Corpo = DataMsg;
    const TDFeHttpResposta r = DFeHttpPost(FPedido);
    // This transport reports no codes; its failures pass unchanged.
    FHTTPResultCode = 0;
    FInternalErrorCode = 0;
    // An incomplete answer fails before its status is looked at.
    if (!r.Completa)
        throw EFscDFeException(r.Erro);
    // Stricter than the base class, which returns a non-empty body whatever the status: here a 500
    // with a body throws, and the body becomes part of the message.
    if (r.HTTPResultCode < 200 || r.HTTPResultCode > 299)
        throw EFscDFeException(
            QStringLiteral("Erro HTTP %1\r\n%2").arg(r.HTTPResultCode).arg(QString::fromUtf8(r.Corpo)));
    return r.Corpo;
}
