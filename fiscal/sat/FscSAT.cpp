/*
 * Drives a SAT fiscal device: it sends sales, cancellations and administrative commands through a
 * replaceable device class, interprets the answers, and keeps the resulting documents, files and
 * log. A command first describes itself in fsComandoLog, then IniciaComando checks the state and
 * draws a session number, the device class or an event handler supplies the answer, and
 * FinalizaComando decodes it into fsResposta. Answers that carry a document go on to
 * ReceberDocumento, which loads fsCFe or fsCFeCanc and may save the XML. A model must be chosen
 * and Inicializar called before a command can run; the model cannot change until DesInicializar.
 */
#include "fiscal/sat/FscSAT.h"

#include "fiscal/sat/FscSATExtratoClass.h"
#include "fiscal/xml/dfeAuxiliar.h"
#include "platform/mail/RUDaDozo.h"
#include "platform/sys/Clock.h"
#include "platform/sys/CodePage.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileDevice>
#include <QRegularExpression>

namespace {

const QString kFalhaAposEmitir = QStringLiteral("CF-e emitido; falha ao processar: ");
// A cancellation's answer tells of the cancellation: read as the sale's, the operator would take a
// cancelled sale for one just issued.
const QString kFalhaAposCancelar = QStringLiteral("CF-e de cancelamento emitido; falha ao processar: ");

// Both separators count on every platform, so SetNomeDLL recognises a folder written in either
// style.
bool EhSeparador(QChar c)
{
    return c == QLatin1Char('/') || c == QLatin1Char('\\');
}

// Argument bytes shown in a log line.
QString Texto(const QByteArray& bytes)
{
    return TextoComMarca(bytes);
}

// The network XML as logged: keys and passwords hidden.
QString MascararRede(QString xml)
{
    // The back-reference ties the closing tag to the opening one: <senha>abc</senha> is logged as
    // <senha>****</senha>. An empty element gets the asterisks too, since the content may have no
    // characters.
    static const QRegularExpression segredo(QStringLiteral("<(codigo|senha|proxy_senha)>[^<]*</\\1>"));
    return xml.replace(segredo, QStringLiteral("<\\1>****</\\1>"));
}

// An empty secret stays empty, so the log still shows that none was given; the fixed four
// asterisks also hide the length.
QString Mascarar(const QByteArray& segredo)
{
    return segredo.isEmpty() ? QString() : QStringLiteral("****");
}

} // namespace

// Starts with the plain device class, so fsSATClass points to an object even before SetModelo
// chooses a library. The objects created here belong to this component; the extract and the mail
// component are only referenced.
TFscSAT::TFscSAT(TComponent* AOwner)
    : TFscComponent(AOwner)
{
    fsConfig = new TFscSATConfig(this);
    fsConfigArquivos = new TFscSATConfigArquivos(this);
    fsRede = std::make_unique<dfeRede::TRede>();
    fsCFe = std::make_unique<dfeCFe::TCFe>();
    fsCFeCanc = std::make_unique<dfeCFeCanc::TCFeCanc>();
    fsSATClass = new TFscSATClass(this);
    fsPrefixoCFe = QStringLiteral("CFe");
}

TFscSAT::~TFscSAT()
{
    // The extract outlives this object, so its link back is cleared, but only if it still points
    // here: it may have been attached to another component since.
    if (fsExtrato && fsExtrato->FscSAT() == this)
        fsExtrato->SetFscSAT(nullptr);
    // The device class goes last: it releases the library.
    delete fsConfig;
    delete fsConfigArquivos;
    fsRede.reset();
    fsCFe.reset();
    fsCFeCanc.reset();
    delete fsSATClass;
}

// ---- Lifecycle and settings --------------------------------------------------------------

void TFscSAT::Inicializar()
{
    // A repeated call does nothing, so the library is not loaded twice.
    if (fsInicializado)
        return;
    if (fsModelo == satNenhum)
        throw EFscSATErro(FscSATMsg::ModeloNaoDefinido);
    // The flag is raised only after the device class has started. If that step throws, the
    // component stays uninitialised and the commands keep refusing to run.
    fsSATClass->Inicializar();
    // Seeds the generator that GerarnumeroSessao draws from, so that runs do not repeat one
    // sequence of session numbers.
    Randomize();
    DoLog(QStringLiteral("FscSAT.Inicializado"));
    fsInicializado = true;
    fsPrefixoCFe = QStringLiteral("CFe");
}

void TFscSAT::DesInicializar()
{
    if (!fsInicializado)
        return;
    // The device class stops first; if it throws, the component still counts as initialised and
    // the call can be repeated. Afterwards the status, the last answer and the network settings
    // are cleared, while the sale and cancellation documents stay loaded.
    fsSATClass->DesInicializar();
    DoLog(QStringLiteral("FscSAT.DesInicializado"));
    fsInicializado = false;
    fsStatus.Clear();
    fsResposta.Clear();
    fsRede->Clear();
}

void TFscSAT::SetInicializado(bool v)
{
    if (v)
        Inicializar();
    else
        DesInicializar();
}

