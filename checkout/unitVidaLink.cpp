/*
 * Trades numbered fixed-width text files with the VidaLink client: a request goes into one folder
 * and its answer is polled for in another, with sleeps that block the caller. VerificaAutorizacao
 * runs the longer path: old answers deleted, an activity test, then a consultation under the same
 * sequence number, whose answer fills Solicitacao. ConfirmaVenda needs that list already filled
 * and reports it under a fixed number. Sequence, message and waiting flag are file-wide variables,
 * so one exchange must end before another starts. The free reader functions only turn bytes into
 * fields and touch none of that state.
 */
#include "checkout/unitVidaLink.h"

#include "core/uDmAuxiliar.h"
#include "core/uFuncoesPAFECF.h"
#include "core/uLibrary.h"
#include "platform/sys/Clock.h"
#include "platform/sys/CodePage.h"
#include "platform/sys/Exceptions.h"
#include "platform/sys/ProgramFolder.h"
#include "platform/ui/Dialogs.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <cmath>

QString gSequenciaVidaLink;
QString gAutorizacaoVidaLink;
QString gMensagemVidaLink;
// LeArquivoResposta reports two things: its result and, through this flag, whether the wait is
// over. False with the flag still true means look again; false with it cleared means refused.
bool gAguardaRespostaVidaLink = false;

namespace vidalinkarquivos {

const char* const kTesteAtividade = "TesteDeAtividade.txt";
const char* const kConsulta = "Consulta.txt";
const char* const kVenda = "Venda.txt";

QString Maiusculas(const QString& t)
{
    return t.toUpper();
}

QByteArray LeTudo(const QString& caminho, bool& abriu)
{
    QFile f(caminho);
    abriu = f.open(QIODevice::ReadOnly);
    return abriu ? f.readAll() : QByteArray();
}

// Whole lines only: a line still being written has no LF yet.
int LinhasCompletas(const QByteArray& conteudo)
{
    return int(conteudo.count('\n'));
}

} // namespace vidalinkarquivos

QList<QByteArray> LinhasVidaLink(const QByteArray& Conteudo)
{
    // Text ending in LF splits into one empty piece too many, which is dropped. Empty content
    // gives an empty list, so callers take lines with value(), which yields an empty array past
    // the end.
    QList<QByteArray> linhas = Conteudo.split('\n');
    if (!linhas.isEmpty() && linhas.last().isEmpty())
        linhas.removeLast();
    for (QByteArray& l : linhas)
        if (l.endsWith('\r'))
            l.chop(1);
    return linhas;
}

QString CampoVidaLink(const QByteArray& Linha, int De, int Ate)
{
    // A field that starts past the end of a short line is empty; one that is cut off keeps what is
    // there: of a 10-byte line, 9..48 gives fim 10 and the last 2 bytes. The cut comes before
    // FromAnsi, so positions stay bytes.
    if (De < 1 || Ate < De || De > Linha.size())
        return QString();
    const qsizetype fim = std::min<qsizetype>(Ate, Linha.size());
    return FromAnsi(Linha.mid(De - 1, fim - De + 1));
}

Currency StrToValor(const QString& Texto)
{
    bool ok = false;
    const qlonglong centavos = Texto.trimmed().toLongLong(&ok);
    // Beyond what Currency holds it is no amount either.
    if (!ok || centavos > 9'000'000'000'000LL || centavos < -9'000'000'000'000LL)
        return Currency();
    // Raw units are ten-thousandths: "0001234" is 1234 cents, raw 123400, or 12.34. The range
    // check above also keeps this product within 64 bits.
    return Currency::FromRaw(centavos * 100);
}

namespace vidalinkarquivos {

double Percentual(const QString& t)
{
    // Percentages carry two implied decimals like money, so "01550" gives 15.5.
    return StrToValor(t).ToDouble();
}

double Inteiro(const QString& t)
{
    bool ok = false;
    const int v = t.trimmed().toInt(&ok);
    return ok ? v : 0;
}

} // namespace vidalinkarquivos

TCabecalhoVidaLink LeCabecalhoVidaLink(const QByteArray& Linha)
{
    // A line too short for the code leaves Codigo empty, which the callers treat as a refusal
    // since it is not "OK".
    TCabecalhoVidaLink c;
    c.Sequencia = CampoVidaLink(Linha, 1, 4);
    c.Funcao = CampoVidaLink(Linha, 5, 6);
    c.Codigo = CampoVidaLink(Linha, 7, 8);
    c.Mensagem = CampoVidaLink(Linha, 9, 48);
    return c;
}

