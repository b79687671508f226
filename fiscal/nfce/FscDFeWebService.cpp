/*
 * Runs one web-service call as a fixed sequence whose steps derived classes replace. Executar
 * prepares address and action, has the message built into FPDadosMsg, wraps it into
 * FPEnvelopeSoap, sends it and leaves the raw reply in FPRetornoWS for TratarResposta. The steps
 * hand data on through these shared fields, so their order matters. Failures inside the sending
 * and reading phase go to the owner's GerarException, and so do the base versions of steps that a
 * service has to supply.
 */
#include "fiscal/nfce/FscDFeWebService.h"

#include "fiscal/nfce/FscDFeArquivo.h"
#include "fiscal/nfce/FscDFeUtil.h"
#include "platform/sys/Clock.h"
#include "platform/sys/Format.h"
#include "platform/ui/Dialogs.h"

#include <cstdlib>
#include <cxxabi.h>
#include <memory>
#include <typeinfo>

TDFeWebService::TDFeWebService(TFscDFe* AOwner)
    : FPConfiguracoes(AOwner->Configuracoes())
    , FPDFeOwner(AOwner)
{
}

void TDFeWebService::Clear()
{
    FPDadosMsg.clear();
    FPRetornoWS.clear();
    FPRetWS.clear();
    FPMsg.clear();
}

QString TDFeWebService::NomeClasse() const
{
    // typeid sees the derived class because the type is polymorphic. __cxa_demangle allocates with
    // malloc, hence std::free; if it fails, the mangled name is used. A result such as "a::TB" is
    // cut to "TB".
    const char* bruto = typeid(*this).name();
    int status = 0;
    std::unique_ptr<char, void (*)(void*)> nome(abi::__cxa_demangle(bruto, nullptr, nullptr, &status), std::free);
    QString texto = QString::fromLatin1(status == 0 && nome ? nome.get() : bruto);
    const qsizetype p = texto.lastIndexOf(QLatin1String("::"));
    return p < 0 ? texto : texto.mid(p + 2);
}

void TDFeWebService::FazerLog(const QString& Msg, bool Exibir)
{
    if (Msg.isEmpty())
        return;
    // The owner's log comes first; the dialog appears only if tratado is still false afterwards
    // and both Exibir and Visualizar are set.
    bool tratado = false;
    FPDFeOwner->FazerLog(Msg, tratado);
    if (!tratado && Exibir && FPConfiguracoes->WebServices()->Visualizar)
        ShowMessage(Msg);
}

void TDFeWebService::GerarException(const QString& Msg, const std::exception* E)
{
    FPDFeOwner->GerarException(Msg, E);
}

void TDFeWebService::Reportar(const QString& Passo)
{
    // Naming the dynamic class shows which service lacks an override of the step.
    GerarException(Passo + QStringLiteral(" não implementado para: ") + NomeClasse());
}

bool TDFeWebService::Executar()
{
    FazerLog(QStringLiteral("Inicio ") + NomeClasse(), false);
    InicializarServico();

    // Declared after InicializarServico, so FinalizarServico does not run when initialization
    // throws, but does run on every later way out. The destructor is noexcept(false) so that a
    // failure of FinalizarServico on the normal path reaches the caller; during unwinding a second
    // exception leaving it would terminate the program.
    struct Finalizar {
        TDFeWebService* s;
        ~Finalizar() noexcept(false)
        {
            if (std::uncaught_exceptions() == 0)
                s->FinalizarServico();
            else
                try {
                    s->FinalizarServico();
                } catch (...) { // the first failure is the one reported
                }
        }
    } finalizar { this };

    // These three steps stand outside the try below, so their exceptions reach the caller
    // directly, without passing through GerarMsgErro.
    DefinirDadosMsg();
    DefinirEnvelopeSoap();
    SalvarEnvio();

    bool resultado = false;
    try {
        EnviarDados();
        // A false result is not an exception: the log and SalvarResposta still run, whereas a
        // throw here skips both.
        resultado = TratarResposta();
        FazerLog(GerarMsgLog(), true);
        SalvarResposta();
    } catch (const std::exception& e) {
        resultado = false;
        GerarException(GerarMsgErro(e), &e);
    }
    return resultado;
}

