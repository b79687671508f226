#include "fiscal/paf/uRotinas_EFD.h"

#include "core/uDmFsc.h"
#include "core/uLibrary.h"
#include "platform/comp/FscSPEDFiscal.h"
#include "platform/comp/FscValidador.h"
#include "platform/db/ClientDataSet.h"
#include "platform/db/SQLQuery.h"
#include "platform/sys/Clock.h"
#include "platform/sys/Format.h"
#include "platform/ui/Dialogs.h"

#include <QLabel>
#include <QProgressBar>
#include <vector>

namespace {

double ValorCds(TClientDataSet& cds, const char* campo)
{
    return cds.FieldByName(QLatin1String(campo))->AsFloat();
}

// Dates on TIMESTAMP columns: whole days, from the first day's start to before the next day after the last.
TDateTime DiaSeguinte(TDateTime dia)
{
    return IncDay(TDateTime(double(qint64(dia.Value()))), 1);
}

} // namespace

TSPED_EFD::TSPED_EFD()
{
    FPulso.start();
}

TSPED_EFD::~TSPED_EFD() = default;

TFscSPEDFiscal* TSPED_EFD::Escritor() const
{
    if (FEscritor)
        return FEscritor;
    if (!DmFsc || !DmFsc->FscSPEDFiscal1)
        throw Exception(QStringLiteral("Componente SPED Fiscal não criado"));
    return DmFsc->FscSPEDFiscal1;
}

void TSPED_EFD::Mensagem(const QString& texto)
{
    if (sLbMensagem)
        sLbMensagem->setText(texto);
    Pulsa();
}

void TSPED_EFD::Progresso(int posicao, int maximo)
{
    if (sProgressBar1) {
        sProgressBar1->setMaximum(maximo);
        sProgressBar1->setValue(posicao);
    }
    Pulsa();
}

void TSPED_EFD::Pulsa()
{
    if (FPulso.elapsed() < 50)
        return;
    ProcessMessages();
    FPulso.restart();
}

void TSPED_EFD::CriaCdsInventario(TClientDataSet& Cds)
{
    Cds.Close();
    Cds.FieldDefs().Clear();
    Cds.FieldDefs().Add(QStringLiteral("cd_produto"), TFieldType::ftInteger);
    Cds.FieldDefs().Add(QStringLiteral("unidade"), TFieldType::ftString, 6);
    Cds.FieldDefs().Add(QStringLiteral("quantidade"), TFieldType::ftFloat);
    Cds.FieldDefs().Add(QStringLiteral("valor"), TFieldType::ftFloat);
    Cds.FieldDefs().Add(QStringLiteral("total"), TFieldType::ftFloat);
    Cds.CreateDataSet();
}

void TSPED_EFD::CriaCdsUFST(TClientDataSet& Cds)
{
    Cds.Close();
    Cds.FieldDefs().Clear();
    Cds.FieldDefs().Add(QStringLiteral("UF"), TFieldType::ftString, 2);
    Cds.FieldDefs().Add(QStringLiteral("CREDITO"), TFieldType::ftFloat);
    Cds.FieldDefs().Add(QStringLiteral("DEBITO"), TFieldType::ftFloat);
    Cds.CreateDataSet();
}

void TSPED_EFD::DadosBloco_D()
{
    Escritor()->Novo("D001");
}