void CarregaConsultaVidaLink(const QByteArray& Conteudo, TSolicitacao& s)
{
    using namespace vidalinkarquivos;
    const QList<QByteArray> linhas = LinhasVidaLink(Conteudo);
    const QByteArray primeira = linhas.value(0);
    const TCabecalhoVidaLink c = LeCabecalhoVidaLink(primeira);
    s.Limpa();
    s.Sequencia = c.Sequencia;
    s.Id_Funcao = c.Funcao;
    s.Cod_Rdsposta = c.Codigo;
    s.Mensagem = c.Mensagem;
    s.Autorizacao = CampoVidaLink(primeira, 49, 60);
    s.CNPJ = CampoVidaLink(primeira, 61, 74);
    s.Plano_Convenio = CampoVidaLink(primeira, 75, 82);
    s.Cod_Conveniado = CampoVidaLink(primeira, 83, 112);
    s.Nome_Conveniado = CampoVidaLink(primeira, 113, 152);
    s.Tipo_Autorizacao = CampoVidaLink(primeira, 153, 153);
    s.NSU_Autorizacao.clear();
    for (qsizetype i = 1; i < linhas.size(); ++i) {
        const QByteArray l = linhas.at(i).trimmed();
        if (l.isEmpty())
            continue;
        TMedicamentos& m = s.Add();
        m.Ean = CampoVidaLink(l, 1, 13);
        m.Qtd_Autorizada = Inteiro(CampoVidaLink(l, 14, 15));
        m.Preco_Medio = StrToValor(CampoVidaLink(l, 16, 22));
        m.Preco_Venda = StrToValor(CampoVidaLink(l, 23, 29));
        m.Preco_AVista = StrToValor(CampoVidaLink(l, 30, 36));
        m.Preco_AReceber = StrToValor(CampoVidaLink(l, 37, 43));
        m.Valor_Subsidio = StrToValor(CampoVidaLink(l, 44, 50));
        m.Valor_Reembolso = StrToValor(CampoVidaLink(l, 51, 57));
        m.Percentual_Repos = Percentual(CampoVidaLink(l, 58, 62));
        m.Percentual_VidaLink = Percentual(CampoVidaLink(l, 63, 67));
    }
}

QStringList ComprovanteVidaLink(const QByteArray& Conteudo, bool Aceita)
{
    QStringList r;
    const QList<QByteArray> linhas = LinhasVidaLink(Conteudo);
    if (!Aceita) {
        for (const QByteArray& l : linhas)
            r << FromAnsi(l);
        return r;
    }
    // Each "@" is a line break; one at the very end only closes the last line.
    QString texto = FromAnsi(linhas.value(1));
    // "A@B@" becomes "A@B" and so two lines; a doubled "@" inside the text still gives an empty
    // line.
    if (texto.endsWith(QLatin1Char('@')))
        texto.chop(1);
    if (texto.isEmpty())
        return r;
    return texto.split(QLatin1Char('@'));
}

TPBMVidaLink::TPBMVidaLink(TComponent* AOwner)
    : TComponent(AOwner)
    , Pasta_Envio(ProgramFile(QStringLiteral("PDV01/ENVIO")))
    , Pasta_Resposta(ProgramFile(QStringLiteral("PDV01/RESPOSTA")))
{
    SetName(QStringLiteral("PBMVidaLink1"));
}

QString TPBMVidaLink::ReplicaString(const QString& Texto, int Vezes)
{
    return Vezes > 0 ? Texto.repeated(Vezes) : QString();
}

QString TPBMVidaLink::ExtraiNumeros(const QString& Texto)
{
    return SomenteNumeros(Texto);
}

QString TPBMVidaLink::AlinhaString(
    const QString& Texto, int Tamanho, QChar Alinhamento, QChar Preenchimento, QChar RetiraSeparador)
{
    const QChar a = Alinhamento.toUpper();
    if (a != QLatin1Char('D') && a != QLatin1Char('E')) {
        ShowMessage(QStringLiteral("Problemas na funcao AlinhaString"));
        return QString();
    }
    QString t = Texto.trimmed();
    if (RetiraSeparador == QLatin1Char('S')) {
        t.remove(QLatin1Char('.'));
        t.remove(QLatin1Char(','));
    }
    // The cut keeps the left part, and capitals come only here: "abcdef" to 4 gives "ABCD", while
    // "abcd" stays as it is. The max matters because left() returns the whole text for a negative
    // length.
    if (t.size() > Tamanho)
        return vidalinkarquivos::Maiusculas(t.left(std::max(Tamanho, 0)));
    // "12" to 4 with "0" gives "0012" for D and "1200" for E.
    const QString preenche = ReplicaString(QString(Preenchimento), Tamanho - int(t.size()));
    return a == QLatin1Char('D') ? preenche + t : t + preenche;
}

