// The exchange with the TEF payment manager: request files written whole and moved into its
// request folder, its status and answer files read back, the manager kept running.

#include "checkout/uRespostaTEF.h"
#include "checkout/uTEFVenda.h"
#include "core/uDmFsc.h"
#include "core/uFuncoesPAFECF.h"
#include "core/uLibrary.h"
#include "platform/comp/FscECF.h"
#include "platform/db/ClientDataSet.h"
#include "platform/db/SQLQuery.h"
#include "platform/print/RawPrint.h"
#include "platform/sys/Clock.h"
#include "platform/sys/CodePage.h"
#include "platform/sys/Format.h"
#include "platform/sys/ProgramFolder.h"
#include "platform/ui/Dialogs.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QSaveFile>
#include <QThread>
#include <QWidget>

namespace tefprotocolo {

// Polls between file checks are short and never scaled: they bound how late a file is seen.
constexpr int kIntervaloVerificacao = 2;
constexpr int kLimiteSTS = 7000;

QString HoraTEF()
{
    return FormatDateTime(QStringLiteral("hhnnss"), Now());
}

// A file of a folder, its name matched without regard to case; the name as written when absent.
QString ArquivoTEF(const QString& pasta, const QString& nome)
{
    return FindFileNoCase(pasta, nome);
}

void RemoveTEF(const QString& pasta, const QString& nome)
{
    const QString caminho = ArquivoTEF(pasta, nome);
    if (QFileInfo::exists(caminho))
        QFile::remove(caminho);
}

bool ExisteTEF(const QString& pasta, const QString& nome)
{
    return QFileInfo::exists(ArquivoTEF(pasta, nome));
}

QByteArray LeArquivoTEF(const QString& caminho)
{
    QFile f(caminho);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QString TextoPedido(const QStringList& linhas)
{
    return linhas.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n");
}

// The request is written whole under a name the manager ignores, then moved into place.
void GravaPedidoTEF(const QString& pastaReq, const QString& texto, const std::function<void()>& antesDeMover = {})
{
    QDir().mkpath(pastaReq);
    const QString tmp = ArquivoTEF(pastaReq, QStringLiteral("IntPos.tmp"));
    {
        QFile f(tmp);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            throw Exception(QStringLiteral("Não foi possível gravar o pedido TEF em ") + pastaReq);
        const QByteArray bytes = ToAnsi(texto);
        if (f.write(bytes) != bytes.size() || !f.flush())
            throw Exception(QStringLiteral("Não foi possível gravar o pedido TEF em ") + pastaReq);
    }
    if (antesDeMover)
        antesDeMover();
    RemoveTEF(pastaReq, QStringLiteral("IntPos.001"));
    if (!QFile::rename(tmp, QDir(pastaReq).filePath(QStringLiteral("IntPos.001"))))
        throw Exception(QStringLiteral("Não foi possível entregar o pedido TEF em ") + pastaReq);
}

// Waits for a file up to pLimite ms (negative: no limit); true when it is there.
bool AguardaArquivoTEF(const QString& pasta, const QString& nome, int pLimite)
{
    QElapsedTimer t;
    t.start();
    for (;;) {
        if (ExisteTEF(pasta, nome))
            return true;
        if (pLimite >= 0 && t.elapsed() >= pLimite)
            return false;
        QThread::msleep(kIntervaloVerificacao);
    }
}

QString MensagemRespostaInvalida(const TRespostaTEF& r)
{
    return QStringLiteral("Resposta inválida do Gerenciador Padrão: %1.\r\nA transação não foi aceita.")
        .arg(r.TemIdentificacao ? QStringLiteral("sem o resultado da transação (campo 009)")
                                : QStringLiteral("sem a identificação deste pedido (campo 001)"));
}

// Why a wait the operator gave up approved nothing; null outraIdentificacao: no other answer came.
QString MensagemSemResposta(const QString& outraIdentificacao, const QString& identificacao)
{
    if (outraIdentificacao.isNull())
        return QStringLiteral("O Gerenciador Padrão não respondeu a esta transação.\r\nA transação não foi aceita.");
    return QStringLiteral("O Gerenciador Padrão respondeu a outra transação (campo 001 \"%1\"; a desta é \"%2\") e "
                          "não a esta.\r\nA transação não foi aceita.")
        .arg(outraIdentificacao.trimmed().left(20), identificacao);
}

TFscECFEstado EstadoECFTEF()
{
    try {
        if (DmFsc && DmFsc->FscECF1)
            return DmFsc->FscECF1->Estado();
    } catch (const std::exception&) {
    }
    return TFscECFEstado::estDesconhecido;
}

} // namespace tefprotocolo

// Removes an answer already read and found to be another request's. Reading again and removing
// by name could remove the awaited answer, written in its place between the two; the rename
// claims exactly the file then there, and one that is not the stale answer goes back.
void DescartaRespostaTEF(const QString& caminho, const QByteArray& lida)
{
    const QString retida = caminho + QStringLiteral(".descarte");
    QFile::remove(retida);
    if (!QFile::rename(caminho, retida))
        return;
    if (tefprotocolo::LeArquivoTEF(retida) == lida)
        QFile::remove(retida);
    else if (!QFile::rename(retida, caminho))
        // A newer answer took the name meanwhile: the manager writes one per request, so the
        // one held is the older and goes.
        QFile::remove(retida);
}

void TFuncoesPAF::CarregarDadosPathTEF()
{
    // The Windows default and relative paths live below the program's folder.
    QString base = gPathTEF.trimmed();
    if (base.size() >= 2 && base.at(1) == QLatin1Char(':'))
        base = base.mid(2);
    base.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (base.isEmpty() || base == QLatin1String("/Tef_Dial/") || base == QLatin1String("/Tef_Dial"))
        base = QStringLiteral("Tef_Dial/");
    QString pasta = QDir::isAbsolutePath(base) ? base : ProgramFile(base);
    if (!pasta.endsWith(QLatin1Char('/')))
        pasta += QLatin1Char('/');
    gPathReqTEF = FindFileNoCase(pasta, QStringLiteral("Req")) + QLatin1Char('/');
    gPathRespTEF = FindFileNoCase(pasta, QStringLiteral("Resp")) + QLatin1Char('/');
    const bool tipo02 = sTipoTef == 0 || sTipoTef == 2;
    gPathGT = FindFileNoCase(pasta, tipo02 ? QStringLiteral("Tef_dial.exe") : QStringLiteral("ClientSitef.exe"));
    if (ArqTemp.isEmpty())
        ArqTemp = ProgramFile(QStringLiteral("INTPOS.001"));
}

QString TFuncoesPAF::ArquivoCopiaTEF(int pControle) const
{
    return ProgramFile(QStringLiteral("INTPOS") + QString::number(pControle) + QStringLiteral(".001"));
}

QString TFuncoesPAF::DonoCopiaTEF(int pControle) const
{
    QFile f(ProgramFile(QStringLiteral("INTPOS") + QString::number(pControle) + QStringLiteral(".dono")));
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()).trimmed() : QString();
}

