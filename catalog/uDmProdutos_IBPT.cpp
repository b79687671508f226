#include "catalog/FscIBPTax.h"
#include "catalog/uDmProdutos.h"
#include "core/uDmFsc.h"
#include "core/uLibrary.h"
#include "platform/db/ClientDataSet.h"
#include "platform/sys/Format.h"
#include "platform/sys/ProgramFolder.h"
#include "platform/ui/Dialogs.h"

#include <QFileDialog>
#include <set>

namespace {

// A cancelled dialog leaves the name empty.
QString PedeArquivoIBPT()
{
    QFileDialog dialogo(nullptr, QStringLiteral("Abrir tabela IBPTax"), ProgramFile(QStringLiteral("tabela")),
        QStringLiteral("Tabela IBPTax (*.csv)"));
    dialogo.setObjectName(QStringLiteral("OpenDialog"));
    // Our own dialog, so that it is a modal window of this program that tests can answer.
    dialogo.setOption(QFileDialog::DontUseNativeDialog);
    dialogo.setAcceptMode(QFileDialog::AcceptOpen);
    dialogo.setFileMode(QFileDialog::ExistingFile);
    dialogo.setDefaultSuffix(QStringLiteral("csv"));
    if (dialogo.exec() != QDialog::Accepted || dialogo.selectedFiles().isEmpty())
        return QString();
    return dialogo.selectedFiles().constFirst();
}

} // namespace

void TDmProdutos::ImportaDadosTabelaNCM()
{
    if (Dados_NCM())
        return;
    TFscIBPTax* ibpt = DmFsc ? DmFsc->FscIBPTax1 : nullptr;
    if (!ibpt)
        return;

    int importadas = 0;
    int ignoradas = 0;
    QString motivo;
    const QString arquivo = PedeArquivoIBPT();
    // The lines the reader refuses are counted, so the operator learns that some were left out.
    // A refused line of 13 fields with a table failed a conversion: the reader keeps its item,
    // the last one appended, with only part of the line, and such a row must not be stored.
    std::set<const TFscIBPTaxRegistro*> incompletos;
    const auto eventoAnterior = ibpt->OnErroImportacao;
    ibpt->OnErroImportacao = [&ignoradas, &incompletos, ibpt](const QString& linha, const QString&) {
        ++ignoradas;
        const QStringList campos = TFscIBPTax::SepararCampos(linha);
        const int itens = ibpt->Itens().Count();
        if (campos.size() == 13 && !campos.at(2).trimmed().isEmpty() && itens > 0)
            incompletos.insert(ibpt->Itens().GetItem(itens - 1));
    };
    try {
        if (ibpt->AbrirTabela(arquivo)) {
            const TFscIBPTaxRegistros& itens = ibpt->Itens();
            for (int i = 0; i < itens.Count(); ++i) {
                const TFscIBPTaxRegistro* item = itens.GetItem(i);
                if (incompletos.count(item))
                    continue; // already counted
                int excecao = 0;
                // An exception that is no whole number skips its line instead of ending the
                // import, which would leave the later codes without rates for good.
                if (!item->FExcecao.trimmed().isEmpty() && !TryStrToInt(item->FExcecao, excecao)) {
                    ++ignoradas;
                    continue;
                }
                CdsNCM->Append();
                CdsNCMCODIGO->SetAsString(item->FNCM);
                CdsNCMEXCECAO->SetAsInteger(excecao);
                CdsNCMTABELA->SetAsInteger(int(item->FTabela));
                CdsNCMALIQ_NACIONAL->SetAsFloat(item->FFederalNacional);
                CdsNCMALIQ_IMPORTACAO->SetAsFloat(item->FFederalImportado);
                CdsNCMALIQ_ESTADUAL->SetAsFloat(item->FEstadual);
                CdsNCMALIQ_MUNICIPAL->SetAsFloat(item->FMunicipal);
                CdsNCMDESCRICAO->SetAsString(item->FDescricao.left(512));
                if (GravaAlteracoes(CdsNCM)) {
                    ++importadas;
                } else {
                    // The helper has shown the error; the refused row must not ride along with
                    // every later save.
                    CdsNCM->CancelUpdates();
                    ++ignoradas;
                }
            }
        }
    } catch (const std::exception& e) {
        CdsNCM->CancelUpdates();
        motivo = QString::fromUtf8(e.what());
    }
    ibpt->OnErroImportacao = eventoAnterior;

    // A cancelled dialog is the operator's choice: the next start asks again, without a word.
    if (arquivo.trimmed().isEmpty() || (importadas > 0 && ignoradas == 0))
        return;
    QString texto = QStringLiteral("Tabela IBPT: %1 linha(s) importada(s), %2 linha(s) ignorada(s).")
                        .arg(importadas)
                        .arg(ignoradas);
    if (!motivo.isEmpty())
        texto += QLatin1Char('\n') + motivo;
    MessageDlg(texto, mtWarning, { mbOK });
}