void TSPED_EFD::DadosBloco_E(TClientDataSet& CdsUFST, TDateTime Datai, TDateTime Dataf, const QString& CodRec,
    const QString& CodEmp, bool pTruncado, int pINDICADOR)
{
    TFscSPEDFiscal& w = *Escritor();
    w.Novo("E001");
    w.Novo("E100").SetData("DT_INI", Datai).SetData("DT_FIN", Dataf);
    int ano = 0, mes = 0, dia = 0;
    DecodeDate(Datai, ano, mes, dia);
    const QString mesRef = QString::number(mes).rightJustified(2, QLatin1Char('0'))
        + QString::number(ano).rightJustified(4, QLatin1Char('0'));

    double saldo = sDebitos - sCreditos;
    if (pTruncado)
        saldo = TruncaValor(2, saldo).ToDouble();
    w.Novo("E110")
        .SetValor("VL_TOT_DEBITOS", sDebitos)
        .SetValor("VL_TOT_CREDITOS", sCreditos)
        .SetValor("VL_SLD_APURADO", saldo > 0 ? saldo : 0)
        .SetValor("VL_ICMS_RECOLHER", saldo > 0 ? saldo : 0)
        .SetValor("VL_SLD_CREDOR_TRANSPORTAR", saldo > 0 ? 0 : -saldo);
    if (saldo > 0) {
        TRegistroSPED& e116 = w.Novo("E116");
        e116.SetTexto("COD_OR", QStringLiteral("000"))
            .SetValor("VL_OR", saldo)
            .SetData("DT_VCTO", Dataf)
            .SetTexto("COD_REC", CodRec);
        if (w.COD_VER() >= 2) // the reference month exists from layout code 003
            e116.SetTexto("MES_REF", mesRef);
    }

    if (CdsUFST.Active() && !CdsUFST.IsEmpty()) {
        CdsUFST.First();
        while (!CdsUFST.Eof()) {
            const double credito = ValorCds(CdsUFST, "CREDITO");
            const double debito = ValorCds(CdsUFST, "DEBITO");
            const double saldoST = credito - debito;
            w.Novo("E200")
                .SetTexto("UF", CdsUFST.FieldByName(QStringLiteral("UF"))->AsString())
                .SetData("DT_INI", Datai)
                .SetData("DT_FIN", Dataf);
            w.Novo("E210")
                .SetTexto("IND_MOV_ST", QStringLiteral("1"))
                .SetValor("VL_OUT_CRED_ST", credito)
                .SetValor("VL_OUT_DEB_ST", debito)
                .SetValor("VL_ICMS_RECOL_ST", saldoST < 0 ? -saldoST : 0)
                .SetValor("VL_SLD_CRED_ST_TRANSPORTAR", saldoST < 0 ? 0 : saldoST);
            CdsUFST.Next();
        }
    }

    if (pINDICADOR != 0)
        return;
    w.Novo("E500").SetTexto("IND_APUR", QStringLiteral("0")).SetData("DT_INI", Datai).SetData("DT_FIN", Dataf);
    double creditosIPI = 0;
    double debitosIPI = 0;
    struct {
        const char* mensagem;
        std::initializer_list<QString> sql;
        double* total;
    } const passos[] = {
        { "Registros de E500 de apuração do IPI de entrada",
            { QStringLiteral("select i.cst_ipi,i.cfop,"),
                QStringLiteral("sum(i.quantidade * i.valor) as total_produto,"),
                QStringLiteral("sum(i.base_ipi) as val_base_ipi,"), QStringLiteral("sum(i.valor_ipi) as val_ipi"),
                QStringLiteral("from compras c"),
                QStringLiteral("left outer join classificacao cf on c.id_classificacao = cf.id"),
                QStringLiteral("left outer join compras_itens i on i.idcompra = c.id"),
                QStringLiteral("where c.data_compra >= :pDatai and c.data_compra < :pDataLimite"),
                QStringLiteral("and c.cancelado = 'N'"), QStringLiteral("and c.nota is not null"),
                QStringLiteral("and c.idempresa = :pEmpresa"), QStringLiteral("and cf.apropriar_icms_ap = 'N'"),
                QStringLiteral("group by i.cst_ipi,i.cfop") },
            &creditosIPI },
        { "Registros de E500 de apuração do IPI de saida",
            { QStringLiteral("select i.cst_ipi,i.cfop,"),
                QStringLiteral("sum(i.quantidade * i.valor) as total_produto,"),
                QStringLiteral("sum(i.base_ipi) as val_base_ipi,"), QStringLiteral("sum(i.valor_ipi) as val_ipi"),
                QStringLiteral("from pedido p"),
                QStringLiteral("left outer join classificacao cf on p.id_classificacao = cf.id"),
                QStringLiteral("left outer join pedido_itens i on i.idpedido = p.id"),
                QStringLiteral("where p.data_entrega >= :pDatai and p.data_entrega < :pDataLimite"),
                QStringLiteral("and p.cancelado = 'N'"), QStringLiteral("and p.numero_doc is not null"),
                QStringLiteral("and p.idempresa = :pEmpresa"), QStringLiteral("and cf.apropriar_icms_ap = 'N'"),
                QStringLiteral("group by i.cst_ipi,i.cfop") },
            &debitosIPI },
    };
    for (const auto& passo : passos) {
        Mensagem(QString::fromUtf8(passo.mensagem));
        auto q = Consulta(passo.sql);
        q->ParamByName(QStringLiteral("pDatai"))->SetAsDate(Datai);
        q->ParamByName(QStringLiteral("pDataLimite"))->SetAsDate(DiaSeguinte(Dataf));
        q->ParamByName(QStringLiteral("pEmpresa"))->SetAsInteger(CodEmp.toInt());
        q->Open();
        const int linhas = q->RecordCount();
        int n = 0;
        while (!q->Eof()) {
            const double ipi = q->FieldByName(QStringLiteral("val_ipi"))->AsFloat();
            w.Novo("E510")
                .SetTexto("CFOP", SomenteNumeros(q->FieldByName(QStringLiteral("cfop"))->AsString()))
                .SetTexto("CST_IPI", q->FieldByName(QStringLiteral("cst_ipi"))->AsString())
                .SetValor("VL_CONT_IPI", q->FieldByName(QStringLiteral("total_produto"))->AsFloat())
                .SetValor("VL_BC_IPI", q->FieldByName(QStringLiteral("val_base_ipi"))->AsFloat())
                .SetValor("VL_IPI", ipi);
            *passo.total += ipi;
            Progresso(++n, linhas);
            q->Next();
        }
    }
    const double saldoIPI = debitosIPI - creditosIPI;
    w.Novo("E520")
        .SetValor("VL_DEB_IPI", debitosIPI)
        .SetValor("VL_CRED_IPI", creditosIPI)
        .SetValor("VL_SC_IPI", saldoIPI < 0 ? -saldoIPI : 0)
        .SetValor("VL_SD_IPI", saldoIPI < 0 ? 0 : saldoIPI);
}