QString TPBMVidaLink::ArquivoResposta(const QString& Arquivo) const
{
    return FindFileNoCase(Pasta_Resposta, Arquivo);
}

// Written whole under another name and renamed, as the client never reads half a request.
void TPBMVidaLink::GravaPedido(const QString& Arquivo, const QStringList& Linhas)
{
    // Failures leave as an Exception, which each of the three senders catches and shows; the
    // temporary file is removed after a failed write or rename.
    QDir().mkpath(Pasta_Envio);
    const QString destino = QDir(Pasta_Envio).filePath(Arquivo);
    const QString tmp = destino + QStringLiteral(".tmp");
    QFile f(tmp);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw Exception(f.errorString());
    const QByteArray bytes = ToAnsi(Linhas.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n"));
    if (f.write(bytes) != bytes.size() || !f.flush()) {
        const QString erro = f.errorString();
        f.close();
        QFile::remove(tmp);
        throw Exception(erro);
    }
    f.close();
    // QFile::rename refuses to overwrite, so a request left from before must go first.
    QFile::remove(destino);
    if (!QFile::rename(tmp, destino)) {
        QFile::remove(tmp);
        throw Exception(QStringLiteral("Não foi possível gravar ") + destino);
    }
}

bool TPBMVidaLink::EnviaTesteAtividade()
{
    try {
        // Set before the request is written and kept for the consultation that follows: 37 becomes
        // "0037" and the line "003711".
        gSequenciaVidaLink
            = AlinhaString(QString::number(Random(9999)), 4, QLatin1Char('D'), QLatin1Char('0'), QLatin1Char('N'));
        GravaPedido(QLatin1String(vidalinkarquivos::kTesteAtividade), { gSequenciaVidaLink + QStringLiteral("11") });
        return true;
    } catch (const Exception& e) {
        ShowMessage(QStringLiteral("Problemas na consulta de atividade do SERVIDOR VIDALINK.\r\rErro: \r")
            + e.Message().toUpper() + QStringLiteral("\r"));
        return false;
    }
}

bool TPBMVidaLink::EnviaConsulta()
{
    try {
        GravaPedido(QLatin1String(vidalinkarquivos::kConsulta),
            { gSequenciaVidaLink + QStringLiteral("12") + gAutorizacaoVidaLink });
        return true;
    } catch (const Exception& e) {
        ShowMessage(QStringLiteral("Problemas na geração de consulta aos itens.\r\rErro: \r") + e.Message().toUpper()
            + QStringLiteral("\r"));
        return false;
    }
}

bool TPBMVidaLink::ApagaArquivosResposta()
{
    // An answer left from an earlier exchange could be taken for the new one; a sale's sequence is
    // always "0001", so there the number cannot tell them apart. One failure does not stop the
    // loop, so the other files are still tried.
    bool ok = true;
    for (const char* nome :
        { vidalinkarquivos::kConsulta, vidalinkarquivos::kTesteAtividade, vidalinkarquivos::kVenda }) {
        const QString caminho = ArquivoResposta(QLatin1String(nome));
        if (QFileInfo::exists(caminho) && !QFile::remove(caminho)) {
            ShowMessage(QStringLiteral("Problemas ao excluir o arquivo: \r") + caminho);
            ok = false;
        }
    }
    return ok;
}

bool TPBMVidaLink::LeArquivoResposta(const QString& Arquivo, const QString& Tipo)
{
    // Paces the loop of AguardaResposta, which has no pause of its own.
    Sleep(1000);
    const QString caminho = ArquivoResposta(Arquivo);
    if (!QFileInfo::exists(caminho))
        return false;
    bool abriu = false;
    QByteArray conteudo = vidalinkarquivos::LeTudo(caminho, abriu);
    const bool venda = Tipo == QLatin1String("venda");
    // An answer still being written is not read yet: the sale's needs its receipt line too.
    if (!abriu || vidalinkarquivos::LinhasCompletas(conteudo) < 1)
        return false;
    const TCabecalhoVidaLink c = LeCabecalhoVidaLink(LinhasVidaLink(conteudo).value(0));
    bool resultado = false;
    if (c.Sequencia != gSequenciaVidaLink) {
        ShowMessage(QStringLiteral("Numero de seqüência da consulta inválida !"));
        gAguardaRespostaVidaLink = false;
        return false;
    }
    if (c.Codigo != QLatin1String("OK"))
        gMensagemVidaLink = c.Mensagem;
    else {
        // Returning with the flag still set makes AguardaResposta look again until the receipt
        // line is complete. A refusal needs only its first line.
        if (venda && vidalinkarquivos::LinhasCompletas(conteudo) < 2)
            return false;
        resultado = true;
        // On an accepted sale the message is the whole receipt line, "@" signs included, not the
        // header's text.
        if (venda)
            gMensagemVidaLink = FromAnsi(LinhasVidaLink(conteudo).value(1));
    }
    if (venda) {
        // What a slow client wrote after the first look counts too.
        Sleep(500);
        conteudo = vidalinkarquivos::LeTudo(caminho, abriu);
        Solicitacao.ComprovanteVinculado = ComprovanteVidaLink(conteudo, resultado);
        Sleep(500);
    }
    gAguardaRespostaVidaLink = false;
    return resultado;
}

bool TPBMVidaLink::AguardaResposta(const QString& Arquivo, const QString& Tipo)
{
    // Must be set before the loop: the last exchange left it false, and no look would take place.
    gAguardaRespostaVidaLink = true;
    QElapsedTimer t;
    t.start();
    bool resultado = false;
    while (gAguardaRespostaVidaLink) {
        resultado = LeArquivoResposta(Arquivo, Tipo);
        // The clock is checked only after a look that settled nothing, so an answer found at the
        // limit still counts. With 60000 ms and at least 1000 ms a look, the question comes after
        // sixty looks at most.
        if (!gAguardaRespostaVidaLink || t.elapsed() < LimiteResposta)
            continue;
        if (PedeConfirmacao(QStringLiteral("O cliente VIDALINK não respondeu. Continuar aguardando?"))) {
            t.restart();
            continue;
        }
        gMensagemVidaLink = QStringLiteral("Sem resposta do cliente VIDALINK.");
        gAguardaRespostaVidaLink = false;
        return false;
    }
    return resultado;
}

bool TPBMVidaLink::CarregaConsulta()
{
    bool abriu = false;
    // The file is read again because LeArquivoResposta hands on no content. Number and code are
    // checked anew on what was read now, and Solicitacao is replaced only once both pass.
    const QByteArray conteudo
        = vidalinkarquivos::LeTudo(ArquivoResposta(QLatin1String(vidalinkarquivos::kConsulta)), abriu);
    if (!abriu)
        return false;
    const TCabecalhoVidaLink c = LeCabecalhoVidaLink(LinhasVidaLink(conteudo).value(0));
    if (c.Sequencia != gSequenciaVidaLink) {
        ShowMessage(QStringLiteral("Numero de seqüência da consulta inválida !"));
        return false;
    }
    if (c.Codigo != QLatin1String("OK")) {
        gMensagemVidaLink = c.Mensagem;
        ShowMessage(gMensagemVidaLink);
        return false;
    }
    CarregaConsultaVidaLink(conteudo, Solicitacao);
    return true;
}

bool TPBMVidaLink::VerificaAutorizacao(QString nAutorizacao)
{
    if (nAutorizacao.isEmpty()) {
        InputQuery(QStringLiteral("Entre com o número da autorização"), QStringLiteral("NSU"), nAutorizacao);
        if (nAutorizacao.isEmpty()) {
            ShowMessage(QStringLiteral("Numero da autorização em branco..."));
            return false;
        }
    }
    // "1.234.567" loses its dots and becomes "000001234567". A letter left in the text fails the
    // digits-only comparison below.
    gAutorizacaoVidaLink = AlinhaString(nAutorizacao, 12, QLatin1Char('D'), QLatin1Char('0'), QLatin1Char('S'));
    if (gAutorizacaoVidaLink.isEmpty() || ExtraiNumeros(gAutorizacaoVidaLink) != gAutorizacaoVidaLink) {
        ShowMessage(QStringLiteral("Número inválido !"));
        return false;
    }
    if (!ApagaArquivosResposta()) {
        ShowMessage(QStringLiteral("Não é possível continuar !"));
        return false;
    }
    // The activity test comes first because it picks the sequence number the consultation reuses;
    // when its request cannot be written, the || skips the wait.
    if (!EnviaTesteAtividade()
        || !AguardaResposta(QLatin1String(vidalinkarquivos::kTesteAtividade), QStringLiteral("atividade"))) {
        ShowMessage(QStringLiteral("Servidor VIDALINK INATIVO !"));
        return false;
    }
    ApagaArquivosResposta();
    Sleep(1000);
    if (!EnviaConsulta())
        return false;
    if (!AguardaResposta(QLatin1String(vidalinkarquivos::kConsulta), QStringLiteral("consulta"))) {
        ShowMessage(QStringLiteral("Erro no retorno da consulta: \r\r") + gMensagemVidaLink);
        return false;
    }
    return CarregaConsulta();
}

bool TPBMVidaLink::ConfirmaVenda(const QString& nECF, const QString& nCupom, const QString& nAutorizacao)
{
    // Replaces the consultation's number, so the sale's answer must begin with "0001".
    gSequenciaVidaLink = QStringLiteral("0001");
    if (Solicitacao.Count() == 0) {
        ShowMessage(QStringLiteral("Nenhum produto vendido !"));
        return false;
    }
    if (!ApagaArquivosResposta()) {
        ShowMessage(QStringLiteral("Não é possível continuar !"));
        return false;
    }
    const QChar d(QLatin1Char('D')), zero(QLatin1Char('0')), nao(QLatin1Char('N'));
    // ECF 1 and coupon 123 give "0001130001000123", followed by the authorisation exactly as
    // passed in; it is not padded here.
    QStringList linhas { gSequenciaVidaLink + QStringLiteral("13") + AlinhaString(nECF, 4, d, zero, nao)
        + AlinhaString(nCupom, 6, d, zero, nao) + nAutorizacao };
    for (int i = 0; i < Solicitacao.Count(); ++i) {
        const TMedicamentos& m = Solicitacao.Items(i);
        // The quantity follows the EAN as two digits, 3 as "03"; nearbyint rounds a fraction
        // first, 2.5 going to the even 2 in the default rounding mode.
        linhas << m.Ean.trimmed()
                + AlinhaString(QString::number(qint64(std::nearbyint(m.Qtd_Autorizada))), 2, d, zero, nao);
    }
    try {
        GravaPedido(QLatin1String(vidalinkarquivos::kVenda), linhas);
    } catch (const Exception& e) {
        ShowMessage(QStringLiteral("Problemas no retorno da venda !\r\r") + e.Message().toUpper());
        return false;
    }
    if (AguardaResposta(QLatin1String(vidalinkarquivos::kVenda), QStringLiteral("venda")))
        return true;
    ShowMessage(QStringLiteral("Problemas no retorno da venda !\r\r") + gMensagemVidaLink);
    return false;
}

namespace vidalinkarquivos {

// A Windows path of an old terminal file lives below the program's folder.
QString PastaDoTerminal(const QString& valor, const QString& padrao)
{
    QString p = valor.trimmed();
    // "C:\PDV01\ENVIO" loses its drive and leading slash and becomes "PDV01/ENVIO", as with the
    // slash it would count as absolute. A text without a drive keeps its leading slash and is used
    // as an absolute path; "C:\" ends up empty and gives padrao.
    const bool windows = p.size() >= 2 && p.at(1) == QLatin1Char(':');
    if (windows)
        p = p.mid(2);
    p.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (windows)
        while (p.startsWith(QLatin1Char('/')))
            p.remove(0, 1);
    if (p.isEmpty())
        return padrao;
    return QDir::isAbsolutePath(p) ? p : ProgramFile(p);
}

} // namespace vidalinkarquivos

void CriaPBMVidaLink(TDmAuxiliar& Dm, const TFuncoesPAF& Paf)
{
    TPBMVidaLink* c = new TPBMVidaLink(&Dm);
    Dm.PBMVidaLink1 = c;
    // The constructor's folders are passed as the fallback, so a blank setting leaves them
    // unchanged.
    c->Pasta_Envio = vidalinkarquivos::PastaDoTerminal(Paf.gVLEnvio, c->Pasta_Envio);
    c->Pasta_Resposta = vidalinkarquivos::PastaDoTerminal(Paf.gVLResposta, c->Pasta_Resposta);
}
