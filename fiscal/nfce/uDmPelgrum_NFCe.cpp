// The NFC-e work of the main data module on the orders: the NF-e component set up from the
// terminal's configuration, the note of a closed order, and what came of sending it recorded on
// the order.

#include "catalog/uDmProdutos.h"
#include "core/uDmFsc.h"
#include "core/uDmPelgrum.h"
#include "core/uFuncoesPAFECF.h"
#include "core/uLibrary.h"
#include "fiscal/nfce/FscNFe.h"
#include "fiscal/nfce/FscNFeDANFCeFortes.h"
#include "fiscal/nfce/FscNFeNotasFiscais.h"
#include "fiscal/nfce/FscNFeWebServices.h"
#include "fiscal/nfce/uNFCeCancelamento.h"
#include "fiscal/nfce/uNFCeContingencia.h"
#include "fuel/uDmPosto.h"
#include "platform/db/DatabaseError.h"
#include "platform/db/SQLConnection.h"
#include "platform/db/SQLQuery.h"
#include "platform/db/ScopedTransaction.h"
#include "platform/ini/IniFile.h"
#include "platform/sys/Clock.h"
#include "platform/sys/Exceptions.h"
#include "platform/sys/Format.h"
#include "platform/sys/ProgramFolder.h"
#include "platform/ui/Dialogs.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QSaveFile>
#include <algorithm>
#include <cmath>
#include <ibase.h>
#include <optional>
#include <vector>

namespace nfcepedido {

// While a caller holds its transaction open, the build's failure waits for it here: shown after the
// rollback, no other terminal waits on the number row behind a message box.
std::optional<QString>* gFalhaAdiada = nullptr;

void MostraFalhaGeracao(const QString& texto)
{
    if (gFalhaAdiada)
        *gFalhaAdiada = texto;
    else
        ShowMessage(texto);
}

struct TFalhaAdiada {
    explicit TFalhaAdiada(std::optional<QString>& destino) { gFalhaAdiada = &destino; }
    ~TFalhaAdiada() { gFalhaAdiada = nullptr; }
    TFalhaAdiada(const TFalhaAdiada&) = delete;
    TFalhaAdiada& operator=(const TFalhaAdiada&) = delete;
};

Currency Valor(TField* f)
{
    return Currency(f->AsFloat());
}

// The digits of a stored code as a number; none gives 0 (a CEP typed "01001-000" is 1001000).
int NumeroDosDigitos(const QString& texto)
{
    const QString d = SomenteNumeros(texto);
    return d.isEmpty() ? 0 : StrToInt(d);
}

bool SemDocumento(const QString& cnpjcpf)
{
    const QString d = cnpjcpf.trimmed();
    return d.isEmpty() || d == QLatin1String("11111111111");
}

TdfeBandeiraCartao Bandeira(const QString& rede)
{
    const QString r = rede.trimmed().toUpper();
    if (r == QLatin1String("VISA") || r == QLatin1String("CIELO"))
        return bcVisa;
    if (r == QLatin1String("MASTERCARD") || r == QLatin1String("REDECARD"))
        return bcMasterCard;
    if (r == QLatin1String("AMEX"))
        return bcAmericanExpress;
    if (r == QLatin1String("SOROCRED"))
        return bcSorocred;
    return bcOutros;
}

// Money in whole cents, as the note writes it.
Currency Centavos(long long centavos)
{
    return Currency::FromRaw(centavos * 100);
}

long long EmCentavos(double valor)
{
    return std::isfinite(valor) ? std::llround(valor * 100.0) : 0;
}

// Keeps only the ICMS figures the item's group writes, so each total is exactly its items' sum.
void SoOQueOGrupoLeva(dfeNFe::TICMS& icms, bool simples)
{
    bool proprio = false, st = false;
    if (simples) {
        st = icms.CSOSN == csosn201 || icms.CSOSN == csosn202 || icms.CSOSN == csosn203 || icms.CSOSN == csosn900;
        proprio = icms.CSOSN == csosn900;
    } else {
        switch (icms.CST) {
        case cst00:
        case cst20:
        case cst51:
            proprio = true;
            break;
        case cst10:
        case cst70:
        case cst90:
            proprio = st = true;
            break;
        case cst30:
            st = true;
            break;
        default:
            break;
        }
    }
    if (!proprio)
        icms.vBC = icms.vICMS = Currency();
    if (!st)
        icms.vBCST = icms.vICMSST = Currency();
}

// PIS and COFINS situations whose group has no value (04 to 09: not taxed).
bool ContribuicaoSemValor(const QString& cst)
{
    const int c = cst.trimmed().toInt();
    return c >= 4 && c <= 9;
}

// One statement on the shared connection, its parameters bound by the caller.
std::unique_ptr<TSQLQuery> Comando(std::initializer_list<const char*> linhas)
{
    auto q = std::make_unique<TSQLQuery>();
    q->SetSQLConnection(gConexao);
    for (const char* l : linhas)
        q->SQL().Add(QString::fromUtf8(l));
    return q;
}

} // namespace nfcepedido

bool TDmPelgrum::VerificaNFeContingencia()
{
    // A key that is empty names no note: nothing is waiting to be sent.
    auto qry = Consulta(
        { QStringLiteral("select first 1 p.id,P.CHAVE_NFE from pedido p"), QStringLiteral("where p.nfe_tipoemiss <> 1"),
            QStringLiteral("and (p.chave_nfe is not null and p.chave_nfe <> '')") });
    qry->Open();
    const bool pendente = !qry->Eof();
    qry->Close();
    return pendente;
}

// ---- Set-up ------------------------------------------------------------------------------

void TDmPelgrum::AtualizaConfigFsc()
{
    Dados_Empresa(gIDEmpresa);
    Dados_Config(gIDEmpresa);
    TFscNFe* nfe = DmFsc->FscNFe1;
    TConfiguracoesNFe* cfg = nfe->Configuracoes();

    cfg->Certificados()->SetNumeroSerie(sSerial);
    // Linux keeps the company's certificate as a PKCS#12 file with its password.
    cfg->Certificados()->SetArquivoPFX(CdsConfigNFE_PATH_CERTF->AsString());
    cfg->Certificados()->SetSenha(sSenha.toUtf8());
    cfg->Geral()->SetSSLLib(libOpenSSL);

    bool ok = false;
    const TdfeTipoEmissao forma = StrToTpEmis(ok, QString::number(sFormas));
    cfg->Geral()->SetFormaEmissao(ok ? forma : teNormal);
    cfg->Geral()->Salvar = sSalvaArq;
    cfg->Arquivos()->SetPathSalvar(sPathArq);
    // An emptied CSC clears the one set before: a note is refused, never signed with a stale code.
    cfg->Geral()->SetIdCSC(sToken.isEmpty() ? QString() : sIDToken);
    cfg->Geral()->SetCSC(sToken);
    cfg->Geral()->SetModeloDF(gTipoDocFiscal == 1 ? moNFCe : moNFe);
    switch (sVersaoDF) {
    case 0:
        cfg->Geral()->VersaoDF = ve200;
        break;
    case 1:
        cfg->Geral()->VersaoDF = ve300;
        break;
    case 2:
        cfg->Geral()->VersaoDF = ve310;
        break;
    case 3:
        cfg->Geral()->VersaoDF = ve400;
        break;
    default:
        break;
    }
    cfg->Arquivos()->SetPathSchemas(ProgramFolder() + QStringLiteral("/Schemas"));
    cfg->Geral()->ExibirErroSchema = false;
    cfg->Geral()->IncluirQRCodeXMLNFCe = true;
    cfg->Geral()->SetFormatoAlerta(QStringLiteral("Campo:%DESCRICAO% - %MSG%"));

    if (gTipoDocFiscal == 1 && sUsarWSAux == QLatin1String("S"))
        cfg->WebServices()->SetUF(sUFWSAux);
    else
        cfg->WebServices()->SetUF(sUFWS);
    cfg->WebServices()->SetAmbiente(sAmbiente == 1 ? taHomologacao : taProducao);
    cfg->WebServices()->Visualizar = sWSVisualizar == QLatin1String("S");
    cfg->WebServices()->SetProxyHost(sHost);
    cfg->WebServices()->SetProxyPort(sPorta);
    cfg->WebServices()->SetProxyUser(sUsuario);
    cfg->WebServices()->SetProxyPass(sSenhaWS);

    // The tax authorities' roots are not in the system store; a test or a site may replace the
    // address table too.
    {
        TIniFile ini(ProgramFolder() + QStringLiteral("/config.ini"));
        const QString ca = ini.ReadString(QStringLiteral("NFCe"), QStringLiteral("ArquivoCA"), QString());
        if (!ca.isEmpty())
            cfg->Certificados()->SetArquivoCA(ca);
        const QString servicos = ini.ReadString(QStringLiteral("NFCe"), QStringLiteral("IniServicos"), QString());
        if (!servicos.isEmpty())
            cfg->Arquivos()->SetIniServicos(servicos);
    }

    TFscNFeDANFEClass* danfe = DmFsc->FscNFeDANFCeFortes1;
    if (danfe) {
        DmFsc->FscNFeDANFCeFortes1->SetFscNFe(nfe);
        danfe->SetPathPDF(sPathArq);
        danfe->TipoDANFE = tiNFCe;
        danfe->ImprimeEmUmaLinha = true;
        danfe->Sistema = QFileInfo(QCoreApplication::applicationFilePath()).fileName();
        danfe->Usuario = PAFECF->gNomeOperador;
        danfe->Impressora = QStringLiteral("Laser");
        danfe->MostrarPreview = sVisualizaDanfe == QLatin1String("S");
        danfe->NumCopias = 1;
        danfe->Fax = CdsEmpresaTELEFAX->AsString();
        danfe->Email = CdsEmpresaEMAIL->AsString();
        danfe->Site = CdsEmpresaSITE->AsString();
        danfe->ImprimeDescPorc = true;
        danfe->Logo = sLogoMarca;
    }
}

