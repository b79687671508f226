// The main data module's SAT road: the SAT component, its network and its extract set up from the
// company's configuration, and a closed order turned into the component's CF-e, with the
// device's answer stored on the order and under its key.
#include "catalog/uDmProdutos.h"
#include "core/uDmFsc.h"
#include "core/uDmPelgrum.h"
#include "core/uFuncoesPAFECF.h"
#include "core/uLibrary.h"
#include "fiscal/sat/FscSAT.h"
#include "fiscal/sat/FscSATExtratoESCPOS.h"
#include "fiscal/sat/FscSATExtratoFortesFr.h"
#include "fiscal/sat/uSATConectado.h"
#include "platform/db/SQLConnection.h"
#include "platform/db/SQLQuery.h"
#include "platform/db/ScopedTransaction.h"
#include "platform/sys/Clock.h"
#include "platform/sys/CodePage.h"
#include "platform/sys/Exceptions.h"
#include "platform/sys/Format.h"
#include "platform/sys/ProgramFolder.h"
#include "platform/ui/Dialogs.h"
#include "printing/FscPosPrinter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPrinterInfo>
#include <QRandomGenerator>
#include <cmath>

namespace {

bool Sim(const QString& flag)
{
    return flag == QLatin1String("S");
}

// A stored small integer as an enumeration's ordinal (its low byte); one the enumeration does not
// hold leaves the current value.
template <class E> E Ordinal(int valor, int quantos, E atual)
{
    const int o = valor & 0xFF;
    return o < quantos ? E(o) : atual;
}

// "0.07" or "0,07".
double VersaoDoTexto(const QString& texto)
{
    QString t = texto.trimmed();
    t.replace(QLatin1Char(','), QLatin1Char('.'));
    bool ok = !t.isEmpty();
    for (QChar c : t)
        ok = ok && (c.isDigit() || c == QLatin1Char('.'));
    const double v = ok ? t.toDouble(&ok) : 0;
    if (!ok || !std::isfinite(v))
        throw EConvertError(QStringLiteral("'%1' is not a valid floating point value").arg(texto.trimmed()));
    return v;
}

// The CST of a normal-regime item and the CSOSN of a Simples Nacional one, by the number of the
// item's CST. Under Simples Nacional 10 goes as 900 (like 30 and 70) and 40 as 400 (like 41): the
// CF-e has an ICMS group for those, none for 203 and 103.
struct TCodigoICMS {
    int n;
    TdfeCSTIcms CST;
    TdfeCSOSNIcms CSOSN;
};
const TCodigoICMS kCodigosICMS[] = {
    { 0, cst00, csosn102 },
    { 10, cst10, csosn900 },
    { 20, cst20, csosn900 },
    { 30, cst30, csosn900 },
    { 40, cst40, csosn400 },
    { 41, cst41, csosn400 },
    { 45, cst45, csosn900 },
    { 50, cst50, csosn900 },
    { 51, cst51, csosn900 },
    { 60, cst60, csosn500 },
    { 70, cst70, csosn900 },
    { 80, cst80, csosn900 },
    { 81, cst81, csosn900 },
    { 90, cst90, csosn900 },
};

// The PIS and COFINS codes in the order of their enumerations (pis01 ... pis99).
const int kCodigosPisCofins[] = { 1, 2, 3, 4, 5, 6, 7, 8, 9, 49, 50, 51, 52, 53, 54, 55, 56, 60, 61, 62, 63, 64, 65, 66,
    67, 70, 71, 72, 73, 74, 75, 98, 99 };

// The ordinal of the code typed in the column; -1 when none (the model's default stays). Digits
// too many for an integer raise EConvertError.
int OrdinalPisCofins(const QString& coluna)
{
    const QString digitos = SomenteNumeros(coluna).trimmed();
    if (digitos.isEmpty())
        return -2;
    const int n = StrToInt(digitos);
    for (int i = 0; i < int(std::size(kCodigosPisCofins)); ++i)
        if (kCodigosPisCofins[i] == n)
            return i;
    return -1;
}

Currency Dinheiro(TField* f)
{
    return Currency(f->AsFloat());
}

// Whether quantity (four decimals) times unit price (three decimals at most) is whole cents.
bool CentavosInteiros(Currency pQuantidade, double pUnitario)
{
    const qint64 milesimos = std::llround(pUnitario * 1000);
    return (__int128(pQuantidade.Raw()) * milesimos) % 100000 == 0;
}

} // namespace

// ---- Set-up ------------------------------------------------------------------------------

void TDmPelgrum::AjustaFscSAT()
{
    TFscSAT* sat = DmFsc->FscSAT1;
    TFscSATConfig* cfg = sat->Config();
    TFscSATConfigArquivos* arq = sat->ConfigArquivos();

    Dados_Empresa(gIDEmpresa);
    Dados_DadosTecnicos();
    const int crt = CdsEmpresaCRT->AsInteger();
    const TdfeRegTrib regime = crt == 0 ? RTSimplesNacional : RTRegimeNormal;
    const QString rateio = CdsEmpresaRATEIO_ISSQN->AsString();

    const QString pastaVenda = ProgramFile(QStringLiteral("SAT/CFeVenda"));
    const QString pastaCanc = ProgramFile(QStringLiteral("SAT/CFeCanc"));
    const QString pastaEnvio = ProgramFile(QStringLiteral("SAT/Envio"));
    for (const QString& pasta : { pastaVenda, pastaCanc, pastaEnvio })
        QDir().mkpath(pasta); // a failure shows when a file is saved there

    const TdfeTipoAmbiente ambiente = sAMBIENTE_SAT == 0 ? taProducao : taHomologacao;
    sat->SetModelo(satDinamico_stdcall);
    sat->SetArqLOG(sPATH_ARQ_LOG_SAT);
    sat->SetNomeDLL(sNOME_DLL_SAT);
    cfg->Setide_numeroCaixa(StrToInt(PAFECF->gCaixa));
    cfg->Setide_tpAmb(ambiente);
    cfg->Setide_CNPJ(CdsDadosTecnicosCNPJ->AsString());
    cfg->Setemit_CNPJ(CdsEmpresaCNPJ_CPF->AsString());
    cfg->Setemit_IE(CdsEmpresaINSCRICAO_RG->AsString());
    cfg->Setemit_IM(CdsEmpresaINSC_MUNIC->AsString());
    cfg->Setemit_cRegTrib(regime);
    cfg->Setemit_cRegTribISSQN(
        Ordinal(CdsEmpresaCRT_ISSQN->AsInteger(), int(RTISSNenhum) + 1, cfg->emit_cRegTribISSQN()));
    // "S" means the ISSQN is shared out: yes.
    cfg->Setemit_indRatISSQN(Sim(rateio) ? irSim : irNao);
    cfg->SetPaginaDeCodigo(quint16(sSAT_PAG_CODIGO & 0xFFFF));
    cfg->SetEhUTF8(Sim(sSAT_UTF8));
    cfg->SetinfCFe_versaoDadosEnt(VersaoDoTexto(sSAT_VERSAO));
    arq->SetPastaCFeVenda(pastaVenda);
    arq->SetPastaCFeCancelamento(pastaCanc);
    arq->SetPastaEnvio(pastaEnvio);
    arq->SetSalvarCFe(Sim(sSALVAR_CFES));
    arq->SetSalvarCFeCanc(Sim(sSALVAR_CEF_CANC));
    arq->SetSalvarEnvio(Sim(sSALVAR_ENVIO_SAT));
    arq->SetSepararPorCNPJ(Sim(sSAT_SEPARAR_CNPJ));
    arq->SetSepararPorMes(Sim(sSAT_SEPARAR_MES));
}