void TSPED_EFD::DadosBloco_H(TClientDataSet& CdsInventario, bool Processar, TDateTime /*Datai*/, TDateTime Dataf)
{
    TFscSPEDFiscal& w = *Escritor();
    w.Novo("H001");
    const bool comMotivo = w.COD_VER() >= 4; // the reason exists from layout code 005
    double total = 0;
    if (Processar && CdsInventario.Active()) {
        CdsInventario.First();
        while (!CdsInventario.Eof()) {
            total += ValorCds(CdsInventario, "total");
            CdsInventario.Next();
        }
    }
    TRegistroSPED& h005 = w.Novo("H005").SetData("DT_INV", Dataf).SetValor("VL_INV", Processar ? total : 0);
    if (comMotivo)
        h005.SetTexto("MOT_INV", QStringLiteral("01"));
    if (!Processar || total <= 0)
        return;
    CdsInventario.First();
    while (!CdsInventario.Eof()) {
        w.Novo("H010")
            .SetTexto("COD_ITEM", QString::number(CdsInventario.FieldByName(QStringLiteral("cd_produto"))->AsInteger()))
            .SetTexto("UNID", CdsInventario.FieldByName(QStringLiteral("unidade"))->AsString())
            .SetValor("QTD", ValorCds(CdsInventario, "quantidade"))
            .SetValor("VL_UNIT", ValorCds(CdsInventario, "valor"))
            .SetValor("VL_ITEM", ValorCds(CdsInventario, "total"))
            .SetTexto("IND_PROP", QStringLiteral("0"))
            .SetTexto("COD_CTA", QStringLiteral("00000"));
        CdsInventario.Next();
    }
}

void TSPED_EFD::DadosBloco_G(TDateTime /*Datai*/, TDateTime /*Dataf*/, const QString& /*CodEmp*/)
{
    // Block 0 does not build the asset registers yet, so the control has no data to report.
    Escritor()->Novo("G001");
}

void TSPED_EFD::DadosBloco_9()
{
    Escritor()->WriteBloco_9();
}

// ---- Block 0

namespace {

QString TextoCds(TClientDataSet& cds, const char* campo)
{
    if (!cds.Active() || cds.IsEmpty())
        return QString();
    TField* f = cds.FindField(QLatin1String(campo));
    return f ? f->AsString().trimmed() : QString();
}

// A municipality code: 0 when empty; anything else but a number raises the conversion error.
qint64 CodigoMunicipio(const QString& texto)
{
    return texto.trimmed().isEmpty() ? 0 : StrToInt(texto.trimmed());
}

void VerificaFaixa(int valor, int maximo, const QString& nome)
{
    if (valor < 0 || valor > maximo)
        throw Exception(QStringLiteral("%1 fora do intervalo de 0 a %2: %3").arg(nome).arg(maximo).arg(valor));
}

void ParamsPeriodo(TSQLQuery& q, TDateTime Datai, TDateTime Dataf, int empresa)
{
    q.ParamByName(QStringLiteral("pDatai"))->SetAsDate(Datai);
    q.ParamByName(QStringLiteral("pDataLimite"))->SetAsDate(DiaSeguinte(Dataf));
    q.ParamByName(QStringLiteral("pEmpresa"))->SetAsInteger(empresa);
}

// Status filter: a row whose status is neither empty nor "100" is skipped.
bool StatusAceito(TSQLQuery& q)
{
    const QString s = q.FieldByName(QStringLiteral("status_nfe"))->AsString().trimmed();
    return s.isEmpty() || s == QLatin1String("100");
}

// Orders whose items C170 lists: not an NFC-e, authorised, without a key.
bool PedidoComItens(TSQLQuery& q)
{
    const QString chave = q.FieldByName(QStringLiteral("chave_nfe"))->AsString().trimmed();
    return TSPED_EFD::ModeloChave(chave) != QLatin1String("65")
        && q.FieldByName(QStringLiteral("status_nfe"))->AsString().trimmed() == QLatin1String("100") && chave.isEmpty();
}

} // namespace