bool TFuncoesPAF::VerificaCaracterString(const QString& Texto, const QString& Caracter)
{
    return Caracter.size() == 1 && Texto.contains(Caracter);
}

bool TFuncoesPAF::RestauraAplicativo()
{
    QWidget* janela = QApplication::activeWindow();
    if (!janela && Painel)
        janela = Painel->window();
    Hwnd = janela;
    if (!janela)
        return false;
    if (janela->isMinimized())
        janela->showNormal();
    janela->raise();
    janela->activateWindow();
    return true;
}

void TFuncoesPAF::ExibeMensagem(int Tempo, const QString& Mensagem)
{
    RestauraAplicativo();
    ProcessMessages();
    if (Painel)
        Painel->setText(Mensagem);
    ProcessMessages();
    if (Tempo != 0)
        Sleep(Tempo * 1000);
}

void TFuncoesPAF::ApagaArquivosTEF(int pControle)
{
    ExibeMensagem(0, QStringLiteral("Aguarde processamento..."));
    Sleep(2000);
    try {
        CarregarDadosPathTEF();
        tefprotocolo::RemoveTEF(gPathRespTEF, QStringLiteral("INTPOS.STS"));
        tefprotocolo::RemoveTEF(gPathRespTEF, QStringLiteral("INTPOS.001"));
        tefprotocolo::RemoveTEF(gPathReqTEF, QStringLiteral("INTPOS.001"));
        tefprotocolo::RemoveTEF(ProgramFolder(), QStringLiteral("IMPRIME.000"));
        if (pControle >= 0) {
            QFile::remove(ArquivoCopiaTEF(pControle));
            QFile::remove(ProgramFile(QStringLiteral("INTPOS") + QString::number(pControle) + QStringLiteral(".dono")));
        }
    } catch (const std::exception&) {
    }
}

void TFuncoesPAF::ApagaArquivosTemporariosTEF()
{
    for (int i = 1; i <= gCartoes; ++i) {
        QFile::remove(ArquivoCopiaTEF(i));
        QFile::remove(ProgramFile(QStringLiteral("INTPOS") + QString::number(i) + QStringLiteral(".dono")));
    }
}

bool TFuncoesPAF::VerificaArquivoSTS()
{
    if (!tefprotocolo::AguardaArquivoTEF(gPathRespTEF, QStringLiteral("INTPOS.STS"), tefprotocolo::kLimiteSTS))
        return false;
    tefprotocolo::RemoveTEF(gPathRespTEF, QStringLiteral("INTPOS.STS"));
    return true;
}

bool TFuncoesPAF::VerificaGerenciadorPadrao(const QString& Identifica)
{
    // Callers pass gIdentifica itself: keep it before the check's own identification replaces it.
    const QString manter = Identifica;
    ExibeMensagem(0, QStringLiteral("Verificando o gerenciador do TEF..."));
    gIdentifica = tefprotocolo::HoraTEF();
    const QString pedido = tefprotocolo::TextoPedido({ LinhaPedidoTEF(0, 0, QStringLiteral("ATV")),
        LinhaPedidoTEF(1, 0, gIdentifica), LinhaPedidoTEF(999, 999, QStringLiteral("0")) });
    tefprotocolo::GravaPedidoTEF(
        gPathReqTEF, pedido, [this] { tefprotocolo::RemoveTEF(gPathRespTEF, QStringLiteral("INTPOS.STS")); });
    const bool ativo = VerificaArquivoSTS();
    if (!manter.isEmpty())
        gIdentifica = manter;
    return ativo;
}

bool TFuncoesPAF::AbreGerenciadorPadrao()
{
    try {
        // Only the exchange files: the kept answers of a sale in progress must survive a restart.
        ApagaArquivosTEF(-1);
        if (!QFileInfo(gPathGT).isFile())
            throw Exception(QStringLiteral("Applicativo GP não encontrado!"));
        if (sGerenciadores.Inicia(gPathGT, {}, QFileInfo(gPathGT).absolutePath()) == 0)
            throw Exception(QStringLiteral("Applicativo GP não encontrado!"));
        Sleep(2000);
        CarregarDadosPathTEF();
        return true;
    } catch (const std::exception&) {
        MessageDlg(QStringLiteral("Applicativo GP não encontrado!"), mtWarning, { mbOK });
        return false;
    }
}

