#pragma once
// TSPED_EFD: the EFD ICMS/IPI builder. Its block methods read the database and fill the registers
// of the writer (DmFsc's FscSPEDFiscal1, or the one a caller hands over); the writer renders
// and writes them. Block 0 comes first, C before E, 0 before G and H; the caller saves the file
// (SaveFileTXT) and then has block 9 written.

#include "fiscal/paf/uRotinasSPED.h"
#include "platform/sys/DateTime.h"

#include <QHash>
#include <QString>
#include <memory>
#include <vector>

class TClientDataSet;
class TFscSPEDFiscal;
class TSQLQuery;

class TSPED_EFD : public rotinas_sped::TAvisosSPED {
public:
    TSPED_EFD(); // CrieInstancia: every field zero, false or empty
    ~TSPED_EFD(); // DestruaInstancia
    TSPED_EFD(const TSPED_EFD&) = delete;
    TSPED_EFD& operator=(const TSPED_EFD&) = delete;

    bool sNotasEntrada = false;
    // Block C's totals for block E: the ICMS of its summaries (C190 by CFOP, C320, C390, C490) and
    // the ST of its note summaries, each added as its line prints it.
    double sDebitos = 0;
    double sCreditos = 0;
    double sDebitosST = 0;
    double sCreditosST = 0;
    bool sControleBlocoG = false;
    QString sCNPJEmpresa;
    QString sUFEmpresa;

    // The writer the blocks fill; DmFsc's FscSPEDFiscal1 unless one was set.
    TFscSPEDFiscal* Escritor() const;
    void SetEscritor(TFscSPEDFiscal* escritor) { FEscritor = escritor; }

    // Opening, company, accountant, participants, units, items, the stock inventory (ListaBlocosH)
    // and the CIAP assets with their accounts (ListaBlocosG). A setting out of range or a company
    // registration that fails its state's rule stops it before any register.
    void DadosBloco_0(TClientDataSet& CdsInventario, TClientDataSet& CdsUFST, TClientDataSet& CdsEmpresa,
        TClientDataSet& CdsContabil, TDateTime Datai, TDateTime Dataf, const QString& CodEmp, bool ListaBlocosG,
        bool ListaBlocosH, int pCOD_VER, int pPERFIL, int pINDICADOR, int pCOD_FIN, bool pTipoProdBensConsumo,
        TDateTime pDataInventario);

    // Participant code: "C" or "F" and the contact id, zero-filled to five digits and never cut.
    static QString CodigoParticipante(QChar tipo, qint64 id);
    // The model of an access key (its 21st and 22nd digits), whatever letters precede the digits.
    static QString ModeloChave(const QString& chave);
    // An access key as the files write it: its 44 digits, without the letters an offline NFC-e
    // keeps before them ("NFe..."); no key stays empty.
    static QString ChaveArquivo(const QString& chave);
    // A registration as the file takes it: digits only, SP's rural "P" kept.
    static QString IEArquivo(const QString& ie);

    // Purchase and sale notes (C100 with C170, C171, C190; the shop's own cancelled and denied
    // electronic notes with their key fields only), the manual consumer notes (profile A:
    // C350, C370, C390; B: C300, C320, C321), the fiscal-printer reductions (C400, C405, C420;
    // B: C425; A: C460, C470, C490) and the CF-e SAT (A: C800, C850; B and C: C860, C890). Sums the ICMS totals and
    // CdsUFST for block E. Notas and BufNotas are counts as text that change no register. An item without CFOP where
    // the layout requires one stops it before any register (VerificaCFOPs).
    void DadosBloco_C(TClientDataSet& CdsUFST, const QString& Notas, const QString& BufNotas, const QString& CodEmp,
        TDateTime Datai, TDateTime Dataf, bool VerificaSTIPI, bool CalcularIndiceDespesasAcessorias, int pPerfil);

    // A reduction's totaliser as C420 writes it. k counts the substitution, exemption and
    // non-incidence kinds, t the rates; each advances when its kind is met. Cst is the situation
    // code its items carry (empty for discounts, surcharges, cancellations and non-fiscal
    // operations), Aliquota the rate for a rate. A rate without digits raises.
    struct TTotalizadorC420 {
        QString Codigo;
        int NrTot = 0;
        QString Cst;
        double Aliquota = 0;
    };
    static TTotalizadorC420 CodigoTotalizadorC420(const QString& aliquotaTrib, int& k, int& t);
    // PIS and COFINS situation: the published codes as two digits, anything else empty; a text
    // that is not a number raises.
    static QString CodigoCSTPisCofins(const QString& cst);