// Changing the model replaces the device class object, so pointers to the old one become invalid.
// It is refused while initialised because the old object would still be in use by the running
// session.
void TFscSAT::SetModelo(TFscSATModelo v)
{
    if (v == fsModelo)
        return;
    if (fsInicializado)
        throw EFscSATErro(FscSATMsg::MudarModelo);
    delete fsSATClass;
    // Nulled between delete and new: if a constructor throws, the destructor deletes a null
    // pointer and not the freed object. fsModelo is set last for the same reason and then still
    // names the former model.
    fsSATClass = nullptr;
    switch (v) {
    case satDinamico_cdecl:
        fsSATClass = new TFscSATDinamico_cdecl(this);
        break;
    case satDinamico_stdcall:
        fsSATClass = new TFscSATDinamico_stdcall(this);
        break;
    // Any value other than the two dynamic ones, satNenhum included, gets the plain class.
    default:
        fsSATClass = new TFscSATClass(this);
        break;
    }
    fsModelo = v;
}

// Completes a partial library name: a blank text becomes the default library, and a text ending in
// a separator is taken as a folder and gets the default name appended, so "libs/" becomes "libs/"
// plus that name. Other text is kept, trimmed.
void TFscSAT::SetNomeDLL(const QString& v)
{
    if (v == fsNomeDLL)
        return;
    QString nome = v.trimmed();
    if (nome.isEmpty())
        nome = QString::fromLatin1(kFscSATBibliotecaPadrao);
    else if (EhSeparador(nome.back()))
        nome += QString::fromLatin1(kFscSATBibliotecaPadrao);
    fsNomeDLL = nome;
}

// The code is asked of the handler at each call and not stored in this object; without a handler
// it is empty.
QByteArray TFscSAT::codigoDeAtivacao() const
{
    QByteArray c;
    if (OnGetcodigoDeAtivacao)
        OnGetcodigoDeAtivacao(c);
    return c;
}

QByteArray TFscSAT::signAC() const
{
    QByteArray c;
    if (OnGetsignAC)
        OnGetsignAC(c);
    return c;
}

TFscSATExtratoClass* TFscSAT::Extrato() const
{
    return fsExtrato;
}

TRUDaDozo* TFscSAT::MAIL() const
{
    return FMAIL;
}

void TFscSAT::SetMAIL(TRUDaDozo* v)
{
    FMAIL = v;
}

// Keeps the two-way link between component and extract consistent. The new pointer is stored
// before either side is told, so if an extract's setter calls back here with the same value, the
// first test ends the recursion.
void TFscSAT::SetExtrato(TFscSATExtratoClass* v)
{
    if (v == fsExtrato)
        return;
    TFscSATExtratoClass* antigo = fsExtrato;
    fsExtrato = v;
    if (antigo && antigo->FscSAT() == this)
        antigo->SetFscSAT(nullptr);
    if (v && v->FscSAT() != this)
        v->SetFscSAT(this);
}

// The handler receives the drawn number and may replace it. What it leaves is the number that the
// log lines and file names of the command carry.
int TFscSAT::GerarnumeroSessao()
{
    int n = Random(999999);
    if (OnGetNumeroSessao)
        OnGetNumeroSessao(n);
    fsnumeroSessao = n;
    return n;
}

// The handler sees each line first and, by setting Tratado, keeps it out of the file. With no
// handler, or one that leaves Tratado false, the line is appended to fsArqLOG; an empty fsArqLOG
// means no file log.
void TFscSAT::DoLog(const QString& AString)
{
    bool Tratado = false;
    if (OnGravarLog)
        OnGravarLog(AString, Tratado);
    if (Tratado || fsArqLOG.isEmpty())
        return;
    // The line end is written out as CR LF because the file is not opened in text mode, which
    // leaves the bytes as given.
    const QString linha = Now().ToQDateTime().toString(QStringLiteral("dd/MM/yy HH:mm:ss:zzz")) + QStringLiteral(" - ")
        + AString + QStringLiteral("\r\n");
    // A log that cannot be written does not stop the command.
    QFile f(fsArqLOG);
    if (f.open(QIODevice::WriteOnly | QIODevice::Append))
        f.write(ToAnsi(linha));
}

// ---- Command frame -----------------------------------------------------------------------

void TFscSAT::VerificarInicializado() const
{
    if (!fsInicializado)
        throw EFscSATErro(FscSATMsg::NaoInicializado);
}

// Opens a command; the caller sets fsComandoLog beforehand so that the line logged here names it.
// The state check comes first, so a refused command draws no session number and leaves the
// previous answer's text in place.
void TFscSAT::IniciaComando()
{
    VerificarInicializado();
    GerarnumeroSessao();
    fsRespostaComando.clear();
    QString linha = QStringLiteral("NumeroSessao: ") + QString::number(fsnumeroSessao);
    if (!fsComandoLog.isEmpty())
        linha += QStringLiteral(" - Comando: ") + fsComandoLog;
    DoLog(linha);
}