void TDmPelgrum::ConfiguraRedeSAT()
{
    dfeRede::TRede* r = DmFsc->FscSAT1->Rede();
    r->tipoInter = Ordinal(sSAT_TIPO_REDE, int(dfeRede::infWIFI) + 1, r->tipoInter);
    r->SSID = sSAT_WIFI_SSID;
    r->seg = Ordinal(sSAT_WIFI_SEG, int(dfeRede::segWPA_ENTERPRISE) + 1, r->seg);
    r->codigo = sSAT_WIFI_SENHA;
    r->tipoLan = Ordinal(sSAT_PROTOCOLO_REDE, int(dfeRede::lanIPFIX) + 1, r->tipoLan);
    r->lanIP = sIPFIX_IP;
    r->lanMask = sIPFIX_MASK;
    r->lanGW = sIPFIX_GATEWAY;
    r->lanDNS1 = sIPFIX_DNS1;
    r->lanDNS2 = sIPFIX_DNS2;
    r->usuario = sSAT_PPPoE_USER;
    r->senha = sSAT_PPPoE_LOGIN;
    r->proxy = sSAT_REDE_PROXY;
    r->proxy_ip = sSAT_REDE_IP;
    r->proxy_porta = sSAT_REDE_PORTA;
    r->proxy_user = sSAT_REDE_USER;
    r->proxy_senha = sSAT_REDE_LOGIN;
}

void TDmPelgrum::PrepararImpressao()
{
    TFscSAT* sat = DmFsc->FscSAT1;
    TFscSATExtratoClass* extrato = nullptr;
    if (sSAT_IMPRESSORA == 1) {
        auto* escpos = static_cast<TFscSATExtratoESCPOS*>(DmFsc->FscSATExtratoESCPOS1);
        TFscPosPrinter* pos = DmFsc->FscPosPrinter1;
        sat->SetExtrato(escpos);
        pos->Desativar();
        pos->SetModelo(Ordinal(sSAT_POS_MODELO, int(ppEscDiebold) + 1, pos->Modelo()));
        pos->SetPaginaDeCodigo(Ordinal(sSAT_POS_PAGCODIGO, int(pc1252) + 1, pos->PaginaDeCodigo()));
        pos->SetPorta(sSAT_POS_PORTA);
        pos->SetColunasFonteNormal(sSAT_POS_COLUNAS);
        pos->SetLinhasEntreCupons(sSAT_POS_LINHAS);
        pos->SetEspacoEntreLinhas(quint8(sSAT_POS_ESPACO & 0xFF));
        escpos->ImprimeQRCode = Sim(sSAT_QRCODE);
        escpos->ImprimeEmUmaLinha = Sim(sSAT_IMPUMALINHA);
        extrato = escpos;
    } else {
        auto* fortes = static_cast<TFscSATExtratoFortes*>(DmFsc->FscSATExtratoFortes1);
        sat->SetExtrato(fortes);
        fortes->LarguraBobina = sSAT_IMP_LARGURA;
        fortes->Margens.Topo = sSAT_IMP_TOPO;
        fortes->Margens.Fundo = sSAT_IMP_FUNDO;
        fortes->Margens.Esquerda = sSAT_IMP_ESQUERDA;
        fortes->Margens.Direita = sSAT_IMP_DIREITA;
        fortes->MostrarPreview = Sim(sSAT_IMP_PREVIEW);
        fortes->ImprimeQRCode = Sim(sSAT_QRCODE);
        if (!sSAT_IMP_NOME.isEmpty()) {
            fortes->PrinterName = sSAT_IMP_NOME;
            if (QPrinterInfo::printerInfo(sSAT_IMP_NOME).isNull())
                ShowMessage(QStringLiteral("Impressora \"%1\" não encontrada").arg(sSAT_IMP_NOME));
        }
        extrato = fortes;
    }
    extrato->Site = QStringLiteral("Fone:") + CdsEmpresaTELEFONE->DisplayText() + QStringLiteral(" - ")
        + CdsEmpresaSITE->DisplayText();
    const QString logo = ProgramFile(QStringLiteral("imagens/Logo_Sat.jpg"));
    if (QFileInfo(logo).isFile()) {
        QImage imagem(logo);
        if (!imagem.isNull())
            extrato->SetPictureLogo(imagem);
    }
}

void TDmPelgrum::ComunicaCertificado()
{
    const QString arquivo = CdsConfigNFE_PATH_CERTF->AsString();
    if (arquivo.isEmpty() || !QFileInfo(arquivo).isFile())
        return;
    QFile f(arquivo);
    if (!f.open(QIODevice::ReadOnly))
        throw EInOutError(QStringLiteral("Não foi possível ler o arquivo %1: %2").arg(arquivo, f.errorString()));
    DmFsc->FscSAT1->ComunicarCertificadoICPBRASIL(dfeCFe::LinhasCrLf(f.readAll()));
}

// ---- The CF-e of an order ------------------------------------------------------------------