void TDFeWebService::InicializarServico()
{
    Clear();
    DefinirURL();
    if (FPURL.isEmpty())
        GerarException(QStringLiteral("URL não definida para: ") + NomeClasse());
    DefinirServicoEAction();
    if (FPServico.isEmpty())
        GerarException(QStringLiteral("Servico não definido para: ") + NomeClasse());
    if (FPSoapAction.isEmpty())
        GerarException(QStringLiteral("SoapAction não definido para: ") + NomeClasse());
    // "*" is how a service says that its action is meant to be empty. It must be replaced only
    // after the check above, which rejects a plain empty value.
    if (FPSoapAction == u"*")
        FPSoapAction.clear();
}

void TDFeWebService::DefinirServicoEAction()
{
    FPServico.clear();
    FPSoapAction.clear();
    Reportar(QStringLiteral("DefinirServicoEAction"));
}

void TDFeWebService::DefinirURL()
{
    Reportar(QStringLiteral("DefinirURL"));
}

void TDFeWebService::DefinirDadosMsg()
{
    FPDadosMsg.clear();
    Reportar(QStringLiteral("DefinirDadosMsg"));
}

void TDFeWebService::DefinirEnvelopeSoap()
{
    const QString& p = FPSoapVersion;
    // Already ends with the closing bracket of the start tag, so it must come last after the
    // element name.
    const QString xmlns = QStringLiteral(" xmlns=\"") + FPServico + QStringLiteral("\">");
    QByteArray env = (u'<' + p + QStringLiteral(":Envelope ") + FPSoapEnvelopeAtributtes + u'>').toUtf8();
    if (!FPHeaderElement.trimmed().isEmpty()) {
        env += (u'<' + p + QStringLiteral(":Header><") + FPHeaderElement + xmlns).toUtf8();
        env += GerarCabecalhoSoap().toUtf8();
        env += (QStringLiteral("</") + FPHeaderElement + QStringLiteral("></") + p + QStringLiteral(":Header>"))
                   .toUtf8();
    }
    env += (u'<' + p + QStringLiteral(":Body><") + FPBodyElement + xmlns).toUtf8();
    // Inserted without escaping, so FPDadosMsg must already be well-formed UTF-8 XML with no
    // declaration of its own.
    env += FPDadosMsg;
    env += (QStringLiteral("</") + FPBodyElement + QStringLiteral("></") + p + QStringLiteral(":Body></") + p
        + QStringLiteral(":Envelope>"))
               .toUtf8();
    FPEnvelopeSoap = env;
}

void TDFeWebService::SalvarEnvio()
{
    if (FPArqEnv.isEmpty())
        return;
    // Taken once so that message and envelope share a prefix. This runs before EnviarDados, so the
    // files exist even if sending fails, and the saved envelope lacks a declaration added there.
    const QString prefixo = GerarPrefixoArquivo();
    if (FPConfiguracoes->Geral()->Salvar)
        dfearquivo::Gravar(*FPDFeOwner, prefixo + u'-' + FPArqEnv + QStringLiteral(".xml"), FPDadosMsg, {}, false);
    if (FPConfiguracoes->WebServices()->Salvar)
        dfearquivo::Gravar(
            *FPDFeOwner, prefixo + u'-' + FPArqEnv + QStringLiteral("-soap.xml"), FPEnvelopeSoap, {}, false);
}