QString TSPED_EFD::CodigoParticipante(QChar tipo, qint64 id)
{
    return tipo + QString::number(id).rightJustified(5, QLatin1Char('0'));
}

QString TSPED_EFD::ModeloChave(const QString& chave)
{
    const QString digitos = SomenteNumeros(chave);
    return digitos.size() >= 22 ? digitos.mid(20, 2) : QString();
}

QString TSPED_EFD::IEArquivo(const QString& ie)
{
    const QString t = ie.trimmed().toUpper();
    return (t.startsWith(QLatin1Char('P')) ? QStringLiteral("P") : QString()) + SomenteNumeros(t);
}

void TSPED_EFD::Participantes(bool fornecedores, TDateTime Datai, TDateTime Dataf, int empresa)
{
    const QString selecao = QStringLiteral("select contato.id ,contato.nome,contato.cnpj_cpf,contato.insc_rg,"
                                           "contato.codcidade,contato.endereco,contato.num_end,"
                                           "contato.bairro_end,contato.uf_end,");
    std::unique_ptr<TSQLQuery> q;
    if (!fornecedores)
        q = Consulta({ selecao + QStringLiteral("pedido.status_nfe,pedido.chave_nfe from pedido"),
            QStringLiteral("left outer join contato on contato.id = pedido.idcliente"),
            QStringLiteral("where pedido.data_entrega >= :pDatai and pedido.data_entrega < :pDataLimite"),
            QStringLiteral("and pedido.status_nfe = '100'"), QStringLiteral("and pedido.cancelado = 'N'"),
            QStringLiteral("and pedido.idempresa = :pEmpresa"), QStringLiteral("and pedido.numero_doc is not null"),
            QStringLiteral("and contato.id is not null"),
            QStringLiteral("group by contato.id ,contato.nome,contato.cnpj_cpf,contato.insc_rg,"
                           "contato.codcidade,contato.endereco,contato.num_end,"
                           "contato.bairro_end,contato.uf_end,pedido.status_nfe,pedido.chave_nfe") });
    else
        q = Consulta({ selecao + QStringLiteral("compras.status_nfe from compras"),
            QStringLiteral("left outer join contato on contato.id = compras.idfornecedor"),
            QStringLiteral("where compras.data_compra >= :pDatai and compras.data_compra < :pDataLimite"),
            QStringLiteral("and (compras.status_nfe = '100' or compras.status_nfe is null)"),
            QStringLiteral("and compras.cancelado = 'N'"), QStringLiteral("and compras.idempresa = :pEmpresa"),
            QStringLiteral("and compras.nota is not null"), QStringLiteral("and contato.id is not null"),
            QStringLiteral("group by contato.id ,contato.nome,contato.cnpj_cpf,contato.insc_rg,"
                           "contato.codcidade,contato.endereco,contato.num_end,"
                           "contato.bairro_end,contato.uf_end,compras.status_nfe") });
    ParamsPeriodo(*q, Datai, Dataf, empresa);
    q->Open();
    TFscSPEDFiscal& w = *Escritor();
    while (!q->Eof()) {
        auto campo = [&](const char* nome) { return q->FieldByName(QLatin1String(nome))->AsString().trimmed(); };
        if (!fornecedores && ModeloChave(campo("chave_nfe")) == QLatin1String("65")) {
            q->Next();
            continue;
        }
        const QString cod = CodigoParticipante(QLatin1Char(fornecedores ? 'F' : 'C'), campo("id").toLongLong());
        if (!w.LocalizaRegistro("0150", cod)) {
            const QString doc = SomenteNumeros(campo("cnpj_cpf"));
            QString ie = campo("insc_rg");
            // A registration that fails its state's rule sinks the whole file: left out instead.
            if (ie.compare(QLatin1String("ISENTO"), Qt::CaseInsensitive) == 0
                || !TFscValidador::InscricaoEstadualValida(ie, campo("uf_end")))
                ie.clear();
            const QString endereco = campo("endereco");
            w.Novo("0150")
                .SetTexto("COD_PART", cod)
                .SetTexto("NOME", campo("nome"))
                .SetTexto("COD_PAIS", QStringLiteral("01058"))
                .SetTexto("CNPJ", doc.size() > 11 ? doc : QString())
                .SetTexto("CPF", doc.size() > 11 ? QString() : doc)
                .SetTexto("IE", IEArquivo(ie))
                .SetInteiro("COD_MUN", CodigoMunicipio(campo("codcidade")))
                .SetTexto("END", fornecedores ? endereco : endereco.left(60))
                .SetTexto("NUM", campo("num_end"))
                .SetTexto("BAIRRO", campo("bairro_end"));
        }
        Pulsa();
        q->Next();
    }
}

