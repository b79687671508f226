#pragma once
// TSPED_PC: the EFD-Contribuições (PIS/COFINS) builder. Its block methods read the database and
// fill the registers of the writer (DmFsc's FscSPEDPisCofins1, or the one a caller hands over);
// the writer renders and writes them. Block 0 comes first, then A, C, D, F, M and 1; the caller
// saves the file (SaveFileTXT) and then the closing step writes block 9.
//
// Periods are whole days: a document of the last day counts whatever its time.

#include "fiscal/paf/uRotinasSPED.h"
#include "platform/sys/DateTime.h"

#include <QString>
#include <memory>
#include <vector>

class TClientDataSet;
class TDmSPED;
class TFscSPEDPisCofins;

class TSPED_PC : public rotinas_sped::TAvisosSPED {
public:
    TSPED_PC(); // CrieInstancia
    ~TSPED_PC(); // DestruaInstancia
    TSPED_PC(const TSPED_PC&) = delete;
    TSPED_PC& operator=(const TSPED_PC&) = delete;

    std::unique_ptr<TClientDataSet> CdsConsolidacao; // block C to the closing step
    bool sNotasEntrada = false;
    // The shop's account of its sales revenue: COD_CTA of every revenue register.
    QString sContaReceita;
    // The account of its purchases of goods: COD_CTA of the purchases' registers (C170, C191, C195).
    QString sContaCompras;

    // The writer the blocks fill; DmFsc's FscSPEDPisCofins1 unless one was set.
    TFscSPEDPisCofins* Escritor() const;
    void SetEscritor(TFscSPEDPisCofins* escritor) { FEscritor = escritor; }

    // Opening, accountant, tax regime and, per company row, the establishment with its
    // participants, units and items. pIndicadorPC is IND_ATIV (2, commerce, for a code outside the
    // table); 0110 writes IND_APRO_CRED only for the non-cumulative incidences and IND_REG_CUM only
    // for the cumulative one.
    void DadosBlocoPC_0(TClientDataSet& CdsEmpresa, TClientDataSet& CdsContabil, TDateTime Datai, TDateTime Dataf,
        int pCOD_VERPC, int pSitEspecial, int pIndicadorPC, int pCOD_FIN, const QString& pNumeroRecAnterior,
        const QString& CodEmp, int pIncidencia, int pAproCred, int pContrApur, int pEscrApur);
    // Receipts per CST and CFOP of the company gIDEmpresa (1900), unless the regime is detailed.
    void DadosBlocoPC_1(TDateTime pDatai, TDateTime pDataf, int pEscrApur);
    // Services: per company row with pre-sale service orders, A010 with its documents (A100) and
    // their items (A170); only A001 when no company has one in the period.
    void DadosBlocoPC_A(TClientDataSet& CdsEmpresa, TDateTime pDatai, TDateTime pDataf, int CodEmp);
    // Goods documents (detailed regime only): per company row C010, the purchase notes (purchases
    // on) and the NFC-e sales as C100 with their C175 lines, then the consolidations per product of
    // the NF-e sales (C180, C181, C185), which stand for their C100 (before September 2014 the NFC-e
    // too, under model 55), and of purchases (C190, C191, C195), the fiscal-printer sales and manual
    // consumer notes (C490, C491, C495; before May 2015 the CF-e SAT too, under model 59), and from
    // May 2015 the CF-e SAT per device and day (C860, C870; C880 for items taxed per unit). Every
    // sale's line at the value charged (ItensVendidos), its base that value and its contribution the
    // base at the rate. VerificaSTIPI takes ST and IPI only from notes whose items carry them.
    void DadosBlocoPC_C(
        TClientDataSet& CdsEmpresa, TDateTime pDatai, TDateTime pDataf, int CodEmp, int pEscrApur, bool VerificaSTIPI);
    // Transport documents and the assessment: the blocks without data.
    void DadosBlocoPC_D();
    void DadosBlocoPC_M();
    // Other operations: per company row F010 with the receipts by CST and model of the cash regime
    // (F500 and F525, pEscrApur 0) or of the consolidated accrual regime (F550, pEscrApur 1), each at
    // the value charged, its contribution the base at the rate; those taxed per unit of measure in
    // F510 or F560, the quantity at the rate per unit. Only F001 in the detailed regime (2).
    void DadosBlocoPC_F(TClientDataSet& CdsEmpresa, TDateTime pDatai, TDateTime pDataf, int CodEmp, int pEscrApur);
    // Block 9 after the caller's SaveFileTXT; frees the consolidation dataset.
    void DadosBlocoPC_9();

