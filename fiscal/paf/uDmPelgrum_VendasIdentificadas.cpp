// The Menu Fiscal outputs of the main data module besides the register file: the identified-sales
// file of a month, the composite-product file and the parameter report.

#include "core/uDmFsc.h"
#include "core/uDmPelgrum.h"
#include "core/uFuncoesPAFECF.h"
#include "core/uLibrary.h"
#include "fiscal/paf/LinhaFixa.h"
#include "fiscal/paf/RegistrosPAFLeitura.h"
#include "platform/comp/FscAAC.h"
#include "platform/db/SQLQuery.h"
#include "platform/sys/Clock.h"
#include "platform/sys/CodePage.h"
#include "platform/sys/DateTime.h"
#include "platform/sys/Digits.h"
#include "platform/sys/Format.h"
#include "platform/ui/Dialogs.h"

#include <map>
#include <utility>

// Turns the month into its first and last day and writes Z1 to Z9 in order. True is returned only
// after Conclui; a platform exception is shown to the user and becomes false.
bool TDmPelgrum::VendasIdentificadas(const QString& fNomeArquivo, const QString& CNPJCPF, int Mes, int Ano)
{
    try {
        const TDateTime datai = EncodeDate(Ano, Mes, 1);
        // For month 2 of 2024 the pair is 1 and 29 February. The time is dropped because
        // CriaRegistroZ4 adds a whole day to reach its upper limit.
        const TDateTime dataf = DateOf(UltimoDiaMes(datai));
        TArquivoFixo arquivo(fNomeArquivo);
        sArquivo = &arquivo;
        // Clears the shared pointer on success and on exception alike, before the local file it
        // points to is destroyed.
        struct Solta {
            TArquivoFixo*& a;
            ~Solta() { a = nullptr; }
        } solta { sArquivo };
        CriaRegistroZ1();
        CriaRegistroZ2();
        CriaRegistroZ3();
        // Filled by reference in CriaRegistroZ4 and reported by CriaRegistroZ9, so those two calls
        // cannot change places. It counts Z4 lines only.
        int total = 0;
        CriaRegistroZ4(total, datai, dataf, CNPJCPF);
        CriaRegistroZ9(total);
        arquivo.Conclui();
        return true;
    } catch (const Exception& e) {
        ShowMessage(e.Message());
        return false;
    }
}

// Describes the shop. It loads the company itself and so doesn't rely on what the caller left
// open.
void TDmPelgrum::CriaRegistroZ1()
{
    Dados_Empresa(gIDEmpresa);
    EscreveLinha(TLinhaFixa(QStringLiteral("Z1"))
                     .N(CdsEmpresaCNPJ_CPF->AsString(), 14, "CNPJ")
                     .X(CdsEmpresaINSCRICAO_RG->AsString(), 14)
                     .X(CdsEmpresaINSC_MUNIC->AsString(), 14)
                     .X(CdsEmpresaRAZAO_SOCIAL->AsString(), 50));
}

// Unlike Z1, this takes its identification from the technical data, not from the shop's company
// row; Z9 repeats the same CNPJ and state registration.
void TDmPelgrum::CriaRegistroZ2()
{
    Dados_DadosTecnicos();
    EscreveLinha(TLinhaFixa(QStringLiteral("Z2"))
                     .N(CdsDadosTecnicosCNPJ->AsString(), 14, "CNPJ")
                     .N(CdsDadosTecnicosINSCEST->AsString(), 14, "inscrição estadual")
                     .N(CdsDadosTecnicosINSCMUN->AsString(), 14, "inscrição municipal")
                     .X(CdsDadosTecnicosEMPRESA->AsString(), 50));
}

// Loads the technical data again, which keeps each Z record independent of the one written before
// it.
void TDmPelgrum::CriaRegistroZ3()
{
    Dados_DadosTecnicos();
    EscreveLinha(TLinhaFixa(QStringLiteral("Z3"))
                     .X(CdsDadosTecnicosNR_LAUDO_TECNICO->AsString(), 10)
                     .X(CdsDadosTecnicosDENOMINACAO->AsString(), 50)
                     .X(CdsDadosTecnicosVERSAO->AsString(), 10));
}

