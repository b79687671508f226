// The PAF-ECF register file of a period: U1 to D3, the fuel-station and restaurant registers and
// R01 to R07 of every terminal, written line by line through the fixed-width builder.

#include "catalog/uDmProdutos.h"
#include "core/uDmAuxiliar.h"
#include "core/uDmFsc.h"
#include "core/uDmPelgrum.h"
#include "core/uFuncoesPAFECF.h"
#include "core/uLibrary.h"
#include "fiscal/paf/LinhaFixa.h"
#include "fiscal/paf/RegistrosPAFLeitura.h"
#include "fiscal/paf/TotalizadorZ.h"
#include "platform/comp/FscECF.h"
#include "platform/db/SQLQuery.h"
#include "platform/sys/DateTime.h"
#include "platform/sys/Format.h"

#include <QHash>
#include <cmath>
#include <map>

namespace registros_paf {

// The tax situation and rate of a product by TRIBUTACAO; a code the layout lacks stops the file.
struct TTributo {
    char Letra;
    QString Aliquota; // four digits
};
TTributo Tributo(int tributacao, double aliquota, qint64 idProduto)
{
    switch (tributacao) {
    case 0:
        return { 'I', QStringLiteral("0000") };
    case 1:
        return { 'F', QStringLiteral("0000") };
    case 3:
        return { 'N', QStringLiteral("0000") };
    case 2:
    case 4:
        return { 'T', AliquotaQuatroDigitos(aliquota) };
    default:
        ErroCodigoSemValor(
            QStringLiteral("PRODUTOS"), idProduto, QStringLiteral("TRIBUTACAO"), QString::number(tributacao));
    }
}

} // namespace registros_paf

using namespace registros_paf; // NOLINT: the helpers above are this file's own

bool TDmPelgrum::RegistrosECF(const QString& fNomeArquivo, TDateTime fDatai, TDateTime fDataf, bool ApenasProdMovto)
{
    TArquivoFixo arquivo(fNomeArquivo);
    sArquivo = &arquivo;
    struct Solta {
        TArquivoFixo*& a;
        ~Solta() { a = nullptr; }
    } solta { sArquivo };
    const TDateTime datai = DateOf(fDatai);
    const TDateTime dataf = DateOf(fDataf);
    CriaRegistroU1();
    CriaRegistroA2(datai, dataf);
    CriaRegistroP2(datai, dataf, ApenasProdMovto);
    CriaRegistroE2(datai, dataf, ApenasProdMovto);
    CriaRegistroE3(dataf);
    CriaRegistroDAV(datai, dataf);
    CriaRegistroDAVNFCe(datai, dataf);
    if (PAFECF->gPosto) {
        CriaRegistroB2(datai, dataf);
        CriaRegistroC2(datai, dataf);
    }
    if (PAFECF->gRestaurante)
        CriaRegistroS2(datai, dataf);
    CriaRegistroR01(datai, dataf);
    CriaRegistroR02R03(datai, dataf);
    CriaRegistroR04R05(datai, dataf);
    CriaRegistroR06(datai, dataf);
    CriaRegistroR07(datai, dataf);
    arquivo.Conclui();
    return true;
}

void TDmPelgrum::EscreveLinha(const TLinhaFixa& Linha)
{
    if (!sArquivo)
        throw EInOutError(QStringLiteral("Nenhum arquivo aberto para gravação"));
    sArquivo->Escreve(Linha);
}

void TDmPelgrum::CriaRegistroU1()
{
    Dados_Empresa(gIDEmpresa);
    EscreveLinha(TLinhaFixa(QStringLiteral("U1"))
                     .N(CdsEmpresaCNPJ_CPF->AsString(), 14, "CNPJ")
                     .X(CdsEmpresaINSCRICAO_RG->AsString(), 14)
                     .X(CdsEmpresaINSC_MUNIC->AsString(), 14)
                     .X(CdsEmpresaRAZAO_SOCIAL->AsString(), 50));
}

