#include "fiscal/nfce/FscNFeWebServices.h"

#include "fiscal/nfce/FscDFeOpenSSL.h"
#include "fiscal/nfce/FscNFeNotasFiscais.h"
#include "fiscal/nfce/dfePedidosNFe.h"
#include "fiscal/xml/dfeAuxiliar.h"
#include "platform/sys/Clock.h"
#include "platform/sys/Format.h"

#include <QFile>
#include <algorithm>

namespace {

const QString kCrLf = QStringLiteral("\r\n");

QString VersaoTexto(double v)
{
    return QString::number(v, 'f', 2);
}

QString DataHora(TDateTime d)
{
    return d.Value() == 0 ? QString() : FormatDateTime(QStringLiteral("dd/mm/yyyy hh:nn:ss"), d);
}

QString Amb(TdfeTipoAmbiente t)
{
    return TpAmbToStr(t);
}

// The content of the first element so named, letter case ignored, any namespace prefix.
QByteArray Conteudo(const QByteArray& xml, const QString& nome)
{
    const QByteArray baixo = xml.toLower();
    const QByteArray alvo = nome.toLower().toLatin1();
    qsizetype i = 0;
    while ((i = baixo.indexOf(alvo, i)) >= 0) {
        // Preceded by "<" or by "<prefix:"; followed by ">" or blank.
        qsizetype lt = i - 1;
        if (lt >= 0 && baixo[lt] == ':') {
            while (lt >= 0 && baixo[lt] != '<' && baixo[lt] != '/' && baixo[lt] != '>' && baixo[lt] != ' ')
                --lt;
        }
        const qsizetype depois = i + alvo.size();
        if (lt < 0 || baixo[lt] != '<' || depois >= baixo.size()
            || (baixo[depois] != '>' && baixo[depois] != ' ' && baixo[depois] != '/')) {
            i = depois;
            continue;
        }
        const qsizetype fimAbre = baixo.indexOf('>', depois);
        if (fimAbre < 0 || baixo[fimAbre - 1] == '/')
            return {};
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
    if (!retWS.contains('<') && retWS.contains("&lt;"))
        return RestaurarTextoXML(retWS);
    return retWS;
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
    FPDFeOwner->SSL().UseCertificateHTTP = true;
}

void TNFeWebService::GerarException(const QString& Msg, const std::exception* E)
{
    if (!Msg.isEmpty() || !E)
        return TDFeWebService::GerarException(Msg, E);
    const auto* ex = dynamic_cast<const Exception*>(E);
    TDFeWebService::GerarException(ex ? ex->Message() : QString::fromUtf8(E->what()));
}

bool TNFeWebService::Versao400() const
{
    return FPConfiguracoesNFe->Geral()->VersaoDF >= ve400;
}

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
    if (FPConfiguracoesNFe->Geral()->VersaoDF > ve310)
        if (auto* openssl = dynamic_cast<TDFeOpenSSL*>(FPDFeOwner->SSL().SSLClass()))
            openssl->SetSSLType(LT_TLSv1_2);
    FPFscNFe->SetStatus(FPStatus);
}

void TNFeWebService::DefinirURL()
{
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
    if (Versao400())
        return Conteudo(FPRetornoWS, QStringLiteral("nfeResultMsg"));
    for (const QString& e : Elementos) {
        const QByteArray c = Conteudo(FPRetornoWS, e);
        if (!c.isEmpty())
            return c;
    }
    return {};
}

// --- status ---------------------------------------------------------------------------------

void TNFeStatusServico::Clear()
{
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
    FPRetWS
        = ConteudoResposta({ QStringLiteral("nfeStatusServicoNF2Result"), QStringLiteral("NfeStatusServicoNFResult") });
    dfeNFe::TRetConsStatServ r;
    r.Leitor.Arquivo = Decodificar(FPRetWS);
    r.LerXml();
    versao = r.versao;
    tpAmb = r.tpAmb;
    verAplic = r.verAplic;
    cStat = r.cStat;
    xMotivo = r.xMotivo;
    cUF = r.cUF;
    // The RS virtual authority's clock ran an hour ahead outside summer time.
    const TDateTime agora = Now();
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
        ws->AguardarConsultaRet = quint32(std::min<qint64>(ms, kMaxAguardarConsultaRet));
    }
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
    return QStringLiteral("WebService Consulta Status serviço:\r\n- Inativo ou Inoperante tente novamente.");
}

