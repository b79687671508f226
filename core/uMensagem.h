#pragma once
// TFormMensagem: builds and owns a separate borderless message window that the long steps show
// while they work (mostrar), that closes by itself after some seconds (mostrar(n)), or that
// waits modally (mostrarFixo). The object itself is never shown.

#include <QColor>
#include <QPointer>
#include <QString>

class QDialog;
class QFrame;
class QLabel;
class QPushButton;

class TFormMensagem {
public:
    // The default window: 350 x 35, red bold 10 pt "Aguarde o processamento dos dados..." on the
    // button face colour.
    TFormMensagem();
    // The system's message window: bold 14 pt text; width and height 0 give 350 x 35; with
    // pBotao an OK button that closes the window.
    TFormMensagem(const QString& pMensagem, int pLargura, int pAltura, const QColor& pCorFonte,
        const QColor& pCorPainel, bool pBotao);
    // A dialog-style message with an OK button that closes it; pTipoJanela is not used.
    TFormMensagem(const QString& pMensagem, const QString& pTipoJanela);
    // Frees the window when destruir was not called.
    ~TFormMensagem();
    TFormMensagem(const TFormMensagem&) = delete;
    TFormMensagem& operator=(const TFormMensagem&) = delete;

    // Shows the window and paints it at once; returns while it stays up.
    void mostrar();
    // Shows and paints the window, waits that many seconds without handling events, closes it.
    void mostrar(int pSegundos);
    // Brings the window to the front and shows it modally.
    void mostrarFixo();
    // Repaints and frees the window.
    void destruir();

    int getLargura() const { return largura; }
    int getAltura() const { return altura; }
    QColor getCorFonte() const { return corFonte; }
    QColor getCorPainel() const { return corPainel; }
    QString getMensagem() const { return mensagem; }
    // Stored only: a window already built keeps its look. 0 gives 350 or 35.
    void setLargura(int v) { largura = v == 0 ? 350 : v; }
    void setAltura(int v) { altura = v == 0 ? 35 : v; }
    void setCorFonte(const QColor& v) { corFonte = v; }
    void setCorPainel(const QColor& v) { corPainel = v; }
    void setMensagem(const QString& v) { mensagem = v; }

    QDialog* janela() const { return formMensagem; }

private:
    void Monta(int pontos);
    void clicou();

    QPointer<QDialog> formMensagem;
    QString mensagem;
    QFrame* borda = nullptr;
    QLabel* display = nullptr;
    int largura = 350;
    int altura = 35;
    QColor corPainel;
    QColor corFonte;
    QPushButton* botao = nullptr;
    QLabel* texto = nullptr;
    QPushButton* button = nullptr;
};

// The wait window of the long steps: 550 x 150, white text on silver, shown while Trabalho runs
// and freed whether it succeeds or throws.
template <class F> void ComMensagemAguarde(const QString& Mensagem, F&& Trabalho)
{
    TFormMensagem aguarde(Mensagem, 550, 150, Qt::white, QColor(192, 192, 192), false);
    aguarde.mostrar();
    struct TFim {
        TFormMensagem& m;
        ~TFim() { m.destruir(); }
    } fim { aguarde };
    Trabalho();
}