// Turns device bytes into text using the code page of the settings. Codificar is its inverse: a
// handler's text answer is encoded with it and so passes through FinalizaComando exactly like the
// device's bytes.
QString TFscSAT::Decodificar(const QByteArray& bytes) const
{
    return CodePageToUnicode(bytes, CodePageDoNumero(fsConfig->PaginaDeCodigo()));
}

QByteArray TFscSAT::Codificar(const QString& texto) const
{
    return CodePageFromUnicode(texto, CodePageDoNumero(fsConfig->PaginaDeCodigo()));
}

// Closes a command: decodes the answer, parses it into fsResposta and logs it. Callers test
// fsResposta.codigoDeRetorno() only after this returns, since until then it still holds the
// previous command's code.
QString TFscSAT::FinalizaComando(const QByteArray& resposta)
{
    fsRespostaComando = Decodificar(resposta);
    // A copy is returned because the handler called below may run another command, which would
    // overwrite fsRespostaComando.
    const QString result = fsRespostaComando;
    fsComandoLog.clear();
    fsResposta.SetRetornoStr(fsRespostaComando);
    // The tax authority's message is passed on only when there is one: a code above zero or a
    // non-empty text.
    if (OnMensagemSEFAZ && (fsResposta.codigoSEFAZ() > 0 || !fsResposta.mensagemSEFAZ().isEmpty()))
        OnMensagemSEFAZ(fsResposta.codigoSEFAZ(), fsResposta.mensagemSEFAZ());
    QString linha = QStringLiteral("NumeroSessao: ") + QString::number(fsnumeroSessao);
    if (!fsRespostaComando.isEmpty())
        linha += QStringLiteral(" - Resposta:") + fsRespostaComando;
    DoLog(linha);
    return result;
}

// Returns the XML as UTF-8 with a declaration saying so, whatever encoding the caller used. Valid
// UTF-8 without a byte-order mark is kept byte for byte, apart from its declaration.
QByteArray TFscSAT::AjustarUTF8(const QByteArray& dados)
{
    // A byte-order mark goes; text that is not UTF-8 is 8-bit text in the system's code page.
    QByteArray texto = (dados.startsWith("\xEF\xBB\xBF") || !Utf8Valido(dados)) ? TextoComMarca(dados).toUtf8() : dados;
    // Only the start is searched, so the same words inside the document do not count. The usual
    // declaration has 38 characters and fits within the 50. One in another form, such as with
    // single quotes, is not matched and is simply replaced below.
    const bool declaraUtf8 = texto.left(50).toLower().contains("encoding=\"utf-8\"");
    if (declaraUtf8)
        return texto;
    // Another declaration would make two: the UTF-8 one replaces it.
    if (texto.startsWith("<?xml")) {
        const qsizetype fim = texto.indexOf("?>");
        if (fim >= 0)
            texto.remove(0, fim + 2);
    }
    return QByteArrayLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>") + texto;
}

// ---- Files ---------------------------------------------------------------------------------

QString TFscSAT::DataHoraArquivo() const
{
    // Fourteen digits, from year to second, so names sort by time; the session number added beside
    // them tells apart two files of the same second.
    return Now().ToQDateTime().toString(QStringLiteral("yyyyMMddHHmmss"));
}

// Six digits with leading zeros: session 1234 gives "001234". A longer number is cut to six
// characters.
QString TFscSAT::SessaoArquivo() const
{
    return QString::number(fsnumeroSessao).rightJustified(6, QLatin1Char('0'), true);
}

// Builds the full path and, as a side effect, creates the folder. A given NomeArquivo is used as
// it is, without the key check; an empty one is replaced by prefix and key. No separator is added
// between folder and name, so CalcPath has to end its result with one.
QString TFscSAT::NomeArquivoDocumento(const QString& Pasta, const QString& NomeArquivo, const QString& Sufixo,
    const QString& prefixo, const QString& id, const QString& cnpj, TDateTime data)
{
    QString nome = NomeArquivo;
    if (nome.isEmpty()) {
        // The key names the file: 44 digits, or nothing is written.
        if (id.size() != 44 || SomenteDigitos(id) != id)
            throw EFscSATErro(QStringLiteral("Chave de acesso inválida para nome de arquivo: \"%1\"").arg(id));
        nome = prefixo + id;
    }
    const QString pasta = fsConfigArquivos->CalcPath(Pasta, cnpj, data);
    if (!QDir().mkpath(pasta))
        throw EInOutError(QStringLiteral("Não foi possível criar a pasta %1").arg(pasta));
    return pasta + nome + Sufixo + QStringLiteral(".xml");
}

// Issuer and moment come from the sale held in fsCFe, so the document must be loaded before its
// file name is asked for.
QString TFscSAT::CalcCFeNomeArq(const QString& Pasta, const QString& NomeArquivo, const QString& Sufixo)
{
    return NomeArquivoDocumento(Pasta, NomeArquivo, Sufixo, fsConfigArquivos->PrefixoArqCFe(), fsCFe->infCFe.ID,
        fsCFe->Emit.CNPJ.trimmed(), fsCFe->ide.DataHora());
}

