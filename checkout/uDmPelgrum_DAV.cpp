// Pre-sales of the main data module: the list of open pre-sales, the DAV duplicate check, the
// claim of a pre-sale by one terminal's sale screen, and the import of pre-sale text files, one
// transaction per pre-sale so that no half-written one is ever listed.

#include "checkout/uPrevendaTXT.h"
#include "core/uDmPelgrum.h"
#include "core/uFuncoesPAFECF.h"
#include "core/uLibrary.h"
#include "platform/db/DatabaseError.h"
#include "platform/db/SQLQuery.h"
#include "platform/db/ScopedTransaction.h"
#include "platform/sys/Clock.h"
#include "platform/sys/Exceptions.h"
#include "platform/ui/Dialogs.h"

#include <QFile>
#include <ibase.h>

namespace {

QString CaixaDAV()
{
    return DmPelgrum && DmPelgrum->PAFECF ? DmPelgrum->PAFECF->gCaixa : QString();
}

void PreencheLinhaDAV(TClientDataSet* Cds, const PrevendaTXT::TLinha& Linha)
{
    for (const PrevendaTXT::TValor& v : Linha) {
        TField* campo = Cds->FindField(v.Coluna);
        if (!campo)
            continue;
        if (v.DataHora)
            campo->SetAsDateTime(TDateTime(v.Valor.toDouble()));
        else if (v.Valor.typeId() == QMetaType::Double)
            campo->SetAsFloat(v.Valor.toDouble());
        else if (v.Valor.typeId() == QMetaType::Int)
            campo->SetAsInteger(v.Valor.toInt());
        else
            campo->SetAsString(v.Valor.toString());
    }
}

// Another terminal imported the same DAV number while this one read the file.
class EDAVDuplicado : public Exception {
public:
    using Exception::Exception;
};

} // namespace

void TDmPelgrum::CriaDadosDAV()
{
    CriaTrio(QStringLiteral("DavPV"), QStringLiteral("PEDIDO"),
        { QStringLiteral("select p.id,p.data_pedido,p.idcliente,"), QStringLiteral("p.cliente,p.valor_total,p.numdav,"),
            QStringLiteral("p.numpv from pedido p"), QStringLiteral("where 1 = 0") },
        QryDavPV, DspDavPV, CdsDavPV);
    CdsDavPVID = Campo<TIntegerField>(CdsDavPV, "ID");
    CdsDavPVDATA_PEDIDO = Campo<TSQLTimeStampField>(CdsDavPV, "DATA_PEDIDO");
    CdsDavPVIDCLIENTE = Campo<TIntegerField>(CdsDavPV, "IDCLIENTE");
    CdsDavPVCLIENTE = Campo<TStringField>(CdsDavPV, "CLIENTE", 50);
    CdsDavPVVALOR_TOTAL = Campo<TFloatField>(CdsDavPV, "VALOR_TOTAL");
    CdsDavPVNUMPV = Campo<TStringField>(CdsDavPV, "NUMPV", 10);
    CdsDavPVNUMDAV = Campo<TStringField>(CdsDavPV, "NUMDAV", 10);
    // The pre-sale list shows every field under these titles.
    CdsDavPVID->SetDisplayLabel(QStringLiteral("Código"));
    CdsDavPVDATA_PEDIDO->SetDisplayLabel(QStringLiteral("Data"));
    CdsDavPVIDCLIENTE->SetDisplayLabel(QStringLiteral("Cód. Cliente"));
    CdsDavPVCLIENTE->SetDisplayLabel(QStringLiteral("Cliente"));
    CdsDavPVVALOR_TOTAL->SetDisplayLabel(QStringLiteral("Valor Total"));
    CdsDavPVNUMPV->SetDisplayLabel(QStringLiteral("Nº PV"));
    CdsDavPVNUMDAV->SetDisplayLabel(QStringLiteral("Nº DAV"));
}

