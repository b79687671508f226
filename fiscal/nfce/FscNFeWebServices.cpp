/*
 * Calls the tax authority's SOAP services: status, batch sending, receipt polling, situation
 * query, number voiding and events. Each service fills in the steps of a shared base: reset,
 * address, service and action, message, reading the answer, log. Answers are copied into the
 * service's own fields and, for notes and events, into the objects that were sent. Envia links
 * sending and polling through the receipt. A protocol that comes back is compared with the note's
 * digest, wrapped round its signed XML and saved. The configured layout decides service names and
 * where the answer is found, so it must agree with the notes being sent.
 */
#include "fiscal/nfce/FscNFeWebServices.h"

#include "fiscal/nfce/FscDFeOpenSSL.h"
#include "fiscal/nfce/FscDFeUtil.h"
#include "fiscal/nfce/FscNFeNotasFiscais.h"
#include "fiscal/nfce/dfePedidosNFe.h"
#include "fiscal/xml/dfeAuxiliar.h"
#include "platform/sys/Clock.h"
#include "platform/sys/Format.h"

#include <QFile>
#include <algorithm>
#include <libxml/parser.h>
#include <limits>

namespace {

const QString kCrLf = QStringLiteral("\r\n");

// Two decimals in every case, so 4 becomes "4.00", the form used in the version attributes and in
// versaoDados.
QString VersaoTexto(double v)
{
    return QString::number(v, 'f', 2);
}

QString DataHora(TDateTime d)
{
    // A zero date means that none was received, and it is shown as nothing instead of as the
    // calendar's first day.
    return d.Value() == 0 ? QString() : FormatDateTime(QStringLiteral("dd/mm/yyyy hh:nn:ss"), d);
}

QString Amb(TdfeTipoAmbiente t)
{
    return TpAmbToStr(t);
}

// The content of the first element so named, letter case ignored, any namespace prefix.
QByteArray Conteudo(const QByteArray& xml, const QString& nome)
{
    // The search runs on a lower-cased copy and the result is cut from the original. Both have the
    // same length, so positions found in one hold for the other.
    const QByteArray baixo = xml.toLower();
    const QByteArray alvo = nome.toLower().toLatin1();
    qsizetype i = 0;
    while ((i = baixo.indexOf(alvo, i)) >= 0) {
        // Preceded by "<" or by "<prefix:"; followed by ">" or blank.
        qsizetype lt = i - 1;
        // For "<soap:Body>" the name is found at "Body" and the walk goes back over "soap:" to
        // "<". In a closing tag it stops at "/", so that is not taken for an opening.
        if (lt >= 0 && baixo[lt] == ':') {
            while (lt >= 0 && baixo[lt] != '<' && baixo[lt] != '/' && baixo[lt] != '>' && baixo[lt] != ' ')
                --lt;
        }
        const qsizetype depois = i + alvo.size();
        if (lt < 0 || baixo[lt] != '<' || depois >= baixo.size()
            || (baixo[depois] != '>' && baixo[depois] != ' ' && baixo[depois] != '/')) {
            // The name was part of a longer name or of plain text; the search goes on after it.
            i = depois;
            continue;
        }
        const qsizetype fimAbre = baixo.indexOf('>', depois);
        // A self-closed element has no content and gives an empty result, like an element that is
        // missing.
        if (fimAbre < 0 || baixo[fimAbre - 1] == '/')
            return {};
        // The closing tag must carry the same prefix as the opening one. The content ends at the
        // first such tag.
        const QByteArray prefixo = baixo.mid(lt + 1, i - lt - 1);
        const qsizetype fecha = baixo.indexOf("</" + prefixo + alvo, fimAbre);
        if (fecha < 0)
            return {};
        return xml.mid(fimAbre + 1, fecha - fimAbre - 1).trimmed();
    }
    return {};
}

// The answer as text: an escaped document is turned back into XML.
QByteArray Decodificar(const QByteArray& retWS)
{
    // Both conditions matter: a text that already contains "<" is XML, and its "&lt;" belongs to
    // field values that must stay escaped.
    if (!retWS.contains('<') && retWS.contains("&lt;"))
        return RestaurarTextoXML(retWS);
    return retWS;
}

// Whether the text parses as one XML document (no network, no entities loaded).
bool XmlBemFormado(const QByteArray& xml)
{
    // xmlReadMemory takes its length as an int, so a larger text is refused before the cast could
    // change its size.
    if (xml.isEmpty() || xml.size() > std::numeric_limits<int>::max())
        return false;
    xmlDocPtr doc = xmlReadMemory(
        xml.constData(), int(xml.size()), nullptr, nullptr, XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
    if (!doc)
        return false;
    xmlFreeDoc(doc);
    return true;
}

// The n-th element so named (from 1), start tag to end tag; empty when there is none.
QByteArray ElementoN(const QByteArray& xml, const QByteArray& nome, int n)
{
    const QByteArray abre = '<' + nome;
    const QByteArray fecha = "</" + nome + '>';
    // Starting at -1 makes the first search begin at 0, and each later one just after the previous
    // hit.
    qsizetype i = -1;
    for (int k = 0; k < n;) {
        i = xml.indexOf(abre, i + 1);
        if (i < 0)
            return {};
        // The character after the name tells a real match from a longer name: "<infEvento " counts
        // when looking for infEvento, "<infEventoX" does not.
        const char c = i + abre.size() < xml.size() ? xml[i + abre.size()] : '\0';
        if (c == ' ' || c == '>' || c == '/')
            ++k;
    }
    const qsizetype f = xml.indexOf(fecha, i);
    return f < 0 ? QByteArray() : xml.mid(i, f + fecha.size() - i);
}

// A declaration is allowed only at the start of a document, so it has to go before the text is
// placed inside an envelope.
QByteArray SemDeclaracaoXml(const QByteArray& xml)
{
    if (!xml.startsWith("<?xml"))
        return xml;
    const qsizetype f = xml.indexOf("?>");
    return f < 0 ? xml : xml.mid(f + 2);
}

const QByteArray kNsNFe = "http://www.portalfiscal.inf.br/nfe";

// The table's model prefix for the model written in an access key.
QString PrefixoDaChave(const QString& Chave)
{
    // Any model other than 65 gets the NFe prefix, including one that cannot be read from a
    // malformed key.
    return ExtrairModeloChaveAcesso(Chave) == u"65" ? QStringLiteral("NFCe") : QStringLiteral("NFe");
}

} // namespace

// --- common frame ---------------------------------------------------------------------------

TNFeWebService::TNFeWebService(TFscNFe* AOwner)
    : TDFeWebService(AOwner)
    , FPFscNFe(AOwner)
    , FPConfiguracoesNFe(AOwner->Configuracoes())
{
}

void TNFeWebService::Clear()
{
    TDFeWebService::Clear();
    FPStatus = stIdle;
    // The SSL object belongs to the component and is shared by the services, so the flag is put
    // back for whichever one runs next.
    FPDFeOwner->SSL().UseCertificateHTTP = true;
}

void TNFeWebService::GerarException(const QString& Msg, const std::exception* E)
{
    // The exception is looked at only when the caller gave no text of its own; otherwise that text
    // goes on unchanged.
    if (!Msg.isEmpty() || !E)
        return TDFeWebService::GerarException(Msg, E);
    // The platform's Exception carries its message as a QString; for other exceptions the bytes of
    // what() are read as UTF-8.
    const auto* ex = dynamic_cast<const Exception*>(E);
    TDFeWebService::GerarException(ex ? ex->Message() : QString::fromUtf8(E->what()));
}

// Looks at the configured layout and not at the version of a note. The endpoint of a batch comes
// from the note, so the two have to agree.
bool TNFeWebService::Versao400() const
{
    return FPConfiguracoesNFe->Geral()->VersaoDF >= ve400;
}

// The action is the service address plus "/" plus the operation, for example
// ".../NFeStatusServico4/nfeStatusServicoNF". Both fields are set here, so callers may ignore the
// result.
QString TNFeWebService::UrlWsdl400(const QString& Servico, const QString& Operacao)
{
    FPServico = GetUrlWsdl() + Servico;
    FPSoapAction = FPServico + u'/' + Operacao;
    return FPServico;
}

void TNFeWebService::InicializarServico()
{
    // Layout 4.00 envelopes carry no SOAP header; decided at each call, since the layout is
    // usually set after the component is created.
    FPHeaderElement = Versao400() ? QString() : QStringLiteral("nfeCabecMsg");
    TDFeWebService::InicializarServico();
    // Applies to layouts above 3.10 and to the OpenSSL layer; with another SSL class the cast
    // gives null and its protocol setting is left alone.
    if (FPConfiguracoesNFe->Geral()->VersaoDF > ve310)
        if (auto* openssl = dynamic_cast<TDFeOpenSSL*>(FPDFeOwner->SSL().SSLClass()))
            openssl->SetSSLType(LT_TLSv1_2);
    FPFscNFe->SetStatus(FPStatus);
}

void TNFeWebService::DefinirURL()
{
    // Both fields are emptied first, so a lookup that raises does not leave the address of an
    // earlier call behind.
    FPVersaoServico.clear();
    FPURL.clear();
    double versao = 0;
    QString url;
    FPFscNFe->LerServicoDeParams(FPLayout, versao, url);
    FPVersaoServico = VersaoTexto(versao);
    FPURL = url;
}

QString TNFeWebService::GerarVersaoDadosSoap()
{
    // Looked up only when DefinirURL has not already set a version.
    if (FPVersaoServico.isEmpty())
        FPVersaoServico = FPFscNFe->LerVersaoDeParams(FPLayout);
    return QStringLiteral("<versaoDados>") + FPVersaoServico + QStringLiteral("</versaoDados>");
}

void TNFeWebService::FinalizarServico()
{
    FPFscNFe->SetStatus(stIdle);
}

QByteArray TNFeWebService::ConteudoResposta(const QStringList& Elementos) const
{
    // Layout 4.00 services answer in the same element, so the names given by the caller serve the
    // older layouts. Those are tried in order and the first one with content wins.
    if (Versao400())
        return Conteudo(FPRetornoWS, QStringLiteral("nfeResultMsg"));
    for (const QString& e : Elementos) {
        const QByteArray c = Conteudo(FPRetornoWS, e);
        if (!c.isEmpty())
            return c;
    }
    return {};
}

QByteArray TNFeWebService::RespostaDecodificada(const QStringList& Elementos)
{
    // FPRetWS keeps the answer as it arrived, while the caller gets the unescaped text to parse.
    FPRetWS = ConteudoResposta(Elementos);
    return Decodificar(FPRetWS);
}

// For services that choose prefix, section and environment themselves, from an access key or an
// event. DefinirURL above leaves that choice to the component.
void TNFeWebService::LerEnderecoServico(
    const QString& Prefixo, const QString& Secao, TdfeTipoAmbiente Ambiente, double Versao)
{
    FPURL.clear();
    FPFscNFe->TFscDFe::LerServicoDeParams(Prefixo, Secao, Ambiente, LayOutToServico(FPLayout), Versao, FPURL);
    FPVersaoServico = VersaoTexto(Versao);
}

// --- status ---------------------------------------------------------------------------------

void TNFeStatusServico::Clear()
{
    // The base goes first because it sets FPStatus to idle, which the next line replaces.
    TNFeWebService::Clear();
    FPStatus = stNFeStatusServico;
    FPLayout = LayNfeStatusServico;
    FPArqEnv = QStringLiteral("ped-sta");
    FPArqResp = QStringLiteral("sta");
    versao.clear();
    verAplic.clear();
    cStat = 0;
    xMotivo.clear();
    dhRecbto = TDateTime();
    TMed = 0;
    dhRetorno = TDateTime();
    xObs.clear();
    // Until an answer brings its own values, environment and state are those of the settings.
    tpAmb = FPConfiguracoesNFe->WebServices()->Ambiente();
    cUF = FPConfiguracoesNFe->WebServices()->UFCodigo();
}

void TNFeStatusServico::DefinirServicoEAction()
{
    TConfiguracoesNFe* c = FPConfiguracoesNFe;
    if (Versao400()) {
        UrlWsdl400(QStringLiteral("NFeStatusServico4"), QStringLiteral("nfeStatusServicoNF"));
        return;
    }
    // The unnumbered service is used when state 29, model NF-e, layout 3.10 and normal emission
    // all hold, and its action also names the operation. The same state with NFC-e takes
    // NfeStatusServico2, whose action is the plain service address.
    if (c->WebServices()->UFCodigo() == 29 && c->Geral()->ModeloDF() == moNFe && c->Geral()->VersaoDF == ve310
        && c->Geral()->FormaEmissao() == teNormal) {
        FPServico = GetUrlWsdl() + QStringLiteral("NfeStatusServico");
        FPSoapAction = FPServico + QStringLiteral("/NfeStatusServicoNF");
    } else {
        FPServico = GetUrlWsdl() + QStringLiteral("NfeStatusServico2");
        FPSoapAction = FPServico;
    }
}

void TNFeStatusServico::DefinirDadosMsg()
{
    dfeNFe::TConsStatServ pedido;
    pedido.tpAmb = FPConfiguracoesNFe->WebServices()->Ambiente();
    pedido.cUF = FPConfiguracoesNFe->WebServices()->UFCodigo();
    pedido.Versao = FPVersaoServico;
    pedido.GerarXML();
    FPDadosMsg = pedido.Gerador.ArquivoFormatoXML;
}

bool TNFeStatusServico::TratarResposta()
{
    dfeNFe::TRetConsStatServ r;
    LerResposta({ QStringLiteral("nfeStatusServicoNF2Result"), QStringLiteral("NfeStatusServicoNFResult") }, r);
    versao = r.versao;
    tpAmb = r.tpAmb;
    verAplic = r.verAplic;
    cStat = r.cStat;
    xMotivo = r.xMotivo;
    cUF = r.cUF;
    // The RS virtual authority's clock ran an hour ahead outside summer time.
    const TDateTime agora = Now();
    // Dates count in days, so the difference times 24 and 60 gives minutes. An answer stamped
    // 11:00 when it is 10:00 here gives 60, which is over 50, and one hour comes off dhRecbto; a
    // drift of five minutes changes nothing.
    const double minutos = std::abs(r.dhRetorno.Value() - agora.Value()) * 24 * 60;
    if (FPURL.contains(QLatin1String("svrs.rs.gov.br"), Qt::CaseInsensitive) && std::floor(minutos) > 50
        && !IsHorarioDeVerao(CodigoParaUF(cUF), r.dhRetorno))
        dhRecbto = TDateTime(r.dhRecbto.Value() - 1.0 / 24);
    else
        dhRecbto = r.dhRecbto;
    TMed = r.tMed;
    dhRetorno = r.dhRetorno;
    xObs = r.xObs;
    FPMsg = xMotivo + kCrLf + xObs;

    TWebServicesConf* ws = FPConfiguracoesNFe->WebServices();
    if (ws->AjustaAguardaConsultaRet) {
        // tMed comes from outside: a huge one must not freeze the counter.
        const qint64 ms = qint64(std::max(TMed, 0)) * 1000;
        // The polling service waits this long before its first query.
        ws->AguardarConsultaRet = quint32(std::min<qint64>(ms, kMaxAguardarConsultaRet));
    }
    // Code 107 is the one counted as success. With any other the service returns false and FPMsg
    // holds the authority's reason.
    return cStat == 107;
}

QString TNFeStatusServico::GerarMsgLog()
{
    return QStringLiteral("Versão Layout: %1 \r\nAmbiente: %2\r\nVersão Aplicativo: %3 \r\nStatus Código: %4\r\n"
                          "Status Descrição: %5\r\nUF: %6\r\nRecebimento: %7\r\nTempo Médio: %8\r\nRetorno: %9\r\n"
                          "Observação: %10\r\n")
        .arg(versao, Amb(tpAmb), verAplic, QString::number(cStat), xMotivo, CodigoParaUF(cUF), DataHora(dhRecbto),
            QString::number(TMed), DataHora(dhRetorno))
        .arg(xObs);
}

QString TNFeStatusServico::GerarMsgErro(const std::exception&)
{
    // The text is the same whatever exception arrived.
    return QStringLiteral("WebService Consulta Status serviço:\r\n- Inativo ou Inoperante tente novamente.");
}

// --- sending --------------------------------------------------------------------------------

namespace nfeservicos {

bool ReciboValido(const QString& Recibo)
{
    // QChar::isDigit also accepts digits of other scripts, hence the test for ASCII. Blanks are
    // not trimmed here, so callers trim a receipt before they ask.
    return Recibo.size() == 15
        && std::all_of(Recibo.begin(), Recibo.end(), [](QChar c) { return c.isDigit() && c.unicode() < 128; });
}

// The two contingency forms of emission have their own sections whatever the state; otherwise the
// section is the state's abbreviation.
QString Secao(TConfiguracoesNFe* c, int cUF)
{
    switch (c->Geral()->FormaEmissao()) {
    case teSVCAN:
        return QStringLiteral("SVC-AN");
    case teSVCRS:
        return QStringLiteral("SVC-RS");
    default:
        return CUFtoUF(cUF);
    }
}

// Model, state and version of the first note (or the settings), the layout they call for, and
// the endpoint of that layout.
static void Endpoint(TFscNFe* FscNFe, TNotasFiscais* Notas, TLayOut Autorizacao, TLayOut Recepcao, TLayOut& Layout,
    QString& VersaoServico, QString& URL)
{
    // Starts from the settings, which is all there is when the list is empty.
    TConfiguracoesNFe* c = FscNFe->Configuracoes();
    TdfeModeloDF modelo = c->Geral()->ModeloDF();
    int cUF = c->WebServices()->UFCodigo();
    double versao = VersaoDFToDbl(c->Geral()->VersaoDF);
    if (Notas->Count() > 0) {
        // The first note speaks for the whole batch, so notes of different models, states or
        // versions do not belong in one sending.
        const dfeNFe::TNFe& n = (*Notas)[0].NFe;
        bool ok = false;
        const TdfeModeloDF m = StrToModeloDF(ok, QString::number(n.Ide.modelo));
        // A model number that is not recognised leaves the configured model in force.
        if (ok)
            modelo = m;
        cUF = n.Ide.cUF;
        versao = n.infNFe.Versao();
        // Stops before anything is sent, so a test note does not reach the production service or
        // the other way round.
        if (n.Ide.tpAmb != c->WebServices()->Ambiente())
            throw EFscNFeException(QStringLiteral("Ambiente do XML (tpAmb) é diferente do configurado no Componente "
                                                  "(Configuracoes.WebServices.Ambiente)"));
    }
    bool ok = false;
    const TdfeVersaoDF ve = DblToVersaoDF(ok, versao);
    // One call serves sending and polling: each passes its own pair of layouts, newer and older,
    // and gets back the one that fits. An unrecognised version is judged as 2.00.
    Layout = TFscNFe::EhAutorizacao(ok ? ve : ve200, modelo, cUF) ? Autorizacao : Recepcao;
    const QString secao = Secao(c, cUF);
    URL.clear();
    FscNFe->TFscDFe::LerServicoDeParams(
        ModeloDFToPrefixo(modelo), secao, c->WebServices()->Ambiente(), LayOutToServico(Layout), versao, URL);
    VersaoServico = VersaoTexto(versao);
}

// Brings one protocol into its note, both for a synchronous answer and for a polled one. The
// digest test comes before any field is written, so a mismatch raises with the note unchanged.
void MesclarProtocolo(
    TFscNFe* FscNFe, NotaFiscal& Nota, const dfeNFe::TProtNFeCollectionItem& Prot, const QString& Versao)
{
    TConfiguracoesNFe* c = FscNFe->Configuracoes();
    // A protocol about another signed version of the note proves nothing about this one.
    if (c->Geral()->ValidarDigest && !Prot.digVal.isEmpty() && Nota.NFe.signature.DigestValue != Prot.digVal)
        throw EFscNFeException(
            QStringLiteral("DigestValue do documento ") + Nota.NumID() + QStringLiteral(" não confere."));

    dfeNFe::TProcNFe& p = Nota.NFe.procNFe;
    p.tpAmb = Prot.tpAmb;
    p.verAplic = Prot.verAplic;
    p.chNFe = Prot.chNFe;
    p.dhRecbto = Prot.dhRecbto;
    p.nProt = Prot.nProt;
    p.digVal = Prot.digVal;
    p.cStat = Prot.cStat;
    p.xMotivo = Prot.xMotivo;
    // A refused note keeps the code and the reason, for Msg and for the list of unconfirmed notes,
    // but its XML is neither wrapped nor saved here.
    if (!TFscNFe::CstatProcessado(Prot.cStat))
        return;
    // Saving depends on the envelope: when it could not be built, the note still has its former
    // text and nothing is written.
    if (EnvolverProtocolo(Nota, Prot.XMLprotNFe, Versao))
        GravarNotaProcessada(FscNFe, Nota);
}

// Joins the signed note and the protocol into one processed document, which becomes the note's
// XML. A false result means that the note's text was not replaced.
bool EnvolverProtocolo(NotaFiscal& Nota, const QByteArray& XMLprotNFe, const QString& Versao)
{
    dfeNFe::TProcNFe proc;
    // A copy, because the declaration is cut off it and the note's own text must stay whole until
    // the envelope is ready.
    QByteArray assinado = Nota.XMLAssinado();
    if (assinado.startsWith("<?xml"))
        assinado = assinado.mid(assinado.indexOf("?>") + 2);
    proc.XML_NFe = QString::fromUtf8(assinado);
    proc.XML_prot = QString::fromUtf8(XMLprotNFe);
    proc.Versao = Versao;
    if (!proc.GerarXML())
        return false;
    Nota.SetXMLOriginal(proc.Gerador.ArquivoFormatoXML);
    return true;
}

// Can write to two places: first the file the note already has, then the path worked out from its
// key and the settings.
void GravarNotaProcessada(TFscNFe* FscNFe, NotaFiscal& Nota)
{
    TArquivosConfNFe* arquivos = FscNFe->Configuracoes()->Arquivos();
    if (!arquivos->Salvar || (arquivos->SalvarApenasNFeProcessadas && !Nota.Processada()))
        return;
    // A file that already holds the document is left alone: a query about a stored nfeProc would
    // otherwise pay a flushed write for nothing.
    const auto jaGravado = [&Nota](const QString& caminho) {
        QFile f(caminho);
        // The sizes are compared first, so a file that plainly differs is not read.
        return f.size() == Nota.XMLOriginal().size() && f.open(QIODevice::ReadOnly)
            && f.readAll() == Nota.XMLOriginal();
    };
    QString gravado;
    // Refreshes the file the note came from, but only if it still exists; one that was removed is
    // not created again.
    if (!Nota.NomeArq.isEmpty() && QFile::exists(Nota.NomeArq)) {
        if (!jaGravado(Nota.NomeArq))
            FscNFe->Gravar(Nota.NomeArq, Nota.XMLOriginal());
        gravado = Nota.NomeArq;
    }
    const QString completo = Nota.CalcularNomeArquivoCompleto();
    // Both places are the same file, which has just been dealt with.
    if (completo == gravado)
        return;
    // The document is already there, so the note merely takes over that path as its file name.
    if (jaGravado(completo))
        Nota.NomeArq = completo;
    else
        Nota.GravarXML();
}

} // namespace nfeservicos

// Holds a pointer to the component's list, so a call works on whatever notes the list has at that
// moment.
TNFeRecepcao::TNFeRecepcao(TFscNFe* AOwner, TNotasFiscais* ANotasFiscais)
    : TNFeWebService(AOwner)
    , FNotasFiscais(ANotasFiscais)
{
}

void TNFeRecepcao::Clear()
{
    TNFeWebService::Clear();
    FPStatus = stNFeRecepcao;
    FPLayout = LayNfeRecepcao;
    FPArqEnv = QStringLiteral("env-lot");
    FPArqResp = QStringLiteral("rec");
    versao.clear();
    TMed = 0;
    verAplic.clear();
    cStat = 0;
    xMotivo.clear();
    // An old receipt must not be mistaken for that of the next batch.
    FRecibo.clear();
    dhRecbto = TDateTime();
    TpAmb = FPConfiguracoesNFe->WebServices()->Ambiente();
    cUF = FPConfiguracoesNFe->WebServices()->UFCodigo();
    // Both readers are made anew, the asynchronous and the synchronous one, since the log and the
    // reading of the answer use one or the other. References to the previous ones end here.
    NFeRetorno = std::make_unique<dfeNFe::TretEnvNFe>();
    NFeRetornoSincrono = std::make_unique<dfeNFe::TRetConsSitNFe>();
}

void TNFeRecepcao::DefinirURL()
{
    TpAmb = FPConfiguracoesNFe->WebServices()->Ambiente();
    FPVersaoServico.clear();
    FPURL.clear();
    // The layout is an output as well: the value set in Clear is a starting point that Endpoint
    // replaces to suit the first note.
    nfeservicos::Endpoint(FPFscNFe, FNotasFiscais, LayNfeAutorizacao, LayNfeRecepcao, FPLayout, FPVersaoServico, FPURL);
}

void TNFeRecepcao::DefinirServicoEAction()
{
    if (Versao400()) {
        UrlWsdl400(QStringLiteral("NFeAutorizacao4"), QStringLiteral("nfeAutorizacaoLote"));
        return;
    }
    // Below 4.00 the name depends on the layout that DefinirURL settled, so that step has to come
    // first.
    FPServico = GetUrlWsdl()
        + (FPLayout == LayNfeAutorizacao ? QStringLiteral("NfeAutorizacao") : QStringLiteral("NfeRecepcao2"));
    FPSoapAction = FPServico;
}

void TNFeRecepcao::DefinirDadosMsg()
{
    TGeralConfNFe* geral = FPConfiguracoesNFe->Geral();
    // Two separate flags go to the batch text: indSinc follows from the layout and the model,
    // while Sincrono is what the caller asked for.
    const bool indSinc = FPLayout == LayNfeAutorizacao || geral->ModeloDF() == moNFCe || geral->VersaoDF == ve310;
    QList<QByteArray> notas;
    for (int i = 0; i < FNotasFiscais->Count(); ++i) {
        // Signs a note that has no signature yet, so the batch may be sent without a call to
        // Assinar.
        const QByteArray& assinado = (*FNotasFiscais)[i].XMLAssinado();
        // Cuts the NFe element out of whatever surrounds it, such as the declaration or an
        // nfeProc. The 6 is the length of "</NFe>".
        const qsizetype ini = assinado.indexOf("<NFe");
        const qsizetype fim = ini < 0 ? -1 : assinado.indexOf("</NFe>", ini);
        if (ini >= 0 && fim > ini)
            notas << assinado.mid(ini, fim + 6 - ini);
    }
    FPDadosMsg = dfeNFe::TextoEnviNFe(FPVersaoServico, Lote(), indSinc, Sincrono, notas);
    // Counts characters of the decoded text and not bytes, so an accented letter counts once
    // although UTF-8 needs two bytes for it.
    const qsizetype tamanho = QString::fromUtf8(FPDadosMsg).size();
    if (tamanho > kTamanhoMaximo)
        GerarException(QStringLiteral("Tamanho do XML de Dados superior a 500 Kbytes. Tamanho atual: ")
            + QString::number(tamanho / 1024) + QStringLiteral(" Kbytes"));
    FRecibo.clear();
}

bool TNFeRecepcao::LeituraSincrona() const
{
    // 4.00 answers a synchronous batch as 3.10 does.
    TGeralConfNFe* geral = FPConfiguracoesNFe->Geral();
    // Asking for a synchronous answer is not enough: an NF-e below layout 3.10 is still read as a
    // batch that returns a receipt.
    return Sincrono && (geral->ModeloDF() == moNFCe || geral->VersaoDF >= ve310);
}

bool TNFeRecepcao::TratarResposta()
{
    FPRetWS = FPLayout == LayNfeAutorizacao
        ? ConteudoResposta({ QStringLiteral("nfeAutorizacaoLoteResult"), QStringLiteral("nfeAutorizacaoResult") })
        : ConteudoResposta({ QStringLiteral("nfeRecepcaoLote2Result") });

    // The usual path has the batch accepted for later processing, with a receipt as its result.
    if (!LeituraSincrona()) {
        NFeRetorno->Leitor.Arquivo = Decodificar(FPRetWS);
        NFeRetorno->LerXml();
        versao = NFeRetorno->versao;
        TpAmb = NFeRetorno->tpAmb;
        verAplic = NFeRetorno->verAplic;
        cStat = NFeRetorno->cStat;
        xMotivo = NFeRetorno->xMotivo;
        cUF = NFeRetorno->cUF;
        dhRecbto = NFeRetorno->infRec.dhRecbto;
        TMed = NFeRetorno->infRec.tMed;
        FPMsg = xMotivo;
        // Code 103 is the one with which a receipt is taken over; any other ends here with the
        // authority's reason in FPMsg.
        if (cStat != 103)
            return false;
        // The receipt names saved files and is asked for: the layout's 15 digits or nothing.
        if (!nfeservicos::ReciboValido(NFeRetorno->infRec.nRec.trimmed())) {
            // Shows at most 60 characters of the value, since it comes from outside and may be of
            // any length.
            FPMsg = QStringLiteral("Recibo inválido na resposta do lote: \"") + NFeRetorno->infRec.nRec.left(60) + u'"';
            return false;
        }
        FRecibo = NFeRetorno->infRec.nRec.trimmed();
        return true;
    }

    QByteArray texto = Decodificar(FPRetWS);
    const QByteArray baixo = texto.toLower();
    // The answer of a synchronous batch has one of two roots. The root is renamed so that the
    // reader written for situation queries can parse it.
    const QByteArray de = baixo.contains("retenvinfe") ? QByteArray("retenvinfe") : QByteArray("retconsrecinfe");
    // Goes from the last occurrence to the first because the new name is longer: "retEnviNFe" has
    // 10 letters and "retConsSitNFe" 13. Positions come from the lower-cased copy, and those
    // before the current one stay valid. At 0 the loop ends, as -1 would mean searching from the
    // end again.
    for (qsizetype i = baixo.lastIndexOf(de); i >= 0; i = i > 0 ? baixo.lastIndexOf(de, i - 1) : -1)
        texto.replace(i, de.size(), "retConsSitNFe");
    dfeNFe::TRetConsSitNFe& r = *NFeRetornoSincrono;
    r.Leitor.Arquivo = texto;
    r.LerXml();
    versao = r.versao;
    TpAmb = r.tpAmb;
    verAplic = r.verAplic;
    // Unlike the asynchronous path, a malformed receipt is simply dropped here, as the result is
    // already in the answer.
    FRecibo = nfeservicos::ReciboValido(r.nRec.trimmed()) ? r.nRec.trimmed() : QString();
    cUF = r.cUF;
    // The note's own result is more telling than the batch's, so its code and reason are preferred
    // when present.
    cStat = r.protNFe.cStat > 0 ? r.protNFe.cStat : r.cStat;
    xMotivo = r.protNFe.xMotivo.isEmpty() ? r.xMotivo : r.protNFe.xMotivo;
    FPMsg = xMotivo;
    // The batch and the note have separate codes and both must be good: 104 for the batch and a
    // processed status in the protocol.
    if (r.cStat != 104 || !TFscNFe::CstatProcessado(r.protNFe.cStat))
        return false;

    const QString chave = SomenteDigitos(r.protNFe.chNFe);
    for (int i = 0; i < FNotasFiscais->Count(); ++i) {
        NotaFiscal& nota = (*FNotasFiscais)[i];
        if (nota.NumID() != chave)
            continue;
        // The synchronous reader holds the protocol in another type, so its fields are copied into
        // the item that MesclarProtocolo expects.
        dfeNFe::TProtNFeCollectionItem prot;
        prot.tpAmb = r.tpAmb;
        prot.verAplic = r.verAplic;
        prot.chNFe = r.protNFe.chNFe;
        prot.dhRecbto = r.protNFe.dhRecbto;
        prot.nProt = r.protNFe.nProt;
        prot.digVal = r.protNFe.digVal;
        prot.cStat = r.protNFe.cStat;
        prot.xMotivo = r.protNFe.xMotivo;
        prot.XMLprotNFe = r.XMLprotNFe;
        nfeservicos::MesclarProtocolo(FPFscNFe, nota, prot, FPVersaoServico);
        // The answer carries one protocol, so the search ends with the first note that has its
        // key.
        break;
    }
    return true;
}

QString TNFeRecepcao::GerarMsgLog()
{
    if (LeituraSincrona())
        return QStringLiteral("Versão Layout: %1 \r\nAmbiente: %2 \r\nVersão Aplicativo: %3 \r\nStatus Código: %4 \r\n"
                              "Status Descrição: %5 \r\nUF: %6 \r\ndhRecbto: %7 \r\nchNFe: %8 \r\n")
            .arg(versao, Amb(TpAmb), verAplic, QString::number(cStat), xMotivo, CodigoParaUF(cUF),
                DataHora(NFeRetornoSincrono->dhRecbto), NFeRetornoSincrono->chNFe);
    return QStringLiteral("Versão Layout: %1 \r\nAmbiente: %2 \r\nVersão Aplicativo: %3 \r\nStatus Código: %4 \r\n"
                          "Status Descrição: %5 \r\nUF: %6 \r\nRecibo: %7 \r\nRecebimento: %8 \r\nTempo Médio: %9 \r\n")
        .arg(versao, Amb(TpAmb), verAplic, QString::number(cStat), xMotivo, CodigoParaUF(cUF), FRecibo,
            DataHora(dhRecbto), QString::number(TMed));
}

// Also sets the suffix of the answer's file as a side effect. A synchronous answer with a receipt
// is named by the receipt and "pro-rec", one without by the batch number and "pro-lot".
QString TNFeRecepcao::GerarPrefixoArquivo()
{
    if (!LeituraSincrona())
        return Lote();
    if (!Recibo().isEmpty()) {
        FPArqResp = QStringLiteral("pro-rec");
        return Recibo();
    }
    FPArqResp = QStringLiteral("pro-lot");
    return Lote();
}

// --- polling --------------------------------------------------------------------------------

TNFeRetRecepcao::TNFeRetRecepcao(TFscNFe* AOwner, TNotasFiscais* ANotasFiscais)
    : TNFeWebService(AOwner)
    , FNotasFiscais(ANotasFiscais)
{
}

void TNFeRetRecepcao::Clear()
{
    TNFeWebService::Clear();
    FPStatus = stNFeRetRecepcao;
    FPLayout = LayNfeRetRecepcao;
    FPArqEnv = QStringLiteral("ped-rec");
    FPArqResp = QStringLiteral("pro-rec");
    verAplic.clear();
    cStat = 0;
    xMotivo.clear();
    versao.clear();
    xMsg.clear();
    cMsg = 0;
    TpAmb = FPConfiguracoesNFe->WebServices()->Ambiente();
    cUF = FPConfiguracoesNFe->WebServices()->UFCodigo();
    // What the previous answer merged into its notes goes: protocol fields come from the latest.
    if (NFeRetorno)
        for (const dfeNFe::TProtNFeCollectionItem& p : std::as_const(NFeRetorno->ProtNFe)) {
            // The search does not stop at the first match, so each note with this key is reset.
            // Other notes keep their protocol data.
            const QString chave = SomenteDigitos(p.chNFe);
            for (int i = 0; i < FNotasFiscais->Count(); ++i) {
                dfeNFe::TProcNFe& proc = (*FNotasFiscais)[i].NFe.procNFe;
                if ((*FNotasFiscais)[i].NumID() != chave)
                    continue;
                proc.verAplic.clear();
                proc.chNFe.clear();
                proc.dhRecbto = TDateTime();
                proc.nProt.clear();
                proc.digVal.clear();
                proc.cStat = 0;
                proc.xMotivo.clear();
            }
        }
    // Replaced after the loop, which still needs the protocols of the old answer.
    NFeRetorno = std::make_unique<dfeNFe::TRetConsReciNFe>();
}

bool TNFeRetRecepcao::Executar()
{
    // The destructor puts the status back to idle on each way out, including an exception thrown
    // by a query.
    struct Ocioso {
        TFscNFe* c;
        ~Ocioso() { c->SetStatus(stIdle); }
    } ocioso { FPFscNFe };
    FPFscNFe->SetStatus(stNFeRetRecepcao);
    // A receipt that is not the layout's is never asked for: it would name files.
    if (!nfeservicos::ReciboValido(Recibo())) {
        FPMsg = QStringLiteral("Recibo inválido: \"") + Recibo().left(60) + u'"';
        return false;
    }

    // The first wait may come from the average time a status query reported, or from the settings
    // directly, which is why the upper limit is applied here again.
    TWebServicesConf* ws = FPConfiguracoesNFe->WebServices();
    // The screen keeps painting while the authority processes the batch.
    SleepPainting(int(std::min<quint32>(ws->AguardarConsultaRet, TNFeStatusServico::kMaxAguardarConsultaRet)));
    // At least one second passes between queries, however small the configured interval.
    const int intervalo = int(std::max<quint32>(ws->IntervaloTentativas(), 1000));
    int repeticoes = 0;
    // True means that the batch is still being processed, as TratarResposta returns it. One query
    // is made in any case and up to Tentativas more follow: with 5 there are at most 6.
    bool emProcessamento = TDFeWebService::Executar();
    while (emProcessamento && repeticoes < ws->Tentativas()) {
        SleepPainting(intervalo);
        ++repeticoes;
        emProcessamento = TDFeWebService::Executar();
    }
    // Code 104 has results to merge. With any other, including a batch still unfinished after the
    // last try, the outcome is false and FPMsg has the last reason.
    if (cStat == 104)
        return ProcessarProtocolos();
    return false;
}

void TNFeRetRecepcao::DefinirURL()
{
    TpAmb = FPConfiguracoesNFe->WebServices()->Ambiente();
    FPVersaoServico.clear();
    FPURL.clear();
    // The polling address is found in the same way as the sending one, from the first note or the
    // settings, with the pair of layouts for results.
    nfeservicos::Endpoint(
        FPFscNFe, FNotasFiscais, LayNfeRetAutorizacao, LayNfeRetRecepcao, FPLayout, FPVersaoServico, FPURL);
}

void TNFeRetRecepcao::DefinirServicoEAction()
{
    if (Versao400()) {
        UrlWsdl400(QStringLiteral("NFeRetAutorizacao4"), QStringLiteral("nfeRetAutorizacaoLote"));
        return;
    }
    FPServico = GetUrlWsdl()
        + (FPLayout == LayNfeRetAutorizacao ? QStringLiteral("NfeRetAutorizacao") : QStringLiteral("NfeRetRecepcao2"));
    FPSoapAction = FPServico;
}

void TNFeRetRecepcao::DefinirDadosMsg()
{
    dfeNFe::TConsReciNFe pedido;
    pedido.tpAmb = TpAmb;
    pedido.nRec = Recibo();
    pedido.Versao = FPVersaoServico;
    pedido.GerarXML();
    FPDadosMsg = pedido.Gerador.ArquivoFormatoXML;
}

bool TNFeRetRecepcao::TratarResposta()
{
    FPRetWS = FPLayout == LayNfeRetAutorizacao
        ? ConteudoResposta({ QStringLiteral("nfeRetAutorizacaoResult"), QStringLiteral("nfeRetAutorizacaoLoteResult") })
        : ConteudoResposta({ QStringLiteral("nfeRetRecepcao2Result") });
    NFeRetorno->Leitor.Arquivo = Decodificar(FPRetWS);
    NFeRetorno->LerXML();
    versao = NFeRetorno->versao;
    TpAmb = NFeRetorno->tpAmb;
    verAplic = NFeRetorno->verAplic;
    cStat = NFeRetorno->cStat;
    cUF = NFeRetorno->cUF;
    xMotivo = NFeRetorno->xMotivo;
    FPMsg = xMotivo;
    cMsg = NFeRetorno->cMsg;
    xMsg = NFeRetorno->xMsg;
    // True here means "ask again", not success: code 105 keeps the loop in Executar going.
    return cStat == 105;
}

// Runs once the batch is finished. Succeeds when at least one note of the list is confirmed, so a
// true result may still come with refused notes listed in FPMsg.
bool TNFeRetRecepcao::ProcessarProtocolos()
{
    const QList<dfeNFe::TProtNFeCollectionItem>& prots = NFeRetorno->ProtNFe;
    if (!prots.isEmpty()) {
        // The reason of the first protocol stands for the batch until the list of unconfirmed
        // notes replaces it below.
        FPMsg = prots.first().xMotivo;
        xMotivo = FPMsg;
    }
    for (const dfeNFe::TProtNFeCollectionItem& p : prots) {
        const QString chave = SomenteDigitos(p.chNFe);
        for (int i = 0; i < FNotasFiscais->Count(); ++i) {
            NotaFiscal& nota = (*FNotasFiscais)[i];
            if (nota.NumID() == chave) {
                // A digest mismatch raises out of the loop, so protocols after that one are not
                // merged.
                nfeservicos::MesclarProtocolo(FPFscNFe, nota, p, FPVersaoServico);
                break;
            }
        }
    }
    bool algumaConfirmada = false;
    QString naoConfirmadas;
    // Looks at the whole list and not just at the notes the answer mentions, so a note without a
    // protocol is listed as unconfirmed. A line reads like "12->" followed by its reason.
    for (int i = 0; i < FNotasFiscais->Count(); ++i) {
        const NotaFiscal& nota = (*FNotasFiscais)[i];
        if (nota.Confirmada())
            algumaConfirmada = true;
        else
            naoConfirmadas += QString::number(nota.NFe.Ide.nNF) + QStringLiteral("->") + nota.Msg() + kCrLf;
    }
    if (!naoConfirmadas.isEmpty())
        FPMsg = QStringLiteral("Nota(s) não confirmadas:") + kCrLf + naoConfirmadas;
    if (!prots.isEmpty()) {
        ChaveNFe = prots.first().chNFe;
        Protocolo = prots.first().nProt;
        // From here on cStat is the code of the first note and no longer the batch's 104. Executar
        // has already made its test by then.
        cStat = prots.first().cStat;
    }
    return algumaConfirmada;
}

QString TNFeRetRecepcao::GerarMsgLog()
{
    return QStringLiteral("Versão Layout: %1 \r\nAmbiente: %2 \r\nVersão Aplicativo: %3 \r\nRecibo: %4 \r\n"
                          "Status Código: %5 \r\nStatus Descrição: %6 \r\nUF: %7 \r\ncMsg: %8 \r\nxMsg: %9 \r\n")
        .arg(versao, Amb(TpAmb), verAplic, NFeRetorno->nRec, QString::number(cStat), xMotivo, CodigoParaUF(cUF),
            QString::number(cMsg), xMsg);
}

// --- situation query ------------------------------------------------------------------------

TNFeConsulta::TNFeConsulta(TFscNFe* AOwner, TNotasFiscais* ANotasFiscais)
    : TNFeWebService(AOwner)
    , FNotasFiscais(ANotasFiscais)
{
}

void TNFeConsulta::Clear()
{
    TNFeWebService::Clear();
    FPStatus = stNFeConsulta;
    FPLayout = LayNfeConsulta;
    FPArqEnv = QStringLiteral("ped-sit");
    FPArqResp = QStringLiteral("sit");
    verAplic.clear();
    cStat = 0;
    XMotivo.clear();
    Protocolo.clear();
    DhRecbto = TDateTime();
    versao.clear();
    RetNFeDFe.clear();
    // FNFeChave is left out of this reset: it is the question asked by the caller, not part of an
    // answer.
    FOutraChave = false;
    TpAmb = FPConfiguracoesNFe->WebServices()->Ambiente();
    cUF = FPConfiguracoesNFe->WebServices()->UFCodigo();
    protNFe = std::make_unique<dfeNFe::TProcNFe>();
    retCancNFe = std::make_unique<dfeNFe::TRetCancNFe>();
    procEventoNFe.clear();
}

// Accepts a key with blanks or punctuation and stores its digits. An invalid key raises before
// anything is stored, so the previous one stays.
void TNFeConsulta::SetNFeChave(const QString& Value)
{
    if (Value == FNFeChave)
        return;
    const QString digitos = SomenteDigitos(Value);
    if (!ValidarChave(digitos))
        throw EFscNFeException(QStringLiteral("Chave \"") + Value + QStringLiteral("\" inválida."));
    FNFeChave = digitos;
}

void TNFeConsulta::DefinirURL()
{
    TConfiguracoesNFe* c = FPConfiguracoesNFe;
    // The first two digits of the key are the state, so the query goes to the authority that
    // issued the note even when the settings name another.
    cUF = FNFeChave.left(2).toInt();
    double versao = VersaoDFToDbl(c->Geral()->VersaoDF);
    TpAmb = c->WebServices()->Ambiente();
    if (FNotasFiscais->Count() > 0) {
        // Environment and version come from the first note in the list, whatever key is being
        // asked about.
        const dfeNFe::TNFe& n = (*FNotasFiscais)[0].NFe;
        TpAmb = n.Ide.tpAmb;
        versao = n.infNFe.Versao();
    }
    LerEnderecoServico(PrefixoDaChave(FNFeChave), nfeservicos::Secao(c, cUF), TpAmb, versao);
}

void TNFeConsulta::DefinirServicoEAction()
{
    TConfiguracoesNFe* c = FPConfiguracoesNFe;
    if (Versao400()) {
        UrlWsdl400(QStringLiteral("NFeConsultaProtocolo4"), QStringLiteral("nfeConsultaNF"));
        return;
    }
    // The same exception for state 29 as in the status service, except that the model is read from
    // the key.
    const bool bahia = c->WebServices()->UFCodigo() == 29 && ExtrairModeloChaveAcesso(FNFeChave) == u"55"
        && c->Geral()->VersaoDF == ve310 && c->Geral()->FormaEmissao() == teNormal;
    FPServico = GetUrlWsdl() + (bahia ? QStringLiteral("NfeConsulta") : QStringLiteral("NfeConsulta2"));
    FPSoapAction = FPServico;
}

QString TNFeConsulta::GerarUFSoap()
{
    // The state here is the one DefinirURL took from the key, not the configured one.
    return QStringLiteral("<cUF>") + QString::number(cUF) + QStringLiteral("</cUF>");
}

void TNFeConsulta::DefinirDadosMsg()
{
    dfeNFe::TConsSitNFe pedido;
    pedido.tpAmb = TpAmb;
    pedido.chNFe = FNFeChave;
    pedido.Versao = FPVersaoServico;
    pedido.GerarXML();
    FPDadosMsg = pedido.Gerador.ArquivoFormatoXML;
}

bool TNFeConsulta::TratarResposta()
{
    dfeNFe::TRetConsSitNFe r;
    // The text is kept beside the parsed fields because AtualizarNota copies the events out of it
    // as they are written.
    const QByteArray texto
        = LerResposta({ QStringLiteral("NfeConsultaNF2Result"), QStringLiteral("NfeConsultaNFResult") }, r);
    versao = r.versao;
    TpAmb = r.tpAmb;
    verAplic = r.verAplic;
    cStat = r.cStat;
    XMotivo = r.xMotivo;
    cUF = r.cUF;
    FPMsg = XMotivo;

    // The key names the saved files and the note updated: an answer about another one is no
    // answer to this query.
    if (r.chNFe != FNFeChave) {
        FOutraChave = true;
        FPMsg = QStringLiteral("A resposta da consulta não se refere à chave consultada: \"") + r.chNFe.left(60)
            + QStringLiteral("\"");
        return false;
    }

    bool cancelada = false;
    // A code of at least 1 shows that the answer really has a cancellation in the older form. Its
    // protocol and date become those of the query.
    if (r.retCancNFe.cStat >= 1) {
        retCancNFe->versao = r.retCancNFe.versao;
        retCancNFe->tpAmb = r.retCancNFe.tpAmb;
        retCancNFe->verAplic = r.retCancNFe.verAplic;
        retCancNFe->cStat = r.retCancNFe.cStat;
        retCancNFe->xMotivo = r.retCancNFe.xMotivo;
        retCancNFe->cUF = r.retCancNFe.cUF;
        retCancNFe->chNFE = r.retCancNFe.chNFE;
        retCancNFe->dhRecbto = r.retCancNFe.dhRecbto;
        retCancNFe->nProt = r.retCancNFe.nProt;
        Protocolo = r.retCancNFe.nProt;
        DhRecbto = r.retCancNFe.dhRecbto;
        cancelada = true;
    }
    protNFe->Assign(r.protNFe);

    // The list is moved out of r, so from here on the events are reached through the member.
    procEventoNFe = std::move(r.procEventoNFe);
    // A cancellation registered as an event replaces what was taken above; with several, the last
    // one read stays.
    for (const dfeNFe::TRetEventoNFeCollectionItem& e : procEventoNFe)
        for (const dfeNFe::TRetInfEventoCollectionItem& ret : std::as_const(e.RetEventoNFe->retEvento))
            if (ret.RetInfEvento.tpEvento == teCancelamento && ret.RetInfEvento.cStat > 0) {
                Protocolo = ret.RetInfEvento.nProt;
                DhRecbto = ret.RetInfEvento.dhRegEvento;
                FPMsg = ret.RetInfEvento.xMotivo;
                cancelada = true;
            }
    // The authorisation protocol is used only when no cancellation was found, so a cancelled note
    // reports the number and date of its cancellation.
    if (!cancelada && !protNFe->nProt.isEmpty()) {
        Protocolo = protNFe->nProt;
        DhRecbto = protNFe->dhRecbto;
        FPMsg = protNFe->xMotivo;
    }

    // A cancelled note is a successful query too: the answer is valid, and the status tells the
    // rest.
    const bool resultado = TFscNFe::CstatProcessado(cStat) || TFscNFe::CstatCancelada(cStat);
    for (int i = 0; i < FNotasFiscais->Count(); ++i) {
        NotaFiscal& nota = (*FNotasFiscais)[i];
        if (nota.NumID() != FNFeChave)
            continue;
        AtualizarNota(nota, r, texto, resultado);
        break;
    }
    return resultado;
}

void TNFeConsulta::AtualizarNota(
    NotaFiscal& Nota, const dfeNFe::TRetConsSitNFe& Resposta, const QByteArray& Texto, bool Resultado)
{
    TConfiguracoesNFe* c = FPConfiguracoesNFe;
    const bool cancelado = TFscNFe::CstatCancelada(cStat);
    // A cancelled note is rewritten only if the settings ask for it; without a protocol in the
    // answer there is nothing to write.
    const bool atualizar = !Resposta.XMLprotNFe.isEmpty() && (!cancelado || c->Geral()->AtualizarXMLCancelado);
    // The protocol is about one signed text: the note's own signature is what is compared.
    if (atualizar)
        Nota.XMLAssinado();
    // Read after the call above, because signing is what fills the digest of a note that was not
    // signed yet.
    const QString digestNota = Nota.NFe.signature.DigestValue;
    // An empty digest on either side skips the test. A mismatch raises before the note's fields
    // are touched.
    if (c->Geral()->ValidarDigest && !protNFe->digVal.isEmpty() && !digestNota.isEmpty()
        && protNFe->digVal.compare(digestNota, Qt::CaseInsensitive) != 0)
        throw EFscNFeException(
            QStringLiteral("DigestValue do documento ") + Nota.NumID() + QStringLiteral(" não confere."));

    dfeNFe::TProcNFe& p = Nota.NFe.procNFe;
    // The code is updated even when the rest is not, so Cancelada and Confirmada follow the latest
    // query.
    p.cStat = cStat;
    if (atualizar) {
        p.tpAmb = TpAmb;
        p.verAplic = verAplic;
        p.chNFe = Resposta.chNFe;
        p.xMotivo = XMotivo;
        p.dhRecbto = DhRecbto;
        p.nProt = Protocolo;
        p.digVal = protNFe->digVal;
        // A cancelled note is rebuilt from its model, which now has the cancellation data; any
        // other gets the authority's protocol wrapped round its signed text.
        if (cancelado)
            Nota.GerarXML();
        else
            nfeservicos::EnvolverProtocolo(Nota, Resposta.XMLprotNFe, FPVersaoServico);
    }

    RetNFeDFe.clear();
    // Gathers the processed note and its events in one document. It is built after the note was
    // updated, since it copies the content of nfeProc from the note's new XML.
    const qsizetype ini = Texto.indexOf("<procEventoNFe");
    if (ini >= 0) {
        const qsizetype fim = Texto.indexOf("</retConsSitNFe", ini);
        const QByteArray v = FPVersaoServico.toUtf8();
        const QByteArray proc = Conteudo(Nota.XMLOriginal(), QStringLiteral("nfeProc"));
        // Without the closing tag the cut would run to the end of the text, but such a document is
        // not kept, as the test below also asks for that tag.
        const QByteArray doc = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><NFeDFe><procNFe versao=\"" + v + "\">" + proc
            + "</procNFe><procEventoNFe versao=\"" + v + "\">" + Texto.mid(ini, fim < 0 ? -1 : fim - ini)
            + "</procEventoNFe></NFeDFe>";
        // The events are copied as text out of an answer from outside: only a whole document is kept.
        if (fim >= 0 && XmlBemFormado(doc))
            RetNFeDFe = doc;
    }

    TArquivosConfNFe* arquivos = c->Arquivos();
    // Writing needs a good result as well as the settings. The fields of the note above are
    // updated either way.
    if (!Resultado || !arquivos->Salvar || (arquivos->SalvarApenasNFeProcessadas && !Nota.Processada()))
        return;
    if (!RetNFeDFe.isEmpty()) {
        // Uses the same choice between emission date and today as the note's own file, so both
        // land in the same folder.
        const QString pasta = arquivos->GetPathNFe(
            arquivos->EmissaoPathNFe ? Nota.NFe.Ide.dEmi : Now(), Nota.NFe.Emit.CNPJCPF, Nota.NFe.Ide.modelo);
        FPFscNFe->Gravar(FNFeChave + QStringLiteral("-NFeDFe.xml"), RetNFeDFe, pasta);
    }
    if (atualizar)
        nfeservicos::GravarNotaProcessada(FPFscNFe, Nota);
}

void TNFeConsulta::SalvarResposta()
{
    // An answer about another key would otherwise be stored in a file named after the key that was
    // asked.
    if (!FOutraChave)
        TNFeWebService::SalvarResposta();
}

QString TNFeConsulta::GerarMsgLog()
{
    return QStringLiteral("Versão Layout: %1 \r\nIdentificador: %2 \r\nAmbiente: %3 \r\nVersão Aplicativo: %4 \r\n"
                          "Status Código: %5 \r\nStatus Descrição: %6 \r\nUF: %7 \r\nChave Acesso: %8 \r\n"
                          "Recebimento: %9 \r\nProtocolo: %10 \r\nDigest Value: %11 \r\n")
        .arg(versao, FNFeChave, Amb(TpAmb), verAplic, QString::number(cStat), XMotivo, CodigoParaUF(cUF), FNFeChave,
            DataHora(DhRecbto))
        .arg(Protocolo, protNFe->digVal);
}

// --- voiding --------------------------------------------------------------------------------

void TNFeInutilizacao::Clear()
{
    // Resets what an answer fills in. The request itself, meaning CNPJ, year, model, series, range
    // and justification, stays as the caller set it.
    TNFeWebService::Clear();
    FPStatus = stNFeInutilizacao;
    FPLayout = LayNfeInutilizacao;
    FPArqEnv = QStringLiteral("ped-inu");
    FPArqResp = QStringLiteral("inu");
    verAplic.clear();
    cStat = 0;
    xMotivo.clear();
    versao.clear();
    dhRecbto = TDateTime();
    Protocolo.clear();
    NomeArquivo.clear();
    XML_ProcInutNFe.clear();
    TpAmb = FPConfiguracoesNFe->WebServices()->Ambiente();
    cUF = FPConfiguracoesNFe->WebServices()->UFCodigo();
}

// The length is measured after trimming, so blanks at the ends do not help to reach 15 characters.
// A refused text raises and leaves the previous one in place.
void TNFeInutilizacao::SetJustificativa(const QString& Value)
{
    const QString texto = Value.trimmed();
    if (texto.isEmpty())
        GerarException(QStringLiteral("Informar uma Justificativa para Inutilização de numeração da Nota Fiscal "
                                      "Eletronica"));
    if (texto.size() < 15)
        GerarException(QStringLiteral("A Justificativa para Inutilização de numeração da Nota Fiscal Eletronica deve "
                                      "ter no minimo 15 caracteres"));
    FJustificativa = texto;
}

QString TNFeInutilizacao::SomenteDigitosID() const
{
    return SomenteDigitos(ID);
}

QString TNFeInutilizacao::PastaInutilizacao()
{
    TArquivosConfNFe* arquivos = FPConfiguracoesNFe->Arquivos();
    // The CNPJ becomes part of the folder only when files are kept apart by CNPJ; otherwise an
    // empty one is passed.
    return arquivos->GetPathInu(arquivos->SepararPorCNPJ ? CNPJ : QString());
}

void TNFeInutilizacao::DefinirURL()
{
    bool ok = false;
    const TdfeModeloDF modelo = StrToModeloDF(ok, QString::number(Modelo));
    if (!ok)
        throw EFscNFeException(QStringLiteral("Modelo Inválido: ") + QString::number(Modelo));
    TConfiguracoesNFe* c = FPConfiguracoesNFe;
    // The section is the configured state itself. Forms of contingency emission, which redirect
    // the other services, have no effect on voiding.
    LerEnderecoServico(ModeloDFToPrefixo(modelo), c->WebServices()->UF(), c->WebServices()->Ambiente(),
        VersaoDFToDbl(c->Geral()->VersaoDF));
}

void TNFeInutilizacao::DefinirServicoEAction()
{
    TConfiguracoesNFe* c = FPConfiguracoesNFe;
    if (Versao400()) {
        UrlWsdl400(QStringLiteral("NFeInutilizacao4"), QStringLiteral("nfeInutilizacaoNF"));
        return;
    }
    // State 29 with model 55, layout 3.10 and normal emission has its own service name, and there
    // the action names the operation as well.
    if (c->WebServices()->UFCodigo() == 29 && Modelo == 55 && c->Geral()->VersaoDF == ve310
        && c->Geral()->FormaEmissao() == teNormal) {
        FPServico = GetUrlWsdl() + QStringLiteral("NfeInutilizacao");
        FPSoapAction = FPServico + QStringLiteral("/NfeInutilizacao");
    } else {
        FPServico = GetUrlWsdl() + QStringLiteral("NfeInutilizacao2");
        FPSoapAction = FPServico;
    }
}

void TNFeInutilizacao::DefinirDadosMsg()
{
    TConfiguracoesNFe* c = FPConfiguracoesNFe;
    dfeNFe::TinutNFe pedido;
    // The writer's options have to be set before GerarXML, which uses them.
    AjustarOpcoes(pedido.Gerador.Opcoes);
    pedido.tpAmb = c->WebServices()->Ambiente();
    pedido.cUF = c->WebServices()->UFCodigo();
    pedido.ano = Ano;
    pedido.CNPJ = CNPJ;
    pedido.modelo = Modelo;
    pedido.serie = Serie;
    pedido.nNFIni = NumeroInicial;
    pedido.nNFFin = NumeroFinal;
    pedido.xJust = FJustificativa;
    pedido.Versao = FPVersaoServico;
    pedido.GerarXML();
    // Kept because its digits name the processed file when the answer arrives.
    ID = pedido.IDInutilizacao;
    // The signed request ends up in FPDadosMsg, from where it is saved and later copied into the
    // processed document.
    AssinarXML(pedido.Gerador.ArquivoFormatoXML, QStringLiteral("inutNFe"), QStringLiteral("infInut"), {}, {}, {},
        QStringLiteral("Falha ao assinar Inutilização Nota Fiscal Eletrônica "));
}

// The request is saved twice when saving is on: by the base in its usual way and once more in the
// voiding folder. The answer is handled alike.
void TNFeInutilizacao::SalvarEnvio()
{
    TNFeWebService::SalvarEnvio();
    if (FPConfiguracoes->Geral()->Salvar)
        FPFscNFe->Gravar(GerarPrefixoArquivo() + QStringLiteral("-ped-inu.xml"), FPDadosMsg, PastaInutilizacao());
}

void TNFeInutilizacao::SalvarResposta()
{
    TNFeWebService::SalvarResposta();
    if (FPConfiguracoes->Geral()->Salvar)
        FPFscNFe->Gravar(GerarPrefixoArquivo() + QStringLiteral("-inu.xml"), FPRetWS, PastaInutilizacao());
}

bool TNFeInutilizacao::TratarResposta()
{
    dfeNFe::TRetInutNFe r;
    const QByteArray texto
        = LerResposta({ QStringLiteral("nfeInutilizacaoNF2Result"), QStringLiteral("nfeInutilizacaoNFResult") }, r);
    versao = r.versao;
    TpAmb = r.tpAmb;
    verAplic = r.verAplic;
    cStat = r.cStat;
    xMotivo = r.xMotivo;
    cUF = r.cUF;
    dhRecbto = r.dhRecbto;
    Protocolo = r.nProt;
    FPMsg = xMotivo;

    // Both codes yield the processed document, but only 102 makes the method succeed. With 563 the
    // caller gets false and still finds XML_ProcInutNFe filled in.
    if (cStat == 102 || cStat == 563) {
        const QByteArray retorno = ElementoN(texto, "retInutNFe", 1);
        // Request and answer are joined as text and not rebuilt from fields, so the signed request
        // goes in unchanged apart from its declaration.
        XML_ProcInutNFe = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><ProcInutNFe versao=\"" + FPVersaoServico.toUtf8()
            + "\" xmlns=\"" + kNsNFe + "\">" + SemDeclaracaoXml(FPDadosMsg) + retorno + "</ProcInutNFe>";
        NomeArquivo = ComBarraFinal(PastaInutilizacao()) + SomenteDigitosID() + QStringLiteral("-procInutNFe.xml");
        if (FPConfiguracoesNFe->Arquivos()->Salvar)
            FPFscNFe->Gravar(NomeArquivo, XML_ProcInutNFe);
    }
    return cStat == 102;
}

QString TNFeInutilizacao::GerarMsgLog()
{
    return QStringLiteral("Versão Layout: %1 \r\nAmbiente: %2 \r\nVersão Aplicativo: %3 \r\nStatus Código: %4 \r\n"
                          "Status Descrição: %5 \r\nUF: %6 \r\nRecebimento: %7 \r\n")
        .arg(versao, Amb(TpAmb), verAplic, QString::number(cStat), xMotivo, CodigoParaUF(cUF), DataHora(dhRecbto));
}

// --- events ---------------------------------------------------------------------------------

TNFeEnvEvento::TNFeEnvEvento(TFscNFe* AOwner, dfeNFe::TEventoNFe* AEvento)
    : TNFeWebService(AOwner)
    , FEvento(AEvento)
{
}

void TNFeEnvEvento::Clear()
{
    TNFeWebService::Clear();
    FPStatus = stNFeEvento;
    FPLayout = LayNFeEvento;
    FPArqEnv = QStringLiteral("ped-eve");
    FPArqResp = QStringLiteral("eve");
    cStat = 0;
    xMotivo.clear();
    CNPJ.clear();
    TpAmb = FPConfiguracoesNFe->WebServices()->Ambiente();
    EventoRetorno = std::make_unique<dfeNFe::TRetEventoNFe>();
}

void TNFeEnvEvento::DefinirURL()
{
    TConfiguracoesNFe* c = FPConfiguracoesNFe;
    // Set again at each call, because an earlier batch may have left the layout of the national
    // environment here.
    FPLayout = LayNFeEvento;
    if (FEvento->Evento.empty())
        throw EFscNFeException(QStringLiteral("ERRO: Nenhum Evento adicionado ao Lote"));
    // The first event decides CNPJ, environment and destination, so a batch should hold events
    // that go to the same place.
    const dfeNFe::TInfEvento& primeiro = FEvento->Evento.front()->InfEvento;
    CNPJ = primeiro.CNPJ;
    TpAmb = primeiro.tpAmbiente;
    const QString chave = SomenteDigitos(primeiro.Chave);
    QString secao = nfeservicos::Secao(c, chave.left(2).toInt());
    // The test below compares positions in the enumeration, so the order of TdfeTpEvento is part
    // of this rule: a type added in the wrong place would be sent elsewhere.
    const TdfeTpEvento tipo = primeiro.TpEvento;
    // Every type but the correction letter, the cancellation and the extension requests goes to
    // the national environment.
    if ((tipo >= teManifDestConfirmacao && tipo <= teVistoriaSuframa) || tipo >= teEventoFiscoPP1) {
        FPLayout = LayNFeEventoAN;
        secao = QStringLiteral("AN");
    }
    LerEnderecoServico(PrefixoDaChave(chave), secao, TpAmb, VersaoDFToDbl(c->Geral()->VersaoDF));
    // The event layouts are 1.00 whatever the note's layout; the table names the service's.
    FPVersaoServico = QStringLiteral("1.00");
}

void TNFeEnvEvento::DefinirServicoEAction()
{
    if (Versao400()) {
        UrlWsdl400(QStringLiteral("NFeRecepcaoEvento4"), QStringLiteral("nfeRecepcaoEvento"));
        return;
    }
    FPServico = GetUrlWsdl() + QStringLiteral("RecepcaoEvento");
    FPSoapAction = FPServico;
}

void TNFeEnvEvento::DefinirDadosMsg()
{
    // Works on a second batch, so generating and signing do not alter the caller's events, apart
    // from the Id copied back at the end.
    dfeNFe::TEventoNFe lote;
    AjustarOpcoes(lote.Gerador.Opcoes);
    lote.idLote = idLote;
    for (const auto& item : FEvento->Evento) {
        const dfeNFe::TInfEvento& e = item->InfEvento;
        dfeNFe::TInfEvento& n = lote.AdicionarEvento().InfEvento;
        // The environment of the first event is applied to all of them.
        n.tpAmbiente = TpAmb;
        n.CNPJ = e.CNPJ;
        n.SetcOrgao(e.cOrgao());
        n.Chave = e.Chave;
        n.DataEvento = e.DataEvento;
        n.TpEvento = e.TpEvento;
        n.nSeqEvento = e.nSeqEvento;
        n.DetEvento = e.DetEvento;
        if (e.TpEvento == teCCe)
            n.DetEvento.SetxCondUso(e.DetEvento.xCondUso());
    }
    lote.Versao = FPVersaoServico;
    lote.GerarXML();

    const QByteArray envio = lote.Gerador.ArquivoFormatoXML;
    const qsizetype primeiro = envio.indexOf("<evento ");
    // Everything before the first event, which is the opening of the batch and its number; it is
    // put back in front of the signed events.
    const QByteArray cabecalho = primeiro < 0 ? envio : envio.left(primeiro);
    QByteArray assinados;
    const qsizetype fimLote = envio.lastIndexOf("</envEvento>");
    // Each event is cut out and signed by itself, because a signature covers one infEvento. The 9
    // is the length of "</evento>", and the search stops at the end of the batch.
    for (qsizetype i = primeiro; i >= 0 && i < fimLote;) {
        const qsizetype fim = envio.indexOf("</evento>", i);
        if (fim < 0)
            break;
        const QByteArray evento = envio.mid(i, fim + 9 - i);
        AssinarXML(evento, QStringLiteral("evento"), QStringLiteral("infEvento"), {}, {}, {},
            QStringLiteral("Falha ao assinar o Envio de Evento "));
        // AssinarXML leaves its result in FPDadosMsg, which the next turn overwrites, so it is
        // copied out at once.
        QByteArray assinado = FPDadosMsg;
        const QByteArray simples = "<?xml version=\"1.0\"?>";
        // A signed piece may start with its own declaration, which would be illegal in the middle
        // of the batch.
        if (const qsizetype d = assinado.indexOf(simples); d >= 0)
            assinado.remove(d, simples.size());
        assinados += assinado;
        i = fim + 9;
    }
    // If a declaration is still left it has to open the document, so the text up to "?>" goes
    // first, then the batch opening, then the events.
    if (const qsizetype d = assinados.indexOf("?>"); d >= 0)
        FPDadosMsg = assinados.left(d + 2) + cabecalho + assinados.mid(d + 2) + "</envEvento>";
    else
        FPDadosMsg = cabecalho + assinados + "</envEvento>";

    // The schema of the event type; a batch it refuses is sent all the same and the authority
    // answers why.
    FPMsg.clear();
    const QString nome = SchemaNFeToStr(TFscNFe::IdentificaSchema(QString::fromUtf8(FPDadosMsg)));
    double versao = 1.00;
    QString arquivo;
    FPFscNFe->AchaArquivoSchema(nome, versao, arquivo);
    // When the lookup finds no file but the event type is known, the expected name in the schema
    // folder is used, and the check then reports on that file.
    if (arquivo.isEmpty() && !nome.isEmpty())
        arquivo = ComBarraFinal(FPConfiguracoesNFe->Arquivos()->PathSchemas()) + nome + QStringLiteral("_v1.00.xsd");
    QString erro;
    if (!FPFscNFe->SSL().Validar(FPDadosMsg, arquivo, erro))
        FPMsg = erro;

    // The Id is worked out while the copy is generated. It goes back to the caller's events
    // because TratarResposta names each saved file by it; both lists have the same order.
    for (std::size_t i = 0; i < FEvento->Evento.size() && i < lote.Evento.size(); ++i)
        FEvento->Evento[i]->InfEvento.Id = lote.Evento[i]->InfEvento.Id;
}

QString TNFeEnvEvento::PastaEvento(const QString& Cnpj)
{
    // The folder depends on the type of the first event; an empty batch falls back to the folder
    // for cancellations.
    const TdfeTpEvento tipo = FEvento->Evento.empty() ? teCancelamento : FEvento->Evento.front()->InfEvento.TpEvento;
    return FPConfiguracoesNFe->Arquivos()->GetPathEvento(tipo, Cnpj);
}

// Two settings act independently: one saves the message, as in "...-ped-eve.xml", the other the
// full envelope, as in "...-ped-eve-soap.xml". An empty suffix saves neither.
void TNFeEnvEvento::Salvar(const QString& Sufixo, const QByteArray& Dados, const QByteArray& Soap)
{
    if (Sufixo.isEmpty())
        return;
    const QString pasta = PastaEvento(CNPJ);
    const QString prefixo = GerarPrefixoArquivo() + u'-' + Sufixo;
    if (FPConfiguracoes->Geral()->Salvar)
        FPFscNFe->Gravar(prefixo + QStringLiteral(".xml"), Dados, pasta);
    if (FPConfiguracoes->WebServices()->Salvar)
        FPFscNFe->Gravar(prefixo + QStringLiteral("-soap.xml"), Soap, pasta);
}

void TNFeEnvEvento::SalvarEnvio()
{
    Salvar(FPArqEnv, FPDadosMsg, FPEnvelopeSoap);
}

void TNFeEnvEvento::SalvarResposta()
{
    Salvar(FPArqResp, FPRetWS, FPRetornoWS);
}

bool TNFeEnvEvento::TratarResposta()
{
    FEvento->idLote = idLote;
    const QByteArray texto = LerResposta({ QStringLiteral("nfeRecepcaoEventoResult") }, *EventoRetorno);
    cStat = EventoRetorno->cStat;
    xMotivo = EventoRetorno->xMotivo;
    FPMsg = xMotivo;
    TpAmb = EventoRetorno->tpAmb;
    // Code 128 is the one with which results of single events are read; with any other the events
    // keep what they had.
    if (cStat != 128)
        return false;

    // Each event takes the result about its own key, type and sequence, and each result serves
    // one event: a refusal never lends its place to a registration.
    QList<bool> usados(EventoRetorno->retEvento.size(), false);
    for (std::size_t n = 0; n < FEvento->Evento.size(); ++n) {
        dfeNFe::TInfEventoCollectionItem& item = *FEvento->Evento[n];
        const dfeNFe::TInfEvento& e = item.InfEvento;
        qsizetype m = -1;
        // Stops at the first free result that fits, as m then leaves -1.
        for (qsizetype k = 0; k < EventoRetorno->retEvento.size() && m < 0; ++k) {
            const dfeNFe::TRetInfEvento& r = EventoRetorno->retEvento[k].RetInfEvento;
            if (!usados[k] && r.chNFe == e.Chave && r.tpEvento == e.TpEvento && r.nSeqEvento == e.nSeqEvento)
                m = k;
        }
        // An event the answer does not mention is passed over, and its RetInfEvento is not
        // changed.
        if (m < 0)
            continue;
        usados[m] = true;
        dfeNFe::TRetInfEvento& r = EventoRetorno->retEvento[m].RetInfEvento;
        dfeNFe::TRetInfEvento& ret = item.RetInfEvento;
        ret.tpAmb = r.tpAmb;
        ret.nProt = r.nProt;
        ret.dhRegEvento = r.dhRegEvento;
        ret.cStat = r.cStat;
        ret.xMotivo = r.xMotivo;
        QByteArray documento;
        if (TFscNFe::CstatEventoRegistrado(r.cStat)) {
            // ElementoN counts from 1. The request holds the events in the caller's order but the
            // answer may not: for event 0 matched with result 1, element 1 is taken from the
            // request and element 2 from the answer.
            const int pos = int(n) + 1;
            const QByteArray v = FPVersaoServico.toUtf8();
            // The parts are copied as text from what was sent, so the signed content stays as it
            // was signed. The Signature element is written anew round its three parts.
            documento = "<procEventoNFe versao=\"" + v + "\" xmlns=\"" + kNsNFe + "\"><evento versao=\"" + v + "\">"
                + ElementoN(FPDadosMsg, "infEvento", pos) + "<Signature xmlns=\"http://www.w3.org/2000/09/xmldsig#\">"
                + ElementoN(FPDadosMsg, "SignedInfo", pos) + ElementoN(FPDadosMsg, "SignatureValue", pos)
                + ElementoN(FPDadosMsg, "KeyInfo", pos) + "</Signature></evento><retEvento versao=\"" + v + "\">"
                + ElementoN(texto, "infEvento", int(m) + 1) + "</retEvento></procEventoNFe>";
            if (FPConfiguracoesNFe->Arquivos()->Salvar) {
                const QString nome
                    = ComBarraFinal(PastaEvento(e.CNPJ)) + SomenteDigitos(e.Id) + QStringLiteral("-procEventoNFe.xml");
                FPFscNFe->Gravar(nome, documento);
                r.NomeArquivo = nome;
                ret.NomeArquivo = nome;
            }
        }
        // An event that was not registered has no document, so any earlier XML is cleared.
        r.XML = documento;
        ret.XML = documento;
    }
    return true;
}

QString TNFeEnvEvento::GerarMsgLog()
{
    QString log
        = QStringLiteral("Versão Layout: %1 \r\nAmbiente: %2 \r\nVersão Aplicativo: %3 \r\nStatus Código: %4 \r\n"
                         "Status Descrição: %5 \r\n")
              .arg(EventoRetorno->versao, Amb(EventoRetorno->tpAmb), EventoRetorno->verAplic,
                  QString::number(EventoRetorno->cStat), EventoRetorno->xMotivo);
    // The date is that of the first result; an answer without results has no such line.
    if (!EventoRetorno->retEvento.isEmpty())
        log += QStringLiteral("Recebimento: %1 \r\n")
                   .arg(DataHora(EventoRetorno->retEvento.first().RetInfEvento.dhRegEvento));
    return log;
}

// --- container ------------------------------------------------------------------------------

TWebServices::TWebServices(TFscNFe* AOwner)
    : FStatusServico(std::make_unique<TNFeStatusServico>(AOwner))
    , FEnviar(std::make_unique<TNFeRecepcao>(AOwner, &AOwner->NotasFiscais()))
    , FRetorno(std::make_unique<TNFeRetRecepcao>(AOwner, &AOwner->NotasFiscais()))
    , FConsulta(std::make_unique<TNFeConsulta>(AOwner, &AOwner->NotasFiscais()))
    , FInutilizacao(std::make_unique<TNFeInutilizacao>(AOwner))
    , FEnvEvento(std::make_unique<TNFeEnvEvento>(AOwner, &AOwner->EventoNFe()))
{
}

TWebServices::~TWebServices() = default;

bool TWebServices::Envia(int ALote, bool ASincrono)
{
    // Batch numbers are kept as text, so this form merely converts and hands over.
    return Envia(QString::number(ALote), ASincrono);
}

bool TWebServices::Envia(const QString& ALote, bool ASincrono)
{
    // A send that fails leaves no answer of the one before: its polled code would read as this
    // batch's.
    FRetorno->Clear();
    FEnviar->SetLote(ALote);
    FEnviar->Sincrono = ASincrono;
    // Failure reaches the caller as an exception with the authority's reason, so a normal return
    // from this method is true.
    if (!FEnviar->Executar())
        FEnviar->GerarException(FEnviar->Msg());
    // A synchronous answer has already merged the protocol, so there is no receipt to ask about.
    if (ASincrono)
        return true;
    FRetorno->SetRecibo(FEnviar->Recibo());
    // Raises when no note was confirmed or the batch was still unfinished after the last try. The
    // receipt remains in FRetorno.
    if (!FRetorno->Executar())
        FRetorno->GerarException(FRetorno->Msg());
    return true;
}

bool TWebServices::Inutiliza(const QString& CNPJ, const QString& AJustificativa, int Ano, int Modelo, int Serie,
    int NumeroInicial, int NumeroFinal)
{
    const QString cnpj = SomenteDigitos(CNPJ);
    // The number is checked before any field of the service changes, so a bad CNPJ leaves an
    // earlier request as it was.
    if (!ValidarCNPJ(cnpj))
        throw EFscNFeException(QStringLiteral("CNPJ: ") + cnpj + QStringLiteral(", inválido."));
    TNFeInutilizacao& s = *FInutilizacao;
    s.CNPJ = cnpj;
    s.Modelo = Modelo;
    s.Serie = Serie;
    s.Ano = Ano;
    s.NumeroInicial = NumeroInicial;
    s.NumeroFinal = NumeroFinal;
    // A missing or short justification raises here, before anything is sent.
    s.SetJustificativa(AJustificativa);
    if (!s.Executar())
        s.GerarException(s.Msg());
    return true;
}