// Reads the sales of the period row by row, sums them per customer in memory and then writes one
// line per sum. The grouping is done here and not in SQL because the key is the digits of the
// document. TotalReg is only increased, so the caller must start it at zero.
void TDmPelgrum::CriaRegistroZ4(int& TotalReg, TDateTime pDatai, TDateTime pDataf, const QString& pCNPJCPF)
{
    // The sale keeps the document as typed: customers are compared and summed by its digits, so
    // "123.456.789-09" and "12345678909" are one customer. The null and the empty document keep a
    // line each, and the placeholder CPF of unidentified customers one of its own.
    // Whether the document is null is asked of the database: the data layer reads an empty text
    // as null.
    auto qry = Consulta({ QStringLiteral("select x.cnpjcpf, x.valor_total,"),
        QStringLiteral("case when x.cnpjcpf is null then 1 else 0 end as sem_documento from pedido x"),
        QStringLiteral("where x.data_entrega >= :pDatai"), QStringLiteral("and x.data_entrega < :pDiaSeguinte"),
        QStringLiteral("and x.cancelado = 'N'"), QStringLiteral("and x.coo > 0"),
        QStringLiteral("and x.idempresa = :pEmpresa") });
    qry->ParamByName(QStringLiteral("pDatai"))->SetAsDate(pDatai);
    // The upper limit is excluded: for a period ending on 31 March it is 1 April, which keeps
    // sales stamped late on the last day.
    qry->ParamByName(QStringLiteral("pDiaSeguinte"))->SetAsDate(IncDay(pDataf));
    qry->ParamByName(QStringLiteral("pEmpresa"))->SetAsInteger(gIDEmpresa);
    qry->Open();
    // An empty filter, or one without a single digit, lets every customer through.
    const QString filtro = SomenteDigitosASCII(pCNPJCPF.trimmed());
    // Null and empty documents both reduce to no digits; the flag in the key is what keeps their
    // sums apart.
    std::map<std::pair<bool, QString>, double> totais; // (not null, digits) -> total; null sorts first
    for (; !qry->Eof(); qry->Next()) {
        const bool nulo = registros_paf::Int(qry.get(), "SEM_DOCUMENTO") != 0;
        const QString digitos = SomenteDigitosASCII(registros_paf::Txt(qry.get(), "CNPJCPF"));
        if (!filtro.isEmpty() && digitos != filtro)
            continue;
        // A key seen for the first time starts at zero. Sales of 10.00 under "123.456.789-09" and
        // 5.50 under "12345678909" end as one sum of 15.50.
        totais[{ !nulo, digitos }] += registros_paf::Num(qry.get(), "VALOR_TOTAL");
    }
    // Read once, so that all lines carry the same moment and date and time can't fall on different
    // sides of midnight.
    const TDateTime agora = Now();
    for (const auto& [chave, total] : totais) {
        EscreveLinha(TLinhaFixa(QStringLiteral("Z4"))
                         .N(chave.second, 14, "CPF/CNPJ")
                         .V(total, 14, "total")
                         .Data(pDatai)
                         .Data(pDataf)
                         .Data(agora)
                         .Hora(agora));
        ++TotalReg;
    }
}

void TDmPelgrum::CriaRegistroZ9(int TotalReg)
{
    Dados_DadosTecnicos();
    EscreveLinha(TLinhaFixa(QStringLiteral("Z9"))
                     .N(CdsDadosTecnicosCNPJ->AsString(), 14, "CNPJ")
                     .N(CdsDadosTecnicosINSCEST->AsString(), 14, "inscrição estadual")
                     .N(TotalReg, 6, "total de registros"));
}