bool TFuncoesPAF::VerificaGerenciadorComReinicio(const QString& pFalha)
{
    if (VerificaGerenciadorPadrao(QString()))
        return true;
    RestauraAplicativo();
    MessageDlg(QStringLiteral("Gerenciador padrão desativado e será ativado automaticamente!"), mtWarning, { mbOK });
    if (AbreGerenciadorPadrao() && VerificaGerenciadorPadrao(QString()))
        return true;
    MessageDlg(pFalha, mtWarning, { mbOK });
    return false;
}

namespace tefprotocolo {

// The persistent check of CNF, NCN and CNC: restarts the manager and tries again while the
// operator wants; false when the operator gave up.
bool GerenciadorPersistente(TFuncoesPAF& paf, const QString& pIdentifica, bool pAvisoSimples)
{
    // A settling can be this session's first exchange: nothing may have loaded the folders yet.
    paf.CarregarDadosPathTEF();
    if (paf.VerificaGerenciadorPadrao(pIdentifica))
        return true;
    paf.RestauraAplicativo();
    const QString desativado = QStringLiteral("Gerenciador padrão desativado e será ativado automaticamente!");
    if (pAvisoSimples)
        ShowMessage(desativado);
    else
        MessageDlg(desativado, mtWarning, { mbOK });
    paf.AbreGerenciadorPadrao();
    for (;;) {
        if (paf.VerificaGerenciadorPadrao(pIdentifica))
            return true;
        MessageDlg(
            QStringLiteral("Erro ao ativar o GP automaticamente. Proceda a ativação manual!"), mtWarning, { mbOK });
        if (!PedeConfirmacao(QStringLiteral("O Gerenciador Padrão não responde. Tentar novamente?")))
            return false;
    }
}

// The status file after a CNF or NCN; the operator may give up after the limit.
bool AguardaStatusFinal(TFuncoesPAF& paf)
{
    Sleep(2000);
    for (;;) {
        if (AguardaArquivoTEF(paf.gPathRespTEF, QStringLiteral("INTPOS.STS"), paf.gLimiteStatusTEF)) {
            RemoveTEF(paf.gPathRespTEF, QStringLiteral("INTPOS.STS"));
            return true;
        }
        if (!PedeConfirmacao(QStringLiteral("O Gerenciador Padrão não respondeu. Aguardar novamente?")))
            return false;
    }
}

} // namespace tefprotocolo

bool TFuncoesPAF::FuncaoVendaTEF(int pTipo)
{
    ExibeMensagem(0, QStringLiteral("Realizando TEF venda."));
    Sleep(1000);
    gIdentifica = tefprotocolo::HoraTEF();
    QStringList l;
    l << LinhaPedidoTEF(0, 0, pTipo == 1 ? QStringLiteral("CHQ") : QStringLiteral("CRT"))
      << LinhaPedidoTEF(1, 0, gIdentifica) << LinhaPedidoTEF(2, 0, gNumeroCupom) << LinhaPedidoTEF(3, 0, gValor);
    if (sTipoTef == 0 || sTipoTef == 2) {
        l << LinhaPedidoTEF(4, 0, QStringLiteral("0"))
          << LinhaPedidoTEF(701, 0, gNOME_APLICACAO + QStringLiteral(" v") + gVERSAO)
          << LinhaPedidoTEF(706, 0, QStringLiteral("3")) << LinhaPedidoTEF(716, 0, gRazao_social);
    } else {
        l << LinhaPedidoTEF(4, 0, QStringLiteral("R$"))
          << LinhaPedidoTEF(210, 84, gNOME_APLICACAO.left(6) + SomenteNumeros(gVERSAO).left(2) + QStringLiteral("10"))
          << LinhaPedidoTEF(701, 34, QStringLiteral("4"));
    }
    l << LinhaPedidoTEF(999, 999, QStringLiteral("0"));
    tefprotocolo::GravaPedidoTEF(gPathReqTEF, tefprotocolo::TextoPedido(l));
    Sleep(2000);
    return true;
}

bool TFuncoesPAF::FuncaoAdministrativaTEF()
{
    ExibeMensagem(0, QStringLiteral("Realizando TEF administrativo."));
    gIdentifica = tefprotocolo::HoraTEF();
    QStringList l;
    l << LinhaPedidoTEF(0, 0, QStringLiteral("ADM")) << LinhaPedidoTEF(1, 0, gIdentifica);
    if (sTipoTef == 0 || sTipoTef == 2) {
        l << LinhaPedidoTEF(701, 0, gNOME_EXECUTAVEL + QStringLiteral(" v") + gVERSAO)
          << LinhaPedidoTEF(706, 0, QStringLiteral("3")) << LinhaPedidoTEF(716, 0, gRazao_social);
    } else {
        l << LinhaPedidoTEF(210, 84, QStringLiteral("TIVENCOPDV"))
          << LinhaPedidoTEF(210, 84, gNOME_EXECUTAVEL.left(6) + SomenteNumeros(gVERSAO).left(2) + QStringLiteral("10"))
          << LinhaPedidoTEF(701, 34, QStringLiteral("4"));
    }
    l << LinhaPedidoTEF(999, 999, QStringLiteral("0"));
    tefprotocolo::GravaPedidoTEF(gPathReqTEF, tefprotocolo::TextoPedido(l));
    Sleep(2000);
    return true;
}