// ---- Building ----------------------------------------------------------------------------

int TDmPelgrum::RetornaNumNfe(const QString& pModelo, int pAmbiente)
{
    auto qry = nfcepedido::Comando({ "select numero_doc from retorna_numero_nfe(:pIDEMpresa,:pModelo,:pAmbiente)" });
    qry->ParamByName(QStringLiteral("pIDEMpresa"))->SetAsInteger(gIDEmpresa);
    qry->ParamByName(QStringLiteral("pModelo"))->SetAsString(pModelo);
    qry->ParamByName(QStringLiteral("pAmbiente"))->SetAsInteger(pAmbiente);
    for (int tentativa = 1;; ++tentativa) {
        // The draw writes: inside the caller's transaction when there is one (a savepoint, so a
        // try that lost to another terminal leaves nothing behind).
        TScopedTransaction transacao(*gConexao);
        QElapsedTimer espera;
        espera.start();
        try {
            qry->Open();
            const int numero = qry->Eof() ? 0 : qry->FieldByName(QStringLiteral("NUMERO_DOC"))->AsInteger();
            qry->Close();
            transacao.Commit();
            return numero;
        } catch (const EFirebirdError& e) {
            qry->Close();
            // Another terminal holds the row past the wait: nothing to draw again on, the sale
            // gives up in time.
            if (EsperaVencida(e, espera.elapsed()))
                throw;
            // Another terminal drew at the same moment (its update, or the first row's insert):
            // drawn again on what it committed.
            const bool concorrente
                = e.HasCode(isc_update_conflict) || e.HasCode(isc_unique_key_violation) || e.HasCode(isc_no_dup);
            if (!concorrente || tentativa >= 100)
                throw;
        }
    }
}

