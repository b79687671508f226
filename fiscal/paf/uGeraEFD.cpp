/*
 * Builds the period's EFD file by driving the builder held in Dm through its blocks under one
 * database snapshot, then has the builder's writer save the text. The two working datasets link
 * the steps: CdsUFST is passed to blocks 0, C and E, CdsInventario to 0 and H, so each run must
 * hand the same pair along.
 */
#include "fiscal/paf/uGeraEFD.h"

#include "core/uLibrary.h"
#include "fiscal/paf/uDmSPED.h"
#include "fiscal/paf/uRotinasSPED.h"
#include "fiscal/paf/uRotinas_EFD.h"
#include "platform/comp/FscSPEDFiscal.h"
#include "platform/db/ClientDataSet.h"

void GeraArquivoEFD(TDmSPED& Dm, TClientDataSet& CdsInventario, TClientDataSet& CdsUFST, TClientDataSet& CdsEmpresa,
    TClientDataSet& CdsContabil, TDateTime Datai, TDateTime Dataf, const QString& Pasta, const QString& Arquivo,
    bool InicioOuFimDeAtividade)
{
    const int versao = TFscSPEDFiscal::VersaoDoPeriodo(Datai, Dataf, InicioOuFimDeAtividade);
    TSPED_EFD& efd = *Dm.oSpedEFD;
    // Taken before the first block reads, and held until the function returns; if a block raises,
    // its destructor still ends the transaction.
    const rotinas_sped::TLeituraInstantanea leitura;
    if (!CdsInventario.Active())
        TSPED_EFD::CriaCdsInventario(CdsInventario);
    if (!CdsUFST.Active())
        TSPED_EFD::CriaCdsUFST(CdsUFST);
    const QString empresa = QString::number(gIDEmpresa);
    efd.sNotasEntrada = true;
    // The inventory is the stock at the end of the period, and it is dated so.
    efd.DadosBloco_0(CdsInventario, CdsUFST, CdsEmpresa, CdsContabil, Datai, Dataf, empresa, false, true, versao,
        Dm.sPERFIL, Dm.sINDICADOR, Dm.sCOD_FIN, false, Dataf);
    efd.DadosBloco_C(
        CdsUFST, QStringLiteral("10"), QStringLiteral("1000"), empresa, Datai, Dataf, false, false, Dm.sPERFIL);
    efd.DadosBloco_D();
    efd.DadosBloco_E(CdsUFST, Datai, Dataf, Dm.sCodRec, empresa, true, Dm.sINDICADOR, Dm.sCodRecUF);
    efd.DadosBloco_G(Datai, Dataf, empresa);
    efd.DadosBloco_H(CdsInventario, true, Dataf, Dataf);
    efd.DadosBloco_1(Datai, Dataf);
    TFscSPEDFiscal& w = *efd.Escritor();
    w.SetLinhasBuffer(1000);
    // Period, folder and name must be set before SaveFileTXT, which takes no arguments.
    w.SetDT_INI(Datai);
    w.SetDT_FIN(Dataf);
    w.SetPath(Pasta);
    w.SetArquivo(Arquivo);
    w.SaveFileTXT();
    efd.DadosBloco_9();
}