bool TFuncoesPAF::FuncaoVendaRecarga(const QString& pDDD, const QString& pNumTel, const QString& pCEP)
{
    ExibeMensagem(0, QStringLiteral("Realizando Recarga de Pré pago."));
    Sleep(500);
    gIdentifica = tefprotocolo::HoraTEF();
    const QStringList l { LinhaPedidoTEF(0, 0, QStringLiteral("CEL")), LinhaPedidoTEF(1, 0, gIdentifica),
        LinhaPedidoTEF(150, 1, pDDD), LinhaPedidoTEF(150, 2, pNumTel), LinhaPedidoTEF(210, 36, pCEP),
        LinhaPedidoTEF(999, 999, QStringLiteral("0")) };
    tefprotocolo::GravaPedidoTEF(gPathReqTEF, tefprotocolo::TextoPedido(l));
    Sleep(1000);
    return true;
}

bool TFuncoesPAF::AnalizaArquivoRetorno(
    bool& Aprovado, QString& Mensagem, bool& EhCheque, int pControle, const QString& ArqOrigCancelamento)
{
    EhCheque = false;
    gQuantLinhas = 0;
    gLinhaCorte = 0;
    gVrOriginalTEF = gVrSaqueTEF = gVrDescontoTEF = 0;
    gCodTrans.clear();
    gNomeRede.clear();
    gNSU.clear();
    gParcelas = 1;
    gPossuiCampo29 = gPossuiCampo711 = gPossuiCampo713 = gPossuiCampo715 = false;

    if (!VerificaArquivoSTS()) {
        MessageDlg(QStringLiteral("Erro ao comunicar com o Gerenciador Padão!"), mtWarning, { mbOK });
        Aprovado = false;
    } else {
        // The identification of an answer to another request that came instead of this one's.
        QString outraIdentificacao;
        for (;;) {
            if (!tefprotocolo::AguardaArquivoTEF(gPathRespTEF, QStringLiteral("INTPOS.001"), gLimiteRespostaTEF)) {
                // The customer may still be at the pinpad; giving up leaves the request to the
                // manager, and its late answer is caught as another request's.
                if (PedeConfirmacao(QStringLiteral("O Gerenciador Padrão não respondeu. Aguardar novamente?")))
                    continue;
                Aprovado = false;
                Mensagem = tefprotocolo::MensagemSemResposta(outraIdentificacao, gIdentifica);
                break;
            }
            Sleep(2000);
            const QString arquivo = tefprotocolo::ArquivoTEF(gPathRespTEF, QStringLiteral("INTPOS.001"));
            const QByteArray conteudo = tefprotocolo::LeArquivoTEF(arquivo);
            // Gone or still empty: the manager is replacing it (an earlier answer by this one, or
            // its own write in place). An empty read is no answer, never a refusal.
            if (conteudo.isEmpty())
                continue;
            const TRespostaTEF r = LeRespostaTEF(conteudo, sTipoTef);
            // The manager check's own answer can carry this second's identification too.
            if ((r.TemIdentificacao && r.Identificacao != gIdentifica) || r.Operacao == QLatin1String("ATV")) {
                if (r.Operacao != QLatin1String("ATV"))
                    outraIdentificacao = r.Identificacao;
                Sleep(1000);
                DescartaRespostaTEF(arquivo, conteudo);
                continue;
            }
            if (!r.TemIdentificacao || !r.TemResultado) {
                // Still being written, it reads otherwise a moment later.
                Sleep(1000);
                if (tefprotocolo::LeArquivoTEF(arquivo) != conteudo)
                    continue;
                // Garbage or an answer cut short: whatever the manager meant, nothing was approved.
                Aprovado = false;
                Mensagem = tefprotocolo::MensagemRespostaInvalida(r);
                break;
            }
            Aprovado = r.Aprovado;
            Mensagem = r.Mensagem;
            EhCheque = r.EhCheque;
            AplicaRespostaTEF(*this, r);
            if (r.Aprovado) {
                // Every approved answer is kept, receipt or not: the confirmation is built from it,
                // and without it the manager would undo a paid transaction.
                const QString copia = ArquivoCopiaTEF(pControle);
                if (r.Cancelamento && r.TemRecibo && !ArqOrigCancelamento.isEmpty() && ArqOrigCancelamento != copia)
                    QFile::remove(ArqOrigCancelamento);
                QSaveFile f(copia);
                if (f.open(QIODevice::WriteOnly)) {
                    f.write(conteudo);
                    f.commit();
                }
                QSaveFile dono(
                    ProgramFile(QStringLiteral("INTPOS") + QString::number(pControle) + QStringLiteral(".dono")));
                if (dono.open(QIODevice::WriteOnly)) {
                    dono.write(gDonoTEF.toUtf8() + '\n');
                    dono.commit();
                }
            }
            break;
        }
    }
    ApagaArquivosTEF(-1);
    return false;
}

bool TFuncoesPAF::ConfirmaTransacao(int pControle, const QString& pArquivo)
{
    ExibeMensagem(0, QStringLiteral("Confirma a Transação"));
    const QString arquivo = pArquivo.isEmpty() ? ArquivoCopiaTEF(pControle) : pArquivo;
    if (!QFileInfo::exists(arquivo))
        return false;
    QStringList l { LinhaPedidoTEF(0, 0, QStringLiteral("CNF")), LinhaPedidoTEF(1, 0, tefprotocolo::HoraTEF()) };
    for (const TLinhaTEF& linha : LinhasTEF(tefprotocolo::LeArquivoTEF(arquivo))) {
        if (linha.Codigo == 12)
            gNSU = linha.Valor;
        if (linha.Codigo == 2 || linha.Codigo == 10 || linha.Codigo == 12 || linha.Codigo == 27)
            l << linha.Texto;
    }
    l << LinhaPedidoTEF(999, 999, QStringLiteral("0"));
    Sleep(1000);
    if (!gNSU.isEmpty() || sTipoTef == 0 || sTipoTef == 2) {
        if (!tefprotocolo::GerenciadorPersistente(*this, QString(), false))
            return false;
        tefprotocolo::GravaPedidoTEF(gPathReqTEF, tefprotocolo::TextoPedido(l));
        if (!tefprotocolo::AguardaStatusFinal(*this))
            return false;
    }
    return true;
}

