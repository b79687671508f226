/*
 * Moves a note between its document model and its UTF-8 XML, and signs, checks, saves, mails and
 * prints it. Each path that produces or loads XML goes through SetXMLOriginal, which replaces the
 * text and decides whether it also counts as the signed one. The signed text is made on demand:
 * validating, checking the signature or sending a note that has none signs it first. The list in
 * the second half owns the notes, splits a loaded text into one note per document and repeats the
 * operations over them. Settings, the SSL layer and the DANFE come from the component, which must
 * outlive the notes.
 */
#include "fiscal/nfce/FscNFeNotasFiscais.h"

#include "fiscal/nfce/FscNFe.h"
#include "fiscal/xml/dfeAuxiliar.h"
#include "fiscal/xml/dfeDocumento.h"
#include "platform/sys/Clock.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringList>

namespace {

const QByteArray kDeclaracao = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";

// Looks at the first 50 bytes alone, so the same words deeper in the document do not count. Letter
// case and quote style do not matter, but blanks around the "=" make the test fail and the text is
// then converted.
bool DeclaraUtf8(const QByteArray& xml)
{
    const QByteArray inicio = xml.left(50).toLower();
    return inicio.contains("encoding=\"utf-8\"") || inicio.contains("encoding='utf-8'");
}

// Trims both ends and drops the XML declaration, so that the result can be joined to another text.
// A declaration that is not closed by "?>" is left in place.
QByteArray SemDeclaracao(const QByteArray& xml)
{
    const QByteArray t = xml.trimmed();
    if (!t.startsWith("<?xml"))
        return t;
    const qsizetype fim = t.indexOf("?>");
    return fim < 0 ? t : t.mid(fim + 2).trimmed();
}

// Takes the first start marker and the nearest end marker after it. Either one missing gives an
// empty string, the same as an empty element.
QString Entre(const QByteArray& xml, const char* inicio, const char* fim)
{
    const qsizetype i = xml.indexOf(inicio);
    if (i < 0)
        return {};
    const qsizetype ini = i + qsizetype(qstrlen(inicio));
    const qsizetype f = xml.indexOf(fim, ini);
    return f < 0 ? QString() : QString::fromUtf8(xml.mid(ini, f - ini));
}

} // namespace

// --- NotaFiscal -----------------------------------------------------------------------------

NotaFiscal::NotaFiscal(TFscNFe* AFscNFe)
    : FFscNFe(AFscNFe)
{
    // Model, version, environment and emission form are copied from the settings once, when the
    // note is created. Changing those settings later does not alter notes already in the list.
    TConfiguracoesNFe* c = FFscNFe->Configuracoes();
    NFe.Ide.modelo = c->Geral()->ModeloDFCodigo();
    NFe.infNFe.SetVersao(VersaoDFToDbl(c->Geral()->VersaoDF));
    NFe.Ide.tpNF = tnSaida;
    NFe.Ide.indPag = ipVista;
    NFe.Ide.verProc = QStringLiteral("FscNFe");
    NFe.Ide.tpAmb = c->WebServices()->Ambiente();
    NFe.Ide.tpEmis = c->Geral()->FormaEmissao();
    // With no DANFE linked, tpImp keeps the model's own default.
    if (FFscNFe->DANFE())
        NFe.Ide.tpImp = FFscNFe->DANFE()->TipoDANFE;
    NFe.Emit.EnderEmit.xPais = QStringLiteral("BRASIL");
    NFe.Emit.EnderEmit.cPais = 1058;
    NFe.Emit.EnderEmit.nro = QStringLiteral("SEM NUMERO");
    NFe.Dest.EnderDest.xPais = QStringLiteral("BRASIL");
    NFe.Dest.EnderDest.cPais = 1058;
}

// Bytes that already declare UTF-8 are kept exactly as they came, which a signature depends on.
// Other input is converted and its declaration replaced by the standard one.
void NotaFiscal::SetXMLOriginal(const QByteArray& AValue)
{
    if (DeclaraUtf8(AValue))
        FXMLOriginal = AValue;
    else
        FXMLOriginal = kDeclaracao + SemDeclaracao(XMLEmUtf8(AValue));
    // Emptying the signed text here is what makes the next XMLAssinado sign again. Without it a
    // rebuilt note would still hand out the signature of its former content.
    if (XmlEstaAssinado(FXMLOriginal))
        FXMLAssinado = FXMLOriginal;
    else
        FXMLAssinado.clear();
}