void TDmPelgrum::CriaRegistroA2(TDateTime pDatai, TDateTime pDataf)
{
    auto qry = Consulta({ QStringLiteral("select * from paf_registro_a2 x"),
        QStringLiteral("where x.data_movimento between :pDatai and :pDataf") });
    qry->ParamByName(QStringLiteral("pDatai"))->SetAsDate(pDatai);
    qry->ParamByName(QStringLiteral("pDataf"))->SetAsDate(pDataf);
    qry->Open();
    for (; !qry->Eof(); qry->Next()) {
        const bool falhou = !RegistroIntegro(qry.get(), 10, int(Int(qry.get(), "ID")), 0);
        EscreveLinha(TLinhaFixa(QStringLiteral("A2"))
                         .Data(Dt(qry.get(), "DATA_MOVIMENTO"))
                         .X(PreencheInterrogacao(Txt(qry.get(), "DESCRICAO"), 25, falhou), 25)
                         .N(Int(qry.get(), "COD_TIPO"), 1, "tipo de documento")
                         .V(Num(qry.get(), "VALOR"), 12, "valor"));
    }
}

void TDmPelgrum::CriaRegistroP2(TDateTime pDatai, TDateTime pDataf, bool ApenasProdMovto)
{
    Dados_Empresa(gIDEmpresa);
    const QString cnpj = CdsEmpresaCNPJ_CPF->AsString();
    TClientDataSet* prod = DmProdutos->CdsProdutos2;
    DmProdutos->Dados_Produto2(pDatai, pDataf, ApenasProdMovto);
    TVerificaLinhas verifica(this, prod, 3);
    TField *fID = ColunaPAF(prod, "ID"), *fTributacao = ColunaPAF(prod, "TRIBUTACAO"),
           *fAliquota = ColunaPAF(prod, "ALIQUOTA_ICMS"), *fEan = ColunaPAF(prod, "EAN13"),
           *fDescricao = ColunaPAF(prod, "DESCRICAO"), *fUnidade = ColunaPAF(prod, "UNIDADE"),
           *fPreco = ColunaPAF(prod, "PRECO_VENDA");
    for (prod->First(); !prod->Eof(); prod->Next()) {
        const qint64 id = Int(fID);
        const bool falhou = !verifica.Integra(int(id), 0);
        const TTributo t = Tributo(int(Int(fTributacao)), Num(fAliquota), id);
        const char letra[2] = { t.Letra, 0 };
        EscreveLinha(TLinhaFixa(QStringLiteral("P2"))
                         .N(cnpj, 14, "CNPJ")
                         .X(Txt(fEan), 14)
                         .X(Txt(fDescricao), 50)
                         .X(PreencheInterrogacao(Txt(fUnidade), 6, falhou), 6)
                         .Fixo("TT")
                         .Fixo(letra)
                         .X(t.Aliquota, 4)
                         .V(Num(fPreco), 12, "valor unitário"));
    }
}

void TDmPelgrum::CriaRegistroE2(TDateTime pDatai, TDateTime pDataf, bool ApenasProdMovto)
{
    Dados_Empresa(gIDEmpresa);
    const QString cnpj = CdsEmpresaCNPJ_CPF->AsString();
    // The company's stock rows read once: the day's stock of a product that has one, its record's
    // stock otherwise. A row whose day's stock was never taken holds none.
    QHash<qint64, double> estoques;
    {
        auto qry = Consulta({ QStringLiteral("select e.idproduto, e.estoque_dia from estoque e"),
            QStringLiteral("where e.idempresa = :pIDEmpresa and e.estoque_dia is not null") });
        qry->ParamByName(QStringLiteral("pIDEmpresa"))->SetAsInteger(gIDEmpresa);
        qry->Open();
        TField *fProduto = ColunaPAF(qry.get(), "IDPRODUTO"), *fDia = ColunaPAF(qry.get(), "ESTOQUE_DIA");
        for (; !qry->Eof(); qry->Next())
            if (!estoques.contains(Int(fProduto)))
                estoques.insert(Int(fProduto), Num(fDia));
    }
    auto linha = [&](TDataSet* prod, TVerificaLinhas& verifica) {
        const qint64 id = Int(prod, "ID");
        const bool falhou = !verifica.Integra(int(id), 0);
        const double estoque = estoques.value(id, Num(prod, "ESTOQUE"));
        EscreveLinha(TLinhaFixa(QStringLiteral("E2"))
                         .N(cnpj, 14, "CNPJ")
                         .X(Txt(prod, "EAN13"), 14)
                         .X(Txt(prod, "DESCRICAO"), 50)
                         .X(PreencheInterrogacao(Txt(prod, "UNIDADE"), 6, falhou), 6)
                         // A null stock is none: zero carries no minus.
                         .Fixo(estoque < 0 ? "-" : "+")
                         .Q(estoque, 9, "estoque"));
    };
    TClientDataSet* lista = DmAuxiliar ? DmAuxiliar->CdsListaEstoque : nullptr;
    if (lista && lista->Active() && !lista->IsEmpty()) {
        // The stock list's products one by one; the list's own position is kept.
        QList<int> ids;
        for (lista->First(); !lista->Eof(); lista->Next())
            ids << int(Int(lista, "IDPRODUTO"));
        for (int id : ids)
            if (DmProdutos->Dados_Produto(id)) {
                TVerificaLinhas verifica(this, DmProdutos->CdsProdutos, 3);
                linha(DmProdutos->CdsProdutos, verifica);
            }
        return;
    }
    TClientDataSet* prod = DmProdutos->CdsProdutos2;
    DmProdutos->Dados_Produto2(pDatai, pDataf, ApenasProdMovto);
    TVerificaLinhas verifica(this, prod, 3);
    for (prod->First(); !prod->Eof(); prod->Next())
        linha(prod, verifica);
}