bool TFuncoesPAF::NaoConfirmaTransacao(int pControle, const QString& pArquivo, bool pExibeMensagemTef)
{
    ExibeMensagem(0, QStringLiteral("Não confirma a transação"));
    gNSU.clear();
    gValor.clear();
    gNomeRede.clear();
    const QString arquivo = pArquivo.isEmpty() ? ArquivoCopiaTEF(pControle) : pArquivo;
    bool resultado = false;
    if (QFileInfo::exists(arquivo)) {
        QStringList l { LinhaPedidoTEF(0, 0, QStringLiteral("NCN")), LinhaPedidoTEF(1, 0, tefprotocolo::HoraTEF()) };
        for (const TLinhaTEF& linha : LinhasTEF(tefprotocolo::LeArquivoTEF(arquivo))) {
            if (linha.Codigo == 3)
                gValor = linha.Valor;
            else if (linha.Codigo == 10) {
                gNomeRede = linha.Valor;
                l << linha.Texto;
            } else if (linha.Codigo == 12) {
                gNSU = linha.Valor;
                l << linha.Texto;
            } else if (linha.Codigo == 27)
                l << linha.Texto;
        }
        l << LinhaPedidoTEF(999, 999, QStringLiteral("0"));
        Sleep(1000);
        if (!tefprotocolo::GerenciadorPersistente(*this, QString(), true))
            return false; // the kept answer stays for a later resolution
        tefprotocolo::GravaPedidoTEF(gPathReqTEF, tefprotocolo::TextoPedido(l));
        if (!tefprotocolo::AguardaStatusFinal(*this))
            return false;
        if (!gValor.trimmed().isEmpty() && !gValor.contains(QLatin1Char(','))) {
            // An amount that reads as none is shown as it came, not as 0,00.
            bool centavos = false;
            gValor.trimmed().toLongLong(&centavos);
            gValor = centavos || gValor.contains(QLatin1Char('.'))
                ? FormatFloat(QStringLiteral("0.00"), ValorTEF(gValor))
                : gValor.trimmed();
        }
        if (sTipoTef == 0 || sTipoTef == 2) {
            QString aviso = QStringLiteral("Cancelada a Transação\r\rRede:   ") + gNomeRede + QStringLiteral("\r");
            if (!gNSU.isEmpty())
                aviso += QStringLiteral("NSU:    ") + gNSU + QStringLiteral("\r");
            if (!gValor.isEmpty())
                aviso += QStringLiteral("Valor:  ") + gValor;
            MessageDlg(aviso, mtWarning, { mbOK });
        } else if (pExibeMensagemTef)
            MessageDlg(QStringLiteral("Transação nao efetuada. Favor reter o cupom!!!"), mtWarning, { mbOK });
        resultado = true;
    }
    gNSU.clear();
    ApagaArquivosTEF(pControle);
    if (!pArquivo.isEmpty())
        QFile::remove(pArquivo);
    QFile::remove(ArqTemp);
    return resultado;
}

bool TFuncoesPAF::CancelaTransacaoTEF(int pControle, const QString& pArquivo)
{
    ExibeMensagem(0, QStringLiteral("Cancelamento de transação."));
    gNSU.clear();
    gValor.clear();
    gNomeRede.clear();
    gIdentifica = tefprotocolo::HoraTEF();
    const QString arquivo = pArquivo.isEmpty() ? ArquivoCopiaTEF(pControle) : pArquivo;
    if (!QFileInfo::exists(arquivo)) {
        ApagaArquivosTEF(pControle);
        QFile::remove(ArqTemp);
        return false;
    }
    QStringList l { LinhaPedidoTEF(0, 0, QStringLiteral("CNC")), LinhaPedidoTEF(1, 0, gIdentifica) };
    for (const TLinhaTEF& linha : LinhasTEF(tefprotocolo::LeArquivoTEF(arquivo))) {
        switch (linha.Codigo) {
        case 3:
            gValor = linha.Valor;
            break;
        case 10:
            gNomeRede = linha.Valor;
            break;
        case 12:
            gNSU = linha.Valor;
            break;
        case 4:
        case 22:
        case 23:
        case 27:
            break;
        default:
            continue;
        }
        l << linha.Texto;
    }
    l << LinhaPedidoTEF(999, 999, QStringLiteral("0"));
    Sleep(2000);
    // The answer being cancelled stays until the cancellation's own answer replaces it: a stop in
    // between finds it again.
    if (!tefprotocolo::GerenciadorPersistente(*this, gIdentifica, false))
        return false;
    tefprotocolo::GravaPedidoTEF(gPathReqTEF, tefprotocolo::TextoPedido(l));
    Sleep(2000);
    CarregarDadosPathTEF();
    bool aprovado = false;
    bool cheque = false;
    QString mensagem;
    AnalizaArquivoRetorno(aprovado, mensagem, cheque, pControle, arquivo);
    RestauraAplicativo();
    const int vias = sTEFViaUnica && gPossuiCampo29 ? 2 : 1;
    if (!aprovado) {
        MessageDlg(mensagem, mtInformation, { mbOK });
        // The original answer is still kept: the cancellation can be tried again.
        return true;
    }
    // The receipt goes out as a management report, which the fiscal printer refuses while another
    // report or a linked voucher is open: both are closed first (some printers report the voucher
    // apart from a report).
    const bool naImpressoraFiscal = gTipoDocFiscal == cDocECF;
    if (naImpressoraFiscal && VerificaImpressoraLigada()) {
        if (tefprotocolo::EstadoECFTEF() == TFscECFEstado::estRelatorio)
            FechaRelatorioGerencial(0);
        if (tefprotocolo::EstadoECFTEF() == TFscECFEstado::estNaoFiscal)
            FechaCupomNaoFiscalECF();
    }
    // Only the managers of types 0 and 2 take the cancellation's receipt and its confirmation.
    const bool tipo02 = sTipoTef == 0 || sTipoTef == 2;
    if (tipo02 && gQuantLinhas < 1) {
        ConfirmaTransacao(pControle, QString());
        MessageDlg(mensagem, mtInformation, { mbOK });
    } else if (tipo02) {
        ExibeMensagem(5, mensagem);
        for (;;) {
            if (ImprimeTransacaoTEFDocumento(1, vias, pControle, QStringLiteral("0"), QStringLiteral("0"), 0)) {
                ConfirmaTransacao(pControle, QString());
                break;
            }
            if (PedeConfirmacao(QStringLiteral("Impressora não responde. Tentar novamente? "))) {
                // The receipt cut short is still open on the printer: closed, it lets the whole
                // receipt print again.
                if (naImpressoraFiscal && VerificaImpressoraLigada())
                    FechaCupomNaoFiscalECF();
                continue;
            }
            NaoConfirmaTransacao(pControle, QString(), true);
            break;
        }
    }
    ApagaArquivosTEF(pControle);
    if (!pArquivo.isEmpty())
        QFile::remove(pArquivo);
    QFile::remove(ArqTemp);
    return true;
}