bool TDmPelgrum::GerarNFe(int pID, bool /*Apropria*/, bool NFCe, bool ContingenciaOff)
{
    using namespace nfcepedido;
    try {
        const QString uf = PAFECF->gUFAlternada.trimmed().isEmpty() ? CdsEmpresaUF->AsString() : PAFECF->gUFAlternada;
        const QString modelo = NFCe ? QStringLiteral("65") : QStringLiteral("55");
        if (!Dados_Pedido(pID, 0))
            throw EAbort();

        if (CdsPedidosNUMERO_DOC->AsString().trimmed().isEmpty()) {
            // The number and the order that holds it are one write: a number drawn is never lost,
            // and a conflict with another terminal's draw is simply tried again.
            for (int tentativa = 1;; ++tentativa) {
                try {
                    TScopedTransaction transacao(*gConexao);
                    const int numero = RetornaNumNfe(modelo, sAmbiente + 1);
                    CdsPedidos->Edit();
                    CdsPedidosNUMERO_DOC->SetAsString(ZerosEsquerda(QString::number(numero), 6));
                    if (!GravaAlteracoes(CdsPedidos))
                        throw EDatabaseError(QStringLiteral("Não foi possível gravar o número da NFC-e."));
                    transacao.Commit();
                    break;
                } catch (const EDatabaseError& e) {
                    if (CdsPedidos->State() != TDataSetState::dsBrowse)
                        CdsPedidos->Cancel();
                    // A lock error of the draw is a wait that ran out: the row is still held.
                    const auto* erro = dynamic_cast<const EFirebirdError*>(&e);
                    if (tentativa >= 5 || (erro && erro->LockConflict()))
                        throw;
                    Dados_Pedido(pID, 0);
                }
            }
        }
        Dados_PedidoItens(pID);
        Dados_PedidoFP(pID, false);

        auto contato = Consulta({ QStringLiteral("select c.NOME, c.ENDERECO, c.NUM_END, c.COMPLEMENTO, c.BAIRRO_END,"),
            QStringLiteral("c.CODCIDADE, c.CIDADE_END, c.UF_END, c.CEP_END, c.TELEFONE"),
            QStringLiteral("from contato c where c.id = :pID") });
        contato->ParamByName(QStringLiteral("pID"))->SetAsInteger(CdsPedidosIDCLIENTE->AsInteger());
        contato->Open();
        auto campoContato = [&](const char* nome) {
            return contato->Eof() ? QString() : contato->FieldByName(QString::fromLatin1(nome))->AsString();
        };

        bool aPrazo = false;
        {
            auto contas = Consulta({ QStringLiteral("select c.NUMCONTA, c.DATA_VENC, c.VALOR_CONTA from contas c"),
                QStringLiteral("where c.idpedido = :pID and c.tipo = 0 order by c.id") });
            contas->ParamByName(QStringLiteral("pID"))->SetAsInteger(pID);
            contas->Open();
            aPrazo = !contas->Eof();
        }

        TFscNFe* componente = DmFsc->FscNFe1;
        componente->NotasFiscais().Clear();
        dfeNFe::TNFe& n = componente->NotasFiscais().Add().NFe;
        const TdfeVersaoDF versao = componente->Configuracoes()->Geral()->VersaoDF;
        const TDateTime agora = Now();
        const int crt = CdsEmpresaCRT->AsInteger();

        dfeNFe::TIde& ide = n.Ide;
        ide.cNF = StrToInt(CdsPedidosPEDIDO_NUM->AsString());
        ide.natOp = CdsPedidosNATOP->AsString();
        ide.indPag = aPrazo ? ipPrazo : ipVista;
        ide.modelo = NFCe ? 65 : 55;
        ide.serie = 1;
        ide.nNF = StrToInt(CdsPedidosNUMERO_DOC->AsString());
        ide.dEmi = agora;
        ide.dSaiEnt = agora;
        ide.hSaiEnt = versao == ve310 ? TDateTime(0) : agora;
        ide.tpNF = tnSaida;
        if (ContingenciaOff) {
            ide.dhCont = agora;
            ide.xJust = QStringLiteral("FALHA TECNICA - FALTA DE CONEXÃO INTERNET");
            ide.tpEmis = teOffLine;
        } else if (sFormas >= 1 && sFormas <= 9) {
            ide.tpEmis = TdfeTipoEmissao(sFormas - 1);
        }
        ide.tpAmb = sAmbiente == 0 ? taProducao : taHomologacao;
        ide.verProc = RetornaVersaoExe();
        ide.cUF = UFtoCUF(uf);
        ide.cMunFG = StrToInt(CdsEmpresaCOD_MUNICIPIO->AsString());
        ide.finNFe = fnNormal;

        const QString documento = CdsPedidosCNPJCPF->AsString();
        const QString digitosDoc = SomenteNumeros(documento);
        const bool temIE = !SomenteNumeros(CdsPedidosINSCEST->AsString()).isEmpty();
        if (NFCe) {
            ide.idDest = doInterna;
            ide.tpImp = tiNFCe;
            ide.indFinal = cfConsumidorFinal;
            ide.indPres = pcPresencial;
        } else {
            const QString entrega = CdsPedidosUF_END_ENTREGA->AsString().trimmed();
            ide.idDest
                = !entrega.isEmpty() && entrega != CdsEmpresaUF->AsString().trimmed() ? doInterestadual : doInterna;
            ide.tpImp = tiRetrato;
            const bool consumidor = digitosDoc.size() < 12 || !temIE;
            ide.indFinal = consumidor ? cfConsumidorFinal : cfNao;
            ide.indPres = consumidor ? pcPresencial : pcNao;
        }

        dfeNFe::TEmit& emitente = n.Emit;
        emitente.CRT = crt == 0 ? crtSimplesNacional : crt == 1 ? crtSimplesExcessoReceita : crtRegimeNormal;
        emitente.CNPJCPF = CdsEmpresaCNPJ_CPF->AsString();
        emitente.IE = CdsEmpresaINSCRICAO_RG->AsString();
        emitente.xNome = CdsEmpresaRAZAO_SOCIAL->AsString();
        emitente.xFant = CdsEmpresaFANTASIA->AsString();
        emitente.IM = CdsEmpresaINSC_MUNIC->AsString();
        emitente.CNAE = SomenteNumeros(CdsEmpresaCNAE->AsString());
        emitente.EnderEmit.xLgr = CdsEmpresaENDERECO->AsString();
        emitente.EnderEmit.nro = CdsEmpresaNUMERO->AsString();
        emitente.EnderEmit.xCpl = CdsEmpresaCOMPLEMENTO->AsString();
        emitente.EnderEmit.xBairro = CdsEmpresaBAIRRO->AsString();
        emitente.EnderEmit.cMun = StrToInt(CdsEmpresaCOD_MUNICIPIO->AsString());
        emitente.EnderEmit.xMun = CdsEmpresaCIDADE->AsString();
        emitente.EnderEmit.UF = uf;
        emitente.EnderEmit.CEP = NumeroDosDigitos(CdsEmpresaCEP->AsString());
        emitente.EnderEmit.fone = CdsEmpresaTELEFONE->AsString();
        emitente.EnderEmit.cPais = 1058;
        emitente.EnderEmit.xPais = QStringLiteral("BRASIL");

        // The unidentified consumer's placeholder is no buyer's CPF: an NFC-e without one has no
        // dest at all.
        if (!(NFCe && SemDocumento(documento))) {
            dfeNFe::TDest& dest = n.Dest;
            dest.CNPJCPF = documento;
            if (!NFCe && digitosDoc.size() >= 12 && temIE) {
                dest.indIEDest = inContribuinte;
                dest.IE = CdsPedidosINSCEST->AsString();
            } else {
                dest.indIEDest = inNaoContribuinte;
                dest.IE.clear();
            }
            dest.xNome = campoContato("NOME");
            dest.EnderDest.xLgr = campoContato("ENDERECO");
            dest.EnderDest.nro = campoContato("NUM_END");
            dest.EnderDest.xCpl = campoContato("COMPLEMENTO");
            dest.EnderDest.xBairro = campoContato("BAIRRO_END");
            dest.EnderDest.cMun = NumeroDosDigitos(campoContato("CODCIDADE"));
            dest.EnderDest.xMun = campoContato("CIDADE_END");
            dest.EnderDest.UF = campoContato("UF_END");
            dest.EnderDest.CEP = NumeroDosDigitos(campoContato("CEP_END"));
            dest.EnderDest.cPais = 1058;
            dest.EnderDest.xPais = QStringLiteral("BRASIL");
            dest.EnderDest.fone = campoContato("TELEFONE");
        }

        // Nor a delivery place: the identification copies the walk-in customer's street without a
        // state, which would make every such note invalid.
        const bool entrega = !(NFCe && SemDocumento(documento));
        n.Entrega.CNPJCPF = documento;
        n.Entrega.xLgr = entrega ? CdsPedidosEND_ENTREGA->AsString() : QString();
        n.Entrega.nro = CdsPedidosNUM_END_ENTREGA->AsString();
        n.Entrega.xCpl = CdsPedidosCOMPL_END_ENTREGA->AsString();
        n.Entrega.xBairro = CdsPedidosBAIRRO_END_ENTREGA->AsString();
        n.Entrega.cMun = NumeroDosDigitos(campoContato("CODCIDADE"));
        n.Entrega.xMun = CdsPedidosCID_END_ENTREGA->AsString();
        n.Entrega.UF = CdsPedidosUF_END_ENTREGA->AsString();

        // An empty entry would be an invalid autXML group.
        if (!SomenteNumeros(sCNPJContador).isEmpty())
            n.autXML.Add().CNPJCPF = sCNPJContador;

        const bool temCOO = CdsPedidosCOO->AsInteger() >= 1;
        // Each item's gross, discount and surcharge as every book and file states them.
        const int decimais = PAFECF ? PAFECF->gDecimais : 2;
        const std::vector<TValoresItem> valores = ValoresDosItens(
            ItensVendaAtuais(), CdsPedidosDESCONTO->AsFloat(), CdsPedidosACRESCIMO->AsFloat(), decimais);
        dfeNFe::TICMSTot& tot = n.Total.ICMSTot;
        auto soma = [](Currency& total, Currency& valor, double v) {
            valor = Centavos(EmCentavos(v));
            total += valor;
        };
        int nItem = 0;
        for (CdsPedidoItens->First(); !CdsPedidoItens->Eof(); CdsPedidoItens->Next()) {
            if (CdsPedidoItensCANCELADO->AsString() != QLatin1String("N"))
                continue;
            const size_t i = size_t(nItem);
            const bool produto = DmProdutos->Dados_Produto(CdsPedidoItensIDPRODUTO->AsInteger());
            auto campoProduto = [&](TField* f) { return produto ? f->AsString() : QString(); };
            dfeNFe::TDetCollectionItem& det = n.Det.Add();
            dfeNFe::TProd& p = det.Prod;
            p.nItem = ++nItem;
            p.cProd = QString::number(CdsPedidoItensIDPRODUTO->AsInteger());
            const QString ean = CdsPedidoItensEAN13->AsString().trimmed();
            p.cEAN = ValidaEAN13(ean) ? ean : QString();
            p.cEANTrib = p.cEAN;
            p.xProd = CdsPedidoItensDESCRICAO->AsString();
            p.NCM = campoProduto(DmProdutos->CdsProdutosCODIGO_NCM);
            const QString cest = campoProduto(DmProdutos->CdsProdutosCOD_CEST).trimmed();
            if (!cest.isEmpty())
                p.CEST = cest;
            p.CFOP = temCOO ? QStringLiteral("5929") : CdsPedidoItensCFOP->AsString();
            p.uCom = campoProduto(DmProdutos->CdsProdutosUNIDADE);
            p.uTrib = p.uCom;
            p.qCom = Valor(CdsPedidoItensQUANTIDADE);
            p.qTrib = p.qCom;
            p.vUnCom = CdsPedidoItensVALOR->AsFloat();
            p.vUnTrib = p.vUnCom;
            p.vProd = Centavos(valores[i].Bruto);
            p.vDesc = Centavos(valores[i].Desconto);
            p.vOutro = Centavos(valores[i].Acrescimo);
            tot.vProd += p.vProd;
            tot.vDesc += p.vDesc;
            tot.vOutro += p.vOutro;

            dfeNFe::TICMS& icms = det.Imposto.ICMS;
            bool convertido = false;
            if (crt == 0) {
                const TdfeCSOSNIcms c = StrToCSOSNIcms(convertido, CdsPedidoItensCSOSN->AsString().trimmed());
                if (convertido)
                    icms.CSOSN = c;
            } else {
                const TdfeCSTIcms c = StrToCSTICMS(convertido, CdsPedidoItensCST->AsString().trimmed().right(2));
                if (convertido)
                    icms.CST = c;
            }
            icms.orig = oeNacional;
            icms.modBC = dbiValorOperacao;
            icms.vBC = Centavos(EmCentavos(CdsPedidoItensBASE_ICMS->AsFloat()));
            icms.pICMS = produto ? Valor(DmProdutos->CdsProdutosALIQUOTA_ICMS) : Currency(0);
            icms.vICMS = Centavos(EmCentavos(CdsPedidoItensVALOR_ICMS->AsFloat()));
            icms.modBCST = dbisMargemValorAgregado;
            icms.pMVAST = Valor(CdsPedidoItensMVA);
            icms.pRedBCST = Currency(0);
            icms.vBCST = Centavos(EmCentavos(CdsPedidoItensBASE_ICMS_ST->AsFloat()));
            icms.vICMSST = Centavos(EmCentavos(CdsPedidoItensVALOR_ICMS_ST->AsFloat()));
            icms.pRedBC = Valor(CdsPedidoItensREDUCAO_BASE);
            SoOQueOGrupoLeva(icms, crt == 0);
            tot.vBC += icms.vBC;
            tot.vICMS += icms.vICMS;
            tot.vBCST += icms.vBCST;
            tot.vST += icms.vICMSST;

            if (!CdsPedidoItensCST_PIS->AsString().trimmed().isEmpty()) {
                const TdfeCstPis c = StrToCSTPIS(convertido, CdsPedidoItensCST_PIS->AsString().trimmed());
                if (convertido)
                    det.Imposto.PIS.CST = c;
                det.Imposto.PIS.vBC = Centavos(EmCentavos(CdsPedidoItensBASE_PIS->AsFloat()));
                det.Imposto.PIS.pPIS = Valor(CdsPedidoItensALIQ_PIS);
                if (!ContribuicaoSemValor(CdsPedidoItensCST_PIS->AsString()))
                    soma(tot.vPIS, det.Imposto.PIS.vPIS, CdsPedidoItensVALOR_PIS->AsFloat());
            }
            if (!CdsPedidoItensCST_COFINS->AsString().trimmed().isEmpty()) {
                const TdfeCstCofins c = StrToCSTCOFINS(convertido, CdsPedidoItensCST_COFINS->AsString().trimmed());
                if (convertido)
                    det.Imposto.COFINS.CST = c;
                det.Imposto.COFINS.vBC = Centavos(EmCentavos(CdsPedidoItensBASE_COFINS->AsFloat()));
                det.Imposto.COFINS.pCOFINS = Valor(CdsPedidoItensALIQ_COFINS);
                if (!ContribuicaoSemValor(CdsPedidoItensCST_COFINS->AsString()))
                    soma(tot.vCOFINS, det.Imposto.COFINS.vCOFINS, CdsPedidoItensVALOR_COFINS->AsFloat());
            }
        }

        // Every total is its items' sum. The till charges neither freight, insurance nor IPI on
        // top of the items (the order's own columns for them stay off the note); the note's value
        // is the layout's sum, the items' net (what the customer was charged) when the issuer
        // retains no ICMS-ST.
        tot.vNF = tot.vProd - tot.vDesc + tot.vOutro + tot.vST;

        n.Transp.modFrete = NFCe ? mfSemFrete : mfContaEmitente;

        double troco = 0;
        if (NFCe) {
            // Register A2 is not moved here: a rebuild or a resend would count the sale again; it
            // follows the first key recorded on the order.
            for (CdsPedidoFP->First(); !CdsPedidoFP->Eof(); CdsPedidoFP->Next()) {
                TdfeFormaPagamento forma = fpDinheiro;
                // In cents, as the note states them: the payments add up to its value to the cent.
                Currency vPag(CdsPedidoFPVALOR->AsFloat());
                bool cartao = false;
                switch (CdsPedidoFPTIPO_DOCUMENTO->AsInteger()) {
                case 0:
                    troco += CdsPedidoFPTROCO->AsFloat();
                    vPag -= Currency(CdsPedidoFPTROCO->AsFloat());
                    break;
                case 1:
                    forma = fpCheque;
                    break;
                case 2:
                    cartao = true;
                    forma = CdsPedidoFPTIPO_TEF->AsString() == QLatin1String("CREDITO") ? fpCartaoCredito
                                                                                        : fpCartaoDebito;
                    break;
                case 3:
                case 4:
                case 5:
                    forma = fpCreditoLoja;
                    break;
                case 6:
                    forma = fpOutro;
                    break;
                default:
                    continue;
                }
                dfeNFe::TpagCollectionItem& pag = n.pag.Add();
                pag.tPag = forma;
                pag.vPag = vPag;
                if (cartao) {
                    pag.tpIntegra = tiPagIntegrado;
                    pag.CNPJ = CdsPedidoFPCNPJ_OPERADORA->AsString();
                    pag.cAut = CdsPedidoFPNSU_DOC->AsString();
                    pag.tBand = Bandeira(CdsPedidoFPNOME_REDE->AsString());
                }
            }
        } else {
            n.Cobr.Fat.nFat = CdsPedidosNUMERO_DOC->AsString();
            n.Cobr.Fat.vOrig = Valor(CdsPedidosVALOR_TOTAL);
            n.Cobr.Fat.vDesc = Currency(0);
            n.Cobr.Fat.vLiq = Valor(CdsPedidosVALOR_TOTAL);
            auto contas = Consulta({ QStringLiteral("select c.NUMCONTA, c.DATA_VENC, c.VALOR_CONTA from contas c"),
                QStringLiteral("where c.idpedido = :pID and c.tipo = 0 order by c.id") });
            contas->ParamByName(QStringLiteral("pID"))->SetAsInteger(pID);
            contas->Open();
            dfeNFe::TpagCollectionItem& pag = n.pag.Add();
            pag.vPag = Valor(CdsPedidosVALOR_TOTAL);
            if (!contas->Eof()) {
                for (; !contas->Eof(); contas->Next()) {
                    auto& dup = n.Cobr.Dup.Add();
                    dup.nDup = contas->FieldByName(QStringLiteral("NUMCONTA"))->AsString();
                    dup.dVenc = contas->FieldByName(QStringLiteral("DATA_VENC"))->AsDateTime();
                    dup.vDup = Valor(contas->FieldByName(QStringLiteral("VALOR_CONTA")));
                }
                pag.tPag = fpCreditoLoja;
            } else {
                auto& dup = n.Cobr.Dup.Add();
                dup.nDup = CdsPedidosPEDIDO_NUM->AsString();
                dup.dVenc = CdsPedidosDATA_PEDIDO->AsDateTime();
                dup.vDup = Valor(CdsPedidosVALOR_TOTAL);
                pag.tPag = fpDinheiro;
            }
        }

        const QString fim = QStringLiteral("\r\n");
        QString infCpl = QStringLiteral("MD-5: ") + PAFECF->gMD5 + fim;
        if (CdsPedidosCOO->AsInteger() > 0)
            infCpl += QStringLiteral("Número do COO do cupom: ")
                + ZerosEsquerda(QString::number(CdsPedidosCOO->AsInteger()), 6) + fim;
        if (troco > 0)
            infCpl += QStringLiteral("Valor do troco: R$") + FormatFloat(PAFECF->gMascaraDec, troco) + fim;
        infCpl += QStringLiteral("Valor aproximado dos tributos desta Nota confome Lei Fed 12.741./2012 - R$")
            + FormatFloat(PAFECF->gMascaraDec, CdsPedidosVALOR_CARGA_TRIB->AsFloat()) + QStringLiteral(" - Fonte IBPT")
            + fim;
        if (!NFCe)
            for (TField* obs : { CdsPedidosOBSNFE_1, CdsPedidosOBSNFE_2, CdsPedidosOBSNFE_3, CdsPedidosOBSNFE_4 })
                if (!obs->AsString().isEmpty())
                    infCpl += obs->AsString() + fim;
        if (gTipoDocFiscal == 1)
            infCpl += QStringLiteral("OPERADOR: ") + PAFECF->gNomeOperador + QStringLiteral(" - Caixa: ")
                + PAFECF->gCaixa + fim;
        n.InfAdic.infCpl = infCpl;
        n.InfAdic.infAdFisco.clear();
        return true;
    } catch (const Exception& e) {
        MostraFalhaGeracao(MensagemDesistencia(e));
    } catch (const std::exception& e) {
        MostraFalhaGeracao(QString::fromUtf8(e.what()));
    }
    return false;
}

