/*
 * Drives the issuing of fiscal notes from one component: loaded notes are signed, validated and
 * transmitted, then queried, cancelled, corrected or voided through the web services object.
 * Cancellations and correction letters both go through one shared event batch, which is emptied
 * and refilled before EnviarEvento completes and sends it, so events a caller had put there are
 * lost. The remaining code answers questions for those flows: what an answer code means, and which
 * schema, address section and version a layout takes. It also builds the texts printed on the
 * note, the QR code address and the contingency key. Failures surface as exceptions rather than as
 * a false result in most of the sending code.
 */
#include "fiscal/nfce/FscNFe.h"

#include "fiscal/nfce/FscDFeUtil.h"
#include "fiscal/nfce/FscNFeNotasFiscais.h"
#include "fiscal/nfce/FscNFeWebServices.h"
#include "fiscal/nfce/dfePedidosNFe.h"
#include "fiscal/xml/dfeAuxiliar.h"
#include "platform/sys/Clock.h"
#include "platform/sys/Format.h"

#include <QCryptographicHash>
#include <QStringList>
#include <algorithm>
#include <iterator>

// --- component ------------------------------------------------------------------------------

TFscNFe::TFscNFe(TComponent* AOwner)
    : TFscDFe(AOwner, [](TFscDFe* o) { return new TConfiguracoesNFe(o); })
{
    // Virtual calls made in a constructor stop at the class being built, so this takes the
    // namespace of TFscNFe even when a derived class overrides it.
    SSL().NameSpaceURI = GetNameSpaceURI();
    FNotasFiscais = std::make_unique<TNotasFiscais>(this);
    FCartaCorrecao = std::make_unique<TCartaCorrecao>();
    FEventoNFe = std::make_unique<dfeNFe::TEventoNFe>();
    FInutNFe = std::make_unique<dfeNFe::TinutNFe>();
    FWebServices = std::make_unique<TWebServices>(this);
}

// Defined here because the header only forward-declares several of the owned types, and unique_ptr
// needs the complete type to delete them. The printer is unlinked first, while the component is
// still whole, and the web services go before the notes and batches, the reverse of construction.
TFscNFe::~TFscNFe()
{
    if (FDANFE && FDANFE->FscNFe() == this)
        FDANFE->SetFscNFe(nullptr);
    FWebServices.reset();
    FInutNFe.reset();
    FEventoNFe.reset();
    FCartaCorrecao.reset();
    FNotasFiscais.reset();
}

// Each item sits behind its own pointer, so the returned reference stays valid when later
// additions make the collection grow. It dies when the collection is cleared.
dfeNFe::TInfEventoCollectionItem& TCCeNFe::AdicionarEvento()
{
    Evento.push_back(std::make_unique<dfeNFe::TInfEventoCollectionItem>());
    return *Evento.back();
}

// The name returned here also selects the model in the address table lookups below, so its
// spelling has to match the table.
QString TFscNFe::GetNomeModeloDFe() const
{
    return Configuracoes()->Geral()->ModeloDF() == moNFCe ? QStringLiteral("NFCe") : QStringLiteral("NFe");
}

// An unknown service name gives an empty string instead of raising.
QString TFscNFe::NomeServicoToNomeSchema(const QString& NomeServico) const
{
    bool ok = false;
    const TLayOut layout = ServicoToLayOut(ok, NomeServico);
    return ok ? SchemaNFeToStr(LayOutToSchema(layout)) : QString();
}

void TFscNFe::SetStatus(TStatusFscNFe stNewStatus)
{
    if (stNewStatus == FStatus)
        return;
    // The new value is stored before the handler runs, so a handler that reads Status sees the new
    // state.
    FStatus = stNewStatus;
    if (OnStatusChange)
        OnStatusChange();
}

// Keeps the link two-way: the old printer is released only if it still points here, and the new
// one is told about this component unless it already knows.
void TFscNFe::SetDANFE(TFscNFeDANFEClass* Value)
{
    if (Value == FDANFE)
        return;
    TFscNFeDANFEClass* antigo = FDANFE;
    // Stored before either printer is notified, so a call back into SetDANFE with the same value
    // returns at once instead of recursing.
    FDANFE = Value;
    if (antigo && antigo->FscNFe() == this)
        antigo->SetFscNFe(nullptr);
    if (Value && Value->FscNFe() != this)
        Value->SetFscNFe(this);
}