bool TDmPelgrum::GerarSAT(int pID)
{
    try {
        // Reads only: the connection's read-only transaction serves them.
        if (!Dados_Pedido(pID, 0))
            return false;
        TFscSAT* sat = DmFsc->FscSAT1;
        dfeCFe::TCFe& cfe = *sat->CFe();
        cfe.Clear();
        Dados_PedidoItens(pID);
        Dados_PedidoFP(pID, false);
        cfe.IdentarXML = Sim(sSAT_FORMAT_XML);
        cfe.TamanhoIdentacao = 3;

        sat->InicializaCFe();
        cfe.ide.numeroCaixa = StrToInt(PAFECF->gCaixa);

        const QString documento = CdsPedidosCNPJCPF->AsString();
        const QString aparado = documento.trimmed();
        if (!aparado.isEmpty() && aparado != QLatin1String("11111111111"))
            cfe.Dest.CNPJCPF = documento;
        else
            cfe.Dest.xNome = QStringLiteral("CONSUMIDOR NÃO INFORMADO");

        const bool normal = sat->Config()->emit_cRegTrib() == RTRegimeNormal;
        int nItem = 0;
        for (CdsPedidoItens->First(); !CdsPedidoItens->Eof(); CdsPedidoItens->Next()) {
            if (CdsPedidoItensCANCELADO->AsString() != QLatin1String("N"))
                continue;
            const bool produto = DmProdutos->Dados_Produto(CdsPedidoItensIDPRODUTO->AsInteger());
            dfeCFe::TDetCollectionItem& det = cfe.Det.Add();
            // Cancelled items leave the rows' numbers with gaps; the CF-e counts 1, 2, 3.
            det.nItem = ++nItem;
            dfeCFe::TProd& p = det.Prod;
            p.cProd = CdsPedidoItensIDPRODUTO->AsString();
            p.xProd = CdsPedidoItensDESCRICAO->AsString();
            p.NCM = produto ? DmProdutos->CdsProdutosCODIGO_NCM->AsString() : QString();
            p.CFOP = CdsPedidoItensCFOP->AsString();
            p.uCom = produto ? DmProdutos->CdsProdutosUNIDADE->AsString() : QString();
            // Fuel keeps its three-decimal price and is cut, not rounded, as the pump charged it.
            p.EhCombustivel = (produto && DmProdutos->CdsProdutosCOMBUSTIVEL->AsString() == QLatin1String("S"))
                || CdsPedidoItensID_ABASTECIMENTO->AsInteger() > 0;
            p.indRegra = irTruncamento;
            p.qCom = Dinheiro(CdsPedidoItensQUANTIDADE);
            p.vUnCom = CdsPedidoItensVALOR->AsFloat();
            // A price of three decimals goes to the device with them, as fuel's does.
            p.EhCombustivel = p.EhCombustivel || std::llround(p.vUnCom * 1000) % 10 != 0;
            // The till cuts every item's value to the cent (a weighed item of 0,333 kg at 9,99 is
            // charged 3,32); where quantity times price falls between cents, the device must cut it
            // too, or the CF-e states a cent the customer was not charged. The item stays what it
            // is: its price keeps its own decimals on the receipt.
            p.Truncado = !CentavosInteiros(p.qCom, p.vUnCom);
            p.vDesc = Dinheiro(CdsPedidoItensDESCONTO);
            p.vOutro = Dinheiro(CdsPedidoItensACRESCIMO);

            dfeCFe::TICMS& icms = det.Imposto.ICMS;
            icms.orig = oeNacional;
            const int n = StrToInt(CdsPedidoItensCST->AsString().mid(1, 2));
            for (const TCodigoICMS& c : kCodigosICMS)
                if (c.n == n) {
                    if (normal)
                        icms.CST = c.CST;
                    else
                        icms.CSOSN = c.CSOSN;
                }
            icms.pICMS = Dinheiro(CdsPedidoItensALIQ_ICMS);
            icms.vICMS = Dinheiro(CdsPedidoItensVALOR_ICMS);

            if (CdsPedidoItensVALOR_PIS->AsFloat() != 0) {
                const int o = OrdinalPisCofins(CdsPedidoItensCST_PIS->AsString());
                if (o > -2) {
                    if (o >= 0)
                        det.Imposto.PIS.CST = TdfeCstPis(o);
                    det.Imposto.PIS.vBC = Dinheiro(CdsPedidoItensBASE_PIS);
                    det.Imposto.PIS.pPIS = Dinheiro(CdsPedidoItensALIQ_PIS);
                    det.Imposto.PIS.vPIS = Dinheiro(CdsPedidoItensVALOR_PIS);
                }
            }
            if (CdsPedidoItensVALOR_COFINS->AsFloat() > 0) {
                const int o = OrdinalPisCofins(CdsPedidoItensCST_COFINS->AsString());
                if (o > -2) {
                    if (o >= 0)
                        det.Imposto.COFINS.CST = TdfeCstCofins(o);
                    det.Imposto.COFINS.vBC = Dinheiro(CdsPedidoItensBASE_COFINS);
                    det.Imposto.COFINS.pCOFINS = Dinheiro(CdsPedidoItensALIQ_COFINS);
                    det.Imposto.COFINS.vCOFINS = Dinheiro(CdsPedidoItensVALOR_COFINS);
                }
            }
        }

        // The sale's own discount or surcharge, typed at the closing, goes on the subtotal: the device
        // spreads it over the items itself, so its total is what the customer was charged.
        // Both on one order (never from the closing window) go as their difference, the one field the
        // device takes at a time.
        const Currency ajuste = Dinheiro(CdsPedidosACRESCIMO) - Dinheiro(CdsPedidosDESCONTO);
        cfe.Total.DescAcrEntr.vDescSubtot = ajuste.Raw() < 0 ? -ajuste : Currency();
        cfe.Total.DescAcrEntr.vAcresSubtot = ajuste.Raw() > 0 ? ajuste : Currency();
        cfe.Total.vCFeLei12741 = CargaTributariaCobrada(CdsPedidosVALOR_CARGA_TRIB->AsFloat());

        double troco = 0;
        for (CdsPedidoFP->First(); !CdsPedidoFP->Eof(); CdsPedidoFP->Next()) {
            const int tipo = CdsPedidoFPTIPO_DOCUMENTO->AsInteger();
            const double valor = CdsPedidoFPVALOR->AsFloat();
            TdfeCodigoMP codigo = mpDinheiro;
            double vMP = valor;
            switch (tipo) {
            case 0:
                // The money handed over: the device makes the CF-e's change (vTroco) of what the
                // payments exceed the total by, the same change the slip and the row state.
                troco += CdsPedidoFPTROCO->AsFloat();
                break;
            case 1:
                codigo = mpCheque;
                break;
            case 2:
                codigo = CdsPedidoFPTIPO_TEF->AsString() == QLatin1String("CREDITO") ? mpCartaodeCredito
                                                                                     : mpCartaodeDebito;
                break;
            case 3:
            case 4:
            case 5:
                codigo = mpCreditoLoja;
                break;
            case 6:
                codigo = mpOutros;
                break;
            default:
                continue;
            }
            dfeCFe::TMPCollectionItem& mp = cfe.Pagto.Add();
            mp.cMP = codigo;
            mp.vMP = Currency(vMP);
        }

        QString infCpl;
        if (troco > 0)
            infCpl = QStringLiteral("Valor do troco: R$") + FormatFloat(PAFECF->gMascaraDec, troco)
                + QStringLiteral("\r\n");
        infCpl += QStringLiteral("OPERADOR: ") + PAFECF->gNomeOperador + QStringLiteral(" - Caixa: ") + PAFECF->gCaixa
            + QStringLiteral("\r\n");
        cfe.InfAdic.infCpl = infCpl;
        return true;
    } catch (const Exception& e) {
        ShowMessage(e.Message());
    } catch (const std::exception& e) {
        ShowMessage(QString::fromUtf8(e.what()));
    }
    return false;
}