// ---- Outcomes ----------------------------------------------------------------------------

void TDmPelgrum::ReassinaPedido(int pIDPedido)
{
    ReassinaLinhas(*gConexao, QStringLiteral("pedido"), ColunasAssinadasPedido(QStringLiteral("pedido")),
        QStringLiteral("id"), pIDPedido);
}

namespace nfcepedido {

// The order dataset shows the stored row again, so that its next save signs what is stored.
void RecarregaPedido(TDmPelgrum& dm, int pIDPedido)
{
    if (dm.CdsPedidos->Active() && !dm.CdsPedidos->IsEmpty() && dm.CdsPedidosID->AsInteger() == pIDPedido
        && dm.CdsPedidos->State() == TDataSetState::dsBrowse && dm.CdsPedidos->ChangeCount() == 0)
        dm.Dados_Pedido(pIDPedido, 0);
}

} // namespace nfcepedido

void TDmPelgrum::GravaChaveNFeEnvio(int pIDPedido, const QString& pChave)
{
    ExecutaAcaoConcorrente([&] {
        auto upd = pChave.isEmpty()
            ? nfcepedido::Comando({ "update pedido p set p.chave_nfe_envio = null where p.id = :pID" })
            : nfcepedido::Comando({ "update pedido p set p.chave_nfe_envio = :pChave where p.id = :pID" });
        if (!pChave.isEmpty())
            upd->ParamByName(QStringLiteral("pChave"))->SetAsString(pChave);
        upd->ParamByName(QStringLiteral("pID"))->SetAsInteger(pIDPedido);
        upd->ExecSQL();
        ReassinaPedido(pIDPedido);
    });
    nfcepedido::RecarregaPedido(*this, pIDPedido);
}

QString TDmPelgrum::ChaveNFeEnvio(int pIDPedido)
{
    auto qry = Consulta({ QStringLiteral("select p.chave_nfe_envio from pedido p where p.id = :pID") });
    qry->ParamByName(QStringLiteral("pID"))->SetAsInteger(pIDPedido);
    qry->Open();
    return qry->Eof() ? QString() : qry->Fields(0)->AsString();
}

void TDmPelgrum::GravaChaveNFEPedido(const QString& pChaveNFe, const QString& pProtocol, const QString& pRecibo,
    const QString& NumLote, const QString& NomeArqXML, const QString& Status_NFe, int TipoEmiss, int pIDPedido,
    TDateTime Data_Autoriza, TDateTime Hora_Autoriza)
{
    int h = 0, m = 0, s = 0, ms = 0;
    DecodeTime(Hora_Autoriza, h, m, s, ms);
    TDateTime data = DateOf(Data_Autoriza);
    // The Amazonas authority answers an hour behind the terminal's clock.
    if (sUFWSAux == QLatin1String("AM")) {
        ++h;
        if (h == 24) {
            h = 0;
            data = IncDay(data, 1);
        }
    }
    ExecutaAcaoConcorrente([&] {
        bool primeira = false;
        {
            auto antes = nfcepedido::Comando({ "select p.chave_nfe from pedido p where p.id = :pID" });
            antes->ParamByName(QStringLiteral("pID"))->SetAsInteger(pIDPedido);
            antes->Open();
            primeira = !antes->Eof() && antes->Fields(0)->AsString().trimmed().isEmpty();
        }
        auto upd = nfcepedido::Comando({ "update pedido p set", "p.CHAVE_NFE = :pChave,", "p.STATUS_NFE = :pStatus,",
            "p.PROTOCOLO_NFE = :pProtocolo,", "p.RECIBO_NFE = :pRecibo,", "p.NFE_TIPOEMISS = :pTipoEmiss,",
            "p.num_lote = :pnumlote,", "p.arquivo_xml = :pArquivo_xml,", "p.data_autoriza = :pDtAutoriza,",
            "p.hora_autoriza = :pHrAutoriza,", "p.data_entrega = current_date,", "p.hora_entrega = current_time",
            "where p.ID = :pIDPed" });
        upd->ParamByName(QStringLiteral("pChave"))->SetAsString(pChaveNFe);
        upd->ParamByName(QStringLiteral("pStatus"))->SetAsString(Status_NFe);
        upd->ParamByName(QStringLiteral("pProtocolo"))->SetAsString(pProtocol);
        upd->ParamByName(QStringLiteral("pRecibo"))->SetAsString(pRecibo);
        upd->ParamByName(QStringLiteral("pTipoEmiss"))->SetAsInteger(TipoEmiss);
        upd->ParamByName(QStringLiteral("pnumlote"))->SetAsString(NumLote);
        upd->ParamByName(QStringLiteral("pArquivo_xml"))->SetAsString(NomeArqXML);
        upd->ParamByName(QStringLiteral("pDtAutoriza"))->SetAsDateTime(data);
        upd->ParamByName(QStringLiteral("pHrAutoriza"))->SetAsDateTime(EncodeTime(h, m, s, ms));
        upd->ParamByName(QStringLiteral("pIDPed"))->SetAsInteger(pIDPedido);
        upd->ExecSQL();
        // An offline note keeps the key sent before it: the authority may still hold that one.
        if (TipoEmiss != 9) {
            auto limpa = nfcepedido::Comando({ "update pedido p set p.chave_nfe_envio = null where p.id = :pID" });
            limpa->ParamByName(QStringLiteral("pID"))->SetAsInteger(pIDPedido);
            limpa->ExecSQL();
        }
        ReassinaPedido(pIDPedido);
        // A denied or cancelled note is no sale: its payments stay out of the day's totals.
        const int cStat = Status_NFe.trimmed().toInt();
        if (primeira && !pChaveNFe.trimmed().isEmpty() && !TFscNFe::CstatDenegada(cStat)
            && !TFscNFe::CstatCancelada(cStat)) {
            auto fp = Consulta({ QStringLiteral("select f.DESCRICAO, f.VALOR, f.TROCO from pedido_formapag f"),
                QStringLiteral("where f.idpedido = :pID order by f.id") });
            fp->ParamByName(QStringLiteral("pID"))->SetAsInteger(pIDPedido);
            fp->Open();
            for (; !fp->Eof(); fp->Next())
                GravaRegistroA2(
                    Date(), fp->Fields(0)->AsString(), 3, fp->Fields(1)->AsFloat() - fp->Fields(2)->AsFloat(), true);
        }
    });
    nfcepedido::RecarregaPedido(*this, pIDPedido);
}