QString TFscSAT::CalcCFeCancNomeArq(const QString& Pasta, const QString& NomeArquivo, const QString& Sufixo)
{
    const dfeCFeCanc::TCFeCanc& c = *fsCFeCanc;
    // Until the device issues the cancellation it has no key of its own, and the cancelled sale's
    // key stands in. CFe2CFeCanc stores that one with the "CFe" prefix, 47 characters; stripping
    // non-digits leaves the 44 that the file name requires.
    const QString id = c.infCFe.ID.isEmpty() ? SomenteDigitos(c.infCFe.chCanc) : c.infCFe.ID;
    // The cancellation's own moment once the device issued it; before, the cancelled sale's.
    const TDateTime data = c.ide.DataHora().Value() != 0 ? c.ide.DataHora() : c.infCFe.DataHora();
    return NomeArquivoDocumento(
        Pasta, NomeArquivo, Sufixo, fsConfigArquivos->PrefixoArqCFeCanc(), id, c.Emit.CNPJ.trimmed(), data);
}

QString TFscSAT::NomeCancelamentoEnviado(const QString& chave)
{
    // Data given as bytes may name another sale than the documents held: the key sent names the
    // file, and the sale held lends its moment and issuer only when it is that sale.
    const QString digitos = SomenteDigitos(chave);
    // If neither document matches the key, the date stays 0 and the issuer empty, and the folder
    // is calculated from those. The held cancellation lends only the moment. A key without 44
    // digits is refused by NomeArquivoDocumento.
    TDateTime data = 0;
    QString cnpj;
    if (!digitos.isEmpty() && fsCFe->infCFe.ID == digitos) {
        data = fsCFe->ide.DataHora();
        cnpj = fsCFe->Emit.CNPJ.trimmed();
    } else if (!digitos.isEmpty() && SomenteDigitos(fsCFeCanc->infCFe.chCanc) == digitos) {
        data = fsCFeCanc->infCFe.DataHora();
    }
    return NomeArquivoDocumento(fsConfigArquivos->PastaEnvio(), QString(), QStringLiteral("-env"),
        fsConfigArquivos->PrefixoArqCFeCanc(), digitos, cnpj, data);
}

// The callers save before they hand the data to a handler or the device, so an error raised here
// stops the command with nothing issued.
void TFscSAT::GravarEnvio(const QString& arquivo, const QByteArray& dados, const QString& textoLog)
{
    QFile f(arquivo);
    // A short write or a failed flush counts as failure too: on a full disk the open alone may
    // succeed.
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(dados) != dados.size() || !f.flush())
        throw EInOutError(QStringLiteral("Não foi possível gravar o arquivo %1: %2").arg(arquivo, f.errorString()));
    DoLog(textoLog + arquivo);
}

