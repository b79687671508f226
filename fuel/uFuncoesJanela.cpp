/*
 * Passes the wait message on to TFrmMensagem, shows an alert box chosen by a text kind, and raises
 * one of the program's own windows found by its title. These functions keep no state between
 * calls.
 */
#include "fuel/uFuncoesJanela.h"

#include "core/ufrmmensagem.h"
#include "platform/ui/Dialogs.h"

#include <QApplication>
#include <QWidget>

void MostraAguarde(const QString& Mensagem)
{
    TFrmMensagem::CriaMensAguarde(Mensagem);
}

void FechaAguarde()
{
    TFrmMensagem::FechaMensAguarde();
}

void MensagemAlerta(const QString& Mensagem, const QString& Tipo)
{
    int icone = 0;
    QString titulo;
    if (Tipo == QLatin1String("ATENCAO")) {
        icone = MB_ICONWARNING;
        titulo = QStringLiteral("Atenção!");
    } else if (Tipo == QLatin1String("INFORMACAO")) {
        icone = MB_ICONINFORMATION;
        titulo = QStringLiteral("Informação!");
    } else if (Tipo == QLatin1String("ERRO")) {
        icone = MB_ICONERROR;
        titulo = QStringLiteral("Erro!");
    } else {
        return;
    }
    QString texto = Mensagem;
    const QStringList argumentos = QCoreApplication::arguments();
    // arguments() holds the program's name at index 0, so index 2 is the second argument and
    // exists only when the list has at least three entries.
    if (argumentos.size() > 2)
        texto = argumentos.at(2) + QStringLiteral(",\n\n") + Mensagem;
    ApplicationMessageBox(texto, titulo, MB_OK | icone);
}

bool AtivaJanelaAplicacao(const QString& Titulo)
{
    try {
        for (QWidget* janela : QApplication::topLevelWidgets()) {
            // The title has to match in full, case included, and the first window that matches
            // ends the search.
            if (!janela->isWindow() || janela->windowTitle() != Titulo)
                continue;
            // raise() does not restore a minimised window, so that comes first.
            if (janela->isMinimized())
                janela->showNormal();
            janela->raise();
            janela->activateWindow();
            break;
        }
        return true;
    } catch (const std::exception&) {
        return false;
    }
}