bool TDmPelgrum::VerificaChaveNFeLancada(const QString& ChaveNFe)
{
    auto qry = Consulta({ QStringLiteral("select p.id from pedido p"), QStringLiteral("where p.chave_nfe = :pChave") });
    qry->ParamByName(QStringLiteral("pChave"))->SetAsString(ChaveNFe);
    qry->Open();
    return !qry->Eof();
}

bool TDmPelgrum::Grava_CancelamentoNFCe(const QString& ChaveNFe, const QString& Status, int pIDUsuario)
{
    int id = 0;
    ExecutaAcaoConcorrente([&] {
        id = 0;
        auto qry = nfcepedido::Comando({ "select p.id from pedido p", "where p.chave_nfe = :pChave",
            "and (p.status_nfe = '100' or p.status_nfe = '150')", "and p.cancelado = 'N'" });
        qry->ParamByName(QStringLiteral("pChave"))->SetAsString(ChaveNFe);
        qry->Open();
        if (qry->Eof())
            return;
        id = qry->Fields(0)->AsInteger();
        qry->Close();
        auto upd = nfcepedido::Comando({ "update pedido p set", "p.cancelado = 'S',", "p.status_nfe = :pStatus,",
            "p.idusuariocanc = :pUsuario,", "p.status_abastec = 0", "where p.id = :pID" });
        upd->ParamByName(QStringLiteral("pStatus"))->SetAsString(Status);
        upd->ParamByName(QStringLiteral("pUsuario"))->SetAsInteger(pIDUsuario);
        upd->ParamByName(QStringLiteral("pID"))->SetAsInteger(id);
        upd->ExecSQL();
        ReassinaPedido(id);
        // The note's dispensings are pending again with its cancellation, or neither is.
        if (DmPosto)
            DmPosto->RetornaAbastecimentos(AbastecimentosDoPedido(id, 0), true);
    });
    if (id == 0)
        return false;
    nfcepedido::RecarregaPedido(*this, id);
    return true;
}

bool TDmPelgrum::LocalizaXMLBanco(QString& pXML, const QString& ChaveNFe)
{
    try {
        auto qry
            = Consulta({ QStringLiteral("select * from nfe_xml x"), QStringLiteral("where x.chave_nfe = :pChave") });
        qry->ParamByName(QStringLiteral("pChave"))->SetAsString(QStringLiteral("NFe") + SomenteNumeros(ChaveNFe));
        qry->Open();
        if (qry->Eof())
            return false;
        pXML = qry->FieldByName(QStringLiteral("ARQUIVO_XML"))->AsString();
        return true;
    } catch (const Exception& e) {
        ShowMessage(e.Message());
    }
    return false;
}

void TDmPelgrum::LoadXML(QPlainTextEdit* MyMemo, QPlainTextEdit* MyWebBrowser)
{
    const QString arquivo = ProgramFolder() + QStringLiteral("/temp.xml");
    {
        QSaveFile f(arquivo);
        if (!f.open(QIODevice::WriteOnly))
            throw Exception(QStringLiteral("Não foi possível gravar o arquivo ") + arquivo);
        // One line end after each of the memo's lines; a text ending in a line end has no empty
        // last line.
        QStringList linhas = MyMemo->toPlainText().split(u'\n');
        if (!linhas.isEmpty() && linhas.last().isEmpty())
            linhas.removeLast();
        QByteArray texto;
        for (const QString& l : std::as_const(linhas))
            texto += l.toUtf8() + '\n';
        f.write(texto);
        if (!f.commit())
            throw Exception(QStringLiteral("Não foi possível gravar o arquivo ") + arquivo);
    }
    // The view shows the file as written, never as markup to render.
    QFile f(arquivo);
    if (!f.open(QIODevice::ReadOnly))
        throw Exception(QStringLiteral("Não foi possível ler o arquivo ") + arquivo);
    MyWebBrowser->setReadOnly(true);
    MyWebBrowser->setPlainText(QString::fromUtf8(f.readAll()));
}

int TDmPelgrum::RetornaSequenciaCartaCorrecao()
{
    auto qry = nfcepedido::Comando({ "SELECT GEN_ID(SEQ_CARTA_CORRECAO,1) FROM RDB$DATABASE" });
    qry->Open();
    return qry->Fields(0)->AsInteger();
}

bool TDmPelgrum::VerificaNFCePendente()
{
    // An order holding a key but never confirmed is pending too: its after-emission steps never
    // ran. A denied note is no sale and waits for nothing.
    auto qry = Consulta({ QStringLiteral("select p.id,p.data_pedido,p.data_entrega,p.idcliente,"),
        QStringLiteral("p.cliente,p.valor_total from pedido p"), QStringLiteral("where p.confirmada = 'N'"),
        QStringLiteral("and p.cancelado = 'N'"), QStringLiteral("and (p.coo is null or p.coo <=0)"),
        QStringLiteral("and coalesce(p.status_nfe, '') not in ") + TFscNFe::ListaSqlCstatDenegada(),
        QStringLiteral("and ((p.chave_nfe is null or p.chave_nfe = '') and p.nfe_tipoemiss is null"),
        QStringLiteral("or (p.chave_nfe <> '' and p.nfe_tipoemiss is not null)"),
        QStringLiteral("or p.chave_nfe_envio is not null)"), QStringLiteral("order by p.data_entrega desc") });
    qry->Open();
    return !qry->Eof();
}

// ---- Sending -----------------------------------------------------------------------------

namespace nfcepedido {

// The note in the component's list recorded on the order with its protocol (authorised, or under
// the status given), its nfeProc stored.
void RegistraAutorizada(
    TDmPelgrum& dm, int pID, NotaFiscal& nota, const QString& recibo, const QString& lote, int cStat = 0)
{
    const dfeNFe::TProcNFe& p = nota.NFe.procNFe;
    nota.GravarXML();
    // The nfeProc and the key recorded on the order stand together.
    ExecutaAcaoConcorrente([&] {
        dm.GravaArquivoXML(("NFe" + nota.NumID()).toUtf8(), nota.XMLOriginal());
        dm.GravaChaveNFEPedido(p.chNFe.isEmpty() ? nota.NumID() : p.chNFe, p.nProt, recibo, lote, nota.NomeArq,
            QString::number(cStat != 0 ? cStat : p.cStat), dm.sFormas, pID, p.dhRecbto, p.dhRecbto);
    });
    RecarregaPedido(dm, pID);
}

bool Autorizado(int cStat)
{
    return cStat == 100 || cStat == 150;
}

// The sale of an order whose note the authority holds cancelled is undone as every cancellation
// is, by the sale's own step above this layer: the program's request (user 0) goes on the order in
// the caller's transaction, beside the status, and that step records it whole from the authority.
void SolicitaCancelamento(TDmPelgrum& dm, int pID)
{
    auto upd = Comando(
        { "update pedido p set p.canc_pendente = '0' where p.id = :pID and coalesce(p.cancelado, 'N') <> 'S'" });
    upd->ParamByName(QStringLiteral("pID"))->SetAsInteger(pID);
    upd->ExecSQL();
    dm.ReassinaPedido(pID);
}

// What the cashier is told of a note the authority denied: it is kept, with its number, and the
// sale is made again on a new order.
QString AvisoDenegada(int pID, const QString& pChave, int cStat, const QString& pMotivo)
{
    return QStringLiteral("A SEFAZ denegou a NFC-e do pedido %1 (chave %2): %3 - %4.\r\nA nota fica gravada "
                          "como denegada e o número dela não pode ser usado de novo; a venda não foi concluída "
                          "(nada saiu do estoque nem entrou no caixa).\r\n")
               .arg(pID)
               .arg(SomenteNumeros(pChave))
               .arg(cStat)
               .arg(pMotivo)
        + (cStat == 302 || cStat == 303
                ? QStringLiteral("Para vender, registre a venda em um novo pedido, sem identificar o destinatário.")
                : QStringLiteral("A empresa precisa regularizar sua situação na SEFAZ (fale com o contador) antes "
                                 "de emitir novas NFC-e."));
}

// What the cashier reads of a note the program's own schema check refused (Erro, the validator's
// words): the field and the value refused, in our words; nothing went to the authority, and it is
// the program's fault to report, the sale kept for the resend.
QString AvisoNotaInvalida(int pID, const QString& Erro)
{
    static const QRegularExpression campo(QStringLiteral("Element '(?:\\{[^}]*\\})?([^']+)'"));
    static const QRegularExpression valor(QStringLiteral("The value '([^']*)'"));
    const QRegularExpressionMatch c = campo.match(Erro);
    const QRegularExpressionMatch v = valor.match(Erro);
    const QString recusado = !c.hasMatch() ? QStringLiteral("um campo que não pôde ser identificado")
        : v.hasMatch() ? QStringLiteral("o campo %1 com o valor \"%2\"").arg(c.captured(1), v.captured(1))
                       : QStringLiteral("o campo %1").arg(c.captured(1));
    return QStringLiteral("A NFC-e do pedido %1 não passou na conferência do próprio programa: o leiaute da nota "
                          "recusou %2.\r\nNada foi enviado à SEFAZ e a venda continua pendente. É uma falha do "
                          "programa, não da operação do caixa: informe o suporte; a venda pode ser reenviada pela "
                          "opção de pendentes.")
        .arg(pID)
        .arg(recusado);
}

// The component's notes checked against the layout's schema; a refusal raised as AvisoNotaInvalida.
void ValidaNotas(TFscNFe* nfe, int pID)
{
    try {
        nfe->NotasFiscais().Validar();
    } catch (const Exception&) {
        throw Exception(AvisoNotaInvalida(pID, nfe->NotasFiscais()[0].ErroValidacaoCompleto));
    }
}

} // namespace nfcepedido

