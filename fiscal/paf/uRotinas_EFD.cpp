/*
 * Writes a Brazilian SPED Fiscal (EFD) file from the shop's database, one method per block, each
 * adding registers to the shared writer that Escritor returns. Block 0 must run first: it clears
 * the writer, sets the layout version and fills the opening record, whose UF and version the other
 * blocks consult. It also fills the inventory dataset that block H prints and sets
 * sControleBlocoG, which block G obeys. Block C adds up the printed ICMS in sDebitos and sCreditos
 * and the ST by state in CdsUFST, and block E turns those sums into the assessment, so C must
 * precede E. The queries bind a half-open period, and amounts are rounded as printed before they
 * are added, so totals agree with their lines.
 */
#include "fiscal/paf/uRotinas_EFD.h"

#include "core/uDmFsc.h"
#include "core/uDmPelgrum.h"
#include "core/uFuncoesPAFECF.h"
#include "core/uLibrary.h"
#include "fiscal/nfce/FscNFe.h"
#include "fiscal/paf/TotalizadorZ.h"
#include "fiscal/paf/uRotinasSPED.h"
#include "platform/comp/FscSPEDFiscal.h"
#include "platform/comp/FscValidador.h"
#include "platform/db/ClientDataSet.h"
#include "platform/db/SQLQuery.h"
#include "platform/sys/Clock.h"
#include "platform/sys/Format.h"
#include "platform/ui/Dialogs.h"

#include <QHash>
#include <QLabel>
#include <QProgressBar>
#include <QRegularExpression>
#include <QSet>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace {

double ValorCds(TClientDataSet& cds, const char* campo)
{
    return cds.FieldByName(QLatin1String(campo))->AsFloat();
}

using rotinas_sped::ChaveGrupo;

using TChaveIPI = std::pair<std::pair<bool, QString>, std::pair<bool, QString>>;

// One E510 line in the making. The map's key holds comparable forms of CST and CFOP (whether there
// is a value, and its text), so the texts to print are kept apart here, taken from the first row
// of the group.
struct TSomaIPI {
    QString cst, cfop; // as stored
    double valores[3] = {}; // operations, IPI base, IPI
};

// Dates on TIMESTAMP columns: whole days, from the first day's start to before the next day after the last.
TDateTime DiaSeguinte(TDateTime dia)
{
    // The cast to an integer drops the time of day before a day is added: a date value of 45000.75
    // (18:00) becomes 45000 and then 45001. Callers compare with "less than" this limit, so a row
    // stamped 23:50 on the last day is still in the period, which "less or equal" to the plain
    // date would lose.
    return IncDay(TDateTime(double(qint64(dia.Value()))), 1);
}

// The refusal of a document whose item has no CFOP where the register requires one.
[[noreturn]] void RecusaSemCFOP(const char* reg, const QString& documento, const QString& produto)
{
    // The three texts go into one arg call on purpose: Qt then replaces all the markers in a
    // single pass, so a percent sign followed by a digit inside a document or product text is not
    // taken for another marker. The throw ends the whole build, not just the register at hand.
    throw Exception(QStringLiteral("Registro %1, campo CFOP (%2, produto %3): falta o CFOP do item.")
                        .arg(QLatin1String(reg), documento, produto));
}

} // namespace

TSPED_EFD::TSPED_EFD() = default;

TSPED_EFD::~TSPED_EFD() = default;

TFscSPEDFiscal* TSPED_EFD::Escritor() const
{
    // A writer set on the object itself wins over the data module's component. Callers use the
    // pointer without taking ownership, and each block asks for it anew, so with neither one
    // available the build stops with this exception instead of working on a null pointer.
    if (FEscritor)
        return FEscritor;
    if (!DmFsc || !DmFsc->FscSPEDFiscal1)
        throw Exception(QStringLiteral("Componente SPED Fiscal não criado"));
    return DmFsc->FscSPEDFiscal1;
}

void TSPED_EFD::CriaCdsInventario(TClientDataSet& Cds)
{
    // The dataset is closed and its field list cleared first, so that the method can be called
    // again on a dataset already in use without the fields piling up. GravaInventario fills these
    // columns and block H reads them, both by these same names, so a renamed column has to change
    // in all three places. CreateDataSet leaves it open, which is what the Active tests elsewhere
    // look at.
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
    // Holds one row per state, kept up by AcumulaUFST: CREDITO takes the ST of returned goods,
    // DEBITO the ST retained on exits and RESSARCIMENTO the refunds. The last column is optional
    // to the readers, which look it up with FindField, while the other three are required by name.
    Cds.Close();
    Cds.FieldDefs().Clear();
    Cds.FieldDefs().Add(QStringLiteral("UF"), TFieldType::ftString, 2);
    Cds.FieldDefs().Add(QStringLiteral("CREDITO"), TFieldType::ftFloat);
    Cds.FieldDefs().Add(QStringLiteral("DEBITO"), TFieldType::ftFloat);
    Cds.FieldDefs().Add(QStringLiteral("RESSARCIMENTO"), TFieldType::ftFloat);
    Cds.CreateDataSet();
}

void TSPED_EFD::DadosBloco_D()
{
    // The opening register is all that block D gets from this class, so no query is needed here.
    Escritor()->Novo("D001");
}