// True also for the denied codes 110, 301, 302 and 303, so a true result does not mean a valid
// sale. Use CstatDenegada to tell them apart.
bool TFscNFe::CstatConfirmada(int AValue)
{
    switch (AValue) {
    case 100:
    case 110:
    case 150:
    case 301:
    case 302:
    case 303:
        return true;
    default:
        return false;
    }
}

bool TFscNFe::CstatProcessado(int AValue)
{
    return CstatConfirmada(AValue);
}

bool TFscNFe::CstatCancelada(int AValue)
{
    return AValue == 101 || AValue == 151 || AValue == 155;
}

namespace {
// Feeds both the test and the SQL list below, so those two cannot drift apart. CstatConfirmada
// spells out the same four codes on its own and must be kept in step by hand.
const int kCstatDenegada[] = { 110, 301, 302, 303 };
}

bool TFscNFe::CstatDenegada(int AValue)
{
    return std::find(std::begin(kCstatDenegada), std::end(kCstatDenegada), AValue) != std::end(kCstatDenegada);
}

// The codes are quoted because the column is compared as text. They come from the constant table
// and not from input, so no escaping is needed.
QString TFscNFe::ListaSqlCstatDenegada()
{
    QStringList codigos;
    for (int c : kCstatDenegada)
        codigos << QStringLiteral("'%1'").arg(c);
    return QLatin1Char('(') + codigos.join(QStringLiteral(", ")) + QLatin1Char(')');
}

bool TFscNFe::CstatEventoRegistrado(int AValue)
{
    return AValue == 135 || AValue == 136 || AValue == 155;
}

bool TFscNFe::EhAutorizacao(TdfeVersaoDF AVersao, TdfeModeloDF AModelo, int AUFCodigo)
{
    // Layout 4.00 has only the authorisation services, for both models and every state.
    if (AVersao >= ve400)
        return true;
    // Below 4.00 the NFC-e answer depends on the state code alone: 13 gives false and other codes
    // give true, whatever the version. For NF-e the state is ignored and only 3.10 qualifies.
    if (AModelo == moNFCe)
        return AUFCodigo != 13;
    return AVersao == ve310;
}

// Tells the schema from the opening tags found in the text, without parsing it. The tests run in
// order and the first match wins; text with none of the tags is taken as a note.
TSchemaNFe TFscNFe::IdentificaSchema(const QString& AXML)
{
    if (AXML.contains(QLatin1String("<infNFe")))
        return schNfe;
    if (AXML.contains(QLatin1String("<infCanc")))
        return schcancNFe;
    if (AXML.contains(QLatin1String("<infInut")))
        return schInutNFe;
    if (!AXML.contains(QLatin1String("<infEvento")))
        return schNfe;
    // The event type chooses among the event schemas. A missing or unlisted code falls through to
    // the correction letter schema at the end.
    const QString evento
        = RetornarConteudoEntre(AXML, QStringLiteral("<tpEvento>"), QStringLiteral("</tpEvento>")).trimmed();
    if (evento == u"110111")
        return schEnvEventoCancNFe;
    if (evento == u"210200" || evento == u"210210" || evento == u"210220" || evento == u"210240")
        return schEnvConfRecebto;
    if (evento == u"110140")
        return schEnvEPEC;
    return schEnvCCe;
}

// Returns an empty string when the layout has no schema name, without searching for a file.
QString TFscNFe::GerarNomeArqSchema(TLayOut ALayOut, double VersaoServico)
{
    const QString nome = SchemaNFeToStr(LayOutToSchema(ALayOut));
    if (nome.isEmpty())
        return {};
    QString arquivo;
    AchaArquivoSchema(nome, VersaoServico, arquivo);
    return arquivo;
}

namespace {

// In the two SVC contingency modes the addresses come from the section of the contingency
// authority; in the other modes they come from the section of the configured state.
QString SecaoDaEmissao(TConfiguracoesNFe* c)
{
    switch (c->Geral()->FormaEmissao()) {
    case teSVCAN:
        return QStringLiteral("SVC-AN");
    case teSVCRS:
        return QStringLiteral("SVC-RS");
    default:
        return c->WebServices()->UF();
    }
}

} // namespace