// Takes the Base64 document from field entrada of the last answer, counted from 0, loads it into
// fsCFe or fsCFeCanc and saves it if asked.
void TFscSAT::ReceberDocumento(
    int entrada, bool cancelamento, bool salvar, const QString& pasta, const QString& sufixo, const QString& textoLog)
{
    // The device has issued the document: whatever fails here, the answer and the bytes stay, and
    // the caller learns that the document exists.
    fsXMLRecebido.clear();
    try {
        const QStringList& lst = fsResposta.RetornoLst();
        // Field 6 needs an answer of at least seven fields; a shorter one is reported instead of
        // being read past its end.
        if (lst.size() <= entrada)
            throw EFscSATErro(QStringLiteral("a resposta não traz o documento (campo %1)").arg(entrada));
        // Strict decoding: by default Qt skips invalid characters, which would turn a damaged
        // answer into a damaged document without notice.
        const auto decodificado = QByteArray::fromBase64Encoding(
            lst[entrada].trimmed().toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
        if (!decodificado)
            throw EFscSATErro(QStringLiteral("o campo %1 da resposta não é Base64 válido").arg(entrada));
        // Kept before parsing, so the bytes remain available in fsXMLRecebido even if the XML
        // cannot be read or saved.
        fsXMLRecebido = *decodificado;
        if (cancelamento)
            fsCFeCanc->SetXMLString(fsXMLRecebido);
        else
            fsCFe->SetXMLString(fsXMLRecebido);
        if (salvar) {
            // The name can only be worked out now, because key, issuer and moment come from the
            // document just loaded.
            const QString nome = cancelamento ? CalcCFeCancNomeArq(pasta, QString(), sufixo)
                                              : CalcCFeNomeArq(pasta, QString(), sufixo);
            if (cancelamento)
                fsCFeCanc->SaveToFile(nome);
            else
                fsCFe->SaveToFile(nome);
            DoLog(textoLog + nome);
        }
    } catch (const Exception& e) {
        // Both kinds of exception become EFscSATErro, so callers handle one type whichever step
        // failed, and the prefix tells them what was issued.
        throw EFscSATErro((cancelamento ? kFalhaAposCancelar : kFalhaAposEmitir) + e.Message());
    } catch (const std::exception& e) {
        throw EFscSATErro((cancelamento ? kFalhaAposCancelar : kFalhaAposEmitir) + QString::fromUtf8(e.what()));
    }
}

void TFscSAT::DecodificaRetorno6000()
{
    // Only code 6000 brings an issued sale. With any other code fsCFe keeps what it held, and the
    // caller judges the answer from the returned text.
    if (fsResposta.codigoDeRetorno() != 6000)
        return;
    ReceberDocumento(6, false, fsConfigArquivos->SalvarCFe(), fsConfigArquivos->PastaCFeVenda(), QString(),
        QStringLiteral("  Gravando XML Venda recebido: "));
}

void TFscSAT::DecodificaRetorno7000()
{
    if (fsResposta.codigoDeRetorno() != 7000)
        return;
    ReceberDocumento(6, true, fsConfigArquivos->SalvarCFeCanc(), fsConfigArquivos->PastaCFeCancelamento(), QString(),
        QStringLiteral("  Gravando XML Cancelamento recebido: "));
}

// ---- Documents ---------------------------------------------------------------------------

void TFscSAT::InicializaCFe(dfeCFe::TCFe* ACFe)
{
    // A null argument means the component's own sale. The document is emptied first, so items of
    // an earlier sale do not carry over, and then gets the issuer and software data from the
    // settings.
    dfeCFe::TCFe& c = ACFe ? *ACFe : *fsCFe;
    c.Clear();
    c.ide.CNPJ = fsConfig->ide_CNPJ();
    c.ide.tpAmb = fsConfig->ide_tpAmb();
    c.ide.numeroCaixa = fsConfig->ide_numeroCaixa();
    c.ide.signAC = Texto(signAC());
    c.ide.modelo = 59;
    c.Emit.CNPJ = fsConfig->emit_CNPJ();
    c.Emit.IE = fsConfig->emit_IE();
    c.Emit.IM = fsConfig->emit_IM();
    c.Emit.cRegTrib = fsConfig->emit_cRegTrib();
    c.Emit.cRegTribISSQN = fsConfig->emit_cRegTribISSQN();
    c.Emit.indRatISSQN = fsConfig->emit_indRatISSQN();
    c.infCFe.versaoDadosEnt = fsConfig->infCFe_versaoDadosEnt();
}

// Prepares the cancellation of the sale held in fsCFe, which must therefore already have its key.
// Clearing first also drops the key of an earlier cancellation, which would otherwise name the new
// one's file.
void TFscSAT::CFe2CFeCanc()
{
    dfeCFeCanc::TCFeCanc& canc = *fsCFeCanc;
    const dfeCFe::TCFe& cfe = *fsCFe;
    canc.Clear();
    canc.infCFe.versao = cfe.infCFe.versao;
    // The key is sent with its prefix, "CFe" followed by the 44 digits.
    canc.infCFe.chCanc = fsPrefixoCFe + cfe.infCFe.ID;
    canc.infCFe.SetdEmi(cfe.ide.dEmi());
    canc.infCFe.SethEmi(cfe.ide.hEmi());
    canc.ide.CNPJ = cfe.ide.CNPJ;
    canc.ide.signAC = cfe.ide.signAC;
    canc.ide.numeroCaixa = cfe.ide.numeroCaixa;
    canc.Dest.CNPJCPF = cfe.Dest.CNPJCPF;
}

// ---- Device commands -----------------------------------------------------------------------

QString TFscSAT::AssociarAssinatura(const QByteArray& CNPJvalue, const QByteArray& assinaturaCNPJs)
{
    // The CNPJ may come with punctuation; only its digits are sent. The signature is passed
    // unchanged.
    const QByteArray cnpj = SomenteDigitos(QString::fromLatin1(CNPJvalue)).toLatin1();
    fsComandoLog = QStringLiteral("AssociarAssinatura( ") + Texto(cnpj) + QStringLiteral(", ") + Texto(assinaturaCNPJs)
        + QStringLiteral(" )");
    IniciaComando();
    return FinalizaComando(fsSATClass->AssociarAssinatura(cnpj, assinaturaCNPJs));
}

QString TFscSAT::AtivarSAT(int subComando, const QByteArray& CNPJ, int cUF)
{
    const QByteArray cnpj = SomenteDigitos(QString::fromLatin1(CNPJ)).toLatin1();
    fsComandoLog = QStringLiteral("AtivarSAT( %1, %2, %3 )").arg(subComando).arg(Texto(cnpj)).arg(cUF);
    IniciaComando();
    return FinalizaComando(fsSATClass->AtivarSAT(subComando, cnpj, cUF));
}

QString TFscSAT::AtualizarSoftwareSAT()
{
    fsComandoLog = QStringLiteral("AtualizarSoftwareSAT");
    IniciaComando();
    return FinalizaComando(fsSATClass->AtualizarSoftwareSAT());
}

QString TFscSAT::BloquearSAT()
{
    fsComandoLog = QStringLiteral("BloquearSAT");
    IniciaComando();
    return FinalizaComando(fsSATClass->BloquearSAT());
}

// Cancels with the key and XML given by the caller. Empty key or data is refused before a session
// number is drawn or a file written.
QString TFscSAT::CancelarUltimaVenda(const QByteArray& chave, const QByteArray& dadosCancelamento)
{
    fsComandoLog = QStringLiteral("CancelarUltimaVenda( ") + Texto(chave) + QStringLiteral(", ")
        + Texto(dadosCancelamento) + QStringLiteral(" )");
    const QByteArray ch = chave.trimmed();
    if (ch.isEmpty())
        throw EFscSATErro(FscSATMsg::SemChave);
    QByteArray dados = dadosCancelamento.trimmed();
    if (dados.isEmpty())
        throw EFscSATErro(FscSATMsg::SemDadosCancelamento);
    dados = AjustarUTF8(dados);

    if (fsConfigArquivos->SalvarEnvio())
        GravarEnvio(NomeCancelamentoEnviado(QString::fromLatin1(ch)), dados,
            QStringLiteral("  Gravando XML Cancelamento enviado: "));

    IniciaComando();
    QString resposta;
    // A handler can answer in the device's place: the device class is called only if the answer is
    // still empty afterwards. The sale, the queries and the log extraction work the same way.
    if (OnCancelarUltimaVenda)
        OnCancelarUltimaVenda(QString::fromUtf8(dados), resposta);
    const QString r
        = FinalizaComando(resposta.isEmpty() ? fsSATClass->CancelarUltimaVenda(ch, dados) : Codificar(resposta));
    // Reads the code FinalizaComando has just parsed; on 7000 the issued cancellation replaces the
    // one prepared in fsCFeCanc.
    DecodificaRetorno7000();
    return r;
}

QString TFscSAT::CancelarUltimaVenda()
{
    VerificarInicializado(); // the documents stay as they are
    CFe2CFeCanc();
    const QByteArray dados = fsCFeCanc->GerarXML(true);
    // The key comes from the cancellation just built, so key and XML name the same sale.
    return CancelarUltimaVenda(fsCFeCanc->infCFe.chCanc.toUtf8(), dados);
}

QString TFscSAT::ComunicarCertificadoICPBRASIL(const QByteArray& certificado)
{
    fsComandoLog = QStringLiteral("ComunicarCertificadoICPBRASIL( ") + Texto(certificado) + QStringLiteral(" )");
    IniciaComando();
    return FinalizaComando(fsSATClass->ComunicarCertificadoICPBRASIL(certificado));
}

QString TFscSAT::ConfigurarInterfaceDeRede(const QByteArray& dadosConfiguracao)
{
    // Nothing changes in the settings of a device that cannot be reached.
    VerificarInicializado();
    // Given XML is also loaded into fsRede, so the settings held match those sent. Without any,
    // the settings held are sent.
    QByteArray dados = dadosConfiguracao;
    if (!dados.isEmpty())
        fsRede->SetXMLString(dados);
    else
        dados = fsRede->GetXMLString();
    fsComandoLog = QStringLiteral("ConfigurarInterfaceDeRede( ") + MascararRede(Texto(dados)) + QStringLiteral(" )");
    IniciaComando();
    return FinalizaComando(fsSATClass->ConfigurarInterfaceDeRede(dados));
}

QString TFscSAT::ConsultarNumeroSessao(int cNumeroDeSessao)
{
    fsComandoLog = QStringLiteral("ConsultarNumeroSessao( %1 )").arg(cNumeroDeSessao);
    IniciaComando();
    QString resposta;
    if (OnConsultarNumeroSessao)
        OnConsultarNumeroSessao(QString::number(cNumeroDeSessao), resposta);
    const QString r = FinalizaComando(
        resposta.isEmpty() ? fsSATClass->ConsultarNumeroSessao(cNumeroDeSessao) : Codificar(resposta));
    // The session asked about may have been a sale or a cancellation. The answer has a single
    // code, so at most one of the two calls acts.
    DecodificaRetorno6000();
    DecodificaRetorno7000();
    return r;
}

QString TFscSAT::ConsultarSAT()
{
    fsComandoLog = QStringLiteral("ConsultarSAT");
    IniciaComando();
    QString resposta;
    if (OnConsultarSAT)
        OnConsultarSAT(resposta);
    return FinalizaComando(resposta.isEmpty() ? fsSATClass->ConsultarSAT() : Codificar(resposta));
}

QString TFscSAT::ConsultarStatusOperacional()
{
    fsComandoLog = QStringLiteral("ConsultarStatusOperacional");
    IniciaComando();
    QString resposta;
    if (OnConsultaStatusOperacional)
        OnConsultaStatusOperacional(resposta);
    const QString r
        = FinalizaComando(resposta.isEmpty() ? fsSATClass->ConsultarStatusOperacional() : Codificar(resposta));
    // Only code 10000 carries the status. The network values reported are copied into fsRede, so a
    // later ConfigurarInterfaceDeRede without data starts from what the device uses.
    if (fsResposta.codigoDeRetorno() == 10000) {
        TFscSATStatusRede rede;
        fsStatus.LerResposta(fsResposta.RetornoLst(), rede);
        bool ok = false;
        fsRede->tipoLan = dfeRede::StrToTipoLan(ok, rede.tipoLan);
        fsRede->lanIP = rede.lanIP;
        fsRede->lanMask = rede.lanMask;
        fsRede->lanGW = rede.lanGW;
        fsRede->lanDNS1 = rede.lanDNS1;
        fsRede->lanDNS2 = rede.lanDNS2;
    }
    return r;
}

QString TFscSAT::DesbloquearSAT()
{
    fsComandoLog = QStringLiteral("DesbloquearSAT");
    IniciaComando();
    return FinalizaComando(fsSATClass->DesbloquearSAT());
}

QString TFscSAT::EnviarDadosVenda(const QByteArray& dadosVenda)
{
    QByteArray dados = dadosVenda.trimmed();
    fsComandoLog = QStringLiteral("EnviarDadosVenda( ") + Texto(dados) + QStringLiteral(" )");
    if (dados.isEmpty())
        throw EFscSATErro(FscSATMsg::SemDadosVenda);
    dados = AjustarUTF8(dados);
    // Must come before the file is saved, because the name contains this command's session number:
    // session 1234 ends the name in "-001234-env.xml".
    IniciaComando();
    // The name is given explicitly because a sale has no key until the device issues it, and a
    // name built from the key would be refused.
    if (fsConfigArquivos->SalvarEnvio())
        GravarEnvio(CalcCFeNomeArq(fsConfigArquivos->PastaEnvio(),
                        fsConfigArquivos->PrefixoArqCFe() + DataHoraArquivo() + QLatin1Char('-') + SessaoArquivo(),
                        QStringLiteral("-env")),
            dados, QStringLiteral("  Gravando XML Venda enviado: "));
    QString resposta;
    if (OnEnviarDadosVenda)
        OnEnviarDadosVenda(QString::fromUtf8(dados), resposta);
    const QString r = FinalizaComando(resposta.isEmpty() ? fsSATClass->EnviarDadosVenda(dados) : Codificar(resposta));
    DecodificaRetorno6000();
    return r;
}

QString TFscSAT::EnviarDadosVenda()
{
    VerificarInicializado(); // the document stays as it is
    return EnviarDadosVenda(fsCFe->GerarXML(true));
}

void TFscSAT::ExtrairLogs(QIODevice& AStream)
{
    fsComandoLog = QStringLiteral("ExtrairLogs");
    IniciaComando();
    QString resposta;
    if (OnExtrairLogs)
        OnExtrairLogs(resposta);
    FinalizaComando(resposta.isEmpty() ? fsSATClass->ExtrairLogs() : Codificar(resposta));
    // The log is in field 5 of answer 15000. Any other answer leaves the stream untouched and
    // raises nothing.
    if (fsResposta.RetornoLst().size() <= 5 || fsResposta.codigoDeRetorno() != 15000)
        return;
    const auto log = QByteArray::fromBase64Encoding(
        fsResposta.RetornoLst()[5].trimmed().toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!log)
        throw EFscSATErro(QStringLiteral("O log do SAT não veio em Base64 válido"));
    // The log has been decoded by now, so a bad answer does not cost the old content. Buffers and
    // files are emptied first, or the tail of a longer former log would remain; other devices are
    // written at their current position.
    if (auto* b = qobject_cast<QBuffer*>(&AStream)) {
        b->buffer().clear();
        b->seek(0);
    } else if (auto* f = qobject_cast<QFileDevice*>(&AStream)) {
        f->resize(0);
        f->seek(0);
    }
    AStream.write(*log);
}

void TFscSAT::ExtrairLogs(QStringList& AStringList)
{
    QBuffer buffer;
    buffer.open(QIODevice::ReadWrite);
    ExtrairLogs(buffer);
    QString texto = Decodificar(buffer.data());
    texto.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    QStringList linhas = texto.split(QLatin1Char('\n'));
    // The final line break leaves an empty last element: "a\r\nb\r\n" splits into "a", "b" and "",
    // and the last is dropped. An empty log thus gives an empty list.
    if (!linhas.isEmpty() && linhas.last().isEmpty())
        linhas.removeLast();
    AStringList = linhas;
}

void TFscSAT::ExtrairLogs(const QString& NomeArquivo)
{
    // Checked before the device is contacted, so a missing name costs no extraction.
    if (NomeArquivo.trimmed().isEmpty())
        throw EFscSATErro(FscSATMsg::SemNomeLog);
    QStringList linhas;
    ExtrairLogs(linhas);
    QFile f(NomeArquivo);
    QByteArray dados;
    for (const QString& l : linhas)
        dados += Codificar(l) + "\r\n";
    // Opened only after the extraction has returned, so an exception there leaves an existing file
    // as it was. An answer without logs produces an empty file.
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(dados) != dados.size())
        throw EInOutError(QStringLiteral("Não foi possível gravar o arquivo %1: %2").arg(NomeArquivo, f.errorString()));
}