// --- sending --------------------------------------------------------------------------------

namespace nfeservicos {

bool ReciboValido(const QString& Recibo)
{
    return Recibo.size() == 15
        && std::all_of(Recibo.begin(), Recibo.end(), [](QChar c) { return c.isDigit() && c.unicode() < 128; });
}

// Model, state and version of the first note (or the settings), the layout they call for, and
// the endpoint of that layout.
static void Endpoint(TFscNFe* FscNFe, TNotasFiscais* Notas, TLayOut Autorizacao, TLayOut Recepcao, TLayOut& Layout,
    QString& VersaoServico, QString& URL)
{
    TConfiguracoesNFe* c = FscNFe->Configuracoes();
    TdfeModeloDF modelo = c->Geral()->ModeloDF();
    int cUF = c->WebServices()->UFCodigo();
    double versao = VersaoDFToDbl(c->Geral()->VersaoDF);
    if (Notas->Count() > 0) {
        const dfeNFe::TNFe& n = (*Notas)[0].NFe;
        bool ok = false;
        const TdfeModeloDF m = StrToModeloDF(ok, QString::number(n.Ide.modelo));
        if (ok)
            modelo = m;
        cUF = n.Ide.cUF;
        versao = n.infNFe.Versao();
        if (n.Ide.tpAmb != c->WebServices()->Ambiente())
            throw EFscNFeException(QStringLiteral("Ambiente do XML (tpAmb) é diferente do configurado no Componente "
                                                  "(Configuracoes.WebServices.Ambiente)"));
    }
    bool ok = false;
    const TdfeVersaoDF ve = DblToVersaoDF(ok, versao);
    Layout = TFscNFe::EhAutorizacao(ok ? ve : ve200, modelo, cUF) ? Autorizacao : Recepcao;
    QString secao;
    switch (c->Geral()->FormaEmissao()) {
    case teSVCAN:
        secao = QStringLiteral("SVC-AN");
        break;
    case teSVCRS:
        secao = QStringLiteral("SVC-RS");
        break;
    default:
        secao = CUFtoUF(cUF);
    }
    URL.clear();
    FscNFe->TFscDFe::LerServicoDeParams(
        ModeloDFToPrefixo(modelo), secao, c->WebServices()->Ambiente(), LayOutToServico(Layout), versao, URL);
    VersaoServico = VersaoTexto(versao);
}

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
    if (!TFscNFe::CstatProcessado(Prot.cStat))
        return;

    dfeNFe::TProcNFe proc;
    QByteArray assinado = Nota.XMLAssinado();
    if (assinado.startsWith("<?xml"))
        assinado = assinado.mid(assinado.indexOf("?>") + 2);
    proc.XML_NFe = QString::fromUtf8(assinado);
    proc.XML_prot = QString::fromUtf8(Prot.XMLprotNFe);
    proc.Versao = Versao;
    proc.GerarXML();
    Nota.SetXMLOriginal(proc.Gerador.ArquivoFormatoXML);