bool TDmPelgrum::Dados_DavPrevendaAbertos(int pTipo)
{
    QStringList sql { QStringLiteral("select p.id,p.data_pedido,p.idcliente,"),
        QStringLiteral("p.cliente,p.valor_total,p.numdav,"), QStringLiteral("p.numpv from pedido p"),
        QStringLiteral("where p.abastecimento = 'N'"), QStringLiteral("and p.confirmada = 'S'"),
        QStringLiteral("and p.cancelado = 'N'"), QStringLiteral("and p.coo = 0"),
        // Only the fiscal printer sets COO: a pre-sale issued as a CF-e or NFC-e holds its key,
        // one issued as an order list carries that document's model.
        QStringLiteral("and coalesce(p.chave_nfe, '') = ''"), QStringLiteral("and coalesce(p.modelo, '') <> 'XX'") };
    switch (pTipo) {
    case 0:
        sql << QStringLiteral("and (p.numdav <> '' or p.numpv <> '')");
        break;
    case 1:
        sql << QStringLiteral("and p.numdav <> ''");
        break;
    case 2:
        sql << QStringLiteral("and p.numpv <> ''");
        break;
    default:
        break;
    }
    Prepara(CdsDavPV, QryDavPV, sql);
    return Abre(CdsDavPV);
}

bool TDmPelgrum::VerificaExistenciaDAV(const QString& pNumDAV)
{
    auto qry = Consulta({ QStringLiteral("select x.numdav from pedido x"),
        QStringLiteral("where x.numdav = cast(:pNumDAV as varchar(1000))"),
        QStringLiteral("and x.idempresa = :pEmpresa") });
    qry->ParamByName(QStringLiteral("pNumDAV"))->SetAsString(pNumDAV);
    qry->ParamByName(QStringLiteral("pEmpresa"))->SetAsInteger(gIDEmpresa);
    qry->Open();
    return !qry->Eof();
}

bool TDmPelgrum::ReservaPedidoTerminal(int pID)
{
    const QString caixa = CaixaDAV();
    try {
        TScopedTransaction transacao(*gConexao);
        auto qry = Consulta(
            { QStringLiteral("update pedido set caixa_reserva = :pCaixa"), QStringLiteral("where pedido.id = :pID"),
                QStringLiteral("and (pedido.caixa_reserva is null or pedido.caixa_reserva = :pCaixa)"),
                QStringLiteral("and pedido.coo = 0 and pedido.confirmada = 'S' and pedido.cancelado = 'N'"),
                QStringLiteral("and coalesce(pedido.chave_nfe, '') = ''") });
        qry->ParamByName(QStringLiteral("pCaixa"))->SetAsString(caixa);
        qry->ParamByName(QStringLiteral("pID"))->SetAsInteger(pID);
        qry->ExecSQL();
        if (qry->RowsAffected() < 1)
            return false;
        transacao.Commit();
        return true;
    } catch (const EFirebirdError& e) {
        // Another terminal claimed it at the same moment.
        if (e.HasCode(isc_update_conflict) || e.HasCode(isc_deadlock))
            return false;
        throw;
    }
}