QString TFscNFe::LerVersaoDeParams(TLayOut LayOutServico)
{
    TConfiguracoesNFe* c = Configuracoes();
    const double versao = TFscDFe::LerVersaoDeParams(GetNomeModeloDFe(), c->WebServices()->UF(),
        c->WebServices()->Ambiente(), LayOutToServico(LayOutServico), VersaoDFToDbl(c->Geral()->VersaoDF));
    // Two fixed decimals with a point whatever the locale, so 4 becomes "4.00".
    return QString::number(versao, 'f', 2);
}

void TFscNFe::LerServicoDeParams(TLayOut LayOutServico, double& Versao, QString& URL)
{
    TConfiguracoesNFe* c = Configuracoes();
    // Versao goes in holding the configured version and is passed by reference, so whatever the
    // caller had in it is overwritten.
    Versao = VersaoDFToDbl(c->Geral()->VersaoDF);
    URL.clear();
    TFscDFe::LerServicoDeParams(GetNomeModeloDFe(), SecaoDaEmissao(c), c->WebServices()->Ambiente(),
        LayOutToServico(LayOutServico), Versao, URL);
}

// Looks in the NFC-e section whatever model is configured, and for the state passed in, not the
// configured one. The version argument is needed by the lookup but dropped here.
QString TFscNFe::GetURLConsultaNFCe(int CUF, TdfeTipoAmbiente TipoAmbiente)
{
    double versao = 0;
    QString url;
    TFscDFe::LerServicoDeParams(
        QStringLiteral("NFCe"), CUFtoUF(CUF), TipoAmbiente, QStringLiteral("URL-ConsultaNFCe"), versao, url);
    return url;
}

namespace {

QString Hexa(const QByteArray& bytes, bool minusculas)
{
    const QString h = QString::fromLatin1(bytes.toHex().toUpper());
    return minusculas ? h.toLower() : h;
}

// Raw counts ten-thousandths. For 10.005 it is 100050; adding 50 and dividing by 100 gives 1001
// cents, hence "10.01". The sign is written apart because -0.05 has a whole part of zero, which
// would lose it.
QString Valor(Currency v)
{
    // "0.00" with a point whatever the locale, rounding the fourth decimal place away.
    const qint64 centavos = (v.Raw() >= 0 ? v.Raw() + 50 : v.Raw() - 50) / 100;
    const qint64 a = centavos < 0 ? -centavos : centavos;
    return QStringLiteral("%1%2.%3")
        .arg(centavos < 0 ? QStringLiteral("-") : QString())
        .arg(a / 100)
        .arg(a % 100, 2, 10, QLatin1Char('0'));
}

} // namespace