QString TFscSAT::TesteFimAFim(const QByteArray& dadosVenda)
{
    fsComandoLog = QStringLiteral("TesteFimAFim(") + Texto(dadosVenda) + QStringLiteral(" )");
    const QByteArray dados = AjustarUTF8(dadosVenda);
    IniciaComando();
    if (fsConfigArquivos->SalvarEnvio())
        GravarEnvio(CalcCFeNomeArq(fsConfigArquivos->PastaEnvio(),
                        fsConfigArquivos->PrefixoArqCFe() + DataHoraArquivo() + QLatin1Char('-') + SessaoArquivo(),
                        QStringLiteral("-teste-env")),
            dados, QStringLiteral("  Gravando XML TesteFimAFim enviado: "));
    const QString r = FinalizaComando(fsSATClass->TesteFimAFim(dados));
    // The test's document is in field 5, not 6 as for a real sale. It is loaded into fsCFe,
    // replacing the sale held there, and the "-teste" suffix keeps its file apart from that of an
    // issued sale.
    if (fsResposta.codigoDeRetorno() == 9000)
        ReceberDocumento(5, false, fsConfigArquivos->SalvarCFe(), fsConfigArquivos->PastaCFeVenda(),
            QStringLiteral("-teste"), QStringLiteral("  Gravando XML TesteFimAFim recebido: "));
    return r;
}