TDmPelgrum::TSituacaoEnvio TDmPelgrum::AcertaChaveEmVoo(int pID, const QString& pChave, QString* pErro)
{
    TFscNFe* nfe = DmFsc->FscNFe1;
    QString xml;
    nfe->NotasFiscais().Clear();
    // The note the authority may hold is the stored signed one: it is what gets its protocol.
    if (LocalizaXMLBanco(xml, pChave))
        nfe->NotasFiscais().LoadFromString(xml.toUtf8(), false);
    const bool comNota = nfe->NotasFiscais().Count() > 0;
    TNFeConsulta& consulta = nfe->WebServices().Consulta();
    auto semResposta = [pErro](const QString& motivo) {
        if (pErro)
            *pErro = motivo;
        return TSituacaoEnvio::SemResposta;
    };
    try {
        if (comNota)
            nfe->Consultar();
        else
            nfe->Consultar(SomenteNumeros(pChave));
    } catch (const Exception& e) {
        // The component raises on any answer but a note it holds: "unknown" is still an answer.
        if (consulta.cStat == 217)
            return TSituacaoEnvio::Desconhecida;
        return semResposta(e.Message());
    }
    const int cStat = consulta.cStat;
    if (nfcepedido::Autorizado(cStat) && comNota) {
        nfcepedido::RegistraAutorizada(
            *this, pID, nfe->NotasFiscais()[0], consulta.Protocolo, FormatDateTime(QStringLiteral("hhnn"), Now()));
        return TSituacaoEnvio::Autorizada;
    }
    if (cStat == 217)
        return TSituacaoEnvio::Desconhecida;
    const dfeNFe::TProcNFe& prot = *consulta.protNFe;
    if (prot.chNFe.isEmpty())
        return semResposta(QString::number(cStat) + QStringLiteral(" - ") + consulta.XMotivo);

    // The authority holds the note (denied, cancelled): its own status goes on the order, which
    // then waits for nothing more; a cancelled one keeps the cancellation's code, as the column
    // does after a cancellation, with the request that undoes its sale: no sale stands on a
    // cancelled note.
    const bool cancelada = TFscNFe::CstatCancelada(cStat);
    const int status = cancelada ? cStat : prot.cStat;
    ExecutaAcaoConcorrente([&] {
        if (comNota && !nfe->NotasFiscais()[0].NFe.procNFe.nProt.isEmpty())
            nfcepedido::RegistraAutorizada(*this, pID, nfe->NotasFiscais()[0], prot.nProt, QString(), status);
        else
            GravaChaveNFEPedido(prot.chNFe, prot.nProt, prot.nProt, QString(), QString(), QString::number(status),
                sFormas, pID, Now(), Now());
        if (cancelada)
            nfcepedido::SolicitaCancelamento(*this, pID);
    });
    nfcepedido::RecarregaPedido(*this, pID);
    return nfcepedido::Autorizado(status) ? TSituacaoEnvio::Autorizada : TSituacaoEnvio::Registrada;
}

QString TDmPelgrum::AvisoNFCeNaoGravada(int pIDPedido, const QString& pChave, const QString& pFalha)
{
    const QString chave = SomenteNumeros(pChave);
    return QStringLiteral(
        "A NFC-e %1 desta venda (chave %2) foi emitida, mas a venda do pedido %3 não foi gravada%4.\r\n"
        "A NFC-e é válida: não registre a venda de novo. Finalize-a pela opção de pendentes, que "
        "a grava com esta mesma NFC-e.")
        .arg(chave.size() == 44 ? QString::number(chave.mid(25, 9).toInt()) : chave)
        .arg(chave)
        .arg(pIDPedido)
        .arg(pFalha.isEmpty() ? QString() : QStringLiteral(": ") + pFalha);
}

bool TDmPelgrum::EmiteNFCePedido(int pID, bool& Contingencia, const std::function<void(const QString&)>& Progresso)
{
    using namespace nfcepedido;
    Contingencia = false;
    const auto aguarde = [&Progresso](const char* texto) {
        if (Progresso)
            Progresso(QString::fromUtf8(texto));
    };
    TFscNFe* nfe = DmFsc->FscNFe1;
    {
        // A note already recorded is the sale's: a second one for the order is never issued.
        auto qry = Consulta({ QStringLiteral("select p.chave_nfe, p.nfe_tipoemiss from pedido p where p.id = :pID") });
        qry->ParamByName(QStringLiteral("pID"))->SetAsInteger(pID);
        qry->Open();
        if (!qry->Eof() && !qry->Fields(0)->AsString().trimmed().isEmpty() && !qry->Fields(1)->IsNull()) {
            Contingencia = qry->Fields(1)->AsInteger() == 9;
            return true;
        }
    }
    // The authority holds the note denied or cancelled, as the query recorded it on the order: no
    // sale, and the cashier learns what to do.
    const auto avisaRegistrada = [pID, nfe](const QString& pChave) {
        const TNFeConsulta& c = nfe->WebServices().Consulta();
        if (TFscNFe::CstatCancelada(c.cStat))
            ShowMessage(QStringLiteral("A NFC-e do pedido %1 (chave %2) consta na SEFAZ como cancelada (%3 - %4): o "
                                       "pedido foi gravado como cancelado.")
                            .arg(pID)
                            .arg(SomenteNumeros(pChave))
                            .arg(c.cStat)
                            .arg(c.XMotivo));
        else
            ShowMessage(AvisoDenegada(pID, pChave, c.protNFe->cStat, c.protNFe->xMotivo));
        return false;
    };
    // The authority holds the note authorised: a record that gives up leaves a valid note the
    // cashier must not issue again, finished later from the pending list (its key stays in flight).
    const auto acerta = [this, pID](const QString& pChave) {
        try {
            return AcertaChaveEmVoo(pID, pChave);
        } catch (const EAbort&) {
            throw;
        } catch (const std::exception& e) {
            RecarregaPedido(*this, pID);
            if (Autorizado(DmFsc->FscNFe1->WebServices().Consulta().cStat))
                MessageDlg(AvisoNFCeNaoGravada(pID, pChave, MotivoFalhaGravacao(e)), mtWarning, { mbOK });
            else
                ShowMessage(MensagemFalhaGravacao(e));
            throw EAbort();
        }
    };
    const QString emVoo = ChaveNFeEnvio(pID);
    if (!emVoo.isEmpty()) {
        switch (acerta(emVoo)) {
        case TSituacaoEnvio::Autorizada:
            return true;
        case TSituacaoEnvio::Desconhecida:
            break;
        case TSituacaoEnvio::Registrada:
            return avisaRegistrada(emVoo);
        case TSituacaoEnvio::SemResposta:
            ShowMessage(QStringLiteral("Não foi possível consultar a NFCe enviada anteriormente (chave ") + emVoo
                + QStringLiteral("). Nada foi enviado; tente novamente."));
            return false;
        }
    }

    QString chave;
    std::optional<QString> falha;
    {
        // The number drawn, the signed note and the key in flight stand together, one commit: not
        // saved, nothing sent and no number used, and a restart knows what may be at the authority.
        // A row another terminal holds is waited for a bounded time.
        TScopedTransaction transacao(*gConexao, std::nullopt, kEsperaBloqueio);
        try {
            bool gerada = false;
            {
                TFalhaAdiada adia(falha);
                aguarde("Gerando arquivo XML. Aguarde...");
                gerada = GerarNFe(pID, false, true, false);
            }
            if (gerada) {
                nfe->NotasFiscais().Assinar();
                NotaFiscal& nota = nfe->NotasFiscais()[0];
                nota.GravarXML();
                aguarde("Gravando XML no banco de dadoos. Aguarde...");
                GravaArquivoXML(("NFe" + nota.NumID()).toUtf8(), nota.XMLAssinado());
                aguarde("Validando a NFCe. Aguarde...");
                ValidaNotas(nfe, pID);
                GravaChaveNFeEnvio(pID, nota.NumID());
                transacao.Commit();
                chave = nota.NumID();
            }
        } catch (const Exception& e) {
            falha = MensagemFalhaGravacao(e);
        }
    }
    RecarregaPedido(*this, pID);
    if (chave.isEmpty()) {
        if (falha)
            ShowMessage(*falha);
        return false;
    }

    const QString lote = FormatDateTime(QStringLiteral("hhnn"), Now());
    aguarde("Enviando a NFCe. Aguarde...");
    QString erro;
    try {
        // Signed and validated above: the batch goes as stored.
        nfe->WebServices().Envia(lote, false);
    } catch (const Exception& e) {
        erro = e.Message();
    }
    NotaFiscal& nota = nfe->NotasFiscais()[0];
    const int cStatNota = nota.NFe.procNFe.cStat;
    const int cStatLote = nfe->WebServices().Enviar().cStat;
    const int cStatRetorno = nfe->WebServices().Retorno().cStat;
    const QString recibo = nfe->WebServices().Enviar().Recibo();
    if (Autorizado(cStatNota)) {
        try {
            RegistraAutorizada(*this, pID, nota, recibo, lote);
        } catch (const EAbort&) {
            throw;
        } catch (const std::exception& e) {
            RecarregaPedido(*this, pID);
            MessageDlg(AvisoNFCeNaoGravada(pID, chave, MotivoFalhaGravacao(e)), mtWarning, { mbOK });
            throw EAbort();
        }
        return true;
    }
    auto recusa = [&](int cStat, const QString& motivo) {
        GravaChaveNFeEnvio(pID, QString());
        ShowMessage(QString::number(cStat) + QStringLiteral(" - ") + motivo);
        return false;
    };
    // A denied note is the authority's for good, with its number: recorded with its status, the
    // order leaves the pending list and the cashier learns what to do.
    if (TFscNFe::CstatDenegada(cStatNota)) {
        RegistraAutorizada(*this, pID, nota, recibo, lote, cStatNota);
        ShowMessage(AvisoDenegada(pID, nota.NumID(), cStatNota, nota.NFe.procNFe.xMotivo));
        return false;
    }
    // An answer that names the batch or the note refused: nothing of it stands at the authority.
    if (cStatLote != 0 && cStatLote != 103 && recibo.isEmpty())
        return recusa(cStatLote, nfe->WebServices().Enviar().xMotivo);
    if (cStatRetorno == 104 && cStatNota != 0 && cStatNota != 204)
        return recusa(cStatNota, nota.NFe.procNFe.xMotivo);
    if (cStatRetorno != 0 && cStatRetorno != 104 && cStatRetorno != 105)
        return recusa(cStatRetorno, nfe->WebServices().Retorno().xMotivo);

    // No answer, a duplicate (204) or still in process: the authority is asked before anything
    // else is issued for this number.
    switch (acerta(chave)) {
    case TSituacaoEnvio::Autorizada:
        return true;
    case TSituacaoEnvio::Registrada:
        return avisaRegistrada(chave);
    case TSituacaoEnvio::Desconhecida:
    case TSituacaoEnvio::SemResposta:
        break;
    }

    try {
        nfe->NotasFiscais().Clear();
        aguarde("Gerando novo arquivo XML de contingência. Aguarde...");
        if (!GerarNFe(pID, false, true, true))
            return false;
        nfe->NotasFiscais().Assinar();
        NotaFiscal& offline = nfe->NotasFiscais()[0];
        offline.GravarXML();
        aguarde("Validando novamente a NFCe. Aguarde...");
        ValidaNotas(nfe, pID);
        const QString id = QStringLiteral("NFe") + offline.NumID();
        GravaArquivoXML(id.toUtf8(), offline.XMLAssinado());
        // The original key stays in flight: the contingency send asks for it first.
        GravaChaveNFEPedido(id, QStringLiteral("CONT.OFFLINE"), QStringLiteral("CONT.OFFLINE"), lote, offline.NomeArq,
            QString(), 9, pID, Now(), Now());
        Contingencia = true;
        return true;
    } catch (const Exception& e) {
        ShowMessage(e.Message());
    }
    return false;
}