void TDmPelgrum::Grava_DadosSAT(int pIDPedido, const QString& pChaveSat, int pCodigoSefaz, int pNumeroSessao)
{
    // The key and the header's signature change together: the row always passes its check.
    // Inside the closing's transaction this is part of it, and a failure dooms it.
    const quint32 acao = gConexao ? gConexao->CurrentTransactionID() : 0;
    try {
        ExecutaAcaoConcorrente([&] {
            TSQLQuery upd;
            upd.SetSQLConnection(gConexao);
            for (const char* linha : { "update pedido x set", "x.chave_nfe    = :pChaveSat,",
                     "x.codigosefaz  = :pCodigoSefaz,", "x.numerosessao = :pNumeroSessao", "where x.id = :pID" })
                upd.SQL().Add(QString::fromUtf8(linha));
            upd.ParamByName(QStringLiteral("pChaveSat"))->SetAsString(pChaveSat);
            upd.ParamByName(QStringLiteral("pCodigoSefaz"))->SetAsInteger(pCodigoSefaz);
            upd.ParamByName(QStringLiteral("pNumeroSessao"))->SetAsInteger(pNumeroSessao);
            upd.ParamByName(QStringLiteral("pID"))->SetAsInteger(pIDPedido);
            upd.ExecSQL();

            ReassinaPedido(pIDPedido);
        });
        AnotaCFeSAT(pChaveSat);
        // A later save of the order dataset signs what is stored, key included.
        if (CdsPedidos->Active() && !CdsPedidos->IsEmpty() && CdsPedidosID->AsInteger() == pIDPedido
            && CdsPedidos->State() == TDataSetState::dsBrowse && CdsPedidos->ChangeCount() == 0)
            Dados_Pedido(pIDPedido, 0);
    } catch (const Exception& e) {
        // A row another terminal holds: the action the key is part of runs again whole.
        if (ConflitoDaAcao(e))
            throw;
        if (acao != 0)
            gConexao->SetRollbackOnly(acao);
        ShowMessage(e.Message());
    }
}

void TDmPelgrum::GravaArquivoXML(const QByteArray& Chave_nfe, const QByteArray& Arquivoxml)
{
    TSQLQuery qry;
    qry.SetSQLConnection(gConexao);
    const QString recuo(29, QLatin1Char(' '));
    qry.SQL().Add(QStringLiteral("execute procedure nfe_xml_iu(:Chave,"));
    qry.SQL().Add(recuo + QStringLiteral(":Usuario,"));
    qry.SQL().Add(recuo + QStringLiteral(":Arquivo)"));
    qry.ParamByName(QStringLiteral("Chave"))->SetAsString(QString::fromUtf8(Chave_nfe));
    qry.ParamByName(QStringLiteral("Usuario"))->SetAsString(PAFECF->gNomeOperador);
    qry.ParamByName(QStringLiteral("Arquivo"))->SetAsMemo(QString::fromUtf8(Arquivoxml));
    qry.ExecSQL();
}

void TDmPelgrum::GravaArquivoRetornoSAT(const QString& pCodRetorno, const QString& pMensagem)
{
    const QString cnpj = SomenteNumeros(CdsEmpresaCNPJ_CPF->AsString());
    const QString numdav = CdsPedidosNUMDAV->AsString();
    // The order's number names the file: never a way out of the folder.
    if (numdav.contains(QLatin1Char('/')) || numdav.contains(QLatin1Char('\\'))
        || numdav.contains(QStringLiteral("..")))
        throw Exception(QStringLiteral("Número do DAV inválido para nome de arquivo: \"%1\"").arg(numdav));
    const QString pasta = ProgramFile(QStringLiteral("Retorno"));
    QDir().mkpath(pasta);
    const QString arquivo = pasta + QLatin1Char('/') + cnpj + QLatin1Char('_') + numdav + QStringLiteral(".txt");
    const QStringList campos { numdav, QStringLiteral("40"), cnpj,
        FormatDateTime(QStringLiteral("dd/mm/yyyy"), CdsPedidosDATA_ENTREGA->AsDateTime()), QString(), pCodRetorno,
        pMensagem, QString(), QString(), QString(), SomenteNumeros(CdsPedidosCNPJCPF->AsString()) };
    const QByteArray linha = ToAnsi(campos.join(QLatin1Char('|')) + QStringLiteral("|\r\n"));
    QFile f(arquivo);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(linha) != linha.size())
        throw EInOutError(QStringLiteral("Não foi possível gravar o arquivo %1: %2").arg(arquivo, f.errorString()));
}