    // SQL over the order alias p: the model under which the order is revenue ('02' a manual consumer
    // note, '2D' a fiscal-printer coupon, '59' a CF-e SAT, '55' or '65' an authorised note), null when
    // it is none.
    static QString SqlModeloVenda();

    // A sale the file declares (or a cancelled CF-e), read once for its items.
    struct TVendaLida {
        qint64 pedido = 0;
        TDateTime data = 0;
        QString modelo, numero, cliente; // numero: a coupon's COO, a CF-e's number, a note's number
        QString serieSAT; // a CF-e's device serial (NR_SAT), from its key
        int numeroCFe = 0;
        bool cancelado = false; // a cancelled CF-e: numbered, no revenue
        bool documentoComValor = true; // the order's total is above zero
    };
    // One item of such a sale, at the value the customer was charged: the item's stored total in
    // cents with its share of the sale's discount and surcharge (RateiaValor over the sale's items,
    // in their order). Codes as the file prints them (CST 01 to 09, 49, 99; CFOP four digits or
    // empty), shared between items.
    struct TItemVenda {
        const TVendaLida* v = nullptr;
        qint64 item = 0, produto = 0;
        bool semProduto = false;
        bool semCstPis = false, semCstCofins = false; // no exit's code stored: printed 49
        QString cfop, cstPis, cstCofins;
        double valor = 0, aliqPis = 0, aliqCofins = 0;
        double quantidade = 0;
    };
    // The sold items of the company's sales of the period, by sale and item, the items of the CF-e
    // cancelled in the period among them (v->cancelado). Read once per block: valid until the block
    // method that asked ends.
    const std::vector<TItemVenda>& ItensVendidos(int empresa, TDateTime Datai, TDateTime Dataf);
    // The products sold in the period with no PIS/COFINS code of an exit on their item (written as
    // 49, no contribution due), for the operator: how many, the first by name and the revenue of
    // their items; empty when there is none.
    QString ProdutosSemCST(int empresa, TDateTime Datai, TDateTime Dataf);
    // The text a company exempt from the accounting book (ECD) may write for the account.
    static QString DispensaECD();
    // The first month of C175 (NFC-e) and of C860 (CF-e SAT): before them an NFC-e is consolidated in
    // C180 under model 55, and a CF-e in C490 under model 59.
    static TDateTime InicioC175();
    static TDateTime InicioC860();
    // The orders of the period that hold a note the authority has not authorised (rejected, sent
    // without answer, issued offline and not yet sent), one per line for the operator; empty when
    // none. The file declares none of them.
    QString NotasNaoAutorizadas(int empresa, TDateTime Datai, TDateTime Dataf);

