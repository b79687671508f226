#include "platform/ui/FileDialogFit.h"

#include <QApplication>
#include <QEvent>
#include <QFileDialog>
#include <QHeaderView>
#include <QLayout>
#include <QListView>
#include <QScreen>
#include <QSplitter>
#include <QStyle>
#include <QTreeView>

namespace {
TFileDialogFit* gFit = nullptr;
} // namespace

void TFileDialogFit::Install()
{
    if (!gFit && qApp) {
        gFit = new TFileDialogFit(qApp); // lives as long as the application
        qApp->installEventFilter(gFit);
    }
}

void TFileDialogFit::Fit(QFileDialog* dialog)
{
    auto* lista = dialog->findChild<QTreeView*>(QStringLiteral("treeView"));
    if (!lista)
        return; // a dialog of the desktop's, laid out by the desktop
    QHeaderView* titulos = lista->header();
    if (titulos->count() == 0)
        return;
    // The columns follow their contents as the folder's rows arrive; the name has what is left.
    titulos->setStretchLastSection(false);
    titulos->setMinimumSectionSize(titulos->fontMetrics().averageCharWidth() * 4);
    titulos->setSectionResizeMode(0, QHeaderView::Stretch);
    for (int c = 1; c < titulos->count(); ++c)
        titulos->setSectionResizeMode(c, QHeaderView::ResizeToContents);
    // The places on the left (the computer, the home folder) read whole too.
    auto* lugares = dialog->findChild<QListView*>(QStringLiteral("sidebar"));
    if (lugares) {
        int largura = 0;
        for (int r = 0; r < lugares->model()->rowCount(); ++r)
            largura = qMax(largura, lugares->sizeHintForIndex(lugares->model()->index(r, 0)).width());
        lugares->setMinimumWidth(largura + 2 * lugares->frameWidth()
            + lugares->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, lugares) + 8);
    }
    // Room for a name of some thirty characters beside the other columns (each given sixteen until
    // the folder is read) and the places, within the screen.
    QScreen* tela = dialog->screen();
    auto* divisao = dialog->findChild<QSplitter*>(QStringLiteral("splitter"));
    if (!tela || !divisao)
        return;
    if (dialog->layout())
        dialog->layout()->activate();
    const int caractere = titulos->fontMetrics().averageCharWidth();
    int largura = dialog->width() - divisao->width() + divisao->handleWidth() + lista->width()
        - lista->viewport()->width() + caractere * 30 + (lugares ? lugares->minimumWidth() : 0);
    for (int c = 1; c < titulos->count(); ++c)
        largura += qMax(titulos->sectionSizeHint(c), caractere * 16);
    const QSize livre = tela->availableGeometry().size() - (dialog->frameGeometry().size() - dialog->size());
    dialog->resize(QSize(qMax(dialog->width(), largura), dialog->height()).boundedTo(livre));
}

bool TFileDialogFit::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Show)
        if (auto* dialogo = qobject_cast<QFileDialog*>(watched))
            Fit(dialogo);
    return false;
}