QString TFscNFe::GetURLQRCode(int CUF, TdfeTipoAmbiente TipoAmbiente, const QString& AChaveNFe,
    const QString& Destinatario, TDateTime DataHoraEmissao, Currency ValorTotalNF, Currency ValorTotalICMS,
    const QString& DigestValue, double Versao, TdfeTipoEmissao TipoEmissao)
{
    TGeralConfNFe* geral = Configuracoes()->Geral();
    // Without the CSC the hash cannot be right: nothing is signed or saved.
    const QString csc = geral->CSC();
    if (csc.trimmed().isEmpty())
        throw EFscNFeException(QStringLiteral("CSC não informado: QR-Code da NFC-e não gerado"));

    const QString uf = CUFtoUF(CUF);
    double v = 0;
    QString base;
    TFscDFe::LerServicoDeParams(QStringLiteral("NFCe"), uf, TipoAmbiente, QStringLiteral("URL-QRCode"), v, base);
    // An address that already carries a query is extended with "&" instead of opening a second
    // one.
    const QString juncao = base.contains(u'?') ? QStringLiteral("&") : QStringLiteral("?");
    const QString chave = SomenteDigitos(AChaveNFe);
    const QString amb = TipoAmbiente == taProducao ? QStringLiteral("1") : QStringLiteral("2");
    bool ok = false;
    // An identifier that is not a number becomes 0 instead of raising.
    const int idToken = geral->IdCSC().trimmed().toInt(&ok);
    const int token = ok ? idToken : 0;

    // The CSC is appended only to the hashed text and does not appear in the address. What is
    // hashed must match the printed fields character for character, so changing their order, case
    // or padding changes the hash.
    auto hash = [&](const QString& texto) {
        return QString::fromLatin1(
            QCryptographicHash::hash((texto + csc).toLatin1(), QCryptographicHash::Sha1).toHex().toUpper());
    };

    if (Versao >= 4.00) {
        QString campos = chave + QStringLiteral("|2|") + amb;
        // Offline notes carry extra fields between the environment and the token: day of issue in
        // two digits, total, and the digest text in upper-case hex.
        if (TipoEmissao == teOffLine) {
            int ano = 0, mes = 0, dia = 0;
            DecodeDate(DataHoraEmissao, ano, mes, dia);
            campos += u'|' + QStringLiteral("%1").arg(dia, 2, 10, QLatin1Char('0')) + u'|' + Valor(ValorTotalNF) + u'|'
                + Hexa(DigestValue.toLatin1(), false);
        }
        // The token is written without padding here: an identifier "000001" gives "1", while the
        // older form below gives "000001". The hash covers the fields but not the "p=" prefix.
        campos += u'|' + QString::number(token);
        return base + juncao + QStringLiteral("p=") + campos + u'|' + hash(campos);
    }

    TimeZoneConf().Assign(Configuracoes()->WebServices()->TimeZoneConf());
    // These state codes take the hex of the issue time and digest in lower case. The choice is
    // made before hashing because the hex text is part of what is hashed; the hash itself stays in
    // upper case.
    const bool minusculas = CUF == 35 || CUF == 41 || CUF == 50;
    // In this format "nn" stands for minutes, as "mm" is the month. The UTC offset is appended
    // before the whole text is turned into hex.
    const QString emissao
        = FormatDateTime(QStringLiteral("yyyy-mm-dd\"T\"hh:nn:ss"), DataHoraEmissao) + GetUTC(uf, DataHoraEmissao);
    const QString destinatario = Destinatario.trimmed();
    const QString idTexto = QStringLiteral("%1").arg(token, 6, 10, QLatin1Char('0'));
    // A blank recipient removes the cDest parameter altogether instead of leaving it empty, and
    // the hash is then taken without it.
    const QString consulta = QStringLiteral("chNFe=") + chave + QStringLiteral("&nVersao=100&tpAmb=") + amb
        + (destinatario.isEmpty() ? QString() : QStringLiteral("&cDest=") + destinatario) + QStringLiteral("&dhEmi=")
        + Hexa(emissao.toLatin1(), minusculas) + QStringLiteral("&vNF=") + Valor(ValorTotalNF)
        + QStringLiteral("&vICMS=") + Valor(ValorTotalICMS) + QStringLiteral("&digVal=")
        + Hexa(DigestValue.toLatin1(), minusculas) + QStringLiteral("&cIdToken=");
    return base + juncao + consulta + idTexto + QStringLiteral("&cHashQRCode=") + hash(consulta + idTexto);
}

bool TFscNFe::Enviar(int ALote, bool Imprimir, bool Sincrono)
{
    return Enviar(QString::number(ALote), Imprimir, Sincrono);
}

bool TFscNFe::Enviar(const QString& ALote, bool Imprimir, bool Sincrono)
{
    TNotasFiscais& notas = *FNotasFiscais;
    if (notas.Count() <= 0)
        GerarException(QStringLiteral("ERRO: Nenhuma NF-e adicionada ao Lote"));
    // Exactly 50 notes pass; 51 raise before anything is signed.
    if (notas.Count() > 50)
        GerarException(
            QStringLiteral("ERRO: Conjunto de NF-e transmitidas (máximo de 50 NF-e) excedido. Quantidade atual: ")
            + QString::number(notas.Count()));

    // Signing comes first so that validation sees the notes in the signed form that will be sent.
    notas.Assinar();
    notas.Validar();
    const bool resultado = FWebServices->Envia(ALote, Sincrono);
    if (FDANFE && Imprimir)
        for (int i = 0; i < notas.Count(); ++i)
            if (notas[i].Confirmada())
                FDANFE->ImprimirDANFE(&notas[i].NFe);
    return resultado;
}