bool TDmPelgrum::SessaoSATEmUso(int pNumero)
{
    // The device answers a session query with the last command it ran under that number: an
    // unsettled order must keep its session to itself until its resend has asked, and a settled
    // one for as long as the device may still hold it. A thousand orders reach well past that
    // history. A cancellation is a document of its own under its session, answered like a sale's;
    // a status or session query leaves its own answer under its number, which would stand for a
    // sale drawn under it and never sent.
    TSQLQuery qry;
    qry.SetSQLConnection(gConexao);
    qry.SQL().Add(QStringLiteral("select p.ID, p.CONFIRMADA, p.CANCELADO, p.NUMEROSESSAO from PEDIDO p"));
    // The terminal is checked on the few rows the sessions' indexes find, never through its own
    // index, which holds every order of the terminal.
    qry.SQL().Add(QStringLiteral("where (p.NUMEROSESSAO = :pSessao or p.SESSAO_CANC = :pSessaoCanc)"));
    qry.SQL().Add(QStringLiteral("and p.CAIXA || '' = :pCaixa"));
    qry.ParamByName(QStringLiteral("pSessao"))->SetAsInteger(pNumero);
    qry.ParamByName(QStringLiteral("pSessaoCanc"))->SetAsString(QString::number(pNumero));
    qry.ParamByName(QStringLiteral("pCaixa"))->SetAsString(PAFECF->gCaixa);
    qry.Open();
    QList<int> resolvidos;
    for (; !qry.Eof(); qry.Next()) {
        const bool resolvido = qry.FieldByName(QStringLiteral("CONFIRMADA"))->AsString() == QLatin1String("S")
            || qry.FieldByName(QStringLiteral("CANCELADO"))->AsString() == QLatin1String("S")
            || qry.FieldByName(QStringLiteral("NUMEROSESSAO"))->AsInteger() != pNumero;
        if (!resolvido)
            return true;
        resolvidos.append(qry.FieldByName(QStringLiteral("ID"))->AsInteger());
    }
    qry.Close();
    for (int id : resolvidos) {
        // Below the bound as last read it stays out; at or above it, the bound is read again.
        if (sLimiteSessoesSATCaixa == PAFECF->gCaixa && sLimiteSessoesSAT >= 0 && id < sLimiteSessoesSAT)
            continue;
        TSQLQuery limite;
        limite.SetSQLConnection(gConexao);
        limite.SQL().Add(QStringLiteral("select first 1 skip %1 p.ID from PEDIDO p where p.CAIXA = :pCaixa")
                             .arg(kSessoesSATLembradas - 1));
        limite.SQL().Add(QStringLiteral("order by p.CAIXA desc, p.ID desc"));
        limite.ParamByName(QStringLiteral("pCaixa"))->SetAsString(PAFECF->gCaixa);
        limite.Open();
        sLimiteSessoesSATCaixa = PAFECF->gCaixa;
        sLimiteSessoesSAT = limite.Eof() ? 0 : limite.Fields(0)->AsInteger();
        if (id >= sLimiteSessoesSAT)
            return true;
    }
    TSQLQuery comando;
    comando.SetSQLConnection(gConexao);
    comando.SQL().Add(QStringLiteral("select count(*) from SAT_SESSAO_COMANDO s"));
    comando.SQL().Add(QStringLiteral("where s.NUMERO = :pSessao and s.CAIXA = :pCaixa"));
    comando.ParamByName(QStringLiteral("pSessao"))->SetAsInteger(pNumero);
    comando.ParamByName(QStringLiteral("pCaixa"))->SetAsString(PAFECF->gCaixa);
    comando.Open();
    return comando.Fields(0)->AsInteger() > 0;
}

namespace {

// The 44 digits of a CF-e key (model 59), with or without its "CFe"; empty for anything else.
QString ChaveCFe(const QString& pChave)
{
    QString c = pChave.trimmed();
    if (c.startsWith(QLatin1String("CFe")))
        c.remove(0, 3);
    if (c.size() != 44 || SomenteNumeros(c) != c || c.mid(20, 2) != QLatin1String("59"))
        return QString();
    return c;
}

int SerieDaChave(const QString& pChave)
{
    return pChave.mid(22, 9).toInt();
}

// Six-digit numbers wrap, 999999 followed by 1: a number is later when it lies less than half the
// range ahead.
constexpr int kFaixaCFe = 999999;
int Adiante(int pNumero, int pDe)
{
    return ((pNumero - pDe) % kFaixaCFe + kFaixaCFe) % kFaixaCFe;
}
bool Depois(int pNumero, int pDe)
{
    const int a = Adiante(pNumero, pDe);
    return a > 0 && a < kFaixaCFe / 2;
}

// The highest key of the books among the numbers de to ate (1 to 999999) of a device in one month
// (pPrefixo: state, month, issuer, model and serial) with its order's cancellation key; false when
// there is none. One key read, back from ate, through the descending index.
bool UltimaChaveDaFaixa(const QString& pPrefixo, int de, int ate, QString& pChave, QString& pChaveCanc)
{
    TSQLQuery qry;
    qry.SetSQLConnection(gConexao);
    qry.SQL().Add(QStringLiteral("select first 1 nullif(trim(p.CHAVE_NFE), ''), p.CHAVE_CANC from PEDIDO p"));
    qry.SQL().Add(QStringLiteral("where nullif(trim(p.CHAVE_NFE), '') between :pDe and :pAte"));
    qry.SQL().Add(QStringLiteral("order by nullif(trim(p.CHAVE_NFE), '') desc"));
    qry.ParamByName(QStringLiteral("pDe"))
        ->SetAsString(pPrefixo + QStringLiteral("%1").arg(de, 6, 10, QLatin1Char('0')) + QStringLiteral("0000000"));
    qry.ParamByName(QStringLiteral("pAte"))
        ->SetAsString(pPrefixo + QStringLiteral("%1").arg(ate, 6, 10, QLatin1Char('0')) + QStringLiteral("9999999"));
    qry.Open();
    if (qry.Eof())
        return false;
    pChave = ChaveCFe(qry.Fields(0)->AsString());
    pChaveCanc = ChaveCFe(qry.Fields(1)->AsString());
    return !pChave.isEmpty();
}

// The last CF-e number the books hold of the device that issued pChave (its sale keys and the
// cancellation on the same order), -1 when none: the device's own order, which wraps from 999999
// to the start, read back from its last number. A key starts with the state, the month, the
// issuer, the model and the serial: each month back from the device's last (two years at most)
// is read by number ranges, the ones past the device's last first (the books ahead of it), then
// back from it, half the range each way. Read once per status, never per sale.
int UltimoCFeNosPedidos(const QString& pChave)
{
    const QString uf = pChave.left(2), resto = pChave.mid(6, 25);
    const int dispositivo = NumeroDaChave(pChave);
    // Ranges later first: after the device's last, the farthest first; then back from it.
    auto mais = [dispositivo](int k) { return ((dispositivo - 1 + k) % kFaixaCFe + kFaixaCFe) % kFaixaCFe + 1; };
    QList<QPair<int, int>> faixas;
    auto circular = [&faixas](int de, int ate) {
        if (de <= ate)
            faixas.append({ de, ate });
        else {
            faixas.append({ 1, ate });
            faixas.append({ de, kFaixaCFe });
        }
    };
    circular(mais(1), mais(kFaixaCFe / 2 - 1));
    circular(mais(kFaixaCFe / 2), dispositivo);
    int ano = pChave.mid(2, 2).toInt(), mes = pChave.mid(4, 2).toInt();
    for (int volta = 0; volta < 25 && mes >= 1 && mes <= 12; ++volta) {
        const QString prefixo
            = uf + QStringLiteral("%1%2").arg(ano, 2, 10, QLatin1Char('0')).arg(mes, 2, 10, QLatin1Char('0')) + resto;
        for (const auto& [de, ate] : faixas) {
            QString chave, chaveCanc;
            if (!UltimaChaveDaFaixa(prefixo, de, ate, chave, chaveCanc))
                continue;
            int ultimo = NumeroDaChave(chave);
            // Only the device's last sale can be cancelled: its cancellation is on the same order.
            if (!chaveCanc.isEmpty() && SerieDaChave(chaveCanc) == SerieDaChave(chave)
                && Depois(NumeroDaChave(chaveCanc), ultimo))
                ultimo = NumeroDaChave(chaveCanc);
            return ultimo;
        }
        if (--mes == 0) {
            mes = 12;
            ano = (ano + 99) % 100;
        }
    }
    return -1;
}

} // namespace