QString TFscSAT::TrocarCodigoDeAtivacao(
    const QByteArray& codigoDeAtivacaoOuEmergencia, int opcao, const QByteArray& novoCodigo)
{
    // The codes never reach the log in clear.
    fsComandoLog = QStringLiteral("TrocarCodigoDeAtivacao(") + Mascarar(codigoDeAtivacaoOuEmergencia)
        + QStringLiteral(", %1, ").arg(opcao) + Mascarar(novoCodigo) + QStringLiteral(" )");
    IniciaComando();
    return FinalizaComando(fsSATClass->TrocarCodigoDeAtivacao(codigoDeAtivacaoOuEmergencia, opcao, novoCodigo));
}

// ---- Output --------------------------------------------------------------------------------

void TFscSAT::VerificarExtrato(bool cancelamento) const
{
    if (!fsExtrato)
        throw EFscSATErro(FscSATMsg::SemExtrato);
    if (!cancelamento && fsCFe->infCFe.ID.isEmpty())
        throw EFscSATErro(FscSATMsg::SemCFe);
    // Either key is enough: that of the issued cancellation or that of the sale held.
    if (cancelamento && fsCFeCanc->infCFe.ID.isEmpty() && fsCFe->infCFe.ID.isEmpty())
        throw EFscSATErro(FscSATMsg::SemCFeCanc);
}

