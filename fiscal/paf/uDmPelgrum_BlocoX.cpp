/*
 * Produces the two Bloco X files of a fiscal day, the reduction Z and the stock list, by filling
 * one shared component from the database and saving it. GravaArquivosBlocoX checks the certificate
 * and the serial, then runs GerarXMLReducao and GerarXMLEstoque, which both call
 * PreencherCabecalho before they fill their own part. For each totaliser row, FiltroTotalizador
 * gives the name to write and the tax filter with which ProdutosDoTotalizador finds the sales. The
 * component and the datasets Cds60M and Cds60A are shared state: lists must be cleared before each
 * fill, and the datasets end up on other rows than the caller had.
 */
#include "fiscal/paf/uDmPelgrum_BlocoX.h"

#include "catalog/uDmProdutos.h"
#include "core/uDmFsc.h"
#include "core/uDmPelgrum.h"
#include "core/uFuncoesPAFECF.h"
#include "core/uLibrary.h"
#include "fiscal/paf/FscBlocoX.h"
#include "fiscal/paf/TotalizadorZ.h"
#include "platform/db/SQLQuery.h"
#include "platform/sys/Format.h"
#include "platform/ui/Dialogs.h"

#include <QCoreApplication>
#include <QDir>
#include <QPointer>
#include <cmath>