bool TFscNFe::Consultar(const QString& AChave)
{
    TNotasFiscais& notas = *FNotasFiscais;
    if (notas.Count() == 0 && AChave.isEmpty())
        GerarException(QStringLiteral("ERRO: Nenhuma Nota Fiscal Eletrônica ou Chave Informada!"));
    TNFeConsulta& consulta = FWebServices->Consulta();
    if (!AChave.isEmpty()) {
        consulta.SetNFeChave(AChave); // an invalid key raises before the list is touched
        notas.Clear();
        if (!consulta.Executar())
            consulta.GerarException(consulta.Msg());
        return true;
    }
    // Without a key, notes are queried in list order and the first failure raises, leaving the
    // later ones unqueried.
    for (int i = 0; i < notas.Count(); ++i) {
        consulta.SetNFeChave(notas[i].NumID());
        if (!consulta.Executar())
            consulta.GerarException(consulta.Msg());
    }
    return true;
}

// Notes are handled one at a time, each with its own query and its own batch of one event. An
// exception on the third note leaves the first two already cancelled.
bool TFscNFe::Cancelamento(const QString& AJustificativa, int ALote)
{
    TNotasFiscais& notas = *FNotasFiscais;
    if (notas.Count() == 0)
        GerarException(QStringLiteral("ERRO: Nenhuma Nota Fiscal Eletrônica Informada!"));
    TNFeConsulta& consulta = FWebServices->Consulta();
    for (int i = 0; i < notas.Count(); ++i) {
        const QString chave = notas[i].NumID();
        consulta.SetNFeChave(chave);
        if (!consulta.Executar())
            consulta.GerarException(consulta.Msg());

        FEventoNFe->Evento.clear();
        FEventoNFe->idLote = ALote;
        dfeNFe::TInfEvento& e = FEventoNFe->AdicionarEvento().InfEvento;
        // The access key starts with two digits for the state and four for year and month,
        // followed by the 14 of the issuer's CNPJ; hence offset 6 here and the first two digits
        // for the agency below.
        e.CNPJ = chave.mid(6, 14);
        e.SetcOrgao(chave.left(2).toInt());
        e.DataEvento = Now();
        e.TpEvento = teCancelamento;
        e.Chave = chave;
        // The protocol comes from the query just made. The sequence number is left alone, and
        // EnviarEvento turns a zero into 1.
        e.DetEvento.nProt = consulta.Protocolo;
        e.DetEvento.xJust = AJustificativa;
        // A batch not processed raises with the answer's reason.
        EnviarEvento(ALote);
        // The batch was processed; the cancellation itself may still have been refused.
        TNFeEnvEvento& envio = FWebServices->EnvEvento();
        // The batch was emptied above and holds a single event, so the front item is the answer
        // for this note.
        const dfeNFe::TRetInfEvento& ret = FEventoNFe->Evento.front()->RetInfEvento;
        if (ret.cStat != 135 && ret.cStat != 136 && ret.cStat != 155)
            envio.GerarException(ret.xMotivo.isEmpty()
                    ? QStringLiteral("Nenhum resultado para o evento de cancelamento da chave ") + chave
                    : ret.xMotivo);
    }
    return true;
}