    // Transport services: the block without data.
    void DadosBloco_D();
    // The ICMS, ICMS-ST and (activity 0) IPI assessments from block C's totals and CdsUFST. The
    // balance is the debits less the credits as E110 prints them, to the cent; pTruncado is kept
    // for its callers and changes nothing, a total of printed lines having no third decimal. Each
    // state's ST balance that is due gets its obligation (E250). An obligation's revenue code is the
    // state's that is owed: CodRec for the shop's own state, CodRecUF (by state) for another; a
    // code missing stops the block before it writes, naming the setting. The IPI reads the items
    // of the notes that were not denied; an item without CFOP stops it, naming its document.
    void DadosBloco_E(TClientDataSet& CdsUFST, TDateTime Datai, TDateTime Dataf, const QString& CodRec,
        const QString& CodEmp, bool pTruncado, int pINDICADOR, const QHash<QString, QString>& CodRecUF = {});
    // CIAP credit control: without data unless block 0 produced asset registers; then the month's
    // sum (G110), each asset bought (G125) with the documents holding its product (G130) and
    // their items (G140).
    void DadosBloco_G(TDateTime Datai, TDateTime Dataf, const QString& CodEmp);
    // The inventory that block 0 computed (Processar), else an empty one at Dataf.
    void DadosBloco_H(TClientDataSet& CdsInventario, bool Processar, TDateTime Datai, TDateTime Dataf);
    // Obligations (1010) and, for a fuel station, the day's fuel movement per product, tank and
    // nozzle (1300, 1310, 1320) with the pumps that sold fuel, their seals and nozzles (1350, 1360,
    // 1370). The company is gIDEmpresa.
    void DadosBloco_1(TDateTime pDatai, TDateTime pDataf);
    // Block 9, after the caller's SaveFileTXT.
    void DadosBloco_9();

    // The caller's two in-memory datasets with their fields (CdsUFST: UF, CREDITO, DEBITO,
    // RESSARCIMENTO, as AcumulaUFST fills them).
    static void CriaCdsInventario(TClientDataSet& Cds);
    static void CriaCdsUFST(TClientDataSet& Cds);

private:
    double RetornaEstoqueData(int produto, int empresa, double quantidade, TDateTime data);
    void GravaInventario(TClientDataSet& cds, int produto, const QString& unidade, double quantidade, double valor);
    // The CIAP assets of the period's purchases (0300, 0305) with the chart of accounts (0500) and
    // their cost centres (0600); sets sControleBlocoG when there is one.
    void AtivosCIAP(TDateTime Datai, TDateTime Dataf, int empresa);
    void Participantes(bool fornecedores, TDateTime Datai, TDateTime Dataf, int empresa);
    void NotasCompraVenda(TClientDataSet& CdsUFST, int empresa, TDateTime Datai, TDateTime Dataf, bool VerificaSTIPI,
        bool CalcularIndice);
    void NotasManuais(int empresa, TDateTime Datai, TDateTime Dataf, int pPerfil);
    void ReducoesECF(int empresa, TDateTime Datai, TDateTime Dataf, int pPerfil);
    // The period's CF-e SAT with the values the device worked out from the order's rows: profile A
    // one C800 per CF-e (a cancelled one with its key fields only) with its C850s by CST, CFOP and
    // rate; profiles B and C one C860 per device and day with its C890s. Their ICMS is a debit. A
    // layout without these registers refuses a period that holds a CF-e.
    void CuponsSAT(int empresa, TDateTime Datai, TDateTime Dataf, int pPerfil);
    // Adds to the state's row of CdsUFST (made on first use): CREDITO the ST of goods returned to
    // the shop, DEBITO the ST retained on exits, RESSARCIMENTO (when the dataset has it) the ST refunded.
    static void AcumulaUFST(
        TClientDataSet& CdsUFST, const QString& uf, double credito, double debito, double ressarcimento = 0);
    // Refuses, naming the document, an item without CFOP that block C would write where the
    // layout requires one (C170/C190 of the notes, C470/C490 of profile A's coupons, C320/C390 of
    // the manual notes).
    void VerificaCFOPs(int empresa, TDateTime Datai, TDateTime Dataf, int pPerfil);
    // Refuses, naming the first CF-e, a period whose layout has no CF-e registers but holds a CF-e.
    void VerificaLeiauteCFe(int empresa, TDateTime Datai, TDateTime Dataf);

    TFscSPEDFiscal* FEscritor = nullptr;
    // What was bought and sold per product after a date, read once per build.
    struct TMovimentoApos {
        int empresa = 0;
        TDateTime limite;
        QHash<int, double> comprado;
        QHash<int, double> vendido;
    };
    std::unique_ptr<TMovimentoApos> FMovimentoApos;
};