    TArquivosConfNFe* arquivos = c->Arquivos();
    if (!arquivos->Salvar || (arquivos->SalvarApenasNFeProcessadas && !Nota.Processada()))
        return;
    QString gravado;
    if (!Nota.NomeArq.isEmpty() && QFile::exists(Nota.NomeArq)) {
        FscNFe->Gravar(Nota.NomeArq, Nota.XMLOriginal());
        gravado = Nota.NomeArq;
    }
    const QString completo = Nota.CalcularNomeArquivoCompleto();
    if (completo != gravado)
        Nota.GravarXML();
}

} // namespace nfeservicos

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
    FRecibo.clear();
    dhRecbto = TDateTime();
    TpAmb = FPConfiguracoesNFe->WebServices()->Ambiente();
    cUF = FPConfiguracoesNFe->WebServices()->UFCodigo();
    NFeRetorno = std::make_unique<dfeNFe::TretEnvNFe>();
    NFeRetornoSincrono = std::make_unique<dfeNFe::TRetConsSitNFe>();
}

void TNFeRecepcao::DefinirURL()
{
    TpAmb = FPConfiguracoesNFe->WebServices()->Ambiente();
    FPVersaoServico.clear();
    FPURL.clear();
    nfeservicos::Endpoint(FPFscNFe, FNotasFiscais, LayNfeAutorizacao, LayNfeRecepcao, FPLayout, FPVersaoServico, FPURL);
}

void TNFeRecepcao::DefinirServicoEAction()
{
    if (Versao400()) {
        UrlWsdl400(QStringLiteral("NFeAutorizacao4"), QStringLiteral("nfeAutorizacaoLote"));
        return;
    }
    FPServico = GetUrlWsdl()
        + (FPLayout == LayNfeAutorizacao ? QStringLiteral("NfeAutorizacao") : QStringLiteral("NfeRecepcao2"));
    FPSoapAction = FPServico;
}

void TNFeRecepcao::DefinirDadosMsg()
{
    TGeralConfNFe* geral = FPConfiguracoesNFe->Geral();
    const bool indSinc = FPLayout == LayNfeAutorizacao || geral->ModeloDF() == moNFCe || geral->VersaoDF == ve310;
    QList<QByteArray> notas;
    for (int i = 0; i < FNotasFiscais->Count(); ++i) {
        const QByteArray& assinado = (*FNotasFiscais)[i].XMLAssinado();
        const qsizetype ini = assinado.indexOf("<NFe");
        const qsizetype fim = ini < 0 ? -1 : assinado.indexOf("</NFe>", ini);
        if (ini >= 0 && fim > ini)
            notas << assinado.mid(ini, fim + 6 - ini);
    }
    FPDadosMsg = dfeNFe::TextoEnviNFe(FPVersaoServico, Lote(), indSinc, Sincrono, notas);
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
    return Sincrono && (geral->ModeloDF() == moNFCe || geral->VersaoDF >= ve310);
}

bool TNFeRecepcao::TratarResposta()
{
    FPRetWS = FPLayout == LayNfeAutorizacao
        ? ConteudoResposta({ QStringLiteral("nfeAutorizacaoLoteResult"), QStringLiteral("nfeAutorizacaoResult") })
        : ConteudoResposta({ QStringLiteral("nfeRecepcaoLote2Result") });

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
        if (cStat != 103)
            return false;
        // The receipt names saved files and is asked for: the layout's 15 digits or nothing.
        if (!nfeservicos::ReciboValido(NFeRetorno->infRec.nRec.trimmed())) {
            FPMsg = QStringLiteral("Recibo inválido na resposta do lote: \"") + NFeRetorno->infRec.nRec.left(60) + u'"';
            return false;
        }
        FRecibo = NFeRetorno->infRec.nRec.trimmed();
        return true;
    }

    QByteArray texto = Decodificar(FPRetWS);
    const QByteArray baixo = texto.toLower();
    const QByteArray de = baixo.contains("retenvinfe") ? QByteArray("retenvinfe") : QByteArray("retconsrecinfe");
    for (qsizetype i = baixo.lastIndexOf(de); i >= 0; i = i > 0 ? baixo.lastIndexOf(de, i - 1) : -1)
        texto.replace(i, de.size(), "retConsSitNFe");
    dfeNFe::TRetConsSitNFe& r = *NFeRetornoSincrono;
    r.Leitor.Arquivo = texto;
    r.LerXml();
    versao = r.versao;
    TpAmb = r.tpAmb;
    verAplic = r.verAplic;
    FRecibo = nfeservicos::ReciboValido(r.nRec.trimmed()) ? r.nRec.trimmed() : QString();
    cUF = r.cUF;
    cStat = r.protNFe.cStat > 0 ? r.protNFe.cStat : r.cStat;
    xMotivo = r.protNFe.xMotivo.isEmpty() ? r.xMotivo : r.protNFe.xMotivo;
    FPMsg = xMotivo;
    if (r.cStat != 104 || !TFscNFe::CstatProcessado(r.protNFe.cStat))
        return false;

    const QString chave = SomenteDigitos(r.protNFe.chNFe);
    for (int i = 0; i < FNotasFiscais->Count(); ++i) {
        NotaFiscal& nota = (*FNotasFiscais)[i];
        if (nota.NumID() != chave)
            continue;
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
    NFeRetorno = std::make_unique<dfeNFe::TRetConsReciNFe>();
}