double TSPED_EFD::RetornaEstoqueData(int produto, int empresa, double quantidade, TDateTime data)
{
    // "After the date" is from the start of the next day: a sale at 18:30 on the date is not after it.
    if (!FQryComprado) {
        FQryComprado
            = Consulta({ QStringLiteral("select sum(i.quantidade)"), QStringLiteral("from compras c, compras_itens i"),
                QStringLiteral("where i.idcompra = c.id"), QStringLiteral("and c.data_compra >= :data_limite"),
                QStringLiteral("and c.cancelado = 'N'"), QStringLiteral("and c.idempresa = :cd_empresa"),
                QStringLiteral("and i.cancelado = 'N'"), QStringLiteral("and i.idproduto = :cd_produto") });
        FQryVendido
            = Consulta({ QStringLiteral("select sum(i.quantidade)"), QStringLiteral("from pedido p, pedido_itens i"),
                QStringLiteral("where i.idpedido = p.id"), QStringLiteral("and p.data_pedido >= :data_limite"),
                QStringLiteral("and p.cancelado = 'N'"), QStringLiteral("and p.idempresa = :cd_empresa"),
                QStringLiteral("and i.cancelado = 'N'"), QStringLiteral("and i.idproduto = :cd_produto") });
    }
    auto soma = [&](TSQLQuery& q) {
        q.Close();
        q.ParamByName(QStringLiteral("data_limite"))->SetAsDate(DiaSeguinte(data));
        q.ParamByName(QStringLiteral("cd_empresa"))->SetAsInteger(empresa);
        q.ParamByName(QStringLiteral("cd_produto"))->SetAsInteger(produto);
        q.Open();
        const double v = q.Eof() ? 0 : q.Fields(0)->AsFloat();
        q.Close();
        return v;
    };
    return quantidade + soma(*FQryVendido) - soma(*FQryComprado);
}

void TSPED_EFD::GravaInventario(
    TClientDataSet& cds, int produto, const QString& unidade, double quantidade, double valor)
{
    try {
        const double qtd = quantidade < 0 ? 0 : quantidade;
        cds.Append();
        cds.FieldByName(QStringLiteral("cd_produto"))->SetAsInteger(produto);
        cds.FieldByName(QStringLiteral("unidade"))->SetAsString(unidade);
        cds.FieldByName(QStringLiteral("quantidade"))->SetAsFloat(qtd);
        cds.FieldByName(QStringLiteral("valor"))->SetAsFloat(valor);
        cds.FieldByName(QStringLiteral("total"))->SetAsFloat(valor * qtd);
        cds.Post();
    } catch (const Exception&) {
        if (cds.State() != TDataSetState::dsBrowse && cds.Active())
            cds.Cancel();
        MessageDlg(QStringLiteral("Erro ao gravar inventário. Verifique!"), mtError, { mbOK });
    }
}