// ---- Offline notes sent later --------------------------------------------------------------

namespace nfcecontingencia {

namespace {

using TSituacao = TDmPelgrum::TSituacaoEnvio;

// What the authority holds of a key of the order: a note it holds is recorded on the order, and a
// status other than an authorisation (denied, cancelled) is shown with its reason.
TSituacao AcertaContingencia(TDmPelgrum& dm, int pIDPedido, const QString& pChave, QString& pErro)
{
    const TSituacao s = dm.AcertaChaveEmVoo(pIDPedido, pChave, &pErro);
    if (s == TSituacao::Registrada) {
        const TNFeConsulta& c = DmFsc->FscNFe1->WebServices().Consulta();
        ShowMessage(QStringLiteral("A NFCe (chave ") + SomenteNumeros(pChave)
            + QStringLiteral(") consta na SEFAZ com a situação ") + QString::number(c.cStat) + QStringLiteral(" - ")
            + c.XMotivo
            + (TFscNFe::CstatCancelada(c.cStat)
                    ? QStringLiteral(". A venda foi gravada como cancelada, com o estoque e o caixa devolvidos.")
                    : QStringLiteral(". A situação foi gravada no pedido.")));
    }
    return s;
}

// TestaNotaJaEnviada, telling also how the authority holds the note.
bool NotaJaEnviada(TDmPelgrum& dm, int pIDPedido, const QString& pChaveNFe, TSituacao& pSituacao)
{
    pSituacao = TSituacao::Desconhecida;
    if (SomenteNumeros(pChaveNFe).isEmpty())
        return false;
    QString erro;
    pSituacao = AcertaContingencia(dm, pIDPedido, pChaveNFe, erro);
    if (pSituacao == TSituacao::SemResposta)
        MessageDlg(QStringLiteral("Erro ao tentar consultar a NFCe:\r\n") + erro, mtError, { mbOK });
    return pSituacao == TSituacao::Autorizada || pSituacao == TSituacao::Registrada;
}

} // namespace

bool TestaNotaJaEnviada(TDmPelgrum& dm, int pIDPedido, const QString& pChaveNFe)
{
    TSituacao situacao;
    return NotaJaEnviada(dm, pIDPedido, pChaveNFe, situacao);
}

TEnvio EnviaNFCeContingencia(TDmPelgrum& dm, int pIDPedido)
{
    using namespace nfcepedido;
    QString chave, emVoo;
    {
        auto qry
            = Consulta({ QStringLiteral("select p.chave_nfe, p.chave_nfe_envio from pedido p where p.id = :pID") });
        qry->ParamByName(QStringLiteral("pID"))->SetAsInteger(pIDPedido);
        qry->Open();
        if (!qry->Eof()) {
            chave = qry->Fields(0)->AsString().trimmed();
            emVoo = qry->Fields(1)->AsString().trimmed();
        }
    }
    // The key sent before going offline may have reached the authority after all: then it is the
    // sale's note, whatever its status, and the offline one is never sent.
    if (!emVoo.isEmpty()) {
        QString erro;
        switch (AcertaContingencia(dm, pIDPedido, emVoo, erro)) {
        case TSituacao::Autorizada:
            ShowMessage(QStringLiteral("A NFCe enviada antes da contingência (chave ") + emVoo
                + QStringLiteral(") já estava autorizada e foi registrada na venda. A nota em contingência não será "
                                 "enviada."));
            return TEnvio::OriginalAutorizada;
        case TSituacao::Registrada:
            return TEnvio::Registrada;
        case TSituacao::Desconhecida:
            break;
        case TSituacao::SemResposta:
            ShowMessage(QStringLiteral("Não foi possível consultar a NFCe enviada anteriormente (chave ") + emVoo
                + QStringLiteral("). Nada foi enviado; tente novamente.\r\n") + erro);
            return TEnvio::SemResposta;
        }
    }
    QString xml;
    if (chave.isEmpty() || !dm.LocalizaXMLBanco(xml, chave))
        return TEnvio::SemXML;
    TSituacao situacao;
    if (NotaJaEnviada(dm, pIDPedido, chave, situacao))
        return situacao == TSituacao::Autorizada ? TEnvio::Autorizada : TEnvio::Registrada;

    TFscNFe* nfe = DmFsc->FscNFe1;
    nfe->NotasFiscais().Clear();
    // Not regenerated: the customer holds this very note (its moment, digest and QR code).
    nfe->NotasFiscais().LoadFromString(xml.toUtf8(), false);
    if (nfe->NotasFiscais().Count() == 0) {
        ShowMessage(QStringLiteral("A NFCe guardada da chave ") + chave + QStringLiteral(" não pôde ser lida."));
        return TEnvio::SemXML;
    }
    const QString lote = FormatDateTime(QStringLiteral("hhnn"), Now());
    QString erro;
    try {
        nfe->WebServices().Envia(lote, false);
    } catch (const Exception& e) {
        erro = e.Message();
    }
    NotaFiscal& nota = nfe->NotasFiscais()[0];
    const int cStatNota = nota.NFe.procNFe.cStat;
    if (Autorizado(cStatNota)) {
        RegistraAutorizada(dm, pIDPedido, nota, nfe->WebServices().Enviar().Recibo(), lote);
        return TEnvio::Autorizada;
    }
    const int cStatLote = nfe->WebServices().Enviar().cStat;
    const int cStatRetorno = nfe->WebServices().Retorno().cStat;
    if (cStatNota != 0 && cStatNota != 204) {
        ShowMessage(QString::number(cStatNota) + QStringLiteral(" - ") + nota.NFe.procNFe.xMotivo);
        // A denied note is the authority's for good: recorded, it leaves the list.
        if (!TFscNFe::CstatConfirmada(cStatNota))
            return TEnvio::Recusada;
        RegistraAutorizada(dm, pIDPedido, nota, nfe->WebServices().Enviar().Recibo(), lote);
        return TEnvio::Registrada;
    }
    if (cStatLote != 0 && cStatLote != 103 && nfe->WebServices().Enviar().Recibo().isEmpty()) {
        ShowMessage(QString::number(cStatLote) + QStringLiteral(" - ") + nfe->WebServices().Enviar().xMotivo);
        return TEnvio::Recusada;
    }
    // No answer, still in process or a duplicate: asked again, recorded when the authority holds
    // it; the query's own failure is told with the send's.
    QString erroConsulta;
    switch (AcertaContingencia(dm, pIDPedido, chave, erroConsulta)) {
    case TSituacao::Autorizada:
        return TEnvio::Autorizada;
    case TSituacao::Registrada:
        return TEnvio::Registrada;
    case TSituacao::Desconhecida:
    case TSituacao::SemResposta:
        break;
    }
    ShowMessage(QStringLiteral("A NFCe não foi autorizada")
        + (cStatRetorno != 0 ? QStringLiteral(": ") + QString::number(cStatRetorno) + QStringLiteral(" - ")
                    + nfe->WebServices().Retorno().xMotivo
                : erro.isEmpty() ? (erroConsulta.isEmpty() ? QStringLiteral(".") : QStringLiteral(": ") + erroConsulta)
                                 : QStringLiteral(": ") + erro));
    return TEnvio::SemResposta;
}

bool GuardaArquivoContingencia(TDmPelgrum& dm, int pIDPedido, const QString& pArquivo)
{
    if (!dm.Dados_Pedido(pIDPedido, 0) || dm.CdsPedidos->IsEmpty())
        return false;
    const QString chave = SomenteNumeros(dm.CdsPedidosCHAVE_NFE->AsString());
    QFile f(pArquivo);
    // A signed NFC-e is a few hundred kilobytes at most; anything far larger is no note.
    constexpr qint64 kMaximo = 16 * 1024 * 1024;
    if (!f.open(QIODevice::ReadOnly) || f.size() > kMaximo) {
        ShowMessage(QStringLiteral("Não foi possível ler o arquivo ") + pArquivo);
        return false;
    }
    const QByteArray xml = f.readAll();
    TFscNFe* nfe = DmFsc->FscNFe1;
    nfe->NotasFiscais().Clear();
    try {
        nfe->NotasFiscais().LoadFromString(xml, false);
    } catch (const Exception& e) {
        ShowMessage(e.Message());
        return false;
    }
    // Another order's note stored under this key would be sent, and recorded, as this sale's.
    if (nfe->NotasFiscais().Count() != 1 || chave.size() != 44 || nfe->NotasFiscais()[0].NumID() != chave) {
        nfe->NotasFiscais().Clear();
        ShowMessage(
            QStringLiteral("O arquivo escolhido não é a NFCe do pedido (chave ") + chave + QStringLiteral(")."));
        return false;
    }
    dm.GravaArquivoXML(("NFe" + chave).toUtf8(), xml);
    return true;
}

bool RegeraXMLContingencia(TDmPelgrum& dm, int pIDPedido)
{
    if (!dm.Dados_Pedido(pIDPedido, 0) || dm.CdsPedidos->IsEmpty())
        return false;
    const QString chave = dm.CdsPedidosCHAVE_NFE->AsString().trimmed();
    const QString digito = chave.mid(37, 1);
    if (digito.isEmpty() || !digito.at(0).isDigit()) {
        ShowMessage(QStringLiteral("Chave da NFCe do pedido inválida: ") + chave);
        return false;
    }
    const int tpEmis = digito.toInt();
    const TDateTime emissao
        = DateOf(dm.CdsPedidosDATA_ENTREGA->AsDateTime()) + TimeOf(dm.CdsPedidosHORA_ENTREGA->AsDateTime());
    const TDateTime saida
        = DateOf(dm.CdsPedidosDATA_PEDIDO->AsDateTime()) + TimeOf(dm.CdsPedidosHORA_PEDIDO->AsDateTime());
    const int formas = dm.sFormas;
    // The key's own emission mode is built again, whatever the terminal's mode now.
    if (tpEmis != 9)
        dm.sFormas = tpEmis;
    const bool gerada = dm.GerarNFe(pIDPedido, false, true, tpEmis == 9);
    dm.sFormas = formas;
    if (!gerada)
        return false;
    TFscNFe* nfe = DmFsc->FscNFe1;
    NotaFiscal& nota = nfe->NotasFiscais()[0];
    nota.NFe.Ide.dEmi = emissao;
    nota.NFe.Ide.dSaiEnt = saida;
    nota.NFe.Ide.hSaiEnt = saida;
    if (tpEmis == 9)
        nota.NFe.Ide.dhCont = emissao;
    try {
        nota.Assinar();
        nota.GravarXML();
        nota.Validar();
    } catch (const Exception& e) {
        ShowMessage(e.Message());
        return false;
    }
    if (nota.NumID() != SomenteNumeros(chave)) {
        ShowMessage(QStringLiteral("A NFCe gerada (chave ") + nota.NumID()
            + QStringLiteral(") não tem a chave do pedido. Nada foi gravado."));
        return false;
    }
    dm.GravaArquivoXML(("NFe" + nota.NumID()).toUtf8(), nota.XMLAssinado());
    return true;
}

void GerarNFeContingencia(TDmPelgrum& dm)
{
    QList<int> pedidos;
    {
        auto qry = Consulta({ QStringLiteral("select p.id from pedido p"),
            QStringLiteral("where (p.nfe_tipoemiss = 1 or p.nfe_tipoemiss = 2)"),
            QStringLiteral("and (p.chave_nfe is null or p.chave_nfe = '')"), QStringLiteral("order by p.id") });
        qry->Open();
        for (; !qry->Eof(); qry->Next())
            pedidos << qry->Fields(0)->AsInteger();
    }
    for (int id : pedidos) {
        try {
            bool contingencia = false;
            dm.EmiteNFCePedido(id, contingencia);
        } catch (const EAbort&) {
            // The cashier was told already.
        } catch (const Exception& e) {
            ShowMessage(e.Message());
        }
    }
}

} // namespace nfcecontingencia