bool TNFeRetRecepcao::Executar()
{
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

    TWebServicesConf* ws = FPConfiguracoesNFe->WebServices();
    Sleep(int(std::min<quint32>(ws->AguardarConsultaRet, TNFeStatusServico::kMaxAguardarConsultaRet)));
    const int intervalo = int(std::max<quint32>(ws->IntervaloTentativas(), 1000));
    int repeticoes = 0;
    bool emProcessamento = TDFeWebService::Executar();
    while (emProcessamento && repeticoes < ws->Tentativas()) {
        Sleep(intervalo);
        ++repeticoes;
        emProcessamento = TDFeWebService::Executar();
    }
    if (cStat == 104)
        return ProcessarProtocolos();
    return false;
}

void TNFeRetRecepcao::DefinirURL()
{
    TpAmb = FPConfiguracoesNFe->WebServices()->Ambiente();
    FPVersaoServico.clear();
    FPURL.clear();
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
    return cStat == 105;
}

bool TNFeRetRecepcao::ProcessarProtocolos()
{
    const QList<dfeNFe::TProtNFeCollectionItem>& prots = NFeRetorno->ProtNFe;
    if (!prots.isEmpty()) {
        FPMsg = prots.first().xMotivo;
        xMotivo = FPMsg;
    }
    for (const dfeNFe::TProtNFeCollectionItem& p : prots) {
        const QString chave = SomenteDigitos(p.chNFe);
        for (int i = 0; i < FNotasFiscais->Count(); ++i) {
            NotaFiscal& nota = (*FNotasFiscais)[i];
            if (nota.NumID() == chave) {
                nfeservicos::MesclarProtocolo(FPFscNFe, nota, p, FPVersaoServico);
                break;
            }
        }
    }
    bool algumaConfirmada = false;
    QString naoConfirmadas;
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

// --- container ------------------------------------------------------------------------------

TWebServices::TWebServices(TFscNFe* AOwner)
    : FFscNFe(AOwner)
    , FStatusServico(std::make_unique<TNFeStatusServico>(AOwner))
    , FEnviar(std::make_unique<TNFeRecepcao>(AOwner, &AOwner->NotasFiscais()))
    , FRetorno(std::make_unique<TNFeRetRecepcao>(AOwner, &AOwner->NotasFiscais()))
{
}

TWebServices::~TWebServices() = default;

bool TWebServices::Envia(int ALote, bool ASincrono)
{
    return Envia(QString::number(ALote), ASincrono);
}

bool TWebServices::Envia(const QString& ALote, bool ASincrono)
{
    FEnviar->SetLote(ALote);
    FEnviar->Sincrono = ASincrono;
    if (!FEnviar->Executar())
        FEnviar->GerarException(FEnviar->Msg());
    if (ASincrono)
        return true;
    FRetorno->SetRecibo(FEnviar->Recibo());
    if (!FRetorno->Executar())
        FRetorno->GerarException(FRetorno->Msg());
    return true;
}
