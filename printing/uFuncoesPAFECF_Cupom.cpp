// The cash-out, cash-in and credit-sale slips of the terminal.
#include "core/uFuncoesPAFECF.h"
#include "core/uLibrary.h"
#include "platform/sys/CodePage.h"
#include "platform/sys/Format.h"
#include "printing/CharPrinter.h"

namespace {

// Lays out till slips and sends them to the receipt printer by two routes. The cash-out and
// cash-in slips share one helper that converts its lines to ANSI bytes and hands the finished list
// over in a single call, so they differ only in the title they pass. The credit-sale and VidaLink
// slips drive a TCharPrinter themselves: open the document, send the reset sequence, the text and
// a form feed, then close, and that order has to be kept.
void EmiteGerencialCaixa(const QString& Titulo, const QString& pCaixa, const QString& pOperador, TDateTime pData,
    double pValor, const QString& motivo)
{
    // In these masks mm is the month and nn the minutes, so the time needs hh:nn. The four empty
    // entries after the dashes leave blank lines at the foot of the slip.
    const QList<QByteArray> linhas {
        ToAnsi(Titulo),
        ToAnsi(QStringLiteral("CAIXA: ") + pCaixa),
        ToAnsi(QStringLiteral("OPERADOR: ") + pOperador),
        ToAnsi(QStringLiteral("DATA: ") + FormatDateTime(QStringLiteral("dd/mm/yyyy"), pData)
            + QStringLiteral(" - HORARIO: ") + FormatDateTime(QStringLiteral("hh:nn"), pData)),
        ToAnsi(QStringLiteral("VALOR: ") + FormatFloat(QStringLiteral("0.00"), pValor)),
        ToAnsi(QStringLiteral("Motivo: ") + motivo),
        QByteArray(42, '-'),
        QByteArray(),
        QByteArray(),
        QByteArray(),
        QByteArray(),
    };
    ImprimeLinhasImpressora(NomeImpressoraCupom(), linhas);
}

} // namespace

void TFuncoesPAF::EmiteGerencialSangriaNFCe(
    const QString& pCaixa, const QString& pOperador, TDateTime pData, double pValor, const QString& motivo)
{
    EmiteGerencialCaixa(
        QStringLiteral("                SANGRIA DE CAIXA            "), pCaixa, pOperador, pData, pValor, motivo);
}

void TFuncoesPAF::EmiteGerencialSSuprimentoNFCe(
    const QString& pCaixa, const QString& pOperador, TDateTime pData, double pValor, const QString& motivo)
{
    EmiteGerencialCaixa(
        QStringLiteral("                SUPRIMENTO DE CAIXA            "), pCaixa, pOperador, pData, pValor, motivo);
}

void TFuncoesPAF::EmiteGerencialVendaPrazoNFCe(TDateTime pData, double pValor, const QString& pCliente)
{
    // 44 blanks, the same width as the title and signature lines below.
    const QString branco(44, QLatin1Char(' '));
    const QString fim = QStringLiteral("\r\n");
    TCharPrinter impressora;
    // Nothing here catches, so an exception from any step skips the rest and reaches the caller,
    // unlike in the VidaLink slip.
    impressora.OpenDoc(QString());
    // ESC @ resets an ESC/POS printer, so it goes before any text.
    impressora.SendData(QStringLiteral("\x1B\x40"));
    // The title is a line of its own: the date starts the next one.
    impressora.SendData(QStringLiteral("              VENDA A PRAZO                 ") + fim);
    impressora.SendData(QStringLiteral("DATA: ") + FormatDateTime(QStringLiteral("dd/mm/yyyy"), pData) + fim);
    impressora.SendData(QStringLiteral("VALOR DO COMPRA: ") + FormatFloat(QStringLiteral("0.00"), pValor) + fim);
    // The label takes 9 columns, so cutting the name to 33 keeps the line at 42, inside the 44
    // used here.
    impressora.SendData(QStringLiteral("CLIENTE: ") + pCliente.left(33) + fim);
    // Three blank lines leave room to sign above the rule.
    for (int i = 0; i < 3; ++i)
        impressora.SendData(branco + fim);
    impressora.SendData(QStringLiteral("   --------------------------------------   ") + fim);
    impressora.SendData(QStringLiteral("           ASSINATURA DO CLIENTE            ") + fim);
    impressora.SendData(branco + fim);
    impressora.SendData(QStringLiteral("     RECONHEÇO E PAGAREI A DIVIDA ACIMA     ") + fim);
    impressora.SendData(branco + fim);
    impressora.SendData(QStringLiteral("\x0C"));
    impressora.CloseDoc();
}

// Only Texto is printed; the unnamed parameters are ignored.
void TFuncoesPAF::EmiteGerencialVidaLinkNFCe(const QString& Texto, const QString&, const QString&, double)
{
    // Each stage goes on whatever the one before it met.
    TCharPrinter impressora;
    try {
        impressora.OpenDoc(QString());
        impressora.SendData(QStringLiteral("\x1B\x40"));
    } catch (const std::exception&) {
    }
    // Title and text share one try: if the title fails, the text is skipped, but the form feed and
    // close are still attempted.
    try {
        // The title is a line of its own: the programme's text starts the next one.
        impressora.SendData(QStringLiteral("              CUPOM VIDALINK                \r\n"));
        impressora.SendData(Texto + QStringLiteral("\r\n"));
    } catch (const std::exception&) {
    }
    try {
        impressora.SendData(QStringLiteral("\x0C"));
        impressora.CloseDoc();
    } catch (const std::exception&) {
    }
}