QString TDmPelgrum::NumerosCFeSATSessao()
{
    if (sSATSerie.isEmpty())
        return QString();
    return sSATSerie + QLatin1Char(':') + QString::number(sSATUltimoCFe);
}

QString TDmPelgrum::SerieSATSessao(const QString& pNumeros)
{
    return pNumeros.section(QLatin1Char(';'), 0, 0).section(QLatin1Char(':'), 0, 0).trimmed();
}

namespace {

// The connected device's status: its serial (nine digits) and the key of the last CF-e it issued
// (empty when it issued none of its own). False, with the reason, when it does not answer.
// pUltimaLegivel, when given: whether the answer came whole, with a last CF-e that is none or a
// key of this device (a cut or garbled answer names no last CF-e, which is not "none issued").
bool StatusSAT(QString& pSerie, QString& pUltima, QString& pFalha, bool* pUltimaLegivel = nullptr)
{
    TFscSAT* sat = DmFsc ? DmFsc->FscSAT1 : nullptr;
    if (!sat) {
        pFalha = QStringLiteral("O SAT não está configurado neste terminal.");
        return false;
    }
    sat->Resposta().Clear();
    try {
        sat->ConsultarStatusOperacional();
    } catch (const std::exception& e) {
        pFalha = ExceptionMessage(e);
        return false;
    }
    const QString serie = SomenteNumeros(sat->Status().NSERIE());
    if (sat->Resposta().codigoDeRetorno() != 10000 || serie.isEmpty() || serie.toInt() <= 0) {
        pFalha = sat->Resposta().mensagemRetorno().trimmed();
        if (pFalha.isEmpty())
            pFalha = QStringLiteral("o SAT não informou o seu número de série");
        return false;
    }
    const QString ultima = ChaveCFe(sat->Status().ULTIMO_CFe());
    pSerie = serie.rightJustified(9, QLatin1Char('0'));
    pUltima = !ultima.isEmpty() && SerieDaChave(ultima) == serie.toInt() ? ultima : QString();
    if (pUltimaLegivel) {
        // The status answer's 27 fields, the one of its last CF-e empty or zeros when none was issued.
        const QString campo = sat->Status().ULTIMO_CFe().trimmed();
        const bool nenhuma = campo.isEmpty() || SomenteNumeros(campo).toLongLong() == 0;
        *pUltimaLegivel = sat->Resposta().RetornoLst().size() >= 27 && (nenhuma || !pUltima.isEmpty());
    }
    return true;
}

// The device's numbers as a session is judged by them: its last CF-e, never taken below the last
// one the books hold of it.
void NumeracaoDoSAT(TDmPelgrum& pDm, const QString& pSerie, const QString& pUltima)
{
    pDm.sSATSerie = pSerie;
    pDm.sSATUltimoCFeDispositivo = pUltima.isEmpty() ? 0 : NumeroDaChave(pUltima);
    pDm.sSATUltimoCFeLivros = pUltima.isEmpty() ? -1 : UltimoCFeNosPedidos(pUltima);
    pDm.sSATUltimoCFe = pDm.sSATUltimoCFeLivros >= 0 && Depois(pDm.sSATUltimoCFeLivros, pDm.sSATUltimoCFeDispositivo)
        ? pDm.sSATUltimoCFeLivros
        : pDm.sSATUltimoCFeDispositivo;
}

} // namespace

bool TDmPelgrum::ConsultaNumeracaoSAT()
{
    QString serie, ultima, falha;
    if (!StatusSAT(serie, ultima, falha))
        return false;
    NumeracaoDoSAT(*this, serie, ultima);
    return true;
}

bool ConfirmaSATConectado(TDmPelgrum& pDm, QString& pFalha, QString* pUltimoCFe)
{
    QString serie, ultima;
    bool legivel = true;
    if (!StatusSAT(serie, ultima, pFalha, pUltimoCFe ? &legivel : nullptr))
        return false;
    if (!legivel) {
        pFalha = QStringLiteral("a resposta do SAT de série %1 à consulta de status veio incompleta ou ilegível, sem "
                                "o seu último CF-e: não se sabe qual é a última venda dele")
                     .arg(serie);
        return false;
    }
    // Another device than this run knew: its numbers are read as at the opening (rare); the same
    // one only moves its last number on.
    if (serie != pDm.sSATSerie)
        NumeracaoDoSAT(pDm, serie, ultima);
    else
        pDm.AnotaCFeSAT(ultima);
    if (pUltimoCFe)
        *pUltimoCFe = ultima;
    pFalha.clear();
    return true;
}