void TDFeWebService::EnviarDados()
{
    FPRetWS.clear();
    FPRetornoWS.clear();
    // Messages are built as UTF-8 here; the declaration tells the server so.
    if (!XmlEstaAssinado(FPEnvelopeSoap) && !FPEnvelopeSoap.startsWith("<?xml"))
        FPEnvelopeSoap.prepend("<?xml version=\"1.0\" encoding=\"UTF-8\"?>");

    bool retentar = false;
    do {
        retentar = false;
        bool tratado = false;
        TCertificadosConf* cert = FPConfiguracoes->Certificados();
        // Checked again on each attempt. It stands outside the try, so an expired certificate is
        // thrown at once and never offered to OnTransmitError.
        if (!cert->NumeroSerie().isEmpty() && cert->VerificarValidade) {
            const TDateTime venc = FPDFeOwner->SSL().CertDataVenc();
            if (Now() > venc)
                throw EFscDFeException(QStringLiteral("Data de Validade do Certificado já expirou: ")
                    + FormatDateTime(QStringLiteral("dd/mm/yyyy"), venc));
        }
        try {
            FPRetornoWS = FPDFeOwner->SSL().Enviar(FPEnvelopeSoap, FPURL, FPSoapAction, FPMimeType);
        } catch (const std::exception&) {
            if (!FPDFeOwner->OnTransmitError)
                throw;
            TDFeSSL& ssl = FPDFeOwner->SSL();
            // The handler decides: retentar sends the same envelope again, tratado alone ends the
            // loop with FPRetornoWS still empty, and neither rethrows the original error.
            // TratarResposta must therefore cope with an empty reply.
            FPDFeOwner->OnTransmitError(ssl.HTTPResultCode(), ssl.InternalErrorCode(), FPURL,
                QString::fromUtf8(FPEnvelopeSoap), FPSoapAction, retentar, tratado);
            if (!retentar && !tratado)
                throw;
        }
    } while (retentar);
}

bool TDFeWebService::TratarResposta()
{
    Reportar(QStringLiteral("TratarResposta"));
    return false;
}

void TDFeWebService::SalvarResposta()
{
    if (FPArqResp.isEmpty())
        return;
    const QString prefixo = GerarPrefixoArquivo();
    if (FPConfiguracoes->Geral()->Salvar)
        dfearquivo::Gravar(*FPDFeOwner, prefixo + u'-' + FPArqResp + QStringLiteral(".xml"), FPRetWS, {}, false);
    if (FPConfiguracoes->WebServices()->Salvar)
        dfearquivo::Gravar(
            *FPDFeOwner, prefixo + u'-' + FPArqResp + QStringLiteral("-soap.xml"), FPRetornoWS, {}, false);
}

QString TDFeWebService::GetUrlWsdl()
{
    return FPDFeOwner->GetNameSpaceURI() + QStringLiteral("/wsdl/");
}

void TDFeWebService::AssinarXML(const QByteArray& ConteudoXML, const QString& docElement, const QString& infElement,
    const QString& SignatureNode, const QString& SelectionNamespaces, const QString& IdSignature,
    const QString& MsgErro)
{
    try {
        // The signed XML replaces the message; if signing throws, the assignment never happens and
        // FPDadosMsg keeps its former content.
        FPDadosMsg = FPDFeOwner->SSL().Assinar(
            ConteudoXML, docElement, infElement, SignatureNode, SelectionNamespaces, IdSignature);
    } catch (const std::exception& e) {
        GerarException(MsgErro + (MsgErro.isEmpty() ? QString() : QStringLiteral("\r\n")) + ExceptionMessage(e));
    }
}

QString TDFeWebService::GerarCabecalhoSoap()
{
    return GerarUFSoap() + GerarVersaoDadosSoap();
}

QString TDFeWebService::GerarVersaoDadosSoap()
{
    // A service with a header element has to override this or GerarCabecalhoSoap; one with a blank
    // FPHeaderElement never gets here through DefinirEnvelopeSoap.
    Reportar(QStringLiteral("GerarVersaoDadosSoap"));
    return {};
}

QString TDFeWebService::GerarUFSoap()
{
    return QStringLiteral("<cUF>") + QString::number(FPConfiguracoes->WebServices()->UFCodigo())
        + QStringLiteral("</cUF>");
}

QString TDFeWebService::GerarPrefixoArquivo()
{
    // Here "nn" is minutes, since "mm" is the month: 31 January 2025 at 14:05:09 gives
    // 20250131140509.
    return FormatDateTime(QStringLiteral("yyyymmddhhnnss"), Now());
}

void TDFeWebService::AjustarOpcoes(TGeradorOpcoes& Opcoes)
{
    TGeralConf* geral = FPConfiguracoes->Geral();
    Opcoes.FormatoAlerta = geral->FormatoAlerta();
    Opcoes.RetirarAcentos = geral->RetirarAcentos;
    Opcoes.RetirarEspacos = geral->RetirarEspacos;
    // The time zone goes to TimeZoneConf(), not into Opcoes.
    TimeZoneConf().Assign(FPConfiguracoes->WebServices()->TimeZoneConf());
}