// ---- Cancellation by event -----------------------------------------------------------------

namespace nfcecancelamento {

namespace {

QString Motivo(int cStat, const QString& xMotivo)
{
    return QString::number(cStat) + QStringLiteral(" - ") + xMotivo;
}

} // namespace

TResposta ConsultaCancelamentoNFCe(const QString& pChave)
{
    TResposta r;
    TFscNFe* nfe = DmFsc->FscNFe1;
    TNFeConsulta& consulta = nfe->WebServices().Consulta();
    try {
        nfe->Consultar(SomenteNumeros(pChave));
    } catch (const Exception& e) {
        // Raised on every answer but a note the authority holds: the code says whether it answered.
        r.Motivo = e.Message();
    }
    const int cStat = consulta.cStat;
    if (cStat == 0)
        return r;
    r.cStat = cStat;
    r.Motivo = Motivo(cStat, consulta.XMotivo);
    if (TFscNFe::CstatCancelada(cStat)) {
        r.Situacao = TSituacao::Cancelada;
        // The code its cancellation event was registered with, as the event's own answer gives it.
        for (const dfeNFe::TRetEventoNFeCollectionItem& item : consulta.procEventoNFe)
            for (const dfeNFe::TRetInfEventoCollectionItem& ret : item.RetEventoNFe->retEvento)
                if (ret.RetInfEvento.tpEvento == teCancelamento
                    && TFscNFe::CstatEventoRegistrado(ret.RetInfEvento.cStat))
                    r.cStat = ret.RetInfEvento.cStat;
    } else if (TFscNFe::CstatProcessado(cStat) || cStat == 217)
        r.Situacao = TSituacao::NaoCancelada;
    return r;
}

TResposta EnviaCancelamentoNFCe(TDmPelgrum& dm, int pIDPedido, const QString& pJustificativa, int pLote)
{
    TResposta r;
    if (!dm.Dados_Pedido(pIDPedido, 0) || dm.CdsPedidos->IsEmpty()) {
        r.Situacao = TSituacao::NaoCancelada;
        r.Motivo = QStringLiteral("Pedido %1 não encontrado.").arg(pIDPedido);
        return r;
    }
    const QString chave = SomenteNumeros(dm.CdsPedidosCHAVE_NFE->AsString());
    const QString protocolo = dm.CdsPedidosPROTOCOLO_NFE->AsString().trimmed();
    dm.Dados_Empresa(gIDEmpresa);
    TFscNFe* nfe = DmFsc->FscNFe1;
    nfe->NotasFiscais().Clear();
    QString xml;
    if (dm.LocalizaXMLBanco(xml, chave))
        nfe->NotasFiscais().LoadFromString(xml.toUtf8(), false);
    nfe->EventoNFe().Evento.clear();
    dfeNFe::TInfEvento& e = nfe->EventoNFe().AdicionarEvento().InfEvento;
    e.tpAmbiente = dm.sAmbiente == 1 ? taHomologacao : taProducao;
    e.Chave = chave;
    e.CNPJ = chave.mid(6, 14);
    e.SetcOrgao(UFtoCUF(dm.CdsEmpresaUF->AsString().trimmed()));
    e.DataEvento = Now();
    e.TpEvento = teCancelamento;
    e.DetEvento.xJust = pJustificativa;
    e.DetEvento.nProt = protocolo;

    QString erro;
    try {
        nfe->EnviarEvento(pLote);
    } catch (const Exception& ex) {
        erro = ex.Message();
    }
    const dfeNFe::TRetInfEvento& ret = nfe->EventoNFe().Evento.front()->RetInfEvento;
    const TNFeEnvEvento& lote = nfe->WebServices().EnvEvento();
    // The batch's 128 only says the batch was read: the event's own code decides.
    if (TFscNFe::CstatEventoRegistrado(ret.cStat)) {
        r.Situacao = TSituacao::Cancelada;
        r.cStat = ret.cStat;
        r.Motivo = Motivo(ret.cStat, ret.xMotivo);
    } else if (ret.cStat == 573) {
        // The same event registered before: the note's situation says what it holds.
        r = ConsultaCancelamentoNFCe(chave);
        if (r.Situacao != TSituacao::Cancelada)
            r.Motivo = Motivo(ret.cStat, ret.xMotivo);
    } else if (ret.cStat != 0) {
        r.Situacao = TSituacao::NaoCancelada;
        r.cStat = ret.cStat;
        r.Motivo = Motivo(ret.cStat, ret.xMotivo);
    } else if (lote.cStat != 0 && lote.cStat != 128) {
        // The batch refused whole: no event of it stands.
        r.Situacao = TSituacao::NaoCancelada;
        r.cStat = lote.cStat;
        r.Motivo = Motivo(lote.cStat, lote.xMotivo);
    } else
        r.Motivo = erro.isEmpty() ? QStringLiteral("O cancelamento da NFCe não foi registrado.") : erro;
    return r;
}

} // namespace nfcecancelamento