void TDmPelgrum::AnotaCFeSAT(const QString& pChave)
{
    const QString chave = ChaveCFe(pChave);
    if (chave.isEmpty())
        return;
    const int numero = NumeroDaChave(chave);
    if (sSATSerie.toInt() != SerieDaChave(chave)) {
        // Another device answered: it is the one on this terminal now.
        sSATSerie = chave.mid(22, 9);
        sSATUltimoCFe = numero;
    } else if (Depois(numero, sSATUltimoCFe))
        sSATUltimoCFe = numero;
}

QString TDmPelgrum::AvisoCFeSATForaDosPedidos()
{
    sSATFaltaCFe.clear();
    if (sSATSerie.isEmpty() || sSATUltimoCFeLivros < 0 || !Depois(sSATUltimoCFeDispositivo, sSATUltimoCFeLivros))
        return QString();
    const int faltam = Adiante(sSATUltimoCFeDispositivo, sSATUltimoCFeLivros);
    // An order that went to the device and never got its answer holds one of them, found again by
    // its resend; a cancellation asked for and not recorded, the same, whichever terminal asked it
    // of this device. All written as their indexes' expressions, so that only those few orders are
    // read.
    TSQLQuery qry;
    qry.SetSQLConnection(gConexao);
    qry.SQL().Add(QStringLiteral("select count(*) from PEDIDO p where iif(p.NUMEROSESSAO > 0"));
    qry.SQL().Add(QStringLiteral("and nullif(trim(p.CHAVE_NFE), '') is null and p.CANCELADO is distinct from 'S',"));
    qry.SQL().Add(QStringLiteral("p.CAIXA, null) = :pCaixa or iif(p.CANC_PENDENTE is null, null, p.CAIXA) = :pCaixa2"));
    qry.SQL().Add(QStringLiteral("or iif(p.CANC_PENDENTE is null, null, p.SERIE_CANC) = :pSerie"));
    qry.ParamByName(QStringLiteral("pCaixa"))->SetAsString(PAFECF->gCaixa);
    qry.ParamByName(QStringLiteral("pCaixa2"))->SetAsString(PAFECF->gCaixa);
    qry.ParamByName(QStringLiteral("pSerie"))->SetAsString(sSATSerie);
    qry.Open();
    const int nossos = qry.Fields(0)->AsInteger();
    if (faltam <= nossos)
        return QString();
    // Another terminal's name on an order sent to this device and left pending (the terminal
    // renamed, or the device moved): those CF-e are that order's, which is named instead.
    TSQLQuery alheios;
    alheios.SetSQLConnection(gConexao);
    alheios.SQL().Add(QStringLiteral("select p.ID, p.CAIXA, p.NCFE_SESSAO from PEDIDO p where iif(p.NUMEROSESSAO > 0"));
    alheios.SQL().Add(
        QStringLiteral("and nullif(trim(p.CHAVE_NFE), '') is null and p.CANCELADO is distinct from 'S',"));
    alheios.SQL().Add(QStringLiteral("p.CAIXA, null) > '' order by p.ID + 0"));
    QStringList pendentes;
    for (alheios.Open(); !alheios.Eof(); alheios.Next()) {
        const QString caixa = alheios.Fields(1)->AsString().trimmed();
        if (caixa != PAFECF->gCaixa.trimmed() && SerieSATSessao(alheios.Fields(2)->AsString()) == sSATSerie)
            pendentes << QStringLiteral("%1 (caixa %2)").arg(alheios.Fields(0)->AsInteger()).arg(caixa);
    }
    if (!pendentes.isEmpty() && faltam <= nossos + pendentes.size())
        return QStringLiteral("O SAT de série %1 já emitiu até o CF-e %2, e o banco de dados só tem os CF-e dele até o "
                              "%3: %4 %5 foi enviado a este SAT com outro nome de caixa e está pendente (o caixa pode "
                              "ter sido renomeado). O CF-e que falta pode ser dele: finalize-o pela lista de pendentes "
                              "com esse nome de caixa. Nenhum desses CF-e será usado para outra venda.")
            .arg(sSATSerie)
            .arg(sSATUltimoCFeDispositivo)
            .arg(sSATUltimoCFeLivros)
            .arg(pendentes.size() == 1 ? QStringLiteral("o pedido") : QStringLiteral("cada um dos pedidos"),
                pendentes.join(QStringLiteral(", ")));
    const int primeiro = sSATUltimoCFeLivros % kFaixaCFe + 1;
    {
        // A range the shop said it settled is not named again; a gap of any other bounds is.
        TSQLQuery conferidos;
        conferidos.SetSQLConnection(gConexao);
        conferidos.SQL().Add(QStringLiteral("select count(*) from SAT_CFE_CONFERIDOS c where c.SERIE = :pSerie"));
        conferidos.SQL().Add(QStringLiteral("and c.PRIMEIRO = :pPrimeiro and c.ULTIMO = :pUltimo"));
        conferidos.ParamByName(QStringLiteral("pSerie"))->SetAsString(sSATSerie);
        conferidos.ParamByName(QStringLiteral("pPrimeiro"))->SetAsInteger(primeiro);
        conferidos.ParamByName(QStringLiteral("pUltimo"))->SetAsInteger(sSATUltimoCFeDispositivo);
        conferidos.Open();
        if (conferidos.Fields(0)->AsInteger() > 0)
            return QString();
    }
    sSATFaltaCFe = QStringLiteral("%1:%2:%3").arg(sSATSerie).arg(primeiro).arg(sSATUltimoCFeDispositivo);
    if (primeiro == sSATUltimoCFeDispositivo)
        return QStringLiteral("O SAT de série %1 já emitiu até o CF-e %2, mas o banco de dados só tem os CF-e dele até "
                              "o %3: falta no banco de dados o CF-e %2 deste SAT (o banco de dados pode ter sido "
                              "restaurado de uma cópia antiga). Essa venda não está em nenhum pedido: confira-a no "
                              "SAT. Esse CF-e não será usado para outra venda.")
            .arg(sSATSerie)
            .arg(sSATUltimoCFeDispositivo)
            .arg(sSATUltimoCFeLivros);
    return QStringLiteral("O SAT de série %1 já emitiu até o CF-e %2, mas o banco de dados só tem os CF-e dele até o "
                          "%3: faltam no banco de dados os CF-e de %4 a %5 deste SAT (o banco de dados pode ter sido "
                          "restaurado de uma cópia antiga). Essas vendas não estão em nenhum pedido: confira-as no "
                          "SAT. Nenhum desses CF-e será usado para outra venda.")
        .arg(sSATSerie)
        .arg(sSATUltimoCFeDispositivo)
        .arg(sSATUltimoCFeLivros)
        .arg(primeiro)
        .arg(sSATUltimoCFeDispositivo);
}