int TFuncoesPAF::RetornaNumeroBandeira(const QString& fArquivo)
{
    if (!QFileInfo::exists(ArqTemp))
        return 0;
    return NumeroBandeiraTEF(tefprotocolo::LeArquivoTEF(fArquivo));
}

void TFuncoesPAF::Verifica_Campo9()
{
    CarregarDadosPathTEF();
    const QString resposta = tefprotocolo::ArquivoTEF(gPathRespTEF, QStringLiteral("INTPOS.001"));
    if (!QFileInfo::exists(resposta))
        return;
    if (LeRespostaTEF(tefprotocolo::LeArquivoTEF(resposta), sTipoTef).Campo9FF) {
        QFile::remove(resposta);
        tefprotocolo::RemoveTEF(gPathRespTEF, QStringLiteral("INTPOS.STS"));
    }
}

namespace tefprotocolo {

constexpr int kLinhasSeparador = 8;

QString SeparadorTEF()
{
    QString s;
    for (int i = 0; i < kLinhasSeparador; ++i)
        s += QStringLiteral("\r\n");
    return s;
}

// The walk over a kept answer's receipt lines shared by both printers: Linha prints one line,
// Separador the gap between two copies; false as soon as the printer refuses.
bool PercorreReciboTEF(TFuncoesPAF& paf, const QByteArray& conteudo, const TRespostaTEF& r, int pVias,
    const std::function<bool(const QString&)>& Linha, const std::function<bool()>& Separador)
{
    auto destaque = [&] {
        if (!Separador())
            return false;
        paf.ExibeMensagem(5, QStringLiteral("Por favor, destaque a 1ª Via"));
        paf.ExibeMensagem(0, QStringLiteral("Imprimindo Cupom TEF"));
        return true;
    };
    auto imprime = [&](int codigo) {
        for (const QString& v : ValoresCampoTEF(conteudo, codigo))
            if (!Linha(TFuncoesPAF::RemoveAspas(v)))
                return false;
        return true;
    };
    if (pVias < 1)
        return true;
    if (paf.sTipoTef == 2) {
        if (!imprime(r.PossuiCampo711 ? 711 : r.PossuiCampo713 ? 713 : 29))
            return false;
        return destaque() && imprime(r.PossuiCampo715 ? 715 : 29);
    }
    if ((paf.sTipoTef != 0 && paf.sTipoTef != 1) || !r.PossuiCampo29)
        return true;
    const QStringList linhas = ValoresCampoTEF(conteudo, 29);
    // A type 1 answer that names a cut inside its lines already holds both copies (customer's,
    // then shop's): printed once, cut there, whatever VIAS says. Any other answer holds one copy,
    // printed as many times as asked, each after a cut.
    const bool duasVias = paf.sTipoTef == 1 && r.LinhaCorte > 0 && r.LinhaCorte < linhas.size();
    const int vias = duasVias ? 1 : pVias;
    for (int i = 1; i <= vias; ++i) {
        if (i >= 2 && !destaque())
            return false;
        for (int n = 0; n < linhas.size(); ++n) {
            if (duasVias && n == r.LinhaCorte && !destaque())
                return false;
            if (!Linha(TFuncoesPAF::RemoveAspas(linhas.at(n))))
                return false;
        }
    }
    return true;
}

bool TemReciboTEF(const TRespostaTEF& r)
{
    return r.PossuiCampo29 || r.PossuiCampo711 || r.PossuiCampo713 || r.PossuiCampo715;
}

} // namespace tefprotocolo