// Completes each event from its loaded note, then sends the batch. Values the caller filled in for
// author, key and protocol are kept, while the environment is overwritten with the configured one.
bool TFscNFe::EnviarEvento(int idLote)
{
    dfeNFe::TEventoNFe& lote = *FEventoNFe;
    const int quantidade = int(lote.Evento.size());
    if (quantidade <= 0)
        GerarException(QStringLiteral("ERRO: Nenhum Evento adicionado ao Lote"));
    if (quantidade > 20)
        GerarException(QStringLiteral("ERRO: Conjunto de Eventos transmitidos (máximo de 20) excedido. Quantidade "
                                      "atual: ")
            + QString::number(quantidade));

    TNFeEnvEvento& envio = FWebServices->EnvEvento();
    envio.idLote = idLote;
    TNotasFiscais& notas = *FNotasFiscais;
    for (const auto& item : lote.Evento) {
        dfeNFe::TInfEvento& e = item->InfEvento;
        if (e.nSeqEvento == 0)
            e.nSeqEvento = 1;
        e.tpAmbiente = Configuracoes()->WebServices()->Ambiente();
        // With no notes loaded there is nothing to complete from, so the event goes out with the
        // author, key and protocol its caller gave.
        if (notas.Count() == 0)
            continue;
        // The key is reduced to digits before comparison, so one typed with spaces still finds its
        // note. A key without digits selects the first note, and a key matching none raises before
        // anything is sent.
        const QString chave = SomenteDigitos(e.Chave);
        NotaFiscal* nota = nullptr;
        if (chave.isEmpty())
            nota = &notas[0];
        else
            for (int i = 0; i < notas.Count() && !nota; ++i)
                if (notas[i].NumID() == chave)
                    nota = &notas[i];
        if (!nota)
            GerarException(QStringLiteral("Não existe NFe com a chave [") + e.Chave + QStringLiteral("] carregada"));
        if (e.CNPJ.trimmed().isEmpty())
            e.CNPJ = nota->NFe.Emit.CNPJCPF;
        if (e.Chave.trimmed().isEmpty())
            e.Chave = nota->NumID();
        // A cancellation needs the authorisation protocol. It is taken from the event, then from
        // the loaded note, and only when both are blank is the service queried.
        if (e.TpEvento == teCancelamento && e.DetEvento.nProt.trimmed().isEmpty()) {
            e.DetEvento.nProt = nota->NFe.procNFe.nProt;
            if (e.DetEvento.nProt.trimmed().isEmpty()) {
                TNFeConsulta& consulta = FWebServices->Consulta();
                consulta.SetNFeChave(nota->NumID());
                if (!consulta.Executar())
                    consulta.GerarException(consulta.Msg());
                e.DetEvento.nProt = consulta.Protocolo;
            }
        }
    }
    const bool resultado = envio.Executar();
    if (!resultado)
        envio.GerarException(envio.Msg());
    return resultado;
}

bool TFscNFe::EnviarCartaCorrecao(int idLote)
{
    // Only the shared batch is emptied. The letters themselves stay in CCe after sending, so a
    // second call sends them again unless the caller clears them.
    FEventoNFe->Evento.clear();
    for (const auto& carta : FCartaCorrecao->CCe.Evento) {
        const dfeNFe::TInfEvento& origem = carta->InfEvento;
        dfeNFe::TInfEvento& e = FEventoNFe->AdicionarEvento().InfEvento;
        // Id, body, environment, author, key, time and sequence; of the detail only the letter's own.
        e = origem;
        e.TpEvento = teCCe;
        // The full copy above also brought the whole detail, so it is reset and just the
        // correction fields are put back. Data belonging to other event types does not travel with
        // the letter.
        e.DetEvento = dfeNFe::TDetEvento();
        e.DetEvento.versao = origem.DetEvento.versao;
        e.DetEvento.descEvento = origem.DetEvento.descEvento;
        e.DetEvento.SetxCondUso(origem.DetEvento.xCondUso());
        e.DetEvento.xCorrecao = origem.DetEvento.xCorrecao;
    }
    return EnviarEvento(idLote);
}

bool TFscNFe::Inutilizar(
    const QString& ACNPJ, const QString& AJustificativa, int AAno, int ASerie, int ANumInicial, int ANumFinal)
{
    // The model as the number used in the access key: 65 for NFC-e, 55 for NF-e.
    const int modelo = Configuracoes()->Geral()->ModeloDF() == moNFCe ? 65 : 55;
    return FWebServices->Inutiliza(ACNPJ, AJustificativa, AAno, modelo, ASerie, ANumInicial, ANumFinal);
}

TFscNFeDANFEClass& TFscNFe::DANFEAssociado() const
{
    if (!FDANFE)
        throw EFscNFeException(QStringLiteral("Componente DANFE não associado."));
    return *FDANFE;
}

void TFscNFe::ImprimirEvento()
{
    DANFEAssociado().ImprimirEVENTO(nullptr);
}

void TFscNFe::ImprimirEventoPDF()
{
    DANFEAssociado().ImprimirEVENTOPDF(nullptr);
}

void TFscNFe::ImprimirInutilizacao()
{
    DANFEAssociado().ImprimirINUTILIZACAO(nullptr);
}

void TFscNFe::ImprimirInutilizacaoPDF()
{
    DANFEAssociado().ImprimirINUTILIZACAOPDF(nullptr);
}

