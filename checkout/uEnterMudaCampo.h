#pragma once
// The Enter key of the checkout's record windows: a key press of Enter moves to the next field
// (EnterMudaCampo) and is consumed; anything else is left to the window.

class QDialog;
class QEvent;

bool EnterMudaCampoEvento(QDialog* janela, QEvent* event);