// Assesses ICMS (E100 to E116), then ST for each state (E200 to E250), then IPI (E500 to E520).
// The first two parts need no query: they rest on what block C left in sDebitos, sCreditos and
// CdsUFST. The IPI part reads the items of purchases and sales itself and is written only when
// pINDICADOR is 0.
void TSPED_EFD::DadosBloco_E(TClientDataSet& CdsUFST, TDateTime Datai, TDateTime Dataf, const QString& CodRec,
    const QString& CodEmp, bool /*pTruncado*/, int pINDICADOR, const QHash<QString, QString>& CodRecUF)
{
    TFscSPEDFiscal& w = *Escritor();
    int ano = 0, mes = 0, dia = 0;
    DecodeDate(Datai, ano, mes, dia);
    // Month then year, zero padded: a period that starts on 5 March 2024 gives 032024. Only the
    // first day is looked at, so a period that spanned two months would carry the first one's
    // reference.
    const QString mesRef = QString::number(mes).rightJustified(2, QLatin1Char('0'))
        + QString::number(ano).rightJustified(4, QLatin1Char('0'));
    const bool comMesRef = w.COD_VER() >= 3; // the reference month exists from layout code 004 (January 2011)

    // Block C summed its lines as printed: the balance is the printed debits less the printed
    // credits, to the cent, so a cut to two decimals (pTruncado) has nothing to take off.
    const double debitos = TFscSPEDCore::ValorImpresso(sDebitos, 2);
    const double creditos = TFscSPEDCore::ValorImpresso(sCreditos, 2);
    // The difference of two rounded amounts is rounded once more, because binary subtraction can
    // leave a trace far below a cent. Such a trace above zero would pass the "saldo > 0" tests
    // below and ask for a revenue code and an E116 with nothing to pay. Debits of 1250.40 and
    // credits of 300.15 give 950.25.
    const double saldo = TFscSPEDCore::ValorImpresso(debitos - creditos, 2);

    // Each state's ST: the ST retained on exits is its debit; the ST of goods returned and the ST
    // refunded its credits. No adjustment, deduction, special debit or earlier credit is kept, so
    // the balance is the debit less the credits, and what is due is the obligation to pay (E250):
    // to the shop's own state (002) or to another (999).
    struct TApuracaoST {
        QString uf;
        // All four are amounts already rounded to the cent. The balance is set after the others
        // are known: above zero it is owed to the state, below zero it is a credit to carry
        // forward.
        double devolucao, ressarcimento, retencao, saldo;
    };
    std::vector<TApuracaoST> estados;
    // Taken from the opening record, so block 0 must have filled it already. It decides below
    // whether a state counts as the shop's own, both for the revenue code and for the obligation
    // code 002 or 999.
    const QString ufPropria = w.Abertura().Campo("UF");
    if (CdsUFST.Active() && !CdsUFST.IsEmpty()) {
        // A dataset built without the refund column is accepted, and its refunds then count as
        // zero.
        TField* const fRessarcimento = CdsUFST.FindField(QStringLiteral("RESSARCIMENTO"));
        for (CdsUFST.First(); !CdsUFST.Eof(); CdsUFST.Next()) {
            // The braces fill the members by position, not by name: CREDITO goes to devolucao,
            // then the refund, then DEBITO to retencao, and a zero balance for the next line to
            // replace. Reordering the struct's members would silently swap debits and credits.
            TApuracaoST e { CdsUFST.FieldByName(QStringLiteral("UF"))->AsString(),
                TFscSPEDCore::ValorImpresso(ValorCds(CdsUFST, "CREDITO"), 2),
                fRessarcimento ? TFscSPEDCore::ValorImpresso(fRessarcimento->AsFloat(), 2) : 0,
                TFscSPEDCore::ValorImpresso(ValorCds(CdsUFST, "DEBITO"), 2), 0 };
            // With 500.00 retained, 120.00 returned and 80.00 refunded the balance is 300.00,
            // which goes to E210 as due and to E250. With 100.00 retained instead it is -100.00:
            // no E250 is written and 100.00 goes to the credit to carry.
            e.saldo = TFscSPEDCore::ValorImpresso(e.retencao - (e.devolucao + e.ressarcimento), 2);
            estados.push_back(e);
        }
    }

    // The revenue code is the one of the state owed (the substituted taxpayer's for the ST): a
    // file without it is refused, so none is begun.
    auto codigoReceita = [&](const char* reg, const QString& uf, bool st) {
        // The shop's own state takes the code from CodRec, any other from the map, where an
        // unknown state yields an empty text. The trim makes a setting of blanks count as missing,
        // so both cases end in the same exception, which names the setting to fill in.
        const bool propria = uf == ufPropria;
        const QString codigo = (propria ? CodRec : CodRecUF.value(uf)).trimmed();
        if (codigo.isEmpty())
            throw Exception(QStringLiteral("Registro %1, campo COD_REC (%2 devido a %3): falta o código de receita. "
                                           "Informe-o em %4, na seção [SPED] do config.ini.")
                                .arg(QLatin1String(reg), QLatin1String(st ? "ICMS-ST" : "ICMS"), uf,
                                    propria ? QStringLiteral("CODREC") : QStringLiteral("CODREC_") + uf));
        return codigo;
    };
    // The code is looked up only when there is something to pay. A shop in credit can therefore
    // build its file with no revenue code set.
    const QString codRecICMS = saldo > 0 ? codigoReceita("E116", ufPropria, false) : QString();
    // One entry for each state, empty for a state that owes nothing, so that index k means the
    // same state here and in estados when the E250 is written.
    QStringList codRecST;
    for (const TApuracaoST& e : estados)
        codRecST << (e.saldo > 0 ? codigoReceita("E250", e.uf, true) : QString());

    w.Novo("E001");
    w.Novo("E100").SetData("DT_INI", Datai).SetData("DT_FIN", Dataf);
    // The balance lands on one side only: a positive one is both assessed and payable, a negative
    // one is printed without its sign as the credit to carry. A balance of 950.25 gives 950.25,
    // 950.25 and 0; one of -40.00 gives 0, 0 and 40.00.
    w.Novo("E110")
        .SetValor("VL_TOT_DEBITOS", debitos)
        .SetValor("VL_TOT_CREDITOS", creditos)
        .SetValor("VL_SLD_APURADO", saldo > 0 ? saldo : 0)
        .SetValor("VL_ICMS_RECOLHER", saldo > 0 ? saldo : 0)
        .SetValor("VL_SLD_CREDOR_TRANSPORTAR", saldo > 0 ? 0 : -saldo);
    if (saldo > 0) {
        TRegistroSPED& e116 = w.Novo("E116");
        e116.SetTexto("COD_OR", QStringLiteral("000"))
            .SetValor("VL_OR", saldo)
            .SetData("DT_VCTO", Dataf)
            .SetTexto("COD_REC", codRecICMS);
        if (comMesRef)
            e116.SetTexto("MES_REF", mesRef);
    }
    for (size_t k = 0; k < estados.size(); ++k) {
        const TApuracaoST& e = estados[k];
        // A state in credit or even counts as zero here. The same figure feeds E210's assessed and
        // payable fields and E250's amount, so the obligation equals the balance it settles.
        const double devedor = e.saldo > 0 ? e.saldo : 0;
        w.Novo("E200").SetTexto("UF", e.uf).SetData("DT_INI", Datai).SetData("DT_FIN", Dataf);
        w.Novo("E210")
            .SetTexto("IND_MOV_ST", QStringLiteral("1"))
            .SetValor("VL_DEVOL_ST", e.devolucao)
            .SetValor("VL_RESSARC_ST", e.ressarcimento)
            .SetValor("VL_RETENCAO_ST", e.retencao)
            .SetValor("VL_SLD_DEV_ANT_ST", devedor)
            .SetValor("VL_ICMS_RECOL_ST", devedor)
            .SetValor("VL_SLD_CRED_ST_TRANSPORTAR", e.saldo < 0 ? -e.saldo : 0);
        if (devedor > 0) {
            TRegistroSPED& e250 = w.Novo("E250");
            e250.SetTexto("COD_OR", QLatin1String(e.uf == ufPropria ? "002" : "999"))
                .SetValor("VL_OR", devedor)
                .SetData("DT_VCTO", Dataf)
                .SetTexto("COD_REC", codRecST.at(int(k)));
            if (comMesRef)
                e250.SetTexto("MES_REF", mesRef);
        }
    }

    // Any other activity ends block E here: no IPI register follows, and the item queries below
    // are not run.
    if (pINDICADOR != 0)
        return;
    w.Novo("E500").SetTexto("IND_APUR", QStringLiteral("0")).SetData("DT_INI", Datai).SetData("DT_FIN", Dataf);
    // Both sums are filled through the total pointers of the table below, the first step adding to
    // the credits and the second to the debits. They must therefore be declared before the table
    // and outlive its loop.
    double creditosIPI = 0;
    double debitosIPI = 0;
    // A denied note is no operation, and a note without items has nothing to assess. The status
    // column holds three characters and the engine compares texts padded with spaces: no trim is
    // needed, and one per row of the month's items made the read a third slower.
    auto semDenegadas = [](const QString& t) {
        // The null test is written out because in SQL a null status makes "not in" unknown, and
        // the row would be dropped. One arg call replaces both places of the alias.
        return QStringLiteral("and (%1.status_nfe is null or %1.status_nfe not in ").arg(t)
            + TFscNFe::ListaSqlCstatDenegada() + QLatin1Char(')');
    };
    // The two steps differ in their tables, their wording and the sum they feed. Their queries
    // give the same column names to the same things (documento, total_produto, val_base_ipi,
    // val_ipi), which is what lets one loop read both. The condition on cf.apropriar_icms_ap also
    // drops notes without a classification, as a null does not equal 'N'.
    struct {
        const char* mensagem;
        const char* documento;
        std::initializer_list<QString> sql;
        double* total;
    } const passos[] = {
        { "Registros de E500 de apuração do IPI de entrada", "nota de entrada %1",
            { QStringLiteral("select i.cst_ipi,i.cfop,c.nota as documento,i.idproduto,"),
                QStringLiteral("i.quantidade * i.valor as total_produto,"),
                QStringLiteral("i.base_ipi as val_base_ipi,"), QStringLiteral("i.valor_ipi as val_ipi"),
                QStringLiteral("from compras c"),
                QStringLiteral("left outer join classificacao cf on c.id_classificacao = cf.id"),
                QStringLiteral("inner join compras_itens i on i.idcompra = c.id"),
                QStringLiteral("where c.data_compra >= :pDatai and c.data_compra < :pDataLimite"),
                QStringLiteral("and c.cancelado = 'N'"), QStringLiteral("and c.nota is not null"),
                semDenegadas(QStringLiteral("c")), QStringLiteral("and c.idempresa = :pEmpresa"),
                QStringLiteral("and cf.apropriar_icms_ap = 'N'") },
            &creditosIPI },
        { "Registros de E500 de apuração do IPI de saida", "nota de saída %1",
            { QStringLiteral("select i.cst_ipi,i.cfop,p.numero_doc as documento,i.idproduto,"),
                QStringLiteral("i.quantidade * i.valor as total_produto,"),
                QStringLiteral("i.base_ipi as val_base_ipi,"), QStringLiteral("i.valor_ipi as val_ipi"),
                QStringLiteral("from pedido p"),
                QStringLiteral("left outer join classificacao cf on p.id_classificacao = cf.id"),
                QStringLiteral("inner join pedido_itens i on i.idpedido = p.id"),
                QStringLiteral("where p.data_entrega >= :pDatai and p.data_entrega < :pDataLimite"),
                QStringLiteral("and p.cancelado = 'N'"), QStringLiteral("and p.numero_doc is not null"),
                semDenegadas(QStringLiteral("p")), QStringLiteral("and p.idempresa = :pEmpresa"),
                QStringLiteral("and cf.apropriar_icms_ap = 'N'") },
            &debitosIPI },
    };
    // Entries come first, then exits, each with a fresh map. A CST and CFOP pair found in both
    // steps would give two E510 lines and is not merged.
    for (const auto& passo : passos) {
        Mensagem(QString::fromUtf8(passo.mensagem));
        auto q = Consulta(passo.sql);
        q->ParamByName(QStringLiteral("pDatai"))->SetAsDate(Datai);
        q->ParamByName(QStringLiteral("pDataLimite"))->SetAsDate(DiaSeguinte(Dataf));
        q->ParamByName(QStringLiteral("pEmpresa"))->SetAsInteger(CodEmp.toInt());
        q->Open();
        // Summed by CST and CFOP here, in the engine's group order (empty first): the engine's
        // sort of a month's item rows cost more than reading them.
        std::map<TChaveIPI, TSomaIPI> somas;
        // The fields are looked up once, not on each row, since a month's items can be many. The
        // order matters: places 0 and 1 form the key, and places 2, 3 and 4 are added to valores
        // 0, 1 and 2 below.
        TField* const campos[] = { q->FieldByName(QStringLiteral("cst_ipi")), q->FieldByName(QStringLiteral("cfop")),
            q->FieldByName(QStringLiteral("total_produto")), q->FieldByName(QStringLiteral("val_base_ipi")),
            q->FieldByName(QStringLiteral("val_ipi")) };
        TField* const fDocumento = q->FieldByName(QStringLiteral("documento"));
        TField* const fProduto = q->FieldByName(QStringLiteral("idproduto"));
        for (; !q->Eof(); q->Next()) {
            // An E510 line cannot be written without its CFOP, so the first item without one stops
            // the build and names its note and product, which is why the query also brings those
            // two columns.
            if (campos[1]->AsString().trimmed().isEmpty())
                RecusaSemCFOP("E510", QString::fromUtf8(passo.documento).arg(fDocumento->AsString().trimmed()),
                    fProduto->AsString().trimmed());
            // The key is built from the fields themselves so that a null and an empty text can be
            // told apart. Two rows belong together when both parts are equal, and a later row adds
            // only its amounts.
            const TChaveIPI chave { ChaveGrupo(*campos[0]), ChaveGrupo(*campos[1]) };
            auto it = somas.find(chave);
            if (it == somas.end())
                it = somas.emplace(chave, TSomaIPI { campos[0]->AsString(), campos[1]->AsString() }).first;
            for (int k = 0; k < 3; ++k)
                it->second.valores[k] += campos[2 + k]->AsFloat();
            Pulsa();
        }
        const int linhas = int(somas.size());
        int n = 0;
        for (const auto& [chave, soma] : somas) {
            // The total adds each line's IPI as printed, not the raw sum. Two groups of 10.004
            // print 10.00 each and add 20.00 to the total, where the raw sum of 20.008 would print
            // 20.01 in E520 and disagree with its own lines.
            w.Novo("E510")
                .SetTexto("CFOP", SomenteNumeros(soma.cfop))
                .SetTexto("CST_IPI", soma.cst)
                .SetValor("VL_CONT_IPI", soma.valores[0])
                .SetValor("VL_BC_IPI", soma.valores[1])
                .SetValor("VL_IPI", soma.valores[2]);
            *passo.total += TFscSPEDCore::ValorImpresso(soma.valores[2], 2);
            Progresso(++n, linhas);
        }
    }
    // Debits of 80.00 against credits of 100.00 give -20.00: E520 then shows 20.00 as the credit
    // balance and 0 as the debit balance. A zero balance leaves both fields at zero.
    const double saldoIPI = TFscSPEDCore::ValorImpresso(debitosIPI - creditosIPI, 2);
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
    // The total comes from a first pass over the rows, because H005 must carry it and stands
    // before the H010 lines. The rows are then read a second time to be written.
    if (Processar && CdsInventario.Active()) {
        CdsInventario.First();
        while (!CdsInventario.Eof()) {
            total += TFscSPEDCore::ValorImpresso(ValorCds(CdsInventario, "total"), 2); // as H010 prints it
            CdsInventario.Next();
        }
    }
    // H005 is written even when the inventory was not asked for, with a value of zero.
    TRegistroSPED& h005 = w.Novo("H005").SetData("DT_INV", Dataf).SetValor("VL_INV", Processar ? total : 0);
    if (comMotivo)
        h005.SetTexto("MOT_INV", QStringLiteral("01"));
    // A file without stock value ends the block here, with no H010. This return also covers a
    // dataset that is not open: the total then stayed at zero, so the First below is not reached
    // on a closed dataset.
    if (!Processar || total <= 0)
        return;
    CdsInventario.First();
    while (!CdsInventario.Eof()) {
        // The item's code is the product number as plain text, the same form block 0 gives to the
        // 0200 lines of the inventory, so each H010 finds its item there. The line's value is the
        // total that GravaInventario stored, rounded in the same way as in the sum above.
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

void TSPED_EFD::DadosBloco_9()
{
    Escritor()->WriteBloco_9();
}

// ---- Block 0

namespace {

using rotinas_sped::CodigoMunicipio;
using rotinas_sped::StatusAceito;
using rotinas_sped::TextoCds;

void VerificaFaixa(int valor, int maximo, const QString& nome)
{
    // Both ends are allowed: with a maximum of 2 the values 0, 1 and 2 pass, and -1 or 3 throw
    // with the setting's name. Block 0 calls it before it clears the writer, so a wrong setting
    // leaves the registers already held as they were.
    if (valor < 0 || valor > maximo)
        throw Exception(QStringLiteral("%1 fora do intervalo de 0 a %2: %3").arg(nome).arg(maximo).arg(valor));
}

void ParamsPeriodo(TSQLQuery& q, TDateTime Datai, TDateTime Dataf, int empresa)
{
    // Any query given here must name all three parameters. The end is bound as the start of the
    // following day: for 1 to 31 January the limits are 1 January and 1 February, and the SQL
    // compares the latter with "less than".
    q.ParamByName(QStringLiteral("pDatai"))->SetAsDate(Datai);
    q.ParamByName(QStringLiteral("pDataLimite"))->SetAsDate(DiaSeguinte(Dataf));
    q.ParamByName(QStringLiteral("pEmpresa"))->SetAsInteger(empresa);
}

// The period's purchase notes, as the CIAP registers (block 0's assets, block G) take them.
QString ComprasDoPeriodoCIAP()
{
    // Begins with "where", so it must follow the joins, and any further condition is added after
    // it with "and". The query has to call the purchases table c. Blocks 0 and G share this text
    // so that the assets declared in 0300 come from the same purchases as the movements in G125.
    return QStringLiteral("where c.data_compra >= :pDatai and c.data_compra < :pDataLimite and c.cancelado = 'N' "
                          "and c.nota is not null and c.idempresa = :pEmpresa");
}

// An order typed in as a manual note whose coupon does not stand in a reduction of the period:
// without a COO, or one no reduction of its printer covers.
QString SqlSemCupomNaReducao()
{
    // Needs the orders table named p and the period's parameters bound. A coupon 150 of a printer
    // whose reduction covers 100 to 200 is left out, as the reduction already reports it, while
    // coupon 250 stays in. An order with a null COO stays too: the inner search finds nothing, so
    // the whole inner condition is false and its negation true.
    return QStringLiteral("and not (p.coo > 0 and p.ccf > 0 and exists (select 1 from registro60m z "
                          "where z.seriaecf = p.numserieecf and z.idempresa = p.idempresa "
                          "and p.coo between z.coo_inicial and z.coo_final "
                          "and z.data_movimento >= :pDatai and z.data_movimento < :pDataLimite))");
}

// Orders whose items C170 lists: not an NFC-e, authorised, without a key.
bool PedidoComItens(TSQLQuery& q)
{
    const QString chave = q.FieldByName(QStringLiteral("chave_nfe"))->AsString().trimmed();
    return TSPED_EFD::ModeloChave(chave) != QLatin1String("65")
        && rotinas_sped::StatusAutorizado(q.FieldByName(QStringLiteral("status_nfe"))->AsString()) && chave.isEmpty();
}

} // namespace

QString TSPED_EFD::CodigoParticipante(QChar tipo, qint64 id)
{
    // Customer 42 becomes C00042 and supplier 42 becomes F00042. A number of more than five digits
    // is kept whole, as the padding does not cut. The 0150 lines and the notes that refer to them
    // (C100, G130) all go through this method, so a change of format stays consistent between
    // them.
    return tipo + QString::number(id).rightJustified(5, QLatin1Char('0'));
}

QString TSPED_EFD::ModeloChave(const QString& chave)
{
    // The model is digits 21 and 22 of the access key, counted after anything that is not a digit
    // has been dropped, so a key stored with the CFe prefix or with separators gives the same
    // answer. A text with fewer than 22 digits yields an empty model, which callers treat like a
    // note without a key.
    const QString digitos = SomenteNumeros(chave);
    return digitos.size() >= 22 ? digitos.mid(20, 2) : QString();
}

QString TSPED_EFD::ChaveArquivo(const QString& chave)
{
    return SomenteNumeros(chave);
}

QString TSPED_EFD::IEArquivo(const QString& ie)
{
    // A leading P survives while the other letters and the punctuation go: "p-0123.4" comes out as
    // "P01234" and "012.345" as "012345". The trim and upper case come first so that a space or a
    // small p does not hide it.
    const QString t = ie.trimmed().toUpper();
    return (t.startsWith(QLatin1Char('P')) ? QStringLiteral("P") : QString()) + SomenteNumeros(t);
}

// Called once for customers and, when entry notes are wanted, once more for suppliers. The two
// prefixes keep the codes apart, so a contact that both buys and sells in the period gets two 0150
// lines, one for each role its notes refer to.
void TSPED_EFD::Participantes(bool fornecedores, TDateTime Datai, TDateTime Dataf, int empresa)
{
    const QString selecao = QStringLiteral("select contato.id ,contato.nome,contato.cnpj_cpf,contato.insc_rg,"
                                           "contato.codcidade,contato.endereco,contato.num_end,"
                                           "contato.bairro_end,contato.uf_end,");
    std::unique_ptr<TSQLQuery> q;
    // The two readings differ in what they accept: a sale must have an authorised status, while a
    // purchase with a null status is taken too. Both drop documents whose contact no longer
    // exists, since a 0150 cannot be filled without it.
    if (!fornecedores)
        q = Consulta({ selecao + QStringLiteral("pedido.status_nfe,pedido.chave_nfe from pedido"),
            QStringLiteral("left outer join contato on contato.id = pedido.idcliente"),
            QStringLiteral("where pedido.data_entrega >= :pDatai and pedido.data_entrega < :pDataLimite"),
            QStringLiteral("and pedido.status_nfe in ") + rotinas_sped::ListaSqlStatusAutorizado(),
            QStringLiteral("and pedido.cancelado = 'N'"), QStringLiteral("and pedido.idempresa = :pEmpresa"),
            QStringLiteral("and pedido.numero_doc is not null"), QStringLiteral("and contato.id is not null"),
            // NFC-e and CF-e keys stay in the engine: a month of them is no participant at all (C800
            // names its buyer by document).
            QStringLiteral("and not (coalesce(pedido.chave_nfe, '') similar to '[^0-9]*[0-9]{20}(65|59)%'"),
            QStringLiteral("or coalesce(pedido.chave_nfe, '') starting with 'CFe')"),
            QStringLiteral("group by contato.id ,contato.nome,contato.cnpj_cpf,contato.insc_rg,"
                           "contato.codcidade,contato.endereco,contato.num_end,"
                           "contato.bairro_end,contato.uf_end,pedido.status_nfe,pedido.chave_nfe") });
    else
        q = Consulta({ selecao + QStringLiteral("compras.status_nfe from compras"),
            QStringLiteral("left outer join contato on contato.id = compras.idfornecedor"),
            QStringLiteral("where compras.data_compra >= :pDatai and compras.data_compra < :pDataLimite"),
            QStringLiteral("and (compras.status_nfe in %1 or compras.status_nfe is null)")
                .arg(rotinas_sped::ListaSqlStatusAutorizado()),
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
        // The query already leaves out most of these keys, but its pattern wants twenty digits in
        // a row. This test counts digits only, so it also stops a key written with separators
        // between them. The Next must precede the continue, or the loop would stay on the same
        // row.
        if (!fornecedores
            && (ModeloChave(campo("chave_nfe")) == QLatin1String("65")
                || ModeloChave(campo("chave_nfe")) == QLatin1String("59"))) {
            q->Next();
            continue;
        }
        const QString cod = CodigoParticipante(QLatin1Char(fornecedores ? 'F' : 'C'), campo("id").toLongLong());
        // The query groups by status and key as well, so one contact comes back once for each of
        // its notes. Looking the code up in the writer keeps the first of those rows and passes
        // over the rest.
        if (!w.LocalizaRegistro("0150", cod)) {
            // More than eleven digits are taken as a CNPJ and anything shorter as a CPF, so one of
            // the two fields stays empty. A contact with no document leaves both empty.
            const QString doc = SomenteNumeros(campo("cnpj_cpf"));
            QString ie = campo("insc_rg");
            // A registration that fails its state's rule sinks the whole file: left out instead.
            if (ie.compare(QLatin1String("ISENTO"), Qt::CaseInsensitive) == 0
                || !TFscValidador::InscricaoEstadualValida(ie, campo("uf_end")))
                ie.clear();
            // A customer's address is cut to 60 characters and a supplier's is written whole.
            const QString endereco = campo("endereco");
            w.Novo("0150")
                .SetTexto("COD_PART", cod)
                .SetTexto("NOME", campo("nome"))
                .SetTexto("COD_PAIS", QStringLiteral("01058"))
                .SetTexto("CNPJ", doc.size() > 11 ? doc : QString())
                .SetTexto("CPF", doc.size() > 11 ? QString() : doc)
                .SetTexto("IE", IEArquivo(ie))
                .SetInteiro("COD_MUN",
                    CodigoMunicipio(
                        campo("codcidade"), "0150", QStringLiteral("participante %1 - %2").arg(cod, campo("nome"))))
                .SetTexto("END", fornecedores ? endereco : endereco.left(60))
                .SetTexto("NUM", campo("num_end"))
                .SetTexto("BAIRRO", campo("bairro_end"));
        }
        Pulsa();
        q->Next();
    }
}

// Works back from today's stock to the stock at the end of a given day: what was sold since is put
// back and what was bought since is taken off. With 50 in stock now, 20 sold and 30 bought after
// the date, the answer is 40.
double TSPED_EFD::RetornaEstoqueData(int produto, int empresa, double quantidade, TDateTime data)
{
    // "After the date" is from the start of the next day: a sale at 18:30 on the date is not after it.
    // Each side is one grouped read per build (and date) instead of a pair of queries per product.
    const TDateTime limite = DiaSeguinte(data);
    // The movements are read again when the company or the date differs from the last call,
    // otherwise the two hashes are reused for each product. Comparing the limits exactly works
    // because both are whole days. Block 0 drops the hashes at its end, as stock movements may
    // change before another build.
    if (!FMovimentoApos || FMovimentoApos->empresa != empresa || FMovimentoApos->limite.Value() != limite.Value()) {
        FMovimentoApos = std::make_unique<TMovimentoApos>();
        FMovimentoApos->empresa = empresa;
        FMovimentoApos->limite = limite;
        // Each query must give the product in its first column and the sum in its second, and name
        // the parameters data_limite and cd_empresa. An insert replaces an earlier value for the
        // same product, which is harmless only because the queries group by product.
        auto soma = [&](std::initializer_list<QString> sql, QHash<int, double>& destino) {
            auto q = Consulta(sql);
            q->ParamByName(QStringLiteral("data_limite"))->SetAsDate(limite);
            q->ParamByName(QStringLiteral("cd_empresa"))->SetAsInteger(empresa);
            q->Open();
            for (; !q->Eof(); q->Next())
                destino.insert(q->Fields(0)->AsInteger(), q->Fields(1)->AsFloat());
        };
        // Purchases without items bring a null item row through the outer join, and the condition
        // on i.cancelado then removes it, as a null does not equal 'N'. Sales, read next, are
        // dated here by data_pedido, whereas the registers go by data_entrega.
        soma({ QStringLiteral("select i.idproduto,sum(i.quantidade)"), QStringLiteral("from compras c"),
                 QStringLiteral("left outer join compras_itens i on i.idcompra = c.id"),
                 QStringLiteral("where c.data_compra >= :data_limite"), QStringLiteral("and c.cancelado = 'N'"),
                 QStringLiteral("and c.idempresa = :cd_empresa"), QStringLiteral("and i.cancelado = 'N'"),
                 QStringLiteral("group by i.idproduto") },
            FMovimentoApos->comprado);
        // The outer join keeps the orders first, found by date: as an inner join the engine walked
        // every item ever sold in product order to group them.
        soma({ QStringLiteral("select i.idproduto,sum(i.quantidade)"), QStringLiteral("from pedido p"),
                 QStringLiteral("left outer join pedido_itens i on i.idpedido = p.id"),
                 QStringLiteral("where p.data_pedido >= :data_limite"), QStringLiteral("and p.cancelado = 'N'"),
                 QStringLiteral("and p.idempresa = :cd_empresa"), QStringLiteral("and i.cancelado = 'N'"),
                 QStringLiteral("group by i.idproduto") },
            FMovimentoApos->vendido);
    }
    // A product that did not move after the date is absent from both hashes, and its quantity
    // comes back unchanged. The result can be negative, and callers deal with that themselves.
    return quantidade + FMovimentoApos->vendido.value(produto, 0) - FMovimentoApos->comprado.value(produto, 0);
}

void TSPED_EFD::GravaInventario(
    TClientDataSet& cds, int produto, const QString& unidade, double quantidade, double valor)
{
    // A failed row does not stop the build: the half-made row is cancelled, the user gets a
    // message and the method returns normally, so the product is missing from the dataset.
    // Exceptions of other types pass through.
    try {
        // A negative quantity is stored as zero. The total is computed from the adjusted quantity
        // and is not rounded here, so block H rounds it both when summing and when printing.
        const double qtd = quantidade < 0 ? 0 : quantidade;
        cds.Append();
        cds.FieldByName(QStringLiteral("cd_produto"))->SetAsInteger(produto);
        cds.FieldByName(QStringLiteral("unidade"))->SetAsString(unidade);
        cds.FieldByName(QStringLiteral("quantidade"))->SetAsFloat(qtd);
        cds.FieldByName(QStringLiteral("valor"))->SetAsFloat(valor);
        cds.FieldByName(QStringLiteral("total"))->SetAsFloat(valor * qtd);
        cds.Post();
    } catch (const Exception&) {
        // The state is looked at because the failure may have come before the append began, or
        // after the post had ended; Cancel is called only when the dataset is open and a row is
        // still being edited.
        if (cds.State() != TDataSetState::dsBrowse && cds.Active())
            cds.Cancel();
        MessageDlg(QStringLiteral("Erro ao gravar inventário. Verifique!"), mtError, { mbOK });
    }
}

// Opens a new file: checks the settings, clears the writer, then writes the company, accountant,
// participants, units, items and, if wanted, the assets. Units have to precede items, so the items
// are collected in memory while the units are written as they are met. The later blocks depend on
// what is left here: the version, the opening record, the inventory rows and sControleBlocoG.
void TSPED_EFD::DadosBloco_0(TClientDataSet& CdsInventario, TClientDataSet& CdsUFST, TClientDataSet& CdsEmpresa,
    TClientDataSet& CdsContabil, TDateTime Datai, TDateTime Dataf, const QString& CodEmp, bool ListaBlocosG,
    bool ListaBlocosH, int pCOD_VER, int pPERFIL, int pINDICADOR, int pCOD_FIN, bool pTipoProdBensConsumo,
    TDateTime pDataInventario)
{
    // Settings and the company's registration first: a file the validator refuses is not begun.
    VerificaFaixa(pCOD_VER, TFscSPEDFiscal::kVersoes - 1, QStringLiteral("Versão do leiaute (COD_VER)"));
    // The profile is used further down as an index into the text "ABC", so 0 gives A, 1 gives B
    // and 2 gives C. The check has to stand before that use, since a larger number would read past
    // the letters.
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
    // Set before any register is made, because blocks C, E, G, H and 1 choose fields and registers
    // by it. The number counts from zero while the layout codes count from one: 3 stands for
    // layout 004 and 5 for layout 006.
    w.SetCOD_VER(pCOD_VER);

    // Rows of an earlier build are removed, but a closed dataset is left closed. The inventory
    // dataset must therefore be created beforehand with CriaCdsInventario when block H is wanted;
    // the one for ST by state is created by block C if it is missing.
    if (CdsInventario.Active())
        CdsInventario.EmptyDataSet();
    if (CdsUFST.Active())
        CdsUFST.EmptyDataSet();

    // This record is kept by the writer and read again later: blocks C and E ask it for the UF, to
    // tell the shop's own state from the others. Documents and registration go in without
    // punctuation, while the registration was validated in the form it is stored.
    w.Abertura()
        .SetInteiro("COD_FIN", pCOD_FIN)
        .SetTexto("NOME", TextoCds(CdsEmpresa, "RAZAO_SOCIAL"))
        .SetTexto("CNPJ", SomenteNumeros(TextoCds(CdsEmpresa, "CNPJ_CPF")))
        .SetTexto("UF", ufEmpresa)
        .SetTexto("IE", IEArquivo(ieEmpresa))
        .SetInteiro(
            "COD_MUN", CodigoMunicipio(TextoCds(CdsEmpresa, "COD_MUNICIPIO"), "0000", QStringLiteral("empresa")))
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
        .SetTexto("CPF", SomenteNumeros(TextoCds(CdsContabil, "CPF_CONTADOR")))
        .SetTexto("CRC", TextoCds(CdsContabil, "CRC_CONTADOR"))
        .SetTexto("CNPJ", SomenteNumeros(TextoCds(CdsContabil, "CNPJ")))
        .SetTexto("CEP", SomenteNumeros(TextoCds(CdsContabil, "CEP")))
        .SetTexto("END", TextoCds(CdsContabil, "ENDERECO"))
        .SetTexto("NUM", TextoCds(CdsContabil, "END_NUM"))
        .SetTexto("COMPL", TextoCds(CdsContabil, "END_COMPL"))
        .SetTexto("BAIRRO", TextoCds(CdsContabil, "BAIRRO"))
        .SetTexto("FONE", SomenteNumeros(TextoCds(CdsContabil, "FONE")))
        .SetTexto("FAX", SomenteNumeros(TextoCds(CdsContabil, "FAX")))
        .SetTexto("EMAIL", TextoCds(CdsContabil, "EMAIL"))
        .SetInteiro(
            "COD_MUN", CodigoMunicipio(TextoCds(CdsContabil, "COD_MUNICIPIO"), "0100", QStringLiteral("contador")));

    // Customers go first, then suppliers when entry notes are reported. This happens before the
    // units and items because the 0150 lines come ahead of them in block 0.
    Participantes(false, Datai, Dataf, empresa);
    if (sNotasEntrada)
        Participantes(true, Datai, Dataf, empresa);

    // The inventory first: its units and items must come out with the others, 0190s before 0200s.
    struct TItemInventario {
        // Serves both lists below, the inventory's items and the items of the whole file. The
        // lists are filled with braces by position, so the order cod, descricao, ean13, unidade,
        // ncm, aliquota must stay in step with each push_back.
        QString cod, descricao, ean13, unidade, ncm;
        double aliquota;
    };
    std::vector<TItemInventario> itensInventario;
    if (ListaBlocosH) {
        // One row for each stock record of this company. Products marked as consumer goods are
        // left out unless pTipoProdBensConsumo asks for them, in which case an empty piece takes
        // the condition's place in the query.
        auto q = Consulta({ QStringLiteral("select p.id,p.unidade,p.descricao,p.codigo_ncm,"),
            QStringLiteral("p.aliquota_icms,e.quantidade,p.preco_compra,p.ean13"),
            QStringLiteral("from produtos p, estoque e"), QStringLiteral("where p.id = e.idproduto"),
            QStringLiteral("and e.idempresa = :pEmpresa"),
            pTipoProdBensConsumo ? QString() : QStringLiteral("and p.bens_consumo = 'N'"),
            QStringLiteral("order by p.id") });
        q->ParamByName(QStringLiteral("pEmpresa"))->SetAsInteger(empresa);
        q->Open();
        const int total = LinhasDoPasso(*q);
        Mensagem(QStringLiteral("Processando o inventário"));
        int n = 0;
        while (!q->Eof()) {
            const int produto = q->FieldByName(QStringLiteral("id"))->AsInteger();
            const QString un = q->FieldByName(QStringLiteral("unidade"))->AsString();
            // The stock table holds the present quantity, so it is taken back to the inventory
            // date before it is judged. The product may have stock now and have had none then, or
            // the reverse.
            const double qtd = RetornaEstoqueData(
                produto, empresa, q->FieldByName(QStringLiteral("quantidade"))->AsFloat(), pDataInventario);
            // Items with nothing in stock on the date go neither to the dataset nor to the item
            // list. Both are filled in the same branch, so a product that block H prints also gets
            // its unit and its 0200 line from this block.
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
        // The writer itself is the record of what was already written, so a unit that comes from
        // several sources gives one 0190. Blank units are passed over. The comparison is made on
        // the trimmed text: "UN" and "UN " are one unit.
        const QString un = u.trimmed();
        if (!un.isEmpty() && !w.LocalizaRegistro("0190", un))
            w.Novo("0190").SetTexto("UNID", un).SetTexto("DESCR", QStringLiteral("Descricao ") + un);
    };
    // "+ 0" keeps the engine off the product index: a condition every row meets would otherwise
    // walk that whole index again for each order of the period (quadratic in the month's sales).
    const QString itemComProduto = QStringLiteral("and i.idproduto + 0 > 0");
    // The order sources share this column list, and the reading loop asks for these names, so each
    // other source that goes through that loop has to offer idproduto, unidade, descricao, ean13,
    // aliq_icms and codigo_ncm as well.
    const QString itensPedido = QStringLiteral("select i.idproduto,pr.unidade,i.descricao,i.ean13,"
                                               "i.aliq_icms,p.status_nfe,p.chave_nfe,"
                                               "pr.codigo_ncm from pedido p");
    const QString juntaPedido1 = QStringLiteral("left outer join pedido_itens i on i.idpedido = p.id");
    const QString juntaPedido2 = QStringLiteral("left outer join produtos pr on i.idproduto = pr.id");
    const QString periodoPedido = QStringLiteral("where p.data_entrega >= :pDatai and p.data_entrega < :pDataLimite");
    const QString notaManual = QStringLiteral("and (p.numero_doc is not null and p.numero_doc <> '')");
    enum class Filtro { Status, PedidoComItens, Todos };
    // Describes one place where the period's items come from. The sql member only refers to its
    // texts, which live as long as the table below, so an entry must be used in place and not
    // copied to outlive it.
    struct TFonte {
        bool ativa;
        Filtro filtro;
        bool registro61; // the product's description and bar code
        bool cupom; // no bar code, the unit as stored
        std::initializer_list<QString> sql;
    };
    // The order of the entries has an effect: the first source that mentions a product supplies
    // its unit, bar code, NCM and rate. Product 10 bought at 12% and sold at 18% goes out with 12,
    // as purchases are read before orders. Sources are all bound with the same period and company,
    // so each must name those parameters.
    const TFonte fontes[] = {
        { sNotasEntrada, Filtro::Status, false, false,
            { QStringLiteral("select i.idproduto,pr.unidade,i.descricao,pr.ean13,"
                             "i.aliq_icms,c.status_nfe,c.chave_nfe,"
                             "pr.codigo_ncm from compras c"),
                QStringLiteral("left outer join compras_itens i on i.idcompra = c.id"),
                QStringLiteral("left outer join produtos pr on i.idproduto = pr.id"),
                QStringLiteral("where c.data_compra >= :pDatai and c.data_compra < :pDataLimite"),
                QStringLiteral("and c.cancelado = 'N'"), QStringLiteral("and c.nota is not null"),
                QStringLiteral("and c.idempresa = :pEmpresa"), itemComProduto } },
        { true, Filtro::PedidoComItens, false, false,
            { itensPedido, juntaPedido1, juntaPedido2, periodoPedido, QStringLiteral("and p.cancelado = 'N'"),
                QStringLiteral("and p.numero_doc is not null"), QStringLiteral("and p.idempresa = :pEmpresa"),
                itemComProduto,
                // Only notes without key list their items: the others are not read at all.
                QStringLiteral("and p.status_nfe in %1 and (p.chave_nfe is null or p.chave_nfe = '')")
                    .arg(rotinas_sped::ListaSqlStatusAutorizado()) } },
        { true, Filtro::Todos, false, false,
            { itensPedido, juntaPedido1, juntaPedido2, periodoPedido, QStringLiteral("and p.idempresa = :pEmpresa"),
                notaManual, QStringLiteral("and p.modelo = '2D'"), QStringLiteral("and p.notamanual = 'S'"),
                QStringLiteral("and p.cancelado = 'N' and i.cancelado = 'N'"), SqlSemCupomNaReducao(),
                itemComProduto } },
        { true, Filtro::Todos, true, false,
            { QStringLiteral("select r.idproduto,pr.unidade,pr.descricao,pr.ean13,"
                             "r.aliq_icms,"
                             "pr.codigo_ncm from registro61 r"),
                QStringLiteral("left outer join produtos pr on r.idproduto = pr.id"),
                QStringLiteral("where r.data_emissao >= :pDatai and r.data_emissao < :pDataLimite"),
                QStringLiteral("and r.idempresa = :pEmpresa"), QStringLiteral("and r.id > 0") } },
        // The coupons' items: the product's columns come from rotinas_sped::TProdutosLidos.
        { true, Filtro::Todos, false, true,
            { QStringLiteral("select i.idproduto,i.descricao,i.aliq_icms from pedido p"), juntaPedido1, periodoPedido,
                QStringLiteral("and p.cancelado = 'N'"), QStringLiteral("and p.coo > 0"),
                QStringLiteral("and p.idempresa = :pEmpresa"), itemComProduto } },
    };
    // One pass over the sources: the units are written as met, the items kept (first source met
    // decides) and written after them, the inventory's last.
    std::vector<TItemInventario> itensArquivo;
    QSet<QString> itensVistos;
    rotinas_sped::TProdutosLidos produtos;
    for (const TFonte& f : fontes) {
        if (!f.ativa)
            continue;
        auto q = Consulta(f.sql);
        ParamsPeriodo(*q, Datai, Dataf, empresa);
        q->Open();
        // Coupons bring the most rows, so they get a loop of their own that reads three columns
        // and fetches the product's data once for each product, not by a join on every row.
        if (f.cupom) {
            // A product's unit and first row decide: the rows after it change nothing.
            TField* const fProduto = q->FieldByName(QStringLiteral("idproduto"));
            TField* const fDescricao = q->FieldByName(QStringLiteral("descricao"));
            TField* const fAliquota = q->FieldByName(QStringLiteral("aliq_icms"));
            QSet<int> produtosDaFonte;
            for (; !q->Eof(); q->Next()) {
                Pulsa();
                const int id = fProduto->AsInteger();
                // The set is local to this source. It stops repeated rows before the product is
                // even looked up, while itensVistos below tells whether an earlier source already
                // supplied the item.
                if (produtosDaFonte.contains(id))
                    continue;
                produtosDaFonte.insert(id);
                const rotinas_sped::TProdutosLidos::TDados& pr = produtos.Produto(id);
                unidade(pr.unidade);
                const QString cod = QString::number(id);
                if (!itensVistos.contains(cod)) {
                    itensVistos.insert(cod);
                    itensArquivo.push_back({ cod, fDescricao->AsString().trimmed(), QString(), pr.unidade,
                        pr.ncm.trimmed(), fAliquota->AsFloat() });
                }
            }
            continue;
        }
        while (!q->Eof()) {
            if (f.filtro == Filtro::Todos || (f.filtro == Filtro::Status ? StatusAceito(*q) : PedidoComItens(*q))) {
                const QString un = q->FieldByName(QStringLiteral("unidade"))->AsString();
                unidade(un);
                const QString cod = q->FieldByName(QStringLiteral("idproduto"))->AsString().trimmed();
                if (!itensVistos.contains(cod)) {
                    itensVistos.insert(cod);
                    itensArquivo.push_back({ cod, q->FieldByName(QStringLiteral("descricao"))->AsString().trimmed(),
                        f.cupom ? QString() : q->FieldByName(QStringLiteral("ean13"))->AsString(),
                        f.cupom ? un : un.trimmed(), q->FieldByName(QStringLiteral("codigo_ncm"))->AsString().trimmed(),
                        q->FieldByName(QStringLiteral("aliq_icms"))->AsFloat() });
                }
            }
            Pulsa();
            q->Next();
        }
    }
    // The stock's items come last, so a product that also moved in the period keeps the data from
    // its note or coupon. A product that is merely in stock is added now, because H010 refers to
    // it by code.
    for (const TItemInventario& it : itensInventario) {
        unidade(it.unidade);
        if (!itensVistos.contains(it.cod)) {
            itensVistos.insert(it.cod);
            itensArquivo.push_back(it);
        }
    }
    // By now the units have all been written, so the items may follow. Each product appears once,
    // since itensVistos guarded the entries of this list.
    for (const TItemInventario& it : itensArquivo)
        w.Novo("0200")
            .SetTexto("COD_ITEM", it.cod)
            .SetTexto("DESCR_ITEM", produtos.Descricao(it.cod.toLongLong(), it.descricao))
            .SetTexto("COD_BARRA", it.ean13)
            .SetTexto("UNID_INV", it.unidade)
            .SetTexto("TIPO_ITEM", QStringLiteral("00"))
            .SetTexto("COD_NCM", it.ncm)
            .SetValor("ALIQ_ICMS", it.aliquota);

    // The next build reads the stock anew.
    FMovimentoApos.reset();
    // Lowered for each build, so that a file without assets does not inherit the flag of an
    // earlier one. AtivosCIAP raises it at the first asset purchase it meets, and when block G is
    // not wanted it stays down and DadosBloco_G writes its opening only.
    sControleBlocoG = false;
    if (ListaBlocosG)
        AtivosCIAP(Datai, Dataf, empresa);
}

// Writes the assets bought in the period (0300 with its 0305), then the chart of accounts (0500)
// and the cost centres (0600). The last two are written only if an asset was found, and the same
// flag later tells block G whether it has anything to report.
void TSPED_EFD::AtivosCIAP(TDateTime Datai, TDateTime Dataf, int empresa)
{
    TFscSPEDFiscal& w = *Escritor();
    auto q = Consulta(
        { QStringLiteral("select i.idproduto,i.descricao,"), QStringLiteral("p.bens_consumo,p.prod_componente,"),
            QStringLiteral("p.idprodprincipal,c.idplanoconta,c.idcentrocusto,"),
            QStringLiteral("p.prod_finalidade,p.vidautil_meses from compras c"),
            QStringLiteral("left outer join classificacao x on c.id_classificacao = x.id"),
            QStringLiteral("left outer join compras_itens i on i.idcompra = c.id"),
            QStringLiteral("left outer join produtos p on i.idproduto = p.id"), ComprasDoPeriodoCIAP(),
            QStringLiteral("and x.apropriar_icms_ap = 'S'"), QStringLiteral("and i.idproduto is not null"),
            QStringLiteral("order by c.data_compra,c.id,i.id") });
    ParamsPeriodo(*q, Datai, Dataf, empresa);
    q->Open();
    for (; !q->Eof(); q->Next()) {
        sControleBlocoG = true;
        const QString bem = QString::number(q->FieldByName(QStringLiteral("idproduto"))->AsLargeInt());
        // An asset bought twice is still one asset: a second 0300 of one code sinks the file.
        if (w.LocalizaRegistro("0300", bem))
            continue;
        auto texto = [&](const char* c) { return q->FieldByName(QLatin1String(c))->AsString().trimmed(); };
        // Consumer goods give 1, a component gives 2 and anything else 0. The first test wins, so
        // a product marked as both goes out as 1.
        const int identificacao = texto("bens_consumo") == QLatin1String("S") ? 1
            : texto("prod_componente") == QLatin1String("S")                  ? 2
                                                                              : 0;
        // A product with no parent leaves COD_PRNC empty instead of printing a number. Further
        // down the account is padded to six digits and the cost centre to three: account 42
        // becomes 000042 and centre 7 becomes 007, the same form the 0600 lines use for their
        // code.
        TField* principal = q->FieldByName(QStringLiteral("idprodprincipal"));
        w.Novo("0300")
            .SetTexto("COD_IND_BEM", bem)
            .SetInteiro("IDENT_MERC", identificacao)
            .SetTexto("DESCR_ITEM", texto("descricao"))
            .SetTexto("COD_PRNC", principal->IsNull() ? QString() : QString::number(principal->AsLargeInt()))
            .SetTexto("COD_CTA",
                QString::number(q->FieldByName(QStringLiteral("idplanoconta"))->AsLargeInt())
                    .rightJustified(6, QLatin1Char('0')))
            .SetInteiro("NR_PARC", 1);
        w.Novo("0305")
            .SetTexto("COD_CCUS",
                QString::number(q->FieldByName(QStringLiteral("idcentrocusto"))->AsLargeInt())
                    .rightJustified(3, QLatin1Char('0')))
            .SetTexto("FUNC", texto("prod_finalidade"))
            .SetInteiro("VIDA_UTIL", q->FieldByName(QStringLiteral("vidautil_meses"))->AsLargeInt());
    }
    if (!sControleBlocoG)
        return;

    // The whole chart is written, with no filter by company, period or use. The query therefore
    // takes no parameters.
    auto contas = Consulta({ QStringLiteral("select p.id,p.codigo,p.idcontamaster,"),
        QStringLiteral("p.descricao,p.tipo_conta from planoconta P"),
        QStringLiteral("order by p.id,p.idcontamaster") });
    contas->Open();
    for (; !contas->Eof(); contas->Next()) {
        const QString tipo = contas->FieldByName(QStringLiteral("tipo_conta"))->AsString().trimmed();
        // The master account decides two fields together. Above 1 the account is analytic at level
        // 03; exactly 1 gives a synthetic account at level 02; anything lower gives a synthetic
        // one at level 01.
        const qint64 mestre = contas->FieldByName(QStringLiteral("idcontamaster"))->AsLargeInt();
        w.Novo("0500")
            .SetData("DT_ALT", Datai)
            .SetTexto("COD_NAT_CC",
                tipo == QLatin1String("C")       ? QStringLiteral("01")
                    : tipo == QLatin1String("D") ? QStringLiteral("02")
                                                 : QStringLiteral("09"))
            .SetTexto("IND_CTA", mestre > 1 ? QStringLiteral("A") : QStringLiteral("S"))
            .SetTexto("NIVEL",
                mestre > 1        ? QStringLiteral("03")
                    : mestre == 1 ? QStringLiteral("02")
                                  : QStringLiteral("01"))
            .SetTexto("COD_CTA", contas->FieldByName(QStringLiteral("codigo"))->AsString().trimmed())
            .SetTexto("NOME_CTA", contas->FieldByName(QStringLiteral("descricao"))->AsString().trimmed());
    }

    // One row comes back for each purchase, in purchase order, so the same centre repeats. The set
    // below keeps its first appearance, and the 0600 lines come out in the order in which the
    // centres were first used.
    auto centros = Consulta({ QStringLiteral("select cc.id,cc.descricao from compras c"),
        QStringLiteral("inner join centrocusto cc on cc.id = c.idcentrocusto"),
        QStringLiteral("left outer join classificacao x on c.id_classificacao = x.id"), ComprasDoPeriodoCIAP(),
        QStringLiteral("and x.apropriar_icms_ap = 'S'"), QStringLiteral("order by c.data_compra,c.id") });
    ParamsPeriodo(*centros, Datai, Dataf, empresa);
    centros->Open();
    QSet<QString> centrosVistos;
    for (; !centros->Eof(); centros->Next()) {
        const QString centro = QString::number(centros->FieldByName(QStringLiteral("id"))->AsLargeInt())
                                   .rightJustified(3, QLatin1Char('0'));
        if (!centrosVistos.contains(centro)) {
            centrosVistos.insert(centro);
            w.Novo("0600")
                .SetData("DT_ALT", Datai)
                .SetTexto("COD_CCUS", centro)
                .SetTexto("CCUS", centros->FieldByName(QStringLiteral("descricao"))->AsString().trimmed());
        }
    }
}

void TSPED_EFD::DadosBloco_G(TDateTime Datai, TDateTime Dataf, const QString& CodEmp)
{
    TFscSPEDFiscal& w = *Escritor();
    w.Novo("G001");
    // Relies on AtivosCIAP having run for this same file. Without an asset the block consists of
    // G001 alone.
    if (!sControleBlocoG)
        return;
    const int empresa = CodEmp.toInt();
    const bool periodo = w.COD_VER() >= 3; // G110 carries its period from layout code 004
    const QString ativo = QStringLiteral("left outer join classificacao cf on cf.id = c.id_classificacao");
    // SOM_PARC adds the ICMS kept on the purchase notes themselves, whereas the G125 lines below
    // take the ICMS kept on each item.
    auto soma = Consulta({ QStringLiteral("select sum(c.valor_icms) as total from compras c"), ativo,
        ComprasDoPeriodoCIAP(), QStringLiteral("and cf.apropriar_icms_ap = 'S'") });
    ParamsPeriodo(*soma, Datai, Dataf, empresa);
    soma->Open();
    TRegistroSPED& g110 = w.Novo("G110").SetValor("SOM_PARC", soma->Eof() ? 0 : soma->Fields(0)->AsFloat());
    if (periodo)
        g110.SetData("DT_INI", Datai).SetData("DT_FIN", Dataf);
    soma->Close();

    // Each item row gives its own G125, so an asset bought twice in the period has two movements
    // here although 0300 declares it once. The order by date, purchase and item fixes the order of
    // the lines.
    auto bens = Consulta({ QStringLiteral("select i.idproduto,c.data_compra,"),
        QStringLiteral("i.valor_icms,i.valor_icms_st from compras c"),
        QStringLiteral("left outer join compras_itens i on i.idcompra = c.id"), ativo, ComprasDoPeriodoCIAP(),
        QStringLiteral("and cf.apropriar_icms_ap = 'S'"), QStringLiteral("and i.idproduto is not null"),
        QStringLiteral("order by c.data_compra,c.id,i.id") });
    // Under an asset only the documents that hold its product.
    auto documentos = Consulta({ QStringLiteral("select distinct c.id,c.idfornecedor,c.chave_nfe,"),
        QStringLiteral("c.data_compra,c.nota from compras c"),
        QStringLiteral("inner join compras_itens i on i.idcompra = c.id"), ativo, ComprasDoPeriodoCIAP(),
        QStringLiteral("and cf.apropriar_icms_ap = 'S'"), QStringLiteral("and i.idproduto = :pProduto"),
        QStringLiteral("order by c.data_compra,c.id") });
    // Lists the items of one document, whatever product the asset is. The position in this list is
    // what G140 prints as the item number, so the sort by i.id decides the numbering.
    auto itens = Consulta({ QStringLiteral("select i.idproduto from compras_itens i"),
        QStringLiteral("where i.idcompra = :pCodigo"), QStringLiteral("order by i.id") });
    ParamsPeriodo(*bens, Datai, Dataf, empresa);
    bens->Open();
    for (; !bens->Eof(); bens->Next()) {
        const qint64 produto = bens->FieldByName(QStringLiteral("idproduto"))->AsLargeInt();
        const double icms = bens->FieldByName(QStringLiteral("valor_icms"))->AsFloat();
        TRegistroSPED& g125
            = w.Novo("G125")
                  .SetTexto("COD_IND_BEM", QString::number(produto))
                  .SetData("DT_MOV", bens->FieldByName(QStringLiteral("data_compra"))->AsDateTime())
                  .SetTexto("TIPO_MOV", QStringLiteral("IM"))
                  .SetValor("VL_IMOB_ICMS_OP", icms)
                  .SetValor("VL_IMOB_ICMS_ST", bens->FieldByName(QStringLiteral("valor_icms_st"))->AsFloat())
                  .SetInteiro("NUM_PARC", 0);
        // In layouts before 004, where G110 has no period fields, the item's ICMS is also stated
        // as the instalment taken.
        if (!periodo)
            g125.SetValor("VL_PARC_APROP", icms);
        // The prepared query serves each asset in turn: it is closed, bound again and reopened.
        // The product's parameter is set apart because ParamsPeriodo knows only the period and the
        // company.
        documentos->Close();
        ParamsPeriodo(*documentos, Datai, Dataf, empresa);
        documentos->ParamByName(QStringLiteral("pProduto"))->SetAsLargeInt(produto);
        documentos->Open();
        for (; !documentos->Eof(); documentos->Next()) {
            TSQLQuery& d = *documentos;
            const QString chave = d.FieldByName(QStringLiteral("chave_nfe"))->AsString().trimmed();
            // The supplier's code is built as in the 0150 lines, so the two agree. A purchase
            // without an access key goes out as model 01 and one with a key as model 55.
            w.Novo("G130")
                .SetTexto("IND_EMIT", QStringLiteral("1"))
                .SetTexto("COD_PART",
                    CodigoParticipante(QLatin1Char('F'), d.FieldByName(QStringLiteral("idfornecedor"))->AsLargeInt()))
                .SetTexto("COD_MOD", chave.isEmpty() ? QStringLiteral("01") : QStringLiteral("55"))
                .SetTexto("SERIE", QStringLiteral("1"))
                .SetTexto("NUM_DOC", d.FieldByName(QStringLiteral("nota"))->AsString().trimmed())
                .SetTexto("CHV_NFE_CTE", ChaveArquivo(chave))
                .SetData("DT_DOC", d.FieldByName(QStringLiteral("data_compra"))->AsDateTime());
            itens->Close();
            itens->ParamByName(QStringLiteral("pCodigo"))
                ->SetAsLargeInt(d.FieldByName(QStringLiteral("id"))->AsLargeInt());
            itens->Open();
            // The number is counted here, not read: the first item of the document is 01 and the
            // tenth 10, restarting with each document.
            for (int n = 1; !itens->Eof(); itens->Next(), ++n)
                w.Novo("G140")
                    .SetTexto("NUM_ITEM", QString::number(n).rightJustified(2, QLatin1Char('0')))
                    .SetTexto("COD_ITEM", QString::number(itens->Fields(0)->AsLargeInt()));
            itens->Close();
        }
        documentos->Close();
    }
}

// ---- Block C

namespace {

using rotinas_sped::NumeroDocumento;
using rotinas_sped::ParamsDia;

QString TextoQry(TSQLQuery& q, const char* nome)
{
    // Returns the text as stored, trailing spaces included. Callers that compare or print it trim
    // it themselves where that matters.
    return q.FieldByName(QLatin1String(nome))->AsString();
}

double ValorQry(TSQLQuery& q, const char* nome)
{
    return q.FieldByName(QLatin1String(nome))->AsFloat();
}

// The period's orders that hold a CF-e key (the device's "CFe" + 44 digits, or the digits alone).
QString SqlPedidosCFe()
{
    // Expects the orders table to be named p. SQL counts characters from 1, so position 21 here is
    // the same place ModeloChave reads with mid(20, 2). Any text that starts with CFe is let in,
    // whatever its length, and ChaveCFe later refuses the malformed ones by name.
    return QStringLiteral("and (p.chave_nfe starting with 'CFe' "
                          "or (char_length(trim(p.chave_nfe)) = 44 and substring(p.chave_nfe from 21 for 2) = '59'))");
}

// "060" gives "60".
QString CaudaCST(const QString& cst)
{
    // Takes the second and third characters, so it expects the three-digit form in which the first
    // digit is the origin of the goods: "160" also gives "60".
    return cst.mid(1, 2);
}

bool CSTComST(const QString& cst)
{
    // Includes 60, unlike ComST, because it answers a different question: whether the situation
    // has to do with substitution at all, not whether the line may state an ST amount.
    const QString c = CaudaCST(cst);
    return c == QLatin1String("10") || c == QLatin1String("30") || c == QLatin1String("60") || c == QLatin1String("70");
}

// The situations without an ICMS base of the seller's own: 30 (exempt with substitution), 40
// (exempt), 41 (not taxed), 50 (suspended) and 60 (charged before by substitution).
bool CSTSemBaseICMS(const QString& cst)
{
    // The list is built once and kept. Manual notes, printer coupons and CF-e all ask this
    // function, so the three treat the same goods alike: an item with CST 040 counts in the
    // operation's value but adds nothing to base or ICMS.
    static const QStringList semBase = { QStringLiteral("30"), QStringLiteral("40"), QStringLiteral("41"),
        QStringLiteral("50"), QStringLiteral("60") };
    return semBase.contains(CaudaCST(cst));
}

// Money as the line prints it: a total adds what its lines show, cent by cent.
double Impresso(double valor)
{
    return TFscSPEDCore::ValorImpresso(valor, 2);
}

// Which side of the month's assessment a summary's ICMS falls on, by its CFOP as the guide sums
// them: exits (5, 6, 7) and 1605 debit, entries (1, 2, 3) and 5605 credit; 5929 and 6929 (sales the
// fiscal printer already reported) neither. A summary without a CFOP of four digits goes by its
// document's direction.
enum class TLadoICMS { Debito, Credito, Nenhum };

TLadoICMS LadoICMS(const QString& cfop, bool saida)
{
    // The punctuation goes first, so 5.102 and 5102 are the same code. The single codes must be
    // tested before the first digit: 1605 would otherwise count as an entry and 5605 as an exit,
    // which is the opposite of what they do here.
    const QString c = SomenteNumeros(cfop);
    if (c.size() != 4)
        return saida ? TLadoICMS::Debito : TLadoICMS::Credito;
    if (c == QLatin1String("1605"))
        return TLadoICMS::Debito;
    if (c == QLatin1String("5605"))
        return TLadoICMS::Credito;
    if (c == QLatin1String("5929") || c == QLatin1String("6929"))
        return TLadoICMS::Nenhum;
    switch (c.at(0).unicode()) {
    case u'1':
    case u'2':
    case u'3':
        return TLadoICMS::Credito;
    case u'5':
    case u'6':
    case u'7':
        return TLadoICMS::Debito;
    default:
        return TLadoICMS::Nenhum;
    }
}

// A summary of manual consumer notes (C320 and C390 share their fields), its money as printed.
struct TResumoConsumidor {
    QString cst, cfop;
    double aliquota, operacao, base, icms, reducao;
};

// The open query's summaries (cst, cfop, aliq_icms, total, base_icms, valor_icms, red_base), read
// before their document so that its value is the sum of their printed operation values (total).
std::vector<TResumoConsumidor> LeResumosConsumidor(TSQLQuery& q, double& total)
{
    // The caller opens the query and finds it closed afterwards, ready to be bound for the next
    // note or day. The total is set and not added to, so a value left from an earlier call does
    // not matter. Three summaries of 10.00, 5.50 and 0.25 return 15.75.
    std::vector<TResumoConsumidor> resumos;
    total = 0;
    for (; !q.Eof(); q.Next()) {
        resumos.push_back({ TextoQry(q, "cst"), TextoQry(q, "cfop"), ValorQry(q, "aliq_icms"),
            Impresso(ValorQry(q, "total")), Impresso(ValorQry(q, "base_icms")), Impresso(ValorQry(q, "valor_icms")),
            Impresso(ValorQry(q, "red_base")) });
        total += resumos.back().operacao;
    }
    q.Close();
    return resumos;
}

void EscreveResumoConsumidor(TFscSPEDFiscal& w, const char* reg, const TResumoConsumidor& r)
{
    w.Novo(reg)
        .SetTexto("CST_ICMS", r.cst)
        .SetTexto("CFOP", r.cfop)
        .SetValor("ALIQ_ICMS", r.aliquota)
        .SetValor("VL_OPR", r.operacao)
        .SetValor("VL_BC_ICMS", r.base)
        .SetValor("VL_ICMS", r.icms)
        .SetValor("VL_RED_BC", r.reducao);
}

// A buyer's document as the file takes it: digits only; the unnamed buyer's placeholder empty.
QString DocumentoAdquirente(const QString& doc)
{
    const QString d = SomenteNumeros(doc);
    return d == QLatin1String("11111111111") ? QString() : d;
}

// A document's direction by its CFOP: 5, 6 and 7 an exit, 1, 2 and 3 an entry; the table it was
// read from (saida) when the CFOP says neither.
bool SaidaPorCFOP(const QString& cfop, bool saida)
{
    // A purchase whose CFOP is 5202 counts as an exit, as goods sent back to the supplier leave
    // the shop, though the note is kept in the purchases table. A first digit outside both ranges
    // falls back to the table's direction.
    const QString c = SomenteNumeros(cfop);
    if (c.size() != 4)
        return saida;
    const char16_t d = c.at(0).unicode();
    return d >= u'5' && d <= u'7' ? true : d >= u'1' && d <= u'3' ? false : saida;
}

// Where a summary's ST falls in the state's ST assessment: the ST retained on exits (CFOP 5 and 6),
// the ST of goods returned to the shop, and the ST refunded.
enum class TLadoST { Nenhum, Retencao, Devolucao, Ressarcimento };

TLadoST LadoST(const QString& cfop)
{
    // 5405 is retention, 1411 a return, 1603 a refund, and 1403 or 7101 none of them. The test on
    // exits comes before the list, whose codes all begin with 1 or 2, so the two cannot clash.
    const QString c = SomenteNumeros(cfop);
    if (c.size() != 4)
        return TLadoST::Nenhum;
    if (c.at(0) == QLatin1Char('5') || c.at(0) == QLatin1Char('6'))
        return TLadoST::Retencao;
    static const QSet<QString> devolucoes = { QStringLiteral("1410"), QStringLiteral("1411"), QStringLiteral("1414"),
        QStringLiteral("1415"), QStringLiteral("1660"), QStringLiteral("1661"), QStringLiteral("1662"),
        QStringLiteral("2410"), QStringLiteral("2411"), QStringLiteral("2414"), QStringLiteral("2415"),
        QStringLiteral("2660"), QStringLiteral("2661"), QStringLiteral("2662") };
    if (devolucoes.contains(c))
        return TLadoST::Devolucao;
    if (c == QLatin1String("1603") || c == QLatin1String("2603"))
        return TLadoST::Ressarcimento;
    return TLadoST::Nenhum;
}

// COD_SIT of a note read for C100: "02" for the shop's own electronic note the authority
// cancelled, "04" for one it denied, "00" for a regular one; empty for a note that stays out.
QString SituacaoNota(bool propria, const QString& modelo, const QString& status, bool cancelado, bool compra)
{
    // Denial is tested before cancellation, and both before the shop's own cancelled flag. When
    // the status alone does not show a cancellation, the flag must be joined by a registered
    // event. An own electronic note flagged as cancelled without either falls through to the next
    // test and stays out.
    if (propria && (modelo == QLatin1String("55") || modelo == QLatin1String("65"))) {
        const int cStat = status.toInt();
        if (TFscNFe::CstatDenegada(cStat))
            return QStringLiteral("04");
        if (TFscNFe::CstatCancelada(cStat) || (cancelado && TFscNFe::CstatEventoRegistrado(cStat)))
            return QStringLiteral("02");
    }
    if (cancelado)
        return QString();
    // An empty status is accepted on a purchase, while for a sale the status alone decides.
    // Callers trim it first, so that blanks count as empty.
    const bool aceito = rotinas_sped::StatusAutorizado(status) || (compra && status.isEmpty());
    return aceito ? QStringLiteral("00") : QString();
}

// C100's series of an NF-e or NFC-e: the three digits its access key carries (digits 23 to 25),
// "000" without them; the other models keep the field empty.
QString SerieC100(const QString& modelo, const QString& chave)
{
    if (modelo != QLatin1String("55") && modelo != QLatin1String("65"))
        return QString();
    const QString digitos = SomenteNumeros(chave);
    return digitos.size() == 44 ? digitos.mid(22, 3) : QStringLiteral("000");
}

// Whether a summary or item keeps its ICMS-ST. An exit carries the ST it retains (CST x10, x30,
// x70), not the ST charged before on goods it sells (x60). An entry carries the ST only where the
// shop takes it back, on goods returned to it and on a refund: a purchase whose ST the supplier
// retained gives the shop no credit of it.
bool ComST(bool saida, const QString& cst, const QString& cfop)
{
    // Exits are judged by the CST and entries by the CFOP. A sale with CST 010 keeps its ST and
    // one with 060 does not; a purchase under 1403 loses it and a return under 1411 keeps it.
    if (saida) {
        const QString c = CaudaCST(cst);
        return c == QLatin1String("10") || c == QLatin1String("30") || c == QLatin1String("70");
    }
    const TLadoST lado = LadoST(cfop);
    return lado == TLadoST::Devolucao || lado == TLadoST::Ressarcimento;
}

// An order typed in as a manual consumer note that is its own document (no coupon of it stands in
// a reduction of the period): its items with the sale's discount and surcharge shared over them
// (RateiaValor), each at its value charged, and its summaries by CST, CFOP and rate, each summary's
// ICMS the sum of its items' (their values at their rates).
struct TItemNotaPedido {
    QString produto, unidade, cst, cfop;
    // The amounts from bruto to icms start at zero. They can be filled only after all the items of
    // the order are read, since the sale's discount and surcharge are shared among them.
    double quantidade, aliquota, bruto, desconto, valor, base, icms, pis, cofins;
};
struct TNotaPedido {
    QString numero, doc;
    TDateTime data;
    // PIS and COFINS are the order's own, while the other three are added up from the items: total
    // is the goods at their gross price less the discounts plus the surcharges.
    double pis, cofins, mercadorias = 0, desconto = 0, total = 0;
    std::vector<TItemNotaPedido> itens;
    std::vector<TResumoConsumidor> resumos;
};

std::vector<TNotaPedido> NotasDePedidos(int empresa, TDateTime Datai, TDateTime Dataf)
{
    // The number of decimals comes from the till's configuration and is handed to ValoresDosItens,
    // which works out each item's value. When the data module or its PAF object does not exist,
    // two decimals are assumed.
    const int decimais = DmPelgrum && DmPelgrum->PAFECF ? DmPelgrum->PAFECF->gDecimais : 2;
    // The conditions repeat those of the manual-note sources in block 0 and in VerificaCFOPs. A
    // change here has to be made there too, or a note would be written whose items have no 0200
    // line or whose CFOP was not checked.
    auto qPedidos = Consulta({ QStringLiteral("select p.id,p.numero_doc,p.data_entrega,p.cnpjcpf,p.desconto,"),
        QStringLiteral("p.acrescimo,p.valor_pis,p.valor_cofins from pedido p"),
        QStringLiteral("where p.data_entrega >= :pDatai and p.data_entrega < :pDataLimite"),
        QStringLiteral("and p.idempresa = :pEmpresa and p.cancelado = 'N'"),
        QStringLiteral("and (p.numero_doc is not null and p.numero_doc <> '')"), QStringLiteral("and p.modelo = '2D'"),
        QStringLiteral("and p.notamanual = 'S'"), SqlSemCupomNaReducao(),
        QStringLiteral("order by p.data_entrega,p.id") });
    auto qItens = Consulta({ QStringLiteral("select i.idproduto,i.quantidade,p.unidade,i.cst,i.cfop,i.aliq_icms,"),
        QStringLiteral("i.valor_pis,i.valor_cofins,") + ColunasItemVenda(), QStringLiteral("from pedido_itens i"),
        QStringLiteral("left outer join produtos p on i.idproduto = p.id"),
        QStringLiteral("where i.idpedido = :pID and i.cancelado = 'N'"), QStringLiteral("order by i.id") });
    std::vector<TNotaPedido> notas;
    ParamsPeriodo(*qPedidos, Datai, Dataf, empresa);
    for (qPedidos->Open(); !qPedidos->Eof(); qPedidos->Next()) {
        TSQLQuery& p = *qPedidos;
        TNotaPedido nota { TextoQry(p, "numero_doc").trimmed(), DocumentoAdquirente(TextoQry(p, "cnpjcpf")),
            p.FieldByName(QStringLiteral("data_entrega"))->AsDateTime(), ValorQry(p, "valor_pis"),
            ValorQry(p, "valor_cofins"), 0, 0, 0, {}, {} };
        qItens->Close();
        qItens->ParamByName(QStringLiteral("pID"))->SetAsLargeInt(p.FieldByName(QStringLiteral("id"))->AsInteger());
        std::vector<TItemVenda> venda;
        qItens->Open();
        const TLeitorItemVenda itemVenda(*qItens);
        for (; !qItens->Eof(); qItens->Next()) {
            TSQLQuery& i = *qItens;
            nota.itens.push_back({ TextoQry(i, "idproduto").trimmed(), TextoQry(i, "unidade").trimmed(),
                TextoQry(i, "cst"), SomenteNumeros(TextoQry(i, "cfop")), ValorQry(i, "quantidade"),
                ValorQry(i, "aliq_icms"), 0, 0, 0, 0, 0, ValorQry(i, "valor_pis"), ValorQry(i, "valor_cofins") });
            // Both vectors grow by one on each row. That equal length and order is what allows
            // valores[k] to be matched with nota.itens[k] after the sharing.
            venda.push_back(itemVenda());
        }
        qItens->Close();
        const std::vector<TValoresItem> valores
            = ValoresDosItens(venda, ValorQry(p, "desconto"), ValorQry(p, "acrescimo"), decimais);
        for (size_t k = 0; k < nota.itens.size(); ++k) {
            TItemNotaPedido& it = nota.itens[k];
            const TValoresItem& v = valores[k];
            // The shared values come in cents. A gross value of 1000, a discount of 100 and a
            // surcharge of 50 give 10.00, 1.00 and a charged value of 9.50, which at a rate of 18
            // makes an ICMS of 1.71.
            it.bruto = double(v.Bruto) / 100.0;
            it.desconto = double(v.Desconto) / 100.0;
            it.valor = double(v.Bruto - v.Desconto + v.Acrescimo) / 100.0;
            const bool semBase = CSTSemBaseICMS(it.cst);
            it.base = semBase ? 0 : it.valor;
            it.icms = semBase ? 0 : Impresso(it.valor * it.aliquota / 100);
            nota.mercadorias += it.bruto;
            nota.desconto += it.desconto;
            nota.total += it.valor;
            // Rates are compared as exact numbers, which works because they come from the same
            // stored column and are not computed. The first item of a combination creates its
            // summary, so the summaries keep the order in which the combinations were sold.
            auto r = std::find_if(nota.resumos.begin(), nota.resumos.end(), [&](const TResumoConsumidor& x) {
                return x.cst == it.cst && x.cfop == it.cfop && x.aliquota == it.aliquota;
            });
            if (r == nota.resumos.end())
                r = nota.resumos.insert(nota.resumos.end(), { it.cst, it.cfop, it.aliquota, 0, 0, 0, 0 });
            // Rounding after each addition keeps the running sum on whole cents, so that the
            // summary is exactly the sum of the amounts its items show.
            r->operacao = Impresso(r->operacao + it.valor);
            r->base = Impresso(r->base + it.base);
            r->icms = Impresso(r->icms + it.icms);
        }
        notas.push_back(std::move(nota));
    }
    return notas;
}

} // namespace

QString TSPED_EFD::CodigoCSTPisCofins(const QString& cst)
{
    // Text "1" becomes "01". A blank text and a number that is not in the published list both give
    // an empty result, so a caller that needs to tell them apart must look at the original text,
    // as C170 does. Text that is not a number raises the conversion error.
    const QString t = cst.trimmed();
    if (t.isEmpty())
        return QString();
    const int n = StrToInt(t);
    return rotinas_sped::CSTPisCofinsPublicado(n) ? QString::number(n).rightJustified(2, QLatin1Char('0')) : QString();
}

// Turns the printer's name for a totaliser into the code, number, CST and rate of its C420 line.
// The counters belong to the caller and move on with each call: k numbers the kinds named by
// letters and t the ones named by a rate. An empty CST in the result tells the caller that no
// items belong to the totaliser.
TSPED_EFD::TTotalizadorC420 TSPED_EFD::CodigoTotalizadorC420(const QString& aliquotaTrib, int& k, int& t)
{
    const QString u = aliquotaTrib.trimmed().toUpper();
    // One counter serves all the letter kinds, so a reduction with F, then I, then F again gives
    // F1, I2 and F3, not a series for each letter.
    auto sequencia = [&k](const QString& prefixo, const char* cst) {
        return TTotalizadorC420 { prefixo + QString::number(k++), 0, QLatin1String(cst), 0 };
    };
    // The service (ISSQN) kinds have no place among the printer's ICMS kinds.
    static const QRegularExpression servico(QStringLiteral("^(FS|NS|IS)[0-9]?$"));
    if (const auto m = servico.match(u); m.hasMatch()) {
        const QString tipo = m.captured(1);
        return sequencia(tipo, tipo == QLatin1String("FS") ? "060" : tipo == QLatin1String("NS") ? "041" : "040");
    }
    // A doubled letter is reduced to a single one before it is classified, so FF is treated as F.
    // This comes after the service kinds, whose two letters must not be shortened.
    const bool dobrado = u == QLatin1String("FF") || u == QLatin1String("II") || u == QLatin1String("NN");
    const TTotalizadorZ z = ClassificaTotalizadorZ(dobrado ? u.left(1) : u);
    switch (z.Tipo) {
    case TTipoTotalizadorZ::Substituicao:
        return sequencia(QStringLiteral("F"), "060");
    case TTipoTotalizadorZ::Isencao:
        return sequencia(QStringLiteral("I"), "040");
    case TTipoTotalizadorZ::NaoTributado:
        return sequencia(QStringLiteral("N"), "041");
    case TTipoTotalizadorZ::Desconto:
        return { QStringLiteral("DT"), 0, {}, 0 };
    case TTipoTotalizadorZ::Acrescimo:
        return { QStringLiteral("AT"), 0, {}, 0 };
    case TTipoTotalizadorZ::Cancelamento:
        return { QStringLiteral("Can-T"), 0, {}, 0 };
    case TTipoTotalizadorZ::NaoFiscal:
        return { QStringLiteral("OPNF"), 0, {}, 0 };
    case TTipoTotalizadorZ::Aliquota:
    case TTipoTotalizadorZ::Desconhecido:
        break;
    }
    // Digits 1800 with t at 1 give the code 01T1800, number 1, CST 000 and a rate of 18.00.
    // Shorter digits are padded on the right: 700 with t at 2 gives 02T700 and one space, to keep
    // seven characters. An unknown kind with no digits in it raises the conversion error and so
    // stops the build.
    const QString digitos = z.Tipo == TTipoTotalizadorZ::Aliquota ? z.Aliquota : SomenteNumeros(u);
    const int aliquota = StrToInt(digitos); // no digits: the conversion error
    const int nr = t++;
    return { (QString::number(nr).rightJustified(2, QLatin1Char('0')) + QLatin1Char('T') + digitos)
                 .leftJustified(7, QLatin1Char(' ')),
        nr, QStringLiteral("000"), aliquota / 100.0 };
}

void TSPED_EFD::AcumulaUFST(
    TClientDataSet& CdsUFST, const QString& uf, double credito, double debito, double ressarcimento)
{
    // Adds to the state's row, creating it with zeros at the first amount so that the sums below
    // have something to start from. The method ends with Post on either path, which leaves the
    // dataset free for the next Locate. A dataset without the refund column simply does not keep
    // the refunds.
    TField* const fRessarcimento = CdsUFST.FindField(QStringLiteral("RESSARCIMENTO"));
    if (!CdsUFST.Locate(QStringLiteral("UF"), uf, {})) {
        CdsUFST.Append();
        CdsUFST.FieldByName(QStringLiteral("UF"))->SetAsString(uf);
        CdsUFST.FieldByName(QStringLiteral("CREDITO"))->SetAsFloat(0);
        CdsUFST.FieldByName(QStringLiteral("DEBITO"))->SetAsFloat(0);
        if (fRessarcimento)
            fRessarcimento->SetAsFloat(0);
    } else
        CdsUFST.Edit();
    CdsUFST.FieldByName(QStringLiteral("CREDITO"))
        ->SetAsFloat(CdsUFST.FieldByName(QStringLiteral("CREDITO"))->AsFloat() + credito);
    CdsUFST.FieldByName(QStringLiteral("DEBITO"))
        ->SetAsFloat(CdsUFST.FieldByName(QStringLiteral("DEBITO"))->AsFloat() + debito);
    if (fRessarcimento)
        fRessarcimento->SetAsFloat(fRessarcimento->AsFloat() + ressarcimento);
    CdsUFST.Post();
}

void TSPED_EFD::DadosBloco_C(TClientDataSet& CdsUFST, const QString& /*Notas*/, const QString& /*BufNotas*/,
    const QString& CodEmp, TDateTime Datai, TDateTime Dataf, bool VerificaSTIPI, bool CalcularIndiceDespesasAcessorias,
    int pPerfil)
{
    // The month's sums start from zero with each call, but CdsUFST is emptied by block 0 and not
    // here. Running block C twice for one file would therefore add the ST of each state twice.
    sDebitos = 0;
    sCreditos = 0;
    sDebitosST = 0;
    sCreditosST = 0;
    if (!CdsUFST.Active())
        CriaCdsUFST(CdsUFST);
    const int empresa = CodEmp.toInt();
    // Both checks run before C001 is written, so a period that cannot be reported is refused with
    // a message naming the document, before block C is begun.
    VerificaCFOPs(empresa, Datai, Dataf, pPerfil);
    VerificaLeiauteCFe(empresa, Datai, Dataf);
    Escritor()->Novo("C001");
    // The four parts follow the order of their registers: notes (C100), manual consumer notes
    // (C300 or C350), the printers' reductions (C400) and CF-e (C800 or C860). Each adds its ICMS
    // to the month's sums.
    NotasCompraVenda(CdsUFST, empresa, Datai, Dataf, VerificaSTIPI, CalcularIndiceDespesasAcessorias);
    NotasManuais(empresa, Datai, Dataf, pPerfil);
    ReducoesECF(empresa, Datai, Dataf, pPerfil);
    CuponsSAT(empresa, Datai, Dataf, pPerfil);
}

void TSPED_EFD::VerificaLeiauteCFe(int empresa, TDateTime Datai, TDateTime Dataf)
{
    // The CF-e registers joined the layout with code 004 (January 2011).
    if (Escritor()->COD_VER() >= 3)
        return;
    // One row is enough, as a single CF-e already makes the layout unusable for the period.
    // Cancelled orders are not filtered out, because CuponsSAT reports those too.
    auto q = Consulta({ QStringLiteral("select first 1 p.id,p.chave_nfe from pedido p"),
        QStringLiteral("where p.data_entrega >= :pDatai and p.data_entrega < :pDataLimite"),
        QStringLiteral("and p.idempresa = :pEmpresa"), SqlPedidosCFe() });
    ParamsPeriodo(*q, Datai, Dataf, empresa);
    q->Open();
    if (q->Eof())
        return;
    // The message takes the CF-e's number from digits 32 to 37 and the device's serial from digits
    // 23 to 31. Converting the first to a number removes its leading zeros, so 000123 is shown as
    // 123.
    const QString chave = SomenteNumeros(TextoQry(*q, "chave_nfe"));
    throw Exception(QStringLiteral("O leiaute %1 do período não tem os registros do CF-e SAT (C800 a C890, do leiaute "
                                   "004, de janeiro de 2011), e o período tem o CF-e %2 do SAT %3 (pedido %4).")
                        .arg(TFscSPEDFiscal::CodigoVersao(Escritor()->COD_VER()))
                        .arg(chave.mid(31, 6).toLongLong())
                        .arg(chave.mid(22, 9), TextoQry(*q, "id").trimmed()));
}

// Looks for an item without a CFOP in each kind of document that the rest of block C will write,
// and refuses the file at the first one found. Only one item is named at a time, so a user may
// have to correct and build more than once.
void TSPED_EFD::VerificaCFOPs(int empresa, TDateTime Datai, TDateTime Dataf, int pPerfil)
{
    // Names the item table i, so each source below has to use that alias, even the one that reads
    // registro61 with no join at all.
    const QString semCFOP = QStringLiteral("and coalesce(trim(i.cfop), '') = ''");
    struct TFonte {
        // Each source carries the register to blame and a function that words its document,
        // because the columns that identify a note, a coupon, a CF-e and a manual note are not the
        // same.
        bool ativa;
        const char* reg;
        std::function<QString(TSQLQuery&)> documento;
        std::initializer_list<QString> sql;
    };
    // The filters copy those of the methods that write the registers. If a writer begins to accept
    // more documents, its source here must follow, or an item without a CFOP would reach the file.
    // The manual-note sources are off for profile 2, for which NotasManuais writes nothing.
    const TFonte fontes[] = {
        { sNotasEntrada, "C190",
            [](TSQLQuery& q) { return QStringLiteral("nota de entrada %1").arg(TextoQry(q, "nota").trimmed()); },
            { QStringLiteral("select first 1 c.nota,i.idproduto from compras c"),
                QStringLiteral("inner join compras_itens i on i.idcompra = c.id"),
                QStringLiteral("left outer join classificacao cf on c.id_classificacao = cf.id"),
                QStringLiteral("where c.data_compra >= :pDatai and c.data_compra < :pDataLimite"),
                QStringLiteral("and c.cancelado = 'N' and c.nota is not null and c.idempresa = :pEmpresa"),
                QStringLiteral("and cf.apropriar_icms_ap = 'N'"), rotinas_sped::SqlStatusAceito(QStringLiteral("c")),
                semCFOP, QStringLiteral("order by c.data_compra,c.id,i.id") } },
        { true, "C190",
            [](TSQLQuery& q) { return QStringLiteral("nota de saída %1").arg(TextoQry(q, "numero_doc").trimmed()); },
            { QStringLiteral("select first 1 p.numero_doc,i.idproduto from pedido p"),
                QStringLiteral("inner join pedido_itens i on i.idpedido = p.id"),
                QStringLiteral("left outer join classificacao x on p.id_classificacao = x.id"),
                QStringLiteral("where p.data_entrega >= :pDatai and p.data_entrega < :pDataLimite"),
                QStringLiteral("and p.cancelado = 'N' and p.numero_doc is not null and p.idempresa = :pEmpresa"),
                QStringLiteral("and x.apropriar_icms_ap = 'N' and trim(p.status_nfe) in ")
                    + rotinas_sped::ListaSqlStatusAutorizado(),
                QStringLiteral("and not (coalesce(p.chave_nfe, '') starting with 'CFe'"),
                QStringLiteral("or coalesce(p.chave_nfe, '') similar to '[^0-9]*[0-9]{20}59%')"), semCFOP,
                QStringLiteral("order by p.data_entrega,p.id,i.id") } },
        // Profile A lists the coupons' items (C470); every profile sums them by CFOP (C490).
        { true, pPerfil == 0 ? "C470" : "C490",
            [](TSQLQuery& q) {
                return QStringLiteral("cupom COO %1 do ECF %2")
                    .arg(TextoQry(q, "coo").trimmed().rightJustified(6, QLatin1Char('0')),
                        TextoQry(q, "numserieecf").trimmed());
            },
            { QStringLiteral("select first 1 p.coo,p.numserieecf,i.idproduto from pedido p"),
                QStringLiteral("inner join pedido_itens i on i.idpedido = p.id"),
                QStringLiteral("where p.data_entrega >= :pDatai and p.data_entrega < :pDataLimite"),
                QStringLiteral("and p.idempresa = :pEmpresa and p.cancelado = 'N' and p.coo > 0 and p.ccf > 0"),
                QStringLiteral("and i.cancelado = 'N'"), semCFOP,
                QStringLiteral("order by p.data_entrega,p.id,i.id") } },
        { true, pPerfil == 0 ? "C850" : "C890",
            [](TSQLQuery& q) {
                const QString chave = SomenteNumeros(TextoQry(q, "chave_nfe"));
                return QStringLiteral("CF-e %1 do SAT %2").arg(chave.mid(31, 6).toLongLong()).arg(chave.mid(22, 9));
            },
            { QStringLiteral("select first 1 p.chave_nfe,i.idproduto from pedido p"),
                QStringLiteral("inner join pedido_itens i on i.idpedido = p.id"),
                QStringLiteral("where p.data_entrega >= :pDatai and p.data_entrega < :pDataLimite"),
                QStringLiteral("and p.idempresa = :pEmpresa and p.cancelado = 'N' and i.cancelado = 'N'"),
                SqlPedidosCFe(), semCFOP, QStringLiteral("order by p.data_entrega,p.id,i.id") } },
        { pPerfil == 0 || pPerfil == 1, pPerfil == 0 ? "C390" : "C320",
            [](TSQLQuery& q) { return QStringLiteral("nota manual %1").arg(TextoQry(q, "numero_doc").trimmed()); },
            { QStringLiteral("select first 1 p.numero_doc,i.idproduto from pedido p"),
                QStringLiteral("inner join pedido_itens i on i.idpedido = p.id"),
                QStringLiteral("where p.data_entrega >= :pDatai and p.data_entrega < :pDataLimite"),
                QStringLiteral("and p.idempresa = :pEmpresa and p.cancelado = 'N' and i.cancelado = 'N'"),
                QStringLiteral("and (p.numero_doc is not null and p.numero_doc <> '')"),
                QStringLiteral("and p.modelo = '2D' and p.notamanual = 'S'"), SqlSemCupomNaReducao(), semCFOP,
                QStringLiteral("order by p.data_entrega,p.id,i.id") } },
        { pPerfil == 0 || pPerfil == 1, pPerfil == 0 ? "C390" : "C320",
            [](TSQLQuery& q) {
                return QStringLiteral("nota manual série %1 número %2")
                    .arg(TextoQry(q, "serie").trimmed(), TextoQry(q, "num_ordem").trimmed());
            },
            { QStringLiteral("select first 1 i.serie,i.num_ordem,i.idproduto from registro61 i"),
                QStringLiteral("where i.data_emissao >= :pDatai and i.data_emissao < :pDataLimite"),
                QStringLiteral("and i.idempresa = :pEmpresa"), semCFOP,
                QStringLiteral("order by i.data_emissao,i.id") } },
    };
    // A month's orders nearly always have every CFOP: one read of their items without a function
    // per row (the engine compares texts padded with spaces, so "" also matches one of spaces)
    // tells whether the order sources need reading at all, each a read of the month of its own.
    auto qPedidoSemCFOP = Consulta({ QStringLiteral("select first 1 i.id from pedido p"),
        QStringLiteral("inner join pedido_itens i on i.idpedido = p.id"),
        QStringLiteral("where p.data_entrega >= :pDatai and p.data_entrega < :pDataLimite"),
        QStringLiteral("and p.idempresa = :pEmpresa and (i.cfop is null or i.cfop = '')") });
    ParamsPeriodo(*qPedidoSemCFOP, Datai, Dataf, empresa);
    qPedidoSemCFOP->Open();
    // This question is wider than the order sources it stands for: it does not look at
    // cancellation, model or key. A negative answer therefore rules out each of them, while a
    // positive one only means that they must be run to find out.
    const bool pedidoSemCFOP = !qPedidoSemCFOP->Eof();
    qPedidoSemCFOP->Close();
    for (const TFonte& f : fontes) {
        if (!f.ativa)
            continue;
        // Order sources are recognised by the words " from pedido p" in one of their SQL pieces,
        // the leading space included. A source reworded without them would still be checked, but
        // would lose the shortcut and be read in each build.
        const bool dePedidos = std::any_of(
            f.sql.begin(), f.sql.end(), [](const QString& s) { return s.contains(QLatin1String(" from pedido p")); });
        if (dePedidos && !pedidoSemCFOP)
            continue;
        auto q = Consulta(f.sql);
        ParamsPeriodo(*q, Datai, Dataf, empresa);
        q->Open();
        // The document is worded from the open row, so this must happen while the query still
        // stands on it.
        if (!q->Eof())
            RecusaSemCFOP(f.reg, f.documento(*q), TextoQry(*q, "idproduto").trimmed());
    }
}

// Writes the purchases and then the sales, each note as C100, its items (C170) when they are due,
// and its summaries (C190). The summaries and the sale items come from two long queries read
// alongside the notes, so all of them must share the order by date and id. Amounts are computed
// first and written afterwards, because C100 states sums of the C190 lines that follow it.
void TSPED_EFD::NotasCompraVenda(
    TClientDataSet& CdsUFST, int empresa, TDateTime Datai, TDateTime Dataf, bool VerificaSTIPI, bool CalcularIndice)
{
    TFscSPEDFiscal& w = *Escritor();
    auto qUF = Consulta({ QStringLiteral("select c.uf_end from contato c"), QStringLiteral("where c.id = :pCodigo") });
    auto qTanque = Consulta({ QStringLiteral("select t.tanque_numero"), QStringLiteral("from tanques_abastec t"),
        QStringLiteral("where t.id_produto = :pProduto"), QStringLiteral("order by t.tanque_numero") });
    // Asks whether a prepared query finds a row for one key, and leaves it closed on return.
    // Closing first allows the same query to be bound again for the next note.
    auto temLinha = [](TSQLQuery& q, const char* param, qint64 valor) {
        q.Close();
        q.ParamByName(QLatin1String(param))->SetAsLargeInt(valor);
        q.Open();
        const bool r = !q.Eof();
        q.Close();
        return r;
    };

    struct TTipoNota {
        // The two queries rename their columns alike (idcontato, numero, data), so the loop below
        // reads either table. What differs between them, such as the name of the total or the
        // surcharge, is chosen in the loop by this flag.
        bool compra;
        const char* mensagem;
        std::initializer_list<QString> notas;
    };
    // Cancelled notes are read as well, because the shop's own cancelled or denied electronic
    // notes still have to appear with their key. SituacaoNota decides afterwards which ones are
    // left out.
    const TTipoNota tipos[] = {
        { true, "Registros de Entrada",
            { QStringLiteral("select c.id,c.idfornecedor as idcontato,c.nota as numero,c.data_compra as data,"),
                QStringLiteral("c.tipo_frete,c.status_nfe,c.valor_total,c.desconto,"),
                QStringLiteral("c.valor,c.base_icms,c.valor_icms,c.base_icms_st,c.devolucao,"),
                QStringLiteral("c.valor_icms_st,c.valor_ipi,c.valor_pis,c.valor_cofins,"),
                QStringLiteral("c.chave_nfe,c.valor_frete,c.valor_outros,c.valor_seguro,c.cancelado from compras c"),
                QStringLiteral("left outer join classificacao cf on c.id_classificacao = cf.id"),
                QStringLiteral("where c.data_compra >= :pDatai and c.data_compra < :pDataLimite"),
                QStringLiteral("and c.nota is not null"), QStringLiteral("and c.idempresa = :pEmpresa"),
                QStringLiteral("and cf.apropriar_icms_ap = 'N'"), QStringLiteral("order by c.data_compra,c.id") } },
        { false, "Registros de Saidas",
            { QStringLiteral("select p.id,p.idcliente as idcontato,p.status_nfe,"),
                QStringLiteral("p.numero_doc as numero,p.data_entrega as data,p.tipo_frete,"),
                QStringLiteral("p.valor_total,p.desconto,p.acrescimo,p.valor,p.base_icms,p.valor_icms,"),
                QStringLiteral("p.base_icms_st,p.valor_icms_st,p.valor_ipi,"),
                QStringLiteral("p.valor_pis,p.valor_cofins,p.chave_nfe,p.valor_frete,"),
                QStringLiteral("p.valor_seguro,p.valor_outros,p.devolucao,p.cancelado,"),
                rotinas_sped::SqlVendaAPrazo(), QStringLiteral("from pedido p"),
                QStringLiteral("left outer join classificacao x on p.id_classificacao = x.id"),
                QStringLiteral("where p.data_entrega >= :pDatai and p.data_entrega < :pDataLimite"),
                QStringLiteral("and p.numero_doc is not null"), QStringLiteral("and p.idempresa = :pEmpresa"),
                QStringLiteral("and x.apropriar_icms_ap = 'N'"), QStringLiteral("order by p.data_entrega,p.id") } },
    };

    for (const TTipoNota& tipo : tipos) {
        if (tipo.compra && !sNotasEntrada)
            continue;
        auto qNotas = Consulta(tipo.notas);
        // A cancelled item is no part of the document.
        const QString nota = tipo.compra
            ? QStringLiteral("from compras c inner join compras_itens i on i.idcompra = c.id "
                             "and i.cancelado is distinct from 'S'")
            : QStringLiteral("from pedido c inner join pedido_itens i on i.idpedido = c.id "
                             "and i.cancelado is distinct from 'S'");
        // The SQL groups by these columns, and colunasGrupo lists the same ones for the key built
        // in memory. The two lists must change together: if they differ, the key of a grouped item
        // would not match the key of its single rows, and C170 would miss the sale's shared
        // discount.
        const QString grupoItens = QStringLiteral("i.idproduto,pr.unidade,i.aliq_icms,i.aliq_icms_st,i.aliq_ipi,"
                                                  "i.aliq_pis,i.aliq_cofins,i.cst,i.cfop,i.cst_ipi,i.cst_pis,"
                                                  "i.cst_cofins,pr.combustivel");
        const QStringList colunasGrupo = { QStringLiteral("idproduto"), QStringLiteral("unidade"),
            QStringLiteral("aliq_icms"), QStringLiteral("aliq_icms_st"), QStringLiteral("aliq_ipi"),
            QStringLiteral("aliq_pis"), QStringLiteral("aliq_cofins"), QStringLiteral("cst"), QStringLiteral("cfop"),
            QStringLiteral("cst_ipi"), QStringLiteral("cst_pis"), QStringLiteral("cst_cofins"),
            QStringLiteral("combustivel") };
        // The same holds for the summaries: these three names must remain the ones that qResumos
        // groups by, besides the document's own date and id.
        const QStringList colunasResumo
            = { QStringLiteral("cst"), QStringLiteral("cfop"), QStringLiteral("aliq_icms") };
        auto qItens = Consulta({ QStringLiteral("select ") + grupoItens + QLatin1Char(','),
            QStringLiteral("sum(i.quantidade) as qtd_produto,sum(i.valor_total) as total_produto,"),
            rotinas_sped::SomasTributosItens(), nota,
            QStringLiteral("left outer join produtos pr on i.idproduto = pr.id"), QStringLiteral("where c.id = :pID"),
            QStringLiteral("group by ") + grupoItens, QStringLiteral("order by i.idproduto,i.cst,i.cfop") });
        // Every note's summaries in one read, in the notes' order.
        const QString colunaData = tipo.compra ? QStringLiteral("c.data_compra") : QStringLiteral("c.data_entrega");
        // The sort by position means date, document id, CST, CFOP and rate. The first two must
        // match the order of qNotas, since both are read forward side by side. Cancelled notes are
        // not in here, as they get no summaries.
        auto qResumos = Consulta(
            { QStringLiteral("select %1 as doc_data,c.id as doc_id,i.cst,i.cfop,i.aliq_icms,").arg(colunaData),
                QStringLiteral("sum(i.valor_total) as total_produto,sum(i.base_icms) as val_base_icms,"),
                QStringLiteral("sum(i.valor_icms) as val_icms,sum(i.base_icms_st) as val_base_icms_sub,"),
                QStringLiteral("sum(i.valor_icms_st) as val_icms_sub,sum(i.valor_ipi) as val_ipi"), nota,
                QStringLiteral("where %1 >= :pDatai and %1 < :pDataLimite").arg(colunaData),
                QStringLiteral("and c.cancelado = 'N' and c.idempresa = :pEmpresa"),
                tipo.compra ? QStringLiteral("and c.nota is not null") : QStringLiteral("and c.numero_doc is not null"),
                QStringLiteral("group by %1,c.id,i.cst,i.cfop,i.aliq_icms").arg(colunaData),
                QStringLiteral("order by 1,2,3,4,5") });
        // Whether the note has an item with an ST base, and one with IPI.
        auto qST = Consulta({ QStringLiteral("select first 1 c.id"), nota, QStringLiteral("where c.id = :pID"),
            QStringLiteral("and i.base_icms_st > 0"),
            QStringLiteral("and (i.cst = '010' or i.cst = '060' or i.cst = '070')") });
        auto qIPI = Consulta({ QStringLiteral("select first 1 c.id"), nota, QStringLiteral("where c.id = :pID"),
            QStringLiteral("and i.valor_ipi > 0") });
        // A cancelled or denied note's direction: its first item's CFOP.
        auto qCFOP = Consulta({ QStringLiteral("select first 1 i.cfop"), nota, QStringLiteral("where c.id = :pID"),
            QStringLiteral("and coalesce(trim(i.cfop), '') <> ''"), QStringLiteral("order by i.id") });
        const QString ufPropria = w.Abertura().Campo("UF");
        ParamsPeriodo(*qNotas, Datai, Dataf, empresa);
        qNotas->Open();
        ParamsPeriodo(*qResumos, Datai, Dataf, empresa);
        qResumos->Open();
        // Reads the rows forward only: Posiciona is given the date and id of the current note, and
        // DoDocumento then limits the loop to that note's rows. Notes passed over by a continue
        // leave their rows unread, which is why each note positions the reader before using it.
        rotinas_sped::TLinhasDosDocumentos resumos(*qResumos);
        // A sale's items one by one, each stated as its note states it (ValoresDosItens): every
        // item, as quantity times price rounded to the cent may differ from the total the till
        // kept even where nothing was given off.
        std::unique_ptr<TSQLQuery> qRateio;
        std::unique_ptr<rotinas_sped::TLinhasDosDocumentos> rateio;
        std::optional<TLeitorItemVenda> leitorRateio;
        // Purchases have no shared discount to work out, so rateio stays null for them, and the
        // code below takes that as the sign to keep the stored values.
        if (!tipo.compra) {
            qRateio = Consulta({ QStringLiteral("select c.data_entrega as doc_data,c.id as doc_id,"),
                QStringLiteral("c.desconto as doc_desconto,c.acrescimo as doc_acrescimo,i.valor_total,"),
                ColunasItemVenda() + QLatin1Char(',') + grupoItens, nota,
                QStringLiteral("left outer join produtos pr on i.idproduto = pr.id"),
                QStringLiteral("where c.data_entrega >= :pDatai and c.data_entrega < :pDataLimite"),
                QStringLiteral("and c.cancelado = 'N' and c.idempresa = :pEmpresa and c.numero_doc is not null"),
                QStringLiteral("order by 1,2,i.id") });
            ParamsPeriodo(*qRateio, Datai, Dataf, empresa);
            qRateio->Open();
            rateio = std::make_unique<rotinas_sped::TLinhasDosDocumentos>(*qRateio);
        }
        const int decimais = DmPelgrum && DmPelgrum->PAFECF ? DmPelgrum->PAFECF->gDecimais : 2;
        // The text that names a group of rows: its columns as the engine groups them.
        auto chaveGrupo = [](TSQLQuery& q, const QStringList& colunas) {
            // Each column ends with a separator, so that the values "1","23" and "12","3" do not
            // run together into one key. A null is written as a control character of its own and
            // is thereby kept apart from an empty text, as the engine does when it groups.
            QString chave;
            for (const QString& c : colunas) {
                const auto [temValor, texto] = rotinas_sped::ChaveGrupo(*q.FieldByName(c));
                chave += (temValor ? texto : QStringLiteral("\x01")) + QLatin1Char('\x1f');
            }
            return chave;
        };
        rotinas_sped::TCamposLidos cq(*qNotas);
        rotinas_sped::TCamposLidos cr(*qResumos);
        const int total = LinhasDoPasso(*qNotas);
        Mensagem(QString::fromLatin1(tipo.mensagem));
        int n = 0;
        // The step to the next note stands in the loop's header, so each continue below still
        // advances the query and the progress bar.
        for (; !qNotas->Eof(); qNotas->Next(), Progresso(++n, total)) {
            const QString status = cq.Texto("status_nfe").trimmed();
            const QString chave = cq.Texto("chave_nfe").trimmed();
            const QString modelo = ModeloChave(chave);
            // A CF-e is not reported here, whatever else the order holds.
            if (!tipo.compra && (modelo == QLatin1String("59") || chave.startsWith(QLatin1String("CFe"))))
                continue;
            // Limited to sales: a purchase whose key has model 65 keeps its participant and its
            // ST, IPI, PIS and COFINS fields.
            const bool nfce = !tipo.compra && modelo == QLatin1String("65");
            const qint64 id = cq("id")->AsInteger();
            const qint64 contato = cq("idcontato")->AsInteger();
            const QString devolucao = cq.Texto("devolucao").trimmed();
            // A purchase not marked as a return was issued by the supplier. One that is marked was
            // issued by the shop itself, like the sales, so it may be reported as cancelled or
            // denied and goes out with IND_EMIT 0.
            const bool terceiros = tipo.compra && (devolucao.isEmpty() || devolucao == QLatin1String("N"));
            // Anything but an N in the cancelled column counts as cancelled, an empty one
            // included.
            const QString situacao = SituacaoNota(
                !terceiros, modelo, status, cq.Texto("cancelado").trimmed() != QLatin1String("N"), tipo.compra);
            if (situacao.isEmpty())
                continue;
            if (situacao != QLatin1String("00")) {
                // The authority keeps the number of a cancelled or denied note: only its key fields,
                // no items and no summaries.
                qCFOP->Close();
                qCFOP->ParamByName(QStringLiteral("pID"))->SetAsLargeInt(id);
                qCFOP->Open();
                // The direction comes from the first item that has a CFOP; a note with no such
                // item takes the direction of its table. IND_EMIT can be fixed at 0 below, because
                // only the shop's own notes get a situation other than 00.
                const bool saida = SaidaPorCFOP(qCFOP->Eof() ? QString() : qCFOP->Fields(0)->AsString(), !tipo.compra);
                qCFOP->Close();
                w.Novo("C100")
                    .SetTexto("IND_OPER", QLatin1String(saida ? "1" : "0"))
                    .SetTexto("IND_EMIT", QStringLiteral("0"))
                    .SetTexto("COD_MOD", modelo)
                    .SetTexto("COD_SIT", situacao)
                    .SetTexto("SER", SerieC100(modelo, chave))
                    .SetInteiro("NUM_DOC", NumeroDocumento(cq.Texto("numero")))
                    .SetTexto("CHV_NFE", ChaveArquivo(chave));
                continue;
            }

            double indice = 1;
            const double totalNota = cq.Valor(tipo.compra ? "valor_total" : "valor");
            // Applies only when the caller asks for it, the note has other expenses and its total
            // is not zero, which also prevents a division by zero. With a base of 90.00 and a
            // total of 120.00 the index is 0.75. It later scales the operation, base and ICMS of
            // C190 and the base and ICMS of C170, but not the ST or the IPI.
            if (CalcularIndice && cq.Valor("valor_outros") > 0 && totalNota != 0)
                indice = cq.Valor("base_icms") / totalNota;

            // The sale's items as its note states them: what each summary and item states.
            // acerto: what turns the items' stored totals into the note's gross values.
            struct TItemRateado {
                double acerto = 0, desconto = 0;
            };
            QHash<QString, double> ajusteResumo;
            QHash<QString, TItemRateado> itensRateados;
            // The stored values stand for purchases and for sales without items. A sale with items
            // replaces them further down with the sums of what its items state.
            double mercadorias = cq.Valor("valor"), descontos = cq.Valor("desconto");
            double outros = 0;
            // What turns the stored document value into the items' net as the note states it.
            double ajusteDocumento = 0;
            if (rateio) {
                rateio->Posiciona(cq("data")->AsDateTime(), id);
                struct TLinhaRateio {
                    QString resumo, item;
                    double total;
                };
                std::vector<TLinhaRateio> linhasRateio;
                std::vector<TItemVenda> itensVenda;
                double descontoVenda = 0, acrescimoVenda = 0;
                // The reader of sale items is made once, on the query already open, and then
                // serves each sale of the period.
                if (!leitorRateio)
                    leitorRateio.emplace(*qRateio);
                // The discount and surcharge belong to the order and repeat on each of its rows,
                // so overwriting them in the loop leaves the right value at the end. The two
                // vectors grow together and are matched by position afterwards.
                for (; rateio->DoDocumento(id); qRateio->Next()) {
                    TSQLQuery& r = *qRateio;
                    descontoVenda = ValorQry(r, "doc_desconto");
                    acrescimoVenda = ValorQry(r, "doc_acrescimo");
                    linhasRateio.push_back(
                        { chaveGrupo(r, colunasResumo), chaveGrupo(r, colunasGrupo), ValorQry(r, "valor_total") });
                    itensVenda.push_back((*leitorRateio)());
                }
                if (!linhasRateio.empty()) {
                    const std::vector<TValoresItem> valores
                        = ValoresDosItens(itensVenda, descontoVenda, acrescimoVenda, decimais);
                    long long bruto = 0, desconto = 0, acrescimo = 0;
                    for (size_t k = 0; k < linhasRateio.size(); ++k) {
                        const TLinhaRateio& l = linhasRateio[k];
                        const TValoresItem& v = valores[k];
                        // An item stored at 10.00 with a gross value of 1000 cents and a discount
                        // share of 50 nets 9.50. Its summary is then corrected by -0.50, while the
                        // item keeps its gross 10.00 with no correction and shows 0.50 as its
                        // discount.
                        const double liquido = (v.Bruto - v.Desconto + v.Acrescimo) / 100.0;
                        ajusteResumo[l.resumo] += liquido - l.total;
                        // Items that C170 prints as one line share an entry here, so their
                        // corrections and discounts add up under the key of that line.
                        TItemRateado& it = itensRateados[l.item];
                        it.acerto += v.Bruto / 100.0 - l.total;
                        it.desconto += v.Desconto / 100.0;
                        bruto += v.Bruto;
                        desconto += v.Desconto;
                        acrescimo += v.Acrescimo;
                    }
                    mercadorias = bruto / 100.0;
                    descontos = desconto / 100.0;
                    outros = acrescimo / 100.0;
                    // Usually zero or a few cents. If the order stores 100.00 less 5.00 and the
                    // items net 95.01, the adjustment is 0.01 and is added to the document's
                    // value, so that it agrees with the lines.
                    ajusteDocumento = (bruto - desconto + acrescimo) / 100.0
                        - (cq.Valor("valor") - cq.Valor("desconto") + cq.Valor("acrescimo"));
                }
            }

            // IPI is taken off the document's value in both branches. When the check is asked for
            // and no item has an ST base, the ST on the note is taken off as well and is left out
            // of the summaries.
            double vlDoc = cq.Valor("valor_total") - cq.Valor("valor_ipi") + ajusteDocumento;
            bool comST = true;
            bool comIPI = true;
            if (VerificaSTIPI) {
                comST = temLinha(*qST, "pID", id);
                if (!comST)
                    vlDoc
                        = cq.Valor("valor_total") - cq.Valor("valor_icms_st") - cq.Valor("valor_ipi") + ajusteDocumento;
                comIPI = temLinha(*qIPI, "pID", id);
            }

            // The summaries first: the note's ICMS, ST and IPI are the sums of its printed C190 lines.
            // The note's expenses go whole to its first summary.
            struct TResumoNota {
                QString cst, cfop;
                // These are the amounts as C190 prints them, already rounded, and so they can be
                // added directly into the totals of C100.
                double aliquota, operacao, base, icms, baseST, icmsST, ipi;
            };
            std::vector<TResumoNota> linhas;
            // Each expense is zeroed after it is added, so it lands on a single summary. With
            // freight of 10.00 and other expenses of 5.00 the first summary grows by 15.00 and the
            // following ones by nothing.
            double despesas[] = { cq.Valor("valor_frete"), cq.Valor("valor_seguro"), cq.Valor("valor_outros") };
            resumos.Posiciona(cq("data")->AsDateTime(), id);
            for (; resumos.DoDocumento(id); qResumos->Next()) {
                const double icmsSub = comST ? cr.Valor("val_icms_sub") : 0;
                // The value of the operation is the stored item total plus the ST, plus the
                // correction for the sale's shared discount. An absent key in the hash gives zero,
                // which is the case for all purchases.
                double operacao
                    = cr.Valor("total_produto") + icmsSub + ajusteResumo.value(chaveGrupo(*qResumos, colunasResumo));
                for (double& d : despesas)
                    if (d > 0) {
                        operacao += d;
                        d = 0;
                    }
                linhas.push_back(
                    { cr.Texto("cst"), cr.Texto("cfop"), cr.Valor("aliq_icms"), Impresso(operacao * indice),
                        Impresso(cr.Valor("val_base_icms") * indice), Impresso(cr.Valor("val_icms") * indice),
                        nfce || !comST ? 0 : Impresso(cr.Valor("val_base_icms_sub")), nfce ? 0 : Impresso(icmsSub),
                        nfce || !comIPI ? 0 : Impresso(cr.Valor("val_ipi")) });
            }
            // The direction is the document's, by its CFOPs: a return to the supplier is an exit.
            bool saida = !tipo.compra;
            // The first summary with a four-digit CFOP decides for the whole note. This must wait
            // until the summaries are read and must come before the ST is judged, since ComST
            // needs the direction.
            for (const TResumoNota& l : linhas)
                if (SomenteNumeros(l.cfop).size() == 4) {
                    saida = SaidaPorCFOP(l.cfop, saida);
                    break;
                }
            // Clears only the two ST fields. The value of the operation was worked out earlier and
            // still includes the ST: a purchase under 1403 whose supplier retained 12.00 states
            // those 12.00 in VL_OPR but not in VL_ICMS_ST.
            for (TResumoNota& l : linhas)
                if (!ComST(saida, l.cst, l.cfop))
                    l.baseST = l.icmsST = 0;
            // A note without items keeps the values it stored.
            double totais[5] = {};
            // The five places are ICMS base, ICMS, ST base, ST and IPI, in that order. When there
            // are summaries, the loop after this one fills them from zero.
            if (linhas.empty()) {
                totais[0] = cq.Valor("base_icms");
                totais[1] = cq.Valor("valor_icms");
                totais[2] = comST ? cq.Valor("base_icms_st") : 0;
                totais[3] = comST ? cq.Valor("valor_icms_st") : 0;
                totais[4] = comIPI ? cq.Valor("valor_ipi") : 0;
            }
            for (const TResumoNota& l : linhas) {
                totais[0] += l.base;
                totais[1] += l.icms;
                totais[2] += l.baseST;
                totais[3] += l.icmsST;
                totais[4] += l.ipi;
            }
            // A supplier's code is given for each purchase. A sale names its customer unless it is
            // an NFC-e or has no contact, and an empty code here later makes the ST fall to the
            // shop's own state.
            const QString codPart = tipo.compra ? CodigoParticipante(QLatin1Char('F'), contato)
                : (nfce || contato <= 0)        ? QString()
                                                : CodigoParticipante(QLatin1Char('C'), contato);
            // An NFC-e names no participant and carries neither ST, IPI, PIS nor COFINS: those
            // fields stay empty.
            auto valorNota = [nfce](TRegistroSPED& r, const char* campo, double valor) -> TRegistroSPED& {
                return nfce ? r.SetTexto(campo, QString()) : r.SetValor(campo, valor);
            };
            TRegistroSPED& c100 = w.Novo("C100");
            // The a_prazo column exists only in the query of the sales. It is read after the test
            // on nfce, which is true for sales alone, so the purchases do not ask for a column
            // they lack. The surcharge shared over the items joins the other expenses in
            // VL_OUT_DA.
            c100.SetTexto("IND_OPER", QLatin1String(saida ? "1" : "0"))
                .SetTexto("IND_EMIT", QLatin1String(terceiros ? "1" : "0"))
                .SetTexto("COD_PART", codPart)
                .SetTexto("COD_MOD", modelo.isEmpty() ? QStringLiteral("01") : modelo)
                .SetTexto("COD_SIT", QStringLiteral("00"))
                .SetTexto("SER", SerieC100(modelo, chave))
                .SetInteiro("NUM_DOC", NumeroDocumento(cq.Texto("numero")))
                .SetTexto("CHV_NFE", ChaveArquivo(chave))
                .SetData("DT_DOC", cq("data")->AsDateTime())
                .SetData("DT_E_S", cq("data")->AsDateTime())
                .SetValor("VL_DOC", vlDoc)
                .SetTexto("IND_PGTO", QLatin1String(nfce && cq("a_prazo")->IsNull() ? "0" : "1"))
                .SetValor("VL_DESC", descontos)
                .SetValor("VL_ABAT_NT", 0)
                .SetValor("VL_MERC", mercadorias)
                .SetTexto("IND_FRT", QStringLiteral("9"))
                .SetValor("VL_FRT", cq.Valor("valor_frete"))
                .SetValor("VL_SEG", cq.Valor("valor_seguro"))
                .SetValor("VL_OUT_DA", cq.Valor("valor_outros") + outros)
                .SetValor("VL_BC_ICMS", totais[0])
                .SetValor("VL_ICMS", totais[1]);
            valorNota(c100, "VL_BC_ICMS_ST", totais[2]);
            valorNota(c100, "VL_ICMS_ST", totais[3]);
            valorNota(c100, "VL_IPI", totais[4]);
            valorNota(c100, "VL_PIS", cq.Valor("valor_pis"));
            valorNota(c100, "VL_COFINS", cq.Valor("valor_cofins"));
            valorNota(c100, "VL_PIS_ST", 0);
            valorNota(c100, "VL_COFINS_ST", 0);

            // Items are listed for notes without an access key and for those issued by third
            // parties. The shop's own electronic notes go out with C100 and C190 only.
            if (chave.isEmpty() || terceiros) {
                qItens->Close();
                qItens->ParamByName(QStringLiteral("pID"))->SetAsLargeInt(id);
                qItens->Open();
                int item = 0;
                for (; !qItens->Eof(); qItens->Next()) {
                    TSQLQuery& i = *qItens;
                    const QString cstIPI = TextoQry(i, "cst_ipi").trimmed();
                    const QString cstPIS = CodigoCSTPisCofins(TextoQry(i, "cst_pis"));
                    const QString cstCOFINS = CodigoCSTPisCofins(TextoQry(i, "cst_cofins"));
                    // Stands in when the item has no PIS or COFINS code at all. The raw text is
                    // tested for that, because CodigoCSTPisCofins also answers with an empty text
                    // for a number it does not accept, and in that case the field stays empty.
                    const QString semPisCofins = QLatin1String(tipo.compra ? "99" : "49");
                    // The same rule as for the summaries, applied to the item's own CST and CFOP,
                    // so that the C170 lines do not state an ST which their C190 leaves out.
                    const bool stItem = ComST(saida, TextoQry(i, "cst"), TextoQry(i, "cfop"));
                    // A sale's item states its price times quantity and its whole discount.
                    const auto rateado = itensRateados.constFind(chaveGrupo(i, colunasGrupo));
                    // Found only on sales, as the hash stays empty for purchases; these keep their
                    // stored total and their own discount column. For a sale, a stored total of
                    // 9.98 with a correction of 0.02 is printed as 10.00.
                    const bool comRateio = rateado != itensRateados.constEnd();
                    w.Novo("C170")
                        .SetTexto("NUM_ITEM", QString::number(++item).rightJustified(3, QLatin1Char('0')))
                        .SetTexto("COD_ITEM", QString::number(i.FieldByName(QStringLiteral("idproduto"))->AsInteger()))
                        .SetValor("QTD", ValorQry(i, "qtd_produto"))
                        .SetTexto("UNID", TextoQry(i, "unidade").trimmed())
                        .SetValor("VL_ITEM", ValorQry(i, "total_produto") + (comRateio ? rateado->acerto : 0))
                        .SetValor("VL_DESC", comRateio ? rateado->desconto : ValorQry(i, "val_desc"))
                        .SetTexto("IND_MOV", QStringLiteral("1"))
                        .SetTexto("CST_ICMS", tipo.compra ? TextoQry(i, "cst").trimmed() : TextoQry(i, "cst"))
                        .SetTexto("CFOP", tipo.compra ? SomenteNumeros(TextoQry(i, "cfop")) : TextoQry(i, "cfop"))
                        .SetValor("VL_BC_ICMS", ValorQry(i, "val_base_icms") * indice)
                        .SetValor("ALIQ_ICMS", ValorQry(i, "aliq_icms"))
                        .SetValor("VL_ICMS", ValorQry(i, "val_icms") * indice)
                        .SetValor("VL_BC_ICMS_ST", stItem ? ValorQry(i, "val_base_icms_sub") : 0)
                        .SetValor("ALIQ_ST", stItem ? ValorQry(i, "aliq_icms_st") : 0)
                        .SetValor("VL_ICMS_ST", stItem ? ValorQry(i, "val_icms_sub") : 0)
                        .SetTexto("IND_APUR", QStringLiteral("0"))
                        .SetTexto("CST_IPI", !cstIPI.isEmpty() ? cstIPI : QLatin1String(tipo.compra ? "49" : "99"))
                        .SetValor("VL_BC_IPI", ValorQry(i, "val_base_ipi"))
                        .SetValor("ALIQ_IPI", ValorQry(i, "aliq_ipi"))
                        .SetValor("VL_IPI", ValorQry(i, "val_ipi"))
                        .SetTexto("CST_PIS", TextoQry(i, "cst_pis").trimmed().isEmpty() ? semPisCofins : cstPIS)
                        .SetValor("VL_BC_PIS", ValorQry(i, "val_base_pis"))
                        .SetValor("ALIQ_PIS", ValorQry(i, "aliq_pis"))
                        .SetValor("QUANT_BC_PIS", 0)
                        .SetValor("ALIQ_PIS_QUANT", 0)
                        .SetValor("VL_PIS", ValorQry(i, "val_pis"))
                        .SetTexto(
                            "CST_COFINS", TextoQry(i, "cst_cofins").trimmed().isEmpty() ? semPisCofins : cstCOFINS)
                        .SetValor("VL_BC_COFINS", ValorQry(i, "val_base_cofins"))
                        .SetValor("ALIQ_COFINS", ValorQry(i, "aliq_cofins"))
                        .SetValor("QUANT_BC_COFINS", 0)
                        .SetValor("ALIQ_COFINS_QUANT", 0)
                        .SetValor("VL_COFINS", ValorQry(i, "val_cofins"));
                    // Fuel purchases also say which tank received the product. The tank with the
                    // lowest number is taken, with the whole quantity of the line, and the field
                    // is empty when the product has no tank.
                    if (tipo.compra && TextoQry(i, "combustivel").trimmed() == QLatin1String("S")) {
                        qTanque->Close();
                        qTanque->ParamByName(QStringLiteral("pProduto"))
                            ->SetAsInteger(i.FieldByName(QStringLiteral("idproduto"))->AsInteger());
                        qTanque->Open();
                        const QString tanque = qTanque->Eof() ? QString() : qTanque->Fields(0)->AsString();
                        qTanque->Close();
                        w.Novo("C171").SetTexto("NUM_TANQUE", tanque).SetValor("QTDE", ValorQry(i, "qtd_produto"));
                    }
                }
                qItens->Close();
            }

            // The state is looked up at most once for each note, and only when a summary has ST to
            // place. The flag is needed beside the text to tell "not read yet" from a value
            // already settled.
            QString uf;
            bool ufLida = false;
            for (const TResumoNota& l : linhas) {
                w.Novo("C190")
                    .SetTexto("CST_ICMS", l.cst)
                    .SetTexto("CFOP", l.cfop)
                    .SetValor("ALIQ_ICMS", l.aliquota)
                    .SetValor("VL_OPR", l.operacao)
                    .SetValor("VL_BC_ICMS", l.base)
                    .SetValor("VL_ICMS", l.icms)
                    .SetValor("VL_BC_ICMS_ST", l.baseST)
                    .SetValor("VL_ICMS_ST", l.icmsST)
                    .SetValor("VL_IPI", l.ipi);
                // Uses the rounded ICMS of the line just written, so that E110's debits and
                // credits are the sums of what C190 shows. Summaries under 5929 and 6929 are
                // printed but add to neither side.
                switch (LadoICMS(l.cfop, saida)) {
                case TLadoICMS::Debito:
                    sDebitos += l.icms;
                    break;
                case TLadoICMS::Credito:
                    sCreditos += l.icms;
                    break;
                case TLadoICMS::Nenhum:
                    break;
                }
                // These two sums go by the table the note came from. Block E does not use them:
                // its ST by state comes from CdsUFST, which is filled just below by the CFOP.
                if (CSTComST(l.cst))
                    (tipo.compra ? sCreditosST : sDebitosST) += l.icmsST;
                // The state's ST assessment takes the printed ST by the summary's CFOP: retained on
                // exits, or given back on returns and refunds; the state is the participant's of C100
                // (the shop's own for a note without one, as an NFC-e).
                const TLadoST ladoST = LadoST(l.cfop);
                // ST that ComST cleared arrives here as zero, so supplier-retained ST does not
                // create a row for its state.
                if (l.icmsST == 0 || ladoST == TLadoST::Nenhum)
                    continue;
                if (!ufLida && codPart.isEmpty()) {
                    uf = ufPropria;
                    ufLida = true;
                }
                // The contact's state is taken from the register of contacts, and a contact that
                // is missing or has no state counts as belonging to the shop's own.
                if (!ufLida) {
                    qUF->Close();
                    qUF->ParamByName(QStringLiteral("pCodigo"))->SetAsLargeInt(contato);
                    qUF->Open();
                    uf = qUF->Eof() ? QString() : qUF->Fields(0)->AsString().trimmed();
                    qUF->Close();
                    if (uf.isEmpty())
                        uf = ufPropria;
                    ufLida = true;
                }
                // One of the three amounts at most is other than zero, as LadoST gives a single
                // side. An exit under 5405 with ST of 30.00 passes 0, 30.00 and 0.
                AcumulaUFST(CdsUFST, uf, ladoST == TLadoST::Devolucao ? l.icmsST : 0,
                    ladoST == TLadoST::Retencao ? l.icmsST : 0, ladoST == TLadoST::Ressarcimento ? l.icmsST : 0);
            }
        }
    }
}

// Reports manual consumer notes from two places: the registro61 records and the orders typed in as
// notes. Profile 1 groups them by day (C300, C320, C321), profile 0 lists each note (C350, C370,
// C390), and profile 2 writes none. All of their ICMS goes to the debits without looking at the
// CFOP.
void TSPED_EFD::NotasManuais(int empresa, TDateTime Datai, TDateTime Dataf, int pPerfil)
{
    TFscSPEDFiscal& w = *Escritor();
    if (pPerfil == 1) {
        // One C300 per model, series and day; its summaries and items are that day's notes of
        // that model and series only.
        auto qDias = Consulta({ QStringLiteral("select r.modelo,r.serie,cast(r.data_emissao as date) as dia,"),
            QStringLiteral("min(r.num_ordem) as primeiro,max(r.num_ordem) as ultimo,"),
            QStringLiteral("sum(r.total) as total,sum(r.valor_pis) as valor_pis,"),
            QStringLiteral("sum(r.valor_cofins) as valor_cofins"), QStringLiteral("from registro61 r"),
            QStringLiteral("where r.data_emissao >= :pDatai and r.data_emissao < :pDataLimite"),
            QStringLiteral("and r.idempresa = :pEmpresa"),
            QStringLiteral("group by r.modelo,r.serie,cast(r.data_emissao as date)"),
            QStringLiteral("order by 3,1,2") });
        // Shared by the summaries and the items, so both see exactly the notes of the group that
        // the C300 announces. The period's parameters are bound to a single day here.
        const QString doDia
            = QStringLiteral("where r.data_emissao >= :pDatai and r.data_emissao < :pDataLimite "
                             "and r.idempresa = :pEmpresa and r.modelo = :pModelo and r.serie = :pSerie");
        auto qResumo = Consulta({ QStringLiteral("select r.cst,r.cfop,r.aliq_icms,"),
            QStringLiteral("sum(r.total) as total,sum(r.base_icms) as base_icms,"),
            QStringLiteral("sum(r.valor_icms) as valor_icms,sum(r.total - r.base_icms) as red_base"),
            QStringLiteral("from registro61 r"), doDia, QStringLiteral("group by r.cst,r.cfop,r.aliq_icms"),
            QStringLiteral("order by r.cst,r.cfop,r.aliq_icms") });
        // One item line per product of a summary, with the product's totals (REGISTRO61.VALOR is a
        // unit price).
        auto qItens = Consulta({ QStringLiteral("select r.idproduto,p.unidade,sum(r.quantidade) as quantidade,"),
            QStringLiteral("sum(r.total) as total,sum(r.base_icms) as base_icms,sum(r.valor_icms) as valor_icms,"),
            QStringLiteral("sum(r.valor_pis) as valor_pis,sum(r.valor_cofins) as valor_cofins"),
            QStringLiteral("from registro61 r"), QStringLiteral("left outer join produtos p on r.idproduto = p.id"),
            doDia, QStringLiteral("and r.cst = :pCST and r.cfop = :pCFOP and r.aliq_icms = :pAliq"),
            QStringLiteral("group by r.idproduto,p.unidade"), QStringLiteral("order by min(r.id)") });
        struct TItemC321 {
            QString produto, unidade;
            double quantidade, total, base, icms, pis, cofins;
        };
        ParamsPeriodo(*qDias, Datai, Dataf, empresa);
        qDias->Open();
        for (; !qDias->Eof(); qDias->Next()) {
            TSQLQuery& d = *qDias;
            const TDateTime dia = d.FieldByName(QStringLiteral("dia"))->AsDateTime();
            // Binds what both queries have in common and leaves them closed, because the one for
            // the items still needs its CST, CFOP and rate before it can be opened.
            auto doGrupo = [&](TSQLQuery& q) {
                q.Close();
                ParamsDia(q, dia, dia);
                q.ParamByName(QStringLiteral("pEmpresa"))->SetAsInteger(empresa);
                q.ParamByName(QStringLiteral("pModelo"))->SetAsString(TextoQry(d, "modelo"));
                q.ParamByName(QStringLiteral("pSerie"))->SetAsString(TextoQry(d, "serie"));
            };
            double totalDia = 0;
            doGrupo(*qResumo);
            qResumo->Open();
            std::vector<TResumoConsumidor> resumosDia = LeResumosConsumidor(*qResumo, totalDia);
            // Each summary adds up its printed items, and the day its printed summaries.
            std::vector<std::vector<TItemC321>> itensDia;
            // The total just read from the summaries is discarded and built again from the items'
            // rounded values.
            totalDia = 0;
            for (TResumoConsumidor& r : resumosDia) {
                doGrupo(*qItens);
                qItens->ParamByName(QStringLiteral("pCST"))->SetAsString(r.cst);
                qItens->ParamByName(QStringLiteral("pCFOP"))->SetAsString(r.cfop);
                qItens->ParamByName(QStringLiteral("pAliq"))->SetAsFloat(r.aliquota);
                qItens->Open();
                std::vector<TItemC321> itens;
                // The summary's sums from the engine give way to those of its printed items. Three
                // items of 0.333 sum to 0.999 and would print 1.00, whereas the lines show 0.33
                // each; the summary must therefore say 0.99.
                r.operacao = r.base = r.icms = 0;
                for (; !qItens->Eof(); qItens->Next()) {
                    TSQLQuery& i = *qItens;
                    itens.push_back({ TextoQry(i, "idproduto").trimmed(), TextoQry(i, "unidade").trimmed(),
                        ValorQry(i, "quantidade"), Impresso(ValorQry(i, "total")), Impresso(ValorQry(i, "base_icms")),
                        Impresso(ValorQry(i, "valor_icms")), ValorQry(i, "valor_pis"), ValorQry(i, "valor_cofins") });
                    r.operacao += itens.back().total;
                    r.base += itens.back().base;
                    r.icms += itens.back().icms;
                }
                qItens->Close();
                r.operacao = Impresso(r.operacao);
                r.base = Impresso(r.base);
                r.icms = Impresso(r.icms);
                // Derived from the two rounded figures, so that operation, base and reduction
                // agree on the line: 100.00 with a base of 58.33 gives 41.67.
                r.reducao = Impresso(r.operacao - r.base);
                totalDia += r.operacao;
                itensDia.push_back(std::move(itens));
            }
            w.Novo("C300")
                .SetTexto("COD_MOD", TextoQry(d, "modelo"))
                .SetTexto("SER", TextoQry(d, "serie").trimmed())
                .SetTexto("NUM_DOC_INI", TextoQry(d, "primeiro").trimmed())
                .SetTexto("NUM_DOC_FIN", TextoQry(d, "ultimo").trimmed())
                .SetData("DT_DOC", dia)
                .SetValor("VL_DOC", totalDia)
                .SetValor("VL_PIS", ValorQry(d, "valor_pis"))
                .SetValor("VL_COFINS", ValorQry(d, "valor_cofins"));
            // Entry k of itensDia holds the items of summary k, as both were handled in the same
            // pass. Each C320 is followed at once by its own C321 lines.
            for (size_t k = 0; k < resumosDia.size(); ++k) {
                const TResumoConsumidor& r = resumosDia[k];
                EscreveResumoConsumidor(w, "C320", r);
                sDebitos += r.icms;
                for (const TItemC321& i : itensDia[k])
                    w.Novo("C321")
                        .SetTexto("COD_ITEM", i.produto)
                        .SetValor("QTD", i.quantidade)
                        .SetTexto("UNID", i.unidade)
                        .SetValor("VL_ITEM", i.total)
                        .SetValor("VL_BC_ICMS", i.base)
                        .SetValor("VL_ICMS", i.icms)
                        .SetValor("VL_PIS", i.pis)
                        .SetValor("VL_COFINS", i.cofins);
            }
            Pulsa();
        }
        // The orders typed in as notes of their own: one C300 a day (series D, as profile A names
        // them), their summaries and items by product as the records' are.
        const std::vector<TNotaPedido> pedidos = NotasDePedidos(empresa, Datai, Dataf);
        auto numero = [](const QString& n) {
            bool ok = false;
            const qint64 v = n.toLongLong(&ok);
            // Compares by number first and by text second, so 9 comes before 10, which a plain
            // comparison of texts would reverse. A number that cannot be converted counts as zero
            // and is then ordered by its text.
            return std::make_pair(ok ? v : 0, n);
        };
        // The orders arrive sorted by delivery date, so those of one day stand together. The inner
        // loop moves fim past them; it takes at least the order at k, which guarantees that the
        // outer loop advances.
        for (size_t k = 0; k < pedidos.size();) {
            const qint64 dia = qint64(pedidos[k].data.Value());
            size_t fim = k;
            QString primeiro = pedidos[k].numero, ultimo = pedidos[k].numero;
            struct TResumoDia {
                TResumoConsumidor r;
                std::vector<TItemC321> itens;
            };
            std::vector<TResumoDia> resumosDia;
            double pis = 0, cofins = 0, totalDia = 0;
            for (; fim < pedidos.size() && qint64(pedidos[fim].data.Value()) == dia; ++fim) {
                const TNotaPedido& nota = pedidos[fim];
                if (numero(nota.numero) < numero(primeiro))
                    primeiro = nota.numero;
                if (numero(ultimo) < numero(nota.numero))
                    ultimo = nota.numero;
                for (const TItemNotaPedido& it : nota.itens) {
                    auto r = std::find_if(resumosDia.begin(), resumosDia.end(), [&](const TResumoDia& x) {
                        return x.r.cst == it.cst && x.r.cfop == it.cfop && x.r.aliquota == it.aliquota;
                    });
                    if (r == resumosDia.end())
                        r = resumosDia.insert(
                            resumosDia.end(), TResumoDia { { it.cst, it.cfop, it.aliquota, 0, 0, 0, 0 }, {} });
                    // A product sold in two units gives two lines, since their quantities cannot
                    // be added. The unit is the product's own, as NotasDePedidos read it.
                    auto i = std::find_if(r->itens.begin(), r->itens.end(),
                        [&](const TItemC321& x) { return x.produto == it.produto && x.unidade == it.unidade; });
                    if (i == r->itens.end())
                        i = r->itens.insert(r->itens.end(), { it.produto, it.unidade, 0, 0, 0, 0, 0, 0 });
                    i->quantidade += it.quantidade;
                    i->total = Impresso(i->total + it.valor);
                    i->base = Impresso(i->base + it.base);
                    i->icms = Impresso(i->icms + it.icms);
                    i->pis += it.pis;
                    i->cofins += it.cofins;
                }
            }
            // The day's summaries are added up from the finished item lines, as for the records
            // above. PIS and COFINS also come from the items here, while the C350 of profile 0
            // takes the order's own amounts.
            for (TResumoDia& r : resumosDia) {
                for (const TItemC321& i : r.itens) {
                    r.r.operacao += i.total;
                    r.r.base += i.base;
                    r.r.icms += i.icms;
                    pis += i.pis;
                    cofins += i.cofins;
                }
                r.r.operacao = Impresso(r.r.operacao);
                r.r.base = Impresso(r.r.base);
                r.r.icms = Impresso(r.r.icms);
                r.r.reducao = Impresso(r.r.operacao - r.r.base);
                totalDia += r.r.operacao;
            }
            w.Novo("C300")
                .SetTexto("COD_MOD", QStringLiteral("02"))
                .SetTexto("SER", QStringLiteral("D"))
                .SetTexto("NUM_DOC_INI", primeiro)
                .SetTexto("NUM_DOC_FIN", ultimo)
                .SetData("DT_DOC", TDateTime(double(dia)))
                .SetValor("VL_DOC", totalDia)
                .SetValor("VL_PIS", pis)
                .SetValor("VL_COFINS", cofins);
            for (const TResumoDia& r : resumosDia) {
                EscreveResumoConsumidor(w, "C320", r.r);
                sDebitos += r.r.icms;
                for (const TItemC321& i : r.itens)
                    w.Novo("C321")
                        .SetTexto("COD_ITEM", i.produto)
                        .SetValor("QTD", i.quantidade)
                        .SetTexto("UNID", i.unidade)
                        .SetValor("VL_ITEM", i.total)
                        .SetValor("VL_BC_ICMS", i.base)
                        .SetValor("VL_ICMS", i.icms)
                        .SetValor("VL_PIS", i.pis)
                        .SetValor("VL_COFINS", i.cofins);
            }
            k = fim;
        }
        return;
    }
    // Any profile other than 0 and 1 leaves without writing a manual note.
    if (pPerfil != 0)
        return;

    // Profile A, from the manual-note records: a note is its series, number and day.
    auto qNotas
        = Consulta({ QStringLiteral("select r.serie,r.num_ordem,cast(r.data_emissao as date) as dia,c.cnpj_cpf,"),
            QStringLiteral("sum(r.total) as total,sum(r.valor_pis) as valor_pis,"),
            QStringLiteral("sum(r.valor_cofins) as valor_cofins"), QStringLiteral("from registro61 r"),
            QStringLiteral("left outer join contato c on r.id_cliente = c.id"),
            QStringLiteral("where r.data_emissao >= :pDatai and r.data_emissao < :pDataLimite"),
            QStringLiteral("and r.idempresa = :pEmpresa"),
            QStringLiteral("group by r.serie,r.num_ordem,cast(r.data_emissao as date),c.cnpj_cpf"),
            QStringLiteral("order by 3,1,2") });
    // The number alone does not identify a note, so series, company and day are all asked for. The
    // day is bound through the period's two parameters.
    const QString daNota = QStringLiteral("where r.num_ordem = :pNumOrdem and r.serie = :pSerie and r.idempresa = "
                                          ":pEmpresa and r.data_emissao >= :pDatai and r.data_emissao < :pDataLimite");
    auto qItens = Consulta({ QStringLiteral("select r.idproduto,r.quantidade,p.unidade,r.total"),
        QStringLiteral("from registro61 r"), QStringLiteral("left outer join produtos p on r.idproduto = p.id"), daNota,
        QStringLiteral("order by r.id") });
    auto qResumo = Consulta({ QStringLiteral("select r.cst,r.cfop,r.aliq_icms,"),
        QStringLiteral("sum(r.total) as total,sum(r.base_icms) as base_icms,"),
        QStringLiteral("sum(r.valor_icms) as valor_icms,sum(r.total - r.base_icms) as red_base"),
        QStringLiteral("from registro61 r"), daNota, QStringLiteral("group by r.cst,r.cfop,r.aliq_icms"),
        QStringLiteral("order by r.cst,r.cfop,r.aliq_icms") });
    ParamsPeriodo(*qNotas, Datai, Dataf, empresa);
    qNotas->Open();
    for (; !qNotas->Eof(); qNotas->Next()) {
        TSQLQuery& n = *qNotas;
        const TDateTime dia = n.FieldByName(QStringLiteral("dia"))->AsDateTime();
        // Unlike the helper of profile 1, this one also opens the query, as a note needs no
        // further parameters.
        auto daNotaParams = [&](TSQLQuery& q) {
            q.Close();
            ParamsDia(q, dia, dia);
            q.ParamByName(QStringLiteral("pEmpresa"))->SetAsInteger(empresa);
            q.ParamByName(QStringLiteral("pNumOrdem"))->SetAsString(TextoQry(n, "num_ordem"));
            q.ParamByName(QStringLiteral("pSerie"))->SetAsString(TextoQry(n, "serie"));
            q.Open();
        };
        double totalNota = 0;
        // The summaries are read before C350 because their sum is the note's value, but they are
        // written after the items, in the order C350, C370, C390. That is why they are kept in
        // memory in between.
        daNotaParams(*qResumo);
        const std::vector<TResumoConsumidor> resumosNota = LeResumosConsumidor(*qResumo, totalNota);
        w.Novo("C350")
            .SetTexto("SER", TextoQry(n, "serie").trimmed())
            .SetTexto("NUM_DOC", TextoQry(n, "num_ordem").trimmed())
            .SetData("DT_DOC", dia)
            .SetTexto("CNPJ_CPF", DocumentoAdquirente(TextoQry(n, "cnpj_cpf")))
            .SetValor("VL_MERC", totalNota)
            .SetValor("VL_DOC", totalNota)
            .SetValor("VL_PIS", ValorQry(n, "valor_pis"))
            .SetValor("VL_COFINS", ValorQry(n, "valor_cofins"));
        daNotaParams(*qItens);
        for (int item = 1; !qItens->Eof(); qItens->Next(), ++item)
            w.Novo("C370")
                .SetTexto("NUM_ITEM", QString::number(item))
                .SetTexto("COD_ITEM", TextoQry(*qItens, "idproduto").trimmed())
                .SetValor("QTD", ValorQry(*qItens, "quantidade"))
                .SetTexto("UNID", TextoQry(*qItens, "unidade").trimmed())
                .SetValor("VL_ITEM", ValorQry(*qItens, "total"));
        qItens->Close();
        for (const TResumoConsumidor& r : resumosNota) {
            EscreveResumoConsumidor(w, "C390", r);
            sDebitos += r.icms;
        }
        Pulsa();
    }

    for (const TNotaPedido& nota : NotasDePedidos(empresa, Datai, Dataf)) {
        // An order states its goods at the gross price and its discount apart. With goods of
        // 50.00, a discount of 5.00 and a surcharge of 2.00 the document's value is 47.00. The
        // C370 lines below also show the gross value and the discount, so they add up to these
        // fields.
        w.Novo("C350")
            .SetTexto("SER", QStringLiteral("D"))
            .SetTexto("NUM_DOC", nota.numero)
            .SetData("DT_DOC", nota.data)
            .SetTexto("CNPJ_CPF", nota.doc)
            .SetValor("VL_MERC", nota.mercadorias)
            .SetValor("VL_DOC", nota.total)
            .SetValor("VL_DESC", nota.desconto)
            .SetValor("VL_PIS", nota.pis)
            .SetValor("VL_COFINS", nota.cofins);
        for (size_t k = 0; k < nota.itens.size(); ++k)
            w.Novo("C370")
                .SetTexto("NUM_ITEM", QString::number(k + 1))
                .SetTexto("COD_ITEM", nota.itens[k].produto)
                .SetValor("QTD", nota.itens[k].quantidade)
                .SetTexto("UNID", nota.itens[k].unidade)
                .SetValor("VL_ITEM", nota.itens[k].bruto)
                .SetValor("VL_DESC", nota.itens[k].desconto);
        for (const TResumoConsumidor& r : nota.resumos) {
            EscreveResumoConsumidor(w, "C390", r);
            sDebitos += r.icms;
        }
        Pulsa();
    }
}

// For each printer (C400) and each of its daily reductions (C405) writes the totalisers (C420) and
// the summaries of the day's coupons (C490). Profile 0 also lists the coupons and their items
// (C460, C470), and profile 1 the items under each totaliser (C425). The coupons of a reduction
// are loaded into memory once, and all of these are made from that one list.
void TSPED_EFD::ReducoesECF(int empresa, TDateTime Datai, TDateTime Dataf, int pPerfil)
{
    TFscSPEDFiscal& w = *Escritor();
    auto qECF = Consulta({ QStringLiteral("select r.seriaecf,r.caixa from registro60m r"),
        QStringLiteral("where r.data_movimento >= :pDatai and r.data_movimento < :pDataLimite"),
        QStringLiteral("and r.idempresa = :pEmpresa"), QStringLiteral("group by r.seriaecf,r.caixa"),
        QStringLiteral("order by r.seriaecf,r.caixa") });
    auto qReducoes = Consulta({ QStringLiteral("select r.id,r.data_movimento,r.coo_final,r.contador_reducao,"),
        QStringLiteral("r.venda_bruta,r.contador_reinicio,r.grande_total,r.coo_inicial from registro60m r"),
        QStringLiteral("where r.seriaecf = :pSerial"),
        QStringLiteral("and r.data_movimento >= :pDatai and r.data_movimento < :pDataLimite"),
        QStringLiteral("and r.idempresa = :pEmpresa"),
        QStringLiteral("order by r.data_movimento,r.contador_reducao") });
    auto qTotais = Consulta({ QStringLiteral("select a.aliquota_trib,a.totalizador from registro60a a"),
        QStringLiteral("where a.id_reg60m = :pCodigo"), QStringLiteral("order by a.id") });
    // The coupons of one printer's day: found by COO and the printer's serial, never by COO alone.
    const QString doECF = QStringLiteral("and p.numserieecf = :pSerial");
    // A reduction's coupons with their items in one read. Unsorted: the engine's sort of a day's
    // item rows cost more than the rest of the read; the coupons are ordered here instead.
    // Cancelled coupons come too: the reduction totals them, and the file lists them by their key.
    auto qCupons = Consulta({ QStringLiteral("select p.id,p.coo,p.data_entrega,p.valor_total,"),
        QStringLiteral("p.valor_pis,p.valor_cofins,p.cnpjcpf,p.cliente,p.desconto,p.acrescimo,p.cancelado,"),
        QStringLiteral("i.idproduto,i.unidade,i.quantidade,i.aliq_icms,i.valor_pis as item_pis,"),
        QStringLiteral("i.valor_cofins as item_cofins,i.cfop,i.cst,") + ColunasItemVenda(),
        QStringLiteral("from pedido p"),
        QStringLiteral("left outer join pedido_itens i on i.idpedido = p.id and i.cancelado = 'N'"),
        QStringLiteral("where p.coo >= :pCooInicial and p.coo <= :pCooFinal"), doECF,
        QStringLiteral("and p.ccf > 0") });

    rotinas_sped::TProdutosLidos produtos;
    struct TItemCupom {
        // Two units are kept because two registers want different ones: C470 prints the unit of
        // the product's own record, and C425 groups by and prints the unit noted when the item was
        // sold.
        QString produto, unidade, unidadeVendida, cst, cfop;
        double quantidade, aliquota, pis, cofins;
        TItemVenda venda;
        // Stays at zero for the items of a cancelled coupon, which are not valued. Cents as whole
        // numbers let the summaries add any number of items without binary residue.
        qint64 cobrado = 0; // cents, with the coupon's discount and surcharge shares
    };
    struct TCupom {
        int id, coo;
        bool cancelado;
        TDateTime data;
        double valores[5]; // total, PIS, COFINS, discount, surcharge
        QString doc, cliente;
        std::vector<TItemCupom> itens;
    };
    struct TResumoC490 {
        QString cst, cfop;
        double aliquota;
        qint64 operacao; // cents
    };
    struct TItemC425 {
        int produto;
        QString unidade;
        double quantidade = 0, pis = 0, cofins = 0;
        qint64 valor = 0;
    };
    const int decimais = DmPelgrum && DmPelgrum->PAFECF ? DmPelgrum->PAFECF->gDecimais : 2;

    ParamsPeriodo(*qECF, Datai, Dataf, empresa);
    qECF->Open();
    for (; !qECF->Eof(); qECF->Next()) {
        // Kept exactly as stored for use as a query parameter, and trimmed only where it is
        // printed.
        const QString serial = TextoQry(*qECF, "seriaecf");
        w.Novo("C400")
            .SetTexto("COD_MOD", QStringLiteral("2D"))
            .SetTexto("ECF_MOD", QStringLiteral("ECF"))
            .SetTexto("ECF_FAB", serial.trimmed())
            .SetInteiro("ECF_CX", NumeroDocumento(TextoQry(*qECF, "caixa")));
        qReducoes->Close();
        ParamsPeriodo(*qReducoes, Datai, Dataf, empresa);
        qReducoes->ParamByName(QStringLiteral("pSerial"))->SetAsString(serial);
        qReducoes->Open();
        const int total = LinhasDoPasso(*qReducoes);
        Mensagem(QStringLiteral("Registros do ECF"));
        int n = 0;
        for (; !qReducoes->Eof(); qReducoes->Next(), Progresso(++n, total)) {
            TSQLQuery& z = *qReducoes;
            const TDateTime dia = z.FieldByName(QStringLiteral("data_movimento"))->AsDateTime();
            const int cooInicial = z.FieldByName(QStringLiteral("coo_inicial"))->AsInteger();
            const int cooFinal = z.FieldByName(QStringLiteral("coo_final"))->AsInteger();
            w.Novo("C405")
                .SetData("DT_DOC", dia)
                .SetInteiro("CRO", z.FieldByName(QStringLiteral("contador_reinicio"))->AsInteger())
                .SetInteiro("CRZ", z.FieldByName(QStringLiteral("contador_reducao"))->AsInteger())
                .SetInteiro("NUM_COO_FIN", z.FieldByName(QStringLiteral("coo_final"))->AsInteger())
                .SetValor("GT_FIN", ValorQry(z, "grande_total"))
                .SetValor("VL_BRT", ValorQry(z, "venda_bruta"));

            // The day's coupons in COO order (then id), each one's items in the order they were sold,
            // each item at what it charged (ValoresDosItens): the totalisers' items (C425), the
            // coupons' items (C470) and the summaries (C490) all state that one value.
            std::vector<TCupom> cupons;
            // A reduction whose last COO is lower than its first covered no coupon. The list then
            // stays empty, the totalisers are still written, and the coupon part further down is
            // skipped by the same comparison.
            if (cooFinal >= cooInicial) {
                qCupons->Close();
                qCupons->ParamByName(QStringLiteral("pCooInicial"))->SetAsInteger(cooInicial);
                qCupons->ParamByName(QStringLiteral("pCooFinal"))->SetAsInteger(cooFinal);
                qCupons->ParamByName(QStringLiteral("pSerial"))->SetAsString(serial);
                qCupons->Open();
                TSQLQuery& c = *qCupons;
                auto campo = [&c](const char* nome) { return c.FieldByName(QLatin1String(nome)); };
                // The fields are fetched once for the whole read, as asking for them by name on
                // each item row would cost more.
                TField* const fId = campo("id");
                TField* const fCoo = campo("coo");
                TField* const fData = campo("data_entrega");
                TField* const fCancelado = campo("cancelado");
                TField* const fValores[] = { campo("valor_total"), campo("valor_pis"), campo("valor_cofins"),
                    campo("desconto"), campo("acrescimo") };
                TField* const fDoc = campo("cnpjcpf");
                TField* const fCliente = campo("cliente");
                TField* const fProduto = campo("idproduto");
                TField* const fUnidade = campo("unidade");
                TField* const fCst = campo("cst");
                TField* const fCfop = campo("cfop");
                TField* const fQtd = campo("quantidade");
                TField* const fAliq = campo("aliq_icms");
                TField* const fPis = campo("item_pis");
                TField* const fCofins = campo("item_cofins");
                const TLeitorItemVenda itemVenda(c);
                // The rows come unsorted, so items of one coupon may be scattered among those of
                // others, and the map finds the coupon by order id. It keeps a position and not a
                // pointer, because the vector may move its elements when it grows.
                QHash<int, size_t> posicao;
                for (; !c.Eof(); c.Next()) {
                    const int id = fId->AsInteger();
                    auto it = posicao.constFind(id);
                    if (it == posicao.constEnd()) {
                        TCupom novo { id, fCoo->AsInteger(),
                            fCancelado->AsString().trimmed().toUpper() == QLatin1String("S"), fData->AsDateTime(), {},
                            fDoc->AsString(), fCliente->AsString(), {} };
                        for (int k = 0; k < 5; ++k)
                            novo.valores[k] = fValores[k]->AsFloat();
                        it = posicao.insert(id, cupons.size());
                        cupons.push_back(std::move(novo));
                    }
                    // The outer join brings a coupon without valid items as one row with no
                    // product. The coupon has been recorded by then, which matters for cancelled
                    // ones, and there is simply no item to add.
                    if (fProduto->IsNull())
                        continue;
                    const double quantidade = fQtd->AsFloat();
                    cupons[it.value()].itens.push_back(
                        { fProduto->AsString().trimmed(), produtos.Produto(fProduto->AsInteger()).unidade.trimmed(),
                            fUnidade->AsString().trimmed(), fCst->AsString(), SomenteNumeros(fCfop->AsString()),
                            quantidade, fAliq->AsFloat(), fPis->AsFloat(), fCofins->AsFloat(), itemVenda() });
                    Pulsa();
                }
                qCupons->Close();
            }
            // From here on, positions in the list are no longer those in the map above, which is
            // not used again.
            std::sort(cupons.begin(), cupons.end(),
                [](const TCupom& a, const TCupom& b) { return a.coo != b.coo ? a.coo < b.coo : a.id < b.id; });
            std::vector<TItemVenda> venda;
            for (TCupom& cupom : cupons) {
                // The items must be in their final order before they are valued, because the
                // results are matched by position and the sharing of the discount is computed over
                // the list as given.
                std::sort(cupom.itens.begin(), cupom.itens.end(),
                    [](const TItemCupom& a, const TItemCupom& b) { return a.venda.Id < b.venda.Id; });
                // Cancelled coupons are not valued, since only their number is reported. Coupons
                // without items have nothing to share a discount over.
                if (cupom.cancelado || cupom.itens.empty())
                    continue;
                venda.clear();
                for (const TItemCupom& it : cupom.itens)
                    venda.push_back(it.venda);
                const std::vector<TValoresItem> valores
                    = ValoresDosItens(venda, cupom.valores[3], cupom.valores[4], decimais);
                // Gross 2000, discount share 150 and surcharge share 0 give 1850 cents, the value
                // that the C425, C470 and C490 lines then all use.
                for (size_t j = 0; j < cupom.itens.size(); ++j)
                    cupom.itens[j].cobrado = valores[j].Bruto - valores[j].Desconto + valores[j].Acrescimo;
            }
            // A COO the printer gave to a sale is that sale's: an order cancelled under the same COO
            // never reached the printer. A COO held by cancelled orders only is one cancelled coupon.
            QSet<int> cooVendido, cooCancelado;
            // This set must be complete before a cancelled coupon is judged, as the sale that
            // holds the same COO may come later in the list.
            for (const TCupom& cupom : cupons)
                if (!cupom.cancelado)
                    cooVendido.insert(cupom.coo);

            // The numbering starts again with each reduction, so the first taxed totaliser of each
            // day is 01.
            int k = 1, t = 1;
            qTotais->Close();
            qTotais->ParamByName(QStringLiteral("pCodigo"))
                ->SetAsInteger(z.FieldByName(QStringLiteral("id"))->AsInteger());
            qTotais->Open();
            for (; !qTotais->Eof(); qTotais->Next()) {
                // A totaliser at zero is passed over before its code is made, so it uses up no
                // number: if the first rate had no sales, the second one becomes 01.
                const double valor = ValorQry(*qTotais, "totalizador");
                if (valor <= 0)
                    continue;
                const TTotalizadorC420 tot = CodigoTotalizadorC420(TextoQry(*qTotais, "aliquota_trib"), k, t);
                w.Novo("C420")
                    .SetTexto("COD_TOT_PAR", tot.Codigo)
                    .SetValor("VLR_ACUM_TOT", valor)
                    .SetInteiro("NR_TOT", tot.NrTot);
                // Discounts, surcharges, cancellations and non-fiscal operations have no items.
                if (pPerfil != 1 || tot.Cst.isEmpty())
                    continue;
                // The day's items under the totaliser, by product and the unit it was sold in.
                std::vector<TItemC425> itensZ;
                for (const TCupom& cupom : cupons) {
                    if (cupom.cancelado)
                        continue;
                    for (const TItemCupom& it : cupom.itens) {
                        // An item belongs to the totaliser when both its CST and its rate are the
                        // same. For the totaliser with digits 1800 those are CST 000 and a rate of
                        // 18.00. The rate is compared exactly, as both sides are plain numbers
                        // with two decimals.
                        if (it.cst != tot.Cst || it.aliquota != tot.Aliquota)
                            continue;
                        const int produto = it.produto.toInt();
                        auto r = std::find_if(itensZ.begin(), itensZ.end(),
                            [&](const TItemC425& x) { return x.produto == produto && x.unidade == it.unidadeVendida; });
                        if (r == itensZ.end())
                            r = itensZ.insert(itensZ.end(), { produto, it.unidadeVendida });
                        r->quantidade += it.quantidade;
                        r->valor += it.cobrado;
                        r->pis += it.pis;
                        r->cofins += it.cofins;
                    }
                }
                // Sorted by product number and then unit, so the lines do not depend on the order
                // of the sales.
                std::sort(itensZ.begin(), itensZ.end(), [](const TItemC425& a, const TItemC425& b) {
                    return a.produto != b.produto ? a.produto < b.produto : a.unidade < b.unidade;
                });
                for (const TItemC425& i : itensZ)
                    w.Novo("C425")
                        .SetTexto("COD_ITEM", QString::number(i.produto))
                        .SetValor("QTD", i.quantidade)
                        .SetTexto("UNID", i.unidade)
                        .SetValor("VL_ITEM", double(i.valor) / 100.0)
                        .SetValor("VL_PIS", i.pis)
                        .SetValor("VL_COFINS", i.cofins);
            }
            qTotais->Close();

            // Every profile sums the day's coupons by CST, CFOP and rate (C490); profile A also
            // lists each coupon and its items (C460, C470).
            if (cooFinal < cooInicial)
                continue;
            const bool listaCupons = pPerfil == 0;
            std::vector<TResumoC490> resumos;
            for (const TCupom& cupom : cupons) {
                // Cancelled coupons add to no summary. One is listed if its COO was not given to a
                // sale and has not been listed yet, and then with its key fields only, the amounts
                // being set to empty instead of zero.
                if (cupom.cancelado) {
                    if (cooVendido.contains(cupom.coo) || cooCancelado.contains(cupom.coo))
                        continue;
                    cooCancelado.insert(cupom.coo);
                    if (listaCupons)
                        w.Novo("C460")
                            .SetTexto("COD_MOD", QStringLiteral("2D"))
                            .SetTexto("COD_SIT", QStringLiteral("02"))
                            .SetTexto("NUM_DOC", QString::number(cupom.coo).rightJustified(6, QLatin1Char('0')))
                            .SetTexto("VL_DOC", QString())
                            .SetTexto("VL_PIS", QString())
                            .SetTexto("VL_COFINS", QString());
                    continue;
                }
                // A coupon whose items were all cancelled, but which was not cancelled itself, is
                // neither listed nor summed.
                if (cupom.itens.empty())
                    continue;
                const double* valores = cupom.valores;
                const QString doc = DocumentoAdquirente(cupom.doc);
                if (listaCupons)
                    w.Novo("C460")
                        .SetTexto("COD_MOD", QStringLiteral("2D"))
                        .SetTexto("COD_SIT", QStringLiteral("00"))
                        .SetTexto("NUM_DOC", QString::number(cupom.coo).rightJustified(6, QLatin1Char('0')))
                        .SetData("DT_DOC", cupom.data)
                        .SetValor("VL_DOC", valores[0])
                        .SetValor("VL_PIS", valores[1])
                        .SetValor("VL_COFINS", valores[2])
                        .SetTexto("CPF_CNPJ", doc)
                        .SetTexto("NOM_ADQ", doc.isEmpty() ? QString() : cupom.cliente.trimmed());
                for (const TItemCupom& it : cupom.itens) {
                    // The listing depends on the profile, but the summing below runs for each one,
                    // so C490 is the same whether or not the items were printed.
                    if (listaCupons)
                        w.Novo("C470")
                            .SetTexto("COD_ITEM", it.produto)
                            .SetValor("QTD", it.quantidade)
                            .SetValor("QTD_CANC", 0)
                            .SetTexto("UNID", it.unidade)
                            .SetValor("VL_ITEM", double(it.cobrado) / 100.0)
                            .SetTexto("CST_ICMS", it.cst)
                            .SetTexto("CFOP", it.cfop)
                            .SetValor("ALIQ_ICMS", it.aliquota)
                            .SetValor("VL_PIS", it.pis)
                            .SetValor("VL_COFINS", it.cofins);
                    auto r = std::find_if(resumos.begin(), resumos.end(), [&](const TResumoC490& x) {
                        return x.cst == it.cst && x.cfop == it.cfop && x.aliquota == it.aliquota;
                    });
                    if (r == resumos.end())
                        r = resumos.insert(resumos.end(), { it.cst, it.cfop, it.aliquota, 0 });
                    r->operacao += it.cobrado;
                }
            }
            // Each summary is its printed items' sum, its ICMS that sum at its rate; the month's
            // debits add the ICMS as printed. Goods without an ICMS of their own (exempt, not taxed,
            // suspended, or whose ICMS was charged by substitution) have neither base nor ICMS.
            for (const TResumoC490& r : resumos) {
                // The ICMS is worked out on the summed value and not item by item: items that add
                // up to 100.05 at 18% give 18.009, printed as 18.01. Summaries whose value is zero
                // or less are left out.
                const double operacao = double(r.operacao) / 100.0;
                if (r.operacao <= 0)
                    continue;
                const bool semBase = CSTSemBaseICMS(r.cst);
                const double base = semBase ? 0 : operacao;
                const double icms = semBase ? 0 : Impresso(operacao * r.aliquota / 100);
                w.Novo("C490")
                    .SetTexto("CST_ICMS", r.cst)
                    .SetTexto("CFOP", r.cfop)
                    .SetValor("ALIQ_ICMS", r.aliquota)
                    .SetValor("VL_OPR", operacao)
                    .SetValor("VL_BC_ICMS", base)
                    .SetValor("VL_ICMS", icms);
                sDebitos += icms;
            }
        }
    }
}

// ---- CF-e SAT

namespace {

// The CF-e's identity in its access key: the device's serial (digits 23 to 31) and the CF-e's
// number (32 to 37).
struct TChaveCFe {
    QString chave, serie;
    qint64 numero = 0;
};

// A sale's CF-e key: the 44 digits, model 59; anything else stops the file, naming the order.
TChaveCFe ChaveCFe(const QString& texto, qint64 pedido)
{
    // The length is tested after the other characters are dropped, so a key with the CFe prefix
    // passes. The query admits any text that begins with that prefix, which is why a shortened key
    // can get this far and has to be refused here.
    const QString digitos = SomenteNumeros(texto);
    if (digitos.size() != 44 || digitos.mid(20, 2) != QLatin1String("59"))
        throw Exception(QStringLiteral("Registro C800, campo CHV_CFE (pedido %1): a chave do CF-e \"%2\" não tem 44 "
                                       "dígitos do modelo 59.")
                            .arg(pedido)
                            .arg(texto.trimmed()));
    // Takes the serial as text, to keep its leading zeros, and the number as an integer: 000045
    // becomes 45, so that the first and last of a day can be compared.
    return { digitos, digitos.mid(22, 9), digitos.mid(31, 6).toLongLong() };
}

// An item of a CF-e as the order's row sent it to the device: quantity (four decimals) times the
// unit price (three) cut to the cent, as GerarSAT asks (indRegra T), less its discount plus its
// surcharge. In cents.
struct TItemCFe {
    QString cst, cfop;
    double aliquota;
    // In cents and as the row itself states them, before the sale's own discount and surcharge are
    // shared. They feed the totals of C800, while the value charged comes from venda.
    qint64 produtos, desconto, outros;
    TItemVenda venda;
};

// One summary of CF-e values (C850 and C890 share their fields), in cents.
struct TResumoCFe {
    QString cst, cfop;
    // Whole numbers make the comparison between rates exact: 18% is 1800 and 8.8% is 880.
    qint64 aliquota; // hundredths of a percent
    qint64 operacao = 0, base = 0, icms = 0;
};

// The CF-e's own totals, as the device worked them out.
struct TValoresCFe {
    qint64 produtos = 0, desconto = 0, outros = 0, total = 0, icms = 0;
};

// Adds a CF-e's items to the summaries, each at what it charged (ValoresDosItens: its value with
// its share of the sale's discount and surcharge, vDescSubtot and vAcresSubtot, as the device shares
// them), each item's ICMS its value at its rate rounded to the cent. Goods without an ICMS of their
// own have neither base, rate nor ICMS.
TValoresCFe SomaCFe(const std::vector<TItemCFe>& itens, double descontoVenda, double acrescimoVenda, int decimais,
    std::vector<TResumoCFe>& resumos)
{
    // The summaries passed in are added to and not replaced. Profile 0 hands over an empty list
    // for each CF-e, while the daily registers hand over the same list for all the CF-e of a
    // device's day. The totals returned are those of this one CF-e.
    TValoresCFe t;
    std::vector<TItemVenda> venda;
    venda.reserve(itens.size());
    for (const TItemCFe& it : itens)
        venda.push_back(it.venda);
    const std::vector<TValoresItem> valores = ValoresDosItens(venda, descontoVenda, acrescimoVenda, decimais);
    for (size_t k = 0; k < itens.size(); ++k) {
        const TItemCFe& it = itens[k];
        const qint64 valor = valores[k].Bruto - valores[k].Desconto + valores[k].Acrescimo;
        const bool semBase = CSTSemBaseICMS(it.cst);
        const qint64 aliquota = semBase ? 0 : std::llround(it.aliquota * 100.0);
        // The 5000 rounds half a cent up before the whole division. 1050 cents at 1800 make
        // 1890000, and with 5000 added and divided by 10000 this gives 189 cents. 1025 cents make
        // 184.5, which becomes 185.
        const qint64 icms = aliquota > 0 && valor > 0 ? (valor * aliquota + 5000) / 10000 : 0;
        // Compares with the rate worked out above and not with the item's stored one. Exempt items
        // that carry different stored rates therefore fall into one summary at rate zero.
        auto r = std::find_if(resumos.begin(), resumos.end(),
            [&](const TResumoCFe& x) { return x.cst == it.cst && x.cfop == it.cfop && x.aliquota == aliquota; });
        if (r == resumos.end())
            r = resumos.insert(resumos.end(), { it.cst, it.cfop, aliquota });
        r->operacao += valor;
        // Without a rate the value counts as an operation but not as base, so the printed base
        // stays in keeping with the ICMS.
        r->base += aliquota > 0 ? valor : 0;
        r->icms += icms;
        t.produtos += it.produtos;
        t.desconto += it.desconto;
        t.outros += it.outros;
        t.total += valor;
        t.icms += icms;
    }
    return t;
}

void EscreveResumoCFe(TFscSPEDFiscal& w, const char* reg, const TResumoCFe& r)
{
    w.Novo(reg)
        .SetTexto("CST_ICMS", r.cst)
        .SetTexto("CFOP", r.cfop)
        .SetValor("ALIQ_ICMS", double(r.aliquota) / 100.0)
        .SetValor("VL_OPR", double(r.operacao) / 100.0)
        .SetValor("VL_BC_ICMS", double(r.base) / 100.0)
        .SetValor("VL_ICMS", double(r.icms) / 100.0);
}

} // namespace

// Reads the period's CF-e into memory, then writes them in one of two ways: one by one for profile
// 0 (C800 with C850), or summed by device and day for the others (C860 with C890). Both ways work
// out the ICMS by item in SomaCFe, so the month's debits do not depend on the profile.
void TSPED_EFD::CuponsSAT(int empresa, TDateTime Datai, TDateTime Dataf, int pPerfil)
{
    TFscSPEDFiscal& w = *Escritor();
    const int decimais = DmPelgrum && DmPelgrum->PAFECF ? DmPelgrum->PAFECF->gDecimais : 2;
    // The cancelled CF-e come too: profile A lists them, and a device's day counts their numbers.
    auto q = Consulta({ QStringLiteral("select p.id,p.data_entrega,p.chave_nfe,p.cancelado,p.cnpjcpf,"),
        QStringLiteral("p.desconto,p.acrescimo,i.id as item_id,i.quantidade,i.valor,"),
        QStringLiteral("i.desconto as item_desconto,i.acrescimo as item_acrescimo,i.cst,i.cfop,i.aliq_icms,")
            + ColunasItemVenda(),
        QStringLiteral("from pedido p"),
        QStringLiteral("left outer join pedido_itens i on i.idpedido = p.id and i.cancelado = 'N'"),
        QStringLiteral("where p.data_entrega >= :pDatai and p.data_entrega < :pDataLimite"),
        QStringLiteral("and p.idempresa = :pEmpresa"), SqlPedidosCFe(),
        QStringLiteral("order by p.data_entrega,p.id,i.id") });
    ParamsPeriodo(*q, Datai, Dataf, empresa);
    q->Open();
    if (q->Eof())
        return;

    struct TCFe {
        qint64 id;
        TDateTime data;
        TChaveCFe chave;
        bool cancelado;
        QString doc;
        double desconto, acrescimo;
        std::vector<TItemCFe> itens;
    };
    std::vector<TCFe> cfes;
    {
        TSQLQuery& c = *q;
        rotinas_sped::TCamposLidos f(c);
        const TLeitorItemVenda itemVenda(c);
        for (; !c.Eof(); c.Next()) {
            const qint64 id = f("id")->AsInteger();
            // The query is sorted by date and order, so the rows of one CF-e follow each other and
            // a new id means a new CF-e. The key is checked at that moment, which stops the file
            // before any register of the CF-e is written.
            if (cfes.empty() || cfes.back().id != id)
                cfes.push_back({ id, f("data_entrega")->AsDateTime(), ChaveCFe(f.Texto("chave_nfe"), id),
                    f.Texto("cancelado").trimmed().toUpper() == QLatin1String("S"), f.Texto("cnpjcpf"),
                    f.Valor("desconto"), f.Valor("acrescimo"), {} });
            if (!f("item_id")->IsNull()) {
                // Quantity is held in ten-thousandths and price in thousandths, so their product
                // must be divided by 100000 to give cents. 1.5 times 3.333 is 15000 times 3333, or
                // 49995000, which gives 499: the rest is cut and not rounded. The wide integer
                // keeps a large quantity times a large price from overflowing.
                const qint64 quantidade = std::llround(f.Valor("quantidade") * 10000.0);
                const qint64 preco = std::llround(f.Valor("valor") * 1000.0);
                cfes.back().itens.push_back({ f.Texto("cst"), SomenteNumeros(f.Texto("cfop")), f.Valor("aliq_icms"),
                    qint64((__int128(quantidade) * preco) / 100000), EmCentavos(f.Valor("item_desconto")),
                    EmCentavos(f.Valor("item_acrescimo")), itemVenda() });
            }
            Pulsa();
        }
    }
    q->Close();

    if (pPerfil == 0) {
        Mensagem(QStringLiteral("Registros do CF-e SAT"));
        for (const TCFe& cfe : cfes) {
            TRegistroSPED& c800 = w.Novo("C800");
            // These key fields are all that a cancelled CF-e reports. The remaining ones are added
            // to the same register once the items have been summed, before the C850 lines begin.
            c800.SetTexto("COD_MOD", QStringLiteral("59"))
                .SetTexto("COD_SIT", QLatin1String(cfe.cancelado ? "02" : "00"))
                .SetInteiro("NUM_CFE", cfe.chave.numero)
                .SetTexto("NR_SAT", cfe.chave.serie)
                .SetTexto("CHV_CFE", cfe.chave.chave);
            if (cfe.cancelado)
                continue;
            std::vector<TResumoCFe> resumos;
            const TValoresCFe t = SomaCFe(cfe.itens, cfe.desconto, cfe.acrescimo, decimais, resumos);
            // The charged value includes the shares of the sale's own discount and surcharge,
            // whereas goods, discount and surcharge are those stated on the items.
            c800.SetData("DT_DOC", cfe.data)
                .SetValor("VL_CFE", double(t.total) / 100.0)
                .SetTexto("CNPJ_CPF", DocumentoAdquirente(cfe.doc))
                .SetValor("VL_DESC", double(t.desconto) / 100.0)
                .SetValor("VL_MERC", double(t.produtos) / 100.0)
                .SetValor("VL_OUT_DA", double(t.outros) / 100.0)
                .SetValor("VL_ICMS", double(t.icms) / 100.0);
            for (const TResumoCFe& r : resumos) {
                EscreveResumoCFe(w, "C850", r);
                sDebitos += double(r.icms) / 100.0;
            }
        }
        return;
    }

    // Profiles B and C: each device's day, its first and last CF-e (cancelled ones too) and the
    // sums of the CF-e that stand.
    struct TDiaSAT {
        qint64 dia;
        QString serie;
        qint64 primeiro, ultimo;
        // Collects the sums of all the valid CF-e of that device on that day, added by one call of
        // SomaCFe after another.
        std::vector<TResumoCFe> resumos;
    };
    std::vector<TDiaSAT> dias;
    for (const TCFe& cfe : cfes) {
        // Dropping the time of day makes the sales of 09:10 and 21:45 fall into the same entry.
        const qint64 dia = qint64(cfe.data.Value());
        auto d = std::find_if(
            dias.begin(), dias.end(), [&](const TDiaSAT& x) { return x.dia == dia && x.serie == cfe.chave.serie; });
        // The first CF-e of a device's day sets both ends of the range, and the next two lines
        // widen it. CF-e 12, 15 and 11 end up as first 11 and last 15.
        if (d == dias.end())
            d = dias.insert(dias.end(), { dia, cfe.chave.serie, cfe.chave.numero, cfe.chave.numero, {} });
        d->primeiro = std::min(d->primeiro, cfe.chave.numero);
        d->ultimo = std::max(d->ultimo, cfe.chave.numero);
        // A cancelled CF-e has already widened the range of numbers by now, but it brings no
        // values. A day with cancelled ones only therefore gives a C860 with no C890.
        if (!cfe.cancelado)
            SomaCFe(cfe.itens, cfe.desconto, cfe.acrescimo, decimais, d->resumos);
    }
    // Entries were made in the order in which orders were read, where devices may alternate.
    // Sorting by day and then serial gives the registers a fixed order.
    std::stable_sort(dias.begin(), dias.end(),
        [](const TDiaSAT& a, const TDiaSAT& b) { return a.dia != b.dia ? a.dia < b.dia : a.serie < b.serie; });
    for (const TDiaSAT& d : dias) {
        w.Novo("C860")
            .SetTexto("COD_MOD", QStringLiteral("59"))
            .SetTexto("NR_SAT", d.serie)
            .SetData("DT_DOC", TDateTime(double(d.dia)))
            .SetInteiro("DOC_INI", d.primeiro)
            .SetInteiro("DOC_FIM", d.ultimo);
        for (const TResumoCFe& r : d.resumos) {
            EscreveResumoCFe(w, "C890", r);
            sDebitos += double(r.icms) / 100.0;
        }
    }
}

// ---- Block 1

void TSPED_EFD::DadosBloco_1(TDateTime pDatai, TDateTime pDataf)
{
    // Writes the fuel registers: the daily movement by product, tank and nozzle (1300, 1310,
    // 1320), then the pumps with their seals and nozzles (1350, 1360, 1370). The company is the
    // global gIDEmpresa, since this method gets no company code from its caller.
    TFscSPEDFiscal& w = *Escritor();
    w.Novo("1001");
    // The procedure receives the last day itself, not the day after it as the period's other
    // queries do.
    auto qMov = Consulta({ QStringLiteral("select * from retorna_mov_combustivel(:pDatai,:pDataf,:pEmpresa)") });
    qMov->ParamByName(QStringLiteral("pDatai"))->SetAsDate(pDatai);
    qMov->ParamByName(QStringLiteral("pDataf"))->SetAsDate(pDataf);
    qMov->ParamByName(QStringLiteral("pEmpresa"))->SetAsInteger(gIDEmpresa);
    qMov->Open();
    // Taken from the first row without moving off it, so the loop below still starts at the first
    // movement. The answer is needed early because the 1010 register comes before the fuel
    // registers.
    const bool combustivel = !qMov->Eof();
    // The obligations register exists from layout code 006.
    if (w.COD_VER() >= 5) {
        TRegistroSPED& r1010 = w.Novo("1010");
        // The indicators are all answered with N, except that IND_COMB turns to S when there is
        // fuel movement. The names are compared with strcmp, as comparing the pointers would not
        // compare the texts.
        for (const char* campo :
            { "IND_EXP", "IND_CCRF", "IND_COMB", "IND_USINA", "IND_VA", "IND_EE", "IND_CART", "IND_FORM", "IND_AER" })
            r1010.SetTexto(campo, QLatin1String(combustivel && std::strcmp(campo, "IND_COMB") == 0 ? "S" : "N"));
    }
    // Without movement the pumps are left out too, so the block ends with its opening and, where
    // the layout has it, the 1010.
    if (!combustivel)
        return;

    // Each pair holds the register's field and the column that feeds it. Product and tank share
    // the table, so both procedures must return all of these columns, and registers 1300 and 1310
    // must both accept all of these fields.
    static const char* const kVolumes[][2]
        = { { "ESTQ_ABERT", "EST_ABERTURA" }, { "VOL_ENTR", "VOL_ENTRADA" }, { "VOL_DISP", "VOL_DISPONIVEL" },
              { "VOL_SAIDAS", "VOL_SAIDA" }, { "ESTQ_ESCR", "EST_ESCRITURAL" }, { "VAL_AJ_PERDA", "VAL_AJUSTE_PERDA" },
              { "VAL_AJ_GANHO", "VAL_AJUSTE_GANHO" }, { "FECH_FISICO", "FECH_FISICO" } };
    auto volumes = [](TRegistroSPED& r, TSQLQuery& q) {
        for (const auto& v : kVolumes)
            r.SetValor(v[0], ValorQry(q, v[1]));
    };
    auto qTanques
        = Consulta({ QStringLiteral("select * from retorna_mov_combustivel_tq(:pData,:pIDProduto,:pEmpresa)") });
    auto qBicos = Consulta({ QStringLiteral("select * from retorna_mov_combustivel_bc(:pIDTanque,:pData)") });
    Mensagem(QStringLiteral("Registros de combustíveis"));
    // Three nested levels: a product's day, the tanks that held it, and the nozzles of each tank.
    // Each inner query is closed and bound again with the outer row's day and id, and its
    // registers directly follow their parent's.
    for (; !qMov->Eof(); qMov->Next()) {
        TSQLQuery& m = *qMov;
        const TDateTime dia = m.FieldByName(QStringLiteral("DATA_EMISSAO"))->AsDateTime();
        const int produto = m.FieldByName(QStringLiteral("ID_PRODUTO"))->AsInteger();
        TRegistroSPED& r1300 = w.Novo("1300").SetTexto("COD_ITEM", QString::number(produto)).SetData("DT_FECH", dia);
        volumes(r1300, m);
        qTanques->Close();
        qTanques->ParamByName(QStringLiteral("pData"))->SetAsDate(dia);
        qTanques->ParamByName(QStringLiteral("pIDProduto"))->SetAsInteger(produto);
        qTanques->ParamByName(QStringLiteral("pEmpresa"))->SetAsInteger(gIDEmpresa);
        qTanques->Open();
        for (; !qTanques->Eof(); qTanques->Next()) {
            TSQLQuery& t = *qTanques;
            TRegistroSPED& r1310 = w.Novo("1310").SetTexto("NUM_TANQUE", TextoQry(t, "NUM_TANQUE").trimmed());
            volumes(r1310, t);
            qBicos->Close();
            qBicos->ParamByName(QStringLiteral("pIDTanque"))
                ->SetAsInteger(t.FieldByName(QStringLiteral("ID_TANQUE"))->AsInteger());
            qBicos->ParamByName(QStringLiteral("pData"))->SetAsDate(dia);
            qBicos->Open();
            for (; !qBicos->Eof(); qBicos->Next()) {
                TSQLQuery& b = *qBicos;
                TRegistroSPED& r1320 = w.Novo("1320");
                // The columns of this procedure bear the same names as the register's fields, so
                // one name serves for both. A renamed column would have to be paired up as in the
                // table above.
                for (const char* campo : { "NUM_BICO", "NR_INTERV", "MOT_INTERV", "NOM_INTERV" })
                    r1320.SetTexto(campo, TextoQry(b, campo).trimmed());
                r1320.SetTexto("CNPJ_INTERV", SomenteNumeros(TextoQry(b, "CNPJ_INTERV")))
                    .SetTexto("CPF_INTERV", SomenteNumeros(TextoQry(b, "CPF_INTERV")));
                for (const char* campo : { "VAL_FECHA", "VAL_ABERT", "VOL_AFERI", "VOL_VENDAS" })
                    r1320.SetValor(campo, ValorQry(b, campo));
            }
            qBicos->Close();
        }
        qTanques->Close();
        Pulsa();
    }
    qMov->Close();

    // Only pumps that sold fuel in the period are listed, going by items neither cancelled
    // themselves nor in a cancelled order, of orders that were confirmed. The distinct is needed
    // because a pump appears on each sale it made.
    auto qBombas = Consulta({ QStringLiteral("select distinct b.id,b.serie,b.fabricante,b.modelo,"),
        QStringLiteral("b.tipo_medicao from pedido p"),
        QStringLiteral("inner join pedido_itens i on p.id = i.idpedido"),
        QStringLiteral("inner join produtos pr on i.idproduto = pr.id"),
        QStringLiteral("inner join bombas_abastec b on i.id_bomba = b.id"),
        QStringLiteral("where p.data_entrega >= :pDatai and p.data_entrega < :pDataLimite"),
        QStringLiteral("and p.idempresa = :pEmpresa"), QStringLiteral("and p.cancelado = 'N'"),
        QStringLiteral("and p.confirmada = 'S'"), QStringLiteral("and i.cancelado = 'N'"),
        QStringLiteral("and pr.combustivel = 'S'"), QStringLiteral("order by b.id") });
    auto qLacres = Consulta({ QStringLiteral("select b.num_lacre,b.data_aplic from bombas_lacres b"),
        QStringLiteral("where b.id_bomba = :pIDBomba"), QStringLiteral("order by b.id") });
    auto qBicosBomba = Consulta({ QStringLiteral("select b.bico_concentrador,t.id_produto,t.tanque_numero"),
        QStringLiteral("from bicos_abastec b"), QStringLiteral("inner join tanques_abastec t on t.id = b.id_tanque"),
        QStringLiteral("where b.id_bomba = :pIDBomba"), QStringLiteral("order by b.id") });
    ParamsPeriodo(*qBombas, pDatai, pDataf, gIDEmpresa);
    qBombas->Open();
    for (; !qBombas->Eof(); qBombas->Next()) {
        TSQLQuery& b = *qBombas;
        const int bomba = b.FieldByName(QStringLiteral("id"))->AsInteger();
        const TField* tipo = b.FieldByName(QStringLiteral("tipo_medicao"));
        // A null measuring type becomes -1 so that it is not mistaken for 0, which is a valid
        // type. Values other than 0 and 1 leave the field empty.
        const int medicao = tipo->IsNull() ? -1 : tipo->AsInteger();
        w.Novo("1350")
            .SetTexto("SERIE", TextoQry(b, "serie").trimmed())
            .SetTexto("FABRICANTE", TextoQry(b, "fabricante").trimmed())
            .SetTexto("MODELO", TextoQry(b, "modelo").trimmed())
            .SetTexto("TIPO_MEDICAO", medicao == 0 || medicao == 1 ? QString::number(medicao) : QString());
        qLacres->Close();
        qLacres->ParamByName(QStringLiteral("pIDBomba"))->SetAsInteger(bomba);
        qLacres->Open();
        // The seals of a pump go out before its nozzles, so the lines under each 1350 keep the
        // order 1360 and then 1370.
        for (; !qLacres->Eof(); qLacres->Next())
            w.Novo("1360")
                .SetTexto("NUM_LACRE", TextoQry(*qLacres, "num_lacre").trimmed())
                .SetData("DT_APLICACAO", qLacres->FieldByName(QStringLiteral("data_aplic"))->AsDateTime());
        qLacres->Close();
        qBicosBomba->Close();
        qBicosBomba->ParamByName(QStringLiteral("pIDBomba"))->SetAsInteger(bomba);
        qBicosBomba->Open();
        // Joined to the tanks, as a nozzle's product and tank number are kept there and not on the
        // nozzle. A nozzle without a tank is therefore not listed.
        for (; !qBicosBomba->Eof(); qBicosBomba->Next())
            w.Novo("1370")
                .SetTexto("NUM_BICO", TextoQry(*qBicosBomba, "bico_concentrador").trimmed())
                .SetTexto("COD_ITEM", TextoQry(*qBicosBomba, "id_produto").trimmed())
                .SetTexto("NUM_TANQUE", TextoQry(*qBicosBomba, "tanque_numero").trimmed());
        qBicosBomba->Close();
    }
}