void TSPED_EFD::DadosBloco_0(TClientDataSet& CdsInventario, TClientDataSet& CdsUFST, TClientDataSet& CdsEmpresa,
    TClientDataSet& CdsContabil, TDateTime Datai, TDateTime Dataf, const QString& CodEmp, bool ListaBlocosG,
    bool ListaBlocosH, int pCOD_VER, int pPERFIL, int pINDICADOR, int pCOD_FIN, bool pTipoProdBensConsumo,
    TDateTime pDataInventario)
{
    // Settings and the company's registration first: a file the validator refuses is not begun.
    VerificaFaixa(pCOD_VER, TFscSPEDFiscal::kVersoes - 1, QStringLiteral("Versão do leiaute (COD_VER)"));
    VerificaFaixa(pPERFIL, 2, QStringLiteral("Perfil de apresentação (PERFIL)"));
    VerificaFaixa(pINDICADOR, 1, QStringLiteral("Indicador de atividade (INDICADOR)"));
    VerificaFaixa(pCOD_FIN, 1, QStringLiteral("Finalidade do arquivo (COD_FIN)"));
    const QString ieEmpresa = TextoCds(CdsEmpresa, "INSCRICAO_RG");
    const QString ufEmpresa = TextoCds(CdsEmpresa, "UF");
    if (!TFscValidador::InscricaoEstadualValida(ieEmpresa, ufEmpresa))
        throw Exception(
            QStringLiteral("Inscrição Estadual da empresa inválida para %1: \"%2\"").arg(ufEmpresa, ieEmpresa));
    const int empresa = CodEmp.toInt();
    TFscSPEDFiscal& w = *Escritor();
    w.LimpaRegistros(); // a new file: the last one's registers and counts go
    w.SetCOD_VER(pCOD_VER);

    if (CdsInventario.Active())
        CdsInventario.EmptyDataSet();
    if (CdsUFST.Active())
        CdsUFST.EmptyDataSet();

    w.Abertura()
        .SetInteiro("COD_FIN", pCOD_FIN)
        .SetTexto("NOME", TextoCds(CdsEmpresa, "RAZAO_SOCIAL"))
        .SetTexto("CNPJ", TextoCds(CdsEmpresa, "CNPJ_CPF"))
        .SetTexto("UF", ufEmpresa)
        .SetTexto("IE", IEArquivo(ieEmpresa))
        .SetInteiro("COD_MUN", CodigoMunicipio(TextoCds(CdsEmpresa, "COD_MUNICIPIO")))
        .SetTexto("IM", TextoCds(CdsEmpresa, "INSC_MUNIC"))
        .SetTexto("SUFRAMA", TextoCds(CdsEmpresa, "COD_SUFRAMA"))
        .SetTexto("IND_PERFIL", QString(QLatin1Char("ABC"[pPERFIL])))
        .SetInteiro("IND_ATIV", pINDICADOR);
    w.Novo("0001");
    w.Novo("0005")
        .SetTexto("FANTASIA", TextoCds(CdsEmpresa, "FANTASIA"))
        .SetTexto("CEP", SomenteNumeros(TextoCds(CdsEmpresa, "CEP")))
        .SetTexto("END", TextoCds(CdsEmpresa, "ENDERECO"))
        .SetTexto("NUM", TextoCds(CdsEmpresa, "NUMERO"))
        .SetTexto("COMPL", TextoCds(CdsEmpresa, "COMPLEMENTO"))
        .SetTexto("BAIRRO", TextoCds(CdsEmpresa, "BAIRRO"))
        .SetTexto("FONE", SomenteNumeros(TextoCds(CdsEmpresa, "TELEFONE")))
        .SetTexto("FAX", SomenteNumeros(TextoCds(CdsEmpresa, "TELEFAX")))
        .SetTexto("EMAIL", TextoCds(CdsEmpresa, "EMAIL"));
    w.Novo("0100")
        .SetTexto("NOME", TextoCds(CdsContabil, "CONTABILIDADE"))
        .SetTexto("CPF", TextoCds(CdsContabil, "CPF_CONTADOR"))
        .SetTexto("CRC", TextoCds(CdsContabil, "CRC_CONTADOR"))
        .SetTexto("CNPJ", TextoCds(CdsContabil, "CNPJ"))
        .SetTexto("CEP", SomenteNumeros(TextoCds(CdsContabil, "CEP")))
        .SetTexto("END", TextoCds(CdsContabil, "ENDERECO"))
        .SetTexto("NUM", TextoCds(CdsContabil, "END_NUM"))
        .SetTexto("COMPL", TextoCds(CdsContabil, "END_COMPL"))
        .SetTexto("BAIRRO", TextoCds(CdsContabil, "BAIRRO"))
        .SetTexto("FONE", SomenteNumeros(TextoCds(CdsContabil, "FONE")))
        .SetTexto("FAX", SomenteNumeros(TextoCds(CdsContabil, "FAX")))
        .SetTexto("EMAIL", TextoCds(CdsContabil, "EMAIL"))
        .SetInteiro("COD_MUN", CodigoMunicipio(TextoCds(CdsContabil, "COD_MUNICIPIO")));

    Participantes(false, Datai, Dataf, empresa);
    if (sNotasEntrada)
        Participantes(true, Datai, Dataf, empresa);

    // The inventory first: its units and items must come out with the others, 0190s before 0200s.
    struct TItemInventario {
        QString cod, descricao, ean13, unidade, ncm;
        double aliquota;
    };
    std::vector<TItemInventario> itensInventario;
    if (ListaBlocosH) {
        auto q = Consulta({ QStringLiteral("select p.id,p.unidade,p.descricao,p.codigo_ncm,"),
            QStringLiteral("p.aliquota_icms,e.quantidade,p.preco_compra,p.ean13"),
            QStringLiteral("from produtos p, estoque e"), QStringLiteral("where p.id = e.idproduto"),
            QStringLiteral("and e.idempresa = :pEmpresa"),
            pTipoProdBensConsumo ? QString() : QStringLiteral("and p.bens_consumo = 'N'"),
            QStringLiteral("order by p.id") });
        q->ParamByName(QStringLiteral("pEmpresa"))->SetAsInteger(empresa);
        q->Open();
        const int total = q->RecordCount();
        Mensagem(QStringLiteral("Processando o inventário"));
        int n = 0;
        while (!q->Eof()) {
            const int produto = q->FieldByName(QStringLiteral("id"))->AsInteger();
            const QString un = q->FieldByName(QStringLiteral("unidade"))->AsString();
            const double qtd = RetornaEstoqueData(
                produto, empresa, q->FieldByName(QStringLiteral("quantidade"))->AsFloat(), pDataInventario);
            if (qtd > 0) {
                itensInventario.push_back(
                    { QString::number(produto), q->FieldByName(QStringLiteral("descricao"))->AsString().trimmed(),
                        q->FieldByName(QStringLiteral("ean13"))->AsString(), un,
                        q->FieldByName(QStringLiteral("codigo_ncm"))->AsString().trimmed(),
                        q->FieldByName(QStringLiteral("aliquota_icms"))->AsFloat() });
                GravaInventario(
                    CdsInventario, produto, un, qtd, q->FieldByName(QStringLiteral("preco_compra"))->AsFloat());
            }
            ++n;
            if (sLbMensagem)
                Mensagem(QStringLiteral("Processando o inventário:")
                    + QString::number(n).rightJustified(6, QLatin1Char('0')) + QLatin1Char('/')
                    + QString::number(total).rightJustified(6, QLatin1Char('0')));
            Progresso(n, total);
            q->Next();
        }
    }

    // Units, then items, each from its sources in order; the first source met decides.
    auto unidade = [&](const QString& u) {
        const QString un = u.trimmed();
        if (!un.isEmpty() && !w.LocalizaRegistro("0190", un))
            w.Novo("0190").SetTexto("UNID", un).SetTexto("DESCR", QStringLiteral("Descricao ") + un);
    };
    const QString itensPedido = QStringLiteral("select i.idproduto,pr.unidade,i.descricao,i.ean13,"
                                               "i.aliq_icms,i.quantidade,i.valor,p.status_nfe,p.chave_nfe,"
                                               "pr.codigo_ncm from pedido p");
    const QString juntaPedido1 = QStringLiteral("left outer join pedido_itens i on i.idpedido = p.id");
    const QString juntaPedido2 = QStringLiteral("left outer join produtos pr on i.idproduto = pr.id");
    const QString periodoPedido = QStringLiteral("where p.data_entrega >= :pDatai and p.data_entrega < :pDataLimite");
    const QString notaManual = QStringLiteral("and (p.numero_doc is not null and p.numero_doc <> '')");
    enum class Filtro { Status, PedidoComItens, Todos };
    struct TFonte {
        bool ativa;
        Filtro filtro;
        bool registro61; // the product's description and bar code
        bool cupom; // no bar code, the unit as stored
        std::initializer_list<QString> sql;
    };
    const TFonte fontes[] = {
        { sNotasEntrada, Filtro::Status, false, false,
            { QStringLiteral("select i.idproduto,pr.unidade,i.descricao,pr.ean13,"
                             "i.aliq_icms,i.quantidade,i.valor,c.status_nfe,c.chave_nfe,"
                             "pr.codigo_ncm from compras c"),
                QStringLiteral("left outer join compras_itens i on i.idcompra = c.id"),
                QStringLiteral("left outer join produtos pr on i.idproduto = pr.id"),
                QStringLiteral("where c.data_compra >= :pDatai and c.data_compra < :pDataLimite"),
                QStringLiteral("and c.cancelado = 'N'"), QStringLiteral("and c.nota is not null"),
                QStringLiteral("and c.idempresa = :pEmpresa"), QStringLiteral("and i.idproduto > 0") } },
        { true, Filtro::PedidoComItens, false, false,
            { itensPedido, juntaPedido1, juntaPedido2, periodoPedido, QStringLiteral("and p.cancelado = 'N'"),
                QStringLiteral("and p.numero_doc is not null"), QStringLiteral("and p.idempresa = :pEmpresa"),
                QStringLiteral("and i.idproduto > 0") } },
        { true, Filtro::Todos, false, false,
            { itensPedido, juntaPedido1, juntaPedido2, periodoPedido, QStringLiteral("and p.idempresa = :pEmpresa"),
                notaManual, QStringLiteral("and p.modelo = '2D'"), QStringLiteral("and p.notamanual = 'S'"),
                QStringLiteral("and p.coo > 0"), QStringLiteral("and i.idproduto > 0") } },
        { true, Filtro::Todos, true, false,
            { QStringLiteral("select r.idproduto,pr.unidade,pr.descricao,pr.ean13,"
                             "r.aliq_icms,r.quantidade,r.total,"
                             "pr.codigo_ncm from registro61 r"),
                QStringLiteral("left outer join produtos pr on r.idproduto = pr.id"),
                QStringLiteral("where r.data_emissao >= :pDatai and r.data_emissao < :pDataLimite"),
                QStringLiteral("and r.idempresa = :pEmpresa"), QStringLiteral("and r.id > 0") } },
        { true, Filtro::Todos, false, true,
            { itensPedido, juntaPedido1, juntaPedido2, periodoPedido, QStringLiteral("and p.cancelado = 'N'"),
                QStringLiteral("and p.coo > 0"), QStringLiteral("and p.idempresa = :pEmpresa"),
                QStringLiteral("and i.idproduto > 0"), QStringLiteral("and i.aliq_icms > 0") } },
    };
    // The units come from the same rows the items do, in the same order of sources.
    for (const bool itens : { false, true }) {
        for (const TFonte& f : fontes) {
            if (!f.ativa)
                continue;
            auto q = Consulta(f.sql);
            ParamsPeriodo(*q, Datai, Dataf, empresa);
            q->Open();
            while (!q->Eof()) {
                const bool aceita
                    = f.filtro == Filtro::Todos || (f.filtro == Filtro::Status ? StatusAceito(*q) : PedidoComItens(*q));
                const QString un = q->FieldByName(QStringLiteral("unidade"))->AsString();
                if (aceita && !itens)
                    unidade(un);
                const QString cod = q->FieldByName(QStringLiteral("idproduto"))->AsString().trimmed();
                if (aceita && itens && !w.LocalizaRegistro("0200", cod)) {
                    w.Novo("0200")
                        .SetTexto("COD_ITEM", cod)
                        .SetTexto("DESCR_ITEM", q->FieldByName(QStringLiteral("descricao"))->AsString().trimmed())
                        .SetTexto(
                            "COD_BARRA", f.cupom ? QString() : q->FieldByName(QStringLiteral("ean13"))->AsString())
                        .SetTexto("UNID_INV", f.cupom ? un : un.trimmed())
                        .SetTexto("TIPO_ITEM", QStringLiteral("00"))
                        .SetTexto("COD_NCM", q->FieldByName(QStringLiteral("codigo_ncm"))->AsString().trimmed())
                        .SetValor("ALIQ_ICMS", q->FieldByName(QStringLiteral("aliq_icms"))->AsFloat());
                }
                Pulsa();
                q->Next();
            }
        }
        for (const TItemInventario& it : itensInventario) {
            if (!itens)
                unidade(it.unidade);
            else if (!w.LocalizaRegistro("0200", it.cod))
                w.Novo("0200")
                    .SetTexto("COD_ITEM", it.cod)
                    .SetTexto("DESCR_ITEM", it.descricao)
                    .SetTexto("COD_BARRA", it.ean13)
                    .SetTexto("UNID_INV", it.unidade)
                    .SetTexto("TIPO_ITEM", QStringLiteral("00"))
                    .SetTexto("COD_NCM", it.ncm)
                    .SetValor("ALIQ_ICMS", it.aliquota);
        }
    }

    // The per-product queries belong to this build's connection.
    FQryComprado.reset();
    FQryVendido.reset();
    sControleBlocoG = false;
    (void)ListaBlocosG; // the CIAP assets: not built yet
}