bool TFuncoesPAF::ImprimeTransacaoTEFNFCe(int /*pTipoRel*/, int pVias, int pControle, const QString& /*pFormaPag*/,
    const QString& /*pCOO*/, double /*pValor*/)
{
    Sleep(1000);
    const QString copia = ArquivoCopiaTEF(pControle);
    if (!QFileInfo::exists(copia))
        return true;
    const QByteArray conteudo = tefprotocolo::LeArquivoTEF(copia);
    // Each receipt from its own answer: the state fields hold only the last exchange's.
    const TRespostaTEF r = LeRespostaTEF(conteudo, sTipoTef);
    if (!tefprotocolo::TemReciboTEF(r))
        return true;
    const QString imprime = ProgramFile(QStringLiteral("IMPRIME.000"));
    QFile::remove(imprime);
    QFile::copy(copia, imprime);
    ExibeMensagem(0, QStringLiteral("Imprimindo Cupom TEF"));
    const QString impressora = RawCurrentPrinter();
    if (impressora.isEmpty())
        return false;
    // Each receipt line a printed line: the manager's lines carry no line end of their own.
    const QByteArray fim("\r\n");
    QByteArray dados("\x1B\x40");
    dados += ToAnsi(QStringLiteral("           CUPOM TEF VINCULADO           ")) + fim;
    tefprotocolo::PercorreReciboTEF(
        *this, conteudo, r, pVias,
        [&](const QString& linha) {
            dados += ToAnsi(linha) + fim;
            return true;
        },
        [&] {
            dados += ToAnsi(tefprotocolo::SeparadorTEF());
            return true;
        });
    dados += '\x0C';
    QString erro;
    // A document that never reached the queue is not printed.
    return RawPrintJob(impressora, QStringLiteral("CUPOM TEF VINCULADO"), dados, erro) == TRawJobResult::Ok;
}

bool TFuncoesPAF::ImprimeTransacaoTEF(
    int pTipoRel, int pVias, int pControle, const QString& pFormaPag, const QString& pCOO, double pValor)
{
    Sleep(1000);
    const QString copia = ArquivoCopiaTEF(pControle);
    const QByteArray conteudo = tefprotocolo::LeArquivoTEF(copia);
    const TRespostaTEF r = LeRespostaTEF(conteudo, sTipoTef);
    if (!QFileInfo::exists(copia) || !tefprotocolo::TemReciboTEF(r)) {
        FechaCupomNaoFiscalECF();
        return true;
    }
    if (tefprotocolo::EstadoECFTEF() == TFscECFEstado::estRelatorio)
        return false;
    const QString imprime = ProgramFile(QStringLiteral("IMPRIME.000"));
    QFile::remove(imprime);
    QFile::copy(copia, imprime);
    ExibeMensagem(0, QStringLiteral("Imprimindo Cupom TEF"));
    try {
        AbreCupomNaoFiscalECF(pTipoRel, pFormaPag, pCOO, pValor);
        GravaDadosDocECF(pTipoRel == 0 ? QStringLiteral("CC") : QStringLiteral("RG"), 0);
    } catch (const std::exception&) {
        return false;
    }
    const bool ok = tefprotocolo::PercorreReciboTEF(
        *this, conteudo, r, pVias, [&](const QString& linha) { return ImprimeLinhaDocNaoFiscalECF(pTipoRel, linha); },
        [&] { return ImprimeLinhaDocNaoFiscalECF(pTipoRel, tefprotocolo::SeparadorTEF()); });
    if (!ok)
        return false;
    return FechaCupomNaoFiscalECF();
}

bool TFuncoesPAF::ImprimeTransacaoTEFDocumento(
    int pTipoRel, int pVias, int pControle, const QString& pFormaPag, const QString& pCOO, double pValor)
{
    // Only a fiscal-printer terminal prints there; the other kinds have the raw printer.
    if (gTipoDocFiscal == cDocECF)
        return ImprimeTransacaoTEF(pTipoRel, pVias, pControle, pFormaPag, pCOO, pValor);
    return ImprimeTransacaoTEFNFCe(pTipoRel, pVias, pControle, pFormaPag, pCOO, pValor);
}

void AplicaRespostaTEF(TFuncoesPAF& paf, const TRespostaTEF& r)
{
    paf.gOperacao = r.Operacao;
    paf.gNomeRede = r.NomeRede;
    paf.gCodTrans = r.CodTrans;
    paf.gNSU = r.NSU;
    paf.gParcelas = r.Parcelas;
    paf.gVrOriginalTEF = r.VrOriginal;
    paf.gVrSaqueTEF = r.VrSaque;
    paf.gVrDescontoTEF = r.VrDesconto;
    paf.gQuantLinhas = r.QuantLinhas;
    paf.gLinhaCorte = r.LinhaCorte;
    paf.gPossuiCampo29 = r.PossuiCampo29;
    paf.gPossuiCampo711 = r.PossuiCampo711;
    paf.gPossuiCampo713 = r.PossuiCampo713;
    paf.gPossuiCampo715 = r.PossuiCampo715;
}

QString RedeColunaTEF(const QString& pRede)
{
    return pRede.left(20);
}

QString NSUColunaTEF(const QString& pNSU)
{
    return pNSU.right(10);
}

bool CodigoDebitoTEF(int pTipoTef, const QString& pCodTrans)
{
    const int c = pCodTrans.trimmed().toInt();
    if (pTipoTef == 0 || pTipoTef == 2)
        return c >= 20 && c <= 25;
    return c == 32 || c == 33 || c == 34 || c == 36 || c == 38 || c == 42;
}

