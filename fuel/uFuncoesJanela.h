#pragma once
// Small window helpers of the fuel screens: the wait message, the alert box by kind and bringing
// a window of this program to the front.

#include <QString>

// Shows (or updates) the program's wait message, and closes it.
void MostraAguarde(const QString& Mensagem);
void FechaAguarde();

// Tipo "ATENCAO", "INFORMACAO" or "ERRO": an application message box titled "Atenção!",
// "Informação!" or "Erro!" with the kind's icon; any other kind shows nothing. When the program
// was started with a second argument, the message opens with it, a comma and a blank line.
void MensagemAlerta(const QString& Mensagem, const QString& Tipo);

// Brings this program's top-level window of that title to the front, restored when minimised.
// False only when that failed; no such window is not a failure.
bool AtivaJanelaAplicacao(const QString& Titulo);