    // A PIS or COFINS situation column as the file takes it: 0 or empty count as Padrao; the
    // layout's codes as two digits, any other number empty. A text that is not a number raises.
    static QString CodigoCST(const QString& coluna, int Padrao);
    // Whether a sold item's line is taxed per unit of measure (CST 03 on PIS or COFINS): the
    // consolidations by quantity (C880, F510, F560) take it, never those by value (C870, F500, F550).
    static bool PorUnidade(const QString& cstPis, const QString& cstCofins);
    // The code of an exit without a PIS/COFINS situation on its item: "other exit operations".
    static constexpr int kCSTSaidaSemCodigo = 49;
    // A sale's situation as the exit registers take it (01 to 09, 49, 99): any other stored code, an
    // entry's or none, is an exit's "other operations" (49).
    static QString CodigoCSTSaida(const QString& coluna);
    // 0000 IND_ATIV: the table's codes (0 to 4, 9); a shop is commerce (2).
    static bool AtividadePublicada(int codigo);
    static constexpr int kAtividadeComercio = 2;

private:
    // Whether pre-sale service orders exist in the period (of the company, or of any when 0).
    bool ExisteServicoDAV(int pEmpresa, TDateTime pDatai, TDateTime pDataf);
    void CriaCdsConsolidacao();
    // Sums one item's charged value into CdsConsolidacao under its CST, CFOP (digits) and rate: the
    // line's base is its value, its contribution the base at the rate.
    void Consolida(const QString& cst, const QString& cfop, double aliq, double valor);
    // The CF-e SAT sales from May 2015: per device and day (C860) their items' lines (C870, C880),
    // the cancelled ones in the day's numbers only.
    void SaidasCFe(int empresa, TDateTime Datai, TDateTime Dataf);
    void Documentos(bool compras, int empresa, TDateTime Datai, TDateTime Dataf, bool VerificaSTIPI);
    void Consolidacoes(int empresa, TDateTime Datai, TDateTime Dataf);

    TFscSPEDPisCofins* FEscritor = nullptr;
    // ItensVendidos' last read and its key (company, first and last day).
    struct TLeituraVendas;
    std::unique_ptr<TLeituraVendas> FVendas;
    void LiberaVendas();
};

// The month's EFD-Contribuições file Pasta/Arquivo of the company gIDEmpresa with the settings Dm
// keeps (LeIni): the company and its accountant are read here, then blocks 0, A, C, D, F, M and
// 1, the saving and block 9, all reading one snapshot of the database, in the layout that serves
// the period (a period no layout serves raises before anything is read). The programming
// interface of the file: no window offers it.
// Refused before anything is written: a consolidated regime (ESCRITURAAPUR 0 or 1) under an
// incidence that is not the cumulative one (INCIDENCIA), a period from November 2017 without the
// revenue account (CONTARECEITA) unless in the cash regime, with the purchases on (sNotasEntrada)
// under a non-cumulative incidence a period from November 2017 without the purchases' account
// (CONTACOMPRAS), and an activity (INDICADORPC) outside the layout's table. When the month holds
// notes the authority has not authorised, or products sold without a PIS/COFINS code, the operator
// is shown them and asked whether to write the file so; no, and nothing is written (EAbort). Block
// 0 lists the revenue and purchases' accounts in 0500.
// The period is a whole month, or a part of one the header's special situation (IND_SIT_ESP, the
// setting SITESPECIAL) allows, else it is refused before anything is written (SituacaoEspecialRecusada).
// InicioOuFimDeAtividade, the caller's word that the activity starts or ends in the month, is kept
// for the callers: the header's declaration alone decides.
void GeraArquivoPisCofins(TDmSPED& Dm, TDateTime Datai, TDateTime Dataf, const QString& Pasta, const QString& Arquivo,
    bool InicioOuFimDeAtividade = false);
// Why the header's special situation (TDmSPED::sSitEspecial) does not fit the period of one month, or
// an empty text when it does. The guide's 0000: DT_INI is the month's first day except for an opening
// (0), DT_FIN its last day except for a split, merger, incorporation or closure (1 to 4); with none
// declared, the whole month. The text names the setting and what the period needs.
QString SituacaoEspecialRecusada(int SitEspecial, TDateTime Datai, TDateTime Dataf);
// The same with the company (its ID among the fields) and the accountant given by the caller.
void GeraArquivoPisCofins(TDmSPED& Dm, TClientDataSet& CdsEmpresa, TClientDataSet& CdsContabil, TDateTime Datai,
    TDateTime Dataf, const QString& Pasta, const QString& Arquivo, bool InicioOuFimDeAtividade = false);