// Writes a 001 line for each composite product and below it a 002 line for each component with its
// stock. Failures are handled as in VendasIdentificadas: a message and false.
bool TDmPelgrum::GeraRelatorioEstoqueComposto(const QString& fNomeArquivo)
{
    try {
        // The composition table is joined per component, so the grouping is what reduces a product
        // with five components to a single heading line.
        auto compostos = Consulta({ QStringLiteral("select c.id,p.descricao,p.unidade"),
            QStringLiteral("from produtos p, produto_composto c"), QStringLiteral("where c.id = p.id"),
            QStringLiteral("group by c.id,p.descricao,p.unidade") });
        compostos->Open();
        // The stock of the current company only: another company's rows are not this shop's.
        auto itens = Consulta({ QStringLiteral("select c.id_produto,c.descricao,c.unidade,"),
            QStringLiteral("e.quantidade as estoque,c.quantidade"),
            QStringLiteral("from produto_composto c, estoque e"), QStringLiteral("where c.id_produto = e.idproduto"),
            QStringLiteral("and c.id = :pID"), QStringLiteral("and e.idempresa = :pEmpresa"),
            QStringLiteral("order by c.id_produto") });
        // Created only after the first query has opened, so a failure there is reported before the
        // output file is touched.
        TArquivoFixo arquivo(fNomeArquivo);
        const QString sep = QStringLiteral("|");
        for (; !compostos->Eof(); compostos->Next()) {
            TDataSet* c = compostos.get();
            const qint64 id = registros_paf::Int(c, "ID");
            // Every field is closed by a bar, the last one too: a product 57 named CESTA and sold
            // by UN gives "|001|57|CESTA|UN|".
            arquivo.EscreveBytes(ToAnsi(QStringLiteral("|001|") + QString::number(id) + sep
                + registros_paf::Txt(c, "DESCRICAO") + sep + registros_paf::Txt(c, "UNIDADE") + sep));
            // The result of the previous composite has to be closed before the new id is bound and
            // the query runs again.
            itens->Close();
            itens->ParamByName(QStringLiteral("pID"))->SetAsInteger(int(id));
            itens->ParamByName(QStringLiteral("pEmpresa"))->SetAsInteger(gIDEmpresa);
            itens->Open();
            for (; !itens->Eof(); itens->Next()) {
                TDataSet* i = itens.get();
                // The quantity used in the composition comes before the stock, the reverse of the
                // order in the select; both are shown with three decimals.
                arquivo.EscreveBytes(
                    ToAnsi(QStringLiteral("|---|002|") + QString::number(registros_paf::Int(i, "ID_PRODUTO")) + sep
                        + registros_paf::Txt(i, "DESCRICAO") + sep + registros_paf::Txt(i, "UNIDADE") + sep
                        + FormatFloat(QStringLiteral("0.000"), registros_paf::Num(i, "QUANTIDADE")) + sep
                        + FormatFloat(QStringLiteral("0.000"), registros_paf::Num(i, "ESTOQUE")) + sep));
            }
        }
        arquivo.Conclui();
        return true;
    } catch (const Exception& e) {
        ShowMessage(e.Message());
        return false;
    }
}

// Has two separate ways to print: the printer component's own report when parameters were declared
// to it, or a short management report with the state and its requirement profile.
void TDmPelgrum::Imprime_ParametrosPAFECF()
{
    // The parameters the software house declared, when the printer carries them, stand as they are;
    // an identification declared without them leaves the report to be written here.
    TFscECF* ecf = DmFsc ? DmFsc->FscECF1 : nullptr;
    if (const TFscAAC* aac = TFscAAC::Anexado(ecf); aac && aac->IdentPAF().Parametros) {
        ecf->PafMF_RelParametrosConfiguracao(aac->IdentPAF(), 0);
        // A single reading of the printer's clock is split in two, so the stored date and time
        // belong to the same instant.
        const TDateTime relogio = ecf->DataHora();
        gDataDocECF = DateOf(relogio);
        gHoraDocECF = TimeOf(relogio);
        PAFECF->GravaDadosDocECF(QStringLiteral("RG"), 0);
        return;
    }
    Dados_Empresa(gIDEmpresa);
    const QString uf = CdsEmpresaUF->AsString().trimmed().toUpper();
    // Stays "ND" for any state other than the four below. The state was trimmed and put in
    // capitals above, so "go " still matches GO.
    QString perfil = QStringLiteral("ND");
    if (uf == QLatin1String("GO") || uf == QLatin1String("RJ"))
        perfil = QStringLiteral("W");
    else if (uf == QLatin1String("MS"))
        perfil = QStringLiteral("V");
    else if (uf == QLatin1String("ES"))
        perfil = QStringLiteral("Y");
    // When the report can't be opened, nothing is printed and there is nothing to close.
    if (!PAFECF->Abre_RelatorioGerencial(PAFECF->gIndiceParametro))
        return;
    PAFECF->ImprimeRelatorioGerencial(QStringLiteral("UF: ") + CdsEmpresaUF->AsString());
    PAFECF->ImprimeRelatorioGerencial(QStringLiteral("PERFIL DE REQUISITO CONFIGURADO: ") + perfil);
    PAFECF->FechaRelatorioGerencial(0);
}