void TDmPelgrum::CriaRegistroE3(TDateTime pDataf)
{
    if (!Dados_PDV(PAFECF->gCaixa))
        return;
    Dados_DadosTecnicos();
    EscreveLinha(
        TLinhaFixa(QStringLiteral("E3"))
            .X(CdsPDVSERIAL_ECF->AsString(), 20)
            .X(Letra(CdsPDVLETRA_ADD->AsString()), 1)
            .X(CdsPDVTIPO_ECF->AsString(), 7)
            .X(CdsPDVMARCA_ECF->AsString(), 20)
            .X(CdsPDVMODELO_ECF->AsString(), 20)
            // Without a recorded position the stock of E2 is the one at the period's end.
            .Data(CdsDadosTecnicosDATA_ESTOQUE->IsNull() || CdsDadosTecnicosDATA_ESTOQUE->AsDateTime() <= TDateTime(0)
                    ? pDataf
                    : CdsDadosTecnicosDATA_ESTOQUE->AsDateTime())
            .Hora(CdsDadosTecnicosHORA_ESTOQUE->IsNull() ? TDateTime(0) : CdsDadosTecnicosHORA_ESTOQUE->AsDateTime()));
}

void TDmPelgrum::CriaRegistroD2D3(TDateTime pDatai, TDateTime pDataf, bool NFCe)
{
    const QString numero = NFCe ? QStringLiteral("numero_doc") : QStringLiteral("numdav");
    auto qry = Consulta({ QStringLiteral("select pedido.id,pedido.pedido_num,pedido.data_pedido,"),
        QStringLiteral("pedido.valor_total,pedido.coo,pedido.") + numero
            + QStringLiteral(",pedido.cliente,pedido.cnpjcpf from pedido"),
        QStringLiteral("where pedido.data_pedido >= :pDatai and pedido.data_pedido < :pDiaSeguinte"),
        QStringLiteral("and pedido.confirmada = 'S'"), QStringLiteral("and pedido.cancelado = 'N'"),
        NFCe ? QStringLiteral("and pedido.modelo = '65'") : QStringLiteral("and pedido.dav = 'S'"),
        QStringLiteral("and (pedido.") + numero + QStringLiteral(" is not null and pedido.") + numero
            + QStringLiteral(" <> '')"),
        QStringLiteral("order by pedido.") + numero });
    qry->ParamByName(QStringLiteral("pDatai"))->SetAsDate(pDatai);
    qry->ParamByName(QStringLiteral("pDiaSeguinte"))->SetAsDate(IncDay(pDataf));
    if (NFCe)
        RetornaDadosImpressora(PAFECF->gCaixa);
    qry->Open();
    if (qry->Eof())
        return;
    if (!NFCe)
        RetornaDadosImpressora(PAFECF->gCaixa);
    Dados_Empresa(gIDEmpresa);
    const QString cnpj = CdsEmpresaCNPJ_CPF->AsString();
    const char* campoNumero = NFCe ? "NUMERO_DOC" : "NUMDAV";
    for (; !qry->Eof(); qry->Next()) {
        const qint64 id = Int(qry.get(), "ID");
        const qint64 coo = Int(qry.get(), "COO");
        const QString num = Txt(qry.get(), campoNumero);
        TLinhaFixa l(QStringLiteral("D2"));
        l.N(cnpj, 14, "CNPJ");
        if (coo >= 1) {
            const bool falhou = !VerificaMD5Registro(0, int(id), 0);
            l.X(NFCe ? PAFECF->pSerial : PAFECF->gSerial, 20)
                .X(NFCe ? Letra(PAFECF->pLetraMFAds) : QStringLiteral(" "), 1)
                .X(PAFECF->pTipoECF, 7)
                .X(PAFECF->pMarcaECF, 20)
                .X(PreencheInterrogacao(PAFECF->pModeloECF, 20, falhou), 20);
            if (NFCe)
                l.N(coo, 9, "COO");
            else
                l.Zeros(9);
        } else {
            l.Brancos(68).Zeros(9);
        }
        if (NFCe)
            l.X(ZerosEsquerda(SomenteNumeros(num), 6), 13);
        else
            l.N(num, 10, "número do DAV").Brancos(3);
        l.Data(Dt(qry.get(), "DATA_PEDIDO"))
            .X(NFCe ? QStringLiteral("DANFE NFC-e") : QStringLiteral("PEDIDO"), 30)
            .V(Num(qry.get(), "VALOR_TOTAL"), 8, "valor total");
        if (coo >= 1 && !NFCe)
            l.N(coo, 9, "COO").N(PAFECF->gCaixa, 3, "número do ECF");
        else
            l.Zeros(12);
        l.X(Txt(qry.get(), "CLIENTE"), 40).N(Txt(qry.get(), "CNPJCPF"), 14, "CPF/CNPJ");
        EscreveLinha(l);
    }
    TProdutosLidos produtos;
    for (qry->First(); !qry->Eof(); qry->Next()) {
        const QString num = Txt(qry.get(), campoNumero);
        const TDateTime data = Dt(qry.get(), "DATA_PEDIDO");
        Dados_PedidoItens(int(Int(qry.get(), "ID")));
        TVerificaLinhas verifica(this, CdsPedidoItens, 1);
        for (CdsPedidoItens->First(); !CdsPedidoItens->Eof(); CdsPedidoItens->Next()) {
            TDataSet* it = CdsPedidoItens;
            const bool falhou = !NFCe && !verifica.Integra(int(Int(it, "IDPEDIDO")), int(Int(it, "ID")));
            const qint64 idProduto = Int(it, "IDPRODUTO");
            const auto& p = produtos.Produto(idProduto);
            const TTributo t = Tributo(p.Tributacao, p.Aliquota, idProduto);
            const char letra[2] = { t.Letra, 0 };
            EscreveLinha(TLinhaFixa(QStringLiteral("D3"))
                             .N(num, 13, "número do DAV")
                             .Data(data)
                             .N(Int(it, "NUM_ITEM"), 3, "número do item")
                             .X(ZerosEsquerda(Txt(it, "EAN13"), 6), 14)
                             .X(PreencheInterrogacao(Txt(it, "DESCRICAO"), 100, falhou), 100)
                             .Q(Num(it, "QUANTIDADE"), 7, "quantidade")
                             .X(p.Unidade, 3)
                             .V(Num(it, "VALOR"), 8, "valor unitário")
                             .V(Num(it, "DESCONTO"), 8, "desconto")
                             .V(Num(it, "ACRESCIMO"), 8, "acréscimo")
                             .V(Num(it, "VALOR_TOTAL"), 14, "valor total")
                             .Fixo(letra)
                             .X(t.Aliquota, 4)
                             .X(Txt(it, "CANCELADO"), 1)
                             .Fixo("32"));
        }
    }
}

void TDmPelgrum::CriaRegistroDAV(TDateTime pDatai, TDateTime pDataf)
{
    CriaRegistroD2D3(pDatai, pDataf, false);
}

void TDmPelgrum::CriaRegistroDAVNFCe(TDateTime pDatai, TDateTime pDataf)
{
    CriaRegistroD2D3(pDatai, pDataf, true);
}