// The reference points at the note's own member, so a later SetXMLOriginal changes what the caller
// sees. A first call can raise or write a file, because it may run the whole of Assinar.
const QByteArray& NotaFiscal::XMLAssinado()
{
    if (FXMLAssinado.isEmpty())
        Assinar();
    return FXMLAssinado;
}

// Keeps the digits of the ID, so "NFe" followed by the 44-digit key gives the bare key. A note
// without an ID gives an empty string.
QString NotaFiscal::NumID() const
{
    return SomenteDigitos(NFe.infNFe.ID);
}

// Rebuilds the XML from the model before signing, so changes made to the model since the last
// build are included. If the signing step raises, the note is left with the freshly built text.
void NotaFiscal::Assinar()
{
    TConfiguracoesNFe* c = FFscNFe->Configuracoes();
    TDFeSSL& ssl = FFscNFe->SSL();
    ssl.ValidarCNPJCertificado(NFe.Emit.CNPJCPF);
    const bool qrCode = NFe.Ide.modelo == 65 && c->Geral()->IncluirQRCodeXMLNFCe;
    // The QR code's hash needs the CSC: refused before anything is signed or saved.
    if (qrCode && c->Geral()->CSC().trimmed().isEmpty())
        FFscNFe->GerarException(QStringLiteral("CSC não informado: QR-Code da NFC-e não gerado"));

    GerarXML();
    const QByteArray assinado = ssl.Assinar(FXMLOriginal, QStringLiteral("NFe"), QStringLiteral("infNFe"));
    SetXMLOriginal(assinado);
    // Set outright, so the signer's output counts as signed whatever SetXMLOriginal concluded
    // about it.
    FXMLAssinado = FXMLOriginal;

    // The signature is copied into the model because the QR code below, and later the comparison
    // with the authority's protocol, read the digest from there.
    NFe.signature.URI = Entre(FXMLAssinado, "Reference URI=\"", "\"");
    NFe.signature.DigestValue = Entre(FXMLAssinado, "<DigestValue>", "</DigestValue>");
    NFe.signature.SignatureValue = Entre(FXMLAssinado, "<SignatureValue>", "</SignatureValue>");
    NFe.signature.X509Certificate = Entre(FXMLAssinado, "<X509Certificate>", "</X509Certificate>");

    if (qrCode) {
        const double versao = NFe.infNFe.Versao();
        // A foreign identification takes precedence over the CNPJ or CPF. With both blank the QR
        // code is asked for with an empty recipient.
        const QString destinatario = NFe.Dest.idEstrangeiro.trimmed().isEmpty() ? NFe.Dest.CNPJCPF.trimmed()
                                                                                : NFe.Dest.idEstrangeiro.trimmed();
        NFe.infNFeSupl.qrCode = FFscNFe->GetURLQRCode(NFe.Ide.cUF, NFe.Ide.tpAmb, NumID(), destinatario, NFe.Ide.dEmi,
            NFe.Total.ICMSTot.vNF, NFe.Total.ICMSTot.vICMS, NFe.signature.DigestValue, versao, NFe.Ide.tpEmis);
        if (versao >= 4.00)
            NFe.infNFeSupl.urlChave = FFscNFe->GetURLConsultaNFCe(NFe.Ide.cUF, NFe.Ide.tpAmb);
        // The QR code needs the DigestValue, which exists only after signing, so the XML is built
        // a second time with infNFeSupl filled in. That group lies outside the signed infNFe
        // element, so adding it does not alter what was signed.
        GerarXML();
    }

    auto* arquivos = c->Arquivos();
    // When only processed notes are to be saved, nothing is written at this point.
    if (arquivos->Salvar && !arquivos->SalvarApenasNFeProcessadas)
        FFscNFe->Gravar(NomeArq.isEmpty() ? CalcularNomeArquivoCompleto() : NomeArq, FXMLAssinado);
}

