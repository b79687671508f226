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
#include <QStringDecoder>

namespace {

const QString kFalhaAposEmitir = QStringLiteral("CF-e emitido; falha ao processar: ");

bool EhSeparador(QChar c)
{
    return c == QLatin1Char('/') || c == QLatin1Char('\\');
}

bool Utf8Valido(const QByteArray& bytes)
{
    QStringDecoder dec(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString s = dec(bytes);
    Q_UNUSED(s);
    return !dec.hasError();
}

// Argument bytes shown in a log line.
QString Texto(const QByteArray& bytes)
{
    return Utf8Valido(bytes) ? QString::fromUtf8(bytes) : FromAnsi(bytes);
}

// The network XML as logged: keys and passwords hidden.
QString MascararRede(QString xml)
{
    static const QRegularExpression segredo(QStringLiteral("<(codigo|senha|proxy_senha)>[^<]*</\\1>"));
    return xml.replace(segredo, QStringLiteral("<\\1>****</\\1>"));
}

QString Mascarar(const QByteArray& segredo)
{
    return segredo.isEmpty() ? QString() : QStringLiteral("****");
}

// Recipients split on ";" (or "," when there is none); quotes group a part with the separator.
QStringList DividirDestinatarios(const QString& s)
{
    const QChar sep = s.contains(QLatin1Char(';')) ? QLatin1Char(';') : QLatin1Char(',');
    QStringList partes;
    qsizetype i = 0;
    const qsizetype n = s.size();
    while (i < n) {
        while (i < n && s[i] == QLatin1Char(' '))
            ++i;
        QString parte;
        if (i < n && s[i] == QLatin1Char('"')) {
            ++i;
            while (i < n) {
                if (s[i] == QLatin1Char('"')) {
                    if (i + 1 < n && s[i + 1] == QLatin1Char('"')) {
                        parte += QLatin1Char('"');
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                parte += s[i++];
            }
            while (i < n && s[i] != sep)
                parte += s[i++];
        } else {
            while (i < n && s[i] != sep)
                parte += s[i++];
        }
        ++i; // the separator
        if (!parte.trimmed().isEmpty())
            partes.append(parte.trimmed());
    }
    return partes;
}

} // namespace

TFscSAT::TFscSAT(TComponent* AOwner)
    : TFscComponent(AOwner)
{
    fsConfig = new TFscSATConfig(this);
    fsConfigArquivos = new TFscSATConfigArquivos(this);
    fsSATClass = new TFscSATClass(this);
    fsPrefixoCFe = QStringLiteral("CFe");
}

TFscSAT::~TFscSAT()
{
    if (fsExtrato && fsExtrato->FscSAT() == this)
        fsExtrato->SetFscSAT(nullptr);
    // The device class goes last: it releases the library.
    delete fsConfig;
    delete fsConfigArquivos;
    delete fsSATClass;
}

// ---- Lifecycle and settings --------------------------------------------------------------

void TFscSAT::Inicializar()
{
    if (fsInicializado)
        return;
    if (fsModelo == satNenhum)
        throw EFscSATErro(FscSATMsg::ModeloNaoDefinido);
    fsSATClass->Inicializar();
    Randomize();
    DoLog(QStringLiteral("FscSAT.Inicializado"));
    fsInicializado = true;
    fsPrefixoCFe = QStringLiteral("CFe");
}

void TFscSAT::DesInicializar()
{
    if (!fsInicializado)
        return;
    fsSATClass->DesInicializar();
    DoLog(QStringLiteral("FscSAT.DesInicializado"));
    fsInicializado = false;
    fsStatus.Clear();
    fsResposta.Clear();
    fsRedeStatus = TFscSATStatusRede();
}

void TFscSAT::SetInicializado(bool v)
{
    if (v)
        Inicializar();
    else
        DesInicializar();
}

void TFscSAT::SetModelo(TFscSATModelo v)
{
    if (v == fsModelo)
        return;
    if (fsInicializado)
        throw EFscSATErro(FscSATMsg::MudarModelo);
    delete fsSATClass;
    fsSATClass = nullptr;
    switch (v) {
    case satDinamico_cdecl:
        fsSATClass = new TFscSATDinamico_cdecl(this);
        break;
    case satDinamico_stdcall:
        fsSATClass = new TFscSATDinamico_stdcall(this);
        break;
    default:
        fsSATClass = new TFscSATClass(this);
        break;
    }
    fsModelo = v;
}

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

int TFscSAT::GerarnumeroSessao()
{
    int n = Random(999999);
    if (OnGetNumeroSessao)
        OnGetNumeroSessao(n);
    fsnumeroSessao = n;
    return n;
}

void TFscSAT::DoLog(const QString& AString)
{
    bool Tratado = false;
    if (OnGravarLog)
        OnGravarLog(AString, Tratado);
    if (Tratado || fsArqLOG.isEmpty())
        return;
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

QString TFscSAT::Decodificar(const QByteArray& bytes) const
{
    switch (fsConfig->PaginaDeCodigo()) {
    case 65001:
        return QString::fromUtf8(bytes);
    case 850:
        return CodePageToUnicode(bytes, TCodePage::cp850);
    case 437:
        return CodePageToUnicode(bytes, TCodePage::cp437);
    case 852:
        return CodePageToUnicode(bytes, TCodePage::cp852);
    case 860:
        return CodePageToUnicode(bytes, TCodePage::cp860);
    default:
        return FromAnsi(bytes);
    }
}

QByteArray TFscSAT::Codificar(const QString& texto) const
{
    switch (fsConfig->PaginaDeCodigo()) {
    case 65001:
        return texto.toUtf8();
    case 850:
        return CodePageFromUnicode(texto, TCodePage::cp850);
    case 437:
        return CodePageFromUnicode(texto, TCodePage::cp437);
    case 852:
        return CodePageFromUnicode(texto, TCodePage::cp852);
    case 860:
        return CodePageFromUnicode(texto, TCodePage::cp860);
    default:
        return ToAnsi(texto);
    }
}

QString TFscSAT::FinalizaComando(const QByteArray& resposta)
{
    fsRespostaComando = Decodificar(resposta);
    const QString result = fsRespostaComando;
    fsComandoLog.clear();
    fsResposta.SetRetornoStr(fsRespostaComando);
    if (OnMensagemSEFAZ && (fsResposta.codigoSEFAZ() > 0 || !fsResposta.mensagemSEFAZ().isEmpty()))
        OnMensagemSEFAZ(fsResposta.codigoSEFAZ(), fsResposta.mensagemSEFAZ());
    QString linha = QStringLiteral("NumeroSessao: ") + QString::number(fsnumeroSessao);
    if (!fsRespostaComando.isEmpty())
        linha += QStringLiteral(" - Resposta:") + fsRespostaComando;
    DoLog(linha);
    return result;
}

QByteArray TFscSAT::AjustarUTF8(const QByteArray& dados)
{
    QByteArray texto = dados;
    if (texto.startsWith("\xEF\xBB\xBF"))
        texto.remove(0, 3);
    const bool declaraUtf8 = texto.left(50).toLower().contains("encoding=\"utf-8\"");
    const bool valido = Utf8Valido(texto);
    if (declaraUtf8 && valido)
        return texto;
    // Text that is not UTF-8 is 8-bit text in the system's code page.
    if (!valido)
        texto = FromAnsi(texto).toUtf8();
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
    return Now().ToQDateTime().toString(QStringLiteral("yyyyMMddHHmmss"));
}

QString TFscSAT::SessaoArquivo() const
{
    return QString::number(fsnumeroSessao).rightJustified(6, QLatin1Char('0'), true);
}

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

QString TFscSAT::CalcCFeNomeArq(const QString& Pasta, const QString& NomeArquivo, const QString& Sufixo)
{
    return NomeArquivoDocumento(Pasta, NomeArquivo, Sufixo, fsConfigArquivos->PrefixoArqCFe(), fsCFeRecebido.ID(),
        fsCFeRecebido.emitCNPJ(), fsCFeRecebido.DataEmissao());
}

QString TFscSAT::CalcCFeCancNomeArq(const QString& Pasta, const QString& NomeArquivo, const QString& Sufixo)
{
    const TFscSATXMLRecebido& c = fsCFeCancRecebido;
    QString id = c.ID();
    if (id.isEmpty())
        id = SomenteDigitos(c.chCanc().isEmpty() ? fsChCancEnvio : c.chCanc());
    const TDateTime data = c.XMLOriginal().isEmpty() ? fsDataCancEnvio : c.DataEmissao();
    return NomeArquivoDocumento(
        Pasta, NomeArquivo, Sufixo, fsConfigArquivos->PrefixoArqCFeCanc(), id, c.emitCNPJ(), data);
}

void TFscSAT::GravarEnvio(const QString& arquivo, const QByteArray& dados, const QString& textoLog)
{
    QFile f(arquivo);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(dados) != dados.size() || !f.flush())
        throw EInOutError(QStringLiteral("Não foi possível gravar o arquivo %1: %2").arg(arquivo, f.errorString()));
    DoLog(textoLog + arquivo);
}

void TFscSAT::ReceberDocumento(int entrada, TFscSATXMLRecebido& doc, bool salvar, const QString& pasta,
    const QString& sufixo, bool cancelamento, const QString& textoLog)
{
    // The device has issued the document: whatever fails here, the answer and the bytes stay, and
    // the caller learns that the document exists.
    try {
        const QStringList& lst = fsResposta.RetornoLst();
        if (lst.size() <= entrada)
            throw EFscSATErro(QStringLiteral("a resposta não traz o documento (campo %1)").arg(entrada));
        const auto decodificado = QByteArray::fromBase64Encoding(
            lst[entrada].trimmed().toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
        if (!decodificado)
            throw EFscSATErro(QStringLiteral("o campo %1 da resposta não é Base64 válido").arg(entrada));
        doc.SetXMLString(*decodificado);
        if (salvar) {
            const QString nome = cancelamento ? CalcCFeCancNomeArq(pasta, QString(), sufixo)
                                              : CalcCFeNomeArq(pasta, QString(), sufixo);
            doc.SaveToFile(nome);
            DoLog(textoLog + nome);
        }
    } catch (const Exception& e) {
        throw EFscSATErro(kFalhaAposEmitir + e.Message());
    }
}

void TFscSAT::DecodificaRetorno6000()
{
    if (fsResposta.codigoDeRetorno() != 6000)
        return;
    ReceberDocumento(6, fsCFeRecebido, fsConfigArquivos->SalvarCFe(), fsConfigArquivos->PastaCFeVenda(), QString(),
        false, QStringLiteral("  Gravando XML Venda recebido: "));
}

void TFscSAT::DecodificaRetorno7000()
{
    if (fsResposta.codigoDeRetorno() != 7000)
        return;
    ReceberDocumento(6, fsCFeCancRecebido, fsConfigArquivos->SalvarCFeCanc(), fsConfigArquivos->PastaCFeCancelamento(),
        QString(), true, QStringLiteral("  Gravando XML Cancelamento recebido: "));
}

// ---- Device commands -----------------------------------------------------------------------

QString TFscSAT::AssociarAssinatura(const QByteArray& CNPJvalue, const QByteArray& assinaturaCNPJs)
{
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

    // The cancellation being sent names the sale by its key; its moment is the sale's.
    fsCFeCancRecebido.Clear();
    fsChCancEnvio = QString::fromLatin1(ch);
    fsDataCancEnvio = SomenteDigitos(fsChCancEnvio) == fsCFeRecebido.ID() ? fsCFeRecebido.DataEmissao() : TDateTime(0);
    if (fsConfigArquivos->SalvarEnvio())
        GravarEnvio(CalcCFeCancNomeArq(fsConfigArquivos->PastaEnvio(), QString(), QStringLiteral("-env")), dados,
            QStringLiteral("  Gravando XML Cancelamento enviado: "));

    IniciaComando();
    QString resposta;
    if (OnCancelarUltimaVenda)
        OnCancelarUltimaVenda(QString::fromUtf8(dados), resposta);
    const QString r
        = FinalizaComando(resposta.isEmpty() ? fsSATClass->CancelarUltimaVenda(ch, dados) : Codificar(resposta));
    DecodificaRetorno7000();
    return r;
}

QString TFscSAT::ComunicarCertificadoICPBRASIL(const QByteArray& certificado)
{
    fsComandoLog = QStringLiteral("ComunicarCertificadoICPBRASIL( ") + Texto(certificado) + QStringLiteral(" )");
    IniciaComando();
    return FinalizaComando(fsSATClass->ComunicarCertificadoICPBRASIL(certificado));
}

QString TFscSAT::ConfigurarInterfaceDeRede(const QByteArray& dadosConfiguracao)
{
    // The network settings object reads given data and writes it when none is given; until it is
    // in, the data goes as given.
    const QByteArray dados = dadosConfiguracao;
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
    if (fsResposta.codigoDeRetorno() == 10000)
        fsStatus.LerResposta(fsResposta.RetornoLst(), fsRedeStatus);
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
    IniciaComando();
    // The CF-e being sent has no key until the device issues it.
    fsCFeRecebido.Clear();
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

void TFscSAT::ExtrairLogs(QIODevice& AStream)
{
    fsComandoLog = QStringLiteral("ExtrairLogs");
    IniciaComando();
    QString resposta;
    if (OnExtrairLogs)
        OnExtrairLogs(resposta);
    FinalizaComando(resposta.isEmpty() ? fsSATClass->ExtrairLogs() : Codificar(resposta));
    if (fsResposta.RetornoLst().size() <= 5 || fsResposta.codigoDeRetorno() != 15000)
        return;
    const auto log = QByteArray::fromBase64Encoding(
        fsResposta.RetornoLst()[5].trimmed().toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!log)
        throw EFscSATErro(QStringLiteral("O log do SAT não veio em Base64 válido"));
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
    if (!linhas.isEmpty() && linhas.last().isEmpty())
        linhas.removeLast();
    AStringList = linhas;
}

void TFscSAT::ExtrairLogs(const QString& NomeArquivo)
{
    if (NomeArquivo.trimmed().isEmpty())
        throw EFscSATErro(FscSATMsg::SemNomeLog);
    QStringList linhas;
    ExtrairLogs(linhas);
    QFile f(NomeArquivo);
    QByteArray dados;
    for (const QString& l : linhas)
        dados += Codificar(l) + "\r\n";
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(dados) != dados.size())
        throw EInOutError(QStringLiteral("Não foi possível gravar o arquivo %1: %2").arg(NomeArquivo, f.errorString()));
}

QString TFscSAT::TesteFimAFim(const QByteArray& dadosVenda)
{
    fsComandoLog = QStringLiteral("TesteFimAFim(") + Texto(dadosVenda) + QStringLiteral(" )");
    const QByteArray dados = AjustarUTF8(dadosVenda);
    IniciaComando();
    fsCFeRecebido.Clear();
    if (fsConfigArquivos->SalvarEnvio())
        GravarEnvio(CalcCFeNomeArq(fsConfigArquivos->PastaEnvio(),
                        fsConfigArquivos->PrefixoArqCFe() + DataHoraArquivo() + QLatin1Char('-') + SessaoArquivo(),
                        QStringLiteral("-teste-env")),
            dados, QStringLiteral("  Gravando XML TesteFimAFim enviado: "));
    const QString r = FinalizaComando(fsSATClass->TesteFimAFim(dados));
    if (fsResposta.codigoDeRetorno() == 9000)
        ReceberDocumento(5, fsCFeRecebido, fsConfigArquivos->SalvarCFe(), fsConfigArquivos->PastaCFeVenda(),
            QStringLiteral("-teste"), false, QStringLiteral("  Gravando XML TesteFimAFim recebido: "));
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
    if (!cancelamento && fsCFeRecebido.ID().isEmpty())
        throw EFscSATErro(FscSATMsg::SemCFe);
    if (cancelamento && fsCFeCancRecebido.ID().isEmpty() && fsCFeRecebido.ID().isEmpty())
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
    if (!FMAIL)
        throw EFscSATErro(FscSATMsg::SemMail);
    FMAIL->Clear();
    for (const QString& p : DividirDestinatarios(sPara))
        FMAIL->AddAddress(p, QString());
    FMAIL->Subject = sAssunto;
    if (sMensagem) {
        const QString corpo = sMensagem->join(QStringLiteral("\r\n"));
        FMAIL->Body = corpo;
        static const QRegularExpression tag(QStringLiteral("<[^>]*>"));
        FMAIL->AltBody = QString(corpo).remove(tag);
    }
    if (StreamCFe) {
        if (!StreamCFe->isOpen())
            StreamCFe->open(QIODevice::ReadOnly);
        StreamCFe->seek(0);
        FMAIL->AddAttachment(StreamCFe->readAll(), NomeArq);
    }
    if (Anexos)
        for (const QString& a : *Anexos)
            FMAIL->AddAttachmentFile(a);
    if (sCC)
        for (const QString& c : *sCC)
            FMAIL->AddCC(c, QString());
    FMAIL->Send();
}

void TFscSAT::EnviarEmail(const QString& sPara, const QString& sAssunto, const QStringList* sMensagem,
    const QStringList* sCC, const QStringList* Anexos)
{
    // The CF-e as the device issued it; the model writes it when there is none (once the model is in).
    if (fsCFeRecebido.XMLOriginal().isEmpty())
        throw EFscSATErro(FscSATMsg::SemCFe);
    QByteArray xml = fsCFeRecebido.XMLOriginal();
    QBuffer stream(&xml);
    stream.open(QIODevice::ReadOnly);
    const QStringList anexos = Anexos ? *Anexos : QStringList();
    EnviarEmail(sPara, sAssunto, QStringLiteral("AD") + fsCFeRecebido.ID() + QStringLiteral(".xml"), sMensagem, sCC,
        &anexos, &stream);
}