namespace blocox {

namespace {

// A QPointer turns null by itself when the component is destroyed along with its owner; FscBlocoX1
// relies on that to make a new one instead of returning a dangling reference.
QPointer<TFscBlocoX> gFscBlocoX;

// Tax code and rate of the sales a totaliser sums; Tributacao -1: none (discounts, cancellations,
// non-fiscal operations).
struct TFiltroTotalizador {
    // Padded with spaces to seven characters, the width of "01T1800"; a longer unknown code is
    // kept whole.
    QString Nome;
    int Tributacao = -1;
    // A percentage, compared for equality with the rate stored on the sold item: 18 for the code
    // "1800".
    double Aliquota = 0;
};

TFiltroTotalizador FiltroTotalizador(const QString& AliquotaTrib, int Posicao)
{
    const QString nn = ZerosEsquerda(QString::number(Posicao), 2);
    const TTotalizadorZ t = ClassificaTotalizadorZ(AliquotaTrib);
    switch (t.Tipo) {
    case TTipoTotalizadorZ::Aliquota:
        // The four digits carry two decimals: "1800" in row 1 gives "01T1800" and 1800 / 100.0 =
        // 18. Dividing by 100.0 rather than 100 keeps the fraction, so "0750" gives 7.5.
        return { nn + QLatin1Char('T') + t.Aliquota, 2, t.Aliquota.toInt() / 100.0 };
    case TTipoTotalizadorZ::Substituicao:
        return { QLatin1Char('F') + nn + QStringLiteral("    "), 1, 0 };
    case TTipoTotalizadorZ::Isencao:
        return { QLatin1Char('I') + nn + QStringLiteral("    "), 0, 0 };
    case TTipoTotalizadorZ::NaoTributado:
        return { QLatin1Char('N') + nn + QStringLiteral("    "), 3, 0 };
    case TTipoTotalizadorZ::Desconto:
        return { QStringLiteral("DT     "), -1, 0 };
    case TTipoTotalizadorZ::Acrescimo:
        return { QStringLiteral("AT     "), -1, 0 };
    case TTipoTotalizadorZ::Cancelamento:
        return { QStringLiteral("Can-T  "), -1, 0 };
    case TTipoTotalizadorZ::NaoFiscal:
        return { QStringLiteral("OPNF   "), -1, 0 };
    case TTipoTotalizadorZ::Desconhecido:
        break;
    }
    // A code no classifier knows is listed under its own name, without sales.
    return { AliquotaTrib.trimmed().leftJustified(7, QLatin1Char(' ')), -1, 0 };
}

// The sales of that day under one totaliser: the reduction's printer only, coupon and item not
// cancelled.
void ProdutosDoTotalizador(
    TFscBlocoX_Totalizador& Tot, const TFiltroTotalizador& Filtro, TDateTime Dia, const QString& NumSerie)
{
    // Such a row keeps its value in the file but lists no products.
    if (Filtro.Tributacao < 0)
        return;
    // One entry per product, description and unit, so a product sold under two descriptions that
    // day gives two entries. The tax code comes from the product's record as it is now, the rate
    // from the item as it was sold.
    auto qry = Consulta({ QStringLiteral("select i.idproduto, i.descricao, p.unidade,"),
        QStringLiteral("       coalesce(sum(i.quantidade), 0) as quantidade,"),
        QStringLiteral("       coalesce(sum(i.valor_total), 0) as valor"), QStringLiteral("from pedido n"),
        QStringLiteral("join pedido_itens i on i.idpedido = n.id"),
        QStringLiteral("join produtos p on p.id = i.idproduto"),
        QStringLiteral("where n.data_entrega >= :pDia and n.data_entrega < :pDiaSeguinte"),
        QStringLiteral("and p.tributacao = :pTributacao"), QStringLiteral("and i.aliq_icms = :pAliquota"),
        QStringLiteral("and n.coo > 0"), QStringLiteral("and n.numserieecf = cast(:pSerie as varchar(1000))"),
        QStringLiteral("and coalesce(n.cancelado, 'N') = 'N' and coalesce(i.cancelado, 'N') = 'N'"),
        QStringLiteral("group by i.idproduto, i.descricao, p.unidade"), QStringLiteral("order by i.idproduto") });
    qry->ParamByName(QStringLiteral("pDia"))->SetAsDate(DateOf(Dia));
    // The range ends before the next midnight: for 10 March it runs from 10 March 00:00 up to, but
    // not including, 11 March 00:00, so sales stored with a time of day count.
    qry->ParamByName(QStringLiteral("pDiaSeguinte"))->SetAsDate(IncDay(DateOf(Dia)));
    qry->ParamByName(QStringLiteral("pTributacao"))->SetAsInteger(Filtro.Tributacao);
    qry->ParamByName(QStringLiteral("pAliquota"))->SetAsFloat(Filtro.Aliquota);
    qry->ParamByName(QStringLiteral("pSerie"))->SetAsString(NumSerie);
    qry->Open();
    while (!qry->Eof()) {
        TFscBlocoX_Produto& p = Tot.Produtos.Add();
        p.Codigo.Tipo = tpcProprio;
        p.Codigo.Numero = qry->FieldByName(QStringLiteral("IDPRODUTO"))->AsString();
        p.Descricao = qry->FieldByName(QStringLiteral("DESCRICAO"))->AsString();
        // Rounded to a whole number, halves away from zero: 2.5 becomes 3 and 0.4 becomes 0.
        p.Quantidade = std::round(qry->FieldByName(QStringLiteral("QUANTIDADE"))->AsFloat());
        p.Unidade = qry->FieldByName(QStringLiteral("UNIDADE"))->AsString();
        p.ValorUnitario = qry->FieldByName(QStringLiteral("VALOR"))->AsFloat();
        qry->Next();
    }
}

// Codes 0 to 3 mean the same here as in FiltroTotalizador, so a change to one needs the other.
// Code 4 appears only here, and 0 or any unlisted code is written as exempt.
TFscBlocoX_SitTributaria SituacaoDe(int Tributacao)
{
    switch (Tributacao) {
    case 1:
        return stSubstTributaria;
    case 2:
        return stTributado;
    case 3:
        return stNaoTributado;
    case 4:
        return stISSQN;
    default:
        return stIsento;
    }
}

} // namespace

// Created at the first call and configured once. Callers fetch the reference for each run instead
// of keeping it, because it is valid only as long as the owner lives.
TFscBlocoX& FscBlocoX1()
{
    if (!gFscBlocoX) {
        gFscBlocoX = new TFscBlocoX(DmFsc);
        gFscBlocoX->Configuracoes()->Geral()->SetSSLLib(libOpenSSL);
        // Without an owner it lives until the program ends.
        if (!DmFsc)
            gFscBlocoX->setParent(qApp);
    }
    return *gFscBlocoX;
}

// The test looks for substrings, so "AB..12" is refused too, while a single dot passes.
bool NomeArquivoSeguro(const QString& Parte)
{
    return !Parte.contains(QLatin1Char('/')) && !Parte.contains(QLatin1Char('\\'))
        && !Parte.contains(QLatin1String(".."));
}

void PreencherCabecalho(TDmPelgrum& Dm, TFscBlocoX&)
{
    TFscBlocoX& bx = FscBlocoX1();
    // The three datasets must be opened before the lines below, which read their current rows.
    Dm.Dados_Empresa(gIDEmpresa);
    Dm.Dados_DadosTecnicos();
    Dm.Dados_Config(gIDEmpresa);
    TCertificadosConf* cert = bx.Configuracoes()->Certificados();
    // OpenSSL reads the company's PKCS#12 file: no store serial.
    cert->SetArquivoPFX(Dm.CdsConfigNFE_PATH_CERTF->AsString());
    cert->SetSenha(Dm.sSenha.toUtf8());

    bx.Estabelecimento.Ie = SomenteNumeros(Dm.CdsEmpresaINSCRICAO_RG->AsString());
    bx.Estabelecimento.Cnpj = SomenteNumeros(Dm.CdsEmpresaCNPJ_CPF->AsString());
    bx.Estabelecimento.NomeEmpresarial = Dm.CdsEmpresaRAZAO_SOCIAL->AsString();
    bx.PafECF.Versao = Dm.CdsDadosTecnicosVERSAO->AsString();
    bx.PafECF.NumeroCredenciamento = Dm.CdsDadosTecnicosNR_LAUDO_TECNICO->AsString();
    bx.PafECF.NomeComercial = Dm.CdsDadosTecnicosDENOMINACAO->AsString();
    bx.PafECF.NomeEmpresarialDesenvolvedor = Dm.CdsDadosTecnicosEMPRESA->AsString();
    bx.PafECF.CnpjDesenvolvedor = SomenteNumeros(Dm.CdsDadosTecnicosCNPJ->AsString());
}

void GerarXMLReducao(TDmPelgrum& Dm, TDateTime pDatai, TDateTime pDataf, const QString& pNomeArq)
{
    TFscBlocoX& bx = FscBlocoX1();
    PreencherCabecalho(Dm, bx);
    TFuncoesPAF* paf = Dm.PAFECF;
    // Loads the terminal's printer data into the p fields of PAFECF, which the loop below copies
    // into the ECF part; it has to run before that loop.
    Dm.RetornaDadosImpressora(paf->gCaixa);
    // A counter of 0 makes Dados_60M select by period and terminal. Its order, by day and then by
    // counter, decides which reduction is written last.
    Dm.Dados_60M(pDatai, pDataf, paf->gCaixa, 0);

    // The reductions are read first: the totalisers' dataset is reopened per reduction.
    struct TReducao {
        int ID, CRZ, COO, CRO;
        TDateTime Data;
        double VB, GT;
        QString Serie;
    };
    QList<TReducao> reducoes;
    // The braces fill TReducao by position. The values must follow the order of its members, as
    // the four integers could be swapped without a compile error.
    for (Dm.Cds60M->First(); !Dm.Cds60M->Eof(); Dm.Cds60M->Next())
        reducoes.append(
            { Dm.Cds60MID->AsInteger(), Dm.Cds60MCONTADOR_REDUCAO->AsInteger(), Dm.Cds60MCOO_FINAL->AsInteger(),
                Dm.Cds60MCONTADOR_REINICIO->AsInteger(), Dm.Cds60MDATA_MOVIMENTO->AsDateTime(),
                Dm.Cds60MVENDA_BRUTA->AsFloat(), Dm.Cds60MGRANDE_TOTAL->AsFloat(), Dm.Cds60MSERIAECF->AsString() });

    TFscBlocoX_ReducaoZ& z = bx.ReducoesZ();
    for (const TReducao& r : reducoes) {
        bx.ECF.NumeroFabricacao = paf->pSerial;
        bx.ECF.Tipo = paf->pTipoECF;
        bx.ECF.Marca = paf->pMarcaECF;
        bx.ECF.Modelo = paf->pModeloECF;
        bx.ECF.Versao = paf->pVersao;
        z.DataReferencia = r.Data;
        z.CRZ = r.CRZ;
        z.COO = r.COO;
        z.CRO = r.CRO;
        z.VendaBrutaDiaria = r.VB;
        z.GT = r.GT;
        // The same object serves every reduction; without this, the second one would also list the
        // totalisers of the first.
        z.TotalizadoresParciais.Clear();
        int posicao = 1;
        Dm.Dados_60A(r.ID);
        for (Dm.Cds60A->First(); !Dm.Cds60A->Eof(); Dm.Cds60A->Next()) {
            const TFiltroTotalizador f = FiltroTotalizador(Dm.Cds60AALIQUOTA_TRIB->AsString(), posicao++);
            TFscBlocoX_Totalizador& t = z.TotalizadoresParciais.Add();
            t.Identificacao = f.Nome;
            t.Valor = Dm.Cds60ATOTALIZADOR->AsFloat();
            // The sales are matched by the serial stored with the reduction, not by the terminal's
            // pSerial.
            ProdutosDoTotalizador(t, f, r.Data, r.Serie);
        }
        z.SaveToFile(pNomeArq, true);
    }
}

void GerarXMLEstoque(TDmPelgrum& Dm, TDateTime, TDateTime, const QString& pNomeArq)
{
    TFscBlocoX& bx = FscBlocoX1();
    PreencherCabecalho(Dm, bx);
    TFscBlocoX_Estoque& e = bx.Estoque();
    e.DataReferenciaInicial = Date();
    e.DataReferenciaFinal = Date();
    e.Produtos.Clear();
    // The company's stock of the day where the product has a stock row, else the product's own.
    auto qry = Consulta({ QStringLiteral("select p.id, p.descricao, p.preco_venda, p.ippt, p.tributacao,"),
        QStringLiteral("       p.aliquota_icms, p.unidade, p.estoque,"),
        QStringLiteral("       (select first 1 e.estoque_dia from estoque e"),
        QStringLiteral("         where e.idproduto = p.id and e.idempresa = :pEmpresa"),
        QStringLiteral("         order by e.id desc) as estoque_dia,"),
        QStringLiteral("       (select count(*) from estoque e"),
        QStringLiteral("         where e.idproduto = p.id and e.idempresa = :pEmpresa) as tem_estoque"),
        QStringLiteral("from produtos p order by p.id") });
    qry->ParamByName(QStringLiteral("pEmpresa"))->SetAsInteger(gIDEmpresa);
    qry->Open();
    while (!qry->Eof()) {
        TFscBlocoX_Produto& p = e.Produtos.Add();
        p.Codigo.Tipo = tpcProprio;
        p.Codigo.Numero = qry->FieldByName(QStringLiteral("ID"))->AsString();
        p.Descricao = qry->FieldByName(QStringLiteral("DESCRICAO"))->AsString();
        p.ValorUnitario = qry->FieldByName(QStringLiteral("PRECO_VENDA"))->AsFloat();
        // Only "T" marks third-party production; any other content, blank included, counts as the
        // company's own.
        p.Ippt
            = qry->FieldByName(QStringLiteral("IPPT"))->AsString() == QLatin1String("T") ? ipptTerceiros : ipptProprio;
        p.SituacaoTributaria = SituacaoDe(qry->FieldByName(QStringLiteral("TRIBUTACAO"))->AsInteger());
        p.Aliquota = qry->FieldByName(QStringLiteral("ALIQUOTA_ICMS"))->AsFloat();
        p.Unidade = qry->FieldByName(QStringLiteral("UNIDADE"))->AsString();
        // The existence of a stock row decides, not its value: a row with a day's stock of 0 gives
        // 0 even if the product's own stock says 12. Without a row the 12 is used.
        const bool temEstoque = qry->FieldByName(QStringLiteral("TEM_ESTOQUE"))->AsInteger() > 0;
        p.Quantidade = std::round(
            qry->FieldByName(temEstoque ? QStringLiteral("ESTOQUE_DIA") : QStringLiteral("ESTOQUE"))->AsFloat());
        p.IndicadorArredondamento = false;
        qry->Next();
    }
    e.SaveToFile(pNomeArq, true);
}

bool GravaArquivosBlocoX(TDmPelgrum& Dm, const QString& NumSerie, TDateTime DataMovimento)
{
    try {
        Dm.Dados_Config(gIDEmpresa);
        // A company without a certificate path is no failure: the result is true, no message
        // appears and the folder is not created.
        if (Dm.CdsConfigNFE_PATH_CERTF->AsString().trimmed().isEmpty())
            return true;
        const QString serie = NumSerie.trimmed();
        // The serial comes from data and becomes part of a path below, so it is tested before any
        // path is built.
        if (!NomeArquivoSeguro(serie)) {
            MessageDlg(QStringLiteral("Nome de arquivo inválido: ") + serie, mtError, { mbOK });
            return false;
        }
        const QString pasta = Dm.PAFECF->gPathArqMenu;
        QDir().mkpath(pasta);
        const QString dia = FormatDateTime(QStringLiteral("yyyymmdd"), DataMovimento);
        // The same day as start and end covers that whole day, as Dados_60M extends the end to the
        // next midnight. A serial "BE05" on 10 March 2024 gives "REDUCAO_BE05_20240310.xml".
        // Passing both texts to one arg call keeps a "%" inside the serial from being taken as a
        // place to fill.
        GerarXMLReducao(Dm, DataMovimento, DataMovimento,
            QDir(pasta).filePath(QStringLiteral("REDUCAO_%1_%2.xml").arg(serie, dia)));
        // Runs after the reduction; if that one throws, no stock file is written.
        GerarXMLEstoque(
            Dm, DataMovimento, DataMovimento, QDir(pasta).filePath(QStringLiteral("ESTOQUE_%1.xml").arg(dia)));
        return true;
    } catch (const Exception& e) {
        MessageDlg(QStringLiteral("Erro ao gerar os arquivos do Bloco X: ") + e.Message(), mtError, { mbOK });
        return false;
    } catch (const std::exception& e) {
        MessageDlg(
            QStringLiteral("Erro ao gerar os arquivos do Bloco X: ") + QString::fromUtf8(e.what()), mtError, { mbOK });
        return false;
    }
}

} // namespace blocox