// Checks the signed text against the schema file and raises when it is refused; returning normally
// means it was accepted. A note not yet signed is signed first.
void NotaFiscal::Validar()
{
    const QByteArray texto = XMLAssinado();
    bool ok = false;
    const double versao = NFe.infNFe.Versao();
    // A version number that is not recognised is treated as layout 2.00 when the schema kind is
    // chosen.
    const TdfeVersaoDF ve = DblToVersaoDF(ok, versao);
    const TdfeModeloDF modelo = NFe.Ide.modelo == 65 ? moNFCe : moNFe;
    const TLayOut layout
        = TFscNFe::EhAutorizacao(ok ? ve : ve200, modelo, NFe.Ide.cUF) ? LayNfeAutorizacao : LayNfeRecepcao;

    // Only the NFe element is checked, whatever envelopes it.
    QByteArray doc;
    if (texto.startsWith("<?xml")) {
        const qsizetype fim = texto.indexOf("?>");
        if (fim > 0)
            doc = texto.left(fim + 2);
    }
    // From declaration, nfeProc, NFe and protNFe, what remains is the declaration followed by NFe
    // alone. The closing tag is left out of the cut and added back by hand.
    const qsizetype ini = texto.indexOf("<NFe xmlns");
    const qsizetype fim = ini < 0 ? -1 : texto.indexOf("</NFe>", ini);
    if (ini >= 0 && fim > ini)
        doc += texto.mid(ini, fim - ini) + "</NFe>";

    QString msg;
    const QString schema = FFscNFe->GerarNomeArqSchema(layout, versao);
    if (FFscNFe->SSL().Validar(doc, schema, msg))
        return;
    // Two texts are prepared: a short one with the writer's alerts and a full one that adds the
    // schema message. Both stay in the note, and a setting decides which one is raised.
    ErroValidacao = QStringLiteral("Falha na validação dos dados da nota: ") + QString::number(NFe.Ide.nNF)
        + QStringLiteral("\r\n") + Alertas;
    ErroValidacaoCompleto = ErroValidacao + QStringLiteral("\r\n") + msg;
    FFscNFe->GerarException(
        FFscNFe->Configuracoes()->Geral()->ExibirErroSchema ? ErroValidacaoCompleto : ErroValidacao);
}

// A bad signature is reported by the return value and ErroValidacao rather than raised. On success
// ErroValidacao keeps whatever an earlier check left there.
bool NotaFiscal::VerificarAssinatura()
{
    QString msg;
    const bool ok = FFscNFe->SSL().VerificarAssinatura(XMLAssinado(), msg, QStringLiteral("infNFe"));
    if (!ok)
        ErroValidacao = QStringLiteral("Falha na validação da assinatura da nota: ") + QString::number(NFe.Ide.nNF)
            + QStringLiteral("\r\n") + msg;
    return ok;
}

bool NotaFiscal::LerXML(const QByteArray& AXML)
{
    NFe.SetXMLString(XMLEmUtf8(AXML));
    // Gets the untouched input and not the converted text, since SetXMLOriginal does its own
    // conversion and must keep signed UTF-8 bytes as they are.
    SetXMLOriginal(AXML);
    return true;
}

namespace {

// The writer's options as the settings want them; the TXT form only when asked.
void Gerar(TFscNFe* FscNFe, dfeNFe::TNFeW& w, bool txt)
{
    TGeralConf* geral = FscNFe->Configuracoes()->Geral();
    w.Gerador.Opcoes.FormatoAlerta = geral->FormatoAlerta();
    w.Gerador.Opcoes.RetirarAcentos = geral->RetirarAcentos;
    w.Gerador.Opcoes.RetirarEspacos = geral->RetirarEspacos;
    // The time zone is not one of the writer's own options but is reached through a free function,
    // so it is loaded from this component's settings before each build.
    TimeZoneConf().Assign(FscNFe->Configuracoes()->WebServices()->TimeZoneConf());
    w.Opcoes.GerarTXTSimultaneamente = txt;
    w.GerarXml();
}

} // namespace

