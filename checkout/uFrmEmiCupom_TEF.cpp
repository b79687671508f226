// The sale's side of TEF: a payment row's transaction, its receipt after the document, and the
// resolution of the transactions an order leaves pending.

#include "checkout/uFechamentoVenda.h"
#include "checkout/uFrmEmiCupom.h"
#include "checkout/uFrmEmiCupom_Bloqueio.h"
#include "checkout/uRespostaTEF.h"
#include "checkout/uTEFVenda.h"
#include "core/uDmFsc.h"
#include "core/uDmPelgrum.h"
#include "core/uFuncoesPAFECF.h"
#include "core/uLibrary.h"
#include "fiscal/sat/FscSAT.h"
#include "platform/comp/FscECF.h"
#include "platform/db/ClientDataSet.h"
#include "platform/sys/Clock.h"
#include "platform/sys/Currency.h"
#include "platform/sys/Format.h"
#include "platform/sys/ProgramFolder.h"
#include "platform/ui/Dialogs.h"

#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QScopeGuard>
#include <algorithm>

namespace {

// The answer kept for a payment; empty when there is none.
QByteArray CopiaTEF(TFuncoesPAF* paf, int pControle)
{
    QFile f(paf->ArquivoCopiaTEF(pControle));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// What an approval says it charged: its amount, or why it has none.
QString ValorAprovadoTEF(const QByteArray& pResposta, qint64 pAprovados)
{
    if (pAprovados >= 0)
        return QStringLiteral("R$ ") + FormatFloat(QStringLiteral("0.00"), pAprovados / 100.0);
    const QString campo = ValorCampoTEF(pResposta, 3, QStringLiteral("000")).trimmed();
    if (campo.isEmpty())
        return QStringLiteral("a transação sem informar o valor (campo 003)");
    return QStringLiteral("a transação com um valor que não é válido (campo 003: \"%1\")").arg(campo.left(30));
}

// An approval of another amount than the one asked is refused and undone at the manager; False
// when the undoing was given up (the kept answer stays for a later resolution).
bool DesfazOutroValorTEF(TFuncoesPAF* paf, int pControle, const QByteArray& pResposta, qint64 pPedidos)
{
    MessageDlg(QStringLiteral("O Gerenciador Padrão aprovou %1, mas o valor pedido foi R$ %2.\r\nA transação será "
                              "desfeita e não foi aceita.")
                   .arg(ValorAprovadoTEF(pResposta, CentavosTEF(pResposta)),
                       FormatFloat(QStringLiteral("0.00"), pPedidos / 100.0)),
        mtWarning, { mbOK });
    return paf->NaoConfirmaTransacao(pControle, QString(), true);
}

} // namespace

bool RealizaVendaTEF(int pTipo, int pControle)
{
    TDmPelgrum* dm = DmPelgrum;
    TFuncoesPAF* paf = dm->PAFECF;
    const int pedido = dm->CdsPedidoFPIDPEDIDO->AsInteger();
    const int linha = dm->CdsPedidoFPID->AsInteger();
    paf->gDonoTEF = QStringLiteral("PEDIDO ") + QString::number(pedido);
    // Answers kept for another owner are settled before this exchange may overwrite them.
    bool outroDono = false;
    for (int n = 1; n <= std::max(paf->gCartoes, 1); ++n) {
        const QString dono = paf->DonoCopiaTEF(n);
        outroDono = outroDono || (QFile::exists(paf->ArquivoCopiaTEF(n)) && !dono.isEmpty() && dono != paf->gDonoTEF);
    }
    if (outroDono) {
        const bool liquidado = LiquidaCopiasTEF(paf->gDonoTEF);
        dm->Dados_Pedido(pedido, 0);
        dm->Dados_PedidoFP(pedido, false);
        dm->CdsPedidoFP->Locate(QStringLiteral("ID"), linha);
        paf->gDonoTEF = QStringLiteral("PEDIDO ") + QString::number(pedido);
        if (!liquidado)
            return false;
    }
    // The amount asked, in cents, as the request carries it.
    const QString valor = SomenteNumeros(FormatFloat(QStringLiteral("0.00"), dm->CdsPedidoFPVALOR->AsFloat()));
    const qint64 pedidos = valor.toLongLong();
    // An approval this order already holds (its closing stopped after it) is taken again: a new
    // request would delete it and charge the customer twice.
    if (paf->DonoCopiaTEF(pControle) == paf->gDonoTEF) {
        const QByteArray conteudo = CopiaTEF(paf, pControle);
        const TRespostaTEF r = LeRespostaTEF(conteudo, paf->sTipoTef);
        if (r.Aprovado && (r.Operacao == QLatin1String("CRT") || r.Operacao == QLatin1String("CHQ"))) {
            const qint64 aprovados = CentavosTEF(conteudo);
            if (aprovados == pedidos) {
                AplicaRespostaTEF(*paf, r);
                return true;
            }
            // The payment's amount changed since: that approval pays another amount.
            if (!DesfazOutroValorTEF(paf, pControle, conteudo, pedidos))
                return false;
        }
    }
    paf->ApagaArquivosTEF(pControle);
    paf->CarregarDadosPathTEF();
    if (!paf->VerificaGerenciadorComReinicio(
            QStringLiteral("Erro ao ativar o GP automaticamente. Proceda a ativação manual!")))
        return false;
    paf->gValor = valor;
    paf->gNumeroCupom = QString::number(dm->CdsPedidos->Active() ? dm->CdsPedidosCOO->AsInteger() : 0)
                            .rightJustified(6, QLatin1Char('0'));
    paf->FuncaoVendaTEF(pTipo);
    Sleep(2000);
    bool aprovado = false;
    bool cheque = false;
    QString mensagem;
    paf->AnalizaArquivoRetorno(aprovado, mensagem, cheque, pControle, QString());
    paf->RestauraAplicativo();
    if (aprovado) {
        // Only the amount asked is paid: an approval of any other is undone and refused.
        const QByteArray resposta = CopiaTEF(paf, pControle);
        if (CentavosTEF(resposta) != pedidos) {
            DesfazOutroValorTEF(paf, pControle, resposta, pedidos);
            return false;
        }
        if (cheque && paf->sTipoTef == 1) {
            paf->ExibeMensagem(0, mensagem);
            MessageDlg(QStringLiteral("Operação concluida com sucesso!"), mtInformation, { mbOK });
        } else
            paf->ExibeMensagem(5, mensagem);
        return true;
    }
    paf->ApagaArquivosTEF(pControle);
    MessageDlg(mensagem, mtInformation, { mbOK });
    return false;
}

bool ImprimeCupomTEF(
    const QString& pFormaPag, int pControle, double pValor, int pVinculados, const std::function<void(bool)>& pBloqueia)
{
    TFuncoesPAF* paf = DmPelgrum->PAFECF;
    const bool bloqueia = pBloqueia && (paf->sTipoTef == 0 || paf->sTipoTef == 2);
    auto entrada = [&](bool b) {
        if (bloqueia)
            pBloqueia(b);
    };
    const auto libera = qScopeGuard([&] { entrada(false); });
    // The copies from the payment's own answer, not the last exchange's.
    const TRespostaTEF r = LeRespostaTEF(CopiaTEF(paf, pControle), paf->sTipoTef);
    const int vias = paf->sTEFViaUnica && r.PossuiCampo29 ? 2 : 1;
    int tipoRel = 0;
    for (;;) {
        entrada(true);
        const bool impresso
            = paf->ImprimeTransacaoTEFDocumento(tipoRel, vias, pControle, pFormaPag, paf->gNumeroCupom, pValor);
        entrada(false);
        if (impresso) {
            Sleep(2000);
            const bool tipo02 = paf->sTipoTef == 0 || paf->sTipoTef == 2;
            if (!(tipo02 && pControle < pVinculados))
                paf->ConfirmaTransacao(pControle, QString());
            return true;
        }
        if (!PedeConfirmacao(QStringLiteral("Impressora não responde. Tentar novamente?"))) {
            Sleep(2000);
            return false;
        }
        if (gTipoDocFiscal == cDocECF)
            paf->FechaCupomNaoFiscalECF();
        tipoRel = 1;
    }
}

bool ImprimeCuponsTEFPedido(int pIDPedido, const std::function<void(bool)>& pBloqueia)
{
    TDmPelgrum* dm = DmPelgrum;
    TFuncoesPAF* paf = dm->PAFECF;
    if (paf->gCartoes < 1)
        return true;
    const QList<int> vinculadas = FormasPagVinculadasTEF(pIDPedido, paf->sTipoTef);
    if (vinculadas.isEmpty())
        return true;
    dm->Dados_PedidoFP(pIDPedido, false);
    bool impressos = true;
    for (int n = 1; n <= vinculadas.size() && impressos; ++n) {
        if (!dm->CdsPedidoFP->Locate(QStringLiteral("ID"), vinculadas.at(n - 1)))
            continue;
        const QString forma = dm->CdsPedidoFPTIPO_DOCUMENTO->AsInteger() == 1 ? paf->gCHEQUE : paf->gCARTAO;
        const double valor = (Currency(dm->CdsPedidoFPVALOR->AsFloat()) + Currency(dm->CdsPedidoFPTROCO->AsFloat())
            - Currency(dm->CdsPedidoFPDESCONTO->AsFloat()))
                                 .ToDouble();
        impressos = ImprimeCupomTEF(forma, n, valor, vinculadas.size(), pBloqueia);
        if (impressos && dm->CdsPedidoFPCONFIRMADO->AsString() != QLatin1String("S")) {
            dm->CdsPedidoFP->Edit();
            dm->CdsPedidoFPCONFIRMADO->SetAsString(QStringLiteral("S"));
            GravaAlteracoes(dm->CdsPedidoFP);
        }
    }
    if (impressos) {
        Sleep(1000);
        for (int n = 1; n <= vinculadas.size(); ++n) {
            paf->ApagaArquivosTEF(n);
            Sleep(1000);
        }
        QFile::remove(paf->ArqTemp);
        return true;
    }
    ResolvePendenciasTEFPedido(pIDPedido, true, false);
    return false;
}

namespace {

enum class TCupomECFTEF { Fechado, NaoFechado, Indefinido };

// Whether the order's fiscal-printer coupon is out: the printer's last closed document, of this
// printer, is that coupon. Indefinido when the printer does not answer.
TCupomECFTEF CupomECFDoPedidoTEF(int pCOO, const QString& pSerie)
{
    TFscECF* ecf = DmFsc ? DmFsc->FscECF1 : nullptr;
    if (!ecf)
        return TCupomECFTEF::Indefinido;
    try {
        if (!ecf->Ativo())
            ecf->Ativar();
        if (!ecf->Ativo() || ecf->NumSerie().trimmed().left(30) != pSerie.trimmed())
            return TCupomECFTEF::Indefinido;
        const TFscECFUltimoDocumento ultimo = ecf->UltimoDocumento();
        return ultimo.Tipo == TFscECFTipoDocumento::CupomFechado && ultimo.COOCupom == pCOO ? TCupomECFTEF::Fechado
                                                                                            : TCupomECFTEF::NaoFechado;
    } catch (const std::exception&) {
        return TCupomECFTEF::Indefinido;
    }
}

// Tells the operator which NSUs of an order's kept copies wait (pAviso's %1); False, as nothing
// was settled.
bool AvisaNSUsAguardandoTEF(TFuncoesPAF* paf, int pVinculadas, const QString& pAviso)
{
    QStringList nsus;
    for (int n = 1; n <= pVinculadas; ++n) {
        QFile f(paf->ArquivoCopiaTEF(n));
        if (f.open(QIODevice::ReadOnly))
            nsus << ValorCampoTEF(f.readAll(), 12);
    }
    if (!nsus.isEmpty())
        MessageDlg(pAviso.arg(nsus.join(QStringLiteral(", "))), mtWarning, { mbOK });
    return false;
}

} // namespace

bool ResolvePendenciasTEFPedido(int pIDPedido, bool FechamentoCupom, bool AberturaSistema)
{
    TDmPelgrum* dm = DmPelgrum;
    TFuncoesPAF* paf = dm->PAFECF;
    if (pIDPedido <= 0)
        return true;
    if (AberturaSistema) {
        // Decided by the sale, whatever the TEF type: an issued document's cards are the
        // customer's payment and are confirmed; an unissued one's are undone.
        if (!dm->Dados_Pedido(pIDPedido, 0) || dm->CdsPedidos->IsEmpty())
            return true;
        bool emitido = dm->CdsPedidosCONFIRMADA->AsString() == QLatin1String("S")
            || !dm->CdsPedidosCHAVE_NFE->AsString().trimmed().isEmpty();
        bool sessaoAberta = !emitido && dm->CdsPedidosNUMEROSESSAO->AsInteger() > 0;
        const QList<int> vinculadas = FormasPagVinculadasTEF(pIDPedido, paf->sTipoTef);
        // A coupon the printer closed is out even when the program stopped before the order
        // learnt so (the sale screen finishes it when shown); a silent printer tells nothing.
        const int coo = dm->CdsPedidosCOO->AsInteger();
        const QString serie = dm->CdsPedidosNUMSERIEECF->AsString().trimmed();
        if (!emitido && coo > 0 && !serie.isEmpty()) {
            switch (CupomECFDoPedidoTEF(coo, serie)) {
            case TCupomECFTEF::Fechado:
                emitido = true;
                break;
            case TCupomECFTEF::Indefinido:
                return AvisaNSUsAguardandoTEF(paf, vinculadas.size(),
                    QStringLiteral("Venda %1 com impressora fiscal sem resposta: as transações TEF aguardam a "
                                   "conclusão do pedido.\r\nNSU(s): %2")
                        .arg(pIDPedido));
            default:
                break;
            }
        }
        // The device tells whether the sale behind the session exists: issued, the sale is stored
        // as the closing's recovery stores it and its cards confirmed; with none, they are undone
        // as for any order not issued; unknown, they wait for the order.
        if (sessaoAberta) {
            // At start-up the sale screen has not set the device up yet.
            if (DmFsc && DmFsc->FscSAT1 && !DmFsc->FscSAT1->Inicializado()) {
                try {
                    dm->AjustaFscSAT();
                    dm->ConfiguraRedeSAT();
                    DmFsc->FscSAT1->Inicializar();
                } catch (const std::exception&) {
                    // Not answering: the query below says so and the cards wait.
                }
            }
            QString falha;
            TEstadoFechamento estado;
            const int sessao = dm->CdsPedidosNUMEROSESSAO->AsInteger();
            switch (RecuperaVendaSAT(pIDPedido, sessao, estado, falha)) {
            case TSessaoSAT::SemDocumento:
                sessaoAberta = false;
                break;
            case TSessaoSAT::Emitida:
                // A record that gives up leaves the issued CF-e for the pending list, as the
                // closing tells.
                try {
                    GravaEmissaoFechamento(pIDPedido, estado);
                    emitido = estado.Sucesso;
                } catch (const EAbort&) {
                    MessageDlg(MensagemCFeNaoGravado(pIDPedido, estado.ChaveSAT, QString()), mtWarning, { mbOK });
                } catch (const std::exception& e) {
                    MessageDlg(
                        MensagemCFeNaoGravado(pIDPedido, estado.ChaveSAT, MotivoFalhaGravacao(e)), mtWarning, { mbOK });
                }
                sessaoAberta = !emitido;
                break;
            default:
                break;
            }
            dm->Dados_Pedido(pIDPedido, 0);
        }
        if (sessaoAberta) {
            // The device may have issued it: nothing is sent until the sale is settled.
            return AvisaNSUsAguardandoTEF(paf, vinculadas.size(),
                QStringLiteral("Venda %1 com sessão SAT sem resposta: as transações TEF aguardam a conclusão do "
                               "pedido (use a opção de pendentes).\r\nNSU(s): %2")
                    .arg(pIDPedido));
        }
        if (emitido) {
            QStringList nsus, pendentes;
            bool tudo = true;
            dm->Dados_PedidoFP(pIDPedido, false);
            for (int n = 1; n <= vinculadas.size(); ++n) {
                QFile copia(paf->ArquivoCopiaTEF(n));
                if (!copia.open(QIODevice::ReadOnly))
                    continue;
                const QByteArray conteudo = copia.readAll();
                const QString nsu = ValorCampoTEF(conteudo, 12);
                copia.close();
                const bool linha = dm->CdsPedidoFP->Locate(QStringLiteral("ID"), vinculadas.at(n - 1));
                // A row marked confirmed had its confirmation answered: it is not sent again.
                const bool confirmada = linha && dm->CdsPedidoFPCONFIRMADO->AsString() == QLatin1String("S");
                paf->CarregarDadosPathTEF();
                if (!confirmada && !paf->ConfirmaTransacao(n, QString())) {
                    // Its copy stays for the next settling; the cashier learns which card waits.
                    tudo = false;
                    pendentes << QStringLiteral("%1 (%2)").arg(nsu, ValorCampoTEF(conteudo, 10).trimmed());
                    continue;
                }
                if (!nsu.isEmpty())
                    nsus << nsu;
                if (linha && !confirmada) {
                    dm->CdsPedidoFP->Edit();
                    dm->CdsPedidoFPCONFIRMADO->SetAsString(QStringLiteral("S"));
                    GravaAlteracoes(dm->CdsPedidoFP);
                }
                paf->ApagaArquivosTEF(n);
            }
            if (!nsus.isEmpty())
                MessageDlg(QStringLiteral("Transação TEF efetuada. Favor re-imprimir último cupom.\r\nNSU(s): ")
                        + nsus.join(QLatin1Char(',')),
                    mtWarning, { mbOK });
            if (!pendentes.isEmpty())
                MessageDlg(QStringLiteral("A venda %1 foi emitida, mas o Gerenciador Padrão não confirmou a transação "
                                          "TEF: NSU(s) %2.\r\nEla será confirmada na próxima abertura do sistema ou "
                                          "no próximo pagamento TEF; até lá o gerenciador pode desfazê-la.")
                               .arg(pIDPedido)
                               .arg(pendentes.join(QStringLiteral(", "))),
                    mtWarning, { mbOK });
            return tudo;
        }
        // Not issued: undone; type 1 too (its branch for a closing not finished).
        FechamentoCupom = true;
    }
    if (!dm->Dados_PedidoFP(pIDPedido, true))
        return true;
    return paf->VerificaResolvePendenciaTEF(dm->CdsPedidoFP, FechamentoCupom, AberturaSistema);
}

void ResolvePendenciasTEFInicio(QLabel* pPainel)
{
    TFuncoesPAF* paf = DmPelgrum->PAFECF;
    if (!paf->gTEF && paf->gCartoes < 1)
        return;
    QLabel* anterior = paf->Painel;
    paf->Painel = pPainel;
    paf->CarregarDadosPathTEF();
    // An approved answer the terminal never read (its wait given up, or the program stopped) is
    // undone: nothing was recorded for it.
    const QString resposta = FindFileNoCase(paf->gPathRespTEF, QStringLiteral("INTPOS.001"));
    QFile f(resposta);
    if (f.open(QIODevice::ReadOnly)) {
        const QByteArray conteudo = f.readAll();
        f.close();
        const TRespostaTEF r = LeRespostaTEF(conteudo, paf->sTipoTef);
        const bool venda = r.Operacao == QLatin1String("CRT") || r.Operacao == QLatin1String("CHQ")
            || r.Operacao == QLatin1String("CEL");
        if (venda && r.Aprovado) {
            const QString orfa = paf->ArquivoCopiaTEF(0);
            QFile::remove(orfa);
            if (QFile::rename(resposta, orfa))
                paf->NaoConfirmaTransacao(0, QString(), true);
        }
    }
    LiquidaCopiasTEF(QString());
    const int ultimo = RetornaUltimoPedido(paf->gCaixa);
    // Only copies without an owner are the last order's; an owner's were settled (or told of) above.
    bool temCopia = false;
    for (int n = 1; n <= std::max(paf->gCartoes, 1); ++n)
        temCopia = temCopia || (QFile::exists(paf->ArquivoCopiaTEF(n)) && paf->DonoCopiaTEF(n).isEmpty());
    if (temCopia)
        ResolvePendenciasTEFPedido(ultimo, false, true);
    paf->Painel = anterior;
}

namespace {

// The owner's order id of "PEDIDO <id>"; 0 for any other owner.
int PedidoDoDonoTEF(const QString& dono)
{
    return dono.startsWith(QLatin1String("PEDIDO ")) ? dono.mid(7).toInt() : 0;
}

// A top-up stopped before its settling: its row says whether the terminal took it. Recorded, it
// is confirmed and the receipt is to be reprinted; never recorded, it is undone.
void LiquidaRecargaTEF(TFuncoesPAF* paf, int pControle)
{
    const QString nsu = ValorCampoTEF(CopiaTEF(paf, pControle), 12);
    if (!nsu.isEmpty() && DmPelgrum->ExisteRecarga(nsu)) {
        if (paf->ConfirmaTransacao(pControle, QString())) {
            paf->ApagaArquivosTEF(pControle);
            MessageDlg(QStringLiteral("Transação TEF efetuada. Favor re-imprimir último cupom.\r\nNSU(s): ") + nsu
                    + QStringLiteral("\r\nPara Rede Cielo utilizar últimos 6 digitos"),
                mtWarning, { mbOK });
        }
    } else
        paf->NaoConfirmaTransacao(pControle, QString(), true);
}

} // namespace

void DesisteCopiaAvulsaTEF(TFuncoesPAF* paf, int pControle)
{
    if (paf->sTipoTef == 0 || paf->sTipoTef == 2)
        paf->NaoConfirmaTransacao(pControle, QString(), true);
    else if (paf->ConfirmaTransacao(pControle, QString()))
        MessageDlg(
            QStringLiteral("Transação TEF confirmada. Favor reimprimir a ultima transação!"), mtInformation, { mbOK });
}

bool LiquidaCopiasTEF(const QString& pDonoAtual)
{
    TFuncoesPAF* paf = DmPelgrum->PAFECF;
    // The first exchange of a session may come here before anything loaded the manager's folders.
    paf->CarregarDadosPathTEF();
    bool tudo = true;
    // An order's resolution settles all its copies at once: asked once per pass, or a copy it
    // leaves would ask (and tell the operator) again.
    QList<int> pedidos;
    for (int n = 1; n <= std::max(paf->gCartoes, 1); ++n) {
        if (!QFile::exists(paf->ArquivoCopiaTEF(n)))
            continue;
        const QString dono = paf->DonoCopiaTEF(n);
        // Without an owner the copy is the terminal's last order's (the start-up settles it).
        if (dono == pDonoAtual || dono.isEmpty())
            continue;
        if (const int pedido = PedidoDoDonoTEF(dono)) {
            if (!pedidos.contains(pedido)) {
                pedidos << pedido;
                tudo = ResolvePendenciasTEFPedido(pedido, false, true) && tudo;
            } else
                tudo = !QFile::exists(paf->ArquivoCopiaTEF(n)) && tudo;
            continue;
        }
        if (dono == QLatin1String("RECARGA")) {
            LiquidaRecargaTEF(paf, n);
            tudo = !QFile::exists(paf->ArquivoCopiaTEF(n)) && tudo;
            continue;
        }
        DesisteCopiaAvulsaTEF(paf, n);
        tudo = !QFile::exists(paf->ArquivoCopiaTEF(n)) && tudo;
    }
    return tudo;
}

void TFrmEmiCupom::ActTEFAdmExecute()
{
    TDmPelgrum* dm = DmPelgrum;
    TFuncoesPAF* paf = dm->PAFECF;
    if (paf->sControleECFAtivo >= 1) {
        ShowMessage(QStringLiteral("Sistema bloqueado. Tenter entrar novamente!"));
        return;
    }
    // Only a fiscal-printer terminal needs its printer free; the others print on the raw printer.
    if (gTipoDocFiscal == cDocECF) {
        if (!paf->VerificaImpressoraLigada()) {
            MessageDlg(QStringLiteral("ECF Desligada! Ligue-a e tente novamente!"), mtInformation, { mbOK });
            EdtProduto->setFocus();
            return;
        }
        const TFscECFEstado estado = DmFsc && DmFsc->FscECF1 ? DmFsc->FscECF1->Estado() : TFscECFEstado::estLivre;
        if (estado != TFscECFEstado::estLivre) {
            switch (estado) {
            case TFscECFEstado::estVenda:
            case TFscECFEstado::estPagamento:
                MessageDlg(QStringLiteral("Existe um cupom fiscal aberto e deverá se cancelado!"), mtWarning, { mbOK });
                break;
            case TFscECFEstado::estRelatorio:
                MessageDlg(QStringLiteral("Existe um gerencial em aberto e será fechado!"), mtWarning, { mbOK });
                paf->FechaRelatorioGerencial(0);
                break;
            case TFscECFEstado::estNaoFiscal:
                MessageDlg(QStringLiteral("Existe um vinculado em aberto e será fechado!"), mtWarning, { mbOK });
                paf->FechaRelatorioGerencial(0);
                break;
            default:
                MessageDlg(QStringLiteral("ECF não esta em modo livre. Verifique situação!"), mtWarning, { mbOK });
                break;
            }
            if (DmFsc->FscECF1->Estado() == TFscECFEstado::estLivre)
                LimpaVendaTEF();
            EdtProduto->setFocus();
            return;
        }
    }
    // What an earlier exchange kept is settled first: copy 1 is about to be reused.
    if (!LiquidaCopiasTEF(QString())) {
        EdtProduto->setFocus();
        return;
    }
    paf->gDonoTEF = QStringLiteral("ADM");
    paf->ApagaArquivosTEF(1);
    paf->CarregarDadosPathTEF();
    if (!paf->VerificaGerenciadorComReinicio(
            QStringLiteral("Erro ao ativar o GP automaticamente. Proceda a ativação manual e tente novamente!"))) {
        EdtProduto->setFocus();
        return;
    }
    paf->FuncaoAdministrativaTEF();
    bool aprovado = false;
    bool cheque = false;
    QString mensagem;
    paf->AnalizaArquivoRetorno(aprovado, mensagem, cheque, 1, QString());
    paf->RestauraAplicativo();
    const int vias = paf->sTEFViaUnica && paf->gPossuiCampo29 ? 2 : 1;
    // Types 0 and 2 keep the screen's input out while the receipt prints, never over a question.
    TBloqueioEntrada bloqueio(this);
    const bool bloqueia = paf->sTipoTef == 0 || paf->sTipoTef == 2;
    if (!aprovado) {
        paf->ApagaArquivosTEF(1);
        paf->RestauraAplicativo();
        MessageDlg(mensagem, mtInformation, { mbOK });
    } else if (paf->gQuantLinhas < 1) {
        paf->ConfirmaTransacao(1, QString());
        paf->ApagaArquivosTEF(1);
        MessageDlg(mensagem, mtInformation, { mbOK });
    } else {
        if (bloqueia)
            bloqueio.Bloqueia();
        paf->ExibeMensagem(5, mensagem);
        for (;;) {
            const bool impresso
                = paf->ImprimeTransacaoTEFDocumento(1, vias, 1, QStringLiteral("0"), QStringLiteral("0"), 0);
            bloqueio.Libera();
            if (impresso) {
                paf->ConfirmaTransacao(1, QString());
                break;
            }
            if (PedeConfirmacao(QStringLiteral("Impressora não responde. Tentar novamente? "))) {
                if (bloqueia)
                    bloqueio.Bloqueia();
                if (gTipoDocFiscal == cDocECF && paf->VerificaImpressoraLigada())
                    paf->FechaCupomNaoFiscalECF();
                continue;
            }
            DesisteCopiaAvulsaTEF(paf, 1);
            break;
        }
        paf->ApagaArquivosTEF(1);
        paf->ApagaArquivosTemporariosTEF();
        QFile::remove(paf->ArqTemp);
    }
    LimpaVendaTEF();
}

void TFrmEmiCupom::LimpaVendaTEF()
{
    TDmPelgrum* dm = DmPelgrum;
    dm->Dados_Pedido(0, 0);
    dm->Dados_PedidoItens(0);
    AtualizaTotaisTela(false);
    PnInforma->setText(QStringLiteral("Caixa Livre"));
    PnProduto->clear();
    LbTroco->clear();
    sNotaManual.clear();
    sNotaEletronica.clear();
    const QString fundo = ProgramFolder() + QStringLiteral("/fundovenda.jpg");
    if (QFile::exists(fundo))
        ImgProduto->setPixmap(QPixmap(fundo));
    if (dm->sPostoAutomatico == QStringLiteral("S") && gTipoDocFiscal == cDocECF)
        ActAbastecimentoExecute();
    EdtProduto->setFocus();
}