bool TDmPelgrum::CarregaDadosClientDataSet(const QString& ArquivoTXT)
{
    QFile arquivo(ArquivoTXT);
    if (!arquivo.exists())
        return false;
    bool resultado = false;
    bool apagar = false;
    try {
        if (!arquivo.open(QIODevice::ReadOnly))
            throw Exception(QStringLiteral("Não foi possível abrir o arquivo %1.").arg(ArquivoTXT));
        const QByteArray bytes = arquivo.readAll();
        arquivo.close();
        const QList<PrevendaTXT::TPrevenda> prevendas
            = PrevendaTXT::LePrevendas(PrevendaTXT::TextoArquivo(bytes), CaixaDAV());
        xImportandoDAV = true;
        struct TFim {
            bool& f;
            ~TFim() { f = false; }
        } fim { xImportandoDAV };
        for (const PrevendaTXT::TPrevenda& p : prevendas) {
            auto duplicado = [&] {
                MessageDlg(QStringLiteral("O pedido número: ") + p.NumDAV
                        + QStringLiteral(", já foi importado anteriormente. Verifique!"),
                    mtWarning, { mbOK });
                apagar = true;
            };
            if (VerificaExistenciaDAV(p.NumDAV)) {
                duplicado();
                break;
            }
            if (!p.Erro.isEmpty())
                throw EConvertError(p.Erro);
            // One pre-sale is one action: a row another terminal holds is waited for a bounded
            // time and the pre-sale written again whole.
            ExecutaAcaoConcorrente([&] {
                try {
                    CdsPedidos->Append();
                    PreencheLinhaDAV(CdsPedidos, p.Cabecalho);
                    CdsPedidosTIPO_FRETE->SetAsInteger(1);
                    CdsPedidosDATA_ENTREGA->SetAsDateTime(Now());
                    CdsPedidosHORA_ENTREGA->SetAsDateTime(Now());
                    CdsPedidosCONFIRMADA->SetAsString(QStringLiteral("S"));
                    CdsPedidosENTREGUE->SetAsString(QStringLiteral("S"));
                    CdsPedidosCAIXA->SetAsString(CaixaDAV());
                    const QString numDAV = CdsPedidosNUMDAV->AsString();
                    const int idPedido = CdsPedidosID->AsInteger();
                    // The key that two terminals reading one file meet on: the second waits here for
                    // the first's transaction and then finds the number taken.
                    try {
                        auto chave
                            = Consulta({ QStringLiteral("insert into dav_importado (idempresa, numdav, idpedido)"),
                                QStringLiteral("values (:pEmpresa, :pNumDAV, :pID)") });
                        chave->ParamByName(QStringLiteral("pEmpresa"))->SetAsInteger(gIDEmpresa);
                        chave->ParamByName(QStringLiteral("pNumDAV"))->SetAsString(numDAV);
                        chave->ParamByName(QStringLiteral("pID"))->SetAsInteger(idPedido);
                        chave->ExecSQL();
                    } catch (const EFirebirdError& e) {
                        // The number is taken once the other terminal's import stands. A wait for
                        // one still running that ran out the engine tells as the same refusal: a
                        // wait like any other, the pre-sale written again while the bound allows,
                        // so that an import undone meanwhile lets this one through.
                        if (!e.HasCode(isc_lock_timeout)
                            && (e.HasCode(isc_unique_key_violation) || e.HasCode(isc_no_dup)
                                || e.HasCode(isc_update_conflict))) {
                            if (VerificaExistenciaDAV(numDAV))
                                throw EDAVDuplicado(p.NumDAV);
                            throw EFirebirdError(e.Message(), QList<long>(e.Codes()) << isc_lock_timeout, e.SQLCode());
                        }
                        throw;
                    }
                    if (!GravaAlteracoes(CdsPedidos))
                        Abort();
                    Dados_PedidoItens(0);
                    for (const PrevendaTXT::TLinha& item : p.Itens) {
                        CdsPedidoItens->Append();
                        PreencheLinhaDAV(CdsPedidoItens, item);
                        if (!GravaAlteracoes(CdsPedidoItens))
                            Abort();
                        CdsPedidos->Edit();
                        if (!GravaAlteracoes(CdsPedidos))
                            Abort();
                    }
                    Dados_PedidoFP(0, false);
                    for (const PrevendaTXT::TLinha& pagamento : p.Pagamentos) {
                        CdsPedidoFP->Append();
                        PreencheLinhaDAV(CdsPedidoFP, pagamento);
                        CdsPedidoFPID_FORMAPAG_CUPOM->SetAsInteger(1);
                        if (!GravaAlteracoes(CdsPedidoFP))
                            Abort();
                    }
                } catch (...) {
                    // What the rolled-back pre-sale left in the datasets goes with it.
                    for (TClientDataSet* cds : { CdsPedidos, CdsPedidoItens, CdsPedidoFP })
                        if (cds->Active()) {
                            if (cds->State() != TDataSetState::dsBrowse)
                                cds->Cancel();
                            cds->CancelUpdates();
                        }
                    throw;
                }
            });
            resultado = true;
            apagar = true;
        }
    } catch (const EDAVDuplicado& e) {
        MessageDlg(QStringLiteral("O pedido número: ") + e.Message()
                + QStringLiteral(", já foi importado anteriormente. Verifique!"),
            mtWarning, { mbOK });
        apagar = true;
    } catch (const EAbort&) {
        // The failed save showed its own message.
        return false;
    } catch (const Exception& e) {
        MessageDlg(MensagemFalhaGravacao(e), mtError, { mbOK });
        return false;
    }
    if (apagar)
        QFile::remove(ArquivoTXT);
    return resultado;
}