// Shared by the XML and the TXT form, so asking for the TXT also replaces the note's XML.
void NotaFiscal::GerarDocumento(bool pTXT)
{
    // Building can change the ID, for instance when a field that is part of the key was edited, so
    // the old one is kept for comparison.
    const QString idAnterior = NFe.infNFe.ID;
    Gerar(FFscNFe, NFeW, pTXT);
    SetXMLOriginal(NFeW.ArquivoXML());
    // A note that already has a file name follows its new key but stays in the same folder. A note
    // without a file name gets none here.
    if (!NomeArq.isEmpty() && idAnterior != NFe.infNFe.ID)
        NomeArq = CalcularNomeArquivoCompleto({}, QFileInfo(NomeArq).path());
    Alertas.clear();
    for (const QString& a : std::as_const(NFeW.Gerador.ListaDeAlertas))
        Alertas += a + QStringLiteral("\r\n");
}

QByteArray NotaFiscal::GerarXML()
{
    GerarDocumento(false);
    return FXMLOriginal;
}

QByteArray NotaFiscal::GerarTXT()
{
    GerarDocumento(true);
    return NFeW.Gerador.ArquivoFormatoTXT;
}

// The access key is the file name, so a note without an ID cannot be named and raises.
QString NotaFiscal::CalcularNomeArquivo() const
{
    const QString id = NumID();
    if (id.isEmpty())
        throw EFscNFeException(QStringLiteral("ID Inválido. Impossível Salvar XML"));
    return id + QStringLiteral("-nfe.xml");
}

QString NotaFiscal::CalcularPathArquivo()
{
    auto* arquivos = FFscNFe->Configuracoes()->Arquivos();
    // The folder follows either the emission date or today's date, as the settings say.
    const TDateTime data = arquivos->EmissaoPathNFe ? NFe.Ide.dEmi : Now();
    QString pasta = arquivos->GetPathNFe(data, NFe.Emit.CNPJCPF, NFe.Ide.modelo);
    return pasta.endsWith(u'/') ? pasta : pasta + u'/';
}

QString NotaFiscal::CalcularNomeArquivoCompleto(QString NomeArquivo, QString PathArquivo)
{
    if (NomeArquivo.isEmpty())
        NomeArquivo = CalcularNomeArquivo();
    // A name that already contains "/" is taken as the whole path and PathArquivo is ignored.
    // Otherwise "a.xml" with "/tmp" gives "/tmp/a.xml".
    if (NomeArquivo.contains(u'/'))
        return NomeArquivo;
    if (PathArquivo.isEmpty())
        PathArquivo = CalcularPathArquivo();
    else if (!PathArquivo.endsWith(u'/'))
        PathArquivo += u'/';
    return PathArquivo + NomeArquivo;
}

// Writes the text the note already has; edits to the model since then need a GerarXML first.
// NomeArq takes the new path before the write, so it changes even when the write fails.
bool NotaFiscal::GravarXML(const QString& NomeArquivo, const QString& PathArquivo)
{
    if (FXMLOriginal.isEmpty())
        GerarXML();
    NomeArq = CalcularNomeArquivoCompleto(NomeArquivo, PathArquivo);
    return FFscNFe->Gravar(NomeArq, FXMLOriginal);
}

bool NotaFiscal::GravarTXT(const QString& NomeArquivo, const QString& PathArquivo)
{
    const QByteArray txt = GerarTXT();
    if (txt.isEmpty())
        return false;
    QString nome = CalcularNomeArquivoCompleto(NomeArquivo, PathArquivo);
    // Cuts the suffix but leaves its dot: "123-nfe.xml" becomes "123-nfe." and then "123-nfe.txt".
    nome = nome.left(nome.size() - QFileInfo(nome).suffix().size()) + QStringLiteral("txt");
    // QSaveFile replaces the target only at commit, so a failed write leaves an earlier file as it
    // was.
    QSaveFile f(nome);
    return f.open(QIODevice::WriteOnly) && f.write(txt) == txt.size() && f.commit();
}