QList<int> FormasPagVinculadasTEF(int pIDPedido, int pTipoTef)
{
    QList<int> ids;
    if (!gConexao)
        return ids;
    TSQLQuery qry;
    qry.SetSQLConnection(gConexao);
    qry.SQL().Add(QStringLiteral("select f.id from pedido_formapag f"));
    qry.SQL().Add(QStringLiteral("where f.idpedido = :pIDPedido"));
    qry.SQL().Add(QStringLiteral("and (f.tipo_documento = 1 or f.tipo_documento = 2)"));
    qry.SQL().Add(QStringLiteral("and f.vincular = 'S'"));
    qry.SQL().Add((pTipoTef == 0 || pTipoTef == 2) ? QStringLiteral("order by f.tipo_documento, f.id")
                                                   : QStringLiteral("order by f.tipo_documento desc, f.id"));
    qry.ParamByName(QStringLiteral("pIDPedido"))->SetAsInteger(pIDPedido);
    for (qry.Open(); !qry.Eof(); qry.Next())
        ids << qry.Fields(0)->AsInteger();
    return ids;
}

int PosicaoVinculadaTEF(int pIDPedido, int pIDFormaPag, int pTipoTef)
{
    const QList<int> ids = FormasPagVinculadasTEF(pIDPedido, pTipoTef);
    const int i = int(ids.indexOf(pIDFormaPag));
    return i < 0 ? 0 : i + 1;
}

bool TFuncoesPAF::VerificaResolvePendenciaTEF(TClientDataSet* CdsPedidoFP, bool FechamentoCupom, bool AberturaSistema)
{
    if (!CdsPedidoFP || !CdsPedidoFP->Active() || CdsPedidoFP->IsEmpty())
        return true;
    if (!AberturaSistema && gTipoDocFiscal == cDocECF)
        if (VerificaImpressoraLigada() && tefprotocolo::EstadoECFTEF() == TFscECFEstado::estRelatorio)
            FechaRelatorioGerencial(0);
    QString nsus;
    bool resultado = true;
    bool naoEfetuada = false;
    const int idPedido = CdsPedidoFP->FieldByName(QStringLiteral("IDPEDIDO"))->AsInteger();
    const bool tipo02 = sTipoTef == 0 || sTipoTef == 2;
    for (CdsPedidoFP->First(); !CdsPedidoFP->Eof(); CdsPedidoFP->Next()) {
        CarregarDadosPathTEF();
        // The same number the closing gave the row: its place among the order's linked rows.
        const int controle
            = PosicaoVinculadaTEF(idPedido, CdsPedidoFP->FieldByName(QStringLiteral("ID"))->AsInteger(), sTipoTef);
        if (controle < 1)
            continue;
        const bool confirmado
            = CdsPedidoFP->FieldByName(QStringLiteral("CONFIRMADO"))->AsString() == QLatin1String("S");
        if (tipo02) {
            const bool desfeita = confirmado ? CancelaTransacaoTEF(controle, QString())
                                             : NaoConfirmaTransacao(controle, QString(), true);
            // A card cancelled pays nothing any more: the next F4 must charge the row again
            // instead of skipping it as confirmed. Network and NSU stay as the trace of it.
            if (desfeita && confirmado) {
                CdsPedidoFP->Edit();
                CdsPedidoFP->FieldByName(QStringLiteral("CONFIRMADO"))->SetAsString(QStringLiteral("N"));
                GravaAlteracoes(CdsPedidoFP);
            }
            // One card left charged is not resolved, whatever the cards after it did.
            resultado = desfeita && resultado;
        } else if (!FechamentoCupom && VerificaCupomFiscalFechado()) {
            resultado = ConfirmaTransacao(controle, QString());
            if (!gNSU.isEmpty())
                nsus += gNSU + QLatin1Char(',');
        } else {
            resultado = NaoConfirmaTransacao(controle, QString(), false);
            if (resultado)
                naoEfetuada = true;
        }
    }
    if (!resultado)
        return false;
    ApagaArquivosTemporariosTEF();
    if (!tipo02) {
        if (naoEfetuada)
            MessageDlg(QStringLiteral("Transação nao efetuada. Favor reter o cupom!!!"), mtWarning, { mbOK });
        if (!nsus.isEmpty()) {
            nsus.chop(1);
            MessageDlg(QStringLiteral("Transação TEF efetuada. Favor re-imprimir último cupom.\r\nNSU(s): ") + nsus
                    + QStringLiteral("\r\nPara Rede Cielo utilizar últimos 6 digitos"),
                mtWarning, { mbOK });
        }
    }
    return true;
}

bool TFuncoesPAF::TransasaoTEFConfirmada(const QString& pArquivo)
{
    if (!QFileInfo::exists(pArquivo) || !gConexao)
        return false;
    const QByteArray conteudo = tefprotocolo::LeArquivoTEF(pArquivo);
    // As the closing stored them: longer values would make the bind throw.
    const QString rede = RedeColunaTEF(ValorCampoTEF(conteudo, 10));
    const QString nsu = NSUColunaTEF(ValorCampoTEF(conteudo, 12));
    TSQLQuery qry;
    qry.SetSQLConnection(gConexao);
    qry.SQL().Add(QStringLiteral("select p.confirmado from pedido_formapag p"));
    qry.SQL().Add(QStringLiteral("where p.nome_rede = :pRede"));
    qry.SQL().Add(QStringLiteral("and p.nsu_doc = :pNSU"));
    // Bound, never pasted: the values come from a file the manager wrote.
    qry.ParamByName(QStringLiteral("pRede"))->SetAsString(rede);
    qry.ParamByName(QStringLiteral("pNSU"))->SetAsString(nsu);
    qry.Open();
    return !qry.Eof() && qry.Fields(0)->AsString() == QLatin1String("S");
}