void TDmPelgrum::ConfirmaCFeSATConferidos()
{
    const QStringList faixa = sSATFaltaCFe.split(QLatin1Char(':'));
    if (faixa.size() != 3)
        return;
    TScopedTransaction transacao(*gConexao);
    TSQLQuery grava;
    grava.SetSQLConnection(gConexao);
    grava.SQL().Add(QStringLiteral("update or insert into SAT_CFE_CONFERIDOS (SERIE, PRIMEIRO, ULTIMO, DATA_HORA)"));
    grava.SQL().Add(
        QStringLiteral("values (:pSerie, :pPrimeiro, :pUltimo, :pAgora) matching (SERIE, PRIMEIRO, ULTIMO)"));
    grava.ParamByName(QStringLiteral("pSerie"))->SetAsString(faixa.at(0));
    grava.ParamByName(QStringLiteral("pPrimeiro"))->SetAsInteger(faixa.at(1).toInt());
    grava.ParamByName(QStringLiteral("pUltimo"))->SetAsInteger(faixa.at(2).toInt());
    grava.ParamByName(QStringLiteral("pAgora"))->SetAsDateTime(Now());
    grava.ExecSQL();
    transacao.Commit();
    sSATFaltaCFe.clear();
}

namespace {

// pNumero as it is, or drawn again while it is no session or one the device may still answer for.
// Sessions are six digits; 0 would skip the session query of a resend.
void SorteiaSessaoSATLivre(TDmPelgrum& pDm, int& pNumero)
{
    for (int tentativa = 0; pNumero <= 0 || pNumero > 999999 || pDm.SessaoSATEmUso(pNumero); ++tentativa) {
        if (tentativa == 100)
            throw Exception(QStringLiteral("Não foi possível sortear um número de sessão livre para o SAT."));
        pNumero = 1 + int(QRandomGenerator::global()->bounded(999999));
    }
}

} // namespace

void TDmPelgrum::NumeroSessaoSATLivre(int& pNumero)
{
    if (!sSessaoSATNoPedido) {
        // Kept among the terminal's recent commands before the device is called: reserved ahead,
        // so that the status a closing asks first costs it no commit of its own.
        if (sSessoesSATReservadasCaixa != PAFECF->gCaixa)
            sSessoesSATReservadas.clear();
        if (sSessoesSATReservadas.isEmpty()) {
            // Only a transaction of its own is committed before the device is called.
            if (gConexao->InTransaction())
                throw Exception(QStringLiteral("Não foi possível reservar um número de sessão para o SAT."));
            TScopedTransaction transacao(*gConexao);
            const QList<int> reservadas = ReservaSessoesSAT();
            transacao.Commit();
            GuardaSessoesSATReservadas(reservadas);
        }
        pNumero = sSessoesSATReservadas.takeFirst();
        return;
    }
    SorteiaSessaoSATLivre(*this, pNumero);
}

QList<int> TDmPelgrum::ReservaSessoesSAT()
{
    if (sSessoesSATReservadasCaixa != PAFECF->gCaixa)
        sSessoesSATReservadas.clear();
    if (sSessoesSATReservadas.size() >= kSessoesSATReserva / 2)
        return {};
    // In the ring slots after the terminal's last draw.
    TSQLQuery ultimo;
    ultimo.SetSQLConnection(gConexao);
    ultimo.SQL().Add(QStringLiteral("select first 1 s.ORDEM from SAT_SESSAO_COMANDO s where s.CAIXA = :pCaixa"));
    ultimo.SQL().Add(QStringLiteral("order by s.CAIXA desc, s.ORDEM desc"));
    ultimo.ParamByName(QStringLiteral("pCaixa"))->SetAsString(PAFECF->gCaixa);
    ultimo.Open();
    qint64 ordem = ultimo.Eof() ? 0 : ultimo.Fields(0)->AsLargeInt();
    ultimo.Close();
    TSQLQuery grava;
    grava.SetSQLConnection(gConexao);
    grava.SQL().Add(QStringLiteral("update or insert into SAT_SESSAO_COMANDO (CAIXA, POSICAO, ORDEM, NUMERO)"));
    grava.SQL().Add(QStringLiteral("values (:pCaixa, :pPosicao, :pOrdem, :pNumero) matching (CAIXA, POSICAO)"));
    QList<int> reservadas;
    while (sSessoesSATReservadas.size() + reservadas.size() < kSessoesSATReserva) {
        // The rows written above are read back through this transaction: no number twice.
        int numero = 0;
        SorteiaSessaoSATLivre(*this, numero);
        ++ordem;
        grava.ParamByName(QStringLiteral("pCaixa"))->SetAsString(PAFECF->gCaixa);
        grava.ParamByName(QStringLiteral("pPosicao"))->SetAsInteger(int(ordem % kSessoesSATLembradas));
        grava.ParamByName(QStringLiteral("pOrdem"))->SetAsLargeInt(ordem);
        grava.ParamByName(QStringLiteral("pNumero"))->SetAsInteger(numero);
        grava.ExecSQL();
        reservadas.append(numero);
    }
    return reservadas;
}

void TDmPelgrum::GuardaSessoesSATReservadas(const QList<int>& pNumeros)
{
    if (sSessoesSATReservadasCaixa != PAFECF->gCaixa) {
        sSessoesSATReservadas.clear();
        sSessoesSATReservadasCaixa = PAFECF->gCaixa;
    }
    sSessoesSATReservadas.append(pNumeros);
}

int NumeroDaChave(const QString& pChave)
{
    return pChave.mid(31, 6).toInt();
}