bool NotaFiscal::GravarStream(QIODevice& AStream)
{
    if (FXMLOriginal.isEmpty())
        GerarXML();
    // Emptied first: a longer earlier content must not trail behind the XML.
    if (auto* buffer = qobject_cast<QBuffer*>(&AStream)) {
        // QBuffer refuses setData while open, so it is closed, emptied and reopened in its former
        // mode with writing added.
        const QIODevice::OpenMode modo = buffer->isOpen() ? buffer->openMode() : QIODevice::ReadWrite;
        buffer->close();
        buffer->setData(QByteArray());
        buffer->open(modo | QIODevice::WriteOnly);
    } else if (auto* arquivo = qobject_cast<QFileDevice*>(&AStream)) {
        if (!arquivo->isOpen() && !arquivo->open(QIODevice::ReadWrite))
            throw EFscNFeException(QStringLiteral("Erro ao gravar stream: ") + arquivo->errorString());
        arquivo->resize(0);
    } else if (!AStream.isOpen()) {
        AStream.open(QIODevice::WriteOnly);
    }
    // A sequential device such as a socket cannot seek and is therefore refused here.
    if (!AStream.seek(0) || AStream.write(FXMLOriginal) != FXMLOriginal.size())
        throw EFscNFeException(QStringLiteral("Erro ao gravar stream: ") + AStream.errorString());
    return true;
}

void NotaFiscal::EnviarEmail(const QString& sPara, const QString& sAssunto, const QStringList* sMensagem, bool EnviaPDF,
    const QStringList* sCC, const QStringList* Anexos)
{
    if (!FFscNFe->MAIL())
        throw EFscNFeException(QStringLiteral("Componente RUDaDozo não associado"));
    // Works on a copy, so the PDF added below does not end up in the caller's list.
    QStringList anexos = Anexos ? *Anexos : QStringList();
    QBuffer xml;
    GravarStream(xml);
    if (EnviaPDF && FFscNFe->DANFE()) {
        FFscNFe->DANFE()->ImprimirDANFEPDF(&NFe);
        // The attachment is found by name, so the linked DANFE layout has to write its PDF to this
        // folder as the key plus "-nfe.pdf".
        anexos << FFscNFe->DANFE()->PathPDF() + NumID() + QStringLiteral("-nfe.pdf");
    }
    FFscNFe->EnviarEmail(sPara, sAssunto, sMensagem, sCC, &anexos, &xml, NumID() + QStringLiteral("-nfe.xml"));
}

void NotaFiscal::Imprimir()
{
    FFscNFe->DANFEAssociado().ImprimirDANFE(&NFe);
}

void NotaFiscal::ImprimirPDF()
{
    FFscNFe->DANFEAssociado().ImprimirDANFEPDF(&NFe);
}

// This test and the two after it look at the status code in procNFe, so they say nothing about a
// note until a protocol has been read or merged into it.
bool NotaFiscal::Confirmada() const
{
    return TFscNFe::CstatConfirmada(NFe.procNFe.cStat);
}

bool NotaFiscal::Processada() const
{
    return TFscNFe::CstatProcessado(NFe.procNFe.cStat);
}

bool NotaFiscal::Cancelada() const
{
    return TFscNFe::CstatCancelada(NFe.procNFe.cStat);
}

bool NotaFiscal::ValidarConcatChave() const
{
    // Three letters and 44 digits make 47 characters; any other length fails before a field is
    // compared.
    const QString chave = QStringLiteral("NFe") + NumID();
    if (chave.size() != 47)
        return false;
    int ano = 0, mes = 0, dia = 0;
    DecodeDate(NFe.Ide.dEmi, ano, mes, dia);
    // Pads with zeros but does not cut: number 7 in nine places is "000000007", while a number too
    // wide for its field stays longer and the comparison fails.
    auto z = [](qint64 v, int n) { return QStringLiteral("%1").arg(v, n, 10, QLatin1Char('0')); };
    // Positions counted from 1 over "NFe" + key.
    auto parte = [&chave](int de, int ate) { return chave.mid(de - 1, ate - de + 1); };
    // An emission in March 2018 has to show "18" at 6 to 7 and "03" at 8 to 9. An 11-digit CPF is
    // padded to the 14 places of a CNPJ.
    return parte(4, 5) == z(NFe.Ide.cUF, 2) && parte(6, 7) == z(ano % 100, 2) && parte(8, 9) == z(mes, 2)
        && parte(10, 23) == SomenteDigitos(NFe.Emit.CNPJCPF).rightJustified(14, u'0')
        && parte(24, 25) == z(NFe.Ide.modelo, 2) && parte(26, 28) == z(NFe.Ide.serie, 3)
        && parte(29, 37) == z(NFe.Ide.nNF, 9) && parte(38, 38) == TpEmisToStr(NFe.Ide.tpEmis)
        && parte(39, 46) == z(NFe.Ide.cNF, 8);
}