void TFscNFe::EnviarEmail(const QString& sPara, const QString& sAssunto, const QStringList* sMensagem,
    const QStringList* sCC, const QStringList* Anexos, QIODevice* StreamNFe, const QString& NomeArq)
{
    SetStatus(stNFeEmail);
    try {
        TFscDFe::EnviarEmail(sPara, sAssunto, sMensagem, sCC, Anexos, StreamNFe, NomeArq);
    } catch (...) {
        // Restores the idle status before passing the exception on; otherwise a failed mail would
        // leave the component showing that it is still sending.
        SetStatus(stIdle);
        throw;
    }
    SetStatus(stIdle);
}

void TFscNFe::EnviarEmailEvento(const QString& sPara, const QString& sAssunto, const QStringList* sMensagem,
    const QStringList* sCC, const QStringList* Anexos)
{
    // The PDF is named after the first event: without one there is nothing to name or attach.
    if (FEventoNFe->Evento.empty())
        GerarException(QStringLiteral("ERRO: Nenhum Evento adicionado ao Lote"));
    // Works on a copy, so the caller's attachment list is not changed.
    QStringList anexos = Anexos ? *Anexos : QStringList();
    ImprimirEventoPDF();
    // The PDF must be printed before this point, and the name built here has to equal the one the
    // printer gives its file: the digits of the event Id plus the suffix.
    anexos << DANFEAssociado().PathPDF() + SomenteDigitos(FEventoNFe->Evento.front()->InfEvento.Id)
            + QStringLiteral("-procEventoNFe.pdf");
    EnviarEmail(sPara, sAssunto, sMensagem, sCC, &anexos, nullptr, QString());
}

// Builds 35 digits and a check digit: state 2, emission type 1, recipient 14, total 14, two tax
// flags, day 2.
QString TFscNFe::GerarChaveContingencia(const dfeNFe::TNFe& FNFe)
{
    const bool exterior = FNFe.Dest.EnderDest.UF == u"EX";
    QString chave;
    if (exterior)
        chave = QStringLiteral("99");
    else
        chave = QString::number(FNFe.Ide.tpNF == tnSaida ? FNFe.Dest.EnderDest.cMun : FNFe.Emit.EnderEmit.cMun).left(2);

    switch (FNFe.Ide.tpEmis) {
    case teContingencia:
    case teFSDA:
    case teSVCAN:
    case teSVCRS:
        chave += TpEmisToStr(FNFe.Ide.tpEmis);
        break;
    default:
        chave += u'0';
    }

    // Shorter documents, such as an 11-digit CPF, are padded with zeros on the left; a recipient
    // abroad gets 14 zeros.
    chave += exterior ? QString(14, u'0') : FNFe.Dest.CNPJCPF.trimmed().rightJustified(14, u'0');
    // The total in whole cents: 123.45 is raw 1234500, which gives 12345 and then
    // "00000000012345".
    const qint64 centavos = (FNFe.Total.ICMSTot.vNF.Raw() + 50) / 100;
    chave += QStringLiteral("%1").arg(centavos, 14, 10, QLatin1Char('0'));
    // Each flag is 1 when the note has that tax and 2 when it is zero, first ICMS and then ST.
    chave += FNFe.Total.ICMSTot.vICMS != Currency() ? u'1' : u'2';
    chave += FNFe.Total.ICMSTot.vST != Currency() ? u'1' : u'2';
    int ano = 0, mes = 0, dia = 0;
    DecodeDate(FNFe.Ide.dEmi, ano, mes, dia);
    chave += QStringLiteral("%1").arg(dia, 2, 10, QLatin1Char('0'));

    // Modulo 11 weights, one per digit: read from the right they run from 2 to 9 and start again.
    static const char pesos[] = "43298765432987654329876543298765432";
    int digito = 0;
    // Guards the loop against reading past a shorter key, which can come from a municipality code
    // of fewer than two digits; such a key ends in 0.
    if (chave.size() >= 35) {
        int soma = 0;
        for (int i = 0; i < 35; ++i)
            soma += chave[i].digitValue() * (pesos[i] - '0');
        const int resto = soma % 11;
        // Remainders 0 and 1 would give 11 and 10, which do not fit one digit, so both become 0. A
        // remainder of 4 gives 7.
        digito = resto <= 1 ? 0 : 11 - resto;
    }
    return chave + QString::number(digito);
}