void TFscSAT::ImprimirExtrato()
{
    VerificarExtrato(false);
    fsExtrato->ImprimirExtrato();
}

void TFscSAT::ImprimirExtratoResumido()
{
    VerificarExtrato(false);
    fsExtrato->ImprimirExtratoResumido();
}

void TFscSAT::ImprimirExtratoCancelamento()
{
    VerificarExtrato(true);
    fsExtrato->ImprimirExtratoCancelamento();
}

void TFscSAT::EnviarEmail(const QString& sPara, const QString& sAssunto, const QString& NomeArq,
    const QStringList* sMensagem, const QStringList* sCC, const QStringList* Anexos, QIODevice* StreamCFe)
{
    // The mail component belongs to the caller and must be set through SetMAIL first; Preparar
    // fills the message before Send transmits it.
    if (!FMAIL)
        throw EFscSATErro(FscSATMsg::SemMail);
    FMAIL->Preparar(sPara, sAssunto, sMensagem, sCC, Anexos, StreamCFe, NomeArq);
    FMAIL->Send();
}

void TFscSAT::EnviarEmail(const QString& sPara, const QString& sAssunto, const QStringList* sMensagem,
    const QStringList* sCC, const QStringList* Anexos)
{
    // A CF-e without a key was never issued: there is nothing to send.
    if (fsCFe->infCFe.ID.isEmpty())
        throw EFscSATErro(FscSATMsg::SemCFe);
    // The XML kept with the CF-e (the device's bytes), else the full document written now.
    QByteArray xml = fsCFe->AsXMLString();
    // The buffer reads xml in place and both are local, so the mail component must be done with
    // the stream when EnviarEmail returns.
    QBuffer stream(&xml);
    stream.open(QIODevice::ReadOnly);
    // A null list becomes an empty one, so the call below always passes a valid pointer.
    const QStringList anexos = Anexos ? *Anexos : QStringList();
    EnviarEmail(sPara, sAssunto, QStringLiteral("AD") + fsCFe->infCFe.ID + QStringLiteral(".xml"), sMensagem, sCC,
        &anexos, &stream);
}