// --- TNotasFiscais --------------------------------------------------------------------------

TNotasFiscais::TNotasFiscais(TFscNFe* AOwner)
    : FFscNFe(AOwner)
{
    // Refused at once, because the constructor of each note reads the component's settings.
    if (!AOwner)
        throw EFscNFeException(QStringLiteral("AOwner deve ser do tipo TFscNFe"));
}

NotaFiscal& TNotasFiscais::Add()
{
    // Notes are held by pointer, so a returned reference stays valid while the list grows and ends
    // when that note is deleted or the list is cleared.
    FItens.push_back(std::make_unique<NotaFiscal>(FFscNFe));
    return *FItens.back();
}

NotaFiscal& TNotasFiscais::Insert(int Index)
{
    // Index equal to Count is allowed and appends.
    if (Index < 0 || Index > Count())
        ListIndexError(Index);
    auto it = FItens.insert(FItens.begin() + Index, std::make_unique<NotaFiscal>(FFscNFe));
    return **it;
}

NotaFiscal& TNotasFiscais::Items(int Index) const
{
    if (Index < 0 || Index >= Count())
        ListIndexError(Index);
    return *FItens[size_t(Index)];
}

void TNotasFiscais::Delete(int Index)
{
    if (Index < 0 || Index >= Count())
        ListIndexError(Index);
    FItens.erase(FItens.begin() + Index);
}

// The first note that raises stops the loop: the ones before it are already signed and the ones
// after it are untouched. Validar and GerarNFe behave the same way.
void TNotasFiscais::Assinar()
{
    for (auto& n : FItens)
        n->Assinar();
}

void TNotasFiscais::Validar()
{
    for (auto& n : FItens)
        n->Validar();
}

void TNotasFiscais::GerarNFe()
{
    for (auto& n : FItens)
        n->GerarXML();
}

// Goes on after a failure so that Erros lists each bad note. An empty list counts as a failure.
bool TNotasFiscais::VerificarAssinatura(QString& Erros)
{
    Erros.clear();
    if (FItens.empty()) {
        Erros = QStringLiteral("Nenhuma NFe carregada");
        return false;
    }
    bool todas = true;
    for (auto& n : FItens)
        if (!n->VerificarAssinatura()) {
            todas = false;
            Erros += n->ErroValidacao + QStringLiteral("\r\n");
        }
    return todas;
}

void TNotasFiscais::Imprimir()
{
    FFscNFe->DANFEAssociado().ImprimirDANFE(nullptr);
}

void TNotasFiscais::ImprimirCancelado()
{
    FFscNFe->DANFEAssociado().ImprimirDANFECancelado(nullptr);
}

void TNotasFiscais::ImprimirResumido()
{
    FFscNFe->DANFEAssociado().ImprimirDANFEResumido(nullptr);
}

void TNotasFiscais::ImprimirPDF()
{
    FFscNFe->DANFEAssociado().ImprimirDANFEPDF(nullptr);
}

void TNotasFiscais::ImprimirResumidoPDF()
{
    FFscNFe->DANFEAssociado().ImprimirDANFEResumidoPDF(nullptr);
}

bool TNotasFiscais::LoadFromStream(QIODevice& AStream, bool AGerarNFe)
{
    if (!AStream.isOpen())
        AStream.open(QIODevice::ReadOnly);
    if (!AStream.isReadable() || !AStream.seek(0))
        throw EFscNFeException(QStringLiteral("Erro ao ler stream: ") + AStream.errorString());
    return LoadFromString(AStream.readAll(), AGerarNFe);
}

bool TNotasFiscais::LoadFromFile(const QString& CaminhoArquivo, bool AGerarNFe)
{
    const QByteArray dados = LerArquivoXML(CaminhoArquivo);
    const int antes = Count();
    const bool r = LoadFromString(dados, AGerarNFe);
    // Names just the notes this call added. Several notes from one file share its name, and
    // setting it after loading keeps GerarDocumento from renaming them.
    for (int i = antes; i < Count(); ++i)
        Items(i).NomeArq = CaminhoArquivo;
    return r;
}

// Appends to the list without clearing it. If one document fails, the notes read before it remain.
bool TNotasFiscais::LoadFromString(const QByteArray& AXMLString, bool AGerarNFe)
{
    QByteArray texto = SemDeclaracao(XMLEmUtf8(AXMLString));
    qsizetype p;
    // With an nfeProc holding note A followed by a bare note B, the first turn finds the envelope
    // open before A's end and cuts after "</nfeProc>". The second turn sees no envelope and cuts
    // right after B's "</NFe>", which is 6 characters long.
    while ((p = texto.indexOf("</NFe>")) >= 0) {
        // Each document ends right after its own closing tag: the authorised-note envelope that
        // opens before this note's end, or else the note itself.
        qsizetype fim = p + 6;
        for (const auto& [abre, fecha] : { std::pair { "<nfeProc", "</nfeProc>" }, { "<procNFe", "</procNFe>" } }) {
            const qsizetype a = texto.indexOf(abre);
            const qsizetype f = texto.indexOf(fecha, p);
            if (a >= 0 && a < p && f >= 0) {
                fim = f + qsizetype(qstrlen(fecha));
                break;
            }
        }
        const QByteArray documento = texto.left(fim);
        texto = texto.mid(fim).trimmed();

        FItens.push_back(std::make_unique<NotaFiscal>(FFscNFe));
        try {
            FItens.back()->LerXML(documento);
            if (AGerarNFe)
                FItens.back()->GerarXML();
        } catch (...) {
            // Takes out the half-read note, so the list holds complete ones.
            FItens.pop_back();
            throw;
        }
    }
    // Tells whether the list has notes, including those that were there before the call.
    return !FItens.empty();
}

bool TNotasFiscais::GravarXML(const QString& PathNomeArquivo)
{
    const QFileInfo info(PathNomeArquivo);
    const QString nome = PathNomeArquivo.isEmpty() ? QString() : info.fileName();
    // A path ending in "/" has an empty file name, so each note is then saved in that folder under
    // its own key.
    const QString pasta = PathNomeArquivo.contains(u'/') ? info.path() : QString();
    for (auto& n : FItens)
        if (!n->GravarXML(nome, pasta))
            return false;
    return true;
}

bool TNotasFiscais::GravarTXT(const QString& PathNomeArquivo)
{
    QByteArrayList linhas;
    for (auto& n : FItens) {
        const QByteArray txt = n->GerarTXT();
        for (const QByteArray& l : txt.split('\n')) {
            // Line ends are stripped here and written again as CRLF below, so the file is uniform
            // whatever the writer used.
            const QByteArray limpa = QByteArray(l).replace('\r', QByteArray());
            if (!limpa.trimmed().isEmpty())
                linhas << limpa;
        }
    }
    if (linhas.isEmpty())
        return false;
    // The header line carries the number of notes in the list, such as "NOTA FISCAL|3".
    linhas.prepend("NOTA FISCAL|" + QByteArray::number(Count()));
    const QString caminho = PathNomeArquivo.isEmpty()
        ? FFscNFe->Configuracoes()->Arquivos()->PathSalvar() + QStringLiteral("NFe.TXT")
        : PathNomeArquivo;
    QDir().mkpath(QFileInfo(caminho).path());
    QSaveFile f(caminho);
    const QByteArray dados = linhas.join("\r\n") + "\r\n";
    return f.open(QIODevice::WriteOnly) && f.write(dados) == dados.size() && f.commit();
}
